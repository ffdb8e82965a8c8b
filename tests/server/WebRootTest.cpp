// The web build's files: what velk-server hands out from its web root, and what it never does.
#include "server/WebRoot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velk::server {
namespace {

namespace fs = std::filesystem;

class WebRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velk-webroot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        m_root = m_base / "web";
        fs::create_directories(m_root / "fonts");
        Write(m_root / "velk.html", "<html>");
        Write(m_root / "velk.wasm", "wasm");
        Write(m_root / "fonts" / "a.json", "{}");
        Write(m_root / ".hidden.txt", "hidden");
        Write(m_root / "notes.md", "no type");
        Write(m_base / "secret.txt", "outside");
        fs::create_symlink(m_base / "secret.txt", m_root / "out.txt");
        fs::create_symlink(m_base, m_root / "up");
        fs::create_symlink(m_root / "velk.wasm", m_root / "same.wasm");
        ASSERT_TRUE(m_web.Open(m_root.string()));
    }
    void TearDown() override { fs::remove_all(m_base); }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    fs::path m_base, m_root;
    WebRoot m_web;
};

TEST_F(WebRootTest, ServesThePageAndItsFilesWithTheirTypes) {
    const struct {
        const char* path;
        const char* body;
        const char* type;
    } cases[] = {
        {"/", "<html>", "text/html; charset=utf-8"},
        {"/velk.html", "<html>", "text/html; charset=utf-8"},
        {"/velk.wasm", "wasm", "application/wasm"},
        {"/fonts/a.json", "{}", "application/json"},
        {"/same.wasm", "wasm", "application/wasm"},  // a link that stays inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto file = m_web.Find(c.path);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->body, c.body);
        EXPECT_EQ(file->contentType, c.type);
    }
}

TEST_F(WebRootTest, NeverLeavesTheFolderNorShowsWhatIsNotThePages) {
    for (const char* path : {"/../secret.txt", "/fonts/../../secret.txt", "/./velk.html", "/out.txt",
                             "/up/secret.txt", "/.hidden.txt", "/notes.md", "/missing.js", "/fonts",
                             "/fonts/", "//velk.html", "velk.html", "", "/velk.html%00.js", "/a b.js",
                             "/fonts\\a.json"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(m_web.Find(path).has_value());
    }
}

TEST_F(WebRootTest, AFolderThatIsNotThereIsRefused) {
    WebRoot none;
    EXPECT_FALSE(none.Open((m_base / "missing").string()));
    EXPECT_FALSE(none.open());
    EXPECT_FALSE(none.Find("/").has_value());
}

}  // namespace
}  // namespace velk::server

namespace velk::server {
namespace {

TEST_F(WebRootTest, SendsTheGzipTwinOnlyToClientsThatTakeIt) {
    Write(m_root / "velk.wasm.gz", "zipped");
    fs::create_symlink(m_base / "secret.txt", m_root / "velk.html.gz");
    auto zipped = m_web.Find("/velk.wasm", true);
    ASSERT_TRUE(zipped.has_value());
    EXPECT_EQ(zipped->body, "zipped");
    EXPECT_EQ(zipped->contentEncoding, "gzip");
    EXPECT_EQ(zipped->contentType, "application/wasm");
    auto plain = m_web.Find("/velk.wasm", false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->body, "wasm");
    EXPECT_EQ(plain->contentEncoding, "");
    // A twin that leads out of the folder is passed over for the plain file.
    auto page = m_web.Find("/", true);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->body, "<html>");
    EXPECT_EQ(page->contentEncoding, "");
    // A twin alone is not a file of the page.
    EXPECT_FALSE(m_web.Find("/velk.wasm.gz", true).has_value());
}

TEST(WebRootEncoding, ReadsAcceptEncodingAsBrowsersWriteIt) {
    const struct {
        const char* header;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br, zstd", true}, {"br;q=1.0, gzip;q=0.8", true}, {"gzip;q=0", false},
        {"gzip; q=0.0", false},           {"deflate, br", false},          {"", false},
        {"*", true},                      {"x-gzip", false},               {" gzip ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(WebRoot::AcceptsGzip(c.header), c.gzip);
    }
}

// One range is answered as such; anything else is the whole file, so no request asks for a file
// many times over.
TEST(WebRootRange, OneRangeOrNone) {
    struct Case {
        const char* header;
        size_t size;
        bool one, unsatisfiable;
        size_t first, last;
    };
    const std::vector<Case> cases = {
        {"bytes=0-0", 10, true, false, 0, 0},
        {"bytes=2-", 10, true, false, 2, 9},
        {"bytes=-3", 10, true, false, 7, 9},
        {"bytes=-30", 10, true, false, 0, 9},
        {"bytes=5-500", 10, true, false, 5, 9},
        {"bytes=10-", 10, false, true, 0, 0},
        {"bytes=0-", 0, false, true, 0, 0},
        {"bytes=-5", 0, false, false, 0, 0},
        {"bytes=-0", 10, false, false, 0, 0},
        {"bytes=5-4", 10, false, false, 0, 0},
        {"bytes=0-1,3-4", 10, false, false, 0, 0},
        {"bytes=0-,0-,0-", 10, false, false, 0, 0},
        {"bytes=0-99999999999999999999999", 10, false, false, 0, 0},
        {"bytes= 1-2", 10, false, false, 0, 0},
        {"bytes=", 10, false, false, 0, 0},
        {"lines=1-2", 10, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        bool unsatisfiable = true;
        auto r = WebRoot::OneRange(c.header, c.size, &unsatisfiable);
        EXPECT_EQ(r.has_value(), c.one);
        EXPECT_EQ(unsatisfiable, c.unsatisfiable);
        if (r && c.one) {
            EXPECT_EQ(r->first, c.first);
            EXPECT_EQ(r->last, c.last);
        }
    }
}

}  // namespace
}  // namespace velk::server

// The version check: the document's strict reading, and each kind of document or failure served by
// a local server, fetched once, with one log line for every failure.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/VersionCheck.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/services/LocalHttpServer.h"
#include "platform/services/WebFetch.h"

namespace velk {
namespace {

using test::LocalHttpServer;

// Checks that a version document leads to a notice only when it holds one whole number above the
// running version. The parser is tested alone first; then a local server hands out documents and
// failures to the real fetch. Run starts a routine on a new VersionProbe and keeps running the
// scene's routines until the awaited fetch has filled the result. The fixture's sink gathers log
// lines above Info level, so a test can count exactly one for a failure.
TEST(ParseVersionDocument, TheWholeTextIsOneDecimalNumber) {
    struct Case {
        const char* text;
        std::optional<int32_t> number;
    };
    // Spaces, tabs, carriage returns and newlines are dropped at both ends, but a vertical tab,
    // form feed or byte order mark makes the text invalid. One sign is allowed. 2147483648 is one
    // past the 32-bit range and yields no number instead of wrapping round.
    const Case cases[] = {
        {"1", 1},
        {"2", 2},
        {"\n\n2\n\n", 2},
        {" \t2\r\n", 2},
        {"+2", 2},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"2abc", std::nullopt},
        {"2.0", std::nullopt},
        {"0x2", std::nullopt},
        {"2 3", std::nullopt},
        {"++2", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {" \n ", std::nullopt},
        {"\v2", std::nullopt},
        {"2\f", std::nullopt},
        {"\xEF\xBB\xBF" "2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersionDocument(c.text), c.number) << "'" << c.text << "'";
}

// Runs the check the way the screen controller does: a routine of a component, resumed by the scene.
class VersionProbe : public Behaviour<VersionProbe> {
public:
    // The link is taken by value so that the suspended routine keeps its own copy. The fetch
    // writes through a pointer to the member, so the probe has to outlive the routine.
    Routine Check(std::string url) {
        co_await FetchVersionDocument(std::move(url), &result);
        // Set only after the await, so whoever sees it true can read a completed result.
        finished = true;
    }
    VersionCheckResult result;
    bool finished = false;
};

class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        WebFetch::SetRepeatableRuns(false);
        WebFetchLimits limits;
        limits.totalTimeoutMs = 300;  // the silent server's case stays short
        WebFetch::SetDefaultLimits(limits);
        SetLogStderrLevel(LogLevel::Error);
        SetLogSink([this](LogLevel level, std::string_view text) {
            if (level != LogLevel::Info) lines.emplace_back(text);
        });
        Scene::SetCurrent(&scene);
    }
    void TearDown() override {
        Scene::SetCurrent(nullptr);
        // The sink holds this fixture's address, so it is removed before the fixture goes.
        SetLogSink(nullptr);
        SetLogStderrLevel(LogLevel::Info);
        WebFetch::SetDefaultLimits(std::nullopt);
        WebFetch::SetRepeatableRuns(std::nullopt);
    }
    // Each call makes a fresh probe, so no result of an earlier fetch can be mistaken for this
    // one.
    VersionCheckResult Run(const std::string& url) {
        auto* probe = scene.CreateObject("Probe")->AddComponent<VersionProbe>();
        probe->StartRoutine(probe->Check(url));
        // Far longer than the 300 ms fetch limit, so a silent server ends through its own timeout;
        // the deadline only stops a routine that hangs.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!probe->finished && std::chrono::steady_clock::now() < deadline) {
            scene.RunRoutines();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // EXPECT rather than ASSERT, because a failing ASSERT returns nothing and cannot stand in
        // a function with a return value.
        EXPECT_TRUE(probe->finished) << url;
        return probe->result;
    }

    LocalHttpServer server;
    Scene scene;
    std::vector<std::string> lines;
};

TEST_F(VersionCheckTest, EachDocumentIsFetchedOnceAndOnlyANewerNumberShowsTheNotice) {
    struct Case {
        const char* path;
        LocalHttpServer::Response response;
        bool notice;
        const char* reason;  // part of the one log line; null: no line
    };
    // The missing page still carries a valid "2", so only its status can refuse it. The long
    // document is 1 + 4096 = 4097 bytes, one over the cap, and would otherwise read as 2 once its
    // trailing spaces were dropped.
    const Case cases[] = {
        {"/one", {200, "1"}, false, nullptr},
        {"/two", {200, "2"}, true, nullptr},
        {"/two-blank-lines", {200, "\n\n2\n\n"}, true, nullptr},
        {"/plus-two", {200, "+2"}, true, nullptr},
        {"/minus-seven", {200, "-7"}, false, nullptr},
        {"/two-abc", {200, "2abc"}, false, "not one whole number"},
        {"/two-point-oh", {200, "2.0"}, false, "not one whole number"},
        {"/too-big", {200, "2147483648"}, false, "not one whole number"},
        {"/empty", {200, ""}, false, "not one whole number"},
        {"/missing", {404, "2"}, false, "HTTP status 404"},
        {"/past-the-cap", {200, "2" + std::string(4096, ' ')}, false, "longer than 4096 bytes"},
        {"/silent", LocalHttpServer::Response::NeverAnswers(), false, "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.Route(c.path, c.response);
        lines.clear();
        VersionCheckResult result = Run(server.Url(c.path));
        // The running version is 1: 2 is newer, while an equal 1, a lower -7 or a failed fetch
        // shows nothing.
        EXPECT_EQ(ShowsNewVersion(1, result), c.notice);
        // Holds for the failures too, so none of them is tried again.
        EXPECT_EQ(server.Requests(c.path), 1);
        if (c.reason) {
            EXPECT_FALSE(result.found);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(server.Url(c.path)), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        } else {
            // Found means that a number was read, not that it is newer: -7 is found and still
            // shows no notice.
            EXPECT_TRUE(result.found);
            // The message is built only if the check fails, so front() is not called on an empty
            // list.
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

TEST_F(VersionCheckTest, ARefusedOrMissingLinkChecksNothing) {
    VersionCheckResult refused = Run("ftp://127.0.0.1/version.txt");
    EXPECT_FALSE(refused.found);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ftp://127.0.0.1/version.txt"), std::string::npos) << lines[0];
    // The refused link left one line; clearing it lets the last check show that an empty link
    // fails silently.
    lines.clear();
    VersionCheckResult none = Run("");
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace velk

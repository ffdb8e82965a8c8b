// The link service: which links open, how the desktop maps store links to their web page, and the
// record of every request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStorePage = "https://store.example/apps/details?id={0}";

class LinkServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = (fs::temp_directory_path() / ("velk-links-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
        SetLogStderrLevel(LogLevel::Error);
        SetLogSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Warning) warnings.emplace_back(text);
        });
        AppServicesConfig config;
        config.dataDir = dir;
        config.logToFile = false;
        services.emplace(config);
        services->SetLinkOpener([this](const std::string& url) { handed.push_back(url); });
    }
    void TearDown() override {
        services.reset();
        SetLogSink(nullptr);
        SetLogStderrLevel(LogLevel::Info);
        Settings::Reset();
        fs::remove_all(dir);
    }

    std::string dir;
    std::optional<AppServices> services;
    std::vector<std::string> handed;
    std::vector<std::string> warnings;
};

TEST_F(LinkServiceTest, OpensOnlyWebMailAndStoreLinksAndMapsStoreLinksToTheirWebPage) {
    services->SetStoreWebLink(kStorePage);
    struct Case {
        const char* asked;
        const char* opened;  // null: refused
    };
    const Case cases[] = {
        {"https://velkgames.com/velk", "https://velkgames.com/velk"},
        {"HTTP://velkgames.com/", "HTTP://velkgames.com/"},
        {"HtTpS://velkgames.com/x?a=1&b=2", "HtTpS://velkgames.com/x?a=1&b=2"},
        {"mailto:?subject=Hi&body=There", "mailto:?subject=Hi&body=There"},
        {"MAILTO:team@velkgames.com", "MAILTO:team@velkgames.com"},
        {"market://details?id=com.velkgames.velk", "https://store.example/apps/details?id=com.velkgames.velk"},
        {"MARKET://DETAILS?id=com.velkgames.fernhop", "https://store.example/apps/details?id=com.velkgames.fernhop"},
        {"market://details?hl=en&id=com.x", "https://store.example/apps/details?id=com.x"},
        // The package identifier is percent-encoded into the web address.
        {"market://details?id=com.x%2F..%2F&ref=1", "https://store.example/apps/details?id=com.x%252F..%252F"},
        {"market://details?id=a/b#frag", "https://store.example/apps/details?id=a%2Fb"},
        {"market://search?q=velk", nullptr},
        {"market://details?id=", nullptr},
        {"market://details?ref=1", nullptr},
        {"file:///etc/passwd", nullptr},
        {"FILE:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:alert(1)", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"intent://scan/#Intent;end", nullptr},
        {"ftp://velkgames.com", nullptr},
        {"velkgames.com", nullptr},
        {"", nullptr},
        {"https://velk games.com", nullptr},
        {" https://velkgames.com", nullptr},
        {"https://velkgames.com/\t", nullptr},
        {"https://velkgames.com/\r\nX: y", nullptr},
        {"https://velkgames.com/\x01", nullptr},
        {"https://velkgames.com/\x7f", nullptr},
        {"https://velkgames.com/\xc2\xa0", nullptr},
        {"market://details?id=com.x\n", nullptr},
    };
    std::vector<std::string> expectedOpened;
    for (const Case& c : cases) {
        warnings.clear();
        bool opened = services->OpenLink(c.asked);
        EXPECT_EQ(opened, c.opened != nullptr) << "'" << c.asked << "'";
        const LinkRecord& record = services->LinkRecords().back();
        EXPECT_EQ(record.asked, c.asked);
        if (c.opened) {
            EXPECT_EQ(record.opened, std::optional<std::string>(c.opened)) << "'" << c.asked << "'";
            expectedOpened.emplace_back(c.opened);
        } else {
            EXPECT_EQ(record.opened, std::nullopt) << "'" << c.asked << "'";
            ASSERT_EQ(warnings.size(), 1u) << "'" << c.asked << "'";
            EXPECT_NE(warnings[0].find("refused to open link"), std::string::npos) << warnings[0];
            // The log line never carries the control characters it names.
            for (char ch : warnings[0]) EXPECT_FALSE(ch == '\n' || ch == '\r' || ch == '\x01') << warnings[0];
        }
    }
    EXPECT_EQ(services->LinkRecords().size(), std::size(cases));
    EXPECT_EQ(services->OpenedLinks(), expectedOpened);
    EXPECT_EQ(handed, expectedOpened);
}

TEST_F(LinkServiceTest, MappedStoreLinkIsCheckedAgain) {
    struct Case {
        const char* pattern;
        const char* reasonPart;  // null: opened
    };
    const Case cases[] = {
        {"https://store.example/?id={0}", nullptr},
        {"http://store.example/{0}/page?again={0}", nullptr},
        {"javascript:open('{0}')", "not allowed"},
        {"file:///tmp/{0}", "not allowed"},
        {"market://details?id={0}", "must be an http or https link"},
        {"mailto:x@y.z?subject={0}", "must be an http or https link"},
        {"https://store.example/ {0}", "blank or control character"},
        {"https://store.example/page", "has no {0}"},
        {"", "no web address"},
    };
    for (const Case& c : cases) {
        warnings.clear();
        services->SetStoreWebLink(c.pattern);
        bool opened = services->OpenLink("market://details?id=com.velkgames.velk");
        EXPECT_EQ(opened, c.reasonPart == nullptr) << c.pattern;
        if (c.reasonPart) {
            ASSERT_EQ(warnings.size(), 1u) << c.pattern;
            EXPECT_NE(warnings[0].find(c.reasonPart), std::string::npos) << warnings[0];
            EXPECT_EQ(services->LinkRecords().back().opened, std::nullopt);
        }
    }
    EXPECT_EQ(handed, (std::vector<std::string>{"https://store.example/?id=com.velkgames.velk",
                                                "http://store.example/com.velkgames.velk/page?again=com.velkgames.velk"}));
}

TEST_F(LinkServiceTest, StoreWebLinkComesFromTheSettingUnlessSet) {
    Settings::Reset();
    EXPECT_FALSE(services->OpenLink("market://details?id=a.b"));
    Settings::Define("store.webLink", "https://shop.example/{0}");
    EXPECT_TRUE(services->OpenLink("market://details?id=a.b"));
    EXPECT_EQ(handed.back(), "https://shop.example/a.b");
    services->SetStoreWebLink("https://other.example/{0}");
    EXPECT_TRUE(services->OpenLink("market://details?id=a.b"));
    EXPECT_EQ(handed.back(), "https://other.example/a.b");
}

TEST_F(LinkServiceTest, PlatformWithAStoreOpensStoreLinksAsTheyAre) {
    services->SetOpensStoreLinks(true);
    EXPECT_TRUE(services->OpenLink("market://details?id=com.velkgames.velk"));
    EXPECT_EQ(handed, (std::vector<std::string>{"market://details?id=com.velkgames.velk"}));
}

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(PercentEncode(" &?%/#+=\n"), "%20%26%3F%25%2F%23%2B%3D%0A");
    EXPECT_EQ(PercentEncode("\xc3\xa9\xe2\x82\xac"), "%C3%A9%E2%82%AC");
    EXPECT_EQ(PercentEncode(std::string("a\0b", 3)), "a%00b");
}

}  // namespace
}  // namespace velk

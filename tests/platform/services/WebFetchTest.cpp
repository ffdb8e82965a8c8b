// Web fetches against a server the test runs itself: bodies, errors, limits, refused links, and
// the repeatable mode of headless runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/core/Time.h"
#include "platform/services/LocalHttpServer.h"
#include "platform/services/WebFetch.h"

namespace velk {
namespace {

using test::LocalHttpServer;
using Clock = std::chrono::steady_clock;

// Short limits: a server that never answers costs a fraction of a second, not ten.
WebFetchLimits TestLimits() {
    WebFetchLimits limits;
    limits.totalTimeoutMs = 400;
    limits.connectTimeoutMs = 400;
    return limits;
}

class WebFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        WebFetch::SetRepeatableRuns(false);
    }
    void TearDown() override { WebFetch::SetRepeatableRuns(std::nullopt); }

    std::shared_ptr<WebFetch> Fetch(const std::string& path, WebFetchLimits limits = TestLimits()) {
        auto fetch = WebFetch::Start(server.Url(path), limits);
        fetch->Wait();
        return fetch;
    }

    LocalHttpServer server;
};

TEST_F(WebFetchTest, AnswersBecomeTextOrAnError) {
    struct Case {
        const char* name;
        LocalHttpServer::Response response;
        const char* text;       // expected text on success
        const char* errorPart;  // expected part of the error; null for success
    };
    const Case cases[] = {
        {"plain", {200, "2\n"}, "2\n", nullptr},
        {"empty", {200, ""}, "", nullptr},
        {"created", {201, "7"}, "7", nullptr},
        {"exactly the cap", {200, std::string(4096, 'x')}, nullptr, nullptr},
        {"one past the cap", {200, std::string(4097, 'x')}, nullptr, "longer than 4096 bytes"},
        {"not found", {404, "nope"}, nullptr, "HTTP status 404"},
        {"server error", {500, ""}, nullptr, "HTTP status 500"},
        {"no content", {204, ""}, "", nullptr},
        {"endless", LocalHttpServer::Response::Endless(), nullptr, "longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/") + c.name;
        for (char& ch : path) ch = ch == ' ' ? '-' : ch;
        server.Route(path, c.response);
        auto fetch = Fetch(path);
        if (c.errorPart) {
            EXPECT_NE(fetch->error().find(c.errorPart), std::string::npos) << c.name << ": " << fetch->error();
            EXPECT_EQ(fetch->text(), "") << c.name;
        } else {
            EXPECT_EQ(fetch->error(), "") << c.name;
            EXPECT_EQ(fetch->text(), c.text ? std::string(c.text) : c.response.body) << c.name;
        }
        EXPECT_EQ(server.Requests(path), 1) << c.name;
    }
}

TEST_F(WebFetchTest, FollowsAtMostThreeRedirects) {
    server.Route("/doc", {200, "5"});
    for (int i = 1; i <= 4; ++i) {
        std::string next = i == 1 ? "/doc" : "/r" + std::to_string(i - 1);
        server.Route("/r" + std::to_string(i), {302, "", server.Url(next)});
    }
    auto three = Fetch("/r3");
    EXPECT_EQ(three->error(), "");
    EXPECT_EQ(three->text(), "5");
    auto four = Fetch("/r4");
    EXPECT_NE(four->error().find("more than 3 redirects"), std::string::npos) << four->error();
}

TEST_F(WebFetchTest, RedirectToAnotherSchemeIsNotFollowed) {
    server.Route("/to-file", {302, "", "file:///etc/passwd"});
    server.Route("/to-ftp", {302, "", "ftp://127.0.0.1/x"});
    for (const char* path : {"/to-file", "/to-ftp"}) {
        auto fetch = Fetch(path);
        EXPECT_FALSE(fetch->error().empty()) << path;
        EXPECT_EQ(fetch->text(), "") << path;
    }
}

TEST_F(WebFetchTest, ServerThatNeverAnswersTimesOut) {
    server.Route("/silent", LocalHttpServer::Response::NeverAnswers());
    auto started = Clock::now();
    auto fetch = Fetch("/silent");
    auto took = Clock::now() - started;
    EXPECT_NE(fetch->error().find("timed out"), std::string::npos) << fetch->error();
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(WebFetchTest, LinksThatAreNotWebLinksAreNotFetched) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "mailto:a@b.c", "market://details?id=x",
                            "javascript:alert(1)", "", "http://exa mple.com/", "http://127.0.0.1/\n"}) {
        auto fetch = WebFetch::Start(url, TestLimits());
        EXPECT_TRUE(fetch->Done()) << url;
        EXPECT_EQ(fetch->error().rfind("refused: ", 0), 0u) << url << ": " << fetch->error();
    }
    // The scheme's letter case does not matter.
    server.Route("/v", {200, "1"});
    std::string upper = server.Url("/v");
    upper.replace(0, 4, "HTTP");
    auto fetch = WebFetch::Start(upper, TestLimits());
    fetch->Wait();
    EXPECT_EQ(fetch->error(), "");
    EXPECT_EQ(fetch->text(), "1");
}

TEST_F(WebFetchTest, ResultArrivesWhenPolledWithoutBlocking) {
    server.Route("/slow", LocalHttpServer::Response::NeverAnswers());
    auto fetch = WebFetch::Start(server.Url("/slow"), TestLimits());
    // Polling never blocks: the first look comes straight back while the server says nothing.
    auto started = Clock::now();
    EXPECT_FALSE(fetch->Done());
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
    while (!fetch->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fetch->error().empty());
}

TEST_F(WebFetchTest, RepeatableRunsFinishInTheFrameAfterTheStart) {
    WebFetch::SetRepeatableRuns(true);
    server.Route("/v", {200, "3"});
    Time::Reset();
    Time::BeginFrame(1.0 / 60);
    auto fetch = WebFetch::Start(server.Url("/v"), TestLimits());
    // However fast the answer, the frame that started the fetch never sees it...
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fetch->Done());
    // ... and the next frame always does.
    Time::BeginFrame(1.0 / 60);
    EXPECT_TRUE(fetch->Done());
    EXPECT_EQ(fetch->text(), "3");
    Time::Reset();
}

TEST_F(WebFetchTest, DroppingAFetchInFlightDoesNotWaitForIt) {
    server.Route("/silent", LocalHttpServer::Response::NeverAnswers());
    WebFetchLimits slow;  // the real ten seconds
    auto started = Clock::now();
    {
        auto fetch = WebFetch::Start(server.Url("/silent"), slow);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace velk

// Rating and the version check in the real scene: the rating button and the rating prompt's two
// answers with the record, and the version notice from a document the test serves itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/services/LocalHttpServer.h"
#include "platform/services/Settings.h"
#include "platform/services/WebFetch.h"

namespace velk {
namespace {

using nlohmann::json;
using test::LocalHttpServer;

// The loading curtain takes every press until it has faded.
constexpr int kCurtainFrames = 90;

// Parses a new copy of the app's state on each call, so a value taken before a tap or a frame
// doesn't follow what happens later: call it again after each action. Text that isn't valid JSON
// throws, which fails the test.
json Dump(test::HeadlessApp& a) { return json::parse(a->DumpText()); }

// False covers both a hidden object and a path that Find doesn't resolve. If an object is renamed
// in the scene, its path must change here too, or the checks for "not shown" pass without looking
// at anything.
bool Shown(test::HeadlessApp& a, const char* path) {
    Object* o = a->scene().Find(path);
    return o && o->activeInHierarchy();
}

// Puts the package in place of the three characters "{0}" in the configured link: "page?id={0}"
// with package "a.b" gives "page?id=a.b". A setting without the placeholder makes find return
// npos, and replace then throws std::out_of_range.
std::string StorePageOf(const std::string& package) {
    std::string web = Settings::Get("store.webLink");
    return web.replace(web.find("{0}"), 3, package);
}

TEST(RatingScene, RatingButtonOpensTheGamesStorePageOnTheWeb) {
    test::HeadlessApp a(test::HeadlessApp::Options(test::TempDataDir("rating-button")));
    a.Frames(kCurtainFrames);
    ASSERT_TRUE(test::Tap(a, "LobyMenuShow"));
    a.Frames(30);
    ASSERT_TRUE(test::Tap(a, "Review"));
    json links = Dump(a)["links"];
    ASSERT_EQ(links.size(), 1u);
    std::string package = Settings::Get("app.packageId");
    // One tap leaves one entry with two addresses: the market address the game asked for, and the
    // web page that was opened in its place.
    EXPECT_EQ(links[0]["asked"], "market://details?id=" + package);
    EXPECT_EQ(links[0]["opened"], StorePageOf(package));
    EXPECT_FALSE(Dump(a)["record"]["m_GameReview"].get<bool>()) << "the plain rating button remembers nothing";
}

TEST(RatingScene, PromptYesOpensTheStoreAndIsRememberedNoLeavesTheRecord) {
    struct Case {
        const char* handler;
        size_t links;
        bool review;
    };
    for (const Case& c : {Case{"ReviewMessageYes", 1, true}, Case{"ReviewMessageNo", 0, false}}) {
        SCOPED_TRACE(c.handler);
        // Each answer gets its own data folder, so a Yes remembered by the first case can't show
        // up in the No case.
        std::string dir = test::TempDataDir(std::string("rating-") + c.handler);
        {
            // The inner block destroys this app before the second one starts on the same folder.
            test::HeadlessApp a(test::HeadlessApp::Options(dir));
            a.Frames(kCurtainFrames);
            EXPECT_FALSE(Shown(a, "UI Root/ReViewMessage")) << "nothing in the game shows the prompt";
            // The scene's authors may show it; this test does.
            UIManager::Instance()->m_ReViewMessage->SetActive(true);
            a.Frames(1);
            ASSERT_TRUE(test::Tap(a, c.handler));
            json d = Dump(a);
            EXPECT_FALSE(Shown(a, "UI Root/ReViewMessage"));
            EXPECT_EQ(d["links"].size(), c.links);
            // With No the list is empty, and indexing [0] on a non-const json array would add a
            // null entry and fail the comparison.
            if (c.links) {
                EXPECT_EQ(d["links"][0]["asked"], "market://details?id=" + Settings::Get("app.packageId"));
            }
            EXPECT_EQ(d["record"]["m_GameReview"].get<bool>(), c.review);
        }
        // The answer lives in the record file, across launches.
        test::HeadlessApp again(test::HeadlessApp::Options(dir, 2));
        again.Frames(2);
        EXPECT_EQ(Dump(again)["record"]["m_GameReview"].get<bool>(), c.review);
    }
}

// The server is new for each test, but the fetch limits and the log sink are global, so TearDown
// puts both back for the tests that follow.
class VersionSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        WebFetchLimits limits;
        // Long enough that the slow answer is in on a loaded machine, short enough for the silent case.
        limits.totalTimeoutMs = 2000;
        WebFetch::SetDefaultLimits(limits);
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own reset of the sink, so the sink is
        // cleared here as well.
        SetLogSink(nullptr);
        WebFetch::SetDefaultLimits(std::nullopt);
    }
    LocalHttpServer server;
};

TEST_F(VersionSceneTest, NoticeShowsTheFrameAfterLaunchOnlyForANewerVersion) {
    struct Case {
        const char* path;
        LocalHttpServer::Response response;
        bool notice;
    };
    // The 150 ms delay is far below the 2000 ms limit, so this answer still counts, while the one
    // that never comes runs into the limit.
    LocalHttpServer::Response slowTwo{200, "2"};
    slowTwo.delayMs = 150;
    const Case cases[] = {
        {"/one", {200, "1"}, false},
        {"/two", {200, "2"}, true},
        {"/two-blank-lines", {200, "\n\n2\n\n"}, true},
        {"/slow-two", slowTwo, true},
        {"/missing", {404, ""}, false},
        {"/silent", LocalHttpServer::Response::NeverAnswers(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The route and the log sink are in place before the app is built, because the check
        // starts with the first frame.
        server.Route(c.path, c.response);
        std::vector<std::string> versionLines;
        SetLogSink([&](LogLevel level, std::string_view text) {
            // Keeps warnings and errors about the version check; Info lines don't count.
            if (level != LogLevel::Info && text.find("version check") != std::string_view::npos) {
                versionLines.emplace_back(text);
            }
        });
        AppOptions o = test::HeadlessApp::Options(test::TempDataDir("version"));
        o.settings = {{"version.url", server.Url(c.path)}};
        test::HeadlessApp a(o);
        // Started at the first frame; headless, its result is in by the end of the second, however
        // slow the server: the run is the same every time.
        a.Frames(2);
        EXPECT_EQ(Shown(a, "UI Root/NewVersion"), c.notice);
        EXPECT_EQ(Dump(a)["state"]["UIManager"]["m_MarketNewVersion"].get<bool>(), c.notice);
        a.Frames(10);
        // Still one request after twelve frames: the check isn't repeated. Requests are counted by
        // path, which is why each case has its own.
        EXPECT_EQ(server.Requests(c.path), 1);
        // A readable answer logs no problem, whether newer ("/two") or not ("/one"), so 0 lines
        // are expected; "/missing" and "/silent" log exactly 1.
        EXPECT_EQ(versionLines.size(), c.notice || std::string(c.path) == "/one" ? 0u : 1u);
        if (c.notice && std::string(c.path) == "/two") {
            a.Frames(kCurtainFrames);
            ASSERT_TRUE(test::Tap(a, "CloseNewVersion"));
            EXPECT_FALSE(Shown(a, "UI Root/NewVersion"));
            EXPECT_TRUE(Dump(a)["state"]["UIManager"]["m_MarketNewVersion"].get<bool>()) << "stays set until the app ends";
        }
        // The sink refers to versionLines, which ends with this pass of the loop, so it must be
        // removed first.
        SetLogSink(nullptr);
    }
}

TEST_F(VersionSceneTest, TheNoticeSpeaksThePhonesLanguageWhateverTheGameShows) {
    server.Route("/two", {200, "2"});
    AppOptions o = test::HeadlessApp::Options(test::TempDataDir("version-lang"));
    o.settings = {{"version.url", server.Url("/two")}};
    o.lang = "tr";
    test::HeadlessApp a(o);
    a.Frames(2);
    // The game's language changes while the notice is already up, and two more frames give it the
    // chance to be relabelled; its text must still be the Turkish one chosen by o.lang.
    LanguageManager::Instance()->ChnageLanguage("KR");
    a.Frames(2);
    UIManager* ui = UIManager::Instance();
    ASSERT_TRUE(ui->m_NewVersion->activeSelf());
    const UILabel* message = FindLabel(ui->m_NewVersion, "Card/Message");
    ASSERT_NE(message, nullptr);
    const std::string* turkish = LanguageManager::FindString(83, eLanguageTurkish);
    ASSERT_NE(turkish, nullptr);
    EXPECT_EQ(message->text, *turkish);
    EXPECT_EQ(FindLabel(ui->m_NewVersion, "Card/CloseButton/Label")->text, *LanguageManager::FindString(70, eLanguageTurkish));
    // It is titled, in the same language.
    const UILabel* title = FindLabel(ui->m_NewVersion, "Card/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, *LanguageManager::FindString(136, eLanguageTurkish));
}

}  // namespace
}  // namespace velk

// The real scene on a shared velk-server: two data folders of two players on one board, the own
// row below the top, a second data folder signed in with a link code loading the first one's cloud
// copy while another player gets only its own, the game playing on without a server, and a whole
// autoplay game whose score reaches a verifying server with its replay and shows as verified.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "frontend/LinkCodePage.h"
#include "frontend/UIManager.h"
#include "playfield/GameManager.h"
#include "platform/core/Input.h"
#include "platform/ui/UILabel.h"
#include "online/GPSManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/services/gameservice/GameService.h"
#include "platform/services/gameservice/HttpGameService.h"
#include "platform/services/gameservice/HttpServiceClient.h"
#include "platform/services/gameservice/LeaderboardPanel.h"
#include "platform/io/AtomicFile.h"
#include "support/ServiceHarness.h"

namespace velk {
namespace {

using nlohmann::json;

// Runs the real scene against a velk-server process and checks what players see of each other's
// scores and cloud copies. Online gives an app its player name, server address and, if wanted, a
// link code through settings; OnlineScene starts a fresh server for each test. Two machines are
// two data folders used one after the other, with the first app closed before the second starts.
// Requests are answered over the following frames, so the tests run a few frames before they look
// at a result.
AppOptions Online(const std::string& dataDir, const std::string& player, const std::string& url,
                  const std::string& linkCode = "") {
    AppOptions o = test::HeadlessApp::Options(dataDir);
    o.settings.push_back({"service.player", player});
    o.settings.push_back({"service.url", url});
    if (!linkCode.empty()) o.settings.push_back({"service.linkCode", linkCode});
    return o;
}

// The cast is unchecked, so this is meant for apps started through Online, whose service is the
// HTTP one.
HttpGameService& Service(test::HeadlessApp& a) { return static_cast<HttpGameService&>(a->gameService()); }

// Opens the board the way the game does and gives it three frames to fill. The result refers to
// the panel's own rows, so it must not be used after the app is gone; the static empty list serves
// when there is no panel.
const std::vector<LeaderboardRow>& PanelRows(test::HeadlessApp& a) {
    GPSManager::Instance()->OnShowLeaderBoard();
    a.Frames(3);
    LeaderboardPanel* panel = Service(a).leaderboardPanel();
    EXPECT_NE(panel, nullptr);
    static const std::vector<LeaderboardRow> none;
    return panel ? panel->rows() : none;
}

struct OnlineScene : ::testing::Test {
    void SetUp() override {
        server = std::make_unique<test::ServerProcess>(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"),
                                                       folder / "server.log",
                                                       // One test address stands for sixty players here.
                                                       std::vector<std::string>{"--quiet", "--rate-limit", "1000"});
        ASSERT_TRUE(server->running());
    }
    // Declared before the server, so it is destroyed after it: the process ends before the folder
    // with its database and log is removed.
    test::TempFolder folder;
    std::unique_ptr<test::ServerProcess> server;
};

// GPSManager::Instance() and GameService::Current() do not say which app they mean, so ana's app
// is closed before ben's starts. Her score is then known to the server alone.
TEST_F(OnlineScene, TwoDataFoldersOfTwoPlayersSeeEachOtherOnTheBoard) {
    {
        test::HeadlessApp ana(Online(test::TempDataDir("ana"), "ana", server->url()));
        ana.Frames(3);
        ASSERT_TRUE(GameService::Current()->IsSignedIn());
        GPSManager::Instance()->UpdateScore(500);
        ana.Frames(2);
    }
    test::HeadlessApp ben(Online(test::TempDataDir("ben"), "ben", server->url()));
    ben.Frames(3);
    GPSManager::Instance()->UpdateScore(700);
    ben.Frames(2);
    const auto& rows = PanelRows(ben);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].player, "ben");
    EXPECT_TRUE(rows[0].local);
    EXPECT_EQ(rows[1].player, "ana");
    EXPECT_EQ(rows[1].rank, 2);
    EXPECT_EQ(Service(ben).leaderboardPanel()->totalPlayers(), 2);
    EXPECT_EQ(json::parse(ben->DumpText())["gameService"]["backend"], "http");
    test::BackKey(ben);
    EXPECT_FALSE(GameService::Current()->LeaderboardShown());
}

TEST_F(OnlineScene, ThePlayersOwnRowShowsWithItsRankBelowTheTop) {
    test::HeadlessApp me(Online(test::TempDataDir("me"), "me", server->url()));
    me.Frames(3);
    // Sixty players above, made straight through the API.
    HttpServiceClient client(server->url());
    for (int i = 0; i < 60; ++i) {
        json made = json::parse(client.Send("POST", "/v1/players", json{{"name", "P" + std::to_string(i)}}.dump(), "").body);
        // The token from the reply that made the player goes with the score, so each score counts
        // for its own player. The scores run from 1000 to 1059, all above the 10 sent below.
        client.Send("POST", "/v1/leaderboards/" + GPSManager::LEADERBOARD_ID() + "/scores",
                    json{{"score", 1000 + i}}.dump(), made["token"]);
    }
    GPSManager::Instance()->UpdateScore(10);
    me.Frames(2);
    const auto& rows = PanelRows(me);
    // 50 rows of the top and one more for the player, whose rank is 61 because sixty scores are
    // higher.
    ASSERT_EQ(rows.size(), 51u) << "the top fifty and the player's own";
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[0].score, 1059);
    EXPECT_EQ(rows.back().player, "me");
    EXPECT_EQ(rows.back().rank, 61);
    EXPECT_TRUE(rows.back().local);
    LeaderboardPanel* panel = Service(me).leaderboardPanel();
    EXPECT_EQ(panel->totalPlayers(), 61);
    // The view starts so that the last of the 51 rows, the player's own, is at its lower end.
    EXPECT_EQ(panel->firstRow(), panel->rows().size() - LeaderboardPanel::kVisibleRows) << "it opens at the player";
}

TEST_F(OnlineScene, ALinkCodeBringsTheCloudCopyToASecondDataFolderAndNoOneElse) {
    // Kept outside the block because the code has to outlive the app that asked for it. The
    // callback writes to it when the reply comes, during the frames after the request.
    std::string code;
    {
        test::HeadlessApp phone(Online(test::TempDataDir("phone"), "ana", server->url()));
        phone.Frames(3);
        ASSERT_TRUE(GameService::Current()->IsSignedIn());
        UnitData& r = SaveDataManager::m_UnitData;
        r.m_Gold = 4321;
        r.m_MaxScore = 999;
        r.m_SelectBall = 3;
        SaveDataManager::Instance()->SaveData();
        GPSManager::Instance()->GoogleSaveMyData();
        phone.Frames(4);
        GameService::Current()->RequestLinkCode([&](bool ok, const std::string& c) { code = ok ? c : ""; });
        phone.Frames(2);
    }
    ASSERT_EQ(code.size(), 8u);

    const std::string tabletDir = test::TempDataDir("tablet");
    test::HeadlessApp tablet(Online(tabletDir, "tablet", server->url(), code));
    tablet.Frames(3);
    ASSERT_TRUE(GameService::Current()->IsSignedIn());
    // With no gold here beforehand, the 4321 found after loading can only have come from the cloud
    // copy.
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0) << "a fresh data folder";
    // The load is called directly and not through a tap, so the message is put up by hand first.
    UIManager::Instance()->m_GoogleLoadMessage->SetActive(true);
    GPSManager::Instance()->LoadSavedGames();
    tablet.Frames(6);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 4321);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_MaxScore, 999);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectBall, 3);
    EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eLobyScene);
}

TEST_F(OnlineScene, AnotherPlayerLoadingTheSameNameKeepsItsOwnRecord) {
    {
        test::HeadlessApp phone(Online(test::TempDataDir("phone"), "ana", server->url()));
        phone.Frames(3);
        // The two players hold different amounts, 4321 and 17, under the same file name, so a
        // mix-up of their copies would show in the gold.
        SaveDataManager::m_UnitData.m_Gold = 4321;
        GPSManager::Instance()->GoogleSaveMyData();
        phone.Frames(4);
    }
    test::HeadlessApp other(Online(test::TempDataDir("other"), "ben", server->url()));
    other.Frames(3);
    SaveDataManager::m_UnitData.m_Gold = 17;
    SaveDataManager::Instance()->SaveData();
    GPSManager::Instance()->LoadSavedGames();
    other.Frames(6);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 17) << "its cloud held nothing: its own record was written there";
    HttpServiceClient client(server->url());
    // The same name asked for without a token is refused with 401, so knowing the file name is not
    // enough.
    EXPECT_EQ(client.Send("GET", "/v1/saved-games/" + GPSManager::FILE_NAME, "", "").status, 401);
}

// Gives null when there is no UIManager or no such page. Callers that follow the pointer need the
// page to exist, so the first use is checked.
LinkCodePage* Page() {
    Object* o = UIManager::Instance() ? UIManager::Instance()->gameObject()->Find("LinkCodePage") : nullptr;
    return o ? o->GetComponent<LinkCodePage>() : nullptr;
}

// The whole way a player goes: the page's button shows the code; on the other machine the code is
// typed (with a slip erased) and used; that machine is then the same player on the board.
TEST_F(OnlineScene, ACodeShownOnOnePageAndTypedOnAnotherLinksTheTwo) {
    std::string shown;
    {
        test::HeadlessApp phone(Online(test::TempDataDir("phone"), "ana", server->url()));
        phone.Frames(3);
        GPSManager::Instance()->UpdateScore(321);
        UIManager::Instance()->GoogleOptionShow();
        phone.Frames(2);
        ASSERT_TRUE(test::Tap(phone, "LinkCodeShow"));
        phone.Frames(3);
        ASSERT_NE(Page(), nullptr);
        shown = Page()->m_CodeLabel->text;
        // Eight characters and the dash after the fourth make nine.
        ASSERT_EQ(shown.size(), 9u) << shown;
        EXPECT_EQ(shown[4], '-');
        test::BackKey(phone);
        EXPECT_FALSE(Page()->m_ShowDialog->activeSelf()) << "the back key closes the code";
        EXPECT_TRUE(UIManager::Instance()->m_GoogleOption->activeSelf()) << "and only the code";
    }
    test::HeadlessApp tablet(Online(test::TempDataDir("tablet"), "tablet", server->url()));
    tablet.Frames(3);
    // Taken before the code is used, so that the change of player can be seen afterwards.
    const int64_t before = static_cast<HttpGameService&>(tablet->gameService()).playerId();
    UIManager::Instance()->GoogleOptionShow();
    tablet.Frames(2);
    ASSERT_TRUE(test::Tap(tablet, "LinkCodeEnterShow"));
    tablet.Frames(1);
    EXPECT_TRUE(Input::TextEntryActive());
    std::string lower;
    // The code is typed in lower case to show that the page raises it. The cast is needed because
    // tolower is undefined for negative char values.
    for (char c : shown) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With ABCD-EFGH shown, "abc!" leaves ABC, "x" makes ABCX and the erase brings back ABC. Then
    // "d-efghZZZ" adds D, drops the dash and fills up with EFGH; the entry is full at eight, so
    // the Zs are ignored.
    test::InputFrame(tablet, [&](App&) { Input::TypeText(lower.substr(0, 3) + "!"); });
    test::InputFrame(tablet, [&](App&) { Input::TypeText("x"); });
    test::InputFrame(tablet, [&](App&) { Input::EraseText(); });
    test::InputFrame(tablet, [&](App&) { Input::TypeText(lower.substr(3) + "ZZZ"); });
    EXPECT_EQ(Page()->entry(), shown.substr(0, 4) + shown.substr(5)) << "dashes and slips dropped, nine and on ignored";
    ASSERT_TRUE(test::Tap(tablet, "LinkCodeUse"));
    tablet.Frames(3);
    auto& service = static_cast<HttpGameService&>(tablet->gameService());
    EXPECT_NE(service.playerId(), before);
    EXPECT_EQ(Page()->m_EnterMessage->text, "Linked: you are signed in as that player");
    EXPECT_FALSE(Input::TextEntryActive());
    const auto& rows = PanelRows(tablet);
    // One row is enough to tell: ana's 321 is the only score sent, and it now counts as the
    // tablet's own.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].player, "ana");
    EXPECT_TRUE(rows[0].local) << "the tablet is ana now";
}

TEST(OnlineSceneWithoutServer, SignInFailsAndTheGamePlaysOn) {
    // No server is expected to answer on port 1 of this machine, so signing in fails while the
    // settings are otherwise complete.
    test::HeadlessApp a(Online(test::TempDataDir("alone"), "ana", "http://127.0.0.1:1"));
    a.Frames(3);
    EXPECT_FALSE(GameService::Current()->IsSignedIn());
    GPSManager::Instance()->UpdateScore(40);
    a.Frames(3);
    // The score is not lost without a server: it waits in the queue, and the game can still be
    // started below.
    EXPECT_EQ(json::parse(a->DumpText())["gameService"]["queuedScores"], 1);
    a.Frames(60);  // the launch's curtain lifts
    ASSERT_TRUE(test::Tap(a, "GameStartFirst"));
    a.Frames(30);
    EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eGameScene);
}

// The game as players run it: velk with the service's address, against a server that verifies
// with the same velk. Its first game ends, its score goes with that game's replay, and the board
// shows it verified, with the replay the game kept; another player's plain score is not marked.
std::vector<std::string> VerifyingServerArguments() {
    std::vector<std::string> args = {"--quiet", "--verifier", VELK_BINARY, "--verifiers", "1"};
#if defined(__SANITIZE_ADDRESS__)
    args.insert(args.end(), {"--verifier-memory", "0"});  // the sanitizer reserves far more than any cap
#endif
    return args;
}

TEST(OnlineSceneVerified, AnAutoplayGameEndsAndItsScoreShowsVerifiedWithItsReplay) {
    test::TempFolder folder;
    test::ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                               VerifyingServerArguments());
    ASSERT_TRUE(server.running()) << test::ReadWholeFile(folder / "server.log");
    {
        // Only a game played from the server's own ticket can be verified there.
        HttpServiceClient probe(server.url());
        const json who = json::parse(probe.Send("POST", "/v1/players", json{{"name", "probe"}}.dump(), "").body);
        if (probe.Send("POST", "/v1/games", json{{"board", "velk_leaderboard_rank"}}.dump(), who["token"]).status == 404)
            GTEST_SKIP() << "this velk-server issues no game tickets";
    }
    const std::string dir = folder / "ana";
    // The server draws the game's seed, so the run ends with the game, not at a frame.
    ASSERT_EQ(test::RunToEnd({VELK_BINARY, "--headless", "--autoplay", "--seed", "7", "--frames", "30000",
                              "--autoplay-games", "1", "--data-dir", dir, "--set", "service.url=" + server.url(), "--set", "service.player=ana"},
                             folder / "game.log"),
              0)
        << test::ReadWholeFile(folder / "game.log");
    const std::string kept = test::ReadWholeFile(dir + "/replays/000001.velkreplay");
    ASSERT_FALSE(kept.empty()) << "the game kept no replay";
    const json account = json::parse(test::ReadWholeFile(dir + "/" + HttpGameService::kAccountFile));
    const std::string token = account["servers"][server.url()]["token"];
    const int64_t ana = account["servers"][server.url()]["playerId"];

    HttpServiceClient client(server.url());
    const std::string board = "/v1/leaderboards/velk_leaderboard_rank";  // the game's board by default
    json ben = json::parse(client.Send("POST", "/v1/players", json{{"name", "ben"}}.dump(), "").body);
    ASSERT_EQ(client.Send("POST", board + "/scores", json{{"score", 5}}.dump(), ben["token"]).status, 200);
    const json rows = json::parse(client.Send("GET", board + "?top=10", "", token).body)["rows"];
    ASSERT_EQ(rows.size(), 2u) << rows.dump() << test::ReadWholeFile(folder / "game.log");
    EXPECT_EQ(rows[0]["name"], "ana");
    EXPECT_EQ(rows[0]["verified"], true) << test::ReadWholeFile(folder / "game.log");
    EXPECT_GT(rows[0]["score"].get<int64_t>(), 0);
    EXPECT_EQ(rows[1]["verified"], false);
    HttpReply replay = client.Send("GET", board + "/replays/" + std::to_string(ana), "", token);
    ASSERT_EQ(replay.status, 200);
    EXPECT_TRUE(replay.body == kept) << "the score went with the replay of its own game";

    // The same data folder opens the board: the verified row carries the mark, the other not.
    test::HeadlessApp again(Online(dir, "ana", server.url()));
    again.Frames(3);
    const auto& shown = PanelRows(again);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].verified);
    EXPECT_FALSE(shown[1].verified);
    Object* list = Service(again).leaderboardPanel()->gameObject()->Find("Card/List");
    ASSERT_NE(list, nullptr);
    Object* first = list->Find("Row0/Verified");
    Object* second = list->Find("Row1/Verified");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_FALSE(second->activeSelf());
}

// A game resumed from a suspended one is verified with the replay of its start kept beside the
// suspended game; without it no verifier could bear the score out, and the score goes alone and is
// kept, unverified, rather than refused.
TEST(OnlineSceneVerified, AResumedGamesScoreIsVerifiedWithItsStartAndKeptWithoutIt) {
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "its start kept" : "its start lost");
        test::TempFolder folder;
        test::ServerProcess server(VELK_SERVER_BINARY, "sqlite:" + (folder / "service.db"), folder / "server.log",
                                   VerifyingServerArguments());
        ASSERT_TRUE(server.running()) << test::ReadWholeFile(folder / "server.log");
        const std::string dir = test::TempDataDir(kept ? "ana-kept" : "ana-lost");
        auto bot = [&](uint64_t seed) {
            AppOptions o = Online(dir, "ana", server.url());
            o.seed = seed;
            o.autoplay = true;
            return o;
        };
        {
            // Some turns, then the run ends mid-game: the game is suspended at its last turn.
            test::HeadlessApp a(bot(11));
            for (int i = 0; i < 20000; ++i) {
                a.Frames(1);
                GameManager* gm = GameManager::Instance();
                if (gm && gm->m_GameStepCount >= 4 && !GameManager::m_ReStartGame) break;
            }
            ASSERT_TRUE(a->replays().lastReplayPath().empty());
        }
        if (!kept) std::filesystem::remove(dir + "/gamedata001.bin.replay");
        test::HeadlessApp b(bot(12));
        for (int i = 0; i < 20000 && b->replays().lastReplayPath().empty(); ++i) b.Frames(1);
        ASSERT_FALSE(b->replays().lastReplayPath().empty()) << "the resumed game did not end";
        const int64_t score = GameManager::Instance()->m_GameScorePoint;
        // A verdict may be held for a moment: the board shows the score as the server settled it.
        std::vector<LeaderboardRow> rows;
        for (int i = 0; i < 200; ++i) {
            b.Frames(3);
            rows = PanelRows(b);
            if (!rows.empty() && rows[0].verified == kept) break;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].score, score);
        EXPECT_EQ(rows[0].verified, kept);
    }
}

}  // namespace
}  // namespace velk

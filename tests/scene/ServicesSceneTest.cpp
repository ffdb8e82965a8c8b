// The game service in the real scene: a cloud save from one data folder restored in another,
// two players on one service file seeing each other's scores, a missing, damaged or locked file
// with the game playing on and the file untouched, and the dump's sections.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "frontend/UIManager.h"
#include "frontend/UIText.h"
#include "online/GPSManager.h"
#include "frontend/LanguageManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Log.h"
#include "platform/services/gameservice/GameService.h"
#include "platform/services/gameservice/LeaderboardPanel.h"
#include "platform/services/gameservice/NullGameService.h"
#include "platform/services/gameservice/SqliteGameService.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/PanelTheme.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Text that is not valid JSON makes the parse throw, which fails the test.
json Dump(test::HeadlessApp& a) { return json::parse(a->DumpText()); }

// Reads the raw bytes without translating or skipping any. A file that cannot be opened gives an
// empty vector, so a missing file can be compared too.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The player's name and the service file are given separately from the data folder, so two runs
// can share either one. An empty name leaves the player signed out.
AppOptions Options(const std::string& dataDir, const std::string& player, const std::string& db) {
    AppOptions o = test::HeadlessApp::Options(dataDir);
    o.settings.push_back({"service.player", player});
    o.settings.push_back({"service.db", db});
    return o;
}

// Collects log lines above Info for as long as it lives. The sink holds its address, so it must
// stay where it was built and must be created before the app whose start it should hear. Only one
// can listen at a time, since its end clears the sink.
struct ErrorsAndWarnings {
    ErrorsAndWarnings() {
        SetLogSink([this](LogLevel level, std::string_view text) {
            // The text is a view, so it is copied into a string to outlast the call.
            if (level != LogLevel::Info) lines.emplace_back(text);
        });
    }
    ~ErrorsAndWarnings() { SetLogSink(nullptr); }
    bool Has(std::string_view part) const {
        for (const std::string& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// The record travels from one data folder to the other through the service file alone, which lies
// in a third folder. The second half then has to show three things: the scene was rebuilt, the
// record in memory is the loaded one, and so is the one on disk.
TEST(ServicesScene, ACloudSaveIsRestoredInAnotherDataFolderAndTheGameRestartsAtTheLobby) {
    const std::string shared = test::TempDataDir("svc-shared");
    const std::string db = shared + "/gameservice.sqlite";
    UnitData saved;
    {
        // The first app is closed at the end of this scope. The record and the managers are
        // static, so the second app has to start after it.
        test::HeadlessApp phone(Options(test::TempDataDir("svc-phone"), "ana", db));
        phone.Frames(3);
        ASSERT_TRUE(GameService::Current()->IsSignedIn());
        UnitData& r = SaveDataManager::m_UnitData;
        // Values that a fresh record would not hold, so that finding them on the other side proves
        // the copy arrived.
        r.m_Gold = 4321;
        r.m_MaxScore = 999;
        r.m_MaxStage = 140;
        r.m_OptionGameSound = false;
        r.m_OptionGameGuild = false;
        r.m_SelectBall = 3;
        r.m_BallData = 0b1011;
        r.m_SelectLanguage = 5;
        SaveDataManager::Instance()->SaveData();
        saved = r;
        GPSManager::Instance()->GoogleSaveMyData();
        // The save runs over the following frames and must be finished before the app closes.
        phone.Frames(4);
    }
    const std::string other = test::TempDataDir("svc-tablet");
    test::HeadlessApp tablet(Options(other, "ana", db));
    tablet.Frames(3);
    ASSERT_TRUE(GameService::Current()->IsSignedIn());
    // The record is static and held 4321 a moment ago. A 0 here shows the second app read its own
    // folder and not what the first one left in memory.
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0) << "a fresh data folder";
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    // A reference can be asked whether its object still lives. The plain ui pointer is of no use
    // after the restart, so the controller is fetched again below.
    const ObjectRef before = ui->gameObject()->ref();
    ui->m_GoogleLoadMessage->SetActive(true);  // as GoogleLoad shows it
    GPSManager::Instance()->LoadSavedGames();
    tablet.Frames(6);
    UIManager* after = UIManager::Instance();
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(before.Alive()) << "the scene started again";
    EXPECT_EQ(after->m_CurrentScene, eLobyScene);
    EXPECT_FALSE(after->m_GoogleLoadMessage->activeSelf());
    const UnitData& r = SaveDataManager::m_UnitData;
    EXPECT_EQ(r.m_Gold, 4321);
    EXPECT_EQ(r.m_MaxScore, 999);
    EXPECT_EQ(r.m_MaxStage, 140);
    EXPECT_FALSE(r.m_OptionGameSound);
    EXPECT_FALSE(r.m_OptionGameGuild);
    EXPECT_EQ(r.m_SelectBall, 3);
    EXPECT_EQ(r.m_BallData, 0b1011);
    EXPECT_EQ(r.m_SelectLanguage, 5);
    // Read from the file and not from memory, since the loaded copy must also survive the next
    // launch.
    UnitDataReadResult file = SaveDataManager::BinaryDeserialize(other + "/Data.bin");
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.data.m_Gold, 4321) << "the record file holds the loaded copy";
}

// The players come one after the other. The first app has closed by the time the second opens the
// same file, so the score is seen through what was stored.
TEST(ServicesScene, TwoPlayersSharingOneServiceFileSeeEachOthersScores) {
    const std::string db = test::TempDataDir("svc-two") + "/scores.sqlite";
    {
        test::HeadlessApp ana(Options(test::TempDataDir("svc-ana"), "ana", db));
        ana.Frames(3);
        GPSManager::Instance()->UpdateScore(500);
        ana.Frames(2);
    }
    test::HeadlessApp ben(Options(test::TempDataDir("svc-ben"), "ben", db));
    ben.Frames(3);
    GPSManager::Instance()->UpdateScore(700);
    ben.Frames(2);
    GPSManager::Instance()->OnShowLeaderBoard();
    ben.Frames(2);
    EXPECT_TRUE(Dump(ben)["gameService"]["leaderboardShown"].get<bool>());
    // The cast holds because no other backend was chosen and SQLite is the default one.
    auto& service = static_cast<SqliteGameService&>(ben->gameService());
    ASSERT_NE(service.leaderboardPanel(), nullptr);
    const auto& rows = service.leaderboardPanel()->rows();
    // The rows are in order of score: 700 for the second player, then 500 for the first. Only the
    // row of the player signed in is marked as local.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].player, "ben");
    EXPECT_TRUE(rows[0].local);
    EXPECT_EQ(rows[1].player, "ana");
    EXPECT_EQ(rows[1].score, 500);
    // Its close button and the back key close it; the key does not reach the lobby.
    test::BackKey(ben);
    EXPECT_FALSE(Dump(ben)["gameService"]["leaderboardShown"].get<bool>());
    EXPECT_FALSE(ben->services().QuitRequested());
    // Opened a second time, so that the close button is tried as well as the back key.
    GPSManager::Instance()->OnShowLeaderBoard();
    ben.Frames(2);
    ASSERT_TRUE(test::Tap(ben, "LeaderboardClose"));
    EXPECT_FALSE(Dump(ben)["gameService"]["leaderboardShown"].get<bool>());
}

// In each case the sign-in has to fail with a warning, a finished game must still reach its
// result, and the service must not repair, replace or create anything at the path.
TEST(ServicesScene, WithTheServiceFileMissingDamagedOrLockedTheGamePlaysOn) {
    struct Case {
        const char* name;
        bool folderMissing;
        const char* contents;  // null: no file
        bool locked;
    };
    const Case cases[] = {
        {"missing folder", true, nullptr, false},
        {"damaged", false, "this was a database once, but no longer", false},
        {"locked", false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = test::TempDataDir(std::string("svc-bad-") + c.name);
        // SQLite creates a missing file but not a missing folder, so the extra folder in the path
        // makes the opening fail.
        const std::string db = c.folderMissing ? folder + "/gone/gameservice.sqlite" : folder + "/gameservice.sqlite";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the app starts.
        if (c.contents) std::ofstream(db) << c.contents;
        sqlite3* hold = nullptr;
        if (c.locked) {
            ASSERT_EQ(sqlite3_open(db.c_str(), &hold), SQLITE_OK);
            // The table is created and committed first, which gives the file some content. The
            // exclusive transaction then stays open and keeps other connections out until the
            // handle is closed.
            ASSERT_EQ(sqlite3_exec(hold, "CREATE TABLE mine(x); BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const std::vector<uint8_t> before = Bytes(db);
        // Declared before the app so that it hears the sign-in at launch, and so that it is still
        // there while the app shuts down.
        ErrorsAndWarnings log;
        test::HeadlessApp a(Options(test::TempDataDir(std::string("svc-bad-data-") + c.name), "ana", db));
        a.Frames(5);
        EXPECT_TRUE(log.Has("login Error"));
        EXPECT_TRUE(log.Has("game service: sign-in failed"));
        json d = Dump(a);
        EXPECT_FALSE(d["gameService"]["signedIn"].get<bool>());
        UIManager::Instance()->GameEnding(42, 1);  // the end of a game: a save and a score report
        GPSManager::Instance()->UpdateScore(42);
        // Two seconds of play at 60 frames a second, enough for the save and the score report to
        // meet the bad file and for the game to carry on past them.
        a.Frames(120);
        EXPECT_EQ(Dump(a)["state"]["UIManager"]["m_CurrentScene"], eGameResultScene) << "the game plays on";
        // Closing rolls back the open transaction. Nothing was written in it, so the bytes stay as
        // they were.
        if (hold) sqlite3_close(hold);
        EXPECT_EQ(Bytes(db), before) << "the file is untouched";
        // The missing folder must not have been made on the way. In the other two cases it never
        // existed.
        EXPECT_EQ(fs::exists(folder + "/gone"), false);
    }
}

TEST(ServicesScene, TheDumpNamesTheServiceAndTheControllersFields) {
    const std::string dir = test::TempDataDir("svc-dump");
    test::HeadlessApp a(Options(dir, "ana", dir + "/gs.sqlite"));
    a.Frames(3);
    json d = Dump(a);
    // The whole section is compared at once, so a field that is added, dropped or renamed fails
    // here.
    EXPECT_EQ(d["gameService"], json({{"backend", "sqlite"}, {"player", "ana"}, {"signedIn", true}, {"leaderboardShown", false}}));
    EXPECT_EQ(d["state"]["GPSManager"], json({{"m_SaveDataName", "Velk_UserData"}, {"LEADERBOARD_ID", "velk_leaderboard_rank"}}));
    json entry = d["state"]["GoldAddADSCheck"];
    EXPECT_TRUE(entry["m_GoldShopAdsWaitButton"].contains("text"));
    EXPECT_TRUE(entry["m_GoldShopAdsWaitButton"].contains("active"));
    EXPECT_TRUE(entry["m_GoldShopAdsWaitButton"].contains("color"));
    // The wait entry is an object with several fields, while this one is a plain flag.
    EXPECT_TRUE(entry["m_GoldShopAdsPlayButton"].is_boolean());

    AppOptions none = test::HeadlessApp::Options(test::TempDataDir("svc-none"));
    none.settings.push_back({"service.backend", "none"});
    test::HeadlessApp b(none);
    b.Frames(3);
    json n = Dump(b)["gameService"];
    EXPECT_EQ(n["backend"], "none");
    EXPECT_FALSE(n["signedIn"].get<bool>());
    // With the service switched off, not even an empty file may appear in the data folder.
    EXPECT_FALSE(fs::exists(b->services().DataFolder() + "/gameservice.sqlite"));
}

// A load that gets no answer leaves its message up, and the close button is then the way out.
// Signing out is what brings this about: the request is made and nothing comes back.
TEST(ServicesScene, TheLoadMessageHasACloseButtonForALoadThatNeverCompletes) {
    const std::string dir = test::TempDataDir("svc-load-close");
    test::HeadlessApp a(Options(dir, "", dir + "/gs.sqlite"));  // signed out: a load does nothing
    a.Frames(180);  // past the launch's loading curtain
    UIManager* ui = UIManager::Instance();
    ui->m_GoogleLoadMessage->SetActive(true);
    GPSManager::Instance()->LoadSavedGames();
    a.Frames(5);
    // Still open after the frames, which shows that the tap below is what closes it.
    EXPECT_TRUE(ui->m_GoogleLoadMessage->activeSelf()) << "the read never completes";
    ASSERT_TRUE(test::Tap(a, "GoogleLoadOK"));
    EXPECT_FALSE(ui->m_GoogleLoadMessage->activeSelf());
}


TEST(ServicesScene, TheLeaderboardSpeaksTheSystemLanguageAndWearsTheGamesSkin) {
    const std::string dir = test::TempDataDir("svc-board-ru");
    AppOptions o = Options(dir, "ana", dir + "/gs.sqlite");
    // The system language is set here. The game's own language is changed separately below, so the
    // two can be told apart.
    o.lang = "ru";
    o.width = 1080;
    o.height = 2400;
    test::HeadlessApp a(o);
    a.Frames(3);
    // The game itself is switched to Korean: the service's screen stays in the phone's language.
    LanguageManager::Instance()->ChnageLanguage("KR");
    GPSManager::Instance()->UpdateScore(500);
    a.Frames(2);
    GPSManager::Instance()->OnShowLeaderBoard();
    a.Frames(2);
    auto& service = static_cast<SqliteGameService&>(a->gameService());
    LeaderboardPanel* panel = service.leaderboardPanel();
    ASSERT_NE(panel, nullptr);
    Object* root = panel->gameObject();
    EXPECT_EQ(FindLabel(root, "Card/Title")->text, "Таблица лидеров");
    // The text gives the rows shown, here 1 to 1, and then the total. With a total of 1 the noun
    // takes its singular form.
    EXPECT_EQ(FindLabel(root, "Card/Count")->text, "1\u20131 из 1 игрока");
    // The label must also carry the language it is written in, not just the translated words.
    EXPECT_EQ(FindLabel(root, "Card/Title")->language, LanguageHint::Russian);
    // The game's dialog card and its close icon, not the platform's plain ones.
    EXPECT_EQ(root->Find("Card")->GetComponent<UISprite>()->spriteName, PanelTheme::Current().cardSprite);
    EXPECT_EQ(PanelTheme::Current().cardSprite, "ui_panel");
    EXPECT_NE(root->Find("Card/Close/Icon"), nullptr);
    // No card wider than the screen less its margins, at the tallest phone shape.
    Rect card;
    ASSERT_TRUE(UISystem::WidgetRect(root->Find("Card"), &card));
    EXPECT_GE(card.x, 20.0f);
    // The margin is 20 pixels on both sides, so the right edge may reach 1060 of the 1080.
    EXPECT_LE(card.x + card.width, 1080 - 20.0f);
}

// The end of the read is called directly with a status and bytes, so each outcome is produced
// without a cloud behind it. The waiting message must close at once and a note take its place.
TEST(ServicesScene, ALoadThatDoesNotRestartTheGameSaysHowItEndedForAFewSeconds) {
    struct Case {
        const char* name;
        SavedGameRequestStatus status;
        std::vector<uint8_t> bytes;
        int note;  // the string it shows
    };
    // A read that succeeds with nothing in it is told apart from a failure: it shows string 75. A
    // timeout and four bytes that do not make a record both show string 74.
    const Case cases[] = {
        {"an empty cloud", SavedGameRequestStatus::Success, {}, 75},
        {"a failed read", SavedGameRequestStatus::TimeoutError, {}, 74},
        {"a copy that is no record", SavedGameRequestStatus::Success, {'x', 0, 'y', 0}, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::TempDataDir("svc-load-note");
        test::HeadlessApp a(Options(dir, "ana", dir + "/gs.sqlite"));
        a.Frames(5);
        UIManager* ui = UIManager::Instance();
        ui->m_GoogleLoadMessage->SetActive(true);
        GPSManager::Instance()->OnSavedGameDataReadComplete(c.status, c.bytes);
        EXPECT_FALSE(ui->m_GoogleLoadMessage->activeSelf());
        ASSERT_TRUE(ui->m_GoogleLoadNote->activeSelf());
        // The expected text comes from the same table as the note, so the check does not depend on
        // the language in use.
        EXPECT_EQ(ui->m_GoogleLoadNoteLabel->text, UIText(c.note, ""));
        // The seconds are turned into frames at 60 a second, with two more to spare. A note of 3
        // seconds, say, would be given 182 frames.
        a.Frames(int(UIManager::kNoteSeconds * 60) + 2);
        EXPECT_FALSE(ui->m_GoogleLoadNote->activeSelf()) << "it goes by itself";
    }
}

// What the online-services page says about sign-in: "in", "out", or "both"/"none" for a broken page.
std::string PageSignIn() {
    // Looks at each state's own switch and not at its parents', so it gives an answer while the
    // page itself is closed.
    UIManager* ui = UIManager::Instance();
    const bool in = ui->m_GoogleStateLoginButton->activeSelf();
    const bool out = ui->m_GoogleStateLogOutButton->activeSelf();
    return in && out ? "both" : in ? "in" : out ? "out" : "none";
}

// The page has to notice the change by itself: the current service is exchanged and a single frame
// is run, with no button pressed and no page reopened.
TEST(ServicesScene, TheOnlineServicesPageFollowsTheSignInStateWhenItChanges) {
    const std::string dir = test::TempDataDir("svc-signin");
    test::HeadlessApp a(Options(dir, "ana", dir + "/gs.sqlite"));
    a.Frames(5);
    ASSERT_TRUE(GameService::Current()->IsSignedIn());
    EXPECT_EQ(PageSignIn(), "in");
    // The service signs the player out (here: another service takes over) and back in.
    GameService* signedIn = GameService::Current();
    // Lives on the stack of this test, so the real service has to be made current again before the
    // test ends. The check in between does not stop the test on failure, so that line is reached.
    NullGameService signedOut;
    GameService::SetCurrent(&signedOut);
    a.Frames(1);
    EXPECT_EQ(PageSignIn(), "out");
    GameService::SetCurrent(signedIn);
    a.Frames(1);
    EXPECT_EQ(PageSignIn(), "in");

    // A status, not a button: nothing in either state takes a press, and the two read differently.
    UIManager* ui = UIManager::Instance();
    for (Object* state : {ui->m_GoogleStateLoginButton, ui->m_GoogleStateLogOutButton}) {
        std::vector<UIButton*> buttons;
        // The whole subtree is searched, since a button on a child would take presses just as
        // well.
        state->GetComponentsInChildren(buttons, true);
        EXPECT_TRUE(buttons.empty()) << state->name();
    }
    const UILabel* in = ui->m_GoogleStateLoginButton->GetComponentInChildren<UILabel>(true);
    const UILabel* out = ui->m_GoogleStateLogOutButton->GetComponentInChildren<UILabel>(true);
    ASSERT_TRUE(in && out);
    // Two states with the same words would leave the player unable to tell them apart.
    EXPECT_NE(in->text, out->text);

    // A player who never signs in is told so from the first frames.
    const std::string dir2 = test::TempDataDir("svc-signin-none");
    // An empty player name gives a launch with nobody signed in. The page must be right from the
    // start here, without a change of state to prompt it.
    test::HeadlessApp b(Options(dir2, "", dir2 + "/gs.sqlite"));
    b.Frames(5);
    EXPECT_EQ(PageSignIn(), "out");
}

}  // namespace
}  // namespace velk

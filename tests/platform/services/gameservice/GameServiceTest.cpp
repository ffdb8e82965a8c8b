// The game service on a SQLite file in the test's temporary folder: sign-in and what makes it
// fail without touching the file, scores of several players on one file, the leaderboard panel,
// saved games with their conflict rule and history, and answers that come on a later frame.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/services/gameservice/LeaderboardPanel.h"
#include "platform/services/gameservice/NullGameService.h"
#include "platform/services/gameservice/ServiceDatabase.h"
#include "platform/services/gameservice/SqliteGameService.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Wipes what an earlier run left under the same name, so a test starts with no database on disk.
// Two calls with one name in a run would delete the first caller's files, so each test or case
// picks its own. The path has no slash at its end; callers add "/" and the file name.
std::string Folder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("velk-gs-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// Binary mode keeps line endings as they are on disk, which an exact comparison needs. A file that
// can't be opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Payload(const std::string& text) { return {text.begin(), text.end()}; }

// A second connection, as another copy of the game or another program holds the file.
struct OtherConnection {
    // SQLite opens lazily: a new file gets its contents with the first write, so the cases below
    // that need a real database run a statement after opening.
    explicit OtherConnection(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK); }
    // Closing rolls back a transaction that is still open, which is how dropping this object ends
    // a BEGIN EXCLUSIVE.
    ~OtherConnection() { sqlite3_close(db); }
    // The message is allocated by SQLite and stays null on success; sqlite3_free accepts null, so
    // one path serves both outcomes.
    void Exec(const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << " in " << sql;
        sqlite3_free(error);
    }
    // Returns the first column of the first row, or -1 when there is no row, so a failed query
    // can't pass for a count of 0.
    int64_t Int(const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
        int64_t v = -1;
        if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    std::string Text(const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
        std::string v;
        // The text belongs to the statement and goes away with sqlite3_finalize, so it is copied
        // into v first. With no row the result is an empty string.
        if (sqlite3_step(s) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return v;
    }
    sqlite3* db = nullptr;
};

// One test can hold several services, each standing for a player or a launch of the game. They
// share one frame counter and one clock, so a single call to Frame moves all of them on together.
class GameServiceTest : public ::testing::Test {
protected:
    // Time, UISystem and the current scene are global and outlive a test, so they are reset here
    // before the new scene and its overlay root are put in place.
    void SetUp() override {
        Time::Reset();
        UISystem::Reset();
        Scene::SetCurrent(&scene);
        Object* overlay = scene.CreateObject("Overlay Root");
        overlay->SetLayer(kLayerUI);
        UISystem::SetOverlayRoot(overlay);
    }
    // Services go first, while the scene and UI system they may have panels in are still there.
    // The current scene is then cleared because it points at a member of this fixture, which is
    // about to be destroyed.
    void TearDown() override {
        services.clear();
        UISystem::Reset();
        Scene::SetCurrent(nullptr);
    }

    // The returned reference survives later calls, since the vector holds pointers and only those
    // move when it grows. It ends with services.clear(), so a test that clears must make a new
    // service before going on.
    SqliteGameService& Make(const std::string& path, const std::string& player) {
        SqliteGameServiceConfig c;
        c.dbPath = path;
        c.player = player;
        // The helpers below step a single frame and then look at the answer, so the work must have
        // finished by then.
        c.waitForResults = true;
        // The service reads the fixture's counter, so time in frames stands still until a test
        // calls Frame.
        c.frameNow = [this] { return frame; };
        // fetch_add returns the value before the addition: the first call gives 1'700'000'000'000,
        // the next 1'700'000'001'000. Each reading is thus distinct and a second later than the
        // last, and the atomic keeps that true if services read it from other threads.
        c.nowMs = [this] { return now.fetch_add(1000); };
        services.push_back(std::make_unique<SqliteGameService>(std::move(c)));
        GameServiceConfiguration config;
        config.savedGamesEnabled = true;
        services.back()->Initialize(config);
        return *services.back();
    }
    // The next frame: every service delivers what was asked before it.
    void Frame() {
        // The counter must move before the ticks: a service ticked in the frame of the request
        // delivers nothing yet.
        ++frame;
        for (auto& s : services) s->Tick();
        scene.RunEndOfFrame();
    }
    // The optional tells "no answer" from "answered false". A missing answer fails the expectation
    // and then counts as not signed in. The callback writes to a local variable, so it has to run
    // inside Frame, before this returns; the same holds for the three helpers below.
    bool SignIn(SqliteGameService& s) {
        std::optional<bool> result;
        s.Authenticate([&](bool ok) { result = ok; });
        Frame();
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }
    // If no answer comes, the metadata stays default and *status keeps the caller's value. Callers
    // therefore start status with something other than what they expect, for example Success where
    // AuthenticationError should arrive.
    SavedGameMetadata Open(SqliteGameService& s, SavedGameRequestStatus* status = nullptr) {
        SavedGameMetadata game;
        s.OpenWithAutomaticConflictResolution("Velk_UserData", DataSource::ReadCacheOrNetwork,
                                              ConflictResolutionStrategy::UseLongestPlaytime,
                                              [&](SavedGameRequestStatus st, const SavedGameMetadata& g) {
                                                  if (status) *status = st;
                                                  game = g;
                                              });
        Frame();
        return game;
    }
    SavedGameRequestStatus Commit(SqliteGameService& s, const SavedGameMetadata& game, const std::string& text,
                                  SavedGameMetadataUpdate update = {}) {
        // Starts as a failure, so a callback that never runs is not taken for a successful commit.
        SavedGameRequestStatus status = SavedGameRequestStatus::InternalError;
        s.CommitUpdate(game, update, Payload(text),
                       [&](SavedGameRequestStatus st, const SavedGameMetadata&) { status = st; });
        Frame();
        return status;
    }
    std::string Read(SqliteGameService& s, const SavedGameMetadata& game) {
        std::string text;
        s.ReadBinaryData(game, [&](SavedGameRequestStatus st, const std::vector<uint8_t>& data) {
            EXPECT_EQ(st, SavedGameRequestStatus::Success);
            text.assign(data.begin(), data.end());
        });
        Frame();
        return text;
    }

    Scene scene;
    long frame = 0;
    std::atomic<int64_t> now{1'700'000'000'000};
    // Declared last and so destroyed first: the services' callbacks read frame and now, which must
    // outlive them.
    std::vector<std::unique_ptr<SqliteGameService>> services;
};

TEST_F(GameServiceTest, SigningInMakesTheFileWithItsFixedSchemaAndThePlayer) {
    const std::string db = Folder("schema") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "ana");
    // The configured player name is enough for a local user; being signed in needs the answer from
    // Authenticate.
    EXPECT_TRUE(s.HasLocalUser());
    EXPECT_FALSE(s.IsSignedIn());
    ASSERT_TRUE(SignIn(s));
    EXPECT_TRUE(s.IsSignedIn());
    OtherConnection other(db);
    // The version and the WAL mode are both stored in the database file itself, so a separate
    // connection sees what the service set.
    EXPECT_EQ(other.Int("PRAGMA user_version"), 1);
    EXPECT_EQ(other.Text("PRAGMA journal_mode"), "wal");
    // The count reaches 4 only if all the named tables exist; further tables would not disturb it.
    EXPECT_EQ(other.Int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                        "('players', 'scores', 'saved_games', 'saved_game_history')"),
              4);
    EXPECT_EQ(other.Text("SELECT name FROM players"), "ana");
    // Signing in again, as at the next launch, finds the same row.
    SqliteGameService& again = Make(db, "ana");
    ASSERT_TRUE(SignIn(again));
    EXPECT_EQ(other.Int("SELECT COUNT(*) FROM players"), 1);
}

// Each case builds a file that sign-in must refuse, records its bytes, tries to sign in and open a
// saved game, then compares the bytes once every connection is closed.
TEST_F(GameServiceTest, SignInFailsWithoutHarmingTheFile) {
    struct Case {
        const char* name;
        // Makes the file (or not) and returns its path; `hold` keeps a lock for the test's length.
        std::function<std::string(const std::string& dir, std::unique_ptr<OtherConnection>& hold)> make;
    };
    const Case cases[] = {
        {"missing folder", [](const std::string& dir, auto&) { return dir + "/no/such/folder/gameservice.sqlite"; }},
        {"not a database",
         [](const std::string& dir, auto&) {
             std::string p = dir + "/gameservice.sqlite";
             // The stream is a temporary, closed at the end of the statement, so the text is on
             // disk before the service looks at it.
             std::ofstream(p, std::ios::binary) << "these are my notes, not a database\n";
             return p;
         }},
        {"a few bytes",
         [](const std::string& dir, auto&) {
             std::string p = dir + "/gameservice.sqlite";
             // Three bytes are shorter than the header string of a SQLite database. The file must
             // not be empty, because SQLite takes a zero-length file for a new database.
             std::ofstream(p, std::ios::binary) << "SQL";
             return p;
         }},
        {"another program's database",
         [](const std::string& dir, auto&) {
             std::string p = dir + "/gameservice.sqlite";
             OtherConnection c(p);
             // This is a valid database whose user_version is still 0, the same as in a brand-new
             // one. The version alone can't tell them apart; the foreign table is the difference.
             c.Exec("CREATE TABLE invoices(id INTEGER PRIMARY KEY, total INTEGER)");
             return p;
         }},
        {"a later schema",
         [](const std::string& dir, auto&) {
             std::string p = dir + "/gameservice.sqlite";
             OtherConnection c(p);
             c.Exec("CREATE TABLE players(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
             // One above the version 1 that signing in writes, so the schema must be refused
             // rather than rewritten or downgraded.
             c.Exec("PRAGMA user_version = 2");
             return p;
         }},
        {"locked past the timeout",
         [](const std::string& dir, std::unique_ptr<OtherConnection>& hold) {
             std::string p = dir + "/gameservice.sqlite";
             {
                 OtherConnection c(p);
                 // Writing a table gives the file real contents to compare, and the inner scope
                 // closes this connection before the locking one is opened.
                 c.Exec("CREATE TABLE keep(x)");
             }
             hold = std::make_unique<OtherConnection>(p);
             // EXCLUSIVE takes the lock at once rather than at the first write, and in the default
             // journal mode it shuts out readers as well as writers.
             hold->Exec("BEGIN EXCLUSIVE");
             return p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<OtherConnection> hold;
        const std::string path = c.make(Folder(std::string("fail-") + c.name), hold);
        const bool existed = fs::exists(path);
        const std::vector<uint8_t> before = existed ? Bytes(path) : std::vector<uint8_t>{};
        SqliteGameService& s = Make(path, "ana");
        EXPECT_FALSE(SignIn(s));
        EXPECT_FALSE(s.IsSignedIn());
        // Saves and loads are refused while signed out.
        SavedGameRequestStatus status = SavedGameRequestStatus::Success;
        Open(s, &status);
        EXPECT_EQ(status, SavedGameRequestStatus::AuthenticationError);
        // Both sides must be closed before the comparison. Changes in WAL mode can wait in a side
        // file until the last connection closes, and closing brings them into the main file, where
        // the byte check sees them.
        services.clear();
        hold.reset();
        // Checks both directions: a file that was there remains, and the missing one has not been
        // created.
        EXPECT_EQ(fs::exists(path), existed);
        if (existed) {
            EXPECT_EQ(Bytes(path), before) << "the file is left exactly as it was";
        }
    }
}

TEST_F(GameServiceTest, SavedGameRequestsWhileSignedOutAreRefusedWithoutTouchingTheFile) {
    const std::string db = Folder("signed-out") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "ana");
    // A handle filled in by hand to look properly opened. A default one is answered with
    // BadInputError when signed in, so this one makes sure the refusal comes from the missing
    // sign-in.
    SavedGameMetadata game;
    game.name = "Velk_UserData";
    game.isOpen = true;
    game.revision = 4;
    std::vector<std::string> answers;
    SavedGameMetadata committed;
    // Starts with bytes in it, so finding it empty at the end proves that the callback ran and
    // passed no data.
    std::vector<uint8_t> read{1, 2, 3};
    s.OpenWithAutomaticConflictResolution("Velk_UserData", DataSource::ReadCacheOrNetwork,
                                          ConflictResolutionStrategy::UseLongestPlaytime,
                                          [&](SavedGameRequestStatus st, const SavedGameMetadata&) {
                                              answers.push_back("open " + std::string(StatusName(st)));
                                          });
    s.CommitUpdate(game, {}, Payload("x"), [&](SavedGameRequestStatus st, const SavedGameMetadata& g) {
        answers.push_back("commit " + std::string(StatusName(st)));
        committed = g;
    });
    s.ReadBinaryData(game, [&](SavedGameRequestStatus st, const std::vector<uint8_t>& data) {
        answers.push_back("read " + std::string(StatusName(st)));
        read = data;
    });
    EXPECT_TRUE(answers.empty()) << "answered in the call";
    Frame();
    // Comparing the whole list also checks the order: answers arrive in the order of the requests.
    EXPECT_EQ(answers, (std::vector<std::string>{"open AuthenticationError", "commit AuthenticationError",
                                                 "read AuthenticationError"}));
    // The refused commit hands back the game it was given; the refused read has no bytes.
    EXPECT_EQ(committed.name, "Velk_UserData");
    EXPECT_EQ(committed.revision, 4);
    EXPECT_TRUE(read.empty());
    // Building and initializing the service doesn't create the file either.
    EXPECT_FALSE(fs::exists(db));

    // Saved games switched off are the configuration's fault, signed in or not.
    GameServiceConfiguration off;
    off.savedGamesEnabled = false;
    // Initializing again replaces the configuration. The player is still signed out, yet the
    // answer is InternalError and not AuthenticationError, so the switch is checked ahead of the
    // sign-in.
    s.Initialize(off);
    SavedGameRequestStatus status = SavedGameRequestStatus::Success;
    Open(s, &status);
    EXPECT_EQ(status, SavedGameRequestStatus::InternalError);
}

TEST_F(GameServiceTest, TwoPlayersOnOneFileShareTheLeaderboard) {
    const std::string db = Folder("two") + "/shared.sqlite";
    SqliteGameService& ana = Make(db, "ana");
    SqliteGameService& ben = Make(db, "ben");
    ASSERT_TRUE(SignIn(ana));
    ASSERT_TRUE(SignIn(ben));
    int acks = 0;
    // Adding the bool counts successes only: 3 from ana, 2 from ben on this board and 1 on the
    // other make 6, and a single failure would leave the sum short.
    for (int score : {120, 900, 300}) ana.ReportScore(score, "board", [&](bool ok) { acks += ok; });
    for (int score : {500, 900}) ben.ReportScore(score, "board", [&](bool ok) { acks += ok; });
    ben.ReportScore(5000, "another board", [&](bool ok) { acks += ok; });
    Frame();
    EXPECT_EQ(acks, 6);
    // A player who never signed in still gets scores in, whenever the file can be reached.
    SqliteGameService& cy = Make(db, "cy");
    cy.ReportScore(40, "board", [&](bool ok) { acks += ok; });
    Frame();
    EXPECT_EQ(acks, 7);
    OtherConnection other(db);
    // The sum is 3 + 2 + 1 + 1. Lower and repeated scores are stored too; picking a player's best
    // is left to the reading side.
    EXPECT_EQ(other.Int("SELECT COUNT(*) FROM scores"), 7) << "one row per report";

    // The panel exists as soon as this returns, in its Loading state; the rows are a request like
    // any other and arrive with the next frame.
    ana.ShowLeaderboardUI("board");
    EXPECT_TRUE(ana.LeaderboardShown());
    LeaderboardPanel* panel = ana.leaderboardPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->state(), LeaderboardPanel::State::Loading);
    Frame();
    ASSERT_EQ(panel->state(), LeaderboardPanel::State::Rows);
    const std::vector<LeaderboardRow>& rows = panel->rows();
    // Six scores on "board" shrink to three rows, one for each player's best. Ben's 5000 belongs
    // to the other board and must not show up here.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].player, "ana");
    EXPECT_EQ(rows[0].score, 900);
    EXPECT_TRUE(rows[0].local);
    EXPECT_EQ(rows[1].player, "ben");
    EXPECT_EQ(rows[1].rank, 1) << "equal scores share a rank";
    EXPECT_FALSE(rows[1].local);
    EXPECT_EQ(rows[2].player, "cy");
    // Two players stand above cy, so the rank after the shared 1 is 3, not 2.
    EXPECT_EQ(rows[2].rank, 3);
    Object* row0 = panel->gameObject()->Find("Card/List/Row0");
    EXPECT_TRUE(row0->Find("Mark")->activeSelf()) << "the local player's row is marked";
    EXPECT_FALSE(panel->gameObject()->Find("Card/List/Row1/Mark")->activeSelf());
    EXPECT_EQ(row0->Find("Score")->GetComponent<UILabel>()->text, "900");
    // The back key closes it and never reaches the game.
    panel->gameObject()->GetComponent<UIBackHandler>()->onBack();
    EXPECT_FALSE(ana.LeaderboardShown());
}

TEST_F(GameServiceTest, TheLeaderboardScrollsShowsAnEmptyStateAndAFailure) {
    const std::string db = Folder("board") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "p07");
    ASSERT_TRUE(SignIn(s));
    s.ShowLeaderboardUI("empty board");
    Frame();
    // A board without scores is a successful answer with no rows, kept apart from Failed, which
    // the end of this test covers.
    EXPECT_EQ(s.leaderboardPanel()->state(), LeaderboardPanel::State::Empty);
    s.leaderboardPanel()->CallHandler("LeaderboardClose", "");

    for (int i = 0; i < 20; ++i) {
        // The zero padding gives p00 to p19. At i = 7 this makes a second service for p07, the
        // player s is signed in as, so the score reported there counts as the local player's.
        SqliteGameService& p = Make(db, "p" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        // Scores fall from 1000 to 810 in steps of 10, so player i stands at row i and p07, with
        // 930, at row 7. None of these services signs in, and a null callback is allowed.
        p.ReportScore(1000 - i * 10, "board", nullptr);
    }
    Frame();
    s.ShowLeaderboardUI("board");
    Frame();
    LeaderboardPanel* panel = s.leaderboardPanel();
    ASSERT_EQ(panel->rows().size(), 20u);
    // Half a page of rows stays above row 7, which puts the local player near the middle of the
    // visible part.
    EXPECT_EQ(panel->firstRow(), 7 - LeaderboardPanel::kVisibleRows / 2) << "opens where the local player stands";
    panel->CallHandler("LeaderboardDown", "");
    panel->CallHandler("LeaderboardDown", "");
    // The first row is clamped so that the last page stays full; two steps down from the opening
    // position are enough to reach that limit.
    EXPECT_EQ(panel->firstRow(), 20 - LeaderboardPanel::kVisibleRows) << "stops at the last row";
    panel->CallHandler("LeaderboardUp", "");
    panel->CallHandler("LeaderboardUp", "");
    EXPECT_EQ(panel->firstRow(), 0);
    panel->Close();

    const std::string bad = Folder("board-bad") + "/gameservice.sqlite";
    std::ofstream(bad) << "not a database";
    SqliteGameService& broken = Make(bad, "ana");
    // No sign-in comes first, so the request for the board itself runs into the unreadable file
    // and has to report it.
    broken.ShowLeaderboardUI("board");
    Frame();
    EXPECT_EQ(broken.leaderboardPanel()->state(), LeaderboardPanel::State::Failed);
}

// Follows the revision: 0 before anything is saved, then one more with each commit. Metadata is a
// snapshot, so the test opens the game again after a commit to see the new values.
TEST_F(GameServiceTest, ASavedGameIsOpenedCommittedAndReadBack) {
    const std::string db = Folder("saved") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "ana");
    ASSERT_TRUE(SignIn(s));
    SavedGameRequestStatus status = SavedGameRequestStatus::InternalError;
    SavedGameMetadata game = Open(s, &status);
    EXPECT_EQ(status, SavedGameRequestStatus::Success);
    EXPECT_TRUE(game.isOpen);
    EXPECT_EQ(game.revision, 0) << "nothing saved yet";
    EXPECT_EQ(Read(s, game), "") << "an empty saved game reads as no bytes";

    SavedGameMetadataUpdate described;
    described.description = "first";
    described.playedTimeMs = 60000;
    EXPECT_EQ(Commit(s, game, "one", described), SavedGameRequestStatus::Success);
    game = Open(s);
    EXPECT_EQ(game.revision, 1);
    EXPECT_EQ(game.description, "first");
    EXPECT_EQ(Read(s, game), "one");

    // An empty change alters nothing of the metadata.
    EXPECT_EQ(Commit(s, game, "two"), SavedGameRequestStatus::Success);
    game = Open(s);
    EXPECT_EQ(game.revision, 2);
    EXPECT_EQ(game.description, "first");
    EXPECT_EQ(game.playedTimeMs, 60000);
    EXPECT_EQ(Read(s, game), "two");

    // A handle never opened is bad input.
    EXPECT_EQ(Commit(s, SavedGameMetadata{}, "x"), SavedGameRequestStatus::BadInputError);
    // Another player's saved game of the same name is their own.
    SqliteGameService& ben = Make(db, "ben");
    ASSERT_TRUE(SignIn(ben));
    EXPECT_EQ(Open(ben).revision, 0);
}

TEST_F(GameServiceTest, TwoSavesUnderWayAtOnceBothCommitAndNothingIsLost) {
    const std::string db = Folder("both") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "ana");
    ASSERT_TRUE(SignIn(s));
    // Open runs its own frame before the commit is issued. The file is then at revision 1, with no
    // earlier payload to put in the history.
    Commit(s, Open(s), "original");
    // Both open before either commits, as the save at a game's start and the page's save.
    SavedGameMetadata a, b;
    // Unlike the fixture's Open, this steps no frame, so both requests can be under way together
    // and get the same revision.
    auto open = [&](SavedGameMetadata& into) {
        s.OpenWithAutomaticConflictResolution("Velk_UserData", DataSource::ReadCacheOrNetwork,
                                              ConflictResolutionStrategy::UseLongestPlaytime,
                                              [&](SavedGameRequestStatus, const SavedGameMetadata& g) { into = g; });
    };
    open(a);
    open(b);
    Frame();
    ASSERT_EQ(a.revision, b.revision);
    std::vector<SavedGameRequestStatus> statuses;
    s.CommitUpdate(a, {}, Payload("from a"), [&](SavedGameRequestStatus st, const SavedGameMetadata&) { statuses.push_back(st); });
    // Both commits start from revision 1. The one from a brings the file to 2, so b's base is out
    // of date when its turn comes; neither sets a played time, which makes it a tie, and b is
    // written as revision 3.
    s.CommitUpdate(b, {}, Payload("from b"), [&](SavedGameRequestStatus st, const SavedGameMetadata&) { statuses.push_back(st); });
    Frame();
    EXPECT_EQ(statuses, std::vector<SavedGameRequestStatus>(2, SavedGameRequestStatus::Success));
    // This local name hides the fixture's clock, which the service goes on reading.
    SavedGameMetadata now = Open(s);
    EXPECT_EQ(now.revision, a.revision + 2);
    EXPECT_EQ(Read(s, now), "from b") << "on a tie of played time the later commit wins";
    ServiceDatabase check(db);
    ASSERT_TRUE(check.Open().ok());
    int64_t id = 0;
    ASSERT_TRUE(check.FindPlayer("ana", false, &id).ok());
    std::vector<SavedGameHistoryEntry> history;
    ASSERT_TRUE(check.History(id, "Velk_UserData", &history).ok());
    // Newest first: "from a" was replaced by b, and "original" by a. The winning payload is in the
    // saved game itself, not in the history.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(std::string(history[0].data.begin(), history[0].data.end()), "from a");
    EXPECT_EQ(std::string(history[1].data.begin(), history[1].data.end()), "original");
}

TEST_F(GameServiceTest, AStaleCommitIsSettledByTheLongerPlayedTime) {
    struct Case {
        const char* name;
        int64_t storedPlayed;  // what the newer version on file has
        int64_t stalePlayed;   // what the stale commit brings
        bool staleWins;
    };
    const Case cases[] = {
        {"longer wins", 1000, 2000, true},
        {"shorter loses", 2000, 1000, false},
        {"a tie goes to the later commit", 1500, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = Folder(std::string("conflict-") + c.name) + "/gameservice.sqlite";
        // Drops the previous case's service, so Frame ticks only the one made for this case.
        services.clear();
        SqliteGameService& s = Make(db, "ana");
        ASSERT_TRUE(SignIn(s));
        // Taken at revision 0 and kept while the next commit moves the file to 1, which is what
        // makes it stale.
        SavedGameMetadata stale = Open(s);
        SavedGameMetadataUpdate newer;
        newer.playedTimeMs = c.storedPlayed;
        ASSERT_EQ(Commit(s, Open(s), "newer", newer), SavedGameRequestStatus::Success);
        SavedGameMetadataUpdate mine;
        mine.playedTimeMs = c.stalePlayed;
        // Success means that the conflict was settled, not that these bytes were kept: the losing
        // commit gets it too.
        EXPECT_EQ(Commit(s, stale, "stale", mine), SavedGameRequestStatus::Success);
        SavedGameMetadata now = Open(s);
        // With 1000 stored and 2000 brought, "stale" becomes current with 2000 and "newer" goes to
        // the history. With 2000 stored and 1000 brought, "newer" stays and "stale" goes straight
        // to the history.
        EXPECT_EQ(Read(s, now), c.staleWins ? "stale" : "newer");
        EXPECT_EQ(now.playedTimeMs, c.staleWins ? c.stalePlayed : c.storedPlayed);
        // Whichever lost is in the history.
        ServiceDatabase check(db);
        ASSERT_TRUE(check.Open().ok());
        std::vector<SavedGameHistoryEntry> history;
        // Id 1 is ana's: she is the first and only player in this fresh file.
        ASSERT_TRUE(check.History(1, "Velk_UserData", &history).ok());
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(std::string(history[0].data.begin(), history[0].data.end()), c.staleWins ? "newer" : "stale");
    }
}

TEST_F(GameServiceTest, TheHistoryKeepsTheLastTenReplacedPayloads) {
    const std::string db = Folder("history") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "ana");
    ASSERT_TRUE(SignIn(s));
    // Saves 0 to 13 leave save 13 current and replace 13 payloads, 0 to 12. Ten are kept, 3 to 12,
    // and the oldest three are dropped.
    for (int i = 0; i < 14; ++i) Commit(s, Open(s), "save " + std::to_string(i));
    Commit(s, Open(s), "save 13");  // the same bytes again replace nothing
    ServiceDatabase check(db);
    ASSERT_TRUE(check.Open().ok());
    std::vector<SavedGameHistoryEntry> history;
    ASSERT_TRUE(check.History(1, "Velk_UserData", &history).ok());
    ASSERT_EQ(history.size(), 10u);
    // Had the repeated save 13 counted as a replacement, it would stand here and push save 3 off
    // the end.
    EXPECT_EQ(std::string(history.front().data.begin(), history.front().data.end()), "save 12");
    EXPECT_EQ(std::string(history.back().data.begin(), history.back().data.end()), "save 3");
}

TEST_F(GameServiceTest, AnswersComeOnALaterFrameNeverInTheCall) {
    const std::string db = Folder("later") + "/gameservice.sqlite";
    SqliteGameService& s = Make(db, "ana");
    int answers = 0;
    s.Authenticate([&](bool) { ++answers; });
    s.ReportScore(1, "board", [&](bool) { ++answers; });
    EXPECT_EQ(answers, 0);
    // Called directly instead of through Frame, so the counter hasn't moved. Both requests must
    // stay pending, even if their work is already done.
    s.Tick();  // the same frame
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(s.pendingCount(), 2u);
    Frame();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(s.pendingCount(), 0u);
}

// The null service is not in the fixture's list and takes no frame callback, so the test ticks it
// by hand and moves the frame with Time::BeginFrame. It keeps the same rule as the real one:
// nothing is answered until the frame after the request.
TEST_F(GameServiceTest, TheNullServiceHasNoUserAndAnswersEveryCallWithAFailure) {
    NullGameService none;
    EXPECT_FALSE(none.HasLocalUser());
    std::vector<std::string> answers;
    none.Authenticate([&](bool ok) { answers.push_back(ok ? "in" : "out"); });
    none.OpenWithAutomaticConflictResolution("Velk_UserData", DataSource::ReadCacheOrNetwork,
                                             ConflictResolutionStrategy::UseLongestPlaytime,
                                             [&](SavedGameRequestStatus st, const SavedGameMetadata&) {
                                                 answers.emplace_back(StatusName(st));
                                             });
    none.Tick();
    EXPECT_TRUE(answers.empty());
    Time::BeginFrame(1.0 / 60);
    none.Tick();
    EXPECT_EQ(answers, (std::vector<std::string>{"out", "AuthenticationError"}));
    EXPECT_FALSE(none.IsSignedIn());
}

// Needs no fixture, since StatusName works on the value alone. Tests above compare answers with
// these strings, so changing a name breaks them as well.
TEST(GameServiceStatus, NamesForTheLog) {
    EXPECT_EQ(StatusName(SavedGameRequestStatus::Success), "Success");
    EXPECT_EQ(StatusName(SavedGameRequestStatus::TimeoutError), "TimeoutError");
    EXPECT_EQ(StatusName(SavedGameRequestStatus::InternalError), "InternalError");
    EXPECT_EQ(StatusName(SavedGameRequestStatus::AuthenticationError), "AuthenticationError");
    EXPECT_EQ(StatusName(SavedGameRequestStatus::BadInputError), "BadInputError");
}

}  // namespace
}  // namespace velk

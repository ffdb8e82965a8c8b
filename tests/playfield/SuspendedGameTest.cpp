// The play-field controller's suspended game on the real scene: what a resume rebuilds from the
// file, what a save writes, and files and folders that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/UIManager.h"
#include "persistence/PauseGameFile.h"
#include "platform/core/Layers.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/SpriteRenderer.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"
#include "scene/HeadlessApp.h"
#include "scene/PauseGameSupport.h"
#include "support/TempFiles.h"

namespace velk {
namespace {

using test::BoardOf;
using test::PausePath;

// Frames from launch until the start-up check has resumed the game; its turn opens 24 frames later.
constexpr int kResumed = 6;
// Past the turn-ready moment of the resumed game, which writes the file again.
constexpr int kTurnOpened = 60;

// Prepares a data folder with a player record holding the given gold and a suspended-game file.
// The pause bytes are written as given, so tests can pass broken ones too. It must run before the
// app is built, because the start-up check reads the folder.
std::string DirWith(const std::string& name, const std::vector<uint8_t>& pause, int gold = 0) {
    std::string dir = test::TempDataDir(name);
    test::WriteRecordHelpSeen(dir, gold);
    test::WritePauseFile(dir, pause);
    return dir;
}

// Gives the running controller. EXPECT_NE records a failure but does not stop, and ASSERT_NE can't
// be used in a function that returns a value, so tests assert Instance() themselves before the
// first call.
GameManager& Game() {
    GameManager* gm = GameManager::Instance();
    EXPECT_NE(gm, nullptr) << "the play field never started";
    return *gm;
}

// Goes from the file to the live scene and back: it checks the counters, launcher, board, balls
// and item flags after the resume, then decodes the file that the opening turn writes.
TEST(PauseGame, AResumeRebuildsTheStoredGame) {
    const PauseGameFile f = test::SampleGame();
    test::HeadlessApp app(test::HeadlessApp::Options(DirWith("resume", f.Encode())));
    app.Frames(kResumed);
    ASSERT_NE(GameManager::Instance(), nullptr);
    GameManager& gm = Game();

    // These numbers are the ones test::SampleGame stores; changing the sample means changing them
    // here and in the tests below.
    EXPECT_EQ(gm.m_GameStepCount, 12);
    EXPECT_EQ(gm.m_GameScorePoint, 345);
    EXPECT_EQ(gm.m_CrushBlockCount, 40);
    EXPECT_EQ(gm.m_TotalBollCout, 13);
    EXPECT_EQ(gm.m_AddBollCnt, 0);
    EXPECT_FALSE(GameManager::m_ReStartGame);
    EXPECT_FALSE(gm.m_ShotMode);
    EXPECT_FALSE(gm.m_BollShot);
    EXPECT_EQ(gm.m_ShortStartPos, Vector2(-4.25f, 0.36f));
    EXPECT_EQ(gm.m_ShotDirection, Vector3(-20.5f, 51.06f, 0));
    ASSERT_NE(gm.m_ShortDirectionObject, nullptr);
    EXPECT_TRUE(gm.m_ShortDirectionObject->activeSelf()) << "the launcher is shown";
    EXPECT_EQ(gm.m_ShortDirectionObject->localPosition(), Vector3(-4.25f, 0.36f, 0));

    // The expected board is taken from the file with the layer filter kItemLayer, since the
    // controller leaves some stored cells out.
    EXPECT_EQ(BoardOf(gm), BoardOf(f, test::kItemLayer)) << "point items and cross items are not rebuilt";
    for (const auto& entry : gm.m_ObjectList) {
        // The destination must equal the present position, otherwise the next frames would move
        // the object away from its stored cell.
        EXPECT_EQ(entry.box->m_vDestPos, entry.Get()->localPosition()) << "placed, not sliding";
    }
    // Ten more frames stay short of the turn opening, which comes 24 frames after the resume, so
    // this sees the board before the file is written again.
    app.Frames(10);
    EXPECT_EQ(BoardOf(gm), BoardOf(f, test::kItemLayer)) << "and still there a moment later";

    // 13 balls at the launch point with the sprite and size of ball type 3.
    EXPECT_EQ(GameManager::m_SelectBallType, 3);
    // One ball object for each of the 13 in m_TotalBollCout.
    ASSERT_EQ(gm.m_BallObjectList.size(), 13u);
    for (const auto& entry : gm.m_BallObjectList) {
        UnitCollision* ball = entry.Get();
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->gameObject()->localPosition(), Vector3(-4.25f, 0.36f, 0));
        ASSERT_NE(ball->m_Sprite, nullptr);
        EXPECT_EQ(ball->m_Sprite->sprite, gm.m_BallTypeSprite[3]);
        // The radius is checked only on balls that carry a circle collider.
        if (auto* circle = ball->gameObject()->GetComponent<CircleCollider2D>()) {
            EXPECT_FLOAT_EQ(circle->radius, 0.36f);
        }
    }
    ASSERT_NE(UIManager::Instance(), nullptr);
    EXPECT_EQ(UIManager::Instance()->m_arrItemUse, (std::array<bool, 2>{true, false}));

    // The turn opens as at any turn-ready moment and writes the same game back.
    app.Frames(kTurnOpened);
    PauseGameDecodeResult again = PauseGameFile::Decode(test::PauseBytes(app->options().dataDir));
    ASSERT_TRUE(again.ok) << again.error;
    // The cells that were not rebuilt can't be written back, so they are removed from the expected
    // file before comparing.
    EXPECT_EQ(again.file, test::WithoutUnrebuiltCells(f));
}

// The file holds the phase of the coming volley; the rebuild lowers it by one (0 becomes 3) and
// the ball reset raises it back, so balls, dimming and blinking are those of the stored turn.
TEST(PauseGame, TheColourPhaseComesBackThroughTheBallReset) {
    // All four phases are run because the wrap from 0 to 3 is the case a plain subtraction would
    // get wrong.
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        PauseGameFile f = test::SampleGame();
        f.m_BallType = phase;
        test::HeadlessApp app(test::HeadlessApp::Options(DirWith("phase", f.Encode())));
        app.Frames(kResumed);
        ASSERT_NE(GameManager::Instance(), nullptr);
        GameManager& gm = Game();
        // Adding 3 is the same as subtracting 1 modulo 4 but never goes negative: phase 0 gives 3,
        // where (0 - 1) % 4 would be -1 in C++. For phase 2 the turn tier is 1.
        const int turnTier = (phase + 3) % 4;  // phase 0: the rebuild runs with 3
        EXPECT_EQ(UnitCollision::m_BallType, phase);
        // The expected ball layer relies on the four ball layers having consecutive numbers,
        // starting at kLayerBoll1.
        for (const auto& entry : gm.m_BallObjectList) {
            EXPECT_EQ(entry.Get()->gameObject()->layer(), kLayerBoll1 + turnTier);
        }
        for (const auto& entry : gm.m_ObjectList) {
            BlockBox* box = entry.box;
            // Items share the board list with the blocks but have no tier to dim or blink.
            if (!box->m_IsBlock) continue;
            const int tier = box->Tier();
            // The tier of the present turn is drawn at alpha 0.2 and the following tier blinks.
            // With phase 0 that is tier 3 dimmed and tier 0 blinking, so the blinking tier equals
            // the stored phase.
            EXPECT_EQ(box->m_BoxColor.a, tier == turnTier ? 0.2f : 1.0f) << "tier " << tier << " dimmed";
            EXPECT_EQ(box->m_NextBlock, tier == (turnTier + 1) % 4) << "tier " << tier << " blinks";
        }
        app.Frames(kTurnOpened);
        PauseGameDecodeResult again = PauseGameFile::Decode(test::PauseBytes(app->options().dataDir));
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_EQ(again.file.m_BallType, phase) << "written back as it was";
    }
}

// The flags are compared with exactly 1. The values 2 and -1 catch a test for non-zero, 257
// catches one that looks at the low byte alone, and 0x01000000 catches a read in the wrong byte
// order.
TEST(PauseGame, OnlyAPlayItemFlagOfOneIsInUse) {
    const struct {
        int32_t damage, rowChange;
        bool damageInUse, rowChangeInUse;
    } cases[] = {
        {1, 1, true, true},
        {1, 0, true, false},
        {0, 1, false, true},
        {2, -1, false, false},
        {256, 0x01000000, false, false},
        {-2147483647 - 1, 257, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.damage) + " " + std::to_string(c.rowChange));
        // Patching the encoded bytes lets the flags hold values other than 0 and 1. Offsets 312
        // and 316 are the last two integers of the 320-byte file.
        std::vector<uint8_t> bytes = test::SampleGame().Encode();
        test::PutI32(bytes, 312, c.damage);
        test::PutI32(bytes, 316, c.rowChange);
        // Enough gold for the damage-up item to be applied again.
        test::HeadlessApp app(test::HeadlessApp::Options(DirWith("items", bytes, 1000)));
        app.Frames(kResumed);
        ASSERT_NE(GameManager::Instance(), nullptr);
        ASSERT_NE(UIManager::Instance(), nullptr);
        // Index 0 is the damage item and index 1 the row change.
        EXPECT_EQ(UIManager::Instance()->m_arrItemUse,
                  (std::array<bool, 2>{c.damageInUse, c.rowChangeInUse}));
        // Setting the flag is not enough: the resume must also apply the effect, which raises the
        // ball damage from 1 to 2.
        EXPECT_EQ(UnitCollision::m_DamageUpMode, c.damageInUse);
        EXPECT_EQ(UnitCollision::m_BallDamage, c.damageInUse ? 2 : 1);
    }
}

// Loads over a game that is already running, so the second rebuild has to clear the first board
// and balls instead of adding to them.
TEST(PauseGame, ResumingTwiceBuildsTheSameBoard) {
    const PauseGameFile f = test::SampleGame();
    test::HeadlessApp app(test::HeadlessApp::Options(DirWith("twice", f.Encode())));
    app.Frames(kResumed);
    ASSERT_NE(GameManager::Instance(), nullptr);
    GameManager& gm = Game();
    const std::vector<test::BoardCell> first = BoardOf(gm);
    const size_t balls = gm.m_BallObjectList.size();
    const int phase = UnitCollision::m_BallType;
    // Saving here makes the file match the running game, so the second load reads what this
    // controller wrote and not the sample.
    gm.SavePauseGame(true);
    const std::vector<uint8_t> firstBytes = test::PauseBytes(app->options().dataDir);

    gm.LoadPauseGame();  // as the start-up check does when the controller is already there
    app.Frames(2);
    gm.SavePauseGame(true);
    // The byte comparison covers every stored field at once; the checks after it show which part
    // of the live state differs.
    EXPECT_EQ(test::PauseBytes(app->options().dataDir), firstBytes) << "the same game, byte for byte";
    EXPECT_EQ(BoardOf(gm), first);
    EXPECT_EQ(gm.m_BallObjectList.size(), balls);
    EXPECT_EQ(UnitCollision::m_BallType, phase);
    EXPECT_EQ(gm.m_TotalBollCout, 13);
    EXPECT_EQ(gm.m_GameScorePoint, 345);

    // The first board went back to the pool: nothing of it is left in play.
    int inPlay = 0;
    // Walks the controller's children instead of m_ObjectList, so an object dropped from the list
    // but still active is found as well.
    for (int i = 0; i < gm.gameObject()->childCount(); ++i) {
        const Object* o = gm.gameObject()->GetChild(i);
        // Pooled objects stay children but are inactive, and balls are left out by name. A
        // leftover from the first board would push the count above first.size().
        if (o->activeSelf() && o->name() != "Boll" && o->GetComponent<BlockBox>()) ++inPlay;
    }
    EXPECT_EQ(inPlay, static_cast<int>(first.size()));
    for (const auto& entry : gm.m_BallObjectList) {
        ASSERT_NE(entry.Get(), nullptr);
        EXPECT_EQ(entry.Get()->gameObject()->localPosition(), Vector3(-4.25f, 0.36f, 0));
    }
}

// Each of these leaves the running game exactly as it was, the file as it was, and a log line.
TEST(PauseGame, AFileThatFailsLeavesTheRunningGameAlone) {
    const std::vector<uint8_t> good = test::SampleGame().Encode();
    // Each case changes a fresh copy of the good file, so one defect is tested at a time.
    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    // The text in logged is a part of the expected message. Cells begin at offset 48, four bytes
    // each, and pack hit points from bit 16, the kind from bit 8 and the layer in the low byte: (9
    // << 16) | (5 << 8) | 3 is a block of 9 points on layer 3. Index 65 is the last cell before
    // the item flags at 312.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"cut off", std::vector<uint8_t>(good.begin(), good.begin() + 200), "200 bytes, not 320"},
        {"one byte", {1}, "1 bytes, not 320"},
        {"too long", with([](auto& b) { b.push_back(0); }), "321 bytes"},
        {"resume flag 2", with([](auto& b) { b[0] = 2; }), "offset 0: the resume flag is 2"},
        {"volley flag 7", with([](auto& b) { b[39] = 7; }), "offset 39"},
        {"ball type 11", with([](auto& b) { test::PutI32(b, 40, 11); }), "ball type 11"},
        {"colour phase 4", with([](auto& b) { test::PutI32(b, 44, 4); }), "colour phase 4"},
        {"no balls", with([](auto& b) { test::PutI32(b, 14, 0); }), "ball count 0"},
        // The last cells are the ones a reader that builds as it reads would meet last.
        {"block on no tier", with([](auto& b) { test::PutI32(b, 48 + 4 * 65, (9 << 16) | (5 << 8) | 3); }),
         "is a block on layer 3"},
        {"block of no points", with([](auto& b) { test::PutI32(b, 48 + 4 * 64, (5 << 8) | kLayerBlock1); }),
         "is a block of 0 hit points"},
        {"unknown kind", with([](auto& b) { test::PutI32(b, 48 + 4 * 63, (1 << 16) | (8 << 8) | 2); }),
         "is of kind 8"},
        {"a finished game", with([](auto& b) { b[1] = 1; }), "holds a finished game"},
    };

    const PauseGameFile f = test::SampleGame();
    const std::string dir = DirWith("fails", f.Encode());
    test::HeadlessApp app(test::HeadlessApp::Options(dir));
    app.Frames(kResumed);
    ASSERT_NE(GameManager::Instance(), nullptr);
    GameManager& gm = Game();
    const std::vector<test::BoardCell> board = BoardOf(gm);
    // An empty board would let the comparisons below pass without proving anything.
    ASSERT_FALSE(board.empty());
    // All cases run against the same game, so a load that changed something would also show in the
    // cases after it. The loader must therefore finish checking a file before it touches the game.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WritePauseFile(dir, c.bytes);
        // A new log capture for each case keeps an earlier case's message from satisfying this
        // one.
        test::LogLines log;
        gm.LoadPauseGame();
        EXPECT_TRUE(log.Has(c.logged)) << log.All();
        EXPECT_EQ(BoardOf(gm), board);
        EXPECT_EQ(gm.m_GameStepCount, 12);
        EXPECT_EQ(gm.m_GameScorePoint, 345);
        EXPECT_EQ(gm.m_TotalBollCout, 13);
        EXPECT_EQ(gm.m_BallObjectList.size(), 13u);
        EXPECT_EQ(GameManager::m_SelectBallType, 3);
        EXPECT_EQ(UnitCollision::m_BallType, 2);
        EXPECT_FALSE(GameManager::m_ReStartGame) << "the game stays playable";
        EXPECT_EQ(gm.m_ShortStartPos, Vector2(-4.25f, 0.36f));
        // A refused file must be neither deleted nor overwritten by the load.
        EXPECT_EQ(test::PauseBytes(dir), c.bytes) << "the file is left as it is";
    }
}

// A save made while the board slides records the cells the objects slide to.
TEST(PauseGame, ASaveRecordsWhereTheBoardWillRest) {
    const PauseGameFile f = test::SampleGame();
    const std::string dir = DirWith("slide", f.Encode());
    test::HeadlessApp app(test::HeadlessApp::Options(dir));
    // Waits until the resumed turn has opened and written its own save, so that the board is at
    // rest and the file read below comes from the explicit save.
    app.Frames(kTurnOpened);
    ASSERT_NE(GameManager::Instance(), nullptr);
    GameManager& gm = Game();
    const std::vector<test::BoardCell> before = BoardOf(gm);

    gm.CreateBoxItem();  // the board starts its slide one row down and a new row enters
    gm.SavePauseGame(true);
    PauseGameDecodeResult saved = PauseGameFile::Decode(test::PauseBytes(dir));
    ASSERT_TRUE(saved.ok) << saved.error;
    for (const test::BoardCell& c : before) {
        // Every object ends one row lower than it was, so an object from row 5 must be saved in
        // row 4 although its slide has only begun.
        const int32_t code = saved.file.Cell(c.row - 1, c.column);
        EXPECT_EQ(PauseGameFile::CellLayer(code), c.layer) << c;
        // Kind and hit points are compared for blocks alone; for other objects the layer is enough
        // here.
        if (c.name == "Block") {
            EXPECT_EQ(PauseGameFile::CellKind(code), PauseGameFile::kKindBlock) << c;
            EXPECT_EQ(PauseGameFile::CellHp(code), c.hp) << c;
        }
    }
    int newRow = 0;
    // Counts the filled cells of row 9, since a cell code of 0 means empty. How many objects enter
    // is left open, but there must be at least one.
    for (int column = 0; column < PauseGameFile::kColumns; ++column)
        newRow += saved.file.Cell(9, column) != 0;
    EXPECT_GT(newRow, 0) << "the entering row is saved where it will rest, row 9";
    // Making the row also moves the step count from 12 to 13, and the save must hold the new
    // number together with the new board.
    EXPECT_EQ(saved.file.m_GameStepCount, 13);
}

TEST(PauseGame, ASaveThatFailsIsLoggedAndKeepsTheOldFile) {
    const PauseGameFile f = test::SampleGame();
    const std::string dir = DirWith("savefails", f.Encode());
    test::HeadlessApp app(test::HeadlessApp::Options(dir));
    // The automatic save of the opening turn must be over, or it could replace the file between
    // the two reads.
    app.Frames(kTurnOpened);
    ASSERT_NE(GameManager::Instance(), nullptr);
    const std::vector<uint8_t> before = test::PauseBytes(dir);
    ASSERT_EQ(before.size(), 320u);

    test::LogLines log;
    // The changed score makes the state differ from the file, so unchanged bytes prove that
    // nothing was written.
    Game().m_GameScorePoint = 999;
    {
        // Writes fail until the end of this block, so the later save in this test works again.
        test::WritesFail full;  // a full disk
        Game().SavePauseGame(true);
    }
    EXPECT_TRUE(log.Has("the game was not saved")) << log.All();
    // The old file must survive whole, which rules out emptying or partly overwriting it before
    // the new data is known to be written.
    EXPECT_EQ(test::PauseBytes(dir), before);
    app.Frames(30);  // the game goes on
    EXPECT_EQ(Game().m_GameScorePoint, 999);

    // The same call succeeds once writing works, so a failed save leaves nothing behind that
    // blocks the next one.
    Game().SavePauseGame(true);
    PauseGameDecodeResult saved = PauseGameFile::Decode(test::PauseBytes(dir));
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.file.m_GameScorePoint, 999);
}

// Saves to a path whose folder does not exist yet and reads the file back from there.
TEST(PauseGame, TheFolderIsMadeWhenItIsMissing) {
    const std::string dir = DirWith("folder", test::SampleGame().Encode());
    test::HeadlessApp app(test::HeadlessApp::Options(dir));
    app.Frames(kResumed);
    ASSERT_NE(GameManager::Instance(), nullptr);
    // m_SaveDataFile is static and outlives this app, so the old path is kept and put back before
    // the assertion below can end the test early.
    const std::string saved = GameManager::m_SaveDataFile;
    // The path begins with a slash but is joined to the data folder, as the read below shows.
    GameManager::m_SaveDataFile = "/later/gamedata001.bin";
    Game().SavePauseGame(true);
    GameManager::m_SaveDataFile = saved;
    PauseGameReadResult read = PauseGameFile::Read(dir + "/later/gamedata001.bin");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.file.m_GameStepCount, 12);
}

}  // namespace
}  // namespace velk

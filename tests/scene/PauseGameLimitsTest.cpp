// A suspended game holding values no play can produce is not resumed: the new game is played by
// the bot and its turns go on (a launch point far outside the walls used to stop the turn for good).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "PauseGameSupport.h"
#include "SceneInput.h"
#include "persistence/SaveDataManager.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

TEST(PauseGameLimits, AGameNoPlayCouldLeaveIsRefusedAndTheNewGamePlaysOn) {
    const struct {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"turn at the top of int32", 6, INT_MAX},
        {"ball count at the top of int32", 14, INT_MAX},
        {"launch point far right", 18, INT_MAX},
        {"launch point far left", 18, -INT_MAX},
        {"launch point high above the floor", 22, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::TempDataDir("limits");
        test::WriteRecordHelpSeen(dir);
        std::vector<uint8_t> bytes = test::SampleGame().Encode();
        test::PutI32(bytes, c.offset, c.value);
        test::WritePauseFile(dir, bytes);
        test::LogLines log;
        AppOptions o = test::HeadlessApp::Options(dir, 7);
        o.autoplay = true;
        test::HeadlessApp app(o);
        app.Frames(10);
        EXPECT_TRUE(log.Has("gamedata001.bin")) << "logged\n" << log.All();
        // The bot takes the way into a new game; its turn count climbs from the first.
        int firstTurn = -1, mostTurns = 0;
        for (int frame = 0; frame < 3000; ++frame) {
            app.Frames(1);
            const GameManager* gm = GameManager::Instance();
            if (!gm || gm->m_GameStepCount == 0) continue;
            if (firstTurn < 0) firstTurn = gm->m_GameStepCount;
            mostTurns = std::max(mostTurns, gm->m_GameStepCount);
            ASSERT_GE(gm->m_GameScorePoint, 0);
        }
        EXPECT_EQ(firstTurn, 1) << "a new game, not the file's";
        EXPECT_GT(mostTurns, 2) << "turns go on";
    }
}

// A stage start from turn 20,702 on begins above a billion points, and play holds the score at the
// top of int32 rather than wrap it: what the game leaves on disk is resumed, with the gold it cost.
TEST(PauseGameLimits, AStageStartPastABillionPointsIsResumedAtTheNextLaunch) {
    const std::string dir = test::TempDataDir("billion");
    UnitData record = UnitData::NewRecord(WallClock::kVirtualStart, 2);
    record.m_GameGuild = true;
    record.m_Gold = 500;
    record.m_MaxStage = 20800;
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", record.ToBytes()));
    int turn = 0, score = 0;
    {
        test::HeadlessApp app(test::HeadlessApp::Options(dir, 7));
        app.Frames(90);
        ASSERT_TRUE(test::Tap(app, "MoveBallListShopScene"));
        app.Frames(5);
        ASSERT_TRUE(test::Tap(app, "GameStartUserStage")) << "no stage-start offer";
        app.Frames(120);
        const GameManager* gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        turn = gm->m_GameStepCount;
        score = gm->m_GameScorePoint;
        EXPECT_EQ(turn, 20800);
        EXPECT_GT(score, 1000000000);
        PauseGameDecodeResult kept = PauseGameFile::Decode(test::PauseBytes(dir));
        ASSERT_TRUE(kept.ok) << kept.error;
        EXPECT_TRUE(kept.file.HoldsGameToResume());
    }
    test::LogLines log;
    test::HeadlessApp again(test::HeadlessApp::Options(dir, 7));
    again.Frames(90);
    EXPECT_FALSE(log.Has("gamedata001.bin")) << log.All();
    const GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr) << "the game was not resumed";
    EXPECT_EQ(gm->m_GameStepCount, turn);
    EXPECT_EQ(gm->m_GameScorePoint, score);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0);
}

}  // namespace
}  // namespace velk

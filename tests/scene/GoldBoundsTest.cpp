// Gold stays within 0 and INT_MAX: a record's negative gold loads as 0, and gold near the top
// neither wraps at the end of a game nor with an ad's reward.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "HeadlessApp.h"
#include "PauseGameSupport.h"
#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

// Starts the app on data folders written with a chosen amount of gold, then checks the amount in
// memory and, near INT_MAX, also the one in the saved Data.bin. FileGold reads that file back and
// gives -1 when it cannot be read, which no expected amount equals. The last test needs no app: it
// checks UnitData::AddGold by itself.
int FileGold(const std::string& dir) {
    UnitDataReadResult r = SaveDataManager::BinaryDeserialize(dir + "/Data.bin");
    return r.ok ? r.data.m_Gold : -1;
}

TEST(GoldBounds, ARecordsNegativeGoldCountsAsNone) {
    const std::string dir = test::TempDataDir("negative");
    test::WriteRecordHelpSeen(dir, -500);
    // Made before the app, so it is already collecting when the record is loaded.
    test::LogLines log;
    test::HeadlessApp app(test::HeadlessApp::Options(dir));
    app.Frames(10);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0);
    EXPECT_TRUE(log.Has("-500 gold")) << log.All();
}

TEST(GoldBounds, GoldNearTheTopStopsThereInsteadOfWrapping) {
    const struct {
        const char* what;
        int start;
        void (*earn)();
    } cases[] = {
        {"a game's blocks at its end", INT_MAX - 3,
         [] {
             GameManager* gm = GameManager::Instance();
             // A failed ASSERT leaves this lambda only; the test itself goes on to its gold
             // checks.
             ASSERT_NE(gm, nullptr);
             gm->m_CrushBlockCount = 40;
             gm->ResetGame();
         }},
        {"a reward", INT_MAX - 999, [] { UIManager::Instance()->AddGold(1000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::TempDataDir("top");
        test::WriteRecordHelpSeen(dir, c.start);
        AppOptions o = test::HeadlessApp::Options(dir);
        o.autoplay = true;  // the bot takes the way into a game
        test::HeadlessApp app(o);
        // The game manager exists only once the bot has entered a game, so frames run one at a
        // time until then, at most 1200.
        for (int i = 0; i < 1200 && !GameManager::Instance(); ++i) app.Frames(1);
        ASSERT_NE(UIManager::Instance(), nullptr);
        c.earn();
        EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, INT_MAX);
        SaveDataManager::Instance()->SaveData();
        EXPECT_EQ(FileGold(dir), INT_MAX);
    }
}

TEST(GoldBounds, SumsOfGoldAreHeldWithinTheirRange) {
    const struct {
        int start;
        int64_t add;
        int expected;
    } cases[] = {
        {0, 5, 5}, {INT_MAX, 1, INT_MAX}, {INT_MAX - 1, 1, INT_MAX}, {10, -20, 0}, {0, INT64_MIN, 0},
        {5, INT64_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        UnitData d;
        d.m_Gold = c.start;
        // 10 - 20 is held at 0, and 5 + INT64_MAX would not even fit in int64_t, yet has to come
        // out as INT_MAX.
        d.AddGold(c.add);
        EXPECT_EQ(d.m_Gold, c.expected) << c.start << " + " << c.add;
    }
}

}  // namespace
}  // namespace velk

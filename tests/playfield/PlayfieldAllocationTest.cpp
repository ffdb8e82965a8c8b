// Steady play allocates nothing: a counting global operator new watches volleys in flight, the
// worst case of 200 balls over a full board and an ordinary turn of the first game.
//
// The play-field test program links the counting operator new (velk_counting_new).
#include <gtest/gtest.h>

#include "PlayfieldRig.h"
#include "testkit/CountingNew.h"

namespace velk {
namespace {

using test::AllocationCount;
using test::PlayfieldRig;

TEST(PlayfieldAllocation, CounterSeesAllocations) {
    long before = AllocationCount();
    auto* probe = new int(3);
    EXPECT_GT(AllocationCount(), before);
    delete probe;
}

TEST(PlayfieldAllocation, WorstCaseVolleyAllocatesNothing) {
    PlayfieldRig rig(7);
    MakeWorstCaseBoard(*rig.gm, 200);
    uint32_t seed = 1;
    auto frame = [&] {
        rig.Frames(1);
        KeepWorstCaseInFlight(*rig.gm, seed);
    };
    // Warm-up: the pools of sounds, beams and bursts and the physics buffers fill.
    for (int i = 0; i < 600; ++i) frame();
    const std::vector<BlockBox*> blocks = rig.Board("Block");
    auto hitPoints = [&] {
        long sum = 0;
        for (BlockBox* b : blocks) sum += b->m_HP;
        return sum;
    };
    const long hp = hitPoints();
    const long before = AllocationCount();
    for (int i = 0; i < 600; ++i) frame();
    EXPECT_EQ(AllocationCount() - before, 0);
    const long after = hitPoints();
    EXPECT_LT(after, hp - 1000);  // the balls were really hitting blocks
    EXPECT_EQ(rig.gm->m_BallObjectList.size(), 200u);
}

// In an ordinary game the pools of sounds and bursts may still be growing towards the most a volley
// keeps alive at once: a frame may allocate only when it gave the pool a new object.
TEST(PlayfieldAllocation, AnOrdinaryVolleyAllocatesOnlyToGrowItsPools) {
    PlayfieldRig rig(11);
    GameManager& gm = *rig.gm;
    long frames = 0, framesThatAllocated = 0, poolGrowth = 0;
    for (int turn = 0; turn < 8; ++turn) {
        ASSERT_TRUE(rig.UntilTurnOpen(2000)) << "turn " << turn;
        gm.m_TotalBollCout = 40;
        gm.ResetBallPos();
        rig.AimAndFire({static_cast<float>(turn * 3 - 10), 25});
        // From the release until the last ball is about to land (the turn's end makes a row).
        while (gm.m_ShotMode && gm.m_ReturnBallCnt + 1 < static_cast<int>(gm.m_BallObjectList.size()) &&
               frames < 40000) {
            const size_t pool = FN::m_ObjectList.size();
            const long before = AllocationCount();
            rig.Frames(1);
            ++frames;
            const bool grew = FN::m_ObjectList.size() > pool;
            poolGrowth += grew ? 1 : 0;
            if (!grew && AllocationCount() != before) ++framesThatAllocated;
        }
        ASSERT_TRUE(rig.FramesUntil([&] { return !gm.m_ShotMode; }, 4000));
    }
    EXPECT_EQ(framesThatAllocated, 0) << "of " << frames << " frames in flight";
    EXPECT_GT(frames, 500);
    EXPECT_LT(poolGrowth, frames / 20);  // the pools settle: growth is rare
}

}  // namespace
}  // namespace velk

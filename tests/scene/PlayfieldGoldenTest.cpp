// Determinism has a golden hash: a fixed seed and a fixed player play some turns from the lobby,
// and the board and the balls hash to a committed constant. A change of play (draws, physics,
// the order of the turn cycle) changes it; changing the constant takes a commit that says why.
#include <gtest/gtest.h>

#include <cstdio>

#include "PlayfieldSceneHelpers.h"

namespace velk {
namespace {

using test::PlayfieldRun;
using test::PlayHash;

constexpr uint64_t kGoldenPlay = 0x4e88180f991de24cULL;

uint64_t PlayTurns(int turns) {
    PlayfieldRun run("golden", 20240611);
    EXPECT_TRUE(run.StartGame());
    const Vector2 aims[] = {{-9, 22}, {4, 30}, {12, 14}, {-2, 26}, {-13, 9}, {7, 20}, {0, 31}, {-6, 12}};
    for (int turn = 0; turn < turns && !GameManager::m_ReStartGame; ++turn) {
        EXPECT_TRUE(run.UntilTurnOpen()) << "turn " << turn;
        run.AimAndFire(aims[turn % 8]);
        EXPECT_TRUE(run.Until([&] { return !run.gm()->m_ShotMode; }, 4000)) << "turn " << turn;
    }
    run.Frames(40);                                   // the next row has slid in
    EXPECT_EQ(run.gm()->m_GameStepCount, turns + 1);  // every turn was played, no game over
    return PlayHash::OfPlay(*run.gm());
}

TEST(PlayfieldGolden, FixedSeedAndPlayerGiveTheCommittedHash) {
    const uint64_t hash = PlayTurns(10);
    std::printf("play hash after 10 turns: 0x%016llx\n", static_cast<unsigned long long>(hash));
    EXPECT_EQ(hash, kGoldenPlay);
    // And the same again in the same process: nothing carries over from one app to the next.
    EXPECT_EQ(PlayTurns(10), hash);
}

}  // namespace
}  // namespace velk

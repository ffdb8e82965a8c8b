// Steady play allocates nothing: a counting global operator new watches 200 balls bouncing among
// blocks, with the game's speed rule and a guide cast every step.
//
// The platform test program links the counting operator new (velk_counting_new).
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/BouncingBallsScene.h"
#include "testkit/CountingNew.h"

namespace velk {
namespace {

using namespace physics_test;
using test::AllocationCount;

TEST(PhysicsAllocation, CounterSeesAllocations) {
    long before = AllocationCount();
    auto* probe = new int(3);
    EXPECT_GT(AllocationCount(), before);  // the counter is really in use in this program
    delete probe;
}

TEST(PhysicsAllocation, SteadySteppingOf200BallsAllocatesNothing) {
    BouncingBalls scene(200, 40, 11);
    const uint32_t guideMask = PhysicsWorld::kAllLayers & ~(0xfu << kBallLayer0) & ~(1u << kBlockLayer0);
    auto frame = [&](int i) {
        scene.Step();
        float angle = 0.3f + 0.01f * static_cast<float>(i % 250);
        auto hits = scene.world.CircleCast({0, kBallRadius}, kBallRadius, {std::cos(angle), std::sin(angle)},
                                           10000, guideMask);
        return hits.size();
    };
    size_t hitsSeen = 0;
    for (int i = 0; i < 300; ++i) hitsSeen += frame(i);  // warm-up: Box2D's pools and our buffers fill
    long before = AllocationCount();
    size_t events = 0;
    for (int i = 0; i < 1000; ++i) {
        hitsSeen += frame(i);
        events += scene.world.Events().size();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_GT(events, 1000u);  // the balls were really bouncing
    EXPECT_GT(hitsSeen, 1000u);
}

// Whole turns as the game plays them: balls land on the floor and are parked kinematic, the next
// volley changes their layer, some go through the pool (disabled and enabled again), and all are
// launched again from the launch point.
TEST(PhysicsAllocation, TurnsOfLandingParkingAndRelaunchingAllocateNothing) {
    BouncingBalls scene(200, 40, 13);
    const BodyId floor = scene.walls[2];
    const Vector2 launch{0.5f, kBallRadius};
    int turn = 0;
    int steps = 0;
    auto playTurn = [&] {
        ++turn;
        size_t landed = 0;
        for (int step = 0; step < 4000 && landed < scene.balls.size(); ++step) {
            ++steps;
            scene.world.Step(kStep);
            for (const ContactEvent& e : scene.world.Events()) {
                if (KindOf(e.selfValue) != Kind::Ball || e.kind != ContactKind::CollisionEnter) continue;
                if (e.other == floor) {
                    Vector2 at = scene.world.GetPosition(e.self);
                    scene.world.SetVelocity(e.self, {0, 0});
                    scene.world.SetPosition(e.self, {at.x, kBallRadius});
                    scene.world.SetKinematic(e.self, true);
                    ++landed;
                } else {
                    Vector2 v = scene.world.GetVelocity(e.self);
                    scene.world.SetVelocity(e.self, v * (kBallSpeed / v.Length()));
                }
            }
        }
        // The next volley: new layer, a trip through the pool for some, all from the launch point.
        float angle = 0.4f + 0.35f * static_cast<float>(turn % 7);
        for (size_t i = 0; i < scene.balls.size(); ++i) {
            BodyId ball = scene.balls[i];
            scene.world.SetLayer(ball, kBallLayer0 + turn % 4);
            if (i % 3 == 0) {
                scene.world.SetEnabled(ball, false);
                scene.world.SetEnabled(ball, true);
            }
            scene.world.SetPosition(ball, launch);
            scene.world.SetKinematic(ball, false);
            float a = angle + 0.002f * static_cast<float>(i);
            scene.world.SetVelocity(ball, {std::cos(a) * kBallSpeed, std::sin(a) * kBallSpeed});
        }
        return landed;
    };
    for (int i = 0; i < 3; ++i) playTurn();  // warm-up
    long before = AllocationCount();
    size_t landed = 0;
    steps = 0;
    for (int i = 0; i < 5; ++i) landed += playTurn();
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_GT(steps, 5 * 100);                  // each volley flew for a while before landing
    EXPECT_GT(landed, 4 * scene.balls.size());  // the turns really ran to their landings
}

}  // namespace
}  // namespace velk

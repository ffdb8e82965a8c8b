// Bodies, layers, contacts and triggers of the physics world, at the game's speed and step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testkit/BouncingBallsScene.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"

namespace velk {
namespace {

using namespace physics_test;

int Count(const std::vector<ContactEvent>& events, ContactKind kind, BodyId self, BodyId other) {
    int n = 0;
    for (const ContactEvent& e : events) {
        if (e.kind == kind && e.self == self && e.other == other) ++n;
    }
    return n;
}

int CountEvents(const PhysicsWorld& world, ContactKind kind, BodyId self, BodyId other) {
    return Count(world.Events(), kind, self, other);
}

// Steps until `until` holds or `steps` ran out; returns every event seen, in order.
template <class Pred>
std::vector<ContactEvent> StepWhile(PhysicsWorld& world, int steps, Pred until) {
    std::vector<ContactEvent> seen;
    for (int i = 0; i < steps; ++i) {
        world.Step(kStep);
        seen.insert(seen.end(), world.Events().begin(), world.Events().end());
        if (until()) break;
    }
    return seen;
}

struct LayerCase {
    int ballTier;
    int blockTier;
};

class LayerMatrix : public ::testing::TestWithParam<LayerCase> {};

// A ball fired straight up at a block: through it when the numbers match, back down otherwise.
TEST_P(LayerMatrix, BallPassesThroughItsOwnTierAndBouncesOffTheOthers) {
    const LayerCase c = GetParam();
    PhysicsWorld world;
    SetGameLayerMatrix(world);
    BodyId block = AddStaticBox(world, {0, 10}, kBlockHalf, kBlockHalf, kBlockLayer0 + c.blockTier, 7);
    BodyId ball = AddBall(world, {0, 2}, {0, kBallSpeed}, kBallLayer0 + c.ballTier, 0);

    std::vector<ContactEvent> seen;
    for (int i = 0; i < 25; ++i) {  // 0.5 s: far enough to cross the block or come back
        world.Step(kStep);
        seen.insert(seen.end(), world.Events().begin(), world.Events().end());
    }
    Vector2 v = world.GetVelocity(ball);
    if (c.ballTier == c.blockTier) {
        EXPECT_TRUE(seen.empty());
        EXPECT_FLOAT_EQ(v.y, kBallSpeed);
        EXPECT_GT(world.GetPosition(ball).y, 10 + kBlockHalf + kBallRadius);
    } else {
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].kind, ContactKind::CollisionEnter);
        EXPECT_EQ(Count(seen, ContactKind::CollisionEnter, ball, block), 1);
        EXPECT_EQ(Count(seen, ContactKind::CollisionEnter, block, ball), 1);
        EXPECT_NEAR(v.y, -kBallSpeed, 1e-3f);
        EXPECT_NEAR(v.x, 0, 1e-4f);
        EXPECT_LT(world.GetPosition(ball).y, 10 - kBlockHalf);
    }
}

std::vector<LayerCase> AllTierPairs() {
    std::vector<LayerCase> cases;
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 4; ++k) cases.push_back({b, k});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTiers, LayerMatrix, ::testing::ValuesIn(AllTierPairs()), [](const auto& info) {
    return "Ball" + std::to_string(info.param.ballTier + 1) + "Block" +
           std::to_string(info.param.blockTier + 1);
});

TEST(PhysicsWorld, LayerMatrixIsSymmetricAndCheckedForRange) {
    PhysicsWorld world;
    EXPECT_TRUE(world.GetLayerCollision(3, 17));
    world.SetLayerCollision(3, 17, false);
    EXPECT_FALSE(world.GetLayerCollision(3, 17));
    EXPECT_FALSE(world.GetLayerCollision(17, 3));
    EXPECT_TRUE(world.GetLayerCollision(3, 3));

    std::vector<std::string> errors;
    SetLogSink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) errors.emplace_back(text);
    });
    world.SetLayerCollision(32, 0, false);
    world.SetLayerCollision(-1, 0, false);
    SetLogSink(nullptr);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(world.GetLayerCollision(0, 31));
}

// A layer cut off from everything (the guide's, the UI's) meets nothing at all.
TEST(PhysicsWorld, LayerThatTouchesNothingGetsNoContacts) {
    PhysicsWorld world;
    const int kGuide = 3;
    for (int other = 0; other < PhysicsWorld::kMaxLayers; ++other)
        world.SetLayerCollision(kGuide, other, false);
    auto walls = AddClosedBox(world);
    BodyId ball = AddBall(world, {0, 5}, {kBallSpeed, 20}, kGuide, 0);
    std::vector<ContactEvent> seen = StepWhile(world, 50, [] { return false; });
    EXPECT_TRUE(seen.empty());
    EXPECT_GT(world.GetPosition(ball).x, kWallX);  // it flew out through the wall
}

TEST(PhysicsWorld, BallsDoNotTouchEachOtherAcrossOrWithinTheirLayers) {
    for (int otherTier : {0, 1}) {
        PhysicsWorld world;
        SetGameLayerMatrix(world);
        BodyId a = AddBall(world, {-3, 5}, {kBallSpeed, 0}, kBallLayer0, 0);
        BodyId b = AddBall(world, {3, 5}, {-kBallSpeed, 0}, kBallLayer0 + otherTier, 1);
        std::vector<ContactEvent> seen = StepWhile(world, 10, [] { return false; });
        EXPECT_TRUE(seen.empty()) << "other tier " << otherTier;
        EXPECT_GT(world.GetPosition(a).x, 3.0f);
        EXPECT_LT(world.GetPosition(b).x, -3.0f);
    }
    // The same two balls with the matrix left on do collide: the setup can tell the difference.
    PhysicsWorld world;
    AddBall(world, {-3, 5}, {kBallSpeed, 0}, kBallLayer0, 0);
    AddBall(world, {3, 5}, {-kBallSpeed, 0}, kBallLayer0, 1);
    std::vector<ContactEvent> seen = StepWhile(world, 10, [] { return false; });
    EXPECT_EQ(seen.size(), 2u);
}

TEST(PhysicsWorld, SolidContactIsReportedOnceToEachSideWithPointAndNormal) {
    PhysicsWorld world;
    BodyId wall = AddStaticBox(world, {10, 5}, 1, 5, kWallLayer, 99);
    BodyId ball = AddBall(world, {0, 5}, {kBallSpeed, 0}, kBallLayer0, 0);
    std::vector<ContactEvent> seen = StepWhile(world, 20, [] { return false; });
    ASSERT_EQ(seen.size(), 2u);
    const ContactEvent& first = seen[0];
    const ContactEvent& second = seen[1];
    EXPECT_EQ(first.self, second.other);
    EXPECT_EQ(first.other, second.self);
    EXPECT_EQ(first.selfValue, second.otherValue);
    const ContactEvent& onBall = first.self == ball ? first : second;
    const ContactEvent& onWall = first.self == ball ? second : first;
    EXPECT_EQ(onBall.other, wall);
    EXPECT_EQ(onBall.otherValue, 99u);
    EXPECT_EQ(onBall.selfValue, Tag(Kind::Ball, 0));
    EXPECT_NEAR(onBall.normal.x, -1, 1e-4f);  // the wall pushes the ball back along -x
    EXPECT_NEAR(onWall.normal.x, 1, 1e-4f);
    EXPECT_NEAR(onBall.point.x, 9, 0.02f);
    EXPECT_NEAR(onBall.point.y, 5, 0.02f);
}

TEST(PhysicsWorld, TriggerReportsEntryOnceAndDoesNotDeflect) {
    PhysicsWorld world;
    BodyDef def;
    def.type = BodyType::Static;
    def.position = {0, 10};
    def.userValue = 5;
    BodyId item = world.CreateBody(def);
    ASSERT_TRUE(world.AddCircle(item, 1.0f, {}, /*isTrigger=*/true));
    BodyId ball = AddBall(world, {0, 2}, {0, 25}, kBallLayer0, 0);

    int entries = 0;
    for (int i = 0; i < 40; ++i) {  // 0.5 units a step: several steps inside the trigger
        world.Step(kStep);
        entries += CountEvents(world, ContactKind::TriggerEnter, ball, item);
        EXPECT_EQ(CountEvents(world, ContactKind::CollisionEnter, ball, item), 0);
        if (CountEvents(world, ContactKind::TriggerEnter, ball, item)) {
            EXPECT_EQ(CountEvents(world, ContactKind::TriggerEnter, item, ball), 1);  // the item hears it too
        }
    }
    EXPECT_EQ(entries, 1);
    EXPECT_FLOAT_EQ(world.GetVelocity(ball).x, 0);
    EXPECT_FLOAT_EQ(world.GetVelocity(ball).y, 25);
    EXPECT_NEAR(world.GetPosition(ball).y, 2 + 40 * 25 * kStep, 1e-3f);

    // Leaving and coming back is a new entry.
    world.SetVelocity(ball, {0, -25});
    int again = 0;
    for (int i = 0; i < 40; ++i) {
        world.Step(kStep);
        again += CountEvents(world, ContactKind::TriggerEnter, ball, item);
    }
    EXPECT_EQ(again, 1);
}

TEST(PhysicsWorld, TriggerFollowsTheLayerMatrix) {
    PhysicsWorld world;
    world.SetLayerCollision(kBallLayer0, 13, false);
    BodyDef def;
    def.type = BodyType::Static;
    def.position = {0, 6};
    def.layer = 13;
    BodyId item = world.CreateBody(def);
    world.AddBox(item, 1, 1, {}, true);
    AddBall(world, {0, 2}, {0, kBallSpeed}, kBallLayer0, 0);
    EXPECT_TRUE(StepWhile(world, 20, [] { return false; }).empty());
}

// A ball at 55 units/s in the closed box among blocks for a long time, restored to speed at every
// contact as the game does, never ends up inside a block it bounces off or outside the box.
class NoTunnelling : public ::testing::TestWithParam<int> {};

TEST_P(NoTunnelling, BallsStayOutOfSolidBlocksAndInsideTheWalls) {
    const int stepsPerFrame = GetParam();
    BouncingBalls scene(60, 40, 7);
    // A penetration deeper than Box2D's skin and slop means the ball went into the block.
    const float allowed = 0.05f;
    int bounces = 0;
    for (int frame = 0; frame < 3000 / stepsPerFrame; ++frame) {
        for (int s = 0; s < stepsPerFrame; ++s) {
            scene.world.Step(kStep);
            for (const ContactEvent& e : scene.world.Events()) bounces += KindOf(e.selfValue) == Kind::Ball;
            scene.HandleEvents();
        }
        for (BodyId ball : scene.balls) {
            Vector2 p = scene.world.GetPosition(ball);
            ASSERT_GT(p.x, -kWallX + kBallRadius - allowed) << "frame " << frame;
            ASSERT_LT(p.x, kWallX - kBallRadius + allowed) << "frame " << frame;
            ASSERT_GT(p.y, kFloorY + kBallRadius - allowed) << "frame " << frame;
            ASSERT_LT(p.y, kCeilingY - kBallRadius + allowed) << "frame " << frame;
            for (BodyId block : scene.blocks) {
                if (scene.world.GetLayer(block) == kBlockLayer0) continue;  // passed through on purpose
                Vector2 c = scene.world.GetPosition(block);
                float dx = std::max(std::fabs(p.x - c.x) - kBlockHalf, 0.0f);
                float dy = std::max(std::fabs(p.y - c.y) - kBlockHalf, 0.0f);
                bool inside = std::fabs(p.x - c.x) < kBlockHalf && std::fabs(p.y - c.y) < kBlockHalf;
                ASSERT_FALSE(inside) << "frame " << frame;
                ASSERT_GT(std::sqrt(dx * dx + dy * dy), kBallRadius - allowed) << "frame " << frame;
            }
            ASSERT_NEAR(scene.world.GetVelocity(ball).Length(), kBallSpeed, 1e-2f);
        }
    }
    EXPECT_GT(bounces, 3000);  // the run really bounced a lot
}

// One step a frame, and the 2.5x play speed's several steps of the same length a frame.
INSTANTIATE_TEST_SUITE_P(StepsPerFrame, NoTunnelling, ::testing::Values(1, 3));

TEST(PhysicsWorld, ThinWallIsNotTunnelledAtAnyAngle) {
    // A wall a tenth of a unit thick, much thinner than the 1.1 units a ball travels per step.
    for (int k = 0; k < 36; ++k) {
        PhysicsWorld world;
        AddStaticBox(world, {0, 10}, 20, 0.05f, kWallLayer, 1);
        float angle = (10.0f + k * 160.0f / 35.0f) * kDegToRad;
        BodyId ball = AddBall(world, {0, 10 - 0.05f - 0.9f},
                              {std::cos(angle) * kBallSpeed, std::sin(angle) * kBallSpeed}, kBallLayer0, 0);
        for (int i = 0; i < 10; ++i) world.Step(kStep);
        EXPECT_LT(world.GetPosition(ball).y, 10.0f) << "angle " << angle * kRadToDeg;
        EXPECT_LT(world.GetVelocity(ball).y, 0.0f) << "angle " << angle * kRadToDeg;
    }
}

TEST(PhysicsWorld, ElasticBouncesKeepTheSpeedOverHundredsOfBounces) {
    PhysicsWorld world;
    SetGameLayerMatrix(world);
    AddClosedBox(world);
    // A few blocks in the way, at odd positions so the path keeps changing.
    AddStaticBox(world, {-7.5f, 10.5f}, kBlockHalf, kBlockHalf, kBlockLayer0 + 1, 0);
    AddStaticBox(world, {2.5f, 19.5f}, kBlockHalf, kBlockHalf, kBlockLayer0 + 2, 0);
    AddStaticBox(world, {7.5f, 7.5f}, kBlockHalf, kBlockHalf, kBlockLayer0 + 3, 0);
    BodyId ball = AddBall(world, {0.3f, 2}, {kBallSpeed * 0.6f, kBallSpeed * 0.8f}, kBallLayer0, 0);
    int bounces = 0;
    float minSpeed = kBallSpeed, maxSpeed = kBallSpeed;
    for (int i = 0; i < 30000 && bounces < 1000; ++i) {
        world.Step(kStep);
        for (const ContactEvent& e : world.Events()) bounces += e.self == ball;
        float speed = world.GetVelocity(ball).Length();
        minSpeed = std::min(minSpeed, speed);
        maxSpeed = std::max(maxSpeed, speed);
    }
    EXPECT_GE(bounces, 1000);
    EXPECT_NEAR(minSpeed, kBallSpeed, kBallSpeed * 1e-4f);
    EXPECT_NEAR(maxSpeed, kBallSpeed, kBallSpeed * 1e-4f);
}

TEST(PhysicsWorld, GrazingApproachStillBouncesBelowBox2DsDefaultThreshold) {
    PhysicsWorld world;
    AddStaticBox(world, {0, 10}, 30, 1, kWallLayer, 1);
    // Approaching the ceiling at 0.5 units/s, below Box2D's default bounce threshold of 1.
    BodyId ball = AddBall(world, {-20, 9 - kBallRadius - 0.2f}, {kBallSpeed, 0.5f}, kBallLayer0, 0);
    std::vector<ContactEvent> seen = StepWhile(world, 60, [] { return false; });
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(world.GetVelocity(ball).y, -0.5f, 1e-3f);
    EXPECT_NEAR(world.GetVelocity(ball).x, kBallSpeed, 1e-3f);
}

TEST(PhysicsWorld, HandlerSeesTheSolverVelocityAndItsChangeTakesEffect) {
    PhysicsWorld world;
    BodyId wall = AddStaticBox(world, {10, 5}, 1, 20, kWallLayer, 1);
    BodyId ball = AddBall(world, {0, 5}, {kBallSpeed * 0.8f, kBallSpeed * 0.6f}, kBallLayer0, 0);
    bool handled = false;
    for (int i = 0; i < 20 && !handled; ++i) {
        world.Step(kStep);
        if (CountEvents(world, ContactKind::CollisionEnter, ball, wall) == 1) {
            Vector2 v = world.GetVelocity(ball);  // already bounced
            EXPECT_NEAR(v.x, -kBallSpeed * 0.8f, 1e-3f);
            EXPECT_NEAR(v.y, kBallSpeed * 0.6f, 1e-3f);
            world.SetVelocity(ball, {0, -30});
            handled = true;
        }
    }
    ASSERT_TRUE(handled);
    Vector2 before = world.GetPosition(ball);
    world.Step(kStep);
    EXPECT_TRUE(world.Events().empty());
    EXPECT_NEAR(world.GetPosition(ball).x, before.x, 1e-5f);
    EXPECT_NEAR(world.GetPosition(ball).y, before.y - 30 * kStep, 1e-4f);
}

TEST(PhysicsWorld, HandlerMayMoveDisableOrDestroyBodiesAfterTheStep) {
    PhysicsWorld world;
    BodyId floor = AddStaticBox(world, {0, -1}, 20, 1, kWallLayer, 1);
    BodyId a = AddBall(world, {0, 2}, {0, -kBallSpeed}, kBallLayer0, 0);
    BodyId b = AddBall(world, {3, 2}, {0, -kBallSpeed}, kBallLayer0, 1);
    BodyId c = AddBall(world, {6, 2}, {0, -kBallSpeed}, kBallLayer0, 2);
    std::vector<ContactEvent> seen = StepWhile(world, 10, [&] { return !world.Events().empty(); });
    ASSERT_EQ(seen.size(), 6u);
    for (const ContactEvent& e : world.Events()) {
        if (!world.IsAlive(e.self)) continue;  // destroyed by an earlier event of this list
        if (e.self == a) world.SetPosition(a, {0, 0.36f});
        if (e.self == b) world.SetEnabled(b, false);
        if (e.self == c) world.DestroyBody(c);
    }
    EXPECT_FALSE(world.IsAlive(c));
    EXPECT_FALSE(world.IsEnabled(b));
    EXPECT_EQ(world.GetPosition(a).y, 0.36f);
    world.Step(kStep);
    EXPECT_TRUE(world.IsAlive(floor));
}

TEST(PhysicsWorld, KinematicBallIsNotDeflectedAndBouncesAgainWhenDynamic) {
    PhysicsWorld world;
    BodyId wall = AddStaticBox(world, {10, 5}, 1, 5, kWallLayer, 1);
    BodyId ball = AddBall(world, {0, 5}, {kBallSpeed, 0}, kBallLayer0, 0);
    world.SetKinematic(ball, true);
    EXPECT_TRUE(world.IsKinematic(ball));
    EXPECT_EQ(world.GetBodyType(ball), BodyType::Kinematic);
    EXPECT_TRUE(StepWhile(world, 20, [] { return false; }).empty());
    EXPECT_NEAR(world.GetPosition(ball).x, 20 * kStep * kBallSpeed, 1e-3f);  // moved on through the wall

    // A glide: placed by hand each frame, with no velocity of its own.
    world.SetVelocity(ball, {0, 0});
    world.SetPosition(ball, {2, 5});
    world.Step(kStep);
    EXPECT_EQ(world.GetPosition(ball).x, 2.0f);

    world.SetKinematic(ball, false);
    EXPECT_FALSE(world.IsKinematic(ball));
    world.SetVelocity(ball, {kBallSpeed, 0});
    std::vector<ContactEvent> seen = StepWhile(world, 20, [] { return false; });
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NEAR(world.GetVelocity(ball).x, -kBallSpeed, 1e-3f);
    EXPECT_TRUE(world.IsAlive(wall));
}

// A ball waits kinematic at the launch point resting on the floor; launched upwards it must not
// report a contact with the floor it is leaving, however it got there and whatever else moved.
class LaunchFromTheFloor : public ::testing::TestWithParam<bool> {};

TEST_P(LaunchFromTheFloor, ReportsNoContactWithTheFloorItLeaves) {
    const bool placedThisFrame = GetParam();
    PhysicsWorld world;
    BodyId floor = AddStaticBox(world, {0, -1}, 20, 1, kWallLayer, 1);
    BodyId ball = AddBall(world, {3, kBallRadius}, {0, 0}, kBallLayer0, 0);
    world.SetKinematic(ball, true);
    for (int i = 0; i < 5; ++i) world.Step(kStep);
    if (placedThisFrame) world.SetPosition(ball, {0, kBallRadius});  // the end of a glide
    world.SetKinematic(ball, false);
    world.SetVelocity(ball, {kBallSpeed * 0.6f, kBallSpeed * 0.8f});
    std::vector<ContactEvent> seen = StepWhile(world, 5, [] { return false; });
    for (const ContactEvent& e : seen) EXPECT_NE(e.other, floor);

    // Coming back down onto the same floor is a landing again.
    world.SetVelocity(ball, {0, -kBallSpeed});
    seen = StepWhile(world, 20, [] { return false; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(Count(seen, ContactKind::CollisionEnter, ball, floor), 1);
}

INSTANTIATE_TEST_SUITE_P(PlacedBeforeLaunch, LaunchFromTheFloor, ::testing::Bool());

TEST(PhysicsWorld, DisabledBodyTakesNoPartUntilEnabledAgain) {
    PhysicsWorld world;
    BodyId wall = AddStaticBox(world, {10, 5}, 1, 5, kWallLayer, 1);
    world.SetEnabled(wall, false);
    BodyId ball = AddBall(world, {0, 5}, {kBallSpeed, 0}, kBallLayer0, 0);
    EXPECT_TRUE(StepWhile(world, 20, [] { return false; }).empty());
    EXPECT_TRUE(world.CircleCast({0, 5}, kBallRadius, {1, 0}, 100, 1u << kWallLayer).empty());

    world.SetEnabled(wall, true);
    world.SetPosition(ball, {0, 5});
    EXPECT_EQ(StepWhile(world, 20, [] { return false; }).size(), 2u);

    // A disabled ball does not move either.
    world.SetEnabled(ball, false);
    Vector2 at = world.GetPosition(ball);
    world.Step(kStep);
    EXPECT_EQ(world.GetPosition(ball).x, at.x);
}

TEST(PhysicsWorld, ChangingLayerTakesEffectOnTheNextContact) {
    PhysicsWorld world;
    SetGameLayerMatrix(world);
    BodyId block = AddStaticBox(world, {0, 10}, kBlockHalf, kBlockHalf, kBlockLayer0 + 1, 7);
    BodyId ball = AddBall(world, {0, 2}, {0, kBallSpeed}, kBallLayer0, 0);
    world.SetLayer(ball, kBallLayer0 + 1);  // now the block's own number: passes through
    EXPECT_EQ(world.GetLayer(ball), kBallLayer0 + 1);
    EXPECT_TRUE(StepWhile(world, 25, [] { return false; }).empty());

    // Turning the pair on while the ball sits inside the block starts a contact.
    world.SetVelocity(ball, {0, 0});
    world.SetPosition(ball, {0, 10});
    world.Step(kStep);
    EXPECT_TRUE(world.Events().empty());
    world.SetLayerCollision(kBallLayer0 + 1, kBlockLayer0 + 1, true);
    int begins = 0;
    for (int i = 0; i < 3; ++i) {
        world.Step(kStep);
        begins += CountEvents(world, ContactKind::CollisionEnter, ball, block);
    }
    EXPECT_EQ(begins, 1);
}

// Box2D's filter data holds 16 layers; the rest of the 32 must follow the matrix just the same,
// also when the first body on a high layer turns up in the middle of play.
TEST(PhysicsWorld, EveryLayerFollowsTheMatrixBelowAndAboveSixteen) {
    struct Case {
        const char* name;
        int ballLayer;
        int blockLayer;
        bool collide;
        int highBodyAfterSteps;  // a body on layer 31 is made after this many steps; -1: never
    };
    const Case cases[] = {
        {"low pair that collides", 4, 9, true, -1},
        {"low pair that passes", 4, 9, false, -1},
        {"high pair that collides", 20, 21, true, -1},
        {"high pair that passes", 20, 21, false, -1},
        {"low and high that collide", 3, 24, true, -1},
        {"low and high that pass", 3, 24, false, -1},
        {"low pair that passes, a high body from the start", 4, 9, false, 0},
        {"low pair that passes, a high body during the flight", 4, 9, false, 3},
        {"low pair that collides, a high body during the flight", 4, 9, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        world.SetLayerCollision(c.ballLayer, c.blockLayer, c.collide);
        BodyId block = AddStaticBox(world, {0, 10}, kBlockHalf, kBlockHalf, c.blockLayer, 7);
        BodyId ball = AddBall(world, {0, 2}, {0, kBallSpeed}, c.ballLayer, 1);
        int begins = 0;
        for (int i = 0; i < 25; ++i) {
            if (i == c.highBodyAfterSteps) {
                BodyDef def;
                def.type = BodyType::Static;
                def.position = {12, 30};
                def.layer = 31;
                world.AddBox(world.CreateBody(def), 1, 1);
            }
            world.Step(kStep);
            begins += CountEvents(world, ContactKind::CollisionEnter, ball, block);
        }
        EXPECT_EQ(begins, c.collide ? 1 : 0);
        if (c.collide) {
            EXPECT_LT(world.GetVelocity(ball).y, 0.0f);
        } else {
            EXPECT_GT(world.GetPosition(ball).y, 12.0f);
        }
        // Turning the pair around afterwards takes effect on the next approach.
        world.SetLayerCollision(c.ballLayer, c.blockLayer, !c.collide);
        world.SetPosition(ball, {0, 2});
        world.SetVelocity(ball, {0, kBallSpeed});
        begins = 0;
        for (int i = 0; i < 25; ++i) {
            world.Step(kStep);
            begins += CountEvents(world, ContactKind::CollisionEnter, ball, block);
        }
        EXPECT_EQ(begins, c.collide ? 0 : 1);
    }
}

TEST(PhysicsWorld, ResizedCircleCollidesAtItsNewRadius) {
    PhysicsWorld world;
    BodyId wall = AddStaticBox(world, {10, 5}, 1, 5, kWallLayer, 1);
    BodyId ball = AddBall(world, {0, 5}, {10, 0}, kBallLayer0, 0);
    world.SetCircleRadius(ball, 2.0f);
    std::vector<ContactEvent> seen = StepWhile(world, 200, [&] { return !world.Events().empty(); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(world.GetPosition(ball).x, 9 - 2.0f, 0.25f);  // the wall face is at 9
    EXPECT_TRUE(world.IsAlive(wall));
}

TEST(PhysicsWorld, BadSizesAreRefusedWithAnError) {
    PhysicsWorld world;
    BodyId body = world.CreateBody({});
    std::vector<std::string> errors;
    SetLogSink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) errors.emplace_back(text);
    });
    EXPECT_FALSE(world.AddCircle(body, -0.1f));
    EXPECT_FALSE(world.AddCircle(body, NAN));
    EXPECT_FALSE(world.AddBox(body, 1.0f, -1.0f));
    EXPECT_FALSE(world.AddBox(body, INFINITY, 1.0f));
    world.SetLayer(body, 40);
    world.Step(-1.0f);
    SetLogSink(nullptr);
    EXPECT_EQ(errors.size(), 6u);
    EXPECT_EQ(world.GetLayer(body), 0);
    EXPECT_TRUE(world.AddCircle(body, 0.36f));
}

// An object scaled to nothing (a block growing in, as it appears) has a collider of size 0: it
// touches nothing and no cast meets it until it has a size again.
TEST(PhysicsWorld, ZeroSizedColliderTouchesNothingUntilItGrows) {
    PhysicsWorld world;
    BodyId block = AddStaticBox(world, {0, 10}, 0, 0, kBlockLayer0, 7);
    BodyId ball = AddBall(world, {0, 2}, {0, kBallSpeed}, kBallLayer0, 0);
    EXPECT_TRUE(world.CircleCast({0, 2}, kBallRadius, {0, 1}, 100, 1u << kBlockLayer0).empty());
    EXPECT_TRUE(StepWhile(world, 25, [] { return false; }).empty());
    EXPECT_GT(world.GetPosition(ball).y, 12.0f);

    world.SetBoxSize(block, kBlockHalf, kBlockHalf);
    world.SetPosition(ball, {0, 2});
    EXPECT_EQ(world.CircleCast({0, 2}, kBallRadius, {0, 1}, 100, 1u << kBlockLayer0).size(), 1u);
    std::vector<ContactEvent> seen = StepWhile(world, 25, [] { return false; });
    EXPECT_EQ(Count(seen, ContactKind::CollisionEnter, ball, block), 1);
    EXPECT_LT(world.GetVelocity(ball).y, 0.0f);

    // Shrunk to nothing again while the ball is away: it flies through once more.
    world.SetBoxSize(block, 0, 0);
    world.SetPosition(ball, {0, 2});
    world.SetVelocity(ball, {0, kBallSpeed});
    EXPECT_TRUE(StepWhile(world, 25, [] { return false; }).empty());

    // Growing back around a ball that sits where it is: they touch at once.
    world.SetVelocity(ball, {0, 0});
    world.SetPosition(ball, {0, 10});
    EXPECT_TRUE(StepWhile(world, 2, [] { return false; }).empty());
    world.SetBoxSize(block, kBlockHalf, kBlockHalf);
    seen = StepWhile(world, 3, [] { return false; });
    EXPECT_EQ(Count(seen, ContactKind::CollisionEnter, ball, block), 1);
}

TEST(PhysicsWorld, SameCallsGiveTheSameEventsInTheSameOrder) {
    auto record = [] {
        BouncingBalls scene(80, 40, 3);
        std::vector<std::pair<uint64_t, uint64_t>> order;
        for (int i = 0; i < 400; ++i) {
            scene.Step();
            for (const ContactEvent& e : scene.world.Events()) order.emplace_back(e.selfValue, e.otherValue);
        }
        Vector2 last = scene.world.GetPosition(scene.balls.back());
        order.emplace_back(static_cast<uint64_t>(last.x * 1e4f), static_cast<uint64_t>(last.y * 1e4f));
        return order;
    };
    auto first = record();
    auto second = record();
    EXPECT_GT(first.size(), 500u);
    EXPECT_EQ(first, second);
}

// Dead handles: debug builds stop at the mistake; release builds log it and do nothing.
TEST(PhysicsWorldHandles, DestroyedHandleIsDeadAndItsSlotGetsANewGeneration) {
    PhysicsWorld world;
    BodyId first = world.CreateBody({});
    EXPECT_TRUE(world.IsAlive(first));
    EXPECT_FALSE(first.IsNone());
    world.DestroyBody(first);
    EXPECT_FALSE(world.IsAlive(first));
    BodyId second = world.CreateBody({});
    EXPECT_EQ(second.index, first.index);            // the slot is reused ...
    EXPECT_NE(second.generation, first.generation);  // ... under a new generation
    EXPECT_FALSE(world.IsAlive(first));
    EXPECT_TRUE(world.IsAlive(second));
    EXPECT_FALSE(world.IsAlive(BodyId{}));
    EXPECT_FALSE(world.IsAlive(BodyId{9999, 1}));
    EXPECT_EQ(world.BodyCount(), 1);
}

TEST(PhysicsWorldHandles, SlotIsRetiredBeforeItsGenerationWrapsAround) {
    PhysicsWorld world;
    BodyId old = world.CreateBody({});
    BodyId id = old;
    for (int i = 0; i < 70000; ++i) {
        world.DestroyBody(id);
        id = world.CreateBody({});
        ASSERT_FALSE(world.IsAlive(old)) << i;
        ASSERT_TRUE(world.IsAlive(id));
    }
    EXPECT_NE(id.index, old.index);  // the first slot ran out of generations and was retired
    EXPECT_EQ(world.BodyCount(), 1);
}

TEST(PhysicsWorldHandles, UsingADeadHandleIsAMistakeCaughtInDebugAndHarmlessInRelease) {
    PhysicsWorld world;
    BodyDef def;
    def.position = {1, 2};
    BodyId id = world.CreateBody(def);
    world.DestroyBody(id);
    EXPECT_DEBUG_DEATH(world.SetVelocity(id, {1, 0}), "SetVelocity: body handle .* destroyed body");
    EXPECT_DEBUG_DEATH(world.GetPosition(BodyId{}), "GetPosition: body handle .* is none");
#ifdef NDEBUG
    SetLogStderrLevel(LogLevel::Error);
    int errors = 0;
    SetLogSink([&](LogLevel level, std::string_view) { errors += level == LogLevel::Error; });
    EXPECT_EQ(world.GetPosition(id).x, 0.0f);
    EXPECT_EQ(world.GetVelocity(id).y, 0.0f);
    EXPECT_FALSE(world.IsEnabled(id));
    EXPECT_EQ(world.GetUserValue(id), 0u);
    EXPECT_FALSE(world.AddCircle(id, 1.0f));
    world.DestroyBody(id);
    SetLogSink(nullptr);
    EXPECT_EQ(errors, 6);
    EXPECT_EQ(world.DeadHandleCount(), 2 + 6);
    EXPECT_EQ(world.BodyCount(), 0);
#endif
}

}  // namespace
}  // namespace velk

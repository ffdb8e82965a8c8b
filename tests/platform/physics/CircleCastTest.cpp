// The circle cast of the guide line: every hit, nearest first, with centroid, normal and distance
// checked against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testkit/BouncingBallsScene.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"

namespace velk {
namespace {

using namespace physics_test;

constexpr float kTol = 1e-4f;
constexpr float kR = 0.36f;

void ExpectVec(Vector2 actual, Vector2 expected, float tol, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
}

class CircleCast : public ::testing::Test {
  protected:
    PhysicsWorld world;
    BodyId Box(Vector2 centre, float hw, float hh, int layer = 0, uint64_t tag = 0) {
        return AddStaticBox(world, centre, hw, hh, layer, tag);
    }
};

TEST_F(CircleCast, StraightUpAtACeiling) {
    BodyId ceiling = Box({0, 21}, 20, 1, 0, 42);  // lower face at y = 20
    auto hits = world.CircleCast({0, 0.36f}, kR, {0, 1}, 10000, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].body, ceiling);
    EXPECT_EQ(hits[0].userValue, 42u);
    EXPECT_NEAR(hits[0].distance, 20 - 0.36f - kR, kTol);
    ExpectVec(hits[0].centroid, {0, 20 - kR}, kTol, "centroid");
    ExpectVec(hits[0].normal, {0, -1}, kTol, "normal");
    ExpectVec(hits[0].point, {0, 20}, kTol, "point");
    EXPECT_FALSE(hits[0].isTrigger);
}

TEST_F(CircleCast, AtABoxCorner) {
    Box({5, 10}, 1, 1);  // lower left corner at (4, 9)
    // Straight up 0.2 left of the corner: the circle meets the corner, not the face below it.
    auto hits = world.CircleCast({3.8f, 0}, kR, {0, 1}, 100, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 1u);
    const float rise = std::sqrt(kR * kR - 0.2f * 0.2f);  // 0.29933
    EXPECT_NEAR(hits[0].distance, 9 - rise, kTol);
    ExpectVec(hits[0].centroid, {3.8f, 9 - rise}, kTol, "centroid");
    ExpectVec(hits[0].normal, {-0.2f / kR, -rise / kR}, kTol, "normal");
    ExpectVec(hits[0].point, {4, 9}, kTol, "point");
}

TEST_F(CircleCast, DiagonalAtAFaceWithAnUnnormalisedDirection) {
    Box({12, 5}, 1, 20);  // left face at x = 11
    auto hits = world.CircleCast({0, 0}, kR, {3, 4}, 100, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 1u);
    // The centre reaches x = 11 - r after travelling (11 - r) / 0.6.
    const float d = (11 - kR) / 0.6f;
    EXPECT_NEAR(hits[0].distance, d, kTol);
    ExpectVec(hits[0].centroid, {0.6f * d, 0.8f * d}, kTol, "centroid");
    ExpectVec(hits[0].normal, {-1, 0}, kTol, "normal");
}

TEST_F(CircleCast, AtACircleCollider) {
    BodyDef def;
    def.type = BodyType::Static;
    def.position = {0, 10};
    BodyId ball = world.CreateBody(def);
    world.AddCircle(ball, 1.0f, {0.5f, 0});  // centre (0.5, 10)
    auto hits = world.CircleCast({0.5f, 0}, kR, {0, 1}, 100, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 10 - 1 - kR, kTol);
    ExpectVec(hits[0].normal, {0, -1}, kTol, "normal");
    ExpectVec(hits[0].point, {0.5f, 9}, kTol, "point");
}

TEST_F(CircleCast, ReturnsEveryHitNearestFirst) {
    // Made in an order that is not the order along the ray.
    BodyId far = Box({0, 30}, 1, 1, 0, 3);
    BodyId near = Box({0, 10}, 1, 1, 0, 1);
    BodyId mid = Box({0.5f, 20}, 1, 1, 0, 2);
    Box({5, 15}, 1, 1, 0, 9);  // off to the side: not met
    auto hits = world.CircleCast({0, 0}, kR, {0, 1}, 10000, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].body, near);
    EXPECT_EQ(hits[1].body, mid);
    EXPECT_EQ(hits[2].body, far);
    EXPECT_NEAR(hits[0].distance, 9 - kR, kTol);
    EXPECT_NEAR(hits[1].distance, 19 - kR, kTol);
    EXPECT_NEAR(hits[2].distance, 29 - kR, kTol);
}

TEST_F(CircleCast, MaskLeavesOutLayers) {
    Box({0, 10}, 1, 1, 8, 1);
    Box({0, 20}, 1, 1, 9, 2);
    Box({0, 30}, 1, 1, 12, 3);
    const uint32_t allButNine = PhysicsWorld::kAllLayers & ~(1u << 9);
    auto hits = world.CircleCast({0, 0}, kR, {0, 1}, 10000, allButNine);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].userValue, 1u);
    EXPECT_EQ(hits[1].userValue, 3u);
    EXPECT_TRUE(world.CircleCast({0, 0}, kR, {0, 1}, 10000, 0).empty());
}

TEST_F(CircleCast, TriggersAreMetUnlessLeftOut) {
    BodyDef def;
    def.type = BodyType::Static;
    def.position = {0, 10};
    BodyId item = world.CreateBody(def);
    world.AddCircle(item, 1.0f, {}, true);
    Box({0, 20}, 1, 1);
    auto hits = world.CircleCast({0, 0}, kR, {0, 1}, 100, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(hits[0].isTrigger);
    EXPECT_EQ(hits[0].body, item);
    hits = world.CircleCast({0, 0}, kR, {0, 1}, 100, PhysicsWorld::kAllLayers, /*includeTriggers=*/false);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FALSE(hits[0].isTrigger);
}

// From the launch point the ball already rests on the floor: that floor is a hit at distance 0,
// which the aiming code skips for the next one.
TEST_F(CircleCast, ColliderTouchedAtTheStartIsAHitAtDistanceZero) {
    BodyId floor = Box({0, -1}, 20, 1);  // top face at y = 0
    BodyId ceiling = Box({0, 31}, 60, 1);
    auto hits = world.CircleCast({0, kR}, kR, {0.6f, 0.8f}, 10000, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].body, floor);
    EXPECT_EQ(hits[0].distance, 0.0f);
    ExpectVec(hits[0].centroid, {0, kR}, kTol, "centroid");
    ExpectVec(hits[0].normal, {0, 1}, kTol, "normal");
    EXPECT_EQ(hits[1].body, ceiling);
    EXPECT_NEAR(hits[1].distance, (30 - 2 * kR) / 0.8f, 1e-3f);

    // Starting deep inside a collider also counts, with the normal against the direction.
    hits = world.CircleCast({0, -1}, kR, {0, 1}, 10000, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].body, floor);
    EXPECT_EQ(hits[0].distance, 0.0f);
}

TEST_F(CircleCast, DistanceLimitCutsFartherHits) {
    Box({0, 10}, 1, 1, 0, 1);
    Box({0, 20}, 1, 1, 0, 2);
    EXPECT_EQ(world.CircleCast({0, 0}, kR, {0, 1}, 15, PhysicsWorld::kAllLayers).size(), 1u);
    EXPECT_EQ(world.CircleCast({0, 0}, kR, {0, 1}, 9 - kR - 0.01f, PhysicsWorld::kAllLayers).size(), 0u);
    EXPECT_EQ(world.CircleCast({0, 0}, kR, {0, 1}, INFINITY, PhysicsWorld::kAllLayers).size(), 2u);
    EXPECT_EQ(world.CircleCast({0, 0}, kR, {0, -1}, 100, PhysicsWorld::kAllLayers).size(), 0u);
}

TEST_F(CircleCast, RotatedBoxIsMetAtItsCorner) {
    BodyDef def;
    def.type = BodyType::Static;
    def.position = {0, 10};
    def.angleDegrees = 45;
    BodyId diamond = world.CreateBody(def);
    world.AddBox(diamond, 1, 1);
    auto hits = world.CircleCast({0, 0}, kR, {0, 1}, 100, PhysicsWorld::kAllLayers);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 10 - std::sqrt(2.0f) - kR, kTol);
    ExpectVec(hits[0].point, {0, 10 - std::sqrt(2.0f)}, kTol, "point");
}

// Over a fan of directions the reported centroid touches the box: one radius from its surface,
// closer than the gap Box2D's own cast leaves.
TEST_F(CircleCast, CentroidTouchesTheColliderForEveryDirection) {
    Box({5, 10}, 1, 1);
    int hitCount = 0;
    for (int i = 0; i <= 400; ++i) {
        float a = 0.3f + 1.0f * static_cast<float>(i) / 400.0f;
        auto hits = world.CircleCast({0, 0}, kR, {std::cos(a), std::sin(a)}, 100, PhysicsWorld::kAllLayers);
        if (hits.empty()) continue;
        ++hitCount;
        Vector2 c = hits[0].centroid;
        float dx = std::max(std::fabs(c.x - 5) - 1, 0.0f);
        float dy = std::max(std::fabs(c.y - 10) - 1, 0.0f);
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), kR, 2e-4f) << "angle " << a;
        Vector2 along = c - Vector2{std::cos(a), std::sin(a)} * hits[0].distance;
        ExpectVec(along, {0, 0}, 1e-4f, "centroid on the ray");
    }
    EXPECT_GT(hitCount, 100);
}

TEST_F(CircleCast, BadArgumentsAreRefusedWithAnError) {
    Box({0, 10}, 1, 1);
    int errors = 0;
    SetLogSink([&](LogLevel level, std::string_view) { errors += level == LogLevel::Error; });
    EXPECT_TRUE(world.CircleCast({0, 0}, kR, {0, 0}, 100, PhysicsWorld::kAllLayers).empty());
    EXPECT_TRUE(world.CircleCast({0, 0}, -1, {0, 1}, 100, PhysicsWorld::kAllLayers).empty());
    EXPECT_TRUE(world.CircleCast({0, 0}, kR, {0, 1}, NAN, PhysicsWorld::kAllLayers).empty());
    SetLogSink(nullptr);
    EXPECT_EQ(errors, 3);
}

// The guide of the game on a board: a cast against the game's mask agrees with where a real ball
// first touches something.
TEST(CircleCastOnTheBoard, FirstHitIsWhereAFiredBallFirstTouches) {
    for (int k = 0; k < 24; ++k) {
        BouncingBalls scene(0, 40, 1);
        const float angle = (15.0f + k * 150.0f / 23.0f) * kDegToRad;
        const Vector2 dir{std::cos(angle), std::sin(angle)};
        const Vector2 launch{0.7f, kBallRadius + 0.5f};
        uint32_t mask = PhysicsWorld::kAllLayers & ~(0xfu << kBallLayer0) & ~(1u << kBlockLayer0);
        auto hits = scene.world.CircleCast(launch, kBallRadius, dir, 10000, mask);
        ASSERT_FALSE(hits.empty());
        CastHit first = hits[0];
        BodyId ball = AddBall(scene.world, launch, dir * kBallSpeed, kBallLayer0, 0);
        BodyId touched;
        for (int i = 0; i < 100 && touched.IsNone(); ++i) {
            scene.world.Step(kStep);
            for (const ContactEvent& e : scene.world.Events()) {
                if (e.self == ball) touched = e.other;
            }
        }
        EXPECT_EQ(touched, first.body) << "angle " << angle * kRadToDeg;
    }
}

}  // namespace
}  // namespace velk

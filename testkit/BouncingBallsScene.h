// A closed box with a board of blocks and a crowd of balls at the game's speed: the busy case that
// the allocation test and the physics benchmark both step.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/physics/PhysicsWorld.h"

namespace velk::physics_test {

// Layer numbers of this scene (the real table belongs to the scene; the world only sees numbers).
constexpr int kBallLayer0 = 4;   // four ball layers, 4..7
constexpr int kBlockLayer0 = 8;  // four block layers, 8..11
constexpr int kWallLayer = 12;

constexpr float kBallSpeed = 55.0f;
constexpr float kBallRadius = 0.36f;
constexpr float kWallX = 15.3f;     // inner faces of the side walls
constexpr float kFloorY = 0.0f;     // inner face of the floor
constexpr float kCeilingY = 33.0f;  // inner face of the ceiling
constexpr float kBlockHalf = 1.3f;  // blocks 2.6 units wide
constexpr float kStep = 0.02f;

enum class Kind : uint64_t { Ball = 1, Block = 2, Wall = 3 };
inline uint64_t Tag(Kind kind, uint32_t index) { return (static_cast<uint64_t>(kind) << 32) | index; }
inline Kind KindOf(uint64_t tag) { return static_cast<Kind>(tag >> 32); }

// Small deterministic generator, so the scene is the same on every machine.
struct TinyRandom {
    uint32_t state;
    explicit TinyRandom(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() >> 8) / 16777216.0f; }
};

// The game's matrix: a ball passes through blocks of its own number, bounces off the other three,
// never meets another ball, and bounces off walls.
inline void SetGameLayerMatrix(PhysicsWorld& world) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            world.SetLayerCollision(kBallLayer0 + i, kBallLayer0 + j, false);
            world.SetLayerCollision(kBallLayer0 + i, kBlockLayer0 + j, i != j);
        }
    }
}

inline BodyId AddStaticBox(PhysicsWorld& world, Vector2 centre, float halfW, float halfH, int layer,
                           uint64_t tag) {
    BodyDef def;
    def.type = BodyType::Static;
    def.position = centre;
    def.layer = layer;
    def.userValue = tag;
    BodyId id = world.CreateBody(def);
    world.AddBox(id, halfW, halfH);
    return id;
}

// Four walls whose inner faces enclose x in [-kWallX, kWallX], y in [kFloorY, kCeilingY].
inline std::vector<BodyId> AddClosedBox(PhysicsWorld& world) {
    const float t = 1.0f;  // half thickness
    const float midY = (kFloorY + kCeilingY) / 2, halfH = (kCeilingY - kFloorY) / 2 + 2 * t;
    return {
        AddStaticBox(world, {-kWallX - t, midY}, t, halfH, kWallLayer, Tag(Kind::Wall, 0)),
        AddStaticBox(world, {kWallX + t, midY}, t, halfH, kWallLayer, Tag(Kind::Wall, 1)),
        AddStaticBox(world, {0, kFloorY - t}, kWallX + 2 * t, t, kWallLayer, Tag(Kind::Wall, 2)),
        AddStaticBox(world, {0, kCeilingY + t}, kWallX + 2 * t, t, kWallLayer, Tag(Kind::Wall, 3)),
    };
}

inline BodyId AddBall(PhysicsWorld& world, Vector2 position, Vector2 velocity, int layer, uint32_t index) {
    BodyDef def;
    def.type = BodyType::Dynamic;
    def.position = position;
    def.velocity = velocity;
    def.layer = layer;
    def.bullet = true;
    def.userValue = Tag(Kind::Ball, index);
    BodyId id = world.CreateBody(def);
    world.AddCircle(id, kBallRadius);
    return id;
}

struct BouncingBalls {
    PhysicsWorld world;
    std::vector<BodyId> walls;
    std::vector<BodyId> blocks;
    std::vector<BodyId> balls;

    explicit BouncingBalls(int ballCount = 200, int blockCount = 40, uint32_t seed = 1) {
        SetGameLayerMatrix(world);
        walls = AddClosedBox(world);
        // Board cells of six columns and rows 3 units apart, block tiers mixed over the cells.
        for (int row = 2; row <= 9 && static_cast<int>(blocks.size()) < blockCount; ++row) {
            for (int col = 0; col < 6 && static_cast<int>(blocks.size()) < blockCount; ++col) {
                Vector2 centre{5.0f * col - 12.5f, 3.0f * row + 1.5f};
                int tier = (row + col) % 4;
                blocks.push_back(AddStaticBox(world, centre, kBlockHalf, kBlockHalf, kBlockLayer0 + tier,
                                              Tag(Kind::Block, static_cast<uint32_t>(blocks.size()))));
            }
        }
        TinyRandom random(seed);
        for (int i = 0; i < ballCount; ++i) {
            Vector2 at{random.Range(-kWallX + 1, kWallX - 1), random.Range(1.0f, 5.0f)};
            float angle = random.Range(0.2f, 2.94f);  // upwards, not flat
            Vector2 v{std::cos(angle) * kBallSpeed, std::sin(angle) * kBallSpeed};
            balls.push_back(AddBall(world, at, v, kBallLayer0, static_cast<uint32_t>(i)));
        }
    }

    // What the game does after a step: a ball that touched something keeps its launch speed.
    void HandleEvents() {
        for (const ContactEvent& e : world.Events()) {
            if (e.kind != ContactKind::CollisionEnter || KindOf(e.selfValue) != Kind::Ball) continue;
            Vector2 v = world.GetVelocity(e.self);
            float len = v.Length();
            if (len > 1e-4f) world.SetVelocity(e.self, v * (kBallSpeed / len));
        }
    }

    void Step() {
        world.Step(kStep);
        HandleEvents();
    }
};

}  // namespace velk::physics_test

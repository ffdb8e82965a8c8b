// Colliders on scene objects: the body follows whatever sets the object's transform, its own or an
// ancestor's, and is left alone while nothing is set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld.h"

namespace velk {
namespace {

// A box collider two levels down: root / holder / block.
struct Boxed {
    Boxed() {
        Physics2D::SetWorld(&world);
        root = scene.CreateObject("root");
        holder = scene.CreateObject("holder", root);
        other = scene.CreateObject("other", root);
        block = scene.CreateObject("block", holder);
        block->SetLocalPosition({1, 2, 0});
        box = block->AddComponent<BoxCollider2D>();
        box->size = {2, 2};
        Physics2D::SyncBeforeStep();  // makes the body
    }
    ~Boxed() { Physics2D::SetWorld(nullptr); }
    Vector2 BodyAt() const { return world.GetPosition(box->body()); }
    float BodyAngle() const { return world.GetAngle(box->body()); }
    // A ball fired along x at height y from the left: where it meets the box's left face, if it does.
    float FaceAt(float y) {
        auto hits = world.CircleCast({-20, y}, 0.1f, {1, 0}, 100, PhysicsWorld::kAllLayers, false);
        return hits.empty() ? NAN : hits[0].point.x;
    }
    PhysicsWorld world;
    Scene scene;
    Object* root = nullptr;
    Object* holder = nullptr;
    Object* other = nullptr;
    Object* block = nullptr;
    BoxCollider2D* box = nullptr;
};

TEST(Physics2D, BodyFollowsEveryChangeToItsObjectsOrAnAncestorsTransform) {
    struct Case {
        const char* name;
        std::function<void(Boxed&)> change;
        Vector2 at;      // the body's position after the next sync
        float angle;     // degrees
        float leftFace;  // x of the box's left face at the body's height
    };
    const std::vector<Case> cases = {
        {"nothing set", [](Boxed&) {}, {1, 2}, 0, 0},
        {"own position", [](Boxed& b) { b.block->SetLocalPosition({4, 5, 0}); }, {4, 5}, 0, 3},
        {"own world position", [](Boxed& b) { b.block->SetPosition({-3, 1, 0}); }, {-3, 1}, 0, -4},
        {"parent moved", [](Boxed& b) { b.holder->SetLocalPosition({10, 0, 0}); }, {11, 2}, 0, 10},
        {"root moved", [](Boxed& b) { b.root->SetLocalPosition({0, -2, 0}); }, {1, 0}, 0, 0},
        {"parent turned", [](Boxed& b) { b.holder->SetLocalEulerAngles({0, 0, 90}); }, {-2, 1}, 90, -3},
        {"parent scaled", [](Boxed& b) { b.holder->SetLocalScale({2, 2, 1}); }, {2, 4}, 0, 0},
        {"own scale", [](Boxed& b) { b.block->SetLocalScale({3, 1, 1}); }, {1, 2}, 0, -2},
        {"moved to another parent", [](Boxed& b) {
             b.other->SetLocalPosition({0, 7, 0});
             b.block->SetParent(b.other);
         }, {1, 9}, 0, 0},
        {"parent moved away and back", [](Boxed& b) {
             b.holder->SetLocalPosition({5, 5, 0});
             b.holder->SetLocalPosition({0, 0, 0});
         }, {1, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxed b;
        ASSERT_FALSE(b.box->body().IsNone());
        b.world.Step(0.02f);
        c.change(b);
        Physics2D::SyncBeforeStep();
        EXPECT_NEAR(b.BodyAt().x, c.at.x, 1e-4f);
        EXPECT_NEAR(b.BodyAt().y, c.at.y, 1e-4f);
        EXPECT_NEAR(b.BodyAngle(), c.angle, 1e-3f);
        EXPECT_NEAR(b.FaceAt(c.at.y), c.leftFace, 0.02f);
        // A later change to whatever holds the block now, after a quiet sync, is still seen.
        Physics2D::SyncBeforeStep();
        Object* parent = b.block->parent();
        parent->SetLocalPosition(parent->localPosition() + Vector3{0, 1, 0});
        Physics2D::SyncBeforeStep();
        EXPECT_NEAR(b.BodyAt().y, c.at.y + 1, 1e-4f);
    }
}

// A body moved in the world (not through its object) is put back only when the object is set.
TEST(Physics2D, ABodyIsSetFromItsObjectOnlyWhenTheObjectChanged) {
    Boxed b;
    b.world.SetPosition(b.box->body(), {8, 8});
    Physics2D::SyncBeforeStep();
    EXPECT_EQ(b.BodyAt().x, 8);
    b.block->SetLocalPosition({1, 2, 0});  // set, even to the same place: looked at again, same as last
    Physics2D::SyncBeforeStep();
    EXPECT_EQ(b.BodyAt().x, 8);
    b.block->SetLocalPosition({1, 3, 0});
    Physics2D::SyncBeforeStep();
    EXPECT_EQ(b.BodyAt().x, 1);
    EXPECT_EQ(b.BodyAt().y, 3);
}

}  // namespace
}  // namespace velk

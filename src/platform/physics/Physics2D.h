// Physics as scene components: a rigid body and circle and box colliders on objects, kept in step
// with the physics world, and the world-level queries the game calls.
#pragma once

#include <span>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsWorld.h"

namespace velk {

class Collider2D;

// One hit of a circle cast, resolved to the scene object that was met.
struct RaycastHit2D {
    Object* collider = nullptr;
    Vector2 centroid;
    Vector2 point;
    Vector2 normal;
    float distance = 0;
};

// The world of the scene. The engine steps it; components register their bodies with it.
class Physics2D {
public:
    static PhysicsWorld* World() { return s_world; }
    static void SetWorld(PhysicsWorld* world);

    // Every hit along the ray on the layers of `layerMask`, nearest first. The span lives until
    // the next cast.
    static std::span<const RaycastHit2D> CircleCastAll(Vector2 origin, float radius, Vector2 direction,
                                                       float distance, uint32_t layerMask);
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);

    // Engine side: before a step, bodies follow objects that were moved, re-layered or switched;
    // after it, objects follow their moving bodies and contacts go to components.
    static void SyncBeforeStep();
    static void SyncAfterStep();
    static void DeliverContacts(Scene& scene);

    static uint64_t PackRef(ObjectRef ref) { return (uint64_t(ref.index) << 32) | ref.generation; }
    static ObjectRef UnpackRef(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v & 0xffffffffu)}; }

    // Engine-internal registry of the colliders in play.
    static void Register(Collider2D* c);
    static void Unregister(Collider2D* c);

private:
    static PhysicsWorld* s_world;
    static std::vector<Collider2D*> s_colliders;
    static std::vector<RaycastHit2D> s_hits;
};

// A body's motion. Without one, a collider is a static body at its object.
class Rigidbody2D : public Behaviour<Rigidbody2D> {
public:
    Rigidbody2D() = default;
    // A copy is a new body's settings, not a second owner of this one's body.
    Rigidbody2D(const Rigidbody2D& o) : Behaviour(o), isKinematic(o.isKinematic), m_pendingVelocity(o.m_pendingVelocity) {}
    bool isKinematic = false;
    void SetVelocity(Vector2 v);
    Vector2 velocity() const;
    void SetKinematic(bool kinematic);

private:
    friend class Collider2D;
    Vector2 m_pendingVelocity;
    Collider2D* m_collider = nullptr;
};

class Collider2D : public Component {
public:
    Collider2D() = default;
    Collider2D(const Collider2D& o) : Component(o), isTrigger(o.isTrigger), offset(o.offset) {}
    bool isTrigger = false;
    Vector2 offset;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    BodyId body() const { return m_body; }

    // Engine side.
    void SyncBeforeStep();
    void SyncAfterStep();

protected:
    virtual void AddShape(PhysicsWorld& world, Vector3 scale) = 0;
    virtual void ResizeShape(PhysicsWorld& world, Vector3 scale) = 0;
    void Refresh();  // a size changed: the shape follows at the next step

private:
    void CreateBody();
    BodyId m_body;
    Rigidbody2D* m_rigidbody = nullptr;
    Vector2 m_lastPosition;
    float m_lastAngle = 0;
    Vector3 m_lastScale;
    int m_lastLayer = -1;
    bool m_lastKinematic = false;
    bool m_dirtyShape = false;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    void SetRadius(float r) {
        radius = r;
        Refresh();
    }
    std::unique_ptr<Component> Clone() const override { return std::make_unique<CircleCollider2D>(*this); }

protected:
    void AddShape(PhysicsWorld& world, Vector3 scale) override;
    void ResizeShape(PhysicsWorld& world, Vector3 scale) override;
};

class BoxCollider2D : public Collider2D {
public:
    Vector2 size{1, 1};
    void SetSize(Vector2 s) {
        size = s;
        Refresh();
    }
    std::unique_ptr<Component> Clone() const override { return std::make_unique<BoxCollider2D>(*this); }

protected:
    void AddShape(PhysicsWorld& world, Vector3 scale) override;
    void ResizeShape(PhysicsWorld& world, Vector3 scale) override;
};

}  // namespace velk

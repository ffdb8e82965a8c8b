// The 2D physics world of the play field: bodies behind generation-checked handles, circle and box
// colliders, triggers, a 32-layer collision matrix, contacts queued during a step, and a circle cast.
//
// Box2D runs inside; nothing of it shows here. Every collider is frictionless and perfectly elastic
// and the world has no gravity: the game's balls keep their speed, and the game's own rules
// (rescaling, wall straightening) run on the velocities the solver leaves after a step.
//
// Handles. A BodyId names a body until DestroyBody; index 0 is "no body". Passing a dead handle or
// none to any call other than IsAlive is a programmer's mistake: in a debug build it aborts with a
// message saying what to fix, in a release build it logs an error and the call does nothing and
// returns defaults (zero vectors, false, 0). Check IsAlive before touching a body an earlier
// contact handler may have destroyed.
//
// Contacts. Step() collects every contact that begins during the step and Events() returns them
// after it, in the order Box2D reported them, each as two adjacent events: one for each body,
// naming the other. Bodies may be changed, moved, disabled or destroyed while the events are being
// handled; the list itself stays as it is until the next Step. A solid contact that begins while
// the two bodies already move apart (a ball launched from the floor it rests on) is no impact and
// is not reported. Triggers are found by overlap at the end of each step, so a trigger thinner
// than a step's travel minus the ball's diameter (1.1 - 0.72 units at 55 units/s) can be missed;
// solid colliders are met by continuous collision and are never passed through.
//
// Speed. Box2D moves a body at most 2 units per step and slows faster bodies to that: 100 units
// per second at the fixed step of 0.02 s.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Math.h"

namespace velk {

struct BodyId {
    uint32_t index = 0;  // slot + 1; 0 is none
    uint16_t generation = 0;
    bool IsNone() const { return index == 0; }
    bool operator==(const BodyId&) const = default;
};

enum class BodyType : uint8_t {
    Static,     // never moves by itself; moved only by SetPosition / SetTransform
    Kinematic,  // moves with its velocity, is not pushed by contacts, touches only dynamic bodies
    Dynamic,    // moved by its velocity and by contacts
};

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    Vector2 position;
    float angleDegrees = 0;
    Vector2 velocity;
    uint64_t userValue = 0;  // reported in contact events and cast hits (the scene's object handle)
    int layer = 0;           // 0 .. PhysicsWorld::kMaxLayers - 1
    bool bullet = false;     // continuous collision also against other dynamic bodies
    bool enabled = true;
    bool fixedRotation = false;
};

enum class ContactKind : uint8_t {
    CollisionEnter,  // two solid colliders began to touch
    TriggerEnter,    // a trigger and another collider began to overlap; nothing was deflected
};

// One side of a contact that began during the last step.
struct ContactEvent {
    ContactKind kind = ContactKind::CollisionEnter;
    BodyId self;
    BodyId other;
    uint64_t selfValue = 0;
    uint64_t otherValue = 0;
    // Solid contacts only (zero for triggers): the contact point, and the surface normal pointing
    // from the other body towards this one, both where the contact began.
    Vector2 point;
    Vector2 normal;
};

// One collider met by a circle cast.
struct CastHit {
    BodyId body;
    uint64_t userValue = 0;
    int collider = 0;    // the collider's number on its body, in the order it was added, from 0
    Vector2 centroid;    // the circle's centre where it touches the collider
    Vector2 point;       // the touching point on the collider's surface
    Vector2 normal;      // the collider's surface normal there, pointing towards the circle
    float distance = 0;  // how far the circle travelled; 0 for a collider it overlapped at the start
    bool isTrigger = false;
};

class PhysicsWorld {
  public:
    static constexpr int kMaxLayers = 32;
    static constexpr uint32_t kAllLayers = 0xffffffffu;
    // Casts longer than this are cut to it (an infinite distance is allowed and means this).
    static constexpr float kMaxCastDistance = 1.0e6f;

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Bodies. A body starts without colliders; add them after creating it.
    BodyId CreateBody(const BodyDef& def);
    void DestroyBody(BodyId body);
    bool IsAlive(BodyId body) const;
    int BodyCount() const;

    // Colliders. A size of 0 (an object scaled to nothing) gives a collider that touches nothing
    // and that no cast meets until it is resized; a negative or non-finite size is logged and
    // nothing is added or changed.
    bool AddCircle(BodyId body, float radius, Vector2 offset = {}, bool isTrigger = false);
    bool AddBox(BodyId body, float halfWidth, float halfHeight, Vector2 offset = {}, bool isTrigger = false);
    // Resizes every circle (box) collider of the body, keeping its offset.
    void SetCircleRadius(BodyId body, float radius);
    void SetBoxSize(BodyId body, float halfWidth, float halfHeight);

    // Layers and the matrix. Every pair of layers collides until told otherwise; the matrix is
    // symmetric and also decides which triggers see which bodies.
    void SetLayer(BodyId body, int layer);
    int GetLayer(BodyId body) const;
    void SetLayerCollision(int layerA, int layerB, bool collide);
    bool GetLayerCollision(int layerA, int layerB) const;

    // A disabled body takes no part in anything: no contacts, no casts, no movement.
    void SetEnabled(BodyId body, bool enabled);
    bool IsEnabled(BodyId body) const;
    // true: kinematic, not moved by contacts (it keeps its velocity); false: dynamic again.
    void SetKinematic(BodyId body, bool kinematic);
    bool IsKinematic(BodyId body) const;
    void SetBodyType(BodyId body, BodyType type);
    BodyType GetBodyType(BodyId body) const;
    void SetBullet(BodyId body, bool bullet);

    void SetPosition(BodyId body, Vector2 position);
    Vector2 GetPosition(BodyId body) const;
    void SetTransform(BodyId body, Vector2 position, float angleDegrees);
    float GetAngle(BodyId body) const;  // degrees
    void SetVelocity(BodyId body, Vector2 velocity);
    Vector2 GetVelocity(BodyId body) const;
    void SetUserValue(BodyId body, uint64_t value);
    uint64_t GetUserValue(BodyId body) const;

    // One fixed step of `dt` seconds. The events of the previous step are dropped first.
    void Step(float dt);
    // The contacts that began during the last step (valid until the next Step).
    const std::vector<ContactEvent>& Events() const;

    // Sweeps a circle from `origin` along `direction` (any length but zero) for `maxDistance` and
    // returns every collider on a layer of `layerMask` that it meets, nearest first (ties by body,
    // then collider). Triggers are included unless `includeTriggers` is false. The result lives in
    // a buffer the next cast reuses.
    std::span<const CastHit> CircleCast(Vector2 origin, float radius, Vector2 direction, float maxDistance,
                                        uint32_t layerMask, bool includeTriggers = true);

    // How many calls met a dead handle (release builds; debug builds abort instead).
    int DeadHandleCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velk

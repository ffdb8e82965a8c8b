// The physics world on Box2D 2.4: handle slots, the layer filter, the contact queue and the circle cast.
#include "platform/physics/PhysicsWorld.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Log.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Box2D times every island of every step for its profile (b2World::GetProfile), which nothing here
// reads: two clock reads per timer, six per flying ball per step, a third of a long replay's CPU.
// These definitions take the place of the shared library's (its calls go through the PLT), so the
// profile reads zero and the step is otherwise Box2D's own.
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }
#endif

namespace velk {

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr uint16_t kLastGeneration = 0xffff;
// Box2D stops a cast within this gap of the surface; the same gap counts as touching at the start.
constexpr float kCastTolerance = 0.5f * b2_linearSlop;
// Slack around a collider's box when deciding whether the cast can reach it at all.
constexpr float kCastMargin = 0.1f;
// A solid contact that begins with the bodies moving apart faster than this is not reported.
constexpr float kSeparatingSpeed = 0.01f;
// Box2D needs a real shape; a collider sized below this keeps this size and touches nothing.
constexpr float kMinShapeSize = b2_linearSlop;
// Box2D's own filter compares 16-bit category and mask bits; layers below this are filtered by it.
constexpr int kCategoryLayers = 16;
// Fixture user data: the collider's number on its body, and whether it is shrunk to nothing.
constexpr uintptr_t kColliderNumberMask = 0xffff;
// Sits just above the 16 number bits, so both share one word: collider 2 shrunk to nothing is
// 0x10002.
constexpr uintptr_t kCollapsedBit = uintptr_t(1) << 16;

bool IsCollapsed(b2Fixture* f) { return (f->GetUserData().pointer & kCollapsedBit) != 0; }
void SetCollapsed(b2Fixture* f, bool collapsed) {
    // A reference into the fixture's own user data, so the assignment below changes the fixture
    // and keeps its collider number.
    uintptr_t& data = f->GetUserData().pointer;
    data = collapsed ? (data | kCollapsedBit) : (data & ~kCollapsedBit);
}
// Sizes of 0 (a scale of 0) are allowed; negative or not-a-number ones are not.
bool IsValidSize(float v) { return v >= 0.0f && std::isfinite(v); }

b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
Vector2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }
bool IsFinite(float v) { return std::isfinite(v); }
bool IsFinite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

b2BodyType ToB2(BodyType type) {
    switch (type) {
        case BodyType::Static:
            return b2_staticBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Dynamic:
            return b2_dynamicBody;
    }
    // Reached just for a value outside the enum; such a body becomes dynamic.
    return b2_dynamicBody;
}

BodyType FromB2(b2BodyType type) {
    switch (type) {
        case b2_staticBody:
            return BodyType::Static;
        case b2_kinematicBody:
            return BodyType::Kinematic;
        case b2_dynamicBody:
            return BodyType::Dynamic;
    }
    return BodyType::Dynamic;
}

// Range along a ray p + t d (t in [tEnter, tExit]) inside an axis-aligned box; false when it misses.
bool ClipRayToBox(Vector2 p, Vector2 d, b2Vec2 lo, b2Vec2 hi, float& tEnter, float& tExit) {
    const float ps[2] = {p.x, p.y};
    const float ds[2] = {d.x, d.y};
    const float los[2] = {lo.x, lo.y};
    const float his[2] = {hi.x, hi.y};
    for (int axis = 0; axis < 2; ++axis) {
        // A ray parallel to this axis never crosses its two sides, so it misses unless it starts
        // between them. This also avoids dividing by almost zero.
        if (std::fabs(ds[axis]) < 1e-12f) {
            if (ps[axis] < los[axis] || ps[axis] > his[axis]) return false;
            continue;
        }
        // Each axis narrows the range the caller passed in. From (0, 0) along (1, 0) with a range
        // of 0 to 10, a box spanning 3 to 5 in x and -1 to 1 in y leaves 3 to 5.
        float t1 = (los[axis] - ps[axis]) / ds[axis];
        float t2 = (his[axis] - ps[axis]) / ds[axis];
        // A ray running in the negative direction meets the high side first, so the two are put in
        // order.
        if (t1 > t2) std::swap(t1, t2);
        tEnter = std::max(tEnter, t1);
        tExit = std::min(tExit, t2);
        if (tEnter > tExit) return false;
    }
    return true;
}

}  // namespace

struct PhysicsWorld::Impl final : b2ContactListener, b2ContactFilter, b2QueryCallback {
    // One body's place in the table. The slot outlives the body: a null body marks it as empty,
    // and the generation tells its successive tenants apart.
    struct Slot {
        b2Body* body = nullptr;
        uint64_t userValue = 0;
        // Starts at 1 and goes up as each body is destroyed, so a handle to an earlier tenant no
        // longer matches.
        uint16_t generation = 1;
        uint8_t layer = 0;
        uint8_t colliderCount = 0;
    };

    // The cast in progress, read by ReportFixture.
    struct CastState {
        Vector2 origin;
        Vector2 dir;
        float radius = 0;
        float maxDistance = 0;
        uint32_t layerMask = 0;
        bool includeTriggers = true;
    };

    b2World world{b2Vec2(0.0f, 0.0f)};
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    uint32_t matrix[kMaxLayers];
    std::vector<ContactEvent> events;
    std::vector<CastHit> hits;
    CastState cast;
    int liveBodies = 0;
    mutable int deadHandles = 0;
    // While every body is on a layer below kCategoryLayers, the matrix is kept as Box2D filter data
    // and Box2D's own filter decides, with no call back into us for each pair; the first body on a
    // higher layer hands the deciding to ShouldCollide for good.
    bool wideLayers = false;

    Impl() {
        std::fill(std::begin(matrix), std::end(matrix), kAllLayers);
        world.SetContactListener(this);
        // Nothing pulls the balls down and nothing should doze off between volleys.
        world.SetAllowSleeping(false);
        world.SetContinuousPhysics(true);
        // Room for a busy step of 200 balls, so steady play never grows these.
        events.reserve(2048);
        hits.reserve(256);
        slots.reserve(512);
    }

    ~Impl() override {
        world.SetContactListener(nullptr);
        if (wideLayers) world.SetContactFilter(nullptr);
    }

    // Handles count from 1 so that index 0 can mean none: slot 0 has index 1.
    BodyId IdOf(uint32_t slot) const { return BodyId{slot + 1, slots[slot].generation}; }
    // The body holds a slot number and not a pointer, because the slot vector may move when it
    // grows.
    static uint32_t SlotOf(b2Body* body) { return static_cast<uint32_t>(body->GetUserData().pointer); }

    // The gate for calls that take a handle. It returns the slot when the index is in range, the
    // slot holds a body and the generations match. Otherwise it reports the operation's name and
    // returns null, which callers must check. The pointer is good until a body is added, since
    // that may move the slots.
    Slot* Resolve(BodyId id, const char* operation) const {
        if (id.index != 0 && id.index <= slots.size()) {
            const Slot& slot = slots[id.index - 1];
            if (slot.body != nullptr && slot.generation == id.generation) return const_cast<Slot*>(&slot);
        }
        ReportDeadHandle(id, operation);
        return nullptr;
    }

    void ReportDeadHandle(BodyId id, const char* operation) const {
        // Counted before the log and the abort. A debug build stops here; with NDEBUG defined the
        // caller gets null and carries on with its fallback.
        ++deadHandles;
        std::string text = std::string("PhysicsWorld::") + operation + ": body handle {" +
                           std::to_string(id.index) + ", " + std::to_string(id.generation) + "} " +
                           (id.IsNone() ? "is none" : "names a destroyed body") +
                           "; keep a BodyId only while its body lives (check IsAlive, forget it after "
                           "DestroyBody)";
        LogError(text);
#ifndef NDEBUG
        std::fprintf(stderr, "%s\n", text.c_str());
        std::abort();
#endif
    }

    static bool LayerInRange(int layer) { return layer >= 0 && layer < kMaxLayers; }

    // The matrix row of `layer` as Box2D filter data; a collapsed collider meets nothing.
    b2Filter FilterOf(uint8_t layer, bool collapsed) const {
        b2Filter filter;
        filter.groupIndex = 0;
        if (collapsed || layer >= kCategoryLayers) {
            filter.categoryBits = 0;
            filter.maskBits = 0;
        } else {
            filter.categoryBits = static_cast<uint16_t>(1u << layer);
            filter.maskBits = static_cast<uint16_t>(matrix[layer] & 0xffffu);
        }
        return filter;
    }

    void UseLayer(int layer) {
        if (wideLayers || layer < kCategoryLayers) return;
        wideLayers = true;
        world.SetContactFilter(this);
    }

    // Box2D keeps contacts it already made; after a filter change every pair is asked again.
    void RefilterBody(b2Body* body) {
        const uint8_t layer = slots[SlotOf(body)].layer;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            if (wideLayers) {
                f->Refilter();
            } else {
                f->SetFilterData(FilterOf(layer, IsCollapsed(f)));  // sets, then refilters
            }
        }
    }

    // After a shape changed in place: new mass, new broad-phase boxes, contacts looked at again.
    void ShapesChanged(b2Body* body) {
        body->ResetMassData();
        // Setting the transform the body already has makes Box2D recompute each fixture's box from
        // the changed shape. Without it the broad phase would go on using the old size.
        body->SetTransform(body->GetPosition(), body->GetAngle());
        RefilterBody(body);
    }

    bool AddFixture(const char* operation, BodyId id, const b2Shape& shape, bool isTrigger, bool collapsed) {
        Slot* slot = Resolve(id, operation);
        if (!slot) return false;
        if (slot->colliderCount == 255) {
            LogError(std::string("PhysicsWorld::") + operation + ": a body holds at most 255 colliders");
            return false;
        }
        b2FixtureDef def;
        def.shape = &shape;
        def.density = 1.0f;
        def.friction = 0.0f;
        def.restitution = 1.0f;
        // Box2D drops the bounce below this approach speed (1 unit/s by default), which would
        // make a grazing ball slide along a wall; every approach bounces here.
        def.restitutionThreshold = 0.0f;
        def.isSensor = isTrigger;
        def.filter = FilterOf(slot->layer, collapsed);
        def.userData.pointer = slot->colliderCount | (collapsed ? kCollapsedBit : 0);
        slot->body->CreateFixture(&def);
        ++slot->colliderCount;
        return true;
    }

    // b2ContactFilter, once a body is on a wide layer: the layer matrix decides, for solid contacts
    // and triggers alike (below that, the same matrix as filter data decides in Box2D).
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        // A shape shrunk to nothing still has its minimum size in Box2D, so it must be turned away
        // here.
        if (IsCollapsed(a) || IsCollapsed(b)) return false;
        int layerA = slots[SlotOf(a->GetBody())].layer;
        int layerB = slots[SlotOf(b->GetBody())].layer;
        // Row A is shifted so that layer B's bit comes last: with layer B at 5, bit 5 of the row
        // decides.
        return (matrix[layerA] >> layerB) & 1u;
    }

    // b2ContactListener: called inside the step, where nothing may change; only recorded here.
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        uint32_t slotA = SlotOf(fa->GetBody());
        uint32_t slotB = SlotOf(fb->GetBody());
        ContactEvent a;
        // One sensor is enough to make the pair a trigger.
        a.kind = (fa->IsSensor() || fb->IsSensor()) ? ContactKind::TriggerEnter : ContactKind::CollisionEnter;
        a.self = IdOf(slotA);
        a.other = IdOf(slotB);
        // User values are copied into the event, so a reader can identify both sides even if a
        // body is destroyed before the queue is read.
        a.selfValue = slots[slotA].userValue;
        a.otherValue = slots[slotB].userValue;
        // Each contact gives two events, one seen from each side, so a reader needs to look at
        // self alone.
        ContactEvent b = a;
        std::swap(b.self, b.other);
        std::swap(b.selfValue, b.otherValue);
        // Sensors have no contact manifold in Box2D, so trigger events keep the default point and
        // normal.
        if (a.kind == ContactKind::CollisionEnter) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            int count = std::max(1, contact->GetManifold()->pointCount);
            b2Vec2 point(0.0f, 0.0f);
            for (int i = 0; i < count; ++i) point += wm.points[i];
            // The mean of the contact points; a box resting flat on another has two, and the event
            // gets the middle.
            point *= 1.0f / static_cast<float>(count);
            // A contact that begins while the bodies already move apart is no impact: a ball
            // launched from where it rests on the floor would otherwise "land" at once.
            b2Body* bodyA = fa->GetBody();
            b2Body* bodyB = fb->GetBody();
            b2Vec2 relative =
                bodyB->GetLinearVelocityFromWorldPoint(point) - bodyA->GetLinearVelocityFromWorldPoint(point);
            // The normal runs from A to B, so a positive result means B is leaving. With floor A,
            // ball B and normal (0, 1), a ball moving at (0, 5) gives 5 and is skipped; one at (0,
            // -5) gives -5 and is recorded. Returning here drops both events.
            if (b2Dot(relative, wm.normal) > kSeparatingSpeed) return;
            // Box2D's normal points from A to B.
            a.point = b.point = FromB2(point);
            // Each side gets the normal that points towards itself: for a ball on a floor, the
            // ball's event has it pointing up.
            a.normal = FromB2(-wm.normal);
            b.normal = FromB2(wm.normal);
        }
        events.push_back(a);
        events.push_back(b);
    }

    // b2QueryCallback: one candidate collider of the circle cast.
    bool ReportFixture(b2Fixture* fixture) override {
        // Returning true tells Box2D to go on with the query, so a skipped collider does not end
        // the search.
        if (IsCollapsed(fixture) || (fixture->IsSensor() && !cast.includeTriggers)) return true;
        uint32_t slot = SlotOf(fixture->GetBody());
        if (!((cast.layerMask >> slots[slot].layer) & 1u)) return true;
        CastFixture(fixture, slot);
        return true;
    }

    void CastFixture(b2Fixture* fixture, uint32_t slot) {
        const b2Shape* shape = fixture->GetShape();
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        const bool isCircle = shape->GetType() == b2Shape::e_circle;
        // Box2D treats a circle as a point with a radius. Closest points are therefore measured to
        // its centre, and this radius later moves them out to the surface. A box is measured to
        // its real edge and needs no shift.
        const float shapeRadius = isCircle ? shape->m_radius : 0.0f;

        // Cheap rejection, and a short sweep: only the stretch of the ray near the collider is cast.
        b2AABB box;
        shape->ComputeAABB(&box, xf, 0);
        // Growing the box by the cast radius turns the moving circle into a moving point, which
        // can then be clipped as a ray.
        float grow = cast.radius + kCastMargin;
        float tEnter = 0.0f;
        float tExit = cast.maxDistance;
        if (!ClipRayToBox(cast.origin, cast.dir, box.lowerBound - b2Vec2(grow, grow),
                          box.upperBound + b2Vec2(grow, grow), tEnter, tExit)) {
            return;
        }

        b2DistanceProxy proxyA;
        // Child 0 is the whole shape, since circles and polygons have one child each.
        proxyA.Set(shape, 0);
        // Box2D's cast ends at the shapes' radii minus its polygon skin. A polygon's surface is its
        // core (the skin is Box2D's own), a circle's is its radius: give the circle the skin back.
        const b2Vec2 centre(0.0f, 0.0f);
        const float castRadius = isCircle ? cast.radius + b2_polygonRadius : cast.radius;
        const float radiusA = std::max(proxyA.m_radius, b2_polygonRadius);
        const float radiusB = std::max(castRadius, b2_polygonRadius);
        // The centre-to-core distance at which b2ShapeCast sees contact. With Box2D's default skin
        // of 0.01, a cast of radius 0.2 against a circle of 0.5 gives 0.5 + 0.21 - 0.01 = 0.7;
        // against a box it gives 0.01 + 0.2 - 0.01 = 0.2. Both are the true touching distance.
        const float sigma = std::max(b2_polygonRadius, radiusA + radiusB - b2_polygonRadius);

        Vector2 closest;
        float coreDistance = 0.0f;
        // Measures from a position of the cast centre to the collider's core and leaves the result
        // in closest and coreDistance. Later code relies on the latest call having been made for
        // the position it uses.
        auto measure = [&](Vector2 at) {
            b2DistanceInput in;
            in.proxyA = proxyA;
            in.proxyB.Set(&centre, 1, 0.0f);
            in.transformA = xf;
            in.transformB.Set(ToB2(at), 0.0f);
            // Radii are left out here because sigma already accounts for them.
            in.useRadii = false;
            b2SimplexCache cache;
            // b2Distance reads the cache as a starting guess, so it must be marked empty for a
            // fresh search.
            cache.count = 0;
            b2DistanceOutput out;
            b2Distance(&out, &cache, &in);
            closest = FromB2(out.pointA);
            coreDistance = out.distance;
        };

        CastHit hit;
        hit.body = IdOf(slot);
        hit.userValue = slots[slot].userValue;
        // The mask removes the collapsed bit and leaves the plain collider number.
        hit.collider = static_cast<int>(fixture->GetUserData().pointer & kColliderNumberMask);
        hit.isTrigger = fixture->IsSensor();

        // The clipped range starts at 0, so this holds when the cast begins inside the grown box.
        // Farther colliders skip the extra measurement.
        if (tEnter <= 0.0f) {
            // The circle may already touch the collider where it starts.
            measure(cast.origin);
            // Uses the sweep's own tolerance, so a start this close counts as a hit at distance 0.
            if (coreDistance <= sigma + kCastTolerance) {
                hit.centroid = cast.origin;
                hit.distance = 0.0f;
                // With the centre on or inside the core there is no direction to normalise, and
                // dividing would blow up.
                if (coreDistance > 1e-6f) {
                    hit.normal = (cast.origin - closest) * (1.0f / coreDistance);
                } else {
                    hit.normal = cast.dir * -1.0f;  // centre inside the collider: no better answer
                }
                hit.point = closest + hit.normal * shapeRadius;
                hits.push_back(hit);
                return;
            }
            tEnter = 0.0f;
        }

        // The added margin keeps the sweep from ending right at the contact. It may carry the
        // result past the allowed distance, which is checked after the refinement.
        const float length = tExit - tEnter + kCastMargin;
        const Vector2 start = cast.origin + cast.dir * tEnter;
        b2ShapeCastInput in;
        in.proxyA = proxyA;
        // The moving circle is a single point with a radius, the form Box2D's cast takes for its
        // second shape.
        in.proxyB.Set(&centre, 1, castRadius);
        in.transformA = xf;
        in.transformB.Set(ToB2(start), 0.0f);
        in.translationB = ToB2(cast.dir * length);
        b2ShapeCastOutput out;
        if (!b2ShapeCast(&out, &in)) return;

        // Lambda is a fraction of the swept stretch, not of the whole ray. A cast of radius 0.5
        // from (0, 0) along (1, 0) at a circle of radius 1 at (5, 0) enters at 3.4 and sweeps 3.3;
        // lambda near 0.03 gives about 3.5.
        float t = tEnter + out.lambda * length;
        Vector2 at = cast.origin + cast.dir * t;
        // Box2D stops up to kCastTolerance short; a few Newton steps on the gap close it. The gap
        // is convex along the ray, so each step lands at or before the contact, never past it.
        for (int i = 0; i < 4; ++i) {
            measure(at);
            float gap = coreDistance - sigma;
            if (gap <= 1e-6f || coreDistance <= 1e-6f) break;
            Vector2 n = (at - closest) * (1.0f / coreDistance);
            // How much gap closes per unit of travel. A gap of 0.002 with an approach of 0.5 needs
            // 0.004 more travel.
            float approach = -Dot(n, cast.dir);
            // On a grazing path the gap hardly closes, and dividing by so small a number would
            // throw the position far along the ray.
            if (approach <= 1e-3f) break;
            t += gap / approach;
            at = cast.origin + cast.dir * t;
        }
        // The last pass may have moved the circle after measuring, and the normal and point below
        // must belong to its final place.
        measure(at);
        if (t > cast.maxDistance) return;

        hit.centroid = at;
        hit.distance = t;
        hit.normal = coreDistance > 1e-6f ? (at - closest) * (1.0f / coreDistance) : cast.dir * -1.0f;
        // In the example above the centre stops at (3.5, 0), the normal is (-1, 0) and the point
        // is 5 - 1 = 4 along x.
        hit.point = closest + hit.normal * shapeRadius;
        hits.push_back(hit);
    }
};

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr can delete Impl only where its full type is known.
PhysicsWorld::~PhysicsWorld() = default;

BodyId PhysicsWorld::CreateBody(const BodyDef& def) {
    Impl& w = *m_impl;
    if (!IsFinite(def.position) || !IsFinite(def.velocity) || !IsFinite(def.angleDegrees)) {
        LogError("PhysicsWorld::CreateBody: position, angle and velocity must be finite numbers");
        return {};
    }
    int layer = def.layer;
    if (!Impl::LayerInRange(layer)) {
        LogError("PhysicsWorld::CreateBody: layer " + std::to_string(layer) + " is outside 0.." +
                 std::to_string(kMaxLayers - 1) + "; using layer 0");
        layer = 0;
    }
    w.UseLayer(layer);
    uint32_t slot;
    if (!w.freeSlots.empty()) {
        slot = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(w.slots.size());
        w.slots.emplace_back();
    }
    b2BodyDef bd;
    bd.type = ToB2(def.type);
    bd.position = ToB2(def.position);
    bd.angle = def.angleDegrees * kDegToRad;
    bd.linearVelocity = ToB2(def.velocity);
    bd.bullet = def.bullet;
    bd.enabled = def.enabled;
    bd.fixedRotation = def.fixedRotation;
    bd.allowSleep = false;
    bd.userData.pointer = slot;
    Impl::Slot& s = w.slots[slot];
    s.body = w.world.CreateBody(&bd);
    s.userValue = def.userValue;
    s.layer = static_cast<uint8_t>(layer);
    s.colliderCount = 0;
    ++w.liveBodies;
    return w.IdOf(slot);
}

void PhysicsWorld::DestroyBody(BodyId id) {
    Impl& w = *m_impl;
    Impl::Slot* slot = w.Resolve(id, "DestroyBody");
    if (!slot) return;
    // Box2D frees the body's fixtures and contacts with it. Events already queued keep their
    // copies of the handles and user values.
    w.world.DestroyBody(slot->body);
    slot->body = nullptr;
    slot->userValue = 0;
    --w.liveBodies;
    // A slot whose generation is used up is retired, so an old handle can never name a new body.
    if (slot->generation == kLastGeneration) return;
    ++slot->generation;
    // Turns the handle's index, which counts from 1, back into a slot number.
    w.freeSlots.push_back(id.index - 1);
}

// Makes the same checks as Resolve but without the report, so it is the way to ask about a handle
// that may be dead.
bool PhysicsWorld::IsAlive(BodyId id) const {
    const Impl& w = *m_impl;
    if (id.index == 0 || id.index > w.slots.size()) return false;
    const Impl::Slot& slot = w.slots[id.index - 1];
    return slot.body != nullptr && slot.generation == id.generation;
}

int PhysicsWorld::BodyCount() const { return m_impl->liveBodies; }

bool PhysicsWorld::AddCircle(BodyId id, float radius, Vector2 offset, bool isTrigger) {
    if (!IsValidSize(radius) || !IsFinite(offset)) {
        LogError("PhysicsWorld::AddCircle: radius must be 0 or more and finite, offset finite (radius " +
                 std::to_string(radius) + ")");
        return false;
    }
    b2CircleShape shape;
    // Radius 0 still makes a fixture, at the minimum size and marked as collapsed, so
    // SetCircleRadius can bring it back later.
    shape.m_radius = std::max(radius, kMinShapeSize);
    shape.m_p = ToB2(offset);
    return m_impl->AddFixture("AddCircle", id, shape, isTrigger, radius < kMinShapeSize);
}

bool PhysicsWorld::AddBox(BodyId id, float halfWidth, float halfHeight, Vector2 offset, bool isTrigger) {
    if (!IsValidSize(halfWidth) || !IsValidSize(halfHeight) || !IsFinite(offset)) {
        LogError("PhysicsWorld::AddBox: half sizes must be 0 or more and finite, offset finite (" +
                 std::to_string(halfWidth) + " x " + std::to_string(halfHeight) + ")");
        return false;
    }
    b2PolygonShape shape;
    shape.SetAsBox(std::max(halfWidth, kMinShapeSize), std::max(halfHeight, kMinShapeSize), ToB2(offset),
                   0.0f);
    // One side below the minimum is enough, since a box without width or height has no area to
    // touch.
    bool collapsed = halfWidth < kMinShapeSize || halfHeight < kMinShapeSize;
    return m_impl->AddFixture("AddBox", id, shape, isTrigger, collapsed);
}

void PhysicsWorld::SetCircleRadius(BodyId id, float radius) {
    Impl& w = *m_impl;
    Impl::Slot* slot = w.Resolve(id, "SetCircleRadius");
    if (!slot) return;
    if (!IsValidSize(radius)) {
        LogError("PhysicsWorld::SetCircleRadius: radius must be 0 or more and finite, got " +
                 std::to_string(radius));
        return;
    }
    // Every circle on the body gets this radius; boxes are passed over and offsets stay. The
    // collapsed mark is set or cleared with each size, so growing from 0 makes the circle solid
    // again.
    for (b2Fixture* f = slot->body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() != b2Shape::e_circle) continue;
        f->GetShape()->m_radius = std::max(radius, kMinShapeSize);
        SetCollapsed(f, radius < kMinShapeSize);
    }
    // Comes after the loop, so that mass and contacts are worked out once from the final shapes.
    w.ShapesChanged(slot->body);
}

void PhysicsWorld::SetBoxSize(BodyId id, float halfWidth, float halfHeight) {
    Impl& w = *m_impl;
    Impl::Slot* slot = w.Resolve(id, "SetBoxSize");
    if (!slot) return;
    if (!IsValidSize(halfWidth) || !IsValidSize(halfHeight)) {
        LogError("PhysicsWorld::SetBoxSize: half sizes must be 0 or more and finite, got " +
                 std::to_string(halfWidth) + " x " + std::to_string(halfHeight));
        return;
    }
    for (b2Fixture* f = slot->body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() != b2Shape::e_polygon) continue;
        auto* box = static_cast<b2PolygonShape*>(f->GetShape());
        // The box is rebuilt around its current centre, so the offset given to AddBox survives a
        // resize. The angle is 0 as it was there.
        box->SetAsBox(std::max(halfWidth, kMinShapeSize), std::max(halfHeight, kMinShapeSize),
                      box->m_centroid, 0.0f);
        SetCollapsed(f, halfWidth < kMinShapeSize || halfHeight < kMinShapeSize);
    }
    w.ShapesChanged(slot->body);
}

void PhysicsWorld::SetLayer(BodyId id, int layer) {
    Impl& w = *m_impl;
    Impl::Slot* slot = w.Resolve(id, "SetLayer");
    if (!slot) return;
    if (!Impl::LayerInRange(layer)) {
        LogError("PhysicsWorld::SetLayer: layer " + std::to_string(layer) + " is outside 0.." +
                 std::to_string(kMaxLayers - 1) + "; the body keeps layer " + std::to_string(slot->layer));
        return;
    }
    if (slot->layer == layer) return;
    w.UseLayer(layer);
    slot->layer = static_cast<uint8_t>(layer);
    w.RefilterBody(slot->body);
}

int PhysicsWorld::GetLayer(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "GetLayer");
    return slot ? slot->layer : 0;
}

void PhysicsWorld::SetLayerCollision(int layerA, int layerB, bool collide) {
    Impl& w = *m_impl;
    if (!Impl::LayerInRange(layerA) || !Impl::LayerInRange(layerB)) {
        LogError("PhysicsWorld::SetLayerCollision: layers " + std::to_string(layerA) + " and " +
                 std::to_string(layerB) + " must lie in 0.." + std::to_string(kMaxLayers - 1));
        return;
    }
    // The matrix is symmetric, so one lookup tells whether both directions already have this
    // setting.
    if (GetLayerCollision(layerA, layerB) == collide) return;
    uint32_t bitA = 1u << layerA;
    uint32_t bitB = 1u << layerB;
    if (collide) {
        // Both rows change together. Turning off layers 3 and 5 clears bit 5 in row 3 and bit 3 in
        // row 5; for a layer with itself both lines touch the same bit.
        w.matrix[layerA] |= bitB;
        w.matrix[layerB] |= bitA;
    } else {
        w.matrix[layerA] &= ~bitB;
        w.matrix[layerB] &= ~bitA;
    }
    // Pairs that already touch were allowed by the old matrix. Bodies on either layer are filtered
    // again so the change reaches them too.
    for (b2Body* b = w.world.GetBodyList(); b; b = b->GetNext()) {
        int layer = w.slots[Impl::SlotOf(b)].layer;
        if (layer == layerA || layer == layerB) w.RefilterBody(b);
    }
}

bool PhysicsWorld::GetLayerCollision(int layerA, int layerB) const {
    if (!Impl::LayerInRange(layerA) || !Impl::LayerInRange(layerB)) return false;
    return (m_impl->matrix[layerA] >> layerB) & 1u;
}

void PhysicsWorld::SetEnabled(BodyId id, bool enabled) {
    // Switching a body off takes its fixtures out of the broad phase and ends its contacts, so
    // casts miss it as well. Contacts found after it is switched on begin anew and are reported
    // again.
    if (Impl::Slot* slot = m_impl->Resolve(id, "SetEnabled")) slot->body->SetEnabled(enabled);
}

bool PhysicsWorld::IsEnabled(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "IsEnabled");
    return slot && slot->body->IsEnabled();
}

void PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
    if (Impl::Slot* slot = m_impl->Resolve(id, "SetKinematic")) {
        // Turning this off makes the body dynamic whatever it was before, a static one included.
        slot->body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    }
}

bool PhysicsWorld::IsKinematic(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "IsKinematic");
    return slot && slot->body->GetType() == b2_kinematicBody;
}

void PhysicsWorld::SetBodyType(BodyId id, BodyType type) {
    if (Impl::Slot* slot = m_impl->Resolve(id, "SetBodyType")) slot->body->SetType(ToB2(type));
}

BodyType PhysicsWorld::GetBodyType(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "GetBodyType");
    return slot ? FromB2(slot->body->GetType()) : BodyType::Static;
}

void PhysicsWorld::SetBullet(BodyId id, bool bullet) {
    if (Impl::Slot* slot = m_impl->Resolve(id, "SetBullet")) slot->body->SetBullet(bullet);
}

void PhysicsWorld::SetPosition(BodyId id, Vector2 position) {
    Impl::Slot* slot = m_impl->Resolve(id, "SetPosition");
    if (!slot) return;
    if (!IsFinite(position)) {
        LogError("PhysicsWorld::SetPosition: position must be finite");
        return;
    }
    slot->body->SetTransform(ToB2(position), slot->body->GetAngle());
}

Vector2 PhysicsWorld::GetPosition(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "GetPosition");
    return slot ? FromB2(slot->body->GetPosition()) : Vector2{};
}

void PhysicsWorld::SetTransform(BodyId id, Vector2 position, float angleDegrees) {
    Impl::Slot* slot = m_impl->Resolve(id, "SetTransform");
    if (!slot) return;
    if (!IsFinite(position) || !IsFinite(angleDegrees)) {
        LogError("PhysicsWorld::SetTransform: position and angle must be finite");
        return;
    }
    // Callers use degrees and Box2D uses radians; GetAngle converts back.
    slot->body->SetTransform(ToB2(position), angleDegrees * kDegToRad);
}

float PhysicsWorld::GetAngle(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "GetAngle");
    return slot ? slot->body->GetAngle() * kRadToDeg : 0.0f;
}

void PhysicsWorld::SetVelocity(BodyId id, Vector2 velocity) {
    Impl::Slot* slot = m_impl->Resolve(id, "SetVelocity");
    if (!slot) return;
    if (!IsFinite(velocity)) {
        LogError("PhysicsWorld::SetVelocity: velocity must be finite");
        return;
    }
    // Box2D ignores a velocity given to a static body.
    slot->body->SetLinearVelocity(ToB2(velocity));
}

Vector2 PhysicsWorld::GetVelocity(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "GetVelocity");
    return slot ? FromB2(slot->body->GetLinearVelocity()) : Vector2{};
}

void PhysicsWorld::SetUserValue(BodyId id, uint64_t value) {
    // Applies to later events and casts; events already queued keep the value they copied.
    if (Impl::Slot* slot = m_impl->Resolve(id, "SetUserValue")) slot->userValue = value;
}

uint64_t PhysicsWorld::GetUserValue(BodyId id) const {
    const Impl::Slot* slot = m_impl->Resolve(id, "GetUserValue");
    return slot ? slot->userValue : 0;
}

void PhysicsWorld::Step(float dt) {
    Impl& w = *m_impl;
    // Cleared before dt is checked, so a refused step leaves no contacts from the step before to
    // be delivered twice.
    w.events.clear();
    // Written as a negation so that a dt that is not a number fails too.
    if (!(dt >= 0.0f) || !IsFinite(dt)) {
        LogError("PhysicsWorld::Step: the step must be a finite time of 0 or more, got " +
                 std::to_string(dt));
        return;
    }
    w.world.Step(dt, kVelocityIterations, kPositionIterations);
}

const std::vector<ContactEvent>& PhysicsWorld::Events() const { return m_impl->events; }

std::span<const CastHit> PhysicsWorld::CircleCast(Vector2 origin, float radius, Vector2 direction,
                                                  float maxDistance, uint32_t layerMask,
                                                  bool includeTriggers) {
    Impl& w = *m_impl;
    w.hits.clear();
    float length = direction.Length();
    // The negated comparisons also refuse values that are not numbers. An infinite distance is
    // accepted, as it is cut down below.
    if (!IsFinite(origin) || !IsFinite(direction) || !(length > 1e-6f) || !(radius >= 0.0f) ||
        !IsFinite(radius) || std::isnan(maxDistance) || maxDistance < 0.0f) {
        LogError(
            "PhysicsWorld::CircleCast: needs a finite origin, a radius of 0 or more, a direction that is "
            "not zero and a distance of 0 or more");
        return {};
    }
    maxDistance = std::min(maxDistance, kMaxCastDistance);
    w.cast.origin = origin;
    // With a direction of length 1, positions along the ray are distances in world units: (3, 4)
    // becomes (0.6, 0.8).
    w.cast.dir = direction * (1.0f / length);
    w.cast.radius = radius;
    w.cast.maxDistance = maxDistance;
    w.cast.layerMask = layerMask;
    w.cast.includeTriggers = includeTriggers;

    Vector2 end = origin + w.cast.dir * maxDistance;
    b2AABB sweep;
    // The box covers the circle at both ends and so everything between: radius 1 from (0, 0) to
    // (10, 0) gives (-1, -1) to (11, 1).
    sweep.lowerBound.Set(std::min(origin.x, end.x) - radius, std::min(origin.y, end.y) - radius);
    sweep.upperBound.Set(std::max(origin.x, end.x) + radius, std::max(origin.y, end.y) + radius);
    // Calls ReportFixture for each fixture whose broad-phase box overlaps the sweep. These are
    // candidates, and the exact test follows there.
    w.world.QueryAABB(&w, sweep);

    std::sort(w.hits.begin(), w.hits.end(), [](const CastHit& a, const CastHit& b) {
        // The query's order depends on Box2D's tree, so equal distances are settled by body and
        // then collider to keep results repeatable.
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.body.index != b.body.index) return a.body.index < b.body.index;
        return a.collider < b.collider;
    });
    // The span looks into the shared hit list, so the next CircleCast overwrites it; callers must
    // copy what they want to keep.
    return {w.hits.data(), w.hits.size()};
}

int PhysicsWorld::DeadHandleCount() const { return m_impl->deadHandles; }

}  // namespace velk

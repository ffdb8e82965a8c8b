// Keeps bodies and objects in step, and delivers contacts after the step.
#include "platform/physics/Physics2D.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Scene.h"

namespace velk {

PhysicsWorld* Physics2D::s_world = nullptr;
std::vector<Collider2D*> Physics2D::s_colliders;
std::vector<RaycastHit2D> Physics2D::s_hits;

void Physics2D::SetWorld(PhysicsWorld* world) {
    s_world = world;
    s_colliders.clear();
    s_hits.clear();
    s_hits.reserve(256);
}

void Physics2D::Register(Collider2D* c) {
    if (std::find(s_colliders.begin(), s_colliders.end(), c) == s_colliders.end()) s_colliders.push_back(c);
}

void Physics2D::Unregister(Collider2D* c) {
    auto it = std::find(s_colliders.begin(), s_colliders.end(), c);
    if (it != s_colliders.end()) s_colliders.erase(it);
}

std::span<const RaycastHit2D> Physics2D::CircleCastAll(Vector2 origin, float radius, Vector2 direction,
                                                       float distance, uint32_t layerMask) {
    s_hits.clear();
    if (!s_world) return {};
    for (Collider2D* c : s_colliders) {
        if (c->body().IsNone()) c->SyncBeforeStep();
    }
    Scene* scene = Scene::Current();
    auto hits = s_world->CircleCast(origin, radius, direction, distance, layerMask, true);
    for (const CastHit& h : hits) {
        Object* o = scene ? scene->Resolve(UnpackRef(h.userValue)) : nullptr;
        if (!o) continue;
        s_hits.push_back({o, h.centroid, h.point, h.normal, h.distance});
    }
    return s_hits;
}

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (s_world) s_world->SetLayerCollision(a, b, !ignore);
}

void Physics2D::SyncBeforeStep() {
    for (Collider2D* c : s_colliders) c->SyncBeforeStep();
}

void Physics2D::SyncAfterStep() {
    for (Collider2D* c : s_colliders) c->SyncAfterStep();
}

void Physics2D::DeliverContacts(Scene& scene) {
    if (!s_world) return;
    const auto& events = s_world->Events();
    // Handlers may step nothing, but they may destroy bodies: index, and re-check each event.
    for (size_t i = 0; i < events.size(); ++i) {
        ContactEvent e = events[i];
        Object* self = scene.Resolve(UnpackRef(e.selfValue));
        Object* other = scene.Resolve(UnpackRef(e.otherValue));
        if (!self || !other || !self->activeInHierarchy() || !other->activeInHierarchy()) continue;
        scene.DeliverContact(self, other, e.kind != ContactKind::CollisionEnter);
    }
}

void Rigidbody2D::SetVelocity(Vector2 v) {
    m_pendingVelocity = v;
    if (m_collider && Physics2D::World() && !m_collider->body().IsNone()) {
        Physics2D::World()->SetVelocity(m_collider->body(), v);
    }
}

Vector2 Rigidbody2D::velocity() const {
    if (m_collider && Physics2D::World() && !m_collider->body().IsNone()) {
        return Physics2D::World()->GetVelocity(m_collider->body());
    }
    return m_pendingVelocity;
}

void Rigidbody2D::SetKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (m_collider && Physics2D::World() && !m_collider->body().IsNone()) {
        Physics2D::World()->SetKinematic(m_collider->body(), kinematic);
    }
}

void Collider2D::CreateBody() {
    PhysicsWorld* world = Physics2D::World();
    if (!world || !m_body.IsNone()) return;
    Object* o = gameObject();
    m_rigidbody = o->GetComponent<Rigidbody2D>();
    BodyDef def;
    def.type = m_rigidbody ? (m_rigidbody->isKinematic ? BodyType::Kinematic : BodyType::Dynamic)
                           : BodyType::Static;
    Vector3 p = o->position();
    def.position = {p.x, p.y};
    def.angleDegrees = o->worldAngle();
    def.userValue = Physics2D::PackRef(o->ref());
    def.layer = o->layer();
    def.bullet = m_rigidbody != nullptr;
    def.fixedRotation = true;
    if (m_rigidbody) def.velocity = m_rigidbody->m_pendingVelocity;
    m_body = world->CreateBody(def);
    m_lastScale = o->lossyScale();
    AddShape(*world, m_lastScale);
    m_lastPosition = def.position;
    m_lastAngle = def.angleDegrees;
    m_lastLayer = def.layer;
    m_lastKinematic = m_rigidbody && m_rigidbody->isKinematic;
    m_dirtyShape = false;
    if (m_rigidbody) m_rigidbody->m_collider = this;
}

void Collider2D::OnEnable() {
    if (!Physics2D::World()) return;
    if (m_body.IsNone()) {
        // The body is made at the next step or cast, so that the settings the scene gives the
        // collider right after adding it (size, offset, trigger) are the body's.
    } else {
        // Back from the pool: the body jumps to where the object is now.
        Object* o = gameObject();
        Vector3 p = o->position();
        Physics2D::World()->SetTransform(m_body, {p.x, p.y}, o->worldAngle());
        m_lastPosition = {p.x, p.y};
        Physics2D::World()->SetEnabled(m_body, true);
    }
    Physics2D::Register(this);
}

void Collider2D::OnDisable() {
    if (Physics2D::World() && !m_body.IsNone()) Physics2D::World()->SetEnabled(m_body, false);
    Physics2D::Unregister(this);
}

void Collider2D::OnDestroy() {
    Physics2D::Unregister(this);
    if (Physics2D::World() && !m_body.IsNone() && Physics2D::World()->IsAlive(m_body)) {
        Physics2D::World()->DestroyBody(m_body);
    }
    m_body = {};
}

void Collider2D::Refresh() { m_dirtyShape = true; }

void Collider2D::SyncBeforeStep() {
    PhysicsWorld* world = Physics2D::World();
    if (!world) return;
    if (m_body.IsNone()) {
        CreateBody();
        return;
    }
    Object* o = gameObject();
    Vector3 p = o->position();
    float angle = o->worldAngle();
    // The object was moved by the game since the last step: the body follows it.
    if (p.x != m_lastPosition.x || p.y != m_lastPosition.y || angle != m_lastAngle) {
        world->SetTransform(m_body, {p.x, p.y}, angle);
        m_lastPosition = {p.x, p.y};
        m_lastAngle = angle;
    }
    if (o->layer() != m_lastLayer) {
        world->SetLayer(m_body, o->layer());
        m_lastLayer = o->layer();
    }
    bool kinematic = m_rigidbody && m_rigidbody->isKinematic;
    if (m_rigidbody && kinematic != m_lastKinematic) {
        world->SetKinematic(m_body, kinematic);
        m_lastKinematic = kinematic;
    }
    Vector3 scale = o->lossyScale();
    if (m_dirtyShape || scale.x != m_lastScale.x || scale.y != m_lastScale.y) {
        ResizeShape(*world, scale);
        m_lastScale = scale;
        m_dirtyShape = false;
    }
}

void Collider2D::SyncAfterStep() {
    PhysicsWorld* world = Physics2D::World();
    if (!world || m_body.IsNone() || !m_rigidbody) return;
    Vector2 p = world->GetPosition(m_body);
    if (p.x == m_lastPosition.x && p.y == m_lastPosition.y) return;
    Object* o = gameObject();
    o->SetPosition({p.x, p.y, o->worldZ()});
    m_lastPosition = p;
}

namespace {
float AbsMax(Vector3 s) { return std::max(std::fabs(s.x), std::fabs(s.y)); }
}  // namespace

void CircleCollider2D::AddShape(PhysicsWorld& world, Vector3 scale) {
    world.AddCircle(body(), radius * AbsMax(scale), offset, isTrigger);
}
void CircleCollider2D::ResizeShape(PhysicsWorld& world, Vector3 scale) {
    world.SetCircleRadius(body(), radius * AbsMax(scale));
}
void BoxCollider2D::AddShape(PhysicsWorld& world, Vector3 scale) {
    world.AddBox(body(), size.x * 0.5f * std::fabs(scale.x), size.y * 0.5f * std::fabs(scale.y), offset,
                 isTrigger);
}
void BoxCollider2D::ResizeShape(PhysicsWorld& world, Vector3 scale) {
    world.SetBoxSize(body(), size.x * 0.5f * std::fabs(scale.x), size.y * 0.5f * std::fabs(scale.y));
}

}  // namespace velk

// Scene objects: hierarchy, activation and transforms.
#include "platform/core/Object.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/Scene.h"

namespace velk {

Object* ObjectRef::Get() const {
    if (index == 0) return nullptr;
    Scene* scene = Scene::Current();
    return scene ? scene->Resolve(*this) : nullptr;
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    if (m_object && m_object->scene()) {
        m_object->scene()->SetComponentEnabled(this, enabled);
    } else {
        m_enabled = enabled;
    }
}

bool Component::isActiveAndEnabled() const { return m_enabled && m_object && m_object->activeInHierarchy(); }

void Component::StartRoutine(Routine routine) {
    assert(m_object && "StartRoutine needs a component attached to an object");
    m_object->scene()->StartRoutine(this, std::move(routine));
}
void Component::StopAllRoutines() {
    if (m_object) m_object->scene()->StopRoutines(this);
}
void Component::Invoke(const std::string& name, float delay, std::function<void()> call) {
    assert(m_object && "Invoke needs a component attached to an object");
    m_object->scene()->Invoke(this, name, delay, std::move(call));
}
void Component::CancelInvoke(const std::string& name) {
    if (m_object) m_object->scene()->CancelInvoke(this, name);
}
bool Component::IsInvoking(const std::string& name) const {
    return m_object && m_object->scene()->IsInvoking(this, name);
}

void Object::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->m_object = this;
    m_components.push_back(std::move(component));
    if (m_scene) m_scene->OnComponentAttached(raw);
}

bool Object::ParentChainActive() const {
    if (m_template) return false;
    return m_parent ? m_parent->m_activeInHierarchy : true;
}

void Object::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    bool now = active && ParentChainActive() && !m_template;
    if (now != m_activeInHierarchy && m_scene) m_scene->ActivationChanged(this, now);
}

void Object::SetLayer(int layer) { m_layer = layer; }

void Object::SetLayerRecursively(int layer) {
    m_layer = layer;
    for (Object* c : m_children) c->SetLayerRecursively(layer);
}

void Object::SetParent(Object* parent) {
    if (parent == m_parent) return;
    assert(parent != this && "an object cannot be its own parent");
    auto& from = m_parent ? m_parent->m_children : m_scene->m_roots;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    m_parent = parent;
    auto& to = m_parent ? m_parent->m_children : m_scene->m_roots;
    to.push_back(this);
    TransformChanged();
    bool now = m_activeSelf && ParentChainActive();
    if (now != m_activeInHierarchy) m_scene->ActivationChanged(this, now);
}

Object* Object::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

Object* Object::Find(std::string_view path) const {
    const Object* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        const Object* next = nullptr;
        for (Object* c : at->m_children) {
            if (!c->m_destroyed && c->m_name == head) {
                next = c;
                break;
            }
        }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(at);
}

std::string Object::Path() const {
    if (!m_parent) return m_name;
    return m_parent->Path() + "/" + m_name;
}

// A value set again bit for bit changes nothing below it (the pool and the glides do that often).
void Object::SetLocalPosition(Vector3 p) {
    if (SameBits(p, m_localPosition)) return;
    m_localPosition = p;
    TransformChanged(kPositionStale);
}

void Object::SetLocalEulerAngles(Vector3 e) {
    if (SameBits(e, m_localEuler)) return;
    m_localEuler = e;
    TransformChanged(kPositionStale | kAngleStale);
}

void Object::SetLocalScale(Vector3 s) {
    if (SameBits(s, m_localScale)) return;
    m_localScale = s;
    TransformChanged(kPositionStale | kScaleStale);
}

void Object::TransformChanged(uint8_t stale) {
    m_stale |= stale;
    for (Object* c : m_children) c->TransformChanged(stale);
}

namespace {
// Local to parent: scale, then rotate about z, then translate.
// Most objects are not turned: skip the trigonometry for them.
void SinCos(float degrees, float* c, float* s) {
    if (degrees == 0) {
        *c = 1;
        *s = 0;
        return;
    }
    float a = degrees * kDegToRad;
    *c = std::cos(a);
    *s = std::sin(a);
}
Vector3 ToParent(const Object& o, Vector3 p) {
    Vector3 s = o.localScale();
    float c, sn;
    SinCos(o.localEulerAngles().z, &c, &sn);
    float x = p.x * s.x, y = p.y * s.y;
    return {x * c - y * sn + o.localPosition().x, x * sn + y * c + o.localPosition().y,
            p.z * s.z + o.localPosition().z};
}
Vector3 FromParent(const Object& o, Vector3 p) {
    Vector3 s = o.localScale();
    float c, sn;
    SinCos(-o.localEulerAngles().z, &c, &sn);
    float x = p.x - o.localPosition().x, y = p.y - o.localPosition().y;
    float rx = x * c - y * sn, ry = x * sn + y * c;
    auto div = [](float v, float d) { return d != 0 ? v / d : 0.0f; };
    return {div(rx, s.x), div(ry, s.y), div(p.z - o.localPosition().z, s.z)};
}
}  // namespace

Vector3 Object::TransformPoint(Vector3 local) const {
    Vector3 p = local;
    for (const Object* o = this; o; o = o->m_parent) p = ToParent(*o, p);
    return p;
}

Vector3 Object::InverseTransformPoint(Vector3 world) const {
    Vector3 p = m_parent ? m_parent->InverseTransformPoint(world) : world;
    return FromParent(*this, p);
}

void Object::SetPosition(Vector3 world) {
    SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(world) : world);
}

Vector3 Object::lossyScale() const {
    if (m_stale & kScaleStale) {
        Vector3 s = m_localScale;
        if (m_parent) {
            Vector3 p = m_parent->lossyScale();
            s = {s.x * p.x, s.y * p.y, s.z * p.z};
        }
        m_worldScale = s;
        m_stale &= ~kScaleStale;
    }
    return m_worldScale;
}

float Object::worldAngle() const {
    if (m_stale & kAngleStale) {
        m_worldAngle = m_localEuler.z + (m_parent ? m_parent->worldAngle() : 0.0f);
        m_stale &= ~kAngleStale;
    }
    return m_worldAngle;
}

float Object::worldZ() const {
    if (!(m_stale & kPositionStale)) return m_worldPosition.z;
    // The z of TransformPoint({0, 0, 0}), with the same operations in the same order.
    float z = 0;
    for (const Object* o = this; o; o = o->m_parent) z = z * o->m_localScale.z + o->m_localPosition.z;
    return z;
}

Object* CopyMap::Map(Object* original) const {
    for (auto& [from, to] : pairs) {
        if (from == original) return to;
    }
    return original;
}

ObjectRef CopyMap::Map(ObjectRef original) const {
    Object* o = original.Get();
    if (!o) return original;
    return Map(o)->ref();
}

}  // namespace velk

// Scene objects: a name, an active flag, a layer, a parent and a local transform, and components.
// Rotation is kept as Euler degrees; the play field and the UI are flat, so world transforms use
// the z angle and ignore x and y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace velk {

class Scene;
class Object;

// `c` as a T, or null. Each wanted type remembers which concrete component classes are one, so a
// look-up in steady play costs a probe of a small fixed table (no allocation, ever), not the walk of
// the class tree, with its name compares, that dynamic_cast makes each time.
template <class T>
T* ComponentAs(Component* c) {
    static_assert(std::is_base_of_v<Component, T>);
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        struct Known {
            const std::type_info* type;
            bool is;
        };
        constexpr size_t kSlots = 64;  // more classes than any wanted type meets; past it, cast each time
        static Known known[kSlots];
        const std::type_info* type = &typeid(*c);
        size_t slot = (reinterpret_cast<uintptr_t>(type) >> 4) % kSlots;
        for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
            if (known[slot].type == type) return known[slot].is ? static_cast<T*>(c) : nullptr;
            if (!known[slot].type) {
                known[slot] = {type, dynamic_cast<T*>(c) != nullptr};
                return known[slot].is ? static_cast<T*>(c) : nullptr;
            }
        }
        return dynamic_cast<T*>(c);
    }
}

// A handle that knows when its object is gone.
struct ObjectRef {
    uint32_t index = 0;
    uint32_t generation = 0;
    Object* Get() const;
    bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    bool operator==(const ObjectRef&) const = default;
};

class Object {
public:
    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);

    int layer() const { return m_layer; }
    void SetLayer(int layer);
    void SetLayerRecursively(int layer);

    Object* parent() const { return m_parent; }
    // Keeps the local transform (the world one moves with the new parent).
    void SetParent(Object* parent);
    int childCount() const { return static_cast<int>(m_children.size()); }
    Object* GetChild(int index) const;
    const std::vector<Object*>& children() const { return m_children; }
    // A descendant by a path of names joined by '/', or nullptr.
    Object* Find(std::string_view path) const;
    std::string Path() const;

    Vector3 localPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 p);
    Vector3 localEulerAngles() const { return m_localEuler; }
    void SetLocalEulerAngles(Vector3 e);
    Vector3 localScale() const { return m_localScale; }
    void SetLocalScale(Vector3 s);

    // TransformPoint({0, 0, 0}), kept until a local transform on the way to the root changes.
    Vector3 position() const {
        if (m_stale & kPositionStale) {
            m_worldPosition = TransformPoint({0, 0, 0});
            m_stale &= ~kPositionStale;
        }
        return m_worldPosition;
    }
    void SetPosition(Vector3 world);
    // Local point of this object to world, and back.
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 lossyScale() const;
    float worldAngle() const;  // z, degrees
    // The world z alone, as position() gives it, for what moves only in x and y.
    float worldZ() const;

    template <class T>
    T* GetComponent() const {
        for (auto& c : m_components) {
            if (c->m_destroyed) continue;
            if (auto* t = ComponentAs<T>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || m_activeInHierarchy) {
            if (T* t = GetComponent<T>()) return t;
        }
        for (Object* child : m_children) {
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !m_activeInHierarchy) return;
        for (auto& c : m_components) {
            if (c->m_destroyed) continue;
            if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
        }
        for (Object* child : m_children) child->GetComponentsInChildren(out, includeInactive);
    }
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        raw->m_hooks = HooksOf<T>();
        Attach(std::move(owned));
        return raw;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    ObjectRef ref() const { return {m_slot, m_generation}; }
    Scene* scene() const { return m_scene; }
    bool isTemplate() const { return m_template; }
    bool destroyed() const { return m_destroyed; }

private:
    friend class Scene;
    Object() = default;
    void Attach(std::unique_ptr<Component> component);
    void UpdateHierarchyActive(bool parentActive);
    bool ParentChainActive() const;
    // The world values above are asked for far more often than any local transform changes (every
    // collider every physics step, every trail every frame): each is kept, computed as before, until
    // a change on the way to the root marks this object and everything under it stale. A move
    // leaves angles and scales as they were, a turn or a resize moves what hangs below.
    static constexpr uint8_t kPositionStale = 1, kAngleStale = 2, kScaleStale = 4, kAllStale = 7;
    void TransformChanged(uint8_t stale = kAllStale);
    template <class T>
    static bool SameBits(const T& a, const T& b) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    std::string m_name;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_template = false;   // part of a template tree: never active, never walked
    bool m_destroyed = false;  // marked; gone at the end of the frame
    bool m_keepOnReload = false;
    int m_layer = 0;
    Object* m_parent = nullptr;
    std::vector<Object*> m_children;
    Vector3 m_localPosition{0, 0, 0};
    Vector3 m_localEuler{0, 0, 0};
    Vector3 m_localScale{1, 1, 1};
    mutable uint8_t m_stale = kAllStale;
    mutable float m_worldAngle = 0;
    mutable Vector3 m_worldPosition{0, 0, 0};
    mutable Vector3 m_worldScale{1, 1, 1};
    std::vector<std::unique_ptr<Component>> m_components;
    Scene* m_scene = nullptr;
    uint32_t m_slot = 0;
    uint32_t m_generation = 0;
};

// Maps each object of a template tree to its copy, for components' references.
class CopyMap {
public:
    Object* Map(Object* original) const;
    ObjectRef Map(ObjectRef original) const;
    template <class T>
    T* MapComponent(T* original) const {
        if (!original) return nullptr;
        Object* o = Map(original->gameObject());
        if (!o || o == original->gameObject()) return original;
        const auto& src = original->gameObject()->components();
        const auto& dst = o->components();
        for (size_t i = 0; i < src.size() && i < dst.size(); ++i) {
            if (src[i].get() == original) return static_cast<T*>(dst[i].get());
        }
        return original;
    }
    std::vector<std::pair<const Object*, Object*>> pairs;
};

}  // namespace velk

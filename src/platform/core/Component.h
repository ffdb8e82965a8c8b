// The base of every scene component, and the lifecycle the engine guarantees.
//
// Hooks, in the order the engine calls them:
//   Awake()        once, when the component is created on an active object, or when its object
//                  first becomes active in the hierarchy. May touch anything.
//   OnEnable()     each time it becomes enabled and active in the hierarchy (after Awake).
//   Start()        once, before its first Update, only while enabled and active.
//   FixedUpdate()  every physics step (0.02 s of game time), before the physics world steps.
//   OnCollisionEnter(other) / OnTriggerEnter(other)
//                  after the physics step that began the contact; bodies may be changed here.
//   Update()       every frame, while enabled and active.
//   LateUpdate()   every frame, after every Update.
//   OnDisable()    when it stops being enabled and active (also before destruction).
//   OnDestroy()    when its object is destroyed, at the end of the frame.
// Routines and scheduled calls die with the component; routines also stop when the object is
// deactivated, as scheduled calls do not.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/Routine.h"

namespace velk {

class Object;
class Scene;
class StateWriter;
class CopyMap;

class Component {
public:
    virtual ~Component() = default;

    Object* gameObject() const { return m_object; }
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnCollisionEnter(Object* /*other*/) {}
    virtual void OnTriggerEnter(Object* /*other*/) {}
    virtual void OnDestroy() {}

    // Template copies: an independent copy of this component, then a chance to point references
    // into the copied tree instead of the template's.
    virtual std::unique_ptr<Component> Clone() const = 0;
    virtual void OnCopied(const CopyMap& /*map*/) {}

    // Buttons bound by the scene reach their handler by name; false when the name is not one of ours.
    virtual bool CallHandler(std::string_view /*handler*/, const std::string& /*arg*/) { return false; }

    // The dump: a controller names its section and writes the fields the design names.
    virtual const char* StateName() const { return nullptr; }
    virtual void WriteState(StateWriter& /*out*/) const {}

    // Starts a routine now; it runs until its first wait.
    void StartRoutine(Routine routine);
    void StopAllRoutines();
    // A call scheduled by name after `delay` seconds of game time.
    void Invoke(const std::string& name, float delay, std::function<void()> call);
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;

private:
    friend class Object;
    friend class Scene;
    Object* m_object = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enableCalled = false;  // OnEnable was the last of OnEnable/OnDisable
    bool m_destroyed = false;
    bool m_startQueued = false;  // in the scene's queue of components waiting for Start
    uint8_t m_hooks = kAllHooks;  // the per-frame hooks its class overrides; the scene walks only those
    uint32_t m_order = 0;  // creation order: the order of every per-frame walk

  public:
    // The per-frame hooks, and the contact hooks (OnCollisionEnter or OnTriggerEnter), as bits of m_hooks.
    static constexpr uint8_t kFixedUpdateHook = 1, kUpdateHook = 2, kLateUpdateHook = 4, kContactHook = 8;
    static constexpr uint8_t kAllHooks = kFixedUpdateHook | kUpdateHook | kLateUpdateHook | kContactHook;
};

// The hooks class T (or a class between it and Component) declares: a hook it does not declare
// names Component's own, empty one.
template <class T>
constexpr uint8_t HooksOf() {
    uint8_t hooks = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
        hooks |= Component::kFixedUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
        hooks |= Component::kUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        hooks |= Component::kLateUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(Object*)> ||
                  !std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Object*)>)
        hooks |= Component::kContactHook;
    return hooks;
}

// Derive components from Behaviour<T> so copying a template copies them.
template <class T>
class Behaviour : public Component {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
};

}  // namespace velk

// The scene: every object and component, the per-frame walks, routines and scheduled calls,
// destruction at the end of the frame, templates kept out of play, and reloading from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace velk {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene* Current() { return s_current; }
    static void SetCurrent(Scene* scene) { s_current = scene; }

    Object* CreateObject(std::string name, Object* parent = nullptr);
    // A template is an object tree kept out of play: never active, never walked, only copied.
    Object* CreateTemplate(std::string name);
    // An independent copy of `original`'s tree under `parent` (or at the root), its components
    // copied. The copy is in play even when the original is a template.
    Object* Instantiate(const Object* original, Object* parent = nullptr);
    // Marks the object and its children; they disappear at the end of the frame.
    void Destroy(Object* object);
    // Survives a reload (the object pool's objects do not need it: a reload clears them).
    void KeepOnReload(Object* object);

    // The builder authors the scene; Reload destroys what is not kept and calls it again at the
    // end of the frame in which it was asked.
    void SetBuilder(std::function<void(Scene&)> builder) { m_builder = std::move(builder); }
    void Build();
    void RequestReload() { m_reloadRequested = true; }
    bool reloadRequested() const { return m_reloadRequested; }

    const std::vector<Object*>& roots() const { return m_roots; }
    Object* FindRoot(std::string_view name) const;
    // A path from the root, names joined by '/'.
    Object* Find(std::string_view path) const;
    Object* Resolve(ObjectRef ref) const;
    // Every live object, depth first from the roots; templates excluded unless asked.
    void Walk(const std::function<void(Object*, int depth)>& visit, bool includeTemplates = false) const;

    // Phases of the frame, in the engine's order.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunRoutines();         // routines waiting a frame, seconds or a condition; scheduled calls
    void RunEndOfFrame();       // end-of-frame routines, then destruction, then a requested reload

    // Calls `fn` on every live, enabled, active component of `object` (contacts, messages).
    void ForEachActiveComponent(Object* object, const std::function<void(Component*)>& fn);
    // A contact after the physics step, to `self`'s live, enabled, active components that listen
    // for contacts, in their order on the object.
    void DeliverContact(Object* self, Object* other, bool trigger);

    // Engine-internal: used by Object and Component.
    void OnComponentAttached(Component* component);
    void ActivationChanged(Object* object, bool active);
    void StartRoutine(Component* owner, Routine routine);
    void StopRoutines(Component* owner);
    void Invoke(Component* owner, const std::string& name, float delay, std::function<void()> call);
    void CancelInvoke(Component* owner, const std::string& name);
    bool IsInvoking(const Component* owner, const std::string& name) const;
    void SetComponentEnabled(Component* component, bool enabled);

    size_t objectCount() const { return m_liveObjects; }

    // Hooks the engine layers hang on: physics bodies follow objects, renderers register.
    std::function<void(Object*)> onObjectDestroyed;

private:
    struct Slot {
        std::unique_ptr<Object> object;
        uint32_t generation = 1;
    };
    struct RoutineEntry {
        Component* owner;
        Routine::Handle handle;
    };
    // A component in a per-hook walk, keyed by its creation order so that its entry is found by
    // binary search when it is destroyed.
    struct HookEntry {
        uint32_t order;
        Component* component;  // nullptr once destroyed
        // Cleared when a walk finds the component unable to run (not started, disabled, inactive),
        // set again by every way back to running: a walk skips the pool's sleeping components
        // without reaching into them.
        bool mayRun = true;
    };
    struct InvokeEntry {
        Component* owner;
        std::string name;
        double due;
        uint64_t order;
        std::function<void()> call;
    };

    Object* NewObject(std::string name, Object* parent, bool isTemplate);
    Object* CopyTree(const Object* original, Object* parent, CopyMap& map);
    void Activate(Object* object);
    void Deactivate(Object* object);
    void AwakeAndEnable(Component* c);
    void DisableComponent(Component* c);
    void DestroyNow(Object* object);
    void Remove(Object* object);
    bool StepRoutine(RoutineEntry& entry, bool endOfFrame);
    template <class Fn>
    void ForEachComponent(std::vector<HookEntry>& list, Fn&& fn);
    // Files a component that has just been given its order into the walks of its hooks.
    void AddToWalks(Component* c);
    void RemoveFromWalks(Component* c);
    // The component may run again (started, enabled or activated): its walks look at it again.
    void MarkMayRun(Component* c);

    friend class Object;
    static Scene* s_current;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_freeSlots;
    std::vector<Object*> m_roots;
    std::vector<Object*> m_templates;
    std::vector<Component*> m_components;  // creation order; nullptr once destroyed
    size_t m_deadComponents = 0;
    // Each per-frame walk visits only the components whose class has that hook, in creation order.
    std::vector<HookEntry> m_fixedUpdateWalk, m_updateWalk, m_lateUpdateWalk;
    size_t m_deadWalkEntries = 0;
    // Components awoken or enabled since they were last looked at and not yet started: a min-heap
    // on creation order, so a pass starts them in the order a walk of every component would, and
    // pooled components that never wake cost nothing. m_startLater holds those met behind the pass.
    std::vector<Component*> m_startQueue, m_startLater;
    void QueueStart(Component* c);
    static bool LaterOrder(const Component* a, const Component* b);
    uint32_t m_nextOrder = 1;
    std::vector<Object*> m_destroyQueue;
    std::vector<ObjectRef> m_destroyRefs;
    std::vector<RoutineEntry> m_routines;
    std::vector<InvokeEntry> m_invokes;
    uint64_t m_invokeOrder = 0;
    std::vector<std::pair<const Component*, std::string>> m_cancelledThisPass;
    std::function<void(Scene&)> m_builder;
    bool m_reloadRequested = false;
    size_t m_liveObjects = 0;
};

}  // namespace velk

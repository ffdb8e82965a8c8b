// The scene and the per-frame walks over its components.
#include "platform/core/Scene.h"

#include <algorithm>
#include <cassert>

#include "platform/core/Time.h"

namespace velk {

Scene* Scene::s_current = nullptr;

Scene::Scene() {
    m_slots.emplace_back();  // slot 0 is "none"
    if (!s_current) s_current = this;
}

Scene::~Scene() {
    for (auto& r : m_routines) {
        if (r.handle) r.handle.destroy();
    }
    m_routines.clear();
    m_invokes.clear();
    // Components may reach other objects in OnDestroy; give every one its call while all still exist.
    for (Component* c : m_components) {
        if (c && c->m_awoken && !c->m_destroyed) {
            c->m_destroyed = true;
            c->OnDestroy();
        }
    }
    m_components.clear();
    for (auto& slot : m_slots) slot.object.reset();
    if (s_current == this) s_current = nullptr;
}

Object* Scene::NewObject(std::string name, Object* parent, bool isTemplate) {
    uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    slot.object.reset(new Object());
    Object* o = slot.object.get();
    o->m_name = std::move(name);
    o->m_scene = this;
    o->m_slot = index;
    o->m_generation = slot.generation;
    o->m_template = isTemplate || (parent && parent->m_template);
    o->m_parent = parent;
    if (parent) {
        parent->m_children.push_back(o);
    } else if (o->m_template) {
        m_templates.push_back(o);
    } else {
        m_roots.push_back(o);
    }
    o->m_activeInHierarchy = !o->m_template && o->ParentChainActive();
    ++m_liveObjects;
    return o;
}

Object* Scene::CreateObject(std::string name, Object* parent) { return NewObject(std::move(name), parent, false); }

Object* Scene::CreateTemplate(std::string name) { return NewObject(std::move(name), nullptr, true); }

Object* Scene::CopyTree(const Object* original, Object* parent, CopyMap& map) {
    Object* copy = NewObject(original->m_name, parent, false);
    // Built inactive; activation runs once the whole tree and its references are in place.
    copy->m_activeInHierarchy = false;
    copy->m_activeSelf = original->m_activeSelf;
    copy->m_layer = original->m_layer;
    copy->m_localPosition = original->m_localPosition;
    copy->m_localEuler = original->m_localEuler;
    copy->m_localScale = original->m_localScale;
    map.pairs.emplace_back(original, copy);
    for (const auto& c : original->m_components) {
        if (c->m_destroyed) continue;
        std::unique_ptr<Component> clone = c->Clone();
        clone->m_awoken = clone->m_started = clone->m_enableCalled = clone->m_destroyed = false;
        clone->m_startQueued = false;
        clone->m_object = copy;
        copy->m_components.push_back(std::move(clone));
    }
    for (Object* child : original->m_children) {
        if (!child->m_destroyed) CopyTree(child, copy, map);
    }
    return copy;
}

Object* Scene::Instantiate(const Object* original, Object* parent) {
    assert(original && "Instantiate needs an object to copy");
    CopyMap map;
    // Copy as a root first, so that nothing of it is active before its references are mapped.
    Object* copy = CopyTree(original, nullptr, map);
    std::vector<Component*> added;
    for (auto& [from, to] : map.pairs) {
        for (auto& c : to->m_components) added.push_back(c.get());
    }
    for (Component* c : added) c->OnCopied(map);
    for (Component* c : added) {
        c->m_order = m_nextOrder++;
        m_components.push_back(c);
        AddToWalks(c);
    }
    if (parent) {
        m_roots.erase(std::remove(m_roots.begin(), m_roots.end(), copy), m_roots.end());
        copy->m_parent = parent;
        parent->m_children.push_back(copy);
        copy->TransformChanged();
    }
    if (copy->m_activeSelf && copy->ParentChainActive()) Activate(copy);
    return copy;
}

void Scene::OnComponentAttached(Component* c) {
    if (c->m_object->m_template) return;  // template components wait to be copied
    c->m_order = m_nextOrder++;
    m_components.push_back(c);
    AddToWalks(c);
    if (c->m_object->m_activeInHierarchy) AwakeAndEnable(c);
}

void Scene::AddToWalks(Component* c) {
    const HookEntry entry{c->m_order, c};
    if (c->m_hooks & Component::kFixedUpdateHook) m_fixedUpdateWalk.push_back(entry);
    if (c->m_hooks & Component::kUpdateHook) m_updateWalk.push_back(entry);
    if (c->m_hooks & Component::kLateUpdateHook) m_lateUpdateWalk.push_back(entry);
}

bool Scene::LaterOrder(const Component* a, const Component* b) { return a->m_order > b->m_order; }

void Scene::QueueStart(Component* c) {
    if (c->m_started || c->m_startQueued) return;
    c->m_startQueued = true;
    m_startQueue.push_back(c);
    std::push_heap(m_startQueue.begin(), m_startQueue.end(), LaterOrder);
}

void Scene::MarkMayRun(Component* c) {
    if (!(c->m_hooks & (Component::kFixedUpdateHook | Component::kUpdateHook | Component::kLateUpdateHook))) return;
    for (auto* walk : {&m_fixedUpdateWalk, &m_updateWalk, &m_lateUpdateWalk}) {
        auto it = std::lower_bound(walk->begin(), walk->end(), c->m_order,
                                   [](const HookEntry& e, uint32_t order) { return e.order < order; });
        if (it != walk->end() && it->component == c) it->mayRun = true;
    }
}

void Scene::RemoveFromWalks(Component* c) {
    for (auto* walk : {&m_fixedUpdateWalk, &m_updateWalk, &m_lateUpdateWalk}) {
        auto it = std::lower_bound(walk->begin(), walk->end(), c->m_order,
                                   [](const HookEntry& e, uint32_t order) { return e.order < order; });
        if (it != walk->end() && it->component == c) {
            it->component = nullptr;
            ++m_deadWalkEntries;
        }
    }
    if (c->m_startQueued) {
        c->m_startQueued = false;
        std::erase(m_startLater, c);
        if (std::erase(m_startQueue, c)) std::make_heap(m_startQueue.begin(), m_startQueue.end(), LaterOrder);
    }
}

void Scene::AwakeAndEnable(Component* c) {
    if (!c->m_awoken) {
        c->m_awoken = true;
        c->Awake();
    }
    // Every way into "awoken, enabled and active" passes here.
    QueueStart(c);
    MarkMayRun(c);
    // Awake may have deactivated the object or disabled the component.
    if (c->m_enabled && !c->m_enableCalled && c->m_object->m_activeInHierarchy && !c->m_destroyed) {
        c->m_enableCalled = true;
        c->OnEnable();
    }
}

void Scene::DisableComponent(Component* c) {
    if (c->m_enableCalled) {
        c->m_enableCalled = false;
        c->OnDisable();
    }
}

void Scene::ActivationChanged(Object* object, bool active) {
    if (active) {
        Activate(object);
    } else {
        Deactivate(object);
    }
}

void Scene::Activate(Object* o) {
    if (o->m_template || !o->m_activeSelf) return;
    o->m_activeInHierarchy = true;
    // Index loops: a hook may add components or children while we walk.
    for (size_t i = 0; i < o->m_components.size(); ++i) {
        Component* c = o->m_components[i].get();
        if (!o->m_activeInHierarchy) return;  // a hook turned it off again
        if (!c->m_destroyed) AwakeAndEnable(c);
    }
    for (size_t i = 0; i < o->m_children.size(); ++i) {
        Object* child = o->m_children[i];
        if (!o->m_activeInHierarchy) return;
        if (child->m_activeSelf && !child->m_activeInHierarchy) Activate(child);
    }
}

void Scene::Deactivate(Object* o) {
    if (!o->m_activeInHierarchy) return;
    o->m_activeInHierarchy = false;
    for (size_t i = 0; i < o->m_components.size(); ++i) {
        Component* c = o->m_components[i].get();
        DisableComponent(c);
        StopRoutines(c);
    }
    for (size_t i = 0; i < o->m_children.size(); ++i) Deactivate(o->m_children[i]);
}

void Scene::SetComponentEnabled(Component* c, bool enabled) {
    c->m_enabled = enabled;
    if (c->m_object->m_template) return;
    if (enabled) {
        if (c->m_object->m_activeInHierarchy) AwakeAndEnable(c);
    } else {
        DisableComponent(c);
    }
}

void Scene::Destroy(Object* object) {
    if (!object || object->m_destroyed) return;
    object->m_destroyed = true;
    m_destroyQueue.push_back(object);
    for (Object* child : object->m_children) Destroy(child);
}

void Scene::KeepOnReload(Object* object) {
    if (object) object->m_keepOnReload = true;
}

void Scene::DestroyNow(Object* o) {
    // Children first, so a parent's OnDestroy still sees a consistent tree above it.
    while (!o->m_children.empty()) DestroyNow(o->m_children.back());
    if (o->m_activeInHierarchy) Deactivate(o);
    for (auto& c : o->m_components) {
        StopRoutines(c.get());
        CancelInvoke(c.get(), {});
        if (c->m_awoken && !c->m_destroyed) {
            c->m_destroyed = true;
            c->OnDestroy();
        }
        c->m_destroyed = true;
        auto it = std::find(m_components.begin(), m_components.end(), c.get());
        if (it != m_components.end()) {
            *it = nullptr;
            ++m_deadComponents;
            RemoveFromWalks(c.get());
        }
    }
    if (onObjectDestroyed) onObjectDestroyed(o);
    Remove(o);
}

void Scene::Remove(Object* o) {
    auto& list = o->m_parent ? o->m_parent->m_children : (o->m_template ? m_templates : m_roots);
    list.erase(std::remove(list.begin(), list.end(), o), list.end());
    Slot& slot = m_slots[o->m_slot];
    ++slot.generation;
    m_freeSlots.push_back(o->m_slot);
    --m_liveObjects;
    slot.object.reset();
}

Object* Scene::Resolve(ObjectRef ref) const {
    if (ref.index == 0 || ref.index >= m_slots.size()) return nullptr;
    const Slot& slot = m_slots[ref.index];
    if (!slot.object || slot.generation != ref.generation) return nullptr;
    return slot.object.get();
}

Object* Scene::FindRoot(std::string_view name) const {
    for (Object* o : m_roots) {
        if (!o->m_destroyed && o->m_name == name) return o;
    }
    return nullptr;
}

Object* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    Object* root = FindRoot(path.substr(0, slash));
    if (!root || slash == std::string_view::npos) return root;
    return root->Find(path.substr(slash + 1));
}

void Scene::Walk(const std::function<void(Object*, int)>& visit, bool includeTemplates) const {
    std::function<void(Object*, int)> rec = [&](Object* o, int depth) {
        if (o->m_destroyed) return;
        visit(o, depth);
        for (Object* c : o->m_children) rec(c, depth + 1);
    };
    for (Object* o : m_roots) rec(o, 0);
    if (includeTemplates) {
        for (Object* o : m_templates) rec(o, 0);
    }
}

template <class Fn>
void Scene::ForEachComponent(std::vector<HookEntry>& list, Fn&& fn) {
    // Components added during the walk are not visited in it. Indexes, not references: a hook may
    // add components, and the list grow.
    size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        if (!list[i].mayRun) continue;
        Component* c = list[i].component;
        if (c && c->m_started && c->m_enabled && c->m_object->m_activeInHierarchy) {
            fn(c);
        } else {
            list[i].mayRun = false;
        }
    }
}

void Scene::RunStarts() {
    // One pass in creation order. A Start may wake components: those after it start in this same
    // pass, those before it on the next frame.
    uint32_t passed = 0;
    while (!m_startQueue.empty()) {
        std::pop_heap(m_startQueue.begin(), m_startQueue.end(), LaterOrder);
        Component* c = m_startQueue.back();
        m_startQueue.pop_back();
        if (c->m_order < passed) {
            m_startLater.push_back(c);
            continue;
        }
        passed = c->m_order;
        c->m_startQueued = false;
        if (!c->m_started && c->m_awoken && c->m_enabled && c->m_object->m_activeInHierarchy) {
            c->m_started = true;
            MarkMayRun(c);
            c->Start();
        }
    }
    for (Component* c : m_startLater) m_startQueue.push_back(c);
    m_startLater.clear();
    std::make_heap(m_startQueue.begin(), m_startQueue.end(), LaterOrder);
}

void Scene::RunFixedUpdate() {
    ForEachComponent(m_fixedUpdateWalk, [](Component* c) { c->FixedUpdate(); });
}
void Scene::RunUpdate() {
    ForEachComponent(m_updateWalk, [](Component* c) { c->Update(); });
}
void Scene::RunLateUpdate() {
    ForEachComponent(m_lateUpdateWalk, [](Component* c) { c->LateUpdate(); });
}

void Scene::ForEachActiveComponent(Object* object, const std::function<void(Component*)>& fn) {
    for (size_t i = 0; i < object->m_components.size(); ++i) {
        Component* c = object->m_components[i].get();
        if (!c->m_destroyed && c->m_awoken && c->m_enabled && object->m_activeInHierarchy) fn(c);
    }
}

void Scene::DeliverContact(Object* self, Object* other, bool trigger) {
    // Index loop and a check per call: a handler may add components or deactivate the object.
    for (size_t i = 0; i < self->m_components.size(); ++i) {
        Component* c = self->m_components[i].get();
        if (!(c->m_hooks & Component::kContactHook)) continue;
        if (c->m_destroyed || !c->m_awoken || !c->m_enabled || !self->m_activeInHierarchy) continue;
        if (trigger) {
            c->OnTriggerEnter(other);
        } else {
            c->OnCollisionEnter(other);
        }
    }
}

void Scene::StartRoutine(Component* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return;
    m_routines.push_back({owner, h});
    // Runs now until its first wait. Index, not reference: the routine may start others.
    size_t index = m_routines.size() - 1;
    RoutineEntry entry = m_routines[index];
    if (StepRoutine(entry, false)) {
        for (auto& r : m_routines) {
            if (r.handle == h) {
                r.handle.destroy();
                r.handle = {};
            }
        }
    }
}

void Scene::StopRoutines(Component* owner) {
    for (auto& r : m_routines) {
        if (r.owner == owner) r.owner = nullptr;  // destroyed when no routine is running
    }
}

// Advances one routine (and the child it waits on) if its wait is over; true when it has finished.
static bool Advance(Routine::Handle h, bool endOfFrame) {
    for (;;) {
        auto& p = h.promise();
        if (p.done) return true;
        bool ready = false;
        switch (p.wait) {
            case WaitKind::None: ready = true; break;
            case WaitKind::Frame: ready = !endOfFrame && Time::frameCount() > p.frame; break;
            case WaitKind::EndOfFrame: ready = endOfFrame; break;
            case WaitKind::Seconds: ready = !endOfFrame && Time::timeAsDouble() >= p.resumeAt; break;
            case WaitKind::Until: ready = !endOfFrame && p.until && p.until(); break;
            case WaitKind::Child:
                if (p.child && !Advance(p.child, endOfFrame)) return false;
                if (p.child) p.child.destroy();
                p.child = {};
                ready = true;
                break;
        }
        if (!ready) return false;
        p.wait = WaitKind::None;
        p.until = nullptr;
        h.resume();
        if (p.done) return true;
        if (p.wait != WaitKind::Child) return false;
        // A child routine starts at once.
    }
}

bool Scene::StepRoutine(RoutineEntry& entry, bool endOfFrame) {
    if (!entry.owner || !entry.handle) return false;
    return Advance(entry.handle, endOfFrame);
}

void Scene::RunRoutines() {
    size_t count = m_routines.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry entry = m_routines[i];
        if (!entry.owner || !entry.handle) continue;
        if (StepRoutine(entry, false)) {
            m_routines[i].handle.destroy();
            m_routines[i].handle = {};
        }
    }
    // Scheduled calls that are due, earliest first; one pass, so a call that schedules itself
    // again with no delay runs on the next frame.
    double now = Time::timeAsDouble();
    std::vector<InvokeEntry> due;
    for (auto& e : m_invokes) {
        if (e.owner && e.due <= now) {
            due.push_back(std::move(e));
            e.owner = nullptr;
        }
    }
    std::erase_if(m_invokes, [](const InvokeEntry& e) { return e.owner == nullptr; });
    std::stable_sort(due.begin(), due.end(), [](const InvokeEntry& a, const InvokeEntry& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    for (auto& e : due) {
        // A call cancelled by an earlier one in this pass does not run.
        if (std::find_if(m_cancelledThisPass.begin(), m_cancelledThisPass.end(), [&](const auto& c) {
                return c.first == e.owner && (c.second.empty() || c.second == e.name);
            }) != m_cancelledThisPass.end()) {
            continue;
        }
        if (e.call) e.call();
    }
    m_cancelledThisPass.clear();
}

void Scene::Invoke(Component* owner, const std::string& name, float delay, std::function<void()> call) {
    m_invokes.push_back({owner, name, Time::timeAsDouble() + delay, m_invokeOrder++, std::move(call)});
}

void Scene::CancelInvoke(Component* owner, const std::string& name) {
    for (auto& e : m_invokes) {
        if (e.owner == owner && (name.empty() || e.name == name)) e.owner = nullptr;
    }
    std::erase_if(m_invokes, [](const InvokeEntry& e) { return e.owner == nullptr; });
    m_cancelledThisPass.emplace_back(owner, name);
}

bool Scene::IsInvoking(const Component* owner, const std::string& name) const {
    for (auto& e : m_invokes) {
        if (e.owner == owner && (name.empty() || e.name == name)) return true;
    }
    return false;
}

void Scene::RunEndOfFrame() {
    size_t count = m_routines.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry entry = m_routines[i];
        if (!entry.owner || !entry.handle || entry.handle.promise().wait != WaitKind::EndOfFrame) continue;
        if (StepRoutine(entry, true)) {
            m_routines[i].handle.destroy();
            m_routines[i].handle = {};
        }
    }
    // No routine is running now: drop the finished and the cancelled ones.
    std::erase_if(m_routines, [](RoutineEntry& r) {
        if (r.owner && r.handle) return false;
        if (r.handle) r.handle.destroy();
        return true;
    });
    m_cancelledThisPass.clear();

    while (!m_destroyQueue.empty()) {
        // Handles, not pointers: destroying a parent frees its queued children too.
        m_destroyRefs.clear();
        for (Object* o : m_destroyQueue) m_destroyRefs.push_back(o->ref());
        m_destroyQueue.clear();
        for (ObjectRef ref : m_destroyRefs) {
            Object* o = Resolve(ref);
            if (!o) continue;
            // Only the tops of destroyed trees: DestroyNow takes their children along.
            if (o->m_parent && o->m_parent->m_destroyed) continue;
            DestroyNow(o);
        }
    }
    if (m_deadComponents > 64) {
        std::erase(m_components, nullptr);
        m_deadComponents = 0;
    }
    if (m_deadWalkEntries > 64) {
        for (auto* walk : {&m_fixedUpdateWalk, &m_updateWalk, &m_lateUpdateWalk})
            std::erase_if(*walk, [](const HookEntry& e) { return e.component == nullptr; });
        m_deadWalkEntries = 0;
    }
    if (m_reloadRequested) {
        m_reloadRequested = false;
        std::vector<Object*> doomed;
        for (Object* o : m_roots) {
            if (!o->m_keepOnReload) doomed.push_back(o);
        }
        for (Object* o : m_templates) {
            if (!o->m_keepOnReload) doomed.push_back(o);
        }
        for (Object* o : doomed) {
            if (Resolve(o->ref()) == o) DestroyNow(o);
        }
        std::erase_if(m_routines, [](RoutineEntry& r) {
            if (r.owner && r.handle) return false;
            if (r.handle) r.handle.destroy();
            return true;
        });
        Build();
    }
}

void Scene::Build() {
    if (m_builder) m_builder(*this);
}

}  // namespace velk

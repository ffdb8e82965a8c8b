// The component lifecycle: the order of hooks, late activation, disabling mid-frame, destruction.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/core/Time.h"

namespace velk {
namespace {

std::vector<std::string> g_log;

class Probe : public Behaviour<Probe> {
public:
    std::string tag = "p";
    Probe* disableInUpdate = nullptr;
    void Awake() override { g_log.push_back(tag + ".Awake"); }
    void OnEnable() override { g_log.push_back(tag + ".OnEnable"); }
    void OnDisable() override { g_log.push_back(tag + ".OnDisable"); }
    void Start() override { g_log.push_back(tag + ".Start"); }
    void Update() override {
        g_log.push_back(tag + ".Update");
        if (disableInUpdate) disableInUpdate->SetEnabled(false);
    }
    void OnDestroy() override { g_log.push_back(tag + ".OnDestroy"); }
};

void Frame(Scene& s) {
    Time::BeginFrame(1.0 / 60);
    s.RunStarts();
    s.RunUpdate();
    s.RunLateUpdate();
    s.RunRoutines();
    s.RunEndOfFrame();
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        Time::Reset();
    }
    Scene scene;
};

TEST_F(LifecycleTest, AwakeAndEnableOnAddStartBeforeFirstUpdate) {
    Object* o = scene.CreateObject("a");
    o->AddComponent<Probe>()->tag = "a";
    // Awake ran during AddComponent with the default tag; the tag is set after.
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    g_log.clear();
    Frame(scene);
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "a.Update", "a.Update"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesWhenFirstActivated) {
    Object* parent = scene.CreateObject("parent");
    parent->SetActive(false);
    Object* child = scene.CreateObject("child", parent);
    auto* probe = child->AddComponent<Probe>();
    probe->tag = "c";
    Frame(scene);
    EXPECT_TRUE(g_log.empty());
    parent->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    g_log.clear();
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.Start", "c.Update"}));
    g_log.clear();
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));
}

TEST_F(LifecycleTest, ComponentDisabledMidFrameMissesItsUpdate) {
    Object* o = scene.CreateObject("o");
    auto* first = o->AddComponent<Probe>();
    auto* second = o->AddComponent<Probe>();
    first->tag = "1";
    second->tag = "2";
    Frame(scene);
    g_log.clear();
    first->disableInUpdate = second;
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"1.Update", "2.OnDisable"}));
    g_log.clear();
    first->disableInUpdate = nullptr;
    second->SetEnabled(true);
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"2.OnEnable", "1.Update", "2.Update"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsOnlyOnceEnabled) {
    Object* o = scene.CreateObject("o");
    auto* p = o->AddComponent<Probe>();
    p->SetEnabled(false);
    g_log.clear();
    Frame(scene);
    EXPECT_TRUE(g_log.empty());
    p->SetEnabled(true);
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.OnEnable", "p.Start", "p.Update"}));
}

// Logs only Start, and wakes the objects it is given when it starts.
class StartProbe : public Behaviour<StartProbe> {
public:
    std::string tag;
    std::vector<Object*> wakeInStart;
    void Start() override {
        g_log.push_back(tag + ".Start");
        for (Object* o : wakeInStart) o->SetActive(true);
    }
};

Object* Pooled(Scene& scene, const std::string& tag) {
    Object* o = scene.CreateObject(tag);
    o->SetActive(false);
    o->AddComponent<StartProbe>()->tag = tag;
    return o;
}

TEST_F(LifecycleTest, PooledComponentsStartOnceInCreationOrderWhenTheyFirstWake) {
    scene.CreateObject("live")->AddComponent<StartProbe>()->tag = "live";
    Object* pool[4];
    for (int i = 0; i < 4; ++i) pool[i] = Pooled(scene, std::to_string(i));
    for (int i = 0; i < 3; ++i) Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"live.Start"}));

    g_log.clear();
    pool[2]->SetActive(true);
    pool[0]->SetActive(true);
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"0.Start", "2.Start"}));

    // Back to the pool and out again: started already.
    g_log.clear();
    pool[2]->SetActive(false);
    pool[2]->SetActive(true);
    // Out and back before a frame ran: no Start while pooled, one when it wakes for good.
    pool[3]->SetActive(true);
    pool[3]->SetActive(false);
    Frame(scene);
    EXPECT_TRUE(g_log.empty());
    pool[3]->SetActive(true);
    Frame(scene);
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"3.Start"}));

    // Woken and destroyed in the same frame: never started, and nothing of it is left behind.
    g_log.clear();
    pool[1]->SetActive(true);
    scene.Destroy(pool[1]);
    scene.RunEndOfFrame();
    Frame(scene);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(LifecycleTest, ComponentsWokenByAStartStartInThatPassOnlyWhenCreatedAfterIt) {
    Object* earlier = Pooled(scene, "earlier");
    auto* waker = scene.CreateObject("waker")->AddComponent<StartProbe>();
    waker->tag = "waker";
    Object* later = Pooled(scene, "later");
    waker->wakeInStart = {later, earlier};
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"waker.Start", "later.Start"}));
    g_log.clear();
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"earlier.Start"}));
    g_log.clear();
    Frame(scene);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrameAndKillsHandles) {
    Object* o = scene.CreateObject("o");
    Object* child = scene.CreateObject("child", o);
    child->AddComponent<Probe>()->tag = "c";
    ObjectRef ref = o->ref(), childRef = child->ref();
    Frame(scene);
    g_log.clear();
    scene.Destroy(o);
    EXPECT_TRUE(ref.Alive());
    scene.RunEndOfFrame();
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(childRef.Alive());
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
    // A new object in the freed slot does not revive the old handle.
    Object* again = scene.CreateObject("again");
    EXPECT_FALSE(ref.Alive());
    EXPECT_TRUE(again->ref().Alive());
}

TEST_F(LifecycleTest, TemplateIsOutOfPlayAndCopiesAreIndependent) {
    Object* tpl = scene.CreateTemplate("Boll");
    tpl->AddComponent<Probe>()->tag = "t";
    Object* part = scene.CreateObject("part", tpl);
    part->SetLocalPosition({1, 2, 0});
    EXPECT_FALSE(tpl->activeInHierarchy());
    Frame(scene);
    EXPECT_TRUE(g_log.empty());

    Object* a = scene.Instantiate(tpl);
    Object* b = scene.Instantiate(tpl);
    EXPECT_EQ(g_log, (std::vector<std::string>{"t.Awake", "t.OnEnable", "t.Awake", "t.OnEnable"}));
    ASSERT_NE(a->Find("part"), nullptr);
    EXPECT_EQ(a->Find("part")->localPosition(), (Vector3{1, 2, 0}));
    a->GetComponent<Probe>()->tag = "a";
    EXPECT_EQ(b->GetComponent<Probe>()->tag, "t");
    EXPECT_EQ(tpl->GetComponent<Probe>()->tag, "t");
    a->Find("part")->SetLocalPosition({5, 5, 0});
    EXPECT_EQ(part->localPosition(), (Vector3{1, 2, 0}));
}

TEST_F(LifecycleTest, ReloadRebuildsFromTheStart) {
    int builds = 0;
    scene.SetBuilder([&](Scene& s) {
        ++builds;
        s.CreateObject("root")->AddComponent<Probe>()->tag = "r";
    });
    scene.Build();
    Object* kept = scene.CreateObject("kept");
    scene.KeepOnReload(kept);
    Frame(scene);
    scene.RequestReload();
    Frame(scene);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(scene.FindRoot("root"), nullptr);
    EXPECT_EQ(scene.FindRoot("kept"), kept);
    EXPECT_EQ(scene.roots().size(), 2u);
}

TEST_F(LifecycleTest, WorldAndLocalPointsRoundTrip) {
    Object* parent = scene.CreateObject("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalEulerAngles({0, 0, 90});
    parent->SetLocalScale({2, 2, 1});
    Object* child = scene.CreateObject("child", parent);
    child->SetLocalPosition({1, 0, 0});
    Vector3 w = child->position();
    EXPECT_NEAR(w.x, 10, 1e-5);
    EXPECT_NEAR(w.y, 2, 1e-5);
    Vector3 back = parent->InverseTransformPoint(w);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0, 1e-5);
}

// The world values an object keeps (position, angle, scale) against the same arithmetic done
// afresh, after each kind of change anywhere on the way to the root.
TEST_F(LifecycleTest, WorldTransformsFollowEveryChangeOnTheWayToTheRoot) {
    Object* grand = scene.CreateObject("grand");
    Object* parent = scene.CreateObject("parent", grand);
    Object* child = scene.CreateObject("child", parent);
    Object* other = scene.CreateObject("other");
    other->SetLocalPosition({-3, 7, 0});
    other->SetLocalEulerAngles({0, 0, 30});
    child->SetLocalPosition({1, 0.5f, 0});
    auto expectFresh = [&](const char* after) {
        float angle = 0;
        Vector3 scale{1, 1, 1};
        for (const Object* o = child; o; o = o->parent()) {
            angle += o->localEulerAngles().z;
            scale = {scale.x * o->localScale().x, scale.y * o->localScale().y, scale.z * o->localScale().z};
        }
        const Vector3 p = child->TransformPoint({0, 0, 0});
        EXPECT_EQ(child->position(), p) << after;
        EXPECT_EQ(child->worldZ(), p.z) << after;
        EXPECT_FLOAT_EQ(child->worldAngle(), angle) << after;
        EXPECT_EQ(child->lossyScale(), scale) << after;
    };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"the grandparent moves", [&] { grand->SetLocalPosition({4, -2, 1}); }},
        {"the parent turns", [&] { parent->SetLocalEulerAngles({0, 0, 45}); }},
        {"the grandparent grows", [&] { grand->SetLocalScale({2, 3, 1}); }},
        {"the child is placed in the world", [&] { child->SetPosition({5, 5, 0}); }},
        {"the parent moves again", [&] { parent->SetLocalPosition({0.25f, 0, 0}); }},
        {"the child changes parent", [&] { child->SetParent(other); }},
        {"the new parent turns", [&] { other->SetLocalEulerAngles({0, 0, -60}); }},
        {"the child goes back", [&] { child->SetParent(parent); }},
        {"the parent is made smaller", [&] { parent->SetLocalScale({0.5f, 0.5f, 1}); }},
    };
    expectFresh("nothing");
    for (const auto& c : changes) {
        c.apply();
        expectFresh(c.change);
    }
    // A copy placed under a parent reads its new parent's transform, not the original's.
    Object* copy = scene.Instantiate(child, other);
    EXPECT_EQ(copy->position(), copy->TransformPoint({0, 0, 0}));
    EXPECT_FLOAT_EQ(copy->worldAngle(), other->localEulerAngles().z + child->localEulerAngles().z);
}

// Wakes the object it is given during its own Update, and logs its updates.
class Waker : public Behaviour<Waker> {
public:
    std::string tag;
    Object* wake = nullptr;
    Component* enable = nullptr;
    void Update() override {
        g_log.push_back(tag + ".Update");
        if (wake) wake->SetActive(true);
        if (enable) enable->SetEnabled(true);
        wake = nullptr;
        enable = nullptr;
    }
};

// The walks pass over components that cannot run (pooled, disabled) without looking into them;
// each way back to running must bring them back, within the same walk as before.
TEST_F(LifecycleTest, ComponentsTheWalksPassedOverRunAgainOnceWokenEvenInTheSameWalk) {
    Object* first = scene.CreateObject("first");
    auto* waker = first->AddComponent<Waker>();
    waker->tag = "w";
    Object* pooled = scene.CreateObject("pooled");
    pooled->AddComponent<Waker>()->tag = "pooled";
    Object* holder = scene.CreateObject("holder");
    auto* disabled = holder->AddComponent<Waker>();
    disabled->tag = "disabled";
    Frame(scene);
    g_log.clear();
    pooled->SetActive(false);
    disabled->SetEnabled(false);
    for (int i = 0; i < 3; ++i) Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"w.Update", "w.Update", "w.Update"}));
    g_log.clear();
    // Woken by a component the walk reaches first: both run in this very walk, as they always did.
    waker->wake = pooled;
    waker->enable = disabled;
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"w.Update", "pooled.Update", "disabled.Update"}));
    g_log.clear();
    // Woken between frames, by the pool handing the object out again.
    pooled->SetActive(false);
    Frame(scene);
    pooled->SetActive(true);
    Frame(scene);
    EXPECT_EQ(g_log, (std::vector<std::string>{"w.Update", "disabled.Update", "w.Update", "pooled.Update",
                                               "disabled.Update"}));
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// Classes that declare some of the per-frame hooks, one through a class in between.
class UpdateOnly : public Behaviour<UpdateOnly> {
public:
    void Update() override { g_log.push_back("UpdateOnly.Update"); }
};
class LateBase : public Component {
public:
    void LateUpdate() override { g_log.push_back(std::string(name) + ".LateUpdate"); }
    const char* name = "LateBase";
};
class LateDerived : public LateBase {
public:
    LateDerived() { name = "LateDerived"; }
    void FixedUpdate() override { g_log.push_back("LateDerived.FixedUpdate"); }
    std::unique_ptr<Component> Clone() const override { return std::make_unique<LateDerived>(*this); }
};
class Silent : public Behaviour<Silent> {};

TEST(LifecycleHooks, EachWalkReachesTheClassesThatHaveItsHookTheirCopiesTooInCreationOrder) {
    Scene scene;
    Scene::SetCurrent(&scene);
    g_log.clear();
    Object* a = scene.CreateObject("a");
    a->AddComponent<Silent>();
    a->AddComponent<LateDerived>();
    a->AddComponent<UpdateOnly>();
    Object* copy = scene.Instantiate(a);
    copy->SetName("copy");
    Frame(scene);
    scene.RunFixedUpdate();
    EXPECT_EQ(g_log, (std::vector<std::string>{"UpdateOnly.Update", "UpdateOnly.Update", "LateDerived.LateUpdate",
                                               "LateDerived.LateUpdate", "LateDerived.FixedUpdate",
                                               "LateDerived.FixedUpdate"}));
    // A destroyed copy leaves every walk; the original stays in them.
    g_log.clear();
    scene.Destroy(copy);
    scene.RunEndOfFrame();
    Frame(scene);
    scene.RunFixedUpdate();
    EXPECT_EQ(g_log, (std::vector<std::string>{"UpdateOnly.Update", "LateDerived.LateUpdate",
                                               "LateDerived.FixedUpdate"}));
    Scene::SetCurrent(nullptr);
}

}  // namespace
}  // namespace velk

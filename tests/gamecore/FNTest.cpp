// The object pool, the timed remover, the colour conversion and the log prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "gamecore/FN.h"
#include "gamecore/RemoveObjectTime.h"
#include "gamecore/ResourcesActive.h"

namespace velk {
namespace {

// Checks that objects put away are reused, timed out or cleared as expected, with colour
// conversion and log lines tested separately. CreateGameObject hands out a waiting object of the
// same template or makes a new one and lists it in FN::m_ObjectList; DestroyObject switches a
// pooled object off but leaves it listed. A ResourcesActive component marks pooled objects and
// holds their in-use flag. The list is static, so the fixture resets FN around each test, and real
// destruction is checked after a Frame.
class FNTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        FN::ResetStatics(1280);
        Scene::SetCurrent(&scene);
        ball = scene.CreateTemplate("BollTemplate");
        sound = scene.CreateTemplate("Sound");
        // Added to the template, so the objects made from it carry a timer of their own.
        sound->AddComponent<RemoveObjectTime>();
        root = scene.CreateObject("GameManager");
        other = scene.CreateObject("Other");
    }
    void TearDown() override { FN::ResetStatics(1280); }
    void Frame() {
        Time::BeginFrame(1.0 / 60);
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunRoutines();
        scene.RunEndOfFrame();
    }
    Scene scene;
    Object* ball = nullptr;
    Object* sound = nullptr;
    Object* root = nullptr;
    Object* other = nullptr;
};

TEST_F(FNTest, PutAwayAndTakeAgainReusesTheSameObject) {
    Object* a = FN::CreateGameObject(root, ball, {1, 2, 0}, {}, Vector3::One(), false);
    // The last argument, false, makes the object a pooled one, which shows in this component.
    // DontDestroyObjectsAreDestroyedNotPooled passes true and finds neither the component nor a
    // list entry.
    ASSERT_NE(a->GetComponent<ResourcesActive>(), nullptr);
    EXPECT_EQ(a->parent(), root);
    FN::DestroyObject(a, false);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(a->GetComponent<ResourcesActive>()->IsActive);
    EXPECT_EQ(a->parent(), root);  // waits where it is

    // Taken again without a root: same object, active, at the new local position, old parent kept.
    Object* b = FN::CreateGameObject(nullptr, ball, {3, 4, 0}, {}, Vector3::One(), false);
    // The same address proves that the waiting object came back, not a lookalike.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(b->parent(), root);
    EXPECT_EQ(b->localPosition(), (Vector3{3, 4, 0}));
    // With a new root it moves there.
    FN::DestroyObject(b, false);
    Object* c = FN::CreateGameObject(other, ball, {5, 6, 0}, {0, 0, 30}, {2, 2, 2}, false);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->parent(), other);
    EXPECT_EQ(c->localEulerAngles().z, 30);
    EXPECT_EQ(c->localScale(), (Vector3{2, 2, 2}));
    // Taken three times but listed once: reuse adds no entry.
    EXPECT_EQ(FN::m_ObjectList.size(), 1u);
}

TEST_F(FNTest, TemplatesNeverShareObjectsAndHandedOutObjectsAreNotReused) {
    Object* a = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), false);
    Object* b = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), false);
    EXPECT_NE(a, b);
    FN::DestroyObject(a, false);
    // By now a is waiting, but it came from the ball template, so a request for a sound must not
    // receive it.
    Object* s = FN::CreateGameObject(root, sound, {}, {}, Vector3::One(), false);
    EXPECT_NE(s, a);
    EXPECT_EQ(FN::m_ObjectList.size(), 3u);
}

TEST_F(FNTest, DontDestroyObjectsAreDestroyedNotPooled) {
    Object* a = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), true);
    EXPECT_EQ(a->GetComponent<ResourcesActive>(), nullptr);
    EXPECT_TRUE(FN::m_ObjectList.empty());
    // Taken while the object still exists. The raw pointer must not be followed after destruction,
    // but the reference can still be asked whether its object is alive.
    ObjectRef ref = a->ref();
    FN::DestroyObject(a, false);
    Frame();
    EXPECT_FALSE(ref.Alive());
}

TEST_F(FNTest, ClearDestroysEverythingAndDeadEntriesAreDropped) {
    Object* a = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), false);
    FN::DestroyObject(a, false);
    ObjectRef ref = a->ref();
    FN::ObjectListClear();
    Frame();
    EXPECT_FALSE(ref.Alive());
    Object* b = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), false);
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(FN::m_ObjectList.size(), 1u);

    // An entry whose object was destroyed elsewhere is skipped, then dropped on the next new object.
    FN::DestroyObject(b, false);
    // This goes past the pool, so the list still has an entry for b when the object is gone.
    scene.Destroy(b);
    Frame();
    Object* c = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), false);
    EXPECT_TRUE(c->ref().Alive());
    // The entry of c alone; had the dead one stayed, there would be two.
    EXPECT_EQ(FN::m_ObjectList.size(), 1u);
}

TEST_F(FNTest, DestroyWithChildrenPutsEachDirectChildAway) {
    Object* holder = FN::CreateGameObject(root, ball, {}, {}, Vector3::One(), false);
    Object* kid1 = FN::CreateGameObject(holder, sound, {}, {}, Vector3::One(), false);
    Object* kid2 = FN::CreateGameObject(holder, sound, {}, {}, Vector3::One(), false);
    FN::DestroyObject(holder, true);
    EXPECT_FALSE(kid1->activeSelf());
    EXPECT_FALSE(kid2->activeSelf());
    EXPECT_FALSE(holder->activeSelf());
    FN::DestroyObject(nullptr, true);  // nothing happens
}

TEST_F(FNTest, TimedRemoverPutsAwayWhenTimeFallsBelowZero) {
    Object* s = FN::CreateGameObject(root, sound, {}, {}, Vector3::One(), false);
    // 24 frames of 1/60 s use up 0.4 and leave about 0.01, so the object is still active then and
    // goes one frame later.
    s->GetComponent<RemoveObjectTime>()->_time = 0.41f;
    int frames = 0;
    // The limit of 100 frames ends the loop if the timer does not fire.
    while (s->activeSelf() && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 25);  // 0.41 - 25/60 < 0 first at frame 25
    Object* again = FN::CreateGameObject(root, sound, {}, {}, Vector3::One(), false);
    ASSERT_EQ(again, s);
    // The timer component comes back with the reused object, so its time is set again for the
    // second run.
    again->GetComponent<RemoveObjectTime>()->_time = 0.41f;
    frames = 0;
    while (s->activeSelf() && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 25);
    // Frozen game time puts nothing away.
    Object* third = FN::CreateGameObject(root, sound, {}, {}, Vector3::One(), false);
    third->GetComponent<RemoveObjectTime>()->_time = 0.1f;
    // The 60 frames below would add up to a full second at normal speed, ten times the 0.1 on the
    // timer.
    Time::SetTimeScale(0);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_TRUE(third->activeSelf());
}

TEST(FNColour, HSLToRGB) {
    struct Case {
        Vector3 hsl, rgb;
    };
    // Hue runs from 0 to 1 round the circle, with green at 1/3 and blue at 2/3. With saturation 0
    // the hue has no effect and each channel equals the lightness. In the last row the highest
    // channel is 0.25 * (1 + 0.5) = 0.375 and the lowest is 2 * 0.25 - 0.375 = 0.125.
    const Case cases[] = {
        {{0, 1, 0.5f}, {1, 0, 0}},
        {{0.25f, 0, 0.3f}, {0.3f, 0.3f, 0.3f}},
        {{0.9f, 0, 0.3f}, {0.3f, 0.3f, 0.3f}},
        {{1.0f / 3, 1, 0.5f}, {0, 1, 0}},
        {{2.0f / 3, 1, 0.5f}, {0, 0, 1}},
        {{0.5f, 1, 0.75f}, {0.5f, 1, 1}},
        {{0.0f, 0.5f, 0.25f}, {0.375f, 0.125f, 0.125f}},
    };
    for (const Case& c : cases) {
        Vector3 got = FN::HSLToRGB(c.hsl);
        SCOPED_TRACE(testing::Message() << c.hsl.x << "," << c.hsl.y << "," << c.hsl.z);
        // Thirds have no exact float value, so the channels are compared with a small tolerance.
        EXPECT_NEAR(got.x, c.rgb.x, 1e-5);
        EXPECT_NEAR(got.y, c.rgb.y, 1e-5);
        EXPECT_NEAR(got.z, c.rgb.z, 1e-5);
    }
}

TEST(FNLog, PrefixesTimeOfDayAtWarningLevel) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    SetLogSink([&](LogLevel l, std::string_view t) { lines.emplace_back(l, std::string(t)); });
    // A fixed clock makes the prefix predictable; 9, 5 and 7 also show that each part is padded to
    // two digits.
    FN::s_timeOfDay = [] { return FN::TimeOfDay{9, 5, 7}; };
    FN::Log("abc");
    FN::Log();
    // Clock and sink are put back before the first ASSERT, so a failure cannot leave them set,
    // with the sink still referring to the local list.
    FN::s_timeOfDay = nullptr;
    SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    EXPECT_EQ(lines[0].second, "09:05:07:abc");
    // A call without text still writes the prefix with its closing colon.
    EXPECT_EQ(lines[1].second, "09:05:07:");
}

}  // namespace
}  // namespace velk

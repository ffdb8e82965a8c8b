// The floating labels, the launch curtain, the colour pulse, the spinner and the full-screen sprite,
// frame by frame on game time.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/SfxAddPointLabel.h"
#include "frontend/SfxDamageLabel.h"
#include "frontend/UIGameDataLoadEvent.h"
#include "frontend/UILodingEvent.h"
#include "frontend/UISfxVelk.h"
#include "frontend/UISpriteFullScreen.h"
#include "platform/core/Layers.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UISprite.h"
#include "gamecore/FN.h"
#include "gamecore/RemoveObjectTime.h"
#include "gamecore/ResourcesActive.h"

namespace velk {
namespace {

// 1/64 s frames: quarter seconds fall on whole frames with no rounding.
constexpr double kFrame = 1.0 / 64;

class ScreenEffectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Time::Reset();
        Time::SetTimeScale(1);
        Scene::SetCurrent(&scene);
        FN::ResetStatics(1280);
        Random::Seed(7);
    }
    void TearDown() override {
        FN::ResetStatics(1280);
        Scene::SetCurrent(nullptr);
    }
    void Frame() {
        Time::BeginFrame(kFrame);
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunLateUpdate();
        scene.RunRoutines();
        scene.RunEndOfFrame();
    }
    void Seconds(double s) {
        for (int n = int(std::lround(s / kFrame)); n > 0; --n) Frame();
    }
    // A pooled label template as the screens author it.
    template <class Sfx>
    Object* LabelTemplate() {
        Object* t = scene.CreateTemplate("Label");
        t->SetLayer(kLayerUI);
        t->AddComponent<UILabel>();
        t->AddComponent<RemoveObjectTime>();
        t->AddComponent<Sfx>();
        return t;
    }
    Object* FromPool(Object* templ, Object* parent) {
        return FN::CreateGameObject(parent, templ, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false);
    }
    Scene scene;
};

TEST_F(ScreenEffectsTest, RisingLabelPopsUpClimbsThirtyUnitsHoldsThenFadesAndGoesBackToThePool) {
    Object* parent = scene.CreateObject("uiGameRoot");
    Object* templ = LabelTemplate<SfxAddPointLabel>();
    Object* o = FromPool(templ, parent);
    o->GetComponent<SfxAddPointLabel>()->InitSfx({100, 200, 0}, "+1");
    auto* label = o->GetComponent<UILabel>();
    EXPECT_EQ(label->text, "+1");
    EXPECT_GT(o->localScale().x, 1.2f);  // the pop as it appears

    Seconds(0.25);  // half way: up 15, back to its size, still at full strength
    EXPECT_NEAR(o->localPosition().y, 215, 1e-3);
    EXPECT_NEAR(o->localPosition().x, 100, 1e-3);
    EXPECT_NEAR(o->localScale().x, 1, 1e-3);
    EXPECT_NEAR(label->alpha, 1, 1e-3);
    Seconds(0.125);
    EXPECT_NEAR(label->alpha, 0.5f, 1e-3);

    Seconds(0.125);  // 0.5 s: at the top, invisible, its remover at exactly 0 and not yet below
    EXPECT_NEAR(o->localPosition().y, 230, 1e-3);
    EXPECT_NEAR(label->alpha, 0, 1e-3);
    EXPECT_TRUE(o->activeSelf());
    Frame();  // the remaining time falls below 0: released
    EXPECT_FALSE(o->activeSelf());
    EXPECT_FALSE(o->GetComponent<ResourcesActive>()->IsActive);
}

TEST_F(ScreenEffectsTest, GrowingLabelReachesFourTimesItsSizeInAQuarterSecond) {
    Object* parent = scene.CreateObject("uiGameRoot");
    Object* o = FromPool(LabelTemplate<SfxDamageLabel>(), parent);
    o->GetComponent<SfxDamageLabel>()->InitSfx({40, 50, 0}, "+7", {1, 0, 0, 1});
    auto* label = o->GetComponent<UILabel>();
    EXPECT_EQ(label->text, "+7");
    EXPECT_EQ(label->color, (Color{1, 0, 0, 1}));

    Seconds(0.125);
    EXPECT_NEAR(o->localScale().x, 2.5f, 1e-3);
    EXPECT_NEAR(label->alpha, 0.5f, 1e-3);
    EXPECT_EQ(o->localPosition(), (Vector3{40, 50, 0}));
    Seconds(0.125);
    EXPECT_NEAR(o->localScale().y, 4, 1e-3);
    EXPECT_NEAR(label->alpha, 0, 1e-3);
    Seconds(0.125);  // stays grown and invisible until released
    EXPECT_NEAR(o->localScale().z, 4, 1e-3);
    EXPECT_TRUE(o->activeSelf());
}

TEST_F(ScreenEffectsTest, PooledLabelsStartAfreshWhenReused) {
    Object* parent = scene.CreateObject("uiGameRoot");
    Object* rising = LabelTemplate<SfxAddPointLabel>();
    Object* growing = LabelTemplate<SfxDamageLabel>();
    Object* a = FromPool(rising, parent);
    Object* b = FromPool(growing, parent);
    a->GetComponent<SfxAddPointLabel>()->InitSfx({0, 0, 0}, "+1");
    b->GetComponent<SfxDamageLabel>()->InitSfx({0, 0, 0}, "+1", {1, 1, 1, 1});
    Seconds(0.75);
    ASSERT_FALSE(a->activeSelf());
    ASSERT_FALSE(b->activeSelf());

    Object* a2 = FromPool(rising, parent);
    Object* b2 = FromPool(growing, parent);
    ASSERT_EQ(a2, a);  // the same objects, from the pool
    ASSERT_EQ(b2, b);
    a2->GetComponent<SfxAddPointLabel>()->InitSfx({300, 400, 0}, "+5");
    b2->GetComponent<SfxDamageLabel>()->InitSfx({10, 20, 0}, "+9", {0, 1, 0, 1});
    // Right away, before any frame runs them, they show their start and not their last end.
    EXPECT_EQ(a2->localPosition(), (Vector3{300, 400, 0}));
    EXPECT_FLOAT_EQ(a2->GetComponent<UILabel>()->alpha, 1);
    EXPECT_EQ(b2->localScale(), (Vector3{1, 1, 1}));
    EXPECT_FLOAT_EQ(b2->GetComponent<UILabel>()->alpha, 1);
    EXPECT_EQ(a2->GetComponent<UILabel>()->text, "+5");
    Frame();
    EXPECT_TRUE(a2->activeSelf());
    EXPECT_NEAR(a2->localPosition().y, 400 + 30 * 2 * kFrame, 1e-3);
}

TEST_F(ScreenEffectsTest, LabelsStandStillWhileGameTimeIsStopped) {
    Object* parent = scene.CreateObject("uiGameRoot");
    Object* o = FromPool(LabelTemplate<SfxAddPointLabel>(), parent);
    o->GetComponent<SfxAddPointLabel>()->InitSfx({0, 0, 0}, "+1");
    Seconds(0.125);
    Time::SetTimeScale(0);
    Seconds(2);
    EXPECT_TRUE(o->activeSelf());
    EXPECT_NEAR(o->localPosition().y, 7.5f, 1e-3);
}

TEST_F(ScreenEffectsTest, CurtainIsOpaqueThenFadesAndHidesItself) {
    struct Case {
        double at;
        float alpha;
        bool shown;
    };
    for (float scale : {1.0f, 1.25f}) {
        SCOPED_TRACE(scale);
        Time::Reset();
        Time::SetTimeScale(scale);
        Object* o = scene.CreateObject("GameDataLoadEvent");
        auto* panel = o->AddComponent<UIPanel>();
        o->AddComponent<UIGameDataLoadEvent>();
        Frame();  // its first frame takes the start time
        const double start = Time::timeAsDouble();
        const Case cases[] = {
            {0.15, 1.0f, true}, {0.45, 0.5f, true}, {0.68, 0.04f, true}, {0.72, 0.0f, false}};
        for (const Case& c : cases) {
            while (Time::timeAsDouble() - start < c.at - 1e-9) Frame();
            SCOPED_TRACE(c.at);
            EXPECT_NEAR(panel->alpha, c.alpha, 0.045f);  // within one frame of game time
            EXPECT_EQ(o->activeSelf(), c.shown);
        }
        // Game time runs faster than real time at 1.25: hidden by about 0.56 s of real time.
        EXPECT_LT(Time::realtimeSinceStartup(), 0.73f / scale + 0.05f);
        scene.Destroy(o);
        Frame();
    }
}

TEST_F(ScreenEffectsTest, PulseWaitsItsDelayThenRisesAndFallsAtItsSpeed) {
    Object* o = scene.CreateObject("Glow");
    auto* sprite = o->AddComponent<UISprite>();
    Object* bk = scene.CreateObject("Behind");
    auto* behind = bk->AddComponent<UISprite>();
    auto* pulse = o->AddComponent<UISfxVelk>();
    pulse->m_Speed = 2;
    pulse->m_delay = 1;
    pulse->m_ToColor = {1, 0.5f, 0, 1};
    pulse->m_BKSprite = behind;
    const Color low{0.5f, 0.25f, 0, 1}, high{1, 0.5f, 0, 1};
    auto near = [](Color a, Color b) {
        return std::fabs(a.r - b.r) < 0.02f && std::fabs(a.g - b.g) < 0.02f && std::fabs(a.b - b.b) < 0.02f &&
               std::fabs(a.a - b.a) < 0.02f;
    };
    Frame();
    EXPECT_TRUE(near(sprite->color, low));
    Seconds(0.95);  // still within the delay
    EXPECT_TRUE(near(sprite->color, low));
    Seconds(0.55);  // 1.5 s: the high point
    EXPECT_TRUE(near(sprite->color, high));
    EXPECT_TRUE(near(behind->color, sprite->color));
    Seconds(0.5);  // 2.0 s: back at the low point
    EXPECT_TRUE(near(sprite->color, low));
    Seconds(0.25);  // half way up the next pulse
    EXPECT_TRUE(near(sprite->color, Lerp(low, high, 0.5f)));
}

TEST_F(ScreenEffectsTest, PulseRunsOnRealTimeWhileGameTimeStandsStill) {
    Object* o = scene.CreateObject("Glow");
    auto* sprite = o->AddComponent<UISprite>();
    o->AddComponent<UISfxVelk>();  // speed 1: low to high in 1 s
    Frame();
    Time::SetTimeScale(0);
    Seconds(1.0);
    EXPECT_GT(sprite->color.r, 0.9f);
}

TEST_F(ScreenEffectsTest, PulseWithRandomColoursStartsEachFromHalfTheLastHigh) {
    Object* o = scene.CreateObject("Glow");
    auto* sprite = o->AddComponent<UISprite>();
    auto* pulse = o->AddComponent<UISfxVelk>();
    pulse->m_bToRandomColor = true;
    pulse->m_Speed = 4;
    Frame();
    Seconds(0.5 + kFrame);  // one whole pulse: a new one begins
    const Color newHigh = pulse->m_ToColor;
    EXPECT_EQ(pulse->m_FromColor, (Color{0.5f, 0.5f, 0.5f, 1}));  // half the old white
    EXPECT_FLOAT_EQ(newHigh.a, 1);
    EXPECT_NE(newHigh, (Color{1, 1, 1, 1}));
    (void)sprite;
}

TEST_F(ScreenEffectsTest, PulseWithoutSpriteSwitchesItselfOff) {
    Object* o = scene.CreateObject("NoSprite");
    auto* pulse = o->AddComponent<UISfxVelk>();
    Frame();
    EXPECT_FALSE(pulse->enabled());
    Seconds(1);  // and nothing breaks
}

TEST_F(ScreenEffectsTest, SpinnerTurnsHalfATurnPerSecondOfGameTime) {
    Object* o = scene.CreateObject("Spinner");
    o->AddComponent<UILodingEvent>();
    Frame();
    const float a0 = o->localEulerAngles().z;
    Seconds(0.5);
    EXPECT_NEAR(o->localEulerAngles().z - a0, 90, 1e-2);
    Time::SetTimeScale(0);
    Seconds(1);
    EXPECT_NEAR(o->localEulerAngles().z - a0, 90, 1e-2);
}

TEST_F(ScreenEffectsTest, FullScreenSpriteCoversTheScreenWithTwoUnitsToSpare) {
    Screen::SetSize(720, 1280);
    Object* camObj = scene.CreateObject("UI Camera");
    camObj->SetLayer(kLayerUI);
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 640;
    cam->cullingMask = LayerBit(kLayerUI);
    // A parent in whose space the screen's top-left corner lies at (-360.4, 640.9).
    Object* parent = scene.CreateObject("Parent");
    parent->SetLayer(kLayerUI);
    parent->SetLocalScale({360.0f / 360.4f, 640.0f / 640.9f, 1});
    Object* o = scene.CreateObject("Background", parent);
    o->SetLayer(kLayerUI);
    auto* sprite = o->AddComponent<UISprite>();
    o->AddComponent<UISpriteFullScreen>();
    Frame();
    EXPECT_FLOAT_EQ(sprite->size.x, 724);
    EXPECT_FLOAT_EQ(sprite->size.y, 1285);
}

}  // namespace
}  // namespace velk

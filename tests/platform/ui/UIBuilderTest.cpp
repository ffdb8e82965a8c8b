// The widget builder under the UI system: what it makes is laid out where it was asked, buttons
// reach their handlers, and the style's depth and press-taking decide what covers what.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Input.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UITestScreen.h"

namespace velk {
namespace {

// Records the handlers (and their arguments) that reach it.
class HandlerProbe : public Behaviour<HandlerProbe> {
  public:
    std::vector<std::string> calls;
    // Says yes to every handler, so whatever reaches the probe counts as handled. An empty
    // argument is recorded as a bare pair of brackets, as in "Close()".
    bool CallHandler(std::string_view handler, const std::string& arg) override {
        calls.push_back(std::string(handler) + "(" + arg + ")");
        return true;
    }
};

class UIBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Camera* cam = StartUITestScreen(scene);
        root = ui.Group("UI Root", nullptr);
        UISystem::SetRoot(root, cam);
    }
    // Runs while `scene` still exists, since the fixture's members are destroyed only after
    // TearDown.
    void TearDown() override { StopUITestScreen(); }
    // One frame of a sixtieth of a second. Rectangles and the list of buttons are those of the
    // last UI frame, so a test calls this after each change and before it asks for either.
    void Layout() {
        Time::BeginFrame(1.0 / 60);
        Input::BeginFrame();
        UISystem::BeginFrame();
    }
    // The rectangle, in screen pixels, of a box of `size` UI units centred at (x, y).
    static Rect Box(float x, float y, Vector2 size) {
        // The origin is the middle of a 720 by 1280 screen, and y goes up in UI units but down in
        // pixels. A box of 80 by 40 at (110, 180) starts at x = 360 + 110 - 40 = 430 and y = 640 -
        // 180 - 20 = 440.
        return {360 + x - size.x / 2, 640 - y - size.y / 2, size.x, size.y};
    }

    Scene scene;
    // Works on `scene`, so it has to be declared after it.
    UIBuilder ui{scene};
    Object* root = nullptr;
};

// The float comparison allows for the rounding that layout arithmetic brings, where plain equality
// might fail.
void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.width, want.width);
    EXPECT_FLOAT_EQ(got.height, want.height);
}

TEST_F(UIBuilderTest, EveryWidgetIsLaidOutUnderItsParentAtItsPositionAndSize) {
    Object* panel = ui.Group("Panel", root, {100, 200, 0});
    const Vector3 at{10, -20, 0};
    const Vector2 size{80, 40};
    struct Case {
        const char* name;
        std::function<Object*()> make;
    };
    const Case cases[] = {
        {"sprite", [&] { return ui.Sprite("S", panel, at, "white", size)->gameObject(); }},
        {"label", [&] { return ui.Label("L", panel, at, "Hi", 30, size)->gameObject(); }},
        {"button", [&] { return ui.Button("B", panel, at, "white", size, {}, "Go")->gameObject(); }},
    };
    for (const Case& c : cases) {
        // ExpectRect reports a failure at its own lines, so the trace is what names the widget
        // that was being checked.
        SCOPED_TRACE(c.name);
        Object* o = c.make();
        EXPECT_EQ(o->parent(), panel);
        EXPECT_EQ(o->layer(), kLayerUI);
        Layout();
        Rect r;
        ASSERT_TRUE(UISystem::WidgetRect(o, &r)) << "laid out and drawn as UI";
        // Positions are relative to the parent: (100, 200) for the panel plus (10, -20) for the
        // widget makes (110, 180).
        ExpectRect(r, Box(110, 180, size));
        scene.Destroy(o);
        // Ends the frame for the destroyed widget, so the next case starts with the bare panel.
        scene.RunEndOfFrame();
    }
}

TEST_F(UIBuilderTest, AButtonCallsItsHandlerWithItsArgumentOnItsTargetOrElseOnItsParents) {
    // Stands outside the root's tree, so a button under the root can reach it only through its
    // target, not by way of its parents.
    auto* controller = ui.Group("Controller", nullptr)->AddComponent<HandlerProbe>();
    auto* parents = root->AddComponent<HandlerProbe>();
    Object* page = ui.Group("Page", root);
    ui.Button("Aimed", page, {0, 200, 0}, "white", {100, 100}, {}, "Pick", "red",
              controller->gameObject()->ref());
    ui.Button("Plain", page, {0, -200, 0}, "white", {100, 100}, {}, "Close");
    Layout();

    const std::string red = "red";
    const ButtonRecord* aimed = UISystem::FindButton("Pick", &red);
    ASSERT_NE(aimed, nullptr) << "listed with its handler and argument";
    ExpectRect(aimed->rect, Box(0, 200, {100, 100}));
    const ButtonRecord* plain = UISystem::FindButton("Close", nullptr);
    ASSERT_NE(plain, nullptr);
    // Clicked directly, without pointer input, so only the way to the handler is tested.
    aimed->button->Click();
    plain->button->Click();
    // One call in each probe: the aimed click did not go to the parents as well, and the plain one
    // passed the page to reach the root.
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"Pick(red)"}));
    EXPECT_EQ(parents->calls, (std::vector<std::string>{"Close()"}));
}

TEST_F(UIBuilderTest, AGroupBuiltHiddenKeepsItsButtonsAwayUntilShown) {
    Object* dialog = ui.Group("Dialog", root, {}, false);
    ui.Button("Ok", dialog, {}, "white", {100, 100}, {}, "Ok");
    Layout();
    EXPECT_EQ(UISystem::FindButton("Ok", nullptr), nullptr);
    Show(dialog, true);
    // The search goes by the last laid-out frame, so the dialog's button is looked for only after
    // a new one.
    Layout();
    EXPECT_NE(UISystem::FindButton("Ok", nullptr), nullptr);
}

// A press-taking sprite covers the buttons it is drawn over, and the style's depth decides which
// is drawn over which, whatever the order they were made in.
TEST_F(UIBuilderTest, TheStylesDepthAndPressTakingDecideWhatCoversAButton) {
    struct Case {
        int buttonDepth;
        int backdropDepth;
        bool takesPresses;
        bool buttonReachable;
    };
    // The first two rows swap only the depths and the first and third differ only in press-taking,
    // so each setting is shown to change the outcome by itself.
    const Case cases[] = {
        {0, 10, true, false},  // a dialog's backdrop over it
        {10, 0, true, true},   // the backdrop under it
        {0, 10, false, true},  // drawn over it, but lets presses through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.buttonDepth << ", backdrop " << c.backdropDepth
                                        << (c.takesPresses ? ", takes presses" : ""));
        Object* page = ui.Group("Page", root);
        // The button is made before the backdrop in every case, so in the second row it is depth
        // and not order that keeps it on top.
        ui.Button("Under", page, {}, "white", {100, 100}, {.depth = c.buttonDepth}, "Under");
        // As large as the whole screen, so it overlaps the button completely.
        ui.Sprite("Backdrop", page, {}, "white", {720, 1280},
                  {.depth = c.backdropDepth, .raycastTarget = c.takesPresses});
        Layout();
        EXPECT_EQ(UISystem::FindButton("Under", nullptr) != nullptr, c.buttonReachable);
        scene.Destroy(page);
        scene.RunEndOfFrame();
    }
}

TEST_F(UIBuilderTest, ATemplateIsUIButStaysOutOfTheSceneUntilCopied) {
    Object* t = ui.Template("Row");
    // The button brings no size of its own here, so the sprite's 100 by 50 is what the copy's
    // rectangle is checked against.
    UIBuilder::AddSprite(t, "white", {100, 50});
    UIBuilder::AddButton(t, "Row", "7");
    Layout();
    EXPECT_EQ(UISystem::FindButton("Row", nullptr), nullptr);
    // The copy keeps the template's layer, handler and argument, and being under the root it is
    // laid out in the next frame.
    Object* copy = scene.Instantiate(t, root);
    EXPECT_EQ(copy->layer(), kLayerUI);
    Layout();
    const std::string seven = "7";
    ASSERT_NE(UISystem::FindButton("Row", &seven), nullptr);
    // At the root's origin, the middle of the screen, the box starts at x = 360 - 50 = 310 and y =
    // 640 - 25 = 615.
    ExpectRect(UISystem::FindButton("Row", &seven)->rect, Box(0, 0, {100, 50}));
}

}  // namespace
}  // namespace velk

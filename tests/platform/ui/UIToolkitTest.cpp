// The UI toolkit under a pointer: dialogs that take presses from what lies under them, the scroll
// view's drag, snap, clip and report, the scroll bar, and labels fitted to their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/core/Input.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/Text.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UITestScreen.h"

namespace velk {
namespace {

// Counts the clicks of the buttons bound to it, by handler.
class ClickProbe : public Behaviour<ClickProbe> {
  public:
    // Handler names in click order. Nothing clears the list within a test, so later expectations
    // include the earlier clicks, as in "Ok" then "Ok", "Under".
    std::vector<std::string> clicks;
    // The argument is ignored, so buttons can be told apart only by their handler name; give each
    // its own.
    bool CallHandler(std::string_view handler, const std::string&) override {
        clicks.emplace_back(handler);
        return true;
    }
};

// Drives the UI as a player would. Down, Move and Up only queue pointer steps; Frame feeds them to
// Input and then runs the UI and the scene. A pointer step therefore has no effect until the next
// Frame, and expectations belong after it.
class UIToolkitTest : public ::testing::Test {
  protected:
    // The test screen is started first because it resets the static input and UI state and makes
    // the camera that SetRoot needs. The probe sits on the root, which is where Button aims its
    // clicks.
    void SetUp() override {
        Camera* cam = StartUITestScreen(scene);
        root = Ui("UI Root", nullptr, {0, 0, 0});
        probe = root->AddComponent<ClickProbe>();
        UISystem::SetRoot(root, cam);
    }
    void TearDown() override { StopUITestScreen(); }
    Object* Ui(const std::string& name, Object* parent, Vector3 pos) {
        Object* o = scene.CreateObject(name, parent);
        o->SetLayer(kLayerUI);
        o->SetLocalPosition(pos);
        return o;
    }
    // A box does not ask for presses by itself. Tests that need it to stop a press set
    // raycastTarget on the returned sprite.
    UISprite* Box(const std::string& name, Object* parent, Vector3 pos, Vector2 size) {
        auto* s = Ui(name, parent, pos)->AddComponent<UISprite>();
        s->size = size;
        return s;
    }
    // The size goes on the sprite, and the button is added to the same object. The target is the
    // root, so every click ends in the probe's list.
    UIButton* Button(const std::string& name, Object* parent, Vector3 pos, Vector2 size,
                     const char* handler) {
        UISprite* s = Box(name, parent, pos, size);
        auto* b = s->gameObject()->AddComponent<UIButton>();
        b->handler = handler;
        b->target = root->ref();
        return b;
    }
    // UI units (origin centre, y up) to screen pixels (origin top-left, y down).
    static Vector2 Px(float x, float y) { return {360 + x, 640 - y}; }

    // One turn of the game loop, in an order that matters: Input begins its frame, then the queued
    // pointer steps arrive, then UISystem begins its frame with that input already in place. Scene
    // updates and routines come last.
    void Frame(double dt = 1.0 / 60) {
        Time::BeginFrame(dt);
        Input::BeginFrame();
        // The steps run in the order they were queued. A step must not queue another one, since
        // that would grow the vector while it is being walked.
        for (auto& step : pending) step();
        pending.clear();
        UISystem::BeginFrame();
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunLateUpdate();
        scene.RunRoutines();
        scene.RunEndOfFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The point is captured by value because the step runs later, inside Frame, when the caller's
    // argument is gone.
    void Down(Vector2 p) {
        pending.push_back([p] { Input::PointerDown(p); });
    }
    void Move(Vector2 p) {
        pending.push_back([p] { Input::PointerMove(p); });
    }
    void Up(Vector2 p) {
        pending.push_back([p] { Input::PointerUp(p); });
    }
    // Press and release get a frame each, so the UI sees the button held before it is let go. The
    // point is in screen pixels, so callers convert with Px.
    void Tap(Vector2 p) {
        Frame();  // lay out what is there now
        Down(p);
        Frame();
        Up(p);
        Frame();
    }
    // A slow drag: moves in `steps` frames, held still a few frames, then let go (no fling).
    void Drag(Vector2 from, Vector2 to, int steps = 10) {
        // Unlike Tap, no layout frame comes first. Run Frame after building or changing widgets
        // and before calling this.
        Down(from);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            float t = float(i) / float(steps);
            // Evenly spaced points from start to end: 230 pixels in 10 steps moves 23 pixels a
            // frame, and the last step, with t = 1, lands on the end point.
            Move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            Frame();
        }
        for (int i = 0; i < 5; ++i) {
            Move(to);
            Frame();
        }
        Up(to);
        Frame();
    }
    // Reads the button list as the last layout left it, so a change to the scene shows here only
    // after another Frame.
    bool Listed(const char* handler) { return UISystem::FindButton(handler, nullptr) != nullptr; }

    Scene scene;
    Object* root = nullptr;
    ClickProbe* probe = nullptr;
    // Pointer steps waiting for the next Frame, which runs and then empties them.
    std::vector<std::function<void()>> pending;
};

TEST_F(UIToolkitTest, ADialogBackdropTakesPressesFromWhatLiesUnderIt) {
    Button("Under", root, {0, 0, 0}, {300, 100}, "Under");
    Object* dialog = Ui("Dialog", root, {0, 0, 0});
    UISprite* backdrop = Box("Backdrop", dialog, {0, 0, 0}, {720, 1280});
    backdrop->raycastTarget = true;
    // Ok lies on the backdrop too: the backdrop spans the whole 720 x 1280 screen. It must stay
    // reachable because it belongs to the dialog, while Under, outside the dialog, must not.
    Button("Ok", dialog, {0, -300, 0}, {300, 100}, "Ok");

    Tap(Px(0, 0));
    EXPECT_TRUE(probe->clicks.empty());
    EXPECT_EQ(Input::SelectedObject(), backdrop->gameObject());
    EXPECT_FALSE(Listed("Under"));  // automation cannot reach it either
    EXPECT_TRUE(Listed("Ok"));
    Tap(Px(0, -300));
    EXPECT_EQ(probe->clicks, (std::vector<std::string>{"Ok"}));

    // With the dialog off, the same tap must get through to Under. Tap's leading frame lays the
    // screen out without the dialog before the press.
    dialog->SetActive(false);
    Tap(Px(0, 0));
    EXPECT_EQ(probe->clicks, (std::vector<std::string>{"Ok", "Under"}));
}

TEST_F(UIToolkitTest, PressFeedbackLastsWhileHeldAndAReleaseElsewhereClicksNothing) {
    UIButton* b = Button("B", root, {0, 0, 0}, {200, 100}, "B");
    Frame();
    Down(Px(0, 0));
    Frame();
    EXPECT_TRUE(b->pressed());
    // The button reaches from -50 to 50 in y, so the pointer is 250 units above its top edge when
    // it is let go.
    Move(Px(0, 300));
    Frame();
    Up(Px(0, 300));
    Frame();
    EXPECT_FALSE(b->pressed());
    EXPECT_TRUE(probe->clicks.empty());
}

TEST_F(UIToolkitTest, AHoveringMouseMarksTheButtonItWouldPressAndNothingElse) {
    UIButton* a = Button("A", root, {0, 200, 0}, {200, 100}, "A");
    Button("B", root, {0, -200, 0}, {200, 100}, "B");
    Object* dialog = Ui("Dialog", root, {0, 0, 0});
    // Covers y from -300 to -100: all of B, which spans -250 to -150, and no part of A, which
    // spans 150 to 250.
    UISprite* backdrop = Box("Backdrop", dialog, {0, -200, 0}, {720, 200});
    backdrop->raycastTarget = true;
    struct Case {
        const char* name;
        bool hovering;  // a mouse, not a finger
        Vector2 at;
        bool held;
        UIButton* expected;
    };
    const Case cases[] = {
        {"over A", true, Px(0, 200), false, a},
        {"over B, under a dialog's backdrop", true, Px(0, -200), false, nullptr},
        {"between them", true, Px(0, 0), false, nullptr},
        {"a finger resting over A", false, Px(0, 200), false, nullptr},
        {"over A with the button held", true, Px(0, 200), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left in Input, so it must come before SetHovering.
        Input::Reset();
        Input::SetHovering(c.hovering);
        Move(c.at);
        if (c.held) Down(c.at);
        // The first frame takes in the queued pointer steps. The second brings no new input, so
        // the result checked is one that holds while the mouse rests.
        Frame();
        Frame();
        EXPECT_EQ(UISystem::hoveredButton(), c.expected);
        // The press is released inside its own case, so no button is left held when the case ends.
        if (c.held) {
            Up(c.at);
            Frame();
        }
    }
}

TEST_F(UIToolkitTest, OnDemandTheLayoutIsMadeForPressesAndForWhoeverAsksAndIsTheSame) {
    UIButton* b = Button("B", root, {100, 50, 0}, {200, 100}, "B");
    Frame();
    ASSERT_TRUE(Listed("B"));
    // The rectangle is copied rather than kept through the record's pointer, because later frames
    // make the button list anew.
    const Rect everyFrame = UISystem::FindButton("B", nullptr)->rect;

    UISystem::SetLayoutOnDemand(true);
    Frame();
    EXPECT_FALSE(Listed("B")) << "no press and no one asked: no layout, and no stale list either";
    // Moves the button 200 units left, from x = 100 to x = -100. One unit is one pixel here, so
    // the left edge goes from 360 to 160.
    b->gameObject()->SetLocalPosition({-100, 50, 0});
    UISystem::RequestLayout();
    Frame();
    ASSERT_TRUE(Listed("B"));
    EXPECT_EQ(UISystem::FindButton("B", nullptr)->rect.x, everyFrame.x - 200) << "laid out as it is now";
    Frame();
    EXPECT_FALSE(Listed("B")) << "a request is for one frame";

    // A press and its release are laid out by themselves: the click lands.
    Down(Px(-100, 50));
    // No RequestLayout is made here or before the release, so the press itself has to bring about
    // the layout that finds the button.
    Frame();
    EXPECT_TRUE(b->pressed());
    Up(Px(-100, 50));
    Frame();
    EXPECT_EQ(probe->clicks, (std::vector<std::string>{"B"}));

    UISystem::SetLayoutOnDemand(false);
    Frame();
    EXPECT_TRUE(Listed("B")) << "off again: every frame";
}

class ScrollViewTest : public UIToolkitTest {
  protected:
    // Five items 200 units apart along x, each with a button, in a 600 x 200 viewport.
    void MakeCarousel(bool snap) {
        // Item i stands at 200 * i inside the content, and scrolling moves the content, so item i
        // is centred when the content's x is -200 * i.
        Object* viewObj = Ui("View", root, {0, 0, 0});
        view = viewObj->AddComponent<UIScrollView>();
        view->size = {600, 200};
        view->snapToCenter = snap;
        Object* content = Ui("Content", viewObj, {0, 0, 0});
        view->content = content;
        for (int i = 0; i < 5; ++i) {
            items.push_back(Button(std::to_string(i), content, {200.0f * i, 0, 0}, {150, 150},
                                   ("Item" + std::to_string(i)).c_str())
                                ->gameObject());
        }
        // Set before the first Frame, because the view centres a child on being shown and that
        // report must be caught too.
        view->onCenter = [this](Object* child) { reported.push_back(child); };
        Frame();
    }
    UIScrollView* view = nullptr;
    std::vector<Object*> items;
    // Each child passed to onCenter, in order. Repeats are kept, so a double report shows up in
    // the count.
    std::vector<Object*> reported;
};

TEST_F(ScrollViewTest, LettingGoSnapsTheNearestChildToTheCentreAndReportsIt) {
    MakeCarousel(true);
    // After the drag the items stand at -230, -30, 170 and so on. Item 1 is 30 units off centre
    // and the next nearest 170, so the view settles with its content at -200.
    Drag(Px(0, 0), Px(-230, 0));  // item 1 is nearest the centre when let go
    Frames(40);
    EXPECT_EQ(view->centeredObject(), items[1]);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), items[1]);
    EXPECT_NEAR(view->content->localPosition().x, -200, 0.5f);
    EXPECT_TRUE(probe->clicks.empty());  // the drag began on item 0's button: no click
}

TEST_F(ScrollViewTest, CanBeToldToCentreAChildAndSnapsWhileGameTimeStandsStill) {
    MakeCarousel(true);
    // From here scaled time does not advance, though Frame still passes 1/60 s. The snap must run
    // on unscaled time or the content would never reach -600.
    Time::SetTimeScale(0);
    // Shown for the first time, it centred the nearest child by itself.
    EXPECT_EQ(reported, (std::vector<Object*>{items[0]}));
    view->CenterOn(items[3]);
    // Both the centred object and the report change within CenterOn, before any frame has run;
    // only the movement takes time.
    EXPECT_EQ(view->centeredObject(), items[3]);
    EXPECT_EQ(reported, (std::vector<Object*>{items[0], items[3]}));
    Frames(60);
    EXPECT_NEAR(view->content->localPosition().x, -600, 0.5f);
    // With true the content is put in place at once: -800 is item 4's position negated, and no
    // Frame runs before the check.
    view->CenterOn(items[4], true);
    EXPECT_NEAR(view->content->localPosition().x, -800, 0.01f);
    view->CenterOn(items[4]);  // already there: reported once
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(ScrollViewTest, ItemsOutsideTheViewAreCutAwayFromDrawingAndPresses) {
    MakeCarousel(true);
    // Half of 500 puts the view's edges at -250 and 250. Item 3 covers 525 to 675 and lies wholly
    // beyond them.
    view->size = {500, 200};  // item 1 (125 to 275) now crosses the edge at 250
    Frames(2);
    EXPECT_TRUE(Listed("Item0"));
    EXPECT_TRUE(Listed("Item1"));
    EXPECT_FALSE(Listed("Item3"));  // at 600: wholly outside
    const ButtonRecord* edge = UISystem::FindButton("Item1", nullptr);
    ASSERT_NE(edge, nullptr);
    // Uncut, item 1 would end at 275, which is pixel 635. The record must end at pixel 610, so
    // automation is given only the part that can be pressed.
    EXPECT_NEAR(edge->rect.x + edge->rect.width, Px(250, 0).x, 0.5f);  // cut at the view's edge
    auto* far = items[3]->GetComponent<UIWidget>();
    EXPECT_FALSE(far->visible());
    EXPECT_TRUE(far->clipped());
    // A tap on the part of item 1 outside the view reaches nothing.
    Tap(Px(265, 0));
    EXPECT_TRUE(probe->clicks.empty());
}

TEST_F(ScrollViewTest, ATapOnAnItemStillClicksIt) {
    MakeCarousel(true);
    // Press and release at one spot, so the view has no drag to follow. The snap test is the
    // counterpart: there the pointer travels and the click is dropped.
    Tap(Px(0, 0));
    EXPECT_EQ(probe->clicks, (std::vector<std::string>{"Item0"}));
}

TEST_F(ScrollViewTest, APressOnADialogOverTheViewDoesNotScrollIt) {
    MakeCarousel(true);
    UISprite* cover = Box("Cover", root, {0, 0, 0}, {720, 1280});
    cover->raycastTarget = true;
    // Lays out the cover before the drag, which presses without a layout frame of its own.
    Frame();
    Drag(Px(0, 0), Px(-300, 0));
    // Half a second of frames, so that a late snap or slide would show as well as a direct drag.
    Frames(30);
    EXPECT_NEAR(view->content->localPosition().x, 0, 0.01f);
}

TEST_F(UIToolkitTest, AListScrollsWithinItsContentAndItsBarFollows) {
    Object* viewObj = Ui("List", root, {0, 0, 0});
    auto* view = viewObj->AddComponent<UIScrollView>();
    view->axis = UIScrollView::Axis::Vertical;
    // The view spans 150 to -150. Row 0 is centred at 100 and 100 tall, so its top meets the
    // view's top. Ten rows make 1000 units, of which 300 show, leaving 700 to scroll.
    view->size = {400, 300};
    Object* content = Ui("Rows", viewObj, {0, 0, 0});
    view->content = content;
    for (int i = 0; i < 10; ++i)
        Box("Row" + std::to_string(i), content, {0, 100 - 100.0f * i, 0}, {400, 100});
    Object* barObj = Ui("Bar", root, {210, 0, 0});
    Box("Track", barObj, {0, 0, 0}, {10, 300});
    auto* bar = barObj->AddComponent<UIScrollBar>();
    bar->size = {10, 300};
    bar->scrollView = view;
    // The height of 40 is only a start: the bar resizes the thumb to the visible share of its own
    // length, 300 * 0.3 = 90. Its centre then runs from 150 - 45 = 105 down to -105.
    UISprite* thumb = Box("Thumb", barObj, {0, 0, 0}, {10, 40});
    bar->thumb = thumb->gameObject();
    Frame();

    EXPECT_NEAR(view->minScroll(), 0, 0.01f);  // rows from the top of the view
    EXPECT_NEAR(view->maxScroll(), 700, 0.01f);
    EXPECT_NEAR(view->visibleFraction(), 0.3f, 1e-3);
    EXPECT_NEAR(thumb->size.y, 90, 0.5f);
    EXPECT_NEAR(thumb->gameObject()->localPosition().y, 105, 0.5f);  // at the top of the track

    // Dragging up moves the rows up and raises the scroll position by the same distance, here from
    // 0 to 250.
    Drag(Px(0, -100), Px(0, 150));  // up 250
    Frames(30);
    EXPECT_NEAR(view->scrollPosition(), 250, 1.0f);
    Drag(Px(0, -140), Px(0, 140), 4);  // far past the end: springs back inside
    Frames(120);
    EXPECT_LE(view->scrollPosition(), 700.5f);
    EXPECT_GE(view->scrollPosition(), 0);

    view->SetScrollFraction(1);
    // The thumb is placed during a frame, so one must run before its position is read.
    Frame();
    EXPECT_NEAR(view->scrollPosition(), 700, 0.01f);
    EXPECT_NEAR(view->scrollFraction(), 1, 1e-3);
    EXPECT_NEAR(thumb->gameObject()->localPosition().y, -105, 0.5f);  // at the bottom of the track
}

TEST_F(UIToolkitTest, ADragOnTheBarScrollsTheList) {
    Object* viewObj = Ui("List", root, {0, 0, 0});
    auto* view = viewObj->AddComponent<UIScrollView>();
    view->axis = UIScrollView::Axis::Vertical;
    view->size = {400, 300};
    Object* content = Ui("Rows", viewObj, {0, 0, 0});
    view->content = content;
    for (int i = 0; i < 10; ++i)
        Box("Row" + std::to_string(i), content, {0, 100 - 100.0f * i, 0}, {400, 100});
    // The bar covers x from 230 to 270 while the list ends at 200, so the drag never touches the
    // list and only the bar can scroll it.
    Object* barObj = Ui("Bar", root, {250, 0, 0});
    auto* track = barObj->AddComponent<UISprite>();  // the bar's own widget takes the press
    track->size = {40, 300};
    track->raycastTarget = true;
    auto* bar = barObj->AddComponent<UIScrollBar>();
    bar->size = {40, 300};
    bar->scrollView = view;
    bar->thumb = Box("Thumb", barObj, {0, 0, 0}, {40, 40})->gameObject();
    Frame();
    // Goes down 260 units, more than the 210 the 90-unit thumb can travel, so the list should end
    // at or near its bottom. Down on the bar scrolls forward, the opposite of a drag on the list.
    Drag(Px(250, 100), Px(250, -160));
    EXPECT_GT(view->scrollFraction(), 0.9f);
}

// A label's text against its box: what textRect reports is where the letters are drawn, and a label
// that shrinks to fit keeps them inside its box whatever the text.
class UILabelFitTest : public UIToolkitTest {
  protected:
    void SetUp() override {
        UIToolkitTest::SetUp();
        UILabel::SetFonts(&fonts);
    }
    // The fonts are shared through a static pointer to this fixture's member, so it is cleared
    // before the fixture and its FontLibrary are destroyed.
    void TearDown() override {
        UILabel::SetFonts(nullptr);
        UIToolkitTest::TearDown();
    }
    UILabel* Label(const std::string& text, Vector2 size, bool wrap, bool shrink,
                   TextAlign align = TextAlign::Center, LanguageHint lang = LanguageHint::English) {
        auto* l = Ui("Label", root, {0, 0, 0})->AddComponent<UILabel>();
        l->text = text;
        l->size = size;
        l->fontSize = 32;
        l->wrap = wrap;
        l->shrinkToFit = shrink;
        l->alignment = align;
        l->language = lang;
        return l;
    }
    // Allows half a pixel on each side for rounding: in a box from 0 to 100, ink from -0.5 to
    // 100.5 still counts as inside.
    static bool Inside(const Rect& in, const Rect& box) {
        return in.x >= box.x - 0.5f && in.y >= box.y - 0.5f && in.x + in.width <= box.x + box.width + 0.5f &&
               in.y + in.height <= box.y + box.height + 0.5f;
    }
    FontLibrary fonts;
};

TEST_F(UIToolkitTest, AnOutlinedLabelIsRingedInItsOutlineColourAndAPlainOneIsNot) {
    auto device = RenderDevice::CreateOffscreen(720, 1280);
    ASSERT_NE(device, nullptr);
    FontLibrary fonts;
    // Points the labels at a local object, so the pointer must be cleared before the test returns.
    // The only assertion that can return early stands above this line.
    UILabel::SetFonts(&fonts);
    auto* label = Ui("Digits", root, {0, 0, 0})->AddComponent<UILabel>();
    label->text = "808";
    label->fontSize = 90;
    label->size = {400, 140};
    label->color = {1, 1, 1, 1};
    label->outlineColor = {0, 0, 0, 1};
    // The darkest and brightest pixels across the middle of the text, on a mid-grey ground.
    auto darkestAndBrightest = [&](float outline) {
        label->outline = outline;
        // Lays the label out with the new outline before it is drawn.
        Frame();
        device->BeginFrame({0.5f, 0.5f, 0.5f, 1});
        UISystem::Draw(*device);
        device->EndFrame();
        // Starting at opposite ends lets the first pixel read set both. If no pixel could be read,
        // hi would stay 0 and the check that glyphs are drawn would fail.
        float lo = 1, hi = 0;
        for (int x = 200; x < 520; ++x) {
            Color c;
            if (!device->ReadPixel(x, 640, &c)) continue;
            // Red alone is enough, since the ground, the text and the outline are all shades of
            // grey.
            lo = std::min(lo, c.r);
            hi = std::max(hi, c.r);
        }
        return std::pair{lo, hi};
    };
    const auto [plainLo, plainHi] = darkestAndBrightest(0);
    EXPECT_GT(plainHi, 0.9f) << "the glyphs are drawn";
    EXPECT_GT(plainLo, 0.45f) << "nothing darker than the ground without an outline";
    const auto [ringedLo, ringedHi] = darkestAndBrightest(0.1f);
    EXPECT_GT(ringedHi, 0.9f) << "the glyphs stay on top of their ring";
    EXPECT_LT(ringedLo, 0.1f) << "the ring shows beside the strokes";
    EXPECT_EQ(device->LastFrameStats().sprites, 2) << "the ring is one draw under the text";
    // The ring follows the text: a narrow "1" leaves no ring where the first 8 stood.
    auto darkAt = [&](int x0, int x1) {
        int dark = 0;
        for (int x = x0; x < x1; ++x) {
            Color c;
            // Only the black ring can be this dark: the ground is 0.5 and the text 1.
            if (device->ReadPixel(x, 640, &c) && c.r < 0.2f) ++dark;
        }
        return dark;
    };
    EXPECT_GT(darkAt(200, 330), 0) << "the first 8's ring";
    label->text = "1";
    // Called to redraw the new text; the returned pair is not needed.
    darkestAndBrightest(0.1f);
    EXPECT_EQ(darkAt(200, 330), 0) << "no stale ring of the old text";
    EXPECT_GT(darkAt(330, 390), 0) << "the ring of the new text";
    UILabel::SetFonts(nullptr);
}

TEST_F(UILabelFitTest, TextRectIsTheInkOfTheTextAsDrawn) {
    UILabel* l = Label("Hello", {400, 60}, false, false);
    Frame();
    const Rect ink = l->textRect();
    // An independent measure of the same text at the same font size, against which the label's own
    // answer is held.
    const TextImage m = fonts.MeasureText("Hello", 32, LanguageHint::English);
    ASSERT_FALSE(ink.Empty());
    // Centred in the box, about as wide as the letters and less tall than the line.
    EXPECT_NEAR(ink.x + ink.width / 2, 360, 3);
    EXPECT_NEAR(ink.width, m.width, 4);
    EXPECT_LT(ink.height, float(m.height));
    EXPECT_GT(ink.height, 16);
    // Left and right alignment move it to the box's edges.
    l->alignment = TextAlign::Left;
    // No Frame runs after the alignment changes, so textRect must work from the label's current
    // settings. The box is 400 wide around pixel 360, from 160 to 560.
    EXPECT_NEAR(l->textRect().x, 360 - 200, 4);
    l->alignment = TextAlign::Right;
    const Rect right = l->textRect();
    EXPECT_NEAR(right.x + right.width, 360 + 200, 4);
    l->text = "";
    EXPECT_TRUE(l->textRect().Empty());
}

TEST_F(UILabelFitTest, TextThatDoesNotFitSpillsUnlessItShrinks) {
    struct Case {
        const char* name;
        const char* text;
        Vector2 box;
        bool wrap;
        TextAlign align;
        LanguageHint lang;
    };
    const Case cases[] = {
        {"too wide", "Compartilhar pontuação", {160, 48}, false, TextAlign::Center, LanguageHint::Portuguese},
        {"too wide, left", "Desligado", {70, 48}, false, TextAlign::Left, LanguageHint::Portuguese},
        {"too many lines",
         "If you leave now, this game ends and cannot be resumed.",
         {300, 60},
         true,
         TextAlign::Center,
         LanguageHint::English},
        {"one long word", "Поделиться", {90, 90}, true, TextAlign::Center, LanguageHint::Russian},
        {"Korean words", "공을 모두 발사합니다", {120, 50}, true, TextAlign::Right, LanguageHint::Korean},
    };
    // Each text is first shown to spill with shrinking off, which proves the case is a real test
    // of the shrinking that follows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UILabel* l = Label(c.text, c.box, c.wrap, false, c.align, c.lang);
        Frame();
        const Rect box = l->screenRect();
        EXPECT_FALSE(Inside(l->textRect(), box));
        l->shrinkToFit = true;
        const Rect ink = l->textRect();
        // Fitting alone could be met by tiny text, so the next check asks for size as well: in the
        // 160 x 48 box, ink over 128 wide or over 28.8 tall.
        EXPECT_TRUE(Inside(ink, box)) << ink.x << "," << ink.y << " " << ink.width << "x" << ink.height;
        // Shrunk no further than it must: the text still fills the box one way.
        EXPECT_TRUE(ink.width > box.width * 0.8f || ink.height > box.height * 0.6f)
            << ink.width << "x" << ink.height;
        l->gameObject()->SetActive(false);
    }
}

TEST_F(UILabelFitTest, AWrappedLabelBreaksWhereTheLanguageAllowsAndKeepsFitting) {
    UILabel* l = Label("Every hit lowers the number on a block.", {260, 120}, true, true);
    Frame();
    const Rect box = l->screenRect();
    EXPECT_TRUE(Inside(l->textRect(), box));
    // Kept as a number now, because the text and the box both change before it is checked at the
    // end.
    const float twoLines = l->textRect().height;
    // A new text or a narrower box is fitted again.
    l->text = "Every hit lowers the number on a block. Break the blocks before they reach the line!";
    EXPECT_TRUE(Inside(l->textRect(), box));
    l->size = {200, 120};
    // A new size needs a frame before screenRect is read, while the new text above is fitted
    // without one.
    Frame();
    EXPECT_TRUE(Inside(l->textRect(), l->screenRect()));
    EXPECT_GT(twoLines, 30);
}

}  // namespace
}  // namespace velk

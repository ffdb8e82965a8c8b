// The UI each frame: lays widgets out in screen pixels, routes the pointer to buttons (so presses
// on widgets do not reach play), draws the widgets in order, and lists the visible buttons for
// automation.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class Camera;
class RenderDevice;
class UIButton;
class UIWidget;

struct ButtonRecord {
    UIButton* button;
    std::string_view handler;
    std::string_view arg;
    Rect rect;                  // output pixels, origin top-left; cut to any clipping rectangle
    UIWidget* widget = nullptr; // the widget on the button's own object, if any
};

class UISystem {
public:
    // The root every UI widget hangs under, and the camera that shows it.
    static void SetRoot(Object* root, Camera* camera);
    static Object* root() { return s_root.Get(); }
    static Camera* camera();

    // Before the scene's Update: layout, then the pointer's press and release.
    static void BeginFrame();
    static void Draw(RenderDevice& device);

    // Overlays drawn by the platform over the whole game (an ad, the share chooser, a service's
    // panel): widgets under this root draw last, and while any child of it is shown it takes
    // every press and the back key, so neither reaches the game or its UI.
    static void SetOverlayRoot(Object* root) { s_overlayRoot = root ? root->ref() : ObjectRef{}; }
    static Object* overlayRoot() { return s_overlayRoot.Get(); }
    static bool OverlayShown();

    // The depths of the views that stand over the game's screens, lowest first; each view's own
    // widgets take its depth and the few numbers above it.
    struct OverlayDepth {
        static constexpr int kPage = 600;            // a page the game opens over its screens (more games)
        static constexpr int kAdBanner = 9000;       // over the game's UI, under the panels that follow
        static constexpr int kShareChooser = 10000;
        static constexpr int kLeaderboard = 15000;
        static constexpr int kAdFullScreen = 20000;  // an interstitial or rewarded ad covers everything
    };

    // Buttons a press could reach this frame: shown, enabled, and not under a press-taking widget
    // (a dialog's backdrop) drawn above their centre.
    static const std::vector<ButtonRecord>& VisibleButtons() { return s_buttons; }
    // The visible buttons kept apart from the game's input (UIButton::apartFromInput), laid out
    // as the others are.
    static const std::vector<ButtonRecord>& ApartButtons() { return s_apartButtons; }
    // The visible, enabled button bound to `handler` (and `arg` when given), topmost first.
    static const ButtonRecord* FindButton(std::string_view handler, const std::string* arg);
    // What a press at `p` (output pixels, origin top-left) would select this frame: the button or
    // press-taking widget drawn topmost there, else the overlay root while an overlay is shown,
    // else the UI root. `button` is set when the press would go down on a button.
    struct PressHit {
        Object* hit = nullptr;
        UIButton* button = nullptr;
    };
    static PressHit PressTarget(Vector2 p);
    // Every widget laid out this frame, shown or not, in the order they are drawn (last on top).
    static const std::vector<UIWidget*>& DrawOrder() { return s_widgets; }
    // The widget of `object`, if it is one that was laid out this frame.
    static bool WidgetRect(const Object* object, Rect* out);

    // Screen rectangle (output pixels, origin top-left) of a box of `size` UI units centred on `object`.
    static Rect ScreenRect(const Object* object, Vector2 size);
    // Lets go of the pressed button without clicking it (a drag that began on it scrolls instead).
    static void CancelPress();
    static UIButton* pressedButton();
    // The button a hovering mouse is over (drawn a little larger), or none.
    static UIButton* hoveredButton();

    // A button or widget going away takes its records with it: the lists are read between frames
    // (by scripts and the bot) until the next layout, and must never point at freed memory.
    static void Forget(const UIButton* button);
    static void Forget(const UIWidget* widget);

    static void Reset();

    // Headless runs that know every reader of the layout may skip it on frames no one reads: with
    // this on, BeginFrame lays out only on a press, a release or the back key, or when asked for
    // the coming frame by RequestLayout (a dump, a picture, a tap the next frame). Off by default:
    // then every frame is laid out, as code that looks at buttons between frames expects.
    static void SetLayoutOnDemand(bool onDemand) { s_layoutOnDemand = onDemand; }
    // Off: the buttons that take the game's input, and the focus ring, are laid out and pressed as
    // ever but not drawn (a replay's viewer, where only its own buttons answer a click).
    static void SetInputButtonsDrawn(bool drawn) { s_inputButtonsDrawn = drawn; }
    static void RequestLayout() { s_layoutRequested = true; }

private:
    static bool s_layoutOnDemand;
    static bool s_inputButtonsDrawn;
    static bool s_layoutRequested;
    static void Layout(Object* o, bool visible, bool overlay, const Rect* clip, bool undrawn = false);
    // The button a press at `p` would reach; *hit (if given) takes what the press lands on.
    static UIButton* TopmostAt(Vector2 p, Object** hit);
    static void DropCoveredButtons();
    static size_t DrawRank(const ButtonRecord& record);
    static size_t s_firstOverlayButton;
    static ObjectRef s_root;
    static ObjectRef s_camera;
    static ObjectRef s_pressedButton;
    static ObjectRef s_hoveredButton;
    static ObjectRef s_overlayRoot;
    static std::vector<ButtonRecord> s_buttons;
    static std::vector<ButtonRecord> s_apartButtons;
    static std::vector<UIWidget*> s_widgets;  // draw order
    static void SortByDepth(size_t from);
};

}  // namespace velk

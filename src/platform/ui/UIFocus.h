// The focus ring: menus and dialogs worked without a pointer. Arrows, the d-pad and Tab move a
// visible ring between the buttons a press could reach (and the scroll views, whose items the
// arrows along them then scroll through); Enter, Space or pad A press the button it is on,
// through the same handler as a tap. Hidden until a key or pad asks for it; a pointer press hides
// it again.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/Controls.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class RenderDevice;
class UIButton;
class UIScrollView;
struct ButtonRecord;

class UIFocus {
  public:
    // Whether the play field takes the keys now (arrows aim, Enter fires) while the ring is hidden.
    // Unset: it never does, and every key works the menus.
    static void SetPlayTakesControls(std::function<bool()> takes) { s_playTakes = std::move(takes); }

    // After the UI's layout: moves the ring and presses buttons; takes the controls it used.
    static void Step();
    // Over everything the UI drew.
    static void Draw(RenderDevice& device);

    static bool Shown() { return s_shown; }
    // The button the ring is on this frame; null when hidden or on a scroll view.
    static const ButtonRecord* Focused();
    // The scroll view the ring is on this frame, if any.
    static UIScrollView* FocusedScrollView();
    static void Reset();

  private:
    // A place the ring can stand: a button a press could reach, or a scroll view.
    struct Stop {
        Object* object = nullptr;
        Rect rect;
        const ButtonRecord* button = nullptr;
        UIScrollView* scroll = nullptr;
    };
    static void CollectStops();
    static const Stop* Find(const Object* o);
    static const Stop* First();
    static const Stop* Start();
    static const Stop* Last();
    static const Stop* InOrder(const Stop& from, int step);
    static const Stop* Toward(const Stop& from, float dx, float dy);
    static void FocusOn(const Stop* s);
    static void Recover(bool playTakes);
    static void Move(const Stop& current, Control c, bool playTakes);

    static std::function<bool()> s_playTakes;
    static std::vector<Stop> s_stops;
    static ObjectRef s_focused;
    static bool s_shown;
    // Places the ring left when a dialog took their place, to come back to when it closes.
    static ObjectRef s_history[16];
    static int s_historySize;
};

}  // namespace velk

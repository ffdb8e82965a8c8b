// The focus ring: menus and dialogs worked without a pointer. Arrows, the d-pad and Tab move a
// visible ring between the buttons a press could reach; Enter, Space or pad A press the one it is
// on, through the same handler as a tap. Hidden until a key or pad asks for it; a pointer press
// hides it again.
#pragma once

#include <functional>

#include "platform/core/Object.h"

namespace velk {

class RenderDevice;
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
    // The button the ring is on this frame, if shown.
    static const ButtonRecord* Focused();
    static void Reset();

private:
    static const ButtonRecord* Find(const Object* o);
    static const ButtonRecord* First();
    static const ButtonRecord* Last();
    static const ButtonRecord* InOrder(const ButtonRecord& from, int step);
    static const ButtonRecord* Toward(const ButtonRecord& from, float dx, float dy);
    static void FocusOn(const ButtonRecord* b);
    static void Recover(bool playTakes);

    static std::function<bool()> s_playTakes;
    static ObjectRef s_focused;
    static bool s_shown;
    // Buttons the ring left when a dialog took their place, to come back to when it closes.
    static ObjectRef s_history[8];
    static int s_historySize;
};

}  // namespace velk

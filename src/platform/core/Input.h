// Input as the game sees it: the primary pointer, the back key, and the UI's selected object.
// The engine fills it from real events or a script before the frame's phases run.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class Input {
public:
    // Primary pointer (mouse button 1 or the first touch), screen pixels, origin top-left.
    static bool PointerHeld() { return s_held; }
    static bool PointerPressedThisFrame() { return s_pressed; }
    static bool PointerReleasedThisFrame() { return s_released; }
    static Vector2 PointerPosition() { return s_position; }
    // Screen point with the origin bottom-left, as cameras take it.
    static Vector3 PointerScreenPoint(int screenHeight) {
        return {s_position.x, static_cast<float>(screenHeight) - s_position.y, 0};
    }
    static bool BackPressedThisFrame() { return s_back; }
    // A mouse over the window with no button down: buttons under it show that they can be pressed.
    // Touches and a mouse that left the window end it.
    static bool Hovering() { return s_hovering && !s_held; }
    static void SetHovering(bool on) { s_hovering = on; }
    // Typing: while a text entry is open, the window's text (UTF-8) arrives here and Backspace
    // erases instead of going back.
    static void BeginTextEntry() { s_textEntry = true; }
    static void EndTextEntry() { s_textEntry = false; }
    static bool TextEntryActive() { return s_textEntry; }
    static const std::string& TypedThisFrame() { return s_typed; }
    static int ErasedThisFrame() { return s_erased; }
    static void TypeText(const std::string& utf8) { s_typed += utf8; }
    static void EraseText() { ++s_erased; }

    // The widget under the last press, or the UI root when the press hit no widget.
    static Object* SelectedObject() { return s_selected.Get(); }
    static void SetSelectedObject(Object* o) { s_selected = o ? o->ref() : ObjectRef{}; }

    // Engine side.
    static void Reset();
    static void BeginFrame();  // clears this-frame flags
    static void PointerDown(Vector2 p);
    static void PointerMove(Vector2 p);
    static void PointerUp(Vector2 p);
    static void Back() { s_back = true; }
    // Something above the game (an overlay) took this frame's back key.
    static void ConsumeBack() { s_back = false; }

private:
    static bool s_held, s_pressed, s_released, s_back, s_hovering, s_textEntry;
    static std::string s_typed;
    static int s_erased;
    static Vector2 s_position;
    static ObjectRef s_selected;
};

}  // namespace velk

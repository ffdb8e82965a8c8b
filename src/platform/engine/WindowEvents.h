// What a window tells the game each frame: pointer, back key, full-screen toggle, close.
#pragma once

#include <string>
#include <vector>

namespace velk {

// KeyDown and KeyUp carry an SDL key code (repeats dropped), PadDown and PadUp an SDL
// game-controller button; PadStick the left stick as ShapeStick gives it, sent when it changes;
// PadAdded a device index and PadRemoved an instance id; WindowChanged: moved or resized.
struct WindowEvent {
    enum Kind {
        PointerDown,
        PointerMove,
        PointerUp,
        Back,
        ToggleFullscreen,
        Quit,
        KeyDown,
        KeyUp,
        PadDown,
        PadUp,
        PadStick,
        PadAdded,
        PadRemoved,
        WindowChanged,
        PointerLeft,
        Text,
        Erase
    } kind;
    float x = 0, y = 0;  // logical pixels, origin top-left
    int code = 0;
    bool mouse = false;  // from a mouse rather than a finger
    std::string text{};  // Text: what was typed, UTF-8
};

// Drains the window's event queue into `out` (cleared first). Mouse button 1 and the first
// finger are the primary pointer; Escape, Backspace and the phone's back key are "back"; F11
// toggles full screen. Other keys and game-controller events come as they are, for the caller to map. While a text entry is open
// (Input::TextEntryActive) typed text comes as Text and Backspace as Erase.
void PollWindowEvents(std::vector<WindowEvent>& out, int logicalWidth, int logicalHeight);

}  // namespace velk

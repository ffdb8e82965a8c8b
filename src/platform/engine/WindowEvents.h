// What a window tells the game each frame: pointer, back key, full-screen toggle, close.
#pragma once

#include <string>
#include <vector>

namespace velk {

struct WindowEvent {
    enum Kind { PointerDown, PointerMove, PointerUp, Back, ToggleFullscreen, Quit, Text, Erase } kind;
    float x = 0, y = 0;  // logical pixels, origin top-left
    std::string text{};  // Text: what was typed, UTF-8
};

// Drains the window's event queue into `out` (cleared first). Mouse button 1 and the first
// finger are the primary pointer; Escape, Backspace and the phone's back key are "back"; F11
// toggles full screen. While a text entry is open (Input::TextEntryActive) typed text comes as
// Text and Backspace as Erase.
void PollWindowEvents(std::vector<WindowEvent>& out, int logicalWidth, int logicalHeight);

}  // namespace velk

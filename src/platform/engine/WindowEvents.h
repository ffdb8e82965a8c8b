// What a window tells the game each frame (pointer, back key, full-screen toggle, close), and the
// few desktop calls around it.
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

// Keeps the screen saver and the display's sleep off while a game is shown; they come back at
// ShutDownPlatform.
void DisableScreenSaver();
// Waits `milliseconds` while the desktop still gets its answers (the window is not redrawn and its
// events stay queued): for a window waiting on another program.
void KeepWindowAnswering(int milliseconds);
// Drops every queued window event, as after a wait whose input was meant for another program.
void DiscardWindowEvents();
// Closes what the platform opened of the system (video, sound, pads), once the last app is gone.
void ShutDownPlatform();

}  // namespace velk

// The keyboard and the gamepad as the game sees them: a few virtual controls, held or not, and the
// left stick. The app fills them from window events or a script, so a replay gives the same frames.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Math.h"

namespace velk {

enum class Control : uint8_t {
    Left,  // left arrow, d-pad left: turns the aim in play, moves the focus in menus
    Right,
    Up,  // up arrow, d-pad up: moves the focus
    Down,
    AimLeft,   // A key: turns the aim only
    AimRight,  // D key
    Confirm,   // Enter, pad A: presses the focused button, else fires
    Fire,      // Space: fires, or presses the focused button
    Next,      // Tab
    Previous,  // Shift+Tab
    Pause,     // pad Start
    Count
};

class Controls {
  public:
    static bool Held(Control c) { return State(c).held && !State(c).taken; }
    static bool Pressed(Control c) { return State(c).pressed && !State(c).taken; }
    // Let go this frame; a hold that was taken (see Take) is not reported.
    static bool Released(Control c) { return State(c).released && !State(c).taken; }
    // Frames the control has been held before this one: 0 on the frame it went down.
    static int HeldFrames(Control c) { return State(c).heldFrames; }
    // Pressed this frame, or held long enough to repeat (as a held arrow walks a menu); taken or not.
    static bool Repeat(Control c) {
        const ControlState& s = State(c);
        constexpr int kDelay = 24, kEvery = 6;
        return s.pressed || (s.held && s.heldFrames >= kDelay && (s.heldFrames - kDelay) % kEvery == 0);
    }
    // The left stick, each axis -1 to 1 with y down as SDL reports it; zero inside the dead zone.
    static Vector2 Stick() { return s_stick; }
    static bool StickDeflected() { return s_stick.x != 0 || s_stick.y != 0; }
    // Something above the game (the focus ring) used this press: until the control is let go, the
    // game sees it neither held nor released.
    static void Take(Control c) { State(c).taken = true; }
    // Whether any control went down this frame or the stick moved.
    static bool AnyActivity() { return s_activity; }

    // Engine side.
    static void Reset();
    static void BeginFrame();
    static void Down(Control c);
    static void Up(Control c);
    static void SetStick(Vector2 stick);

  private:
    struct ControlState {
        bool held = false, pressed = false, released = false, taken = false;
        bool releaseNextFrame = false;  // let go in the frame it went down: seen down for one frame
        int heldFrames = 0;
    };
    static ControlState& State(Control c) { return s_states[static_cast<size_t>(c)]; }
    static std::array<ControlState, static_cast<size_t>(Control::Count)> s_states;
    static Vector2 s_stick;
    static bool s_activity;
};

}  // namespace velk

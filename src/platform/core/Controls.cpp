// The virtual controls' state from frame to frame.
#include "platform/core/Controls.h"

namespace velk {

std::array<Controls::ControlState, static_cast<size_t>(Control::Count)> Controls::s_states{};
Vector2 Controls::s_stick{0, 0};
bool Controls::s_activity = false;

void Controls::Reset() {
    s_states = {};
    s_stick = {0, 0};
    s_activity = false;
}

void Controls::BeginFrame() {
    for (ControlState& s : s_states) {
        // A taken hold is over once it was let go.
        if (s.released) s.taken = false;
        if (s.held) ++s.heldFrames;
        s.pressed = s.released = false;
        if (s.releaseNextFrame) {
            s.releaseNextFrame = false;
            s.held = false;
            s.released = true;
        }
    }
    s_activity = false;
}

void Controls::Down(Control c) {
    ControlState& s = State(c);
    s.releaseNextFrame = false;
    if (!s.held) {
        s.pressed = true;
        s.heldFrames = 0;
        s.taken = false;
        s_activity = true;
    }
    s.held = true;
}

void Controls::Up(Control c) {
    ControlState& s = State(c);
    if (s.pressed) {
        // A tap quicker than a frame still aims once before it fires.
        s.releaseNextFrame = true;
        return;
    }
    if (s.held) s.released = true;
    s.held = false;
}

void Controls::SetStick(Vector2 stick) {
    if (stick.x != s_stick.x || stick.y != s_stick.y) s_activity = true;
    s_stick = stick;
}

}  // namespace velk

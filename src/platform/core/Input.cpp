// Input state of the current frame.
#include "platform/core/Input.h"

namespace velk {

bool Input::s_held = false;
bool Input::s_pressed = false;
bool Input::s_released = false;
bool Input::s_back = false;
bool Input::s_hovering = false;
bool Input::s_textEntry = false;
std::string Input::s_typed;
int Input::s_erased = 0;
Vector2 Input::s_position{0, 0};
ObjectRef Input::s_selected{};

void Input::Reset() {
    s_held = s_pressed = s_released = s_back = s_hovering = s_textEntry = false;
    s_typed.clear();
    s_erased = 0;
    s_position = {0, 0};
    s_selected = {};
}

void Input::BeginFrame() {
    s_pressed = s_released = s_back = false;
    s_typed.clear();
    s_erased = 0;
}

void Input::PointerDown(Vector2 p) {
    s_position = p;
    if (!s_held) s_pressed = true;
    s_held = true;
}

void Input::PointerMove(Vector2 p) { s_position = p; }

void Input::PointerUp(Vector2 p) {
    s_position = p;
    if (s_held) s_released = true;
    s_held = false;
}

}  // namespace velk

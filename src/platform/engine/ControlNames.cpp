// Key and pad-button names through SDL's own tables; the meaning of each key and button.
#include "platform/engine/ControlNames.h"

#include <SDL.h>

#include <cmath>

#include "platform/render/Utf8.h"

namespace velk {

std::optional<int> KeyFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string spaced(name);
    for (char& c : spaced) {
        if (c == '_') c = ' ';
    }
    // SDL reads bytes that are not UTF-8 loosely and hands back codes no key sends: "\xc1G" gives
    // 'G' rather than the G key, the overlong "\xc0K" a vertical tab. Such a name is no key, nor is
    // one whose key's own name does not read back to it.
    if (!IsValidUtf8(name)) return std::nullopt;
    const SDL_Keycode key = SDL_GetKeyFromName(spaced.c_str());
    if (key == SDLK_UNKNOWN) return std::nullopt;
    if (SDL_GetKeyFromName(SDL_GetKeyName(key)) != key) return std::nullopt;
    return static_cast<int>(key);
}

std::string KeyName(int key) {
    std::string name = SDL_GetKeyName(static_cast<SDL_Keycode>(key));
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

std::optional<int> PadButtonFromName(std::string_view name) {
    const std::string text(name);
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(text.c_str());
    if (b == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
    return static_cast<int>(b);
}

std::string PadButtonName(int button) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    return name ? name : "";
}

KeyMeaning MeaningOfKey(int key, bool shiftHeld) {
    auto drives = [](Control c) { return KeyMeaning{KeyMeaning::Drives, c}; };
    switch (key) {
        case SDLK_LEFT:
            return drives(Control::Left);
        case SDLK_RIGHT:
            return drives(Control::Right);
        case SDLK_UP:
            return drives(Control::Up);
        case SDLK_DOWN:
            return drives(Control::Down);
        case SDLK_a:
            return drives(Control::AimLeft);
        case SDLK_d:
            return drives(Control::AimRight);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return drives(Control::Confirm);
        case SDLK_SPACE:
            return drives(Control::Fire);
        case SDLK_TAB:
            return drives(shiftHeld ? Control::Previous : Control::Next);
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK:
            return {KeyMeaning::Back};
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return {KeyMeaning::Shift};
        default:
            return {};
    }
}

PadMeaning MeaningOfPadButton(int button) {
    auto drives = [](Control c) { return PadMeaning{PadMeaning::Drives, c}; };
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return drives(Control::Confirm);
        case SDL_CONTROLLER_BUTTON_B:
            return {PadMeaning::Back};
        case SDL_CONTROLLER_BUTTON_START:
            return drives(Control::Pause);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return drives(Control::Left);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return drives(Control::Right);
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return drives(Control::Up);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return drives(Control::Down);
        default:
            return {};
    }
}

Vector2 ShapeStick(float x, float y) {
    constexpr float kDeadZone = 0.3f;
    if (!std::isfinite(x) || !std::isfinite(y) || std::hypot(x, y) < kDeadZone) return {0, 0};
    auto step = [](float v) { return std::round(std::fmax(-1.0f, std::fmin(1.0f, v)) * 100.0f) / 100.0f; };
    return {step(x), step(y)};
}

}  // namespace velk

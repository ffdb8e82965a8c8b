// Opening and closing game controllers as they come and go.
#include "platform/engine/Gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "platform/core/Log.h"

namespace velk {

Gamepads::Gamepads() {
    // SDL's default stands: a window in the background gets no pad input, as the keyboard's.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        LogWarning(std::string("gamepad: cannot start SDL's game controllers: ") + SDL_GetError());
        return;
    }
    m_ready = true;
    // Pads already plugged in arrive as "added" events of the first poll.
}

Gamepads::~Gamepads() {
    for (SDL_GameController* pad : m_pads) SDL_GameControllerClose(pad);
    if (m_ready) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::Added(int deviceIndex) {
    if (!m_ready) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* pad : m_pads) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        LogWarning("gamepad: cannot open device " + std::to_string(deviceIndex) + ": " + SDL_GetError());
        return;
    }
    m_pads.push_back(pad);
    const char* name = SDL_GameControllerName(pad);
    LogInfo(std::string("gamepad: ") + (name ? name : "unnamed pad") + " connected");
}

void Gamepads::Removed(int instanceId) {
    auto it = std::find_if(m_pads.begin(), m_pads.end(), [&](SDL_GameController* pad) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instanceId;
    });
    if (it == m_pads.end()) return;
    const char* name = SDL_GameControllerName(*it);
    LogInfo(std::string("gamepad: ") + (name ? name : "unnamed pad") + " disconnected");
    SDL_GameControllerClose(*it);
    m_pads.erase(it);
}

}  // namespace velk

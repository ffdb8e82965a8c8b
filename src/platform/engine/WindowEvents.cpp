// SDL events to the game's few kinds.
#include "platform/engine/WindowEvents.h"

#include <SDL.h>

#include <algorithm>

#include "platform/core/Input.h"
#include "platform/engine/ControlNames.h"

namespace velk {

void PollWindowEvents(std::vector<WindowEvent>& out, int logicalWidth, int logicalHeight) {
    out.clear();
    // The system's text input (and its on-screen keyboard) is on only while an entry is open.
    if (Input::TextEntryActive() != (SDL_IsTextInputActive() == SDL_TRUE)) {
        if (Input::TextEntryActive()) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    SDL_Event e;
    static SDL_FingerID primaryFinger = -1;
    static float stickX = 0, stickY = 0;
    static Vector2 stickSent{0, 0};
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.push_back({WindowEvent::Quit}); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    out.push_back({WindowEvent::WindowChanged});
                }
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) out.push_back({WindowEvent::PointerLeft});
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({WindowEvent::PointerDown, float(e.button.x), float(e.button.y), 0, true});
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({WindowEvent::PointerUp, float(e.button.x), float(e.button.y), 0, true});
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({WindowEvent::PointerMove, float(e.motion.x), float(e.motion.y), 0, true});
                }
                break;
            case SDL_FINGERDOWN:
                if (primaryFinger == -1) {
                    primaryFinger = e.tfinger.fingerId;
                    out.push_back({WindowEvent::PointerDown, e.tfinger.x * float(logicalWidth),
                                   e.tfinger.y * float(logicalHeight)});
                }
                break;
            case SDL_FINGERMOTION:
                if (e.tfinger.fingerId == primaryFinger) {
                    out.push_back({WindowEvent::PointerMove, e.tfinger.x * float(logicalWidth),
                                   e.tfinger.y * float(logicalHeight)});
                }
                break;
            case SDL_FINGERUP:
                if (e.tfinger.fingerId == primaryFinger) {
                    primaryFinger = -1;
                    out.push_back({WindowEvent::PointerUp, e.tfinger.x * float(logicalWidth),
                                   e.tfinger.y * float(logicalHeight)});
                }
                break;
            case SDL_TEXTINPUT:
                if (Input::TextEntryActive()) out.push_back({WindowEvent::Text, 0, 0, 0, false, e.text.text});
                break;
            case SDL_KEYDOWN:
                if (Input::TextEntryActive() && e.key.keysym.sym == SDLK_BACKSPACE) {
                    out.push_back({WindowEvent::Erase});
                    break;
                }
                // A letter typed into an entry is text, not a control.
                if (Input::TextEntryActive() && e.key.keysym.sym >= 32 && e.key.keysym.sym < 127) break;
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
                    e.key.keysym.sym == SDLK_AC_BACK) {
                    out.push_back({WindowEvent::Back});
                } else if (e.key.keysym.sym == SDLK_F11) {
                    out.push_back({WindowEvent::ToggleFullscreen});
                } else {
                    out.push_back({WindowEvent::KeyDown, 0, 0, static_cast<int>(e.key.keysym.sym)});
                }
                break;
            case SDL_KEYUP:
                out.push_back({WindowEvent::KeyUp, 0, 0, static_cast<int>(e.key.keysym.sym)});
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                out.push_back({e.type == SDL_CONTROLLERBUTTONDOWN ? WindowEvent::PadDown : WindowEvent::PadUp, 0, 0,
                               static_cast<int>(e.cbutton.button)});
                break;
            case SDL_CONTROLLERAXISMOTION: {
                const float v = e.caxis.value / 32767.0f;
                if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickX = v;
                else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickY = v;
                else break;
                const Vector2 shaped = ShapeStick(stickX, stickY);
                if (shaped.x != stickSent.x || shaped.y != stickSent.y) {
                    stickSent = shaped;
                    out.push_back({WindowEvent::PadStick, shaped.x, shaped.y});
                }
                break;
            }
            case SDL_CONTROLLERDEVICEADDED: out.push_back({WindowEvent::PadAdded, 0, 0, e.cdevice.which}); break;
            case SDL_CONTROLLERDEVICEREMOVED:
                // A pad pulled out mid-aim lets go of its stick.
                stickX = stickY = 0;
                if (stickSent.x != 0 || stickSent.y != 0) {
                    stickSent = {0, 0};
                    out.push_back({WindowEvent::PadStick, 0, 0});
                }
                out.push_back({WindowEvent::PadRemoved, 0, 0, e.cdevice.which});
                break;
            default: break;
        }
    }
}

void DisableScreenSaver() { SDL_DisableScreenSaver(); }

void KeepWindowAnswering(int milliseconds) {
    SDL_PumpEvents();
    SDL_Delay(static_cast<Uint32>(std::max(0, milliseconds)));
}

void DiscardWindowEvents() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

void ShutDownPlatform() { SDL_Quit(); }

}  // namespace velk

// SDL events to the game's few kinds.
#include "platform/engine/WindowEvents.h"

#include <SDL.h>

#include "platform/core/Input.h"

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
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.push_back({WindowEvent::Quit}); break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({WindowEvent::PointerDown, float(e.button.x), float(e.button.y)});
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({WindowEvent::PointerUp, float(e.button.x), float(e.button.y)});
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({WindowEvent::PointerMove, float(e.motion.x), float(e.motion.y)});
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
                if (Input::TextEntryActive()) out.push_back({WindowEvent::Text, 0, 0, e.text.text});
                break;
            case SDL_KEYDOWN:
                if (Input::TextEntryActive() && e.key.keysym.sym == SDLK_BACKSPACE) {
                    out.push_back({WindowEvent::Erase});
                    break;
                }
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
                    e.key.keysym.sym == SDLK_AC_BACK) {
                    out.push_back({WindowEvent::Back});
                } else if (e.key.keysym.sym == SDLK_F11) {
                    out.push_back({WindowEvent::ToggleFullscreen});
                }
                break;
            default: break;
        }
    }
}

}  // namespace velk

// A player's input for scene tests: delivered inside a frame, after the engine has cleared the
// last frame's presses (input given between frames would be lost), one action per frame.
#pragma once

#include <functional>
#include <string>

#include "HeadlessApp.h"
#include "platform/ui/UISystem.h"

namespace velk::test {

// Runs one frame with `action` as its input.
inline void InputFrame(HeadlessApp& a, std::function<void(App&)> action) {
    a->autoplay = [action = std::move(action), given = false](App& app) mutable {
        if (!given) action(app);
        given = true;
    };
    a.Frames(1);
    a->autoplay = nullptr;
}

inline void Press(HeadlessApp& a, float x, float y) {
    InputFrame(a, [=](App& app) { app.PointerDown(x, y); });
    InputFrame(a, [=](App& app) { app.PointerUp(x, y); });
}

// Taps the visible button bound to `handler` (and `arg`); false when there is none.
inline bool Tap(HeadlessApp& a, const std::string& handler, const std::string* arg = nullptr) {
    const ButtonRecord* b = UISystem::FindButton(handler, arg);
    if (!b) return false;
    Vector2 c = b->rect.Center();
    Press(a, c.x, c.y);
    return true;
}

inline void BackKey(HeadlessApp& a) {
    InputFrame(a, [](App& app) { app.Back(); });
}

// Drags from (x, y) by dy pixels in `steps` moves, then lets go.
inline void Drag(HeadlessApp& a, float x, float y, float dy, int steps) {
    InputFrame(a, [=](App& app) { app.PointerDown(x, y); });
    for (int i = 1; i <= steps; ++i) {
        float at = y + dy * static_cast<float>(i) / static_cast<float>(steps);
        InputFrame(a, [=](App& app) { app.PointerMove(x, at); });
    }
    InputFrame(a, [=](App& app) { app.PointerUp(x, y + dy); });
}

}  // namespace velk::test

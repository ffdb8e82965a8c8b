// Playing the real scene headless as a person would: taps on visible buttons and drags, one input
// step per frame, through the same hook the autoplay bot uses.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "platform/core/Object.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UIWidget.h"

namespace velk::test {

class Player {
  public:
    explicit Player(HeadlessApp& app) : m_app(app) {
        m_app->autoplay = [this](App& a) {
            if (m_steps.empty()) return;
            auto step = std::move(m_steps.front());
            m_steps.pop_front();
            if (step) step(a);
        };
    }
    ~Player() { m_app->autoplay = nullptr; }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Runs frames until every queued step has been played, then `after` more.
    void Play(int after = 1) {
        while (!m_steps.empty()) m_app.Frames(1);
        m_app.Frames(after);
    }
    // Runs frames until a button bound to `handler` can be pressed (the loading curtain has gone).
    bool WaitFor(const std::string& handler, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (UISystem::FindButton(handler, nullptr)) return true;
            m_app.Frames(1);
        }
        return false;
    }
    // Presses and releases the visible button bound to `handler` (and `arg`); false when none is shown.
    bool Tap(const std::string& handler, const std::string& arg = {}) {
        const ButtonRecord* b = UISystem::FindButton(handler, arg.empty() ? nullptr : &arg);
        if (!b) return false;
        const float x = b->rect.x + b->rect.width / 2, y = b->rect.y + b->rect.height / 2;
        m_steps.push_back([x, y](App& a) { a.PointerDown(x, y); });
        m_steps.push_back([x, y](App& a) { a.PointerUp(x, y); });
        Play(2);
        return true;
    }
    // A drag along y from x0 to x1 in `moveFrames` frames; then held still for `holdFrames` before
    // letting go (0: let go while moving, a fling).
    void Drag(float x0, float x1, float y, int moveFrames, int holdFrames) {
        DragTo(x0, y, x1, y, moveFrames, holdFrames);
    }
    void DragTo(float x0, float y0, float x1, float y1, int moveFrames, int holdFrames) {
        m_steps.push_back([=](App& a) { a.PointerDown(x0, y0); });
        for (int i = 1; i <= moveFrames; ++i) {
            const float t = float(i) / float(moveFrames);
            m_steps.push_back([=](App& a) { a.PointerMove(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t); });
        }
        for (int i = 0; i < holdFrames; ++i) m_steps.push_back([=](App& a) { a.PointerMove(x1, y1); });
        m_steps.push_back([=](App& a) { a.PointerUp(x1, y1); });
        Play(1);
    }

  private:
    HeadlessApp& m_app;
    std::deque<std::function<void(App&)>> m_steps;
};

// The screen rectangle of a widget's object as the UI laid it out last frame.
inline Rect RectOf(const Object* o) {
    Rect r;
    UISystem::WidgetRect(o, &r);
    return r;
}

}  // namespace velk::test

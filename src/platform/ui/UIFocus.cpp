// Moving, pressing and drawing the focus ring.
#include "platform/ui/UIFocus.h"

#include <cmath>
#include <limits>

#include "platform/core/Controls.h"
#include "platform/core/Input.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UISystem.h"

namespace velk {

std::function<bool()> UIFocus::s_playTakes;
ObjectRef UIFocus::s_focused;
bool UIFocus::s_shown = false;
ObjectRef UIFocus::s_history[8];
int UIFocus::s_historySize = 0;

namespace {

// Reading order: rows top to bottom (centres closer than half a button count as one row), then
// left to right.
bool ReadsBefore(const ButtonRecord& a, const ButtonRecord& b) {
    const Vector2 ca = a.rect.Center(), cb = b.rect.Center();
    const float row = 0.5f * std::fmin(a.rect.height, b.rect.height);
    if (std::fabs(ca.y - cb.y) > row) return ca.y < cb.y;
    return ca.x < cb.x;
}

}  // namespace

void UIFocus::Reset() {
    s_playTakes = nullptr;
    s_focused = {};
    s_shown = false;
    for (ObjectRef& r : s_history) r = {};
    s_historySize = 0;
}

const ButtonRecord* UIFocus::Find(const Object* o) {
    if (!o) return nullptr;
    for (const ButtonRecord& b : UISystem::VisibleButtons()) {
        if (b.button->gameObject() == o) return &b;
    }
    return nullptr;
}

const ButtonRecord* UIFocus::Focused() { return s_shown ? Find(s_focused.Get()) : nullptr; }

const ButtonRecord* UIFocus::First() {
    const ButtonRecord* best = nullptr;
    for (const ButtonRecord& b : UISystem::VisibleButtons()) {
        if (!best || ReadsBefore(b, *best)) best = &b;
    }
    return best;
}

const ButtonRecord* UIFocus::Last() {
    const ButtonRecord* best = nullptr;
    for (const ButtonRecord& b : UISystem::VisibleButtons()) {
        if (!best || ReadsBefore(*best, b)) best = &b;
    }
    return best;
}

// The next (step 1) or previous (step -1) button in reading order; null past either end.
const ButtonRecord* UIFocus::InOrder(const ButtonRecord& from, int step) {
    const ButtonRecord* best = nullptr;
    for (const ButtonRecord& b : UISystem::VisibleButtons()) {
        if (&b == &from) continue;
        const bool after = step > 0 ? ReadsBefore(from, b) : ReadsBefore(b, from);
        if (!after) continue;
        if (!best || (step > 0 ? ReadsBefore(b, *best) : ReadsBefore(*best, b))) best = &b;
    }
    return best;
}

// The nearest button in a direction, favouring those straight ahead over those off to the side.
const ButtonRecord* UIFocus::Toward(const ButtonRecord& from, float dx, float dy) {
    const Vector2 c = from.rect.Center();
    const ButtonRecord* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const ButtonRecord& b : UISystem::VisibleButtons()) {
        if (&b == &from) continue;
        const Vector2 o = b.rect.Center() - c;
        const float ahead = o.x * dx + o.y * dy;
        const float side = std::fabs(o.x * dy - o.y * dx);
        if (ahead <= 1.0f) continue;
        const float score = ahead + 2.0f * side;
        if (score < bestScore) {
            bestScore = score;
            best = &b;
        }
    }
    return best;
}

void UIFocus::FocusOn(const ButtonRecord* b) {
    s_focused = b ? b->button->gameObject()->ref() : ObjectRef{};
    s_shown = b != nullptr;
}

// The focused button went away (a dialog opened over it, or closed with it): back to a button left
// earlier if it is reachable again, else the first of what is there now.
void UIFocus::Recover(bool playTakes) {
    if (playTakes) {
        // A dialog over the board closed: the keys go back to aiming.
        s_shown = false;
        s_historySize = 0;
        return;
    }
    while (s_historySize > 0) {
        const ButtonRecord* back = Find(s_history[--s_historySize].Get());
        if (back) {
            FocusOn(back);
            return;
        }
    }
    Object* lost = s_focused.Get();
    const ButtonRecord* first = First();
    if (lost && first && s_historySize < static_cast<int>(std::size(s_history))) s_history[s_historySize++] = s_focused;
    FocusOn(first);
}

void UIFocus::Step() {
    if (Input::PointerPressedThisFrame()) s_shown = false;
    const bool playTakes = s_playTakes && s_playTakes();
    const bool navigate = Controls::Repeat(Control::Up) || Controls::Repeat(Control::Down) ||
                          Controls::Repeat(Control::Next) || Controls::Repeat(Control::Previous);
    if (playTakes && !s_shown) {
        // The board has the keys; only the keys that walk menus bring the ring up.
        if (!navigate) return;
        for (Control c : {Control::Up, Control::Down, Control::Next, Control::Previous}) Controls::Take(c);
        FocusOn(First());
        return;
    }
    if (playTakes && (Controls::Pressed(Control::AimLeft) || Controls::Pressed(Control::AimRight) ||
                      (Controls::StickDeflected() && Controls::AnyActivity()))) {
        // Aiming takes the keys back to the board.
        s_shown = false;
        return;
    }
    // From here on every control belongs to the menus, not to play.
    for (Control c : {Control::Left, Control::Right, Control::Up, Control::Down, Control::Confirm, Control::Fire,
                      Control::Next, Control::Previous}) {
        const bool used = Controls::Repeat(c);
        Controls::Take(c);
        if (!used) continue;
        const ButtonRecord* current = s_shown ? Find(s_focused.Get()) : nullptr;
        if (s_shown && !current) {
            Recover(playTakes);
            current = Find(s_focused.Get());
        }
        if (!current) {
            // The first key brings the ring up without doing anything else.
            FocusOn(First());
            continue;
        }
        switch (c) {
            case Control::Left: FocusOn(Toward(*current, -1, 0) ? Toward(*current, -1, 0) : current); break;
            case Control::Right: FocusOn(Toward(*current, 1, 0) ? Toward(*current, 1, 0) : current); break;
            case Control::Up: FocusOn(Toward(*current, 0, -1) ? Toward(*current, 0, -1) : current); break;
            case Control::Down: FocusOn(Toward(*current, 0, 1) ? Toward(*current, 0, 1) : current); break;
            case Control::Next:
            case Control::Previous: {
                const bool forward = c == Control::Next;
                const ButtonRecord* next = InOrder(*current, forward ? 1 : -1);
                // In play the board is a stop of the cycle: past the last button the keys aim again.
                if (next) FocusOn(next);
                else if (playTakes) s_shown = false;
                else FocusOn(forward ? First() : Last());
                break;
            }
            case Control::Confirm:
            case Control::Fire:
                // Only a press: the ring goes where the handler's result takes it next frame.
                if (current->button->isEnabled) current->button->Click();
                break;
            default: break;
        }
    }
    if (s_shown && !Find(s_focused.Get())) Recover(playTakes);
}

void UIFocus::Draw(RenderDevice& device) {
    const ButtonRecord* b = Focused();
    if (!b) return;
    // A rounded frame a little outside the button, thick enough to see across a room.
    constexpr float kGap = 6, kRadius = 14, kWidth = 4;
    constexpr int kArc = 6;
    const Rect r = b->rect;
    const float x0 = r.x - kGap, y0 = r.y - kGap, x1 = r.x + r.width + kGap, y1 = r.y + r.height + kGap;
    const float radius = std::fmin(kRadius, 0.5f * std::fmin(x1 - x0, y1 - y0));
    const float corners[4][2] = {{x1 - radius, y0 + radius}, {x1 - radius, y1 - radius},
                                 {x0 + radius, y1 - radius}, {x0 + radius, y0 + radius}};
    float xy[2 * (4 * (kArc + 1) + 1)];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= kArc; ++i) {
            const float a = (-90.0f + 90.0f * k + 90.0f * i / kArc) * 3.1415927f / 180.0f;
            xy[n++] = corners[k][0] + radius * std::cos(a);
            xy[n++] = corners[k][1] + radius * std::sin(a);
        }
    }
    xy[n++] = xy[0];
    xy[n++] = xy[1];
    device.DrawPolyline(xy, n / 2, kWidth, Color{1.0f, 0.85f, 0.3f, 1.0f});
}

}  // namespace velk

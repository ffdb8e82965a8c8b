// Moving, pressing and drawing the focus ring.
#include "platform/ui/UIFocus.h"

#include <cmath>
#include <limits>

#include "platform/core/Controls.h"
#include "platform/core/Input.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISystem.h"

namespace velk {

std::function<bool()> UIFocus::s_playTakes;
std::vector<UIFocus::Stop> UIFocus::s_stops;
ObjectRef UIFocus::s_focused;
bool UIFocus::s_shown = false;
ObjectRef UIFocus::s_history[16];
int UIFocus::s_historySize = 0;

namespace {

// Reading order: rows top to bottom (centres closer than half a stop count as one row), then
// left to right.
bool ReadsBefore(const Rect& a, const Rect& b) {
    const Vector2 ca = a.Center(), cb = b.Center();
    const float row = 0.5f * std::fmin(a.height, b.height);
    if (std::fabs(ca.y - cb.y) > row) return ca.y < cb.y;
    return ca.x < cb.x;
}

bool IsWithin(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

}  // namespace

void UIFocus::Reset() {
    s_playTakes = nullptr;
    s_stops.clear();
    s_focused = {};
    s_shown = false;
    for (ObjectRef& r : s_history) r = {};
    s_historySize = 0;
}

void UIFocus::CollectStops() {
    s_stops.clear();
    for (const ButtonRecord& b : UISystem::VisibleButtons()) {
        // An ad is for the pointer alone: a key press must never open its link.
        if (b.button->pointerOnly) continue;
        s_stops.push_back({b.button->gameObject(), b.rect, &b, nullptr});
    }
    for (const ObjectRef& ref : UIScrollView::Enabled()) {
        Object* o = ref.Get();
        UIScrollView* view = o ? o->GetComponent<UIScrollView>() : nullptr;
        if (!view || !view->isActiveAndEnabled() || view->maxScroll() - view->minScroll() < 0.5f) continue;
        const Rect r = UISystem::ScreenRect(o, view->size);
        // Reachable as a press on its middle would be: not under a dialog or an overlay.
        const Object* hit = UISystem::PressTarget(r.Center()).hit;
        if (hit && hit != UISystem::root() && !IsWithin(hit, o)) continue;
        s_stops.push_back({o, r, nullptr, view});
    }
}

const UIFocus::Stop* UIFocus::Find(const Object* o) {
    if (!o) return nullptr;
    for (const Stop& s : s_stops) {
        if (s.object == o) return &s;
    }
    return nullptr;
}

const ButtonRecord* UIFocus::Focused() {
    const Stop* s = s_shown ? Find(s_focused.Get()) : nullptr;
    return s ? s->button : nullptr;
}

UIScrollView* UIFocus::FocusedScrollView() {
    const Stop* s = s_shown ? Find(s_focused.Get()) : nullptr;
    return s ? s->scroll : nullptr;
}

const UIFocus::Stop* UIFocus::First() {
    const Stop* best = nullptr;
    for (const Stop& s : s_stops) {
        if (!best || ReadsBefore(s.rect, best->rect)) best = &s;
    }
    return best;
}

// Where the ring starts: the primary button of what is open (the first in reading order when
// several are), else the first stop in reading order. Covered buttons are no stops, so this is
// always inside the topmost dialog.
const UIFocus::Stop* UIFocus::Start() {
    const Stop* primary = nullptr;
    for (const Stop& s : s_stops) {
        if (s.button && s.button->button->primary && (!primary || ReadsBefore(s.rect, primary->rect)))
            primary = &s;
    }
    return primary ? primary : First();
}

const UIFocus::Stop* UIFocus::Last() {
    const Stop* best = nullptr;
    for (const Stop& s : s_stops) {
        if (!best || ReadsBefore(best->rect, s.rect)) best = &s;
    }
    return best;
}

// The next (step 1) or previous (step -1) stop in reading order; null past either end.
const UIFocus::Stop* UIFocus::InOrder(const Stop& from, int step) {
    const Stop* best = nullptr;
    for (const Stop& s : s_stops) {
        if (&s == &from) continue;
        const bool after = step > 0 ? ReadsBefore(from.rect, s.rect) : ReadsBefore(s.rect, from.rect);
        if (!after) continue;
        if (!best || (step > 0 ? ReadsBefore(s.rect, best->rect) : ReadsBefore(best->rect, s.rect)))
            best = &s;
    }
    return best;
}

// The nearest stop in a direction, favouring those straight ahead over those off to the side.
const UIFocus::Stop* UIFocus::Toward(const Stop& from, float dx, float dy) {
    const Vector2 c = from.rect.Center();
    const Stop* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const Stop& s : s_stops) {
        if (&s == &from) continue;
        const Vector2 o = s.rect.Center() - c;
        const float ahead = o.x * dx + o.y * dy;
        const float side = std::fabs(o.x * dy - o.y * dx);
        if (ahead <= 1.0f) continue;
        const float score = ahead + 2.0f * side;
        if (score < bestScore) {
            bestScore = score;
            best = &s;
        }
    }
    return best;
}

void UIFocus::FocusOn(const Stop* s) {
    s_focused = s ? s->object->ref() : ObjectRef{};
    s_shown = s != nullptr;
}

// The focused stop went away (a dialog opened over it, or closed with it): back to the latest
// place left earlier that is reachable again, else to where what is open now starts. Places not
// reachable yet are kept: the button that opened a dialog of several pages is still there when it
// closes.
void UIFocus::Recover(bool playTakes) {
    if (playTakes) {
        // A dialog over the board closed: the keys go back to aiming.
        s_shown = false;
        s_historySize = 0;
        return;
    }
    for (int i = s_historySize - 1; i >= 0; --i) {
        if (const Stop* back = Find(s_history[i].Get())) {
            s_historySize = i;
            FocusOn(back);
            return;
        }
    }
    if (s_focused.Get()) {
        constexpr int kKept = static_cast<int>(std::size(s_history));
        if (s_historySize == kKept) {
            // Full: the oldest place goes.
            for (int i = 1; i < kKept; ++i) s_history[i - 1] = s_history[i];
            --s_historySize;
        }
        s_history[s_historySize++] = s_focused;
    }
    FocusOn(Start());
}

void UIFocus::Move(const Stop& current, Control c, bool playTakes) {
    float dx = 0, dy = 0;
    switch (c) {
        case Control::Left:
            dx = -1;
            break;
        case Control::Right:
            dx = 1;
            break;
        case Control::Up:
            dy = -1;
            break;
        case Control::Down:
            dy = 1;
            break;
        case Control::Next:
        case Control::Previous: {
            const bool forward = c == Control::Next;
            const Stop* next = InOrder(current, forward ? 1 : -1);
            // In play the board is a stop of the cycle: past the last button the keys aim again.
            if (next)
                FocusOn(next);
            else if (playTakes)
                s_shown = false;
            else
                FocusOn(forward ? First() : Last());
            return;
        }
        case Control::Confirm:
        case Control::Fire:
            // Only a press: the ring goes where the handler's result takes it next frame.
            if (current.button && current.button->button->isEnabled) current.button->button->Click();
            return;
        default:
            return;
    }
    if (current.scroll) {
        // Along its axis the arrows scroll the view, until it is at that end.
        const bool horizontal = current.scroll->axis == UIScrollView::Axis::Horizontal;
        const float along = horizontal ? dx : dy;
        if (along != 0 && current.scroll->StepBy(along > 0 ? 1 : -1)) return;
    }
    if (const Stop* next = Toward(current, dx, dy)) FocusOn(next);
}

void UIFocus::Step() {
    if (Input::PointerPressedThisFrame()) s_shown = false;
    CollectStops();
    const bool playTakes = s_playTakes && s_playTakes();
    const bool navigate = Controls::Repeat(Control::Up) || Controls::Repeat(Control::Down) ||
                          Controls::Repeat(Control::Next) || Controls::Repeat(Control::Previous);
    if (playTakes && !s_shown) {
        // The board has the keys; only the keys that walk menus bring the ring up.
        if (!navigate) return;
        for (Control c : {Control::Up, Control::Down, Control::Next, Control::Previous}) Controls::Take(c);
        FocusOn(Start());
        return;
    }
    if (playTakes && (Controls::Pressed(Control::AimLeft) || Controls::Pressed(Control::AimRight) ||
                      (Controls::StickDeflected() && Controls::AnyActivity()))) {
        // Aiming takes the keys back to the board.
        s_shown = false;
        return;
    }
    // From here on every control belongs to the menus, not to play.
    for (Control c : {Control::Left, Control::Right, Control::Up, Control::Down, Control::Confirm,
                      Control::Fire, Control::Next, Control::Previous}) {
        const bool used = Controls::Repeat(c);
        Controls::Take(c);
        if (!used) continue;
        if (s_shown && !Find(s_focused.Get())) Recover(playTakes);
        const Stop* current = s_shown ? Find(s_focused.Get()) : nullptr;
        if (!current) {
            // The first key brings the ring up without doing anything else.
            FocusOn(Start());
            continue;
        }
        Move(*current, c, playTakes);
    }
    if (s_shown && !Find(s_focused.Get())) Recover(playTakes);
}

void UIFocus::Draw(RenderDevice& device) {
    const Stop* s = s_shown ? Find(s_focused.Get()) : nullptr;
    if (!s) return;
    // A rounded frame a little outside the stop, thick enough to see across a room.
    constexpr float kGap = 6, kRadius = 14, kWidth = 4;
    constexpr int kArc = 6;
    const Rect r = s->rect;
    const float x0 = r.x - kGap, y0 = r.y - kGap, x1 = r.x + r.width + kGap, y1 = r.y + r.height + kGap;
    const float radius = std::fmin(kRadius, 0.5f * std::fmin(x1 - x0, y1 - y0));
    const float corners[4][2] = {{x1 - radius, y0 + radius},
                                 {x1 - radius, y1 - radius},
                                 {x0 + radius, y1 - radius},
                                 {x0 + radius, y0 + radius}};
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

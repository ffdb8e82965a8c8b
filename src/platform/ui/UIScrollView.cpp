// Dragging, flinging, snapping and clipping of a scroll view; it runs on real time so it works while
// game time stands still.
#include "platform/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Input.h"
#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIClipRect.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UIWidget.h"

namespace velk {

namespace {
// Scrolls content by one number, m_offset, added to the content's original position along the
// axis. A press starts tracking, movement past the threshold makes it a drag, and release leaves a
// fling or a snap that later Updates play out. The limits come from the active children's
// positions, measured as if the offset were zero, so scrolling does not change them. StepBy,
// CenterOn and SetScrollFraction steer the same offset, velocity and snap state from outside, and
// Apply writes the result to the content.
bool IsWithin(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent()) {
        if (o == ancestor) return true;
    }
    return false;
}
}  // namespace

// Reuses a clip rectangle already on the object, so its other settings survive; only the size is
// taken over here and again in each Update.
void UIScrollView::Awake() {
    auto* clip = gameObject()->GetComponent<UIClipRect>();
    if (!clip) clip = gameObject()->AddComponent<UIClipRect>();
    clip->size = size;
}

void UIScrollView::OnCopied(const CopyMap& map) {
    content = map.Map(content);
    m_centered = map.Map(m_centered);
}

Object* UIScrollView::Content() const {
    if (content) return content;
    return gameObject()->childCount() > 0 ? gameObject()->GetChild(0) : nullptr;
}

// The child's place along the axis at offset zero. Once Apply has recorded the origin, that is
// used instead of the content's current position, which already includes the scroll.
float UIScrollView::ItemCoord(const Object* child) const {
    Object* c = Content();
    if (!c || !child) return 0;
    const bool h = axis == Axis::Horizontal;
    const Vector3 origin = m_originTaken ? m_contentOrigin : c->localPosition();
    const Vector3 s = c->localScale();
    const Vector3 p = child->localPosition();
    return h ? origin.x + p.x * s.x : origin.y + p.y * s.y;
}

float UIScrollView::OffsetCentering(const Object* child) const { return -ItemCoord(child); }

// A child appears at its coordinate plus the offset, and the view's middle is 0, so the smallest
// absolute sum is nearest. On a tie the earlier child wins; null when none is active.
Object* UIScrollView::NearestChild(float offset) const {
    Object* c = Content();
    if (!c) return nullptr;
    Object* best = nullptr;
    float bestDistance = 0;
    for (Object* child : c->children()) {
        if (!child->activeSelf()) continue;
        float d = std::fabs(ItemCoord(child) + offset);
        if (!best || d < bestDistance) {
            best = child;
            bestDistance = d;
        }
    }
    return best;
}

// Finds the span of the active children and returns false, leaving lo and hi untouched, when there
// are none.
bool UIScrollView::ContentExtent(float* lo, float* hi) const {
    Object* c = Content();
    if (!c || c->childCount() == 0) return false;
    const bool h = axis == Axis::Horizontal;
    bool any = false;
    for (Object* child : c->children()) {
        if (!child->activeSelf()) continue;
        float at = ItemCoord(child);
        float half = 0;
        // Snapping stops at item centres, so sizes count only in views that scroll freely.
        if (!snapToCenter) {
            if (auto* w = child->GetComponent<UIWidget>()) half = (h ? w->size.x : w->size.y) / 2;
        }
        *lo = any ? std::min(*lo, at - half) : at - half;
        *hi = any ? std::max(*hi, at + half) : at + half;
        any = true;
    }
    return any;
}

// The smallest allowed offset. For a vertical view 400 tall with content from -700 to 100, it is
// 200 - 100 = 100, which puts the content's top at the view's top.
float UIScrollView::minScroll() const {
    const bool h = axis == Axis::Horizontal;
    float lo = 0, hi = 0;
    if (!ContentExtent(&lo, &hi)) return 0;
    // Centring an item takes the negative of its coordinate: items at 0, 200 and 400 give a range
    // from -400 to 0.
    if (snapToCenter) return -hi;
    const float view = h ? size.x : size.y;
    // The content's far end at the view's far end, unless it all fits.
    if (h) return std::min(-view / 2 - lo, view / 2 - hi);
    return view / 2 - hi;
}

float UIScrollView::maxScroll() const {
    const bool h = axis == Axis::Horizontal;
    float lo = 0, hi = 0;
    if (!ContentExtent(&lo, &hi)) return 0;
    if (snapToCenter) return -lo;
    const float view = h ? size.x : size.y;
    if (h) return -view / 2 - lo;
    // In the 400-tall example this is 500, the content's bottom at the view's bottom. Content that
    // fits makes both limits equal, so it rests at the top; the max also keeps the limits in order
    // for std::clamp.
    return std::max(view / 2 - hi, -view / 2 - lo);
}

float UIScrollView::scrollFraction() const {
    const float lo = minScroll(), hi = maxScroll();
    // A range this small has nothing to scroll, and dividing by it could blow up.
    if (hi - lo < 0.5f) return 0;
    const float f = (m_offset - lo) / (hi - lo);
    // Horizontal views start at their left end (the largest offset), vertical at their top.
    return Clamp01(axis == Axis::Horizontal ? 1 - f : f);
}

void UIScrollView::SetScrollFraction(float f) {
    const float lo = minScroll(), hi = maxScroll();
    f = Clamp01(f);
    m_offset = axis == Axis::Horizontal ? hi - f * (hi - lo) : lo + f * (hi - lo);
    // A fling or snap left running would carry the offset away again in the next Update.
    m_velocity = 0;
    m_snapping = false;
    Apply();
}

float UIScrollView::visibleFraction() const {
    const float range = maxScroll() - minScroll();
    const float view = axis == Axis::Horizontal ? size.x : size.y;
    // For content longer than the view, view plus range is the content's length: 400 / (400 + 400)
    // shows half.
    return view <= 0 ? 1 : Clamp01(view / (view + range));
}

void UIScrollView::OnEnable() {
    Object* self = gameObject();
    // Removing this object first keeps it from being listed twice, and drops references to objects
    // that are gone.
    std::erase_if(s_enabled, [self](const ObjectRef& r) { return !r.Get() || r.Get() == self; });
    s_enabled.push_back(gameObject()->ref());
}

void UIScrollView::OnDisable() {
    Object* self = gameObject();
    std::erase_if(s_enabled, [self](const ObjectRef& r) { return !r.Get() || r.Get() == self; });
}

// Moves one item, or a third of the view, right or down for 1 and left or up for -1. False means
// nothing moved, which UIFocus::Move takes as leave to move the ring on to another stop.
bool UIScrollView::StepBy(int direction) {
    const bool h = axis == Axis::Horizontal;
    if (snapToCenter) {
        Object* c = Content();
        // Steps count from the item last chosen, even while the glide to it is running, so quick
        // repeats advance one item each.
        Object* from = m_centered ? m_centered : NearestChild(m_offset);
        if (!c || !from) return false;
        // UI y points up: the item below has the smaller coordinate.
        const float sign = static_cast<float>(direction) * (h ? 1.0f : -1.0f);
        const float at = ItemCoord(from);
        Object* best = nullptr;
        float bestDistance = 0;
        for (Object* child : c->children()) {
            if (!child->activeSelf()) continue;
            const float d = (ItemCoord(child) - at) * sign;
            // The half unit excludes the starting item itself and others level with it.
            if (d > 0.5f && (!best || d < bestDistance)) {
                best = child;
                bestDistance = d;
            }
        }
        if (!best) return false;
        CenterOn(best);
        return true;
    }
    const float view = h ? size.x : size.y;
    // Horizontal views show later items at smaller offsets; vertical ones at larger.
    const float target = std::clamp(m_offset + (h ? -1.0f : 1.0f) * static_cast<float>(direction) * view / 3,
                                    minScroll(), maxScroll());
    // Already at the end, give or take half a unit.
    if (std::fabs(target - m_offset) < 0.5f) return false;
    m_offset = target;
    m_velocity = 0;
    m_snapping = false;
    Apply();
    return true;
}

// Sets the glide's goal; Update does the moving unless immediately is set. The goal is not limited
// to the scroll range.
void UIScrollView::CenterOn(Object* child, bool immediately) {
    if (!child) return;
    m_snapTarget = OffsetCentering(child);
    m_snapping = true;
    m_velocity = 0;
    if (immediately) {
        m_offset = m_snapTarget;
        m_snapping = false;
        Apply();
    }
    if (child != m_centered) {
        // Stored before the callback, so a handler that centres the same child again does not call
        // itself. The callback runs when the choice changes, which is before a glide arrives.
        m_centered = child;
        if (onCenter) onCenter(child);
    }
}

// Measured in the view's own space, which stays put while the content moves, so the drag does not
// feed back into its own coordinate.
float UIScrollView::PointerAlongAxis() const {
    Camera* cam = UISystem::camera();
    if (!cam) return 0;
    Vector3 world = cam->ScreenToWorldPoint(Input::PointerScreenPoint(Screen::height()));
    Vector3 local = gameObject()->InverseTransformPoint(world);
    return axis == Axis::Horizontal ? local.x : local.y;
}

void UIScrollView::Apply() {
    Object* c = Content();
    if (!c) return;
    // The origin is taken once, before any offset is added; taking it later would count the scroll
    // twice.
    if (!m_originTaken) {
        m_contentOrigin = c->localPosition();
        m_originTaken = true;
    }
    Vector3 p = m_contentOrigin;
    if (axis == Axis::Horizontal) {
        p.x += m_offset;
    } else {
        p.y += m_offset;
    }
    // The whole local position is rewritten every Update, so moving the content from elsewhere
    // does not last.
    c->SetLocalPosition(p);
}

void UIScrollView::Update() {
    const float dt = Time::unscaledDeltaTime();
    if (auto* clip = gameObject()->GetComponent<UIClipRect>()) clip->size = size;
    if (!m_originTaken) Apply();
    // Worked out afresh each frame, as items may be added, hidden or resized.
    const float lo = minScroll(), hi = maxScroll();

    if (Input::PointerPressedThisFrame()) {
        Rect view = UISystem::ScreenRect(gameObject(), size);
        Object* selected = Input::SelectedObject();
        // Only a press that nothing above the view took: on the view, one of its items, or nothing.
        const bool ours = selected && (IsWithin(selected, gameObject()) || selected == UISystem::root());
        if (ours && view.Contains(Input::PointerPosition())) {
            m_tracking = true;
            m_dragging = false;
            m_pressCoord = m_lastCoord = PointerAlongAxis();
            // The drag is measured from this offset, not summed frame by frame, so the slowed pace
            // past an end cannot build up an error.
            m_pressOffset = m_offset;
            m_velocity = 0;
            m_stillTime = 0;
            m_snapping = false;
        }
    }
    if (m_tracking && Input::PointerHeld()) {
        const float coord = PointerAlongAxis();
        const float delta = coord - m_pressCoord;
        if (!m_dragging && std::fabs(delta) > dragThreshold) {
            m_dragging = true;
            // The press that started on an item's button scrolls instead of clicking it.
            if (UIButton* b = UISystem::pressedButton(); b && IsWithin(b->gameObject(), gameObject())) {
                UISystem::CancelPress();
            }
        }
        if (m_dragging) {
            float target = m_pressOffset + delta;
            // Past either end the content follows at half the pointer's pace.
            if (target > hi) target = hi + (target - hi) * 0.5f;
            // With a lower limit of 100, a target of 40 becomes 70.
            if (target < lo) target = lo + (target - lo) * 0.5f;
            if (dt > 0) {
                const float v = (coord - m_lastCoord) / dt;
                // Blending evens out jerky pointer samples: from rest, a steady speed v reads 0.4v
                // after one frame and 0.64v after two.
                m_velocity = m_velocity * 0.6f + v * 0.4f;
                m_stillTime = std::fabs(coord - m_lastCoord) < 0.5f ? m_stillTime + dt : 0;
            }
            m_offset = target;
            m_lastCoord = coord;
        }
    } else if (m_tracking) {
        m_tracking = false;
        // Tracking has ended with the pointer up; a release after dragging may fling or snap.
        if (m_dragging) {
            m_dragging = false;
            // Held still before letting go: no fling.
            if (m_stillTime > 0.06f) m_velocity = 0;
            if (snapToCenter) {
                // Where the fling would come to rest, then the child nearest that.
                const float rest = std::clamp(m_offset + m_velocity * 0.25f, lo, hi);
                CenterOn(NearestChild(rest));
            }
        } else {
            m_velocity = 0;
            // The press stopped any running snap, so a tap must start one again or the view could
            // rest between items. A snap begun during the press is kept.
            if (snapToCenter && !m_snapping) CenterOn(NearestChild(m_offset));
        }
    }

    if (!m_tracking && dt > 0) {
        if (m_snapping) {
            // The gap closes by the same share over the same time at any frame rate: about 95%
            // within snapTime. The floor avoids dividing by zero.
            const float k = 1 - std::exp(-dt * 3 / std::max(snapTime, 0.01f));
            m_offset += (m_snapTarget - m_offset) * k;
            // The easing only approaches its target, so the last quarter unit is jumped.
            if (std::fabs(m_snapTarget - m_offset) < 0.25f) {
                m_offset = m_snapTarget;
                m_snapping = false;
            }
        } else {
            if (std::fabs(m_velocity) > 1) {
                m_offset += m_velocity * dt;
                // Deceleration is the share of speed left after one second: at 0.1, a speed of 500
                // falls to 50.
                m_velocity *= std::pow(deceleration, dt);
            } else {
                m_velocity = 0;
            }
            // Back inside the range, springily.
            const float clamped = std::clamp(m_offset, lo, hi);
            if (clamped != m_offset) {
                m_velocity = 0;
                const float k = 1 - std::exp(-dt * 12);
                // At 60 frames a second this closes about 18% of the overshoot per frame.
                m_offset += (clamped - m_offset) * k;
                if (std::fabs(clamped - m_offset) < 0.25f) m_offset = clamped;
            }
            // Gives a snapping view its first centred item without any input. With no active child
            // CenterOn ignores the null, and the next frame tries again.
            if (snapToCenter && !m_dragging && std::fabs(m_velocity) <= 1 && m_centered == nullptr) {
                CenterOn(NearestChild(m_offset));
            }
        }
    }
    Apply();
}

}  // namespace velk

// A scroll view: drag (or fling) its content along one axis inside a clipped viewport. With
// snapping, it brings the child nearest its centre to the centre when let go, reports that child,
// and can be told to centre a given child.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class Object;

class UIScrollView : public Behaviour<UIScrollView> {
  public:
    enum class Axis { Horizontal, Vertical };

    Vector2 size{400, 400};  // the viewport, UI units, centred on this object; it also clips
    Axis axis = Axis::Horizontal;
    Object* content = nullptr;  // moves as a whole; its direct children are the items (none: first child)
    bool snapToCenter = false;
    float snapTime = 0.15f;       // seconds (real time) the snap takes to get most of the way
    float dragThreshold = 12;     // UI units of movement before a press on an item becomes a drag
    float deceleration = 0.135f;  // fraction of a fling's speed left after one second
    // Called when a child becomes the centred one (snapping views only).
    std::function<void(Object* child)> onCenter;

    // The child being centred, or last centred; null before the first centring.
    Object* centeredObject() const { return m_centered; }
    // Glide `child` (an item of the content) to the centre; `immediately` jumps there.
    void CenterOn(Object* child, bool immediately = false);
    // Content offset along the axis (0: the first item at its authored place), and its range.
    float scrollPosition() const { return m_offset; }
    float minScroll() const;
    float maxScroll() const;
    // 0..1 through the range (non-snapping views, for a scroll bar); the view's share of the content.
    float scrollFraction() const;
    void SetScrollFraction(float f);
    float visibleFraction() const;
    bool dragging() const { return m_dragging; }
    // For keys and pads: a snapping view centres the next (1: right or down) or previous (-1) item,
    // any other scrolls a third of its viewport that way. False, with nothing moved, at that end.
    bool StepBy(int direction);
    // Objects of the enabled views, in the order they were enabled; a view whose object is gone
    // without disabling it first (its scene torn down whole) reads as a dead reference.
    static const std::vector<ObjectRef>& Enabled() { return s_enabled; }
    // Forgets every view: handles of an old scene could name objects of a new one.
    static void ForgetAll() { s_enabled.clear(); }
    void OnEnable() override;
    void OnDisable() override;

    void Awake() override;
    void Update() override;
    void OnCopied(const CopyMap& map) override;

  private:
    Object* Content() const;
    float ItemCoord(const Object* child) const;  // along the axis, in the view's space, at offset 0
    // The span the shown items cover along the axis; false when there are none.
    bool ContentExtent(float* lo, float* hi) const;
    Object* NearestChild(float offset) const;
    float OffsetCentering(const Object* child) const;
    void Apply();
    float PointerAlongAxis() const;  // UI units, view space

    float m_offset = 0;
    float m_velocity = 0;  // UI units per second
    bool m_tracking = false, m_dragging = false;
    float m_pressCoord = 0, m_pressOffset = 0, m_lastCoord = 0;
    float m_stillTime = 0;  // real time the pointer has held still while dragging
    bool m_snapping = false;
    float m_snapTarget = 0;
    Object* m_centered = nullptr;
    Vector3 m_contentOrigin{0, 0, 0};
    bool m_originTaken = false;
    static inline std::vector<ObjectRef> s_enabled;
};

}  // namespace velk

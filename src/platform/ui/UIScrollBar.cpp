// The scroll bar follows its view every frame and scrolls it while dragged.
#include "platform/ui/UIScrollBar.h"

#include <algorithm>

#include "platform/core/Input.h"
#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UIWidget.h"

namespace velk {

// Ties a thumb and a scroll view together in both directions each frame. Update sizes the thumb
// from the view's visible fraction, turns a drag along the bar into a scroll fraction for the
// view, then reads the fraction back to place the thumb. The view holds the scroll position; the
// bar remembers only whether it is being dragged.
void UIScrollBar::OnCopied(const CopyMap& map) {
    scrollView = map.MapComponent(scrollView);
    thumb = map.Map(thumb);
}

void UIScrollBar::Update() {
    if (!scrollView || !thumb) return;
    const bool vertical = scrollView->axis == UIScrollView::Axis::Vertical;
    const float track = vertical ? size.y : size.x;
    const float shown = scrollView->visibleFraction();
    thumb->SetActive(!(hideWhenAllShown && shown >= 0.999f));
    if (auto* w = gameObject()->GetComponent<UIWidget>()) w->alpha = thumb->activeSelf() ? 1.0f : 0.0f;
    // With a track of 400 and minThumb 40, a quarter shown gives 100, while a twentieth gives 20
    // and is raised to 40. The inner min keeps the lower bound from passing the upper one on a
    // very short track.
    const float length = std::clamp(track * shown, std::min(minThumb, track), track);

    if (Input::PointerPressedThisFrame()) {
        Object* selected = Input::SelectedObject();
        const bool onBar = selected == gameObject() || selected == thumb;
        m_dragging = onBar && UISystem::ScreenRect(gameObject(), size).Contains(Input::PointerPosition());
    }
    if (m_dragging && Input::PointerHeld()) {
        if (Camera* cam = UISystem::camera()) {
            Vector3 local = gameObject()->InverseTransformPoint(
                cam->ScreenToWorldPoint(Input::PointerScreenPoint(Screen::height())));
            const float along = vertical ? local.y : local.x;
            const float room = track - length;
            // A thumb as long as its track has no room to move, and the division below would be by
            // zero.
            if (room > 0) {
                // Vertical bars run top to bottom, horizontal left to right.
                const float f = vertical ? (track / 2 - length / 2 - along) / room
                                         : (along + track / 2 - length / 2) / room;
                scrollView->SetScrollFraction(f);
            }
        }
    } else {
        m_dragging = false;
    }

    // Read after the drag, so the thumb shows this frame's scroll.
    const float f = scrollView->scrollFraction();
    const float centre = -track / 2 + length / 2 + f * (track - length);
    if (auto* tw = thumb->GetComponent<UIWidget>()) {
        if (vertical) {
            tw->size.y = length;
        } else {
            tw->size.x = length;
        }
    }
    // UI y points up, so fraction 0 must give a vertical thumb a positive y, at the top.
    thumb->SetLocalPosition(vertical ? Vector3{0, -centre, 0} : Vector3{centre, 0, 0});
}

}  // namespace velk

// World point to viewport to UI point, every frame after the world has moved.
#include "platform/ui/UIFollowWorld.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/ui/UISystem.h"

namespace velk {

// Places the UI object over a world object: the followed position goes through the world camera to
// a viewport point, then through the UI camera into the parent's local space, where offset and
// margin apply. With no target, camera or parent, it stays where it last was.
void UIFollowWorld::LateUpdate() {
    Object* followed = target.Get();
    Camera* world = worldCamera ? worldCamera : Camera::main();
    Camera* ui = UISystem::camera();
    Object* self = gameObject();
    Object* parent = self->parent();
    if (!followed || !world || !ui || !parent) return;
    const Vector3 viewport = world->WorldToViewportPoint(followed->position());
    Vector3 at = parent->InverseTransformPoint(ui->ViewportToWorldPoint(viewport));
    at.x += offset.x;
    at.y += offset.y;
    if (margin > 0) {
        // The screen's edges in the parent's space.
        const float left = parent->InverseTransformPoint(ui->ViewportToWorldPoint({0, 0.5f, 0})).x;
        const float right = parent->InverseTransformPoint(ui->ViewportToWorldPoint({1, 0.5f, 0})).x;
        // The min and max keep the margins pointing inward even if the parent is mirrored.
        const float lo = std::min(left, right) + margin, hi = std::max(left, right) - margin;
        // Margins that meet or cross leave x unclamped.
        if (lo < hi) at.x = std::clamp(at.x, lo, hi);
    }
    // Starting from the current position keeps z and an axis not followed.
    Vector3 p = self->localPosition();
    if (followX) p.x = at.x;
    if (followY) p.y = at.y;
    self->SetLocalPosition(p);
}

void UIFollowWorld::OnCopied(const CopyMap& map) { target = map.Map(target); }

}  // namespace velk

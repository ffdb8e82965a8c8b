// Keeps a UI object over a world object as a world camera shows it: a label that travels with
// something on the field.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class Camera;

class UIFollowWorld : public Behaviour<UIFollowWorld> {
  public:
    ObjectRef target;               // followed while it lives; hidden or not
    Camera* worldCamera = nullptr;  // none: the main camera
    Vector2 offset{0, 0};           // UI units in the parent's space, added to the followed point
    bool followX = true;            // an axis not followed keeps the object's authored value
    bool followY = true;
    float margin = 0;  // the x stays this far inside the screen's edges (UI units)

    void LateUpdate() override;
    void OnCopied(const CopyMap& map) override;
};

}  // namespace velk

// Sizes its widget, once, to cover the whole screen with 2 units to spare on every side.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class Camera;

class UISpriteFullScreen : public Behaviour<UISpriteFullScreen> {
  public:
    Camera* uiCamera = nullptr;  // none: the camera that draws this object's layer

    void Start() override;
    void OnCopied(const CopyMap& map) override;
};

}  // namespace velk

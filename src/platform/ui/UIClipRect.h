// Cuts everything under its object to a rectangle: widgets draw, and buttons take presses, only inside it.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace velk {

class UIClipRect : public Behaviour<UIClipRect> {
  public:
    Vector2 size{100, 100};  // UI units, centred on the object
};

}  // namespace velk

// The floor's own component. The floor takes part in play only through its name "Buttom", which the
// balls route on; the 3D contacts this component would answer never happen on a flat play field.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class ButtomWall : public Behaviour<ButtomWall> {};

}  // namespace velk

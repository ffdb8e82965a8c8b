// Marks an object that belongs to the object pool: true while handed out, false while it waits.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class ResourcesActive : public Behaviour<ResourcesActive> {
public:
    bool IsActive = true;
};

}  // namespace velk

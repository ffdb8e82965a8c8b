// The timed remover: puts its object away once its game time has run out.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class RemoveObjectTime : public Behaviour<RemoveObjectTime> {
public:
    float _time = 1;  // seconds left; whoever takes the object from the pool sets it
    void Update() override;
};

}  // namespace velk

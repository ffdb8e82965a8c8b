// Hands the ad network and the game service their frame: every frame, on the main thread, they
// deliver what has become due. It lives on an object kept across scene reloads.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class ServicePump : public Behaviour<ServicePump> {
public:
    static constexpr const char* kObjectName = "Platform Services";
    void Update() override;
};

}  // namespace velk

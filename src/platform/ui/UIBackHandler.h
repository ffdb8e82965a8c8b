// What an overlay does with the back key while it is the topmost one shown (usually: close).
#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace velk {

class UIBackHandler : public Behaviour<UIBackHandler> {
public:
    std::function<void()> onBack;
};

}  // namespace velk

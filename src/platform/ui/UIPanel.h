// A panel: its alpha fades everything under it.
#pragma once

#include "platform/core/Component.h"

namespace velk {

class UIPanel : public Behaviour<UIPanel> {
public:
    float alpha = 1;
};

}  // namespace velk

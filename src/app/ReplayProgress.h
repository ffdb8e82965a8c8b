// The bar over a replay in a window: how far it has played, at which speed, and how to leave.
#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace velk {

class UILabel;
class UISprite;

class ReplayProgress : public Behaviour<ReplayProgress> {
public:
    UISprite* m_Fill = nullptr;
    UILabel* m_Speed = nullptr;
    float m_FullWidth = 0;
    float m_Left = 0;
    // From 0 to 1, and the speed (1, 2 or 4).
    std::function<float()> progress;
    std::function<int()> speed;

    void Update() override;

private:
    int m_shownSpeed = 0;
};

}  // namespace velk

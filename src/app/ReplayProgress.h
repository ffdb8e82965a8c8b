// The bar over a replay in a window: how far the game has played, at which speed, buttons for the
// speeds and for leaving, and a cover while the run before the game is played through unseen.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Component.h"

namespace velk {

class UIButton;
class UISprite;

class ReplayProgress : public Behaviour<ReplayProgress> {
public:
    UISprite* m_Fill = nullptr;
    UISprite* m_Cover = nullptr;
    // The speed buttons for 1, 2 and 4 times.
    UISprite* m_SpeedButtons[3] = {};
    float m_FullWidth = 0;
    float m_Left = 0;
    // The game's part from 0 to 1; while loading, how far to the game's start.
    std::function<float()> progress;
    std::function<bool()> loading;
    std::function<float()> loadProgress;
    std::function<int()> speed;
    std::function<void(int)> setSpeed;
    std::function<void()> leave;
    std::function<void()> watchAgain;
    // The game has ended: the speeds go, the end's choices show.
    std::function<bool()> ended;
    Object* m_End = nullptr;

    void Update() override;
    bool CallHandler(std::string_view handler, const std::string& arg) override;

private:
    int m_shownSpeed = 0;
    int m_shownLoading = -1;
    int m_shownEnded = -1;
};

}  // namespace velk

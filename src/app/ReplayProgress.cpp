// The replay bar follows the replay's frame and speed, and passes its buttons on to the app.
#include "app/ReplayProgress.h"

#include <algorithm>

#include "app/art/Palette.h"
#include "platform/core/Object.h"
#include "platform/ui/UISprite.h"

namespace velk {

namespace {
// Polls the replay's state through callbacks in each Update and shows it on the bar, while
// CallHandler carries button presses the other way. The fill is set on each pass; cover, end
// choices and speed colours change only when their state differs from the one last shown. An unset
// callback falls back to a default.
constexpr int kSpeeds[] = {1, 2, 4};
}

void ReplayProgress::Update() {
    const bool isLoading = loading && loading();
    if (m_Fill) {
        const float part = isLoading ? (loadProgress ? loadProgress() : 0.0f) : (progress ? progress() : 0.0f);
        const float width = m_FullWidth * std::clamp(part, 0.0f, 1.0f);
        m_Fill->size.x = width;
        // The sprite grows about its centre, so moving it by half its width pins the left edge.
        // With a full width of 640 and a left of -320, a part of 0.25 gives width 160 centred at
        // -240.
        m_Fill->gameObject()->SetLocalPosition({m_Left + width / 2, 0, 0});
    }
    // The shown state starts at -1, which matches neither 0 nor 1, so the first Update applies it.
    if (int(isLoading) != m_shownLoading) {
        m_shownLoading = int(isLoading);
        if (m_Cover) m_Cover->gameObject()->SetActive(isLoading);
        // The bar fills in a quieter colour while it loads, then starts again for the game.
        if (m_Fill) m_Fill->color = isLoading ? palette::kMuted : palette::kPink;
    }
    const bool isEnded = ended && ended();
    if (int(isEnded) != m_shownEnded) {
        m_shownEnded = int(isEnded);
        if (m_End) m_End->SetActive(isEnded);
        for (UISprite* b : m_SpeedButtons) {
            if (b) b->gameObject()->SetActive(!isEnded);
        }
    }
    const int now = speed ? speed() : 1;
    if (now != m_shownSpeed) {
        m_shownSpeed = now;
        for (int i = 0; i < 3; ++i) {
            if (m_SpeedButtons[i]) m_SpeedButtons[i]->color = kSpeeds[i] == now ? palette::kPink : palette::kSecondary;
        }
    }
}

bool ReplayProgress::CallHandler(std::string_view handler, const std::string& arg) {
    if (handler == "SetReplaySpeed") {
        // Other values are ignored but still count as handled.
        if (arg == "1" || arg == "2" || arg == "4") {
            if (setSpeed) setSpeed(arg[0] - '0');
        }
        return true;
    }
    if (handler == "LeaveReplay") {
        if (leave) leave();
        return true;
    }
    if (handler == "WatchReplayAgain") {
        if (watchAgain) watchAgain();
        return true;
    }
    return false;
}

}  // namespace velk

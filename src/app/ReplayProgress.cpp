// The replay bar follows the replay's frame and speed.
#include "app/ReplayProgress.h"

#include <algorithm>
#include <string>

#include "platform/core/Object.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {

void ReplayProgress::Update() {
    if (m_Fill && progress) {
        const float width = m_FullWidth * std::clamp(progress(), 0.0f, 1.0f);
        m_Fill->size.x = width;
        m_Fill->gameObject()->SetLocalPosition({m_Left + width / 2, 0, 0});
    }
    const int now = speed ? speed() : 1;
    if (m_Speed && now != m_shownSpeed) {
        // The keys that steer it, with the speed they set.
        m_Speed->text = std::to_string(now) + "x    1 2 4    Esc";
        m_shownSpeed = now;
    }
}

}  // namespace velk

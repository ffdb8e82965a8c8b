// The colour pulse.
#include "frontend/UISfxVelk.h"

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/ui/UISprite.h"
#include "gamecore/FN.h"

namespace velk {

// Turns the time since a pulse began into a rise and fall between two colours and writes the blend
// to the sprite on every update. Start looks the sprite up on its own object and switches the
// component off when there is none, so an assigned m_Sprite is replaced.
Color UISfxVelk::HalfBright(Color c) {
    Color half = c * 0.5f;
    half.a = 1;
    return half;
}

static float PulseClock() { return Time::timeScale() != 0 ? Time::time() : Time::realtimeSinceStartup(); }

void UISfxVelk::Start() {
    m_Sprite = gameObject()->GetComponent<UISprite>();
    if (!m_Sprite) {
        SetEnabled(false);
        return;
    }
    m_SfxLeonTime = Time::time() + m_delay;
    m_FromColor = HalfBright(m_ToColor);
}

void UISfxVelk::Update() {
    if (!m_Sprite) return;
    const float clock = PulseClock();
    float b = (clock - m_SfxLeonTime) * m_Speed;
    if (b > 2) {
        m_SfxLeonTime = clock;
        if (m_bToRandomColor) {
            m_FromColor = HalfBright(m_ToColor);
            Vector3 rgb = FN::HSLToRGB({Random::RangeFloat(0.0f, 1.0f), 0.5f, 0.5f});
            m_ToColor = {rgb.x, rgb.y, rgb.z, 1};
        }
        b = 0;
    } else if (b > 1) {
        // The second half runs back down: at m_Speed 2, b is 0.5 after 0.25 s, and 1.5, folded to
        // 0.5, after 0.75 s.
        b = 2 - b;
    }
    // While m_delay still runs b is negative, and the clamp holds the low colour.
    const Color c = Lerp(m_FromColor, m_ToColor, Clamp01(b));
    m_Sprite->color = c;
    if (m_BKSprite) m_BKSprite->color = c;
}

void UISfxVelk::OnCopied(const CopyMap& map) {
    m_Sprite = map.MapComponent(m_Sprite);
    m_BKSprite = map.MapComponent(m_BKSprite);
}

}  // namespace velk

// The rising points label over the play field.
#include "frontend/SfxAddPointLabel.h"

#include <algorithm>

#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"
#include "gamecore/RemoveObjectTime.h"
#include "playfield/GameManager.h"

namespace velk {

void SfxAddPointLabel::InitSfx(Vector3 _pos, const std::string& _message) {
    m_SrcPos = _pos;
    m_DestPos = _pos + Vector3{0, kRise, 0};
    m_fMoveTime = Time::time();
    if (!m_TextLabel) m_TextLabel = gameObject()->GetComponentInChildren<UILabel>(true);
    if (m_TextLabel) m_TextLabel->text = _message;
    if (!m_Remove) m_Remove = gameObject()->GetComponent<RemoveObjectTime>();
    if (m_Remove) m_Remove->_time = kLifetime;
    m_Trans = gameObject();
    // A pooled label must not show its last use's end state for a frame.
    Apply(0);
    gameObject()->SetActive(true);
}

void SfxAddPointLabel::Start() {
    if (!m_Remove) m_Remove = gameObject()->GetComponent<RemoveObjectTime>();
    m_Trans = gameObject();
}

void SfxAddPointLabel::Update() { Apply(std::min(2.0f * (Time::time() - m_fMoveTime), 1.0f)); }

void SfxAddPointLabel::Apply(float t) {
    t = Clamp01(t);
    const bool still = GameManager::m_OptionReduceMotion;
    if (m_Trans) {
        m_Trans->SetLocalPosition(still ? m_SrcPos : m_SrcPos + (m_DestPos - m_SrcPos) * t);
        // A short pop as it appears, so a pickup is seen.
        const float pop = still || t > 0.2f ? 1.0f : 1.0f + 0.3f * (1 - t / 0.2f);
        m_Trans->SetLocalScale({pop, pop, 1});
    }
    // Full strength for its first half, then gone.
    if (m_TextLabel) m_TextLabel->alpha = t < 0.5f ? 1.0f : 2 * (1 - t);
}

void SfxAddPointLabel::OnCopied(const CopyMap& map) {
    m_TextLabel = map.MapComponent(m_TextLabel);
    m_Remove = map.MapComponent(m_Remove);
    m_Trans = map.Map(m_Trans);
}

}  // namespace velk

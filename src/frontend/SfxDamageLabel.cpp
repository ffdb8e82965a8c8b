// The growing damage label.
#include "frontend/SfxDamageLabel.h"

#include <algorithm>

#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"
#include "gamecore/RemoveObjectTime.h"

namespace velk {

void SfxDamageLabel::InitSfx(Vector3 _pos, const std::string& _message, Color fontcolor) {
    m_SrcPos = _pos;
    m_DestPos = _pos;
    m_fMoveTime = Time::time();
    if (!m_TextLabel) m_TextLabel = gameObject()->GetComponentInChildren<UILabel>(true);
    if (m_TextLabel) {
        m_TextLabel->text = _message;
        m_TextLabel->color = fontcolor;
    }
    if (!m_Remove) m_Remove = gameObject()->GetComponent<RemoveObjectTime>();
    if (m_Remove) m_Remove->_time = kLifetime;
    m_Trans = gameObject();
    Apply(0);
    gameObject()->SetActive(true);
}

void SfxDamageLabel::Start() {
    if (!m_Remove) m_Remove = gameObject()->GetComponent<RemoveObjectTime>();
    m_Trans = gameObject();
}

void SfxDamageLabel::Update() { Apply(std::min(4.0f * (Time::time() - m_fMoveTime), 1.0f)); }

void SfxDamageLabel::Apply(float t) {
    t = Clamp01(t);
    if (m_Trans) {
        m_Trans->SetLocalPosition(m_SrcPos);
        const float s = 1 + 3 * t;
        m_Trans->SetLocalScale({s, s, s});
    }
    if (m_TextLabel) m_TextLabel->alpha = 1 - t;
}

void SfxDamageLabel::OnCopied(const CopyMap& map) {
    m_TextLabel = map.MapComponent(m_TextLabel);
    m_Remove = map.MapComponent(m_Remove);
    m_Trans = map.Map(m_Trans);
}

}  // namespace velk

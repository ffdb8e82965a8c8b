// The grow-in of board objects.
#include "playfield/ShowBlock.h"

#include <algorithm>

#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"

namespace velk {

void ShowBlock::OnEnable() {
    m_Trans = gameObject();
    m_EnableTime = Time::time();
}

void ShowBlock::Update() {
    const float s = GameManager::m_OptionReduceMotion ? 1.0f : std::min(3 * (Time::time() - m_EnableTime), 1.0f);
    m_Trans->SetLocalScale({s, s, s});
    // A block's number lives in the UI, not under the block: it grows in with it.
    if (!m_Box) {
        Object* owner = gameObject()->parent() ? gameObject()->parent() : gameObject();
        m_Box = owner->GetComponent<BlockBox>();
    }
    if (UILabel* label = m_Box ? m_Box->Label() : nullptr) label->gameObject()->SetLocalScale({s, s, 1});
}

void ShowBlock::OnCopied(const CopyMap& map) {
    m_Trans = map.Map(m_Trans);
    m_Box = nullptr;
}

}  // namespace velk

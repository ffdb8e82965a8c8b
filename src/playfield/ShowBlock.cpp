// The grow-in of board objects.
#include "playfield/ShowBlock.h"

#include <algorithm>

#include "platform/core/Object.h"
#include "platform/core/Time.h"

namespace velk {

void ShowBlock::OnEnable() {
    m_Trans = gameObject();
    m_EnableTime = Time::time();
}

void ShowBlock::Update() {
    // 0.2 s after enabling the scale is 0.6; the cap then holds it at 1.
    const float s = std::min(3 * (Time::time() - m_EnableTime), 1.0f);
    m_Trans->SetLocalScale({s, s, s});
}

// Without this a copy could go on scaling its source's object.
void ShowBlock::OnCopied(const CopyMap& map) { m_Trans = map.Map(m_Trans); }

}  // namespace velk

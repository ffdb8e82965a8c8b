// The fading launch curtain; it runs once, from its first frame.
#include "frontend/UIGameDataLoadEvent.h"

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Time.h"
#include "platform/ui/UIPanel.h"

namespace velk {

// Start notes the time and the panel, and Update then derives the panel's alpha from the time
// passed since.
void UIGameDataLoadEvent::Start() {
    m_Starttime = Time::time();
    m_panel = gameObject()->GetComponent<UIPanel>();
}

void UIGameDataLoadEvent::Update() {
    const float e = Time::time() - m_Starttime;
    if (e < 0.1f) return;
    // At 0.45 s this gives 0.5, so half opaque; before 0.2 s it is negative and clamps to full
    // alpha.
    float a = (e - 0.2f) * 2.0f;
    if (a > 1) {
        gameObject()->SetActive(false);
        a = 1;
    }
    if (m_panel) m_panel->alpha = Clamp01(1 - a);
}

void UIGameDataLoadEvent::OnCopied(const CopyMap& map) { m_panel = map.MapComponent(m_panel); }

}  // namespace velk

// The spinning loading sign.
#include "frontend/UILodingEvent.h"

#include "platform/core/Object.h"
#include "platform/core/Time.h"

namespace velk {

// Start keeps its own object, and Update adds to its z angle in proportion to the frame time, so
// frame rate does not change the speed.
void UILodingEvent::Start() { m_Trans = gameObject(); }

void UILodingEvent::Update() {
    if (!m_Trans) return;
    Vector3 e = m_Trans->localEulerAngles();
    e.z += kDegreesPerSecond * Time::deltaTime();
    m_Trans->SetLocalEulerAngles(e);
}

void UILodingEvent::OnCopied(const CopyMap& map) { m_Trans = map.Map(m_Trans); }

}  // namespace velk

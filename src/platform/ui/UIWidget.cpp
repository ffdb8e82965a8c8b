// Widget alpha through the panels above it.
#include "platform/ui/UIWidget.h"

#include "platform/core/Object.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UISystem.h"

namespace velk {

// Multiplies a widget's alpha by that of the enabled panels above it, and cuts its press area to
// its clip.
UIWidget::~UIWidget() { UISystem::Forget(this); }

float UIWidget::FinalAlpha() const {
    float a = color.a * alpha;
    // Starts at the widget's own object, so a panel there counts too.
    for (Object* o = gameObject(); o; o = o->parent()) {
        if (auto* p = o->GetComponent<UIPanel>(); p && p->enabled()) a *= p->alpha;
    }
    return a;
}

Rect UIWidget::hitRect() const { return m_clipped ? IntersectRects(m_screenRect, m_clipRect) : m_screenRect; }

}  // namespace velk

// A scroll bar for a scroll view: its thumb shows where the view is and how much of the content it
// shows; dragging along the bar scrolls the view.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace velk {

class Object;
class UIScrollView;

class UIScrollBar : public Behaviour<UIScrollBar> {
  public:
    UIScrollView* scrollView = nullptr;
    Object* thumb = nullptr;  // a child with a widget; sized and placed along the bar
    Vector2 size{12, 400};    // the bar's track, UI units, centred on this object
    float minThumb = 40;      // UI units
    bool hideWhenAllShown = true;

    void Update() override;
    void OnCopied(const CopyMap& map) override;

  private:
    bool m_dragging = false;
};

}  // namespace velk

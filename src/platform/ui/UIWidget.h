// The base of every UI widget: a size in UI units, a colour with alpha, a depth among siblings.
// UI units: the UI camera shows 1280 of them from the bottom of the screen to the top.
#pragma once

#include <cstddef>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Color.h"

namespace velk {

class Camera;
class RenderDevice;

class UIWidget : public Component {
public:
    Vector2 size{100, 100};
    Color color{1, 1, 1, 1};
    float alpha = 1;
    int depth = 0;               // higher draws later, over lower
    bool raycastTarget = false;  // a press on it is taken by the UI (a dialog's backdrop, say)

    ~UIWidget() override;

    // Colour alpha times this widget's alpha times every panel's alpha above it.
    float FinalAlpha() const;
    // Screen rectangle in output pixels, origin top-left (set by the UI each frame).
    Rect screenRect() const { return m_screenRect; }
    bool visible() const { return m_visible; }
    // Visible and drawn: a viewer's game buttons are visible (pressable) but not drawn.
    bool drawn() const { return m_visible && !m_undrawn; }
    // Inside a clipping rectangle (a scroll view's), the part of the screen it may draw on and be hit in.
    bool clipped() const { return m_clipped; }
    Rect clipRect() const { return m_clipRect; }
    // The screen rectangle that takes presses: the widget's, cut to its clipping rectangle.
    Rect hitRect() const;

    virtual void DrawWidget(RenderDevice& /*device*/, const Camera& /*camera*/, float /*alpha*/,
                            float /*pressScale*/) {}

private:
    friend class UISystem;
    Rect m_screenRect;
    Rect m_clipRect;
    size_t m_drawIndex = 0;  // place in this frame's draw order
    bool m_visible = false;
    bool m_clipped = false;
    bool m_undrawn = false;  // laid out and pressed, not drawn
};

}  // namespace velk

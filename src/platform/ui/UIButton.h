// A button bound by the scene to a handler name (and an optional text argument) on a target object.
// A press shows at once (the button shrinks a little and darkens); the handler runs on release over it.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class UIButton : public Behaviour<UIButton> {
public:
    ObjectRef target;      // whose components receive the handler; none: this object and its parents
    std::string handler;
    std::string arg;
    bool isEnabled = true;
    Vector2 hitSize{0, 0};  // UI units; zero takes the size of the widget on the same object
    // Out of the game's reach: the pointer, the focus ring and scripts pass it by, and its owner
    // presses it from input of its own (a replay's controls, whose game plays recorded input).
    bool apartFromInput = false;
    // An ad: the pointer reaches it, the focus ring never stands on it, so no key press opens it.
    bool pointerOnly = false;
    // Where the focus ring starts when this button's dialog or screen comes up.
    bool primary = false;

    // The UI's lists of this frame are read until the next layout: they must not keep a gone button.
    ~UIButton() override;

    bool pressed() const { return m_pressed; }
    // Runs the handler now, as a release over the button would.
    bool Click();

private:
    friend class UISystem;
    bool m_pressed = false;
};

}  // namespace velk

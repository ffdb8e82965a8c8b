// Button clicks reach the first component that knows the handler's name.
#include "platform/ui/UIButton.h"

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/ui/UISystem.h"

namespace velk {

UIButton::~UIButton() { UISystem::Forget(this); }

bool UIButton::Click() {
    if (!isEnabled || handler.empty()) return false;
    Object* start = target.Get();
    if (!start) start = gameObject();
    for (Object* o = start; o; o = target.Get() ? nullptr : o->parent()) {
        for (size_t i = 0; i < o->components().size(); ++i) {
            Component* c = o->components()[i].get();
            if (c->isActiveAndEnabled() && c->CallHandler(handler, arg)) return true;
        }
    }
    LogWarning("button " + gameObject()->Path() + ": no component handles \"" + handler + "\"");
    return false;
}

}  // namespace velk

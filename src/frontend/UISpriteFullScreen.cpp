// The full-screen sprite: the screen's top-left corner in the parent's space gives the size.
#include "frontend/UISpriteFullScreen.h"

#include <cmath>

#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIWidget.h"

namespace velk {

// Measures from the parent's origin to the screen's top-left corner and doubles that distance to
// get the widget's size, so the parent's origin has to sit at the screen's centre. An assigned
// camera wins; otherwise the first one whose culling mask holds this object's layer is used.
// Without a camera or a widget the size stays as it was.
void UISpriteFullScreen::Start() {
    Camera* cam = uiCamera;
    for (int i = 0; !cam && i < Camera::CameraCount(); ++i) {
        Camera* c = Camera::GetCamera(i);
        if (c && (c->cullingMask & LayerBit(gameObject()->layer()))) cam = c;
    }
    UIWidget* widget = gameObject()->GetComponent<UIWidget>();
    if (!cam || !widget) {
        LogWarning("UISpriteFullScreen on " + gameObject()->Path() +
                   ": needs a widget and a camera for its layer");
        return;
    }
    Vector3 world = cam->ScreenToWorldPoint({0, float(Screen::height()), 0});
    Object* parent = gameObject()->parent();
    Vector3 local = parent ? parent->InverseTransformPoint(world) : world;
    // A corner at (-360, 640) gives 724 by 1284: the 4 extra units are 2 for each side.
    widget->size = {std::trunc(std::fabs(2 * local.x)) + 4, std::trunc(std::fabs(2 * local.y)) + 4};
}

void UISpriteFullScreen::OnCopied(const CopyMap& map) { uiCamera = map.MapComponent(uiCamera); }

}  // namespace velk

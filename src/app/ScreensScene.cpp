// The screens, dialogs and HUD (authored with the screen controller).
#include "app/SceneBuilder.h"

namespace velk {

void BuildScreens(Scene&, App&, SceneContext&) {}

}  // namespace velk

#include "app/Art.h"

namespace velk {

void MakeScreensArt(RenderDevice&, float) {}

}  // namespace velk

// The play field (authored with the play-field controller).
#include "app/SceneBuilder.h"

namespace velk {

void BuildPlayfield(Scene&, App&, SceneContext&) {}

}  // namespace velk

#include "app/Art.h"

namespace velk {

void MakePlayfieldArt(RenderDevice&, float) {}

}  // namespace velk

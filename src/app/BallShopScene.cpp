// The ball shop's content (authored with its controller).
#include "app/SceneBuilder.h"

namespace velk {

void BuildBallShop(Scene&, App&, SceneContext&) {}

}  // namespace velk

// The scene's parts for ads, the game service, sharing and the maker's other games.
#include "app/SceneBuilder.h"

namespace velk {

void BuildServices(Scene&, App&, SceneContext&) {}

}  // namespace velk

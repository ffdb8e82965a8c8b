// Chooses what to build: the game, or the engine's test card.
#include "app/SceneBuilder.h"

#include "app/App.h"

namespace velk {

void BuildScene(Scene& scene, App& app) { BuildTestCard(scene, app); }

}  // namespace velk

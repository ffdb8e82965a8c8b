// The play field's scene builders, shared by the app, its tests and its benchmarks.
#pragma once

#include <cstdint>

namespace velk {

class GameManager;
class Scene;
struct SceneContext;

// The play field's objects, templates and layer matrix under ctx.gameEvent (its own shown group
// when the screens made none); the controller it made. Needs the physics world set.
GameManager* BuildPlayfieldScene(Scene& scene, SceneContext& ctx);

// The worst case of play on a started controller: rows 1 to 9 full but for one gap each, blocks too
// strong to break, three line items in the gaps, and `balls` balls in flight at once in a fan.
void MakeWorstCaseBoard(GameManager& gm, int balls);
// Sends landed balls up again, so that the worst-case volley never ends; `seed` varies their angles.
void KeepWorstCaseInFlight(GameManager& gm, uint32_t& seed);

}  // namespace velk

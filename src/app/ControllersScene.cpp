// The always-present controllers. The record's controller comes first: it loads the record when
// it is created, before any other component's first frame.
#include "app/App.h"
#include "app/SceneBuilder.h"
#include "frontend/LanguageManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Scene.h"

namespace velk {

void BuildControllers(Scene& scene, App&, SceneContext& ctx) {
    scene.CreateObject("SaveDataManager", ctx.controllers)->AddComponent<SaveDataManager>();
    scene.CreateObject("LanguageManager", ctx.controllers)->AddComponent<LanguageManager>();
}

}  // namespace velk

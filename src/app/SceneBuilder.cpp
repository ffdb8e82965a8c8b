// The scene's frame: cameras and the UI root, then the controllers, the screens and the play field.
#include "app/SceneBuilder.h"

#include "app/App.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UISystem.h"

namespace velk {

// Builds either the test card alone or the whole game scene. In the second case it makes the
// cameras and UI roots first and collects them in a SceneContext, which each later builder
// receives and may add to. The builders run in a fixed order because later ones use what earlier
// ones left: the play field reads the context's group and camera.
void BuildScene(Scene& scene, App& app) {
    if (app.options().testCard) {
        BuildTestCard(scene, app);
        return;
    }
    SceneContext ctx;
    Object* camObj = scene.CreateObject("Main Camera");
    camObj->SetLocalPosition({0, 15, -10});
    ctx.mainCamera = camObj->AddComponent<Camera>();
    // Half the visible height: from y = 15 the view spans -11.75 to 41.75, which holds the field
    // from 0 to 33.
    ctx.mainCamera->orthographicSize = 26.75f;
    ctx.mainCamera->cullingMask = ~LayerBit(kLayerUI);
    ctx.mainCamera->clearsScreen = true;
    ctx.mainCamera->backgroundColor = {0.035f, 0.04f, 0.075f, 1};
    Camera::SetMain(ctx.mainCamera);

    Object* uiCamObj = scene.CreateObject("UI Camera");
    uiCamObj->SetLayer(kLayerUI);
    ctx.uiCamera = uiCamObj->AddComponent<Camera>();
    ctx.uiCamera->orthographicSize = 640;
    // The exact complement of the main camera's mask, so no layer is drawn by both.
    ctx.uiCamera->cullingMask = LayerBit(kLayerUI);
    ctx.uiCamera->depth = 1;
    ctx.uiRoot = scene.CreateObject("UI Root");
    ctx.uiRoot->SetLayer(kLayerUI);
    ctx.uiRoot->AddComponent<UIPanel>();
    UISystem::SetRoot(ctx.uiRoot, ctx.uiCamera);
    // The platform's overlays (ads, the share chooser, service panels) live through reloads.
    Object* overlay = scene.FindRoot("Overlay Root");
    if (!overlay) {
        overlay = scene.CreateObject("Overlay Root");
        overlay->SetLayer(kLayerUI);
        // On the next build FindRoot finds this object again, so it is made only once.
        scene.KeepOnReload(overlay);
    }
    UISystem::SetOverlayRoot(overlay);

    ctx.controllers = scene.CreateObject("Managers");
    BuildControllers(scene, app, ctx);
    BuildScreens(scene, app, ctx);
    BuildBallShop(scene, app, ctx);
    BuildServices(scene, app, ctx);
    BuildSharing(scene, app, ctx);
    BuildGamesList(scene, app, ctx);
    BuildPlayfield(scene, app, ctx);
    if (app.replaying() && !app.options().headless) BuildReplayBar(scene, app, ctx.uiRoot);
}

}  // namespace velk

// The scene as authored: objects, templates, widgets and button bindings.
#pragma once

namespace velk {

class App;
class Camera;
class Object;
class Scene;

// What the parts of the scene hand each other while it is built.
struct SceneContext {
    Object* uiRoot = nullptr;     // "UI Root": every widget hangs under it
    Camera* uiCamera = nullptr;   // shows 1280 UI units from bottom to top
    Camera* mainCamera = nullptr; // the play field's orthographic camera
    Object* controllers = nullptr;  // "Managers": the always-active controllers (record, strings, ...)
    // Filled by the screens: the world group of the play screen (GameManager lives under it), the UI
    // node whose parent's space measures the play field, and the parent of floating labels.
    Object* gameEvent = nullptr;
    Object* gameViewCheck = nullptr;
    Object* uiGameRoot = nullptr;
};

// The whole scene, built at start and again on every reload.
void BuildScene(Scene& scene, App& app);
// A replay in a window: its progress and speed over every screen.
void BuildReplayBar(Scene& scene, App& app, Object* uiRoot);
// The controllers that are always there (record first: it loads before anyone's first frame).
void BuildControllers(Scene& scene, App& app, SceneContext& ctx);
// The screens, dialogs and HUD with UIManager; fills the play screen's hooks in ctx.
void BuildScreens(Scene& scene, App& app, SceneContext& ctx);
// The ball shop's content inside the screens' ball-shop screen, with its controller.
void BuildBallShop(Scene& scene, App& app, SceneContext& ctx);
// The platform's and the services' parts of the scene: ads, the game service, sharing, the
// maker's other games.
void BuildServices(Scene& scene, App& app, SceneContext& ctx);
// The dump's sections for links, sharing and settings; the version check at launch.
void BuildSharing(Scene& scene, App& app, SceneContext& ctx);
// The page of the maker's other games with its controller.
void BuildGamesList(Scene& scene, App& app, SceneContext& ctx);
// The play field under ctx.gameEvent (its own active group when the screens made none).
void BuildPlayfield(Scene& scene, App& app, SceneContext& ctx);
// The engine's test card: sprites, a glowing material, a dashed scrolling line, and a label in
// each of the eight languages.
void BuildTestCard(Scene& scene, App& app);

}  // namespace velk

// The screen the UI tests lay out on: 720 x 1280, the UI camera showing one pixel per UI unit,
// origin at the centre, y up.
#pragma once

#include "platform/core/Input.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/ui/UISystem.h"

namespace velk {

inline Camera* StartUITestScreen(Scene& scene) {
    Time::Reset();
    Input::Reset();
    UISystem::Reset();
    Screen::SetSize(720, 1280);
    Scene::SetCurrent(&scene);
    Object* camObj = scene.CreateObject("UI Camera");
    camObj->SetLayer(kLayerUI);
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 640;
    cam->cullingMask = LayerBit(kLayerUI);
    return cam;
}

inline void StopUITestScreen() {
    UISystem::Reset();
    Input::Reset();
    Scene::SetCurrent(nullptr);
}

}  // namespace velk

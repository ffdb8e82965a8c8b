// Draws the scene: every camera in depth order, the world's renderers sorted by their order,
// then the UI.
#pragma once

namespace velk {

class RenderDevice;
class Scene;

class RenderSystem {
public:
    static void Render(Scene& scene, RenderDevice& device);
};

}  // namespace velk

// Draws the scene: every camera in depth order, the world's renderers sorted by their order; a
// camera can be handed to another drawer (the UI's camera draws the widgets).
#pragma once

namespace velk {

class Camera;
class RenderDevice;
class Scene;

// A camera whose picture is drawn by `draw` in its place in the camera order, instead of by the
// walk of the world's renderers.
struct CameraPass {
    const Camera* camera = nullptr;
    void (*draw)(RenderDevice& device) = nullptr;
};

class RenderSystem {
public:
    static void Render(Scene& scene, RenderDevice& device, CameraPass pass = {});
};

}  // namespace velk

// The draw pass: a walk of the active tree per camera into a reused list, then a stable sort.
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Renderer.h"

namespace velk {
namespace {
std::vector<Renderer*> g_list;
std::vector<std::pair<int, size_t>> g_sorted;

void Collect(Object* o, unsigned mask) {
    if (!o->activeInHierarchy()) return;
    if (mask & (1u << o->layer())) {
        for (const auto& c : o->components()) {
            if (auto* r = dynamic_cast<Renderer*>(c.get()); r && r->enabled()) g_list.push_back(r);
        }
    }
    for (size_t i = 0; i < o->children().size(); ++i) Collect(o->children()[i], mask);
}
}  // namespace

void RenderSystem::Render(Scene& scene, RenderDevice& device, CameraPass pass) {
    Color clear{0, 0, 0, 1};
    for (int i = 0; i < Camera::CameraCount(); ++i) {
        if (Camera::GetCamera(i)->clearsScreen) {
            clear = Camera::GetCamera(i)->backgroundColor;
            break;
        }
    }
    device.BeginFrame(clear);
    for (int i = 0; i < Camera::CameraCount(); ++i) {
        Camera* cam = Camera::GetCamera(i);
        if (pass.draw && cam == pass.camera) {
            pass.draw(device);
            continue;
        }
        g_list.clear();
        for (Object* root : scene.roots()) Collect(root, cam->cullingMask);
        // Sorting order first, then the walk's order; std::sort needs no buffer, unlike a stable sort.
        g_sorted.clear();
        for (size_t k = 0; k < g_list.size(); ++k) g_sorted.push_back({g_list[k]->sortingOrder, k});
        std::sort(g_sorted.begin(), g_sorted.end());
        for (auto [order, k] : g_sorted) g_list[k]->Draw(device, *cam);
    }
    device.EndFrame();
}

}  // namespace velk

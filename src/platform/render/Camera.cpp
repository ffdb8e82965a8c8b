// Orthographic projections and the list of cameras.
#include "platform/render/Camera.h"

#include <algorithm>
#include <vector>

#include "platform/core/Object.h"
#include "platform/render/Screen.h"

namespace velk {
namespace {
// Keeps the enabled cameras in a list sorted by depth and converts points between world, viewport
// and screen space. World to viewport uses the camera's position and half-height, viewport to
// screen multiplies by the screen size, and the reverse functions undo these steps. WorldToPixel
// flips y last, for a top-left origin.
std::vector<Camera*> g_cameras;
Camera* g_main = nullptr;
}  // namespace

void Camera::OnEnable() {
    g_cameras.push_back(this);
    // A stable sort keeps cameras of equal depth in the order they were enabled. Depth is read
    // here, so changing it on an enabled camera reorders nothing until some camera is next
    // enabled.
    std::stable_sort(g_cameras.begin(), g_cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
}
void Camera::OnDisable() { std::erase(g_cameras, this); }
void Camera::OnDestroy() {
    std::erase(g_cameras, this);
    // Disabling leaves g_main set; destruction must clear it, or main() would return a dangling
    // pointer.
    if (g_main == this) g_main = nullptr;
}

Camera* Camera::main() { return g_main; }
void Camera::SetMain(Camera* camera) { g_main = camera; }
int Camera::CameraCount() { return static_cast<int>(g_cameras.size()); }
Camera* Camera::GetCamera(int index) { return g_cameras[static_cast<size_t>(index)]; }

float Camera::aspect() const {
    return Screen::height() > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) : 1;
}

Vector3 Camera::WorldToViewportPoint(Vector3 w) const {
    Vector3 c = gameObject()->position();
    float halfW = orthographicSize * aspect();
    // With orthographicSize 5, a point 5 units above the camera gives 5 / 10 + 0.5 = 1, the top
    // edge.
    return {(w.x - c.x) / (2 * halfW) + 0.5f, (w.y - c.y) / (2 * orthographicSize) + 0.5f, w.z - c.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    Vector3 c = gameObject()->position();
    float halfW = orthographicSize * aspect();
    return {c.x + (v.x - 0.5f) * 2 * halfW, c.y + (v.y - 0.5f) * 2 * orthographicSize, c.z + v.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()), v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    return {s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 w) const { return ViewportToScreenPoint(WorldToViewportPoint(w)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Vector2 Camera::WorldToPixel(Vector3 w) const {
    Vector3 s = WorldToScreenPoint(w);
    return {s.x, static_cast<float>(Screen::height()) - s.y};
}

float Camera::PixelsPerUnit() const {
    return orthographicSize > 0 ? static_cast<float>(Screen::height()) / (2 * orthographicSize) : 1;
}

}  // namespace velk

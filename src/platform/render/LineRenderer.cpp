// Lines: the texture repeats along the line; scrolling its offset makes the dashes move.
#include "platform/render/LineRenderer.h"

#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {

// Turns the points into a flat list of x, y pixel pairs through the camera and draws them as one
// polyline, its width scaled from world units to pixels. Fewer than two points draw nothing.
void LineRenderer::Draw(RenderDevice& device, const Camera& camera) {
    if (m_points.size() < 2) return;
    m_pixels.clear();
    for (Vector3 p : m_points) {
        Vector3 w = useWorldSpace ? p : gameObject()->TransformPoint(p);
        Vector2 px = camera.WorldToPixel(w);
        m_pixels.push_back(px.x);
        m_pixels.push_back(px.y);
    }
    const Material* m = activeMaterial();
    Color c = color;
    TextureId dash;
    float offset = 0, scale = 0;
    if (m) {
        c = c * m->GetColor("_Color", {1, 1, 1, 1});
        // A texture name that is not found leaves `dash` at its default value.
        if (const SpriteInfo* info = SpriteLibrary::Find(m->mainTexture)) dash = info->texture;
        offset = m->mainTextureOffset.x;
        // A scale of 1 is passed as 0, the same value as with no material.
        scale = m->mainTextureScale.x == 1 ? 0 : m->mainTextureScale.x;
    }
    device.DrawPolyline(m_pixels.data(), static_cast<int>(m_points.size()), width * camera.PixelsPerUnit(), c, dash,
                        offset, scale);
}

}  // namespace velk

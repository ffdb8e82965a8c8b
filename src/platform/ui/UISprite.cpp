// Sprite widgets, plain or nine-sliced.
#include "platform/ui/UISprite.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {

// Draws the named sprite about the centre of the widget's screen rectangle, scaled by the press
// factor. Without sprite information, a positive border or a positive texture width it issues one
// quad, turned by the object's angle; otherwise up to nine quads share the texture.
void UISprite::DrawWidget(RenderDevice& device, const Camera& /*camera*/, float a, float pressScale) {
    const SpriteInfo* info = SpriteLibrary::Find(spriteName);
    Rect r = screenRect();
    float w = r.width * pressScale, h = r.height * pressScale;
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // The alpha passed in replaces the colour's own: UISystem::Draw passes FinalAlpha, which
    // already includes it, so multiplying again would fade twice.
    Color tint{color.r, color.g, color.b, a};
    // Only a shrunken, pressed widget darkens; the hover factor is above 1 and leaves the tint
    // alone.
    if (pressScale < 1) tint = {tint.r * 0.85f, tint.g * 0.85f, tint.b * 0.85f, tint.a};
    if (!info || sliceBorder <= 0 || info->width <= 0) {
        SpriteDraw d;
        d.texture = info ? info->texture : TextureId{};
        d.cx = cx;
        d.cy = cy;
        d.width = w;
        d.height = h;
        d.angleDegrees = gameObject()->worldAngle();
        d.tint = tint;
        device.Draw(d);
        return;
    }
    // Nine slices: the border keeps its pixel size (up to half the widget), the middle stretches.
    float bx = std::min(sliceBorder, w / 2), by = std::min(sliceBorder, h / 2);
    float u = sliceBorder / static_cast<float>(info->width), v = sliceBorder / static_cast<float>(info->height);
    // Slice edges on whole pixels: quads meeting between pixels leave a visible seam.
    const float xs[4] = {std::round(cx - w / 2), std::round(cx - w / 2 + bx), std::round(cx + w / 2 - bx),
                         std::round(cx + w / 2)};
    const float ys[4] = {std::round(cy - h / 2), std::round(cy - h / 2 + by), std::round(cy + h / 2 - by),
                         std::round(cy + h / 2)};
    // A border of 16 on a texture 64 wide gives u = 0.25 and columns at 0, 0.25, 0.75 and 1.
    const float us[4] = {0, u, 1 - u, 1};
    const float vs[4] = {0, v, 1 - v, 1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float qw = xs[i + 1] - xs[i], qh = ys[j + 1] - ys[j];
            // A widget 20 pixels wide with a border of 16 gets two 10 pixel edges and no middle.
            if (qw <= 0 || qh <= 0) continue;
            SpriteDraw d;
            d.texture = info->texture;
            d.cx = xs[i] + qw / 2;
            d.cy = ys[j] + qh / 2;
            d.width = qw;
            d.height = qh;
            d.tint = tint;
            d.uvScaleX = us[i + 1] - us[i];
            d.uvScaleY = vs[j + 1] - vs[j];
            d.uvOffsetX = us[i];
            d.uvOffsetY = vs[j];
            device.Draw(d);
        }
    }
}

}  // namespace velk

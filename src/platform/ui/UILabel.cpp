// Labels draw a cached text texture, tinted, aligned in their box and centred vertically.
#include "platform/ui/UILabel.h"

#include <cmath>

#include "platform/core/Object.h"
#include "platform/render/Camera.h"

namespace velk {

void UILabel::DrawWidget(RenderDevice& device, const Camera& camera, float a, float pressScale) {
    if (!s_fonts || text.empty()) return;
    float scale = std::fabs(gameObject()->lossyScale().y) * pressScale;
    int px = static_cast<int>(std::lround(static_cast<float>(fontSize) * camera.PixelsPerUnit() * scale));
    if (px < FontLibrary::kMinPixelSize) return;
    if (px > FontLibrary::kMaxPixelSize) px = FontLibrary::kMaxPixelSize;
    TextImage img = s_fonts->RenderText(device, text, px, language.value_or(s_language), alignment);
    if (!img.texture) return;
    Rect r = screenRect();
    float cx = r.x + r.width / 2;
    if (alignment == TextAlign::Left) cx = r.x + static_cast<float>(img.width) / 2;
    if (alignment == TextAlign::Right) cx = r.x + r.width - static_cast<float>(img.width) / 2;
    SpriteDraw d;
    d.texture = img.texture;
    d.cx = cx;
    d.cy = r.y + r.height / 2;
    d.width = static_cast<float>(img.width);
    d.height = static_cast<float>(img.height);
    d.tint = {color.r, color.g, color.b, a};
    device.Draw(d);
}

}  // namespace velk

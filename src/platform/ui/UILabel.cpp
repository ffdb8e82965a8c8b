// Labels draw a cached text texture, tinted, aligned in their box and centred vertically; wrapped
// and shrunk to fit the box when asked.
#include "platform/ui/UILabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Object.h"
#include "platform/render/Camera.h"
#include "platform/render/LineBreak.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

// A wrapped text is first set smaller (and broken again) down to this fraction of its size; only then
// is its image scaled.
constexpr float kSmallestWrapSize = 0.6f;

// The largest scale, at most 1, at which the image's ink fits in a box of w x h pixels, drawn centred
// vertically and aligned horizontally as the label draws it.
float ScaleToFit(const TextImage& m, float w, float h, TextAlign align) {
    if (m.ink.Empty()) return 1;
    const float inkRight = m.ink.x + m.ink.width, inkBottom = m.ink.y + m.ink.height;
    float across = 0;  // the ink's reach, in image pixels, that must fit in w
    if (align == TextAlign::Left) {
        across = inkRight;
    } else if (align == TextAlign::Right) {
        across = float(m.width) - m.ink.x;
    } else {
        const float half = float(m.width) / 2;
        across = 2 * std::max(half - m.ink.x, inkRight - half);
    }
    const float halfHeight = float(m.height) / 2;
    const float down = 2 * std::max(halfHeight - m.ink.y, inkBottom - halfHeight);
    float scale = 1;
    if (across > w && across > 0) scale = std::min(scale, w / across);
    if (down > h && down > 0) scale = std::min(scale, h / down);
    return scale;
}

// The image's top-left corner on the screen when drawn at `scale` in `box`.
Vector2 ImageCorner(const TextImage& m, float scale, const Rect& box, TextAlign align) {
    const float w = float(m.width) * scale, h = float(m.height) * scale;
    float x = box.x + (box.width - w) / 2;
    if (align == TextAlign::Left) x = box.x;
    if (align == TextAlign::Right) x = box.x + box.width - w;
    return {x, box.y + (box.height - h) / 2};
}

// The bold look draws the glyphs twice, this many pixels apart.
float BoldOffset(int px) { return std::max(1.0f, static_cast<float>(px) / 22.0f); }

}  // namespace

int UILabel::BasePixelSize(float pixelsPerUnit) const {
    const float scale = std::fabs(gameObject()->lossyScale().y);
    const int px = static_cast<int>(std::lround(static_cast<float>(fontSize) * textScale * pixelsPerUnit * scale));
    return maxPixelSize > 0 ? std::min(px, maxPixelSize) : px;
}

float UILabel::FittedPixelSize() {
    const Camera* camera = UISystem::camera();
    if (!camera || !Fit(BasePixelSize(camera->PixelsPerUnit()), screenRect(), language.value_or(s_language)))
        return 0;
    return static_cast<float>(m_fitPx) * m_fitScale;
}

bool UILabel::Fit(int px, const Rect& box, LanguageHint lang) {
    if (!s_fonts || text.empty() || px < FontLibrary::kMinPixelSize) return false;
    px = std::min(px, FontLibrary::kMaxPixelSize);
    const FitKey key{px,
                     static_cast<int>(box.width),
                     static_cast<int>(box.height),
                     lang,
                     alignment,
                     wrap,
                     shrinkToFit,
                     evenLines};
    if (m_fitted && key == m_fitKey && m_fitSource == text && m_fitGeneration == FontLibrary::Generation()) return true;
    m_fitted = true;
    m_fitGeneration = FontLibrary::Generation();
    m_fitKey = key;
    m_fitSource = text;
    const float w = static_cast<float>(key.boxWidth), h = static_cast<float>(key.boxHeight);
    const LineBalance balance = evenLines ? LineBalance::Even : LineBalance::Greedy;
    const int smallest =
        std::max(FontLibrary::kMinPixelSize, static_cast<int>(static_cast<float>(px) * kSmallestWrapSize));
    for (int size = px;; size = std::max(smallest, size - std::max(1, size / 16))) {
        if (wrap) m_fitLines = BreakLines(*s_fonts, text, size, lang, w, balance);
        m_fitPx = size;
        m_fitImage = s_fonts->MeasureText(Shown(), size, lang, alignment);
        m_fitScale = shrinkToFit ? ScaleToFit(m_fitImage, w, h, alignment) : 1.0f;
        // Unwrapped text keeps its size and scales; wrapped text is set smaller first, as a smaller
        // size may also break better.
        if (m_fitScale >= 1 || !wrap || size == smallest) break;
    }
    return true;
}

Rect UILabel::textRect() {
    const Camera* camera = UISystem::camera();
    if (!camera) return {};
    const Rect box = screenRect();
    if (!Fit(BasePixelSize(camera->PixelsPerUnit()), box, language.value_or(s_language))) return {};
    if (m_fitImage.ink.Empty()) return {};
    const Vector2 corner = ImageCorner(m_fitImage, m_fitScale, box, alignment);
    Rect ink{corner.x + m_fitImage.ink.x * m_fitScale, corner.y + m_fitImage.ink.y * m_fitScale,
             m_fitImage.ink.width * m_fitScale, m_fitImage.ink.height * m_fitScale};
    if (bold) {
        const float offset = BoldOffset(m_fitPx);
        ink.x -= offset / 2;
        ink.width += offset;
    }
    return ink;
}

void UILabel::DrawWidget(RenderDevice& device, const Camera& camera, float a, float pressScale) {
    const LanguageHint lang = language.value_or(s_language);
    const Rect r = screenRect();
    if (!Fit(BasePixelSize(camera.PixelsPerUnit()), r, lang)) return;
    // A pressed button's caption shrinks with it; its lines stay as they were fitted.
    int px = static_cast<int>(std::lround(static_cast<float>(m_fitPx) * pressScale));
    if (px < FontLibrary::kMinPixelSize) return;
    px = std::min(px, FontLibrary::kMaxPixelSize);
    TextImage img = s_fonts->RenderText(device, Shown(), px, lang, alignment);
    if (!img.texture) return;
    const Vector2 corner = ImageCorner(img, m_fitScale, r, alignment);
    SpriteDraw d;
    d.texture = img.texture;
    d.width = static_cast<float>(img.width) * m_fitScale;
    d.height = static_cast<float>(img.height) * m_fitScale;
    d.cx = corner.x + d.width / 2;
    d.cy = corner.y + d.height / 2;
    const float offset = bold ? BoldOffset(px) : 0.0f;
    if (outline > 0 && img.lineCount > 0)
        DrawOutline(device, d, px, lang, offset, std::max(1.0f, outline * d.height / float(img.lineCount)),
                    a);
    d.tint = {color.r, color.g, color.b, a};
    if (!bold) {
        device.Draw(d);
        return;
    }
    // Bold from the regular face: the glyphs drawn twice, a stroke's fraction apart.
    d.cx -= offset / 2;
    device.Draw(d);
    d.cx += offset;
    device.Draw(d);
}

void UILabel::DrawOutline(RenderDevice& device, const SpriteDraw& text, int px, LanguageHint lang,
                          float boldOffset, float width, float a) const {
    // The glyphs stamped in the outline colour around where they go, made once per text and fade
    // step and drawn in one go; the text is drawn over it.
    if (!(m_fitScale > 0)) return;
    const int reachX = std::max(1, static_cast<int>(std::lround((width + boldOffset / 2) / m_fitScale)));
    const int reachY = std::max(1, static_cast<int>(std::lround(width / m_fitScale)));
    const TextImage img =
        s_fonts->RenderOutline(device, Shown(), px, lang, alignment, reachX, reachY, outlineColor.a * a);
    if (!img.texture) return;
    SpriteDraw d = text;
    d.texture = img.texture;
    d.width = static_cast<float>(img.width) * m_fitScale;
    d.height = static_cast<float>(img.height) * m_fitScale;
    d.tint = {outlineColor.r, outlineColor.g, outlineColor.b, 1};
    device.Draw(d);
}

}  // namespace velk

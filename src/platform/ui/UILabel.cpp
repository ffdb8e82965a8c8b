// Labels draw a cached text texture, tinted, aligned in their box and centred vertically.
#include "platform/ui/UILabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Object.h"
#include "platform/render/Camera.h"

namespace velk {

void UILabel::DrawWidget(RenderDevice& device, const Camera& camera, float a, float pressScale) {
    if (!s_fonts || text.empty()) return;
    float scale = std::fabs(gameObject()->lossyScale().y) * pressScale;
    int px = static_cast<int>(
        std::lround(static_cast<float>(fontSize) * textScale * camera.PixelsPerUnit() * scale));
    if (px < FontLibrary::kMinPixelSize) return;
    if (px > FontLibrary::kMaxPixelSize) px = FontLibrary::kMaxPixelSize;
    const LanguageHint lang = language.value_or(s_language);
    const std::string* shown = &text;
    if (wrap) {
        const int widthPx = static_cast<int>(screenRect().width);
        if (m_wrapSource != text || m_wrapPx != px || m_wrapWidth != widthPx || m_wrapLang != lang) {
            m_wrapSource = text;
            m_wrapPx = px;
            m_wrapWidth = widthPx;
            m_wrapLang = lang;
            m_wrapped = WrapText(device, text, px, lang, static_cast<float>(widthPx));
        }
        shown = &m_wrapped;
    }
    TextImage img = s_fonts->RenderText(device, *shown, px, lang, alignment);
    if (!img.texture) return;
    Rect r = screenRect();
    float drawW = static_cast<float>(img.width), drawH = static_cast<float>(img.height);
    if (shrinkToFit && drawW > r.width && r.width > 0) {
        drawH *= r.width / drawW;
        drawW = r.width;
    }
    float cx = r.x + r.width / 2;
    if (alignment == TextAlign::Left) cx = r.x + drawW / 2;
    if (alignment == TextAlign::Right) cx = r.x + r.width - drawW / 2;
    SpriteDraw d;
    d.texture = img.texture;
    d.cx = cx;
    d.cy = r.y + r.height / 2;
    d.width = drawW;
    d.height = drawH;
    const float boldOffset = bold ? std::max(1.0f, static_cast<float>(px) / 22.0f) : 0.0f;
    if (outline > 0) DrawOutline(device, d, boldOffset, std::max(1.0f, outline * drawH / img.lineCount), a);
    d.tint = {color.r, color.g, color.b, a};
    if (!bold) {
        device.Draw(d);
        return;
    }
    // Bold from the regular face: the glyphs drawn twice, a stroke's fraction apart.
    d.cx -= boldOffset / 2;
    device.Draw(d);
    d.cx += boldOffset;
    device.Draw(d);
}

void UILabel::DrawOutline(RenderDevice& device, SpriteDraw d, float boldOffset, float width, float a) const {
    // The glyphs stamped in the outline colour around where they go; the text is drawn over them.
    d.tint = {outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a * a};
    const float cx = d.cx, cy = d.cy;
    constexpr float kDiagonal = 0.7071f;
    const float dirs[8][2] = {{1, 0},
                              {-1, 0},
                              {0, 1},
                              {0, -1},
                              {kDiagonal, kDiagonal},
                              {-kDiagonal, kDiagonal},
                              {kDiagonal, -kDiagonal},
                              {-kDiagonal, -kDiagonal}};
    for (const auto& dir : dirs) {
        d.cx = cx + dir[0] * (width + boldOffset / 2);
        d.cy = cy + dir[1] * width;
        device.Draw(d);
    }
}

namespace {

// Where a line may break: after a run of spaces, or on either side of a CJK character.
bool IsBreakAnywhere(uint32_t cp) { return cp >= 0x2E80 && cp < 0xFF00; }

uint32_t DecodeAt(std::string_view s, size_t i, size_t* length) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    *length = n;
    return cp;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string UILabel::WrapText(RenderDevice& device, std::string_view utf8, int pixelSize, LanguageHint lang,
                              float maxWidthPx) {
    if (!s_fonts || maxWidthPx <= 0) return std::string(utf8);
    auto width = [&](std::string_view line) {
        return static_cast<float>(s_fonts->RenderText(device, TrimRight(line), pixelSize, lang).width);
    };
    std::string out;
    size_t start = 0;
    while (start <= utf8.size()) {
        size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view paragraph = utf8.substr(start, end - start);
        // Pieces that may not be split: a word with its trailing spaces, or one CJK character.
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            size_t j = i, len = 0;
            uint32_t cp = DecodeAt(paragraph, j, &len);
            if (IsBreakAnywhere(cp)) {
                j += len;
            } else {
                while (j < paragraph.size()) {
                    cp = DecodeAt(paragraph, j, &len);
                    if (cp == ' ' || IsBreakAnywhere(cp)) break;
                    j += len;
                }
            }
            while (j < paragraph.size() && paragraph[j] == ' ') ++j;
            std::string_view piece = paragraph.substr(i, j - i);
            if (!line.empty() && width(line + std::string(piece)) > maxWidthPx) {
                out.append(TrimRight(line));
                out.push_back('\n');
                line.clear();
            }
            line.append(piece);
            i = j;
        }
        out.append(TrimRight(line));
        if (end >= utf8.size()) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace velk

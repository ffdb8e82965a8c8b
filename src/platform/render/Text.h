// Text as textures: fonts chosen through fontconfig per language, with a per-glyph fallback for mixed
// scripts, rendered white (the caller tints) and kept in a bounded cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/render/RenderDevice.h"

namespace velk {

// The language the text is written in: it picks the first font (Korean, traditional and simplified
// Chinese each have their own glyph forms of the shared characters).
enum class LanguageHint {
    English,
    Korean,
    ChineseTraditional,
    ChineseSimplified,
    Russian,
    Turkish,
    Portuguese,
    Vietnamese,
};

enum class TextAlign { Left, Center, Right };

// A rendered text: white glyphs with coverage in alpha. Lines are laid out top to bottom, each
// lineHeight apart, and aligned within the widest one.
struct TextImage {
    TextureId texture;  // none for empty text (or when no font could be found)
    int width = 0;
    int height = 0;
    int lineCount = 0;
    int lineHeight = 0;
    int baseline = 0;  // from the top to the first line's baseline
    // Where the glyphs' ink lies, in the image's pixels (it may reach a little outside the image where a
    // glyph overhangs its advance); empty for text with no ink (spaces only).
    Rect ink;
};

class FontLibrary {
public:
    static constexpr int kMinPixelSize = 1;
    static constexpr int kMaxPixelSize = 512;

    // The cache keeps at most maxTexts rendered texts and maxPixels texture pixels; the least recently
    // used go first and their textures are destroyed.
    explicit FontLibrary(size_t maxTexts = 1024, size_t maxPixels = size_t(32) << 20);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // pixelSize is the em size in output pixels. "\n" breaks lines; bad UTF-8 bytes show as U+FFFD;
    // other control characters are skipped. On a device that draws no pixels the sizes are measured
    // and the texture is left blank. The texture belongs to the cache: it stays valid until evicted,
    // so ask again every frame that draws it (a hit is a lookup, no allocation).
    TextImage RenderText(RenderDevice& device, std::string_view utf8, int pixelSize, LanguageHint lang,
                         TextAlign align = TextAlign::Left);

    // The text's glyphs grown by a round pen, reachX texels to the sides and reachY up and down, with
    // a soft edge, at `opacity`: smooth at any reach. The outline under the text in one draw, drawn
    // with full alpha. The image is the text's grown by the reach on every side and centred on it; cached
    // like the text, with the opacity in 32 steps. Reaches are cut to kMaxOutlineReach; none for no
    // reach or no opacity.
    TextImage RenderOutline(RenderDevice& device, std::string_view utf8, int pixelSize, LanguageHint lang,
                            TextAlign align, int reachX, int reachY, float opacity);
    static constexpr int kMaxOutlineReach = 64;

    // The sizes and ink RenderText would give, without making a texture or touching the cache.
    TextImage MeasureText(std::string_view utf8, int pixelSize, LanguageHint lang,
                          TextAlign align = TextAlign::Left);

    // True when the text is valid UTF-8 and every character in it (line breaks aside) has a real glyph
    // in the fonts this language would use.
    bool CanRender(std::string_view utf8, LanguageHint lang);

    // Family name of the first font for the language, empty when there is none.
    std::string FontFamily(LanguageHint lang);

    // Drops every cached text and destroys its texture on this device.
    void Clear(RenderDevice& device);
    size_t CachedTexts() const;
    // Changes when a font comes that was not there before (the web build fetches its CJK faces when
    // first needed); what was measured under an older generation is measured again.
    static int Generation();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velk

// Sprites drawn straight into a frame in memory: untiled quads, upright or turned by quarter turns,
// from copies of their textures kept at the size they are drawn, with the glow folded into the one pass.
// The software device uses it for every sprite it can take and leaves the rest to SDL.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/RenderDevice.h"

namespace velk {

// 32-bit pixels (PackRGBA layout) of the frame being drawn, and the rectangle drawing may touch.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0;  // in pixels
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
};

class SpriteBlitter {
  public:
    // Keeps the texture of `slot` (premultiplied) for drawing; null pixels make it transparent.
    void SetTexture(int slot, int w, int h, const uint32_t* rgbaPixels);
    // Forgets the slot's pixels and every sized copy of them.
    void RemoveTexture(int slot);

    // Draws `s` (its texture in `slot`, -1 for a solid quad) when it is a quad this blitter can draw
    // exactly enough: no tiling or texture window, an angle within a hair of a quarter turn. False
    // leaves the sprite untouched for the caller to draw another way.
    bool Draw(const PixelTarget& target, int slot, const SpriteDraw& s);

    // Ends a frame: the copies drawn least recently are the first to be remade at another size.
    void EndFrame() { ++m_frame; }

    // Pixels the sized copies hold now, for tests.
    size_t HeldPixels() const;

    // Most sized copies kept at once; past it the least recently drawn one is remade.
    static constexpr int kMaxSizedCopies = 256;
    // Sprites drawn larger than this many pixels are left to the caller rather than copied.
    static constexpr int kMaxSizedPixels = 1 << 22;
    // Pixels all sized copies may hold together (128 MB); past it the least recently drawn are freed.
    static constexpr int kMaxHeldPixels = 1 << 25;

  private:
    struct Image {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;  // premultiplied
        // Per row the first and one past the last pixel with any alpha: the rest is skipped.
        std::vector<uint16_t> spanStart, spanEnd;
        bool opaque = false;  // every pixel has full alpha
    };
    struct SizedCopy {
        int slot = -1;
        int width = 0, height = 0, quarterTurns = 0;
        uint64_t lastFrame = 0;
        Image image;
    };

    const Image* SizedImage(int slot, int width, int height, int quarterTurns);
    static void FindSpans(Image* image);
    // Resamples `src` (turned by quarterTurns) into `out` at width x height.
    void Resample(const Image& src, int quarterTurns, int width, int height, Image* out);

    std::vector<Image> m_textures;  // per slot
    std::vector<SizedCopy> m_copies;
    uint64_t m_frame = 1;
    // Scratch of Resample, kept so steady drawing allocates nothing.
    std::vector<uint32_t> m_turned;
    std::vector<float> m_rows;
    std::vector<float> m_acc;
    std::vector<int> m_tapIndex;
    std::vector<float> m_tapWeight;
    std::vector<int> m_tapFirst;
};

}  // namespace velk

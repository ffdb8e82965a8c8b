// A small CPU picture for making the game's art at start-up: antialiased shapes, glows, dashes and
// gradients, blended source-over in straight alpha, then uploaded as one texture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/Color.h"
#include "platform/render/RenderDevice.h"

namespace velk {

// Positions are pixels with (0, 0) the top-left corner of the top-left pixel, so the pixel (x, y) is
// centred at (x + 0.5, y + 0.5). Shapes that reach past the edges are cut there.
class Canvas {
public:
    // Starts fully transparent. A size outside 1..kMaxTextureSide is logged and gives an empty canvas
    // on which every call does nothing.
    Canvas(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // PackRGBA values, rows top to bottom: the form CreateTexture takes.
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }
    // Transparent black outside the canvas.
    Color At(int x, int y) const;

    // Replaces every pixel.
    void Clear(Color color = {0, 0, 0, 0});
    // Replaces one pixel.
    void SetPixel(int x, int y, Color color);
    // Lays `color` over one pixel with its alpha scaled by coverage (0..1).
    void BlendPixel(int x, int y, Color color, float coverage = 1.0f);

    void FillRect(float x, float y, float width, float height, Color color);
    void FillRoundedRect(float x, float y, float width, float height, float cornerRadius, Color color);
    void FillCircle(float cx, float cy, float radius, Color color);
    // A ring whose middle line has this radius.
    void Ring(float cx, float cy, float radius, float thickness, Color color);
    // A soft disc: alpha falls from color.a at the centre to 0 at `radius` as (1 - d / radius)^falloff.
    void RadialGlow(float cx, float cy, float radius, Color color, float falloff = 2.0f);
    // Dashes along the horizontal middle line, the first starting at x = 0 and one every
    // dashLength + gapLength pixels. A canvas whose width is a whole number of periods tiles seamlessly.
    void Dashes(float dashLength, float gapLength, float thickness, Color color, bool roundCaps = false);
    // Over the whole canvas: `from` at (x0, y0) to `to` at (x1, y1), constant across the direction.
    void LinearGradient(float x0, float y0, float x1, float y1, Color from, Color to);

    // Makes a texture of the picture. The colour of opaque edge pixels is carried into their fully
    // transparent neighbours, so filtered drawing shows no dark fringe.
    TextureId Upload(RenderDevice& device, bool repeat = false) const;

private:
    // Calls coverageAt(px, py) for every pixel centre in the box and blends the colour by the result.
    template <typename Coverage>
    void Shade(float x0, float y0, float x1, float y1, Color color, Coverage coverageAt);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

}  // namespace velk

// A small CPU picture for the game's art. Shapes are signed-distance fields: a pixel is covered by
// 0.5 - distance, which gives one pixel of antialiasing at every edge.
#include "platform/render/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Log.h"

namespace velk {
namespace {

// Paints shapes into packed pixels and turns the result into a texture. Most shape methods check
// their numbers, then hand Shade a bounding box and a function giving coverage at a pixel centre;
// Shade clips the box and sends covered pixels to BlendPixel, which lays the colour over what is
// there, so the order of calls matters. LinearGradient visits the whole canvas itself. Coverage
// maps a distance of -0.5 or less to 1, 0 to one half, and 0.5 or more to 0.
float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }

// Signed distance from p to a box of half size (hx, hy) centred at the origin with rounded corners.
float RoundedBoxDistance(float px, float py, float hx, float hy, float radius) {
    // The box is shrunk by the radius, measured, and grown back by the final subtraction, which
    // rounds the corners. For half size 10 by 5 and radius 2, the point (10, 0) gives qx = 2, qy =
    // -3 and 2 + 0 - 2 = 0, on the edge; the centre gives 0 - 3 - 2 = -5.
    const float qx = std::abs(px) - (hx - radius);
    const float qy = std::abs(py) - (hy - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

bool Finite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

Canvas::Canvas(int width, int height) {
    if (width <= 0 || height <= 0 || width > RenderDevice::kMaxTextureSide ||
        height > RenderDevice::kMaxTextureSide) {
        LogError("canvas: size " + std::to_string(width) + "x" + std::to_string(height) +
                 " is not between 1 and " + std::to_string(RenderDevice::kMaxTextureSide) +
                 "; the canvas stays empty");
        // Width and height stay 0, so the bounds tests in At, SetPixel and BlendPixel reject every
        // coordinate.
        return;
    }
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * size_t(height), 0u);
}

Color Canvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {0, 0, 0, 0};
    return UnpackColor(m_pixels[size_t(y) * size_t(m_width) + size_t(x)]);
}

void Canvas::Clear(Color color) { std::fill(m_pixels.begin(), m_pixels.end(), PackColor(color)); }

void Canvas::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = PackColor(color);
}

void Canvas::BlendPixel(int x, int y, Color color, float coverage) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const float sa = std::clamp(color.a, 0.0f, 1.0f) * std::clamp(coverage, 0.0f, 1.0f);
    // Leaving here keeps outA above 0 for the divisions below. The negated test also catches NaN,
    // which a plain sa <= 0 would let through.
    if (!(sa > 0.0f)) return;
    uint32_t& pixel = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    const Color d = UnpackColor(pixel);
    const float outA = sa + d.a * (1.0f - sa);
    // Half-opaque white over opaque black: sa = 0.5, outA = 1, keep = 0.5, so each channel becomes
    // 0.5. Over a fully transparent pixel keep is 0, so its hidden colour adds nothing.
    const float keep = d.a * (1.0f - sa);
    // Straight alpha: the colours mix by how much each contributes to the result.
    const Color out{(color.r * sa + d.r * keep) / outA, (color.g * sa + d.g * keep) / outA,
                    (color.b * sa + d.b * keep) / outA, outA};
    pixel = PackColor(out);
}

template <typename CoverageFn>
void Canvas::Shade(float x0, float y0, float x1, float y1, Color color, CoverageFn coverageAt) {
    if (m_pixels.empty() || !Finite({x0, y0, x1, y1})) return;
    // The bounds are limited as floats before the cast, because converting a float beyond int's
    // range is undefined. A box wholly off the canvas ends up with an empty range and the loops do
    // not run.
    const int ix0 = std::max(0, int(std::floor(std::max(x0, -1.0f))));
    const int iy0 = std::max(0, int(std::floor(std::max(y0, -1.0f))));
    const int ix1 = std::min(m_width, int(std::ceil(std::min(x1, float(m_width) + 1.0f))));
    const int iy1 = std::min(m_height, int(std::ceil(std::min(y1, float(m_height) + 1.0f))));
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            const float c = coverageAt(float(x) + 0.5f, float(y) + 0.5f);
            if (c > 0.0f) BlendPixel(x, y, color, c);
        }
    }
}

void Canvas::FillRect(float x, float y, float width, float height, Color color) {
    FillRoundedRect(x, y, width, height, 0.0f, color);
}

void Canvas::FillRoundedRect(float x, float y, float width, float height, float cornerRadius, Color color) {
    if (!Finite({x, y, width, height, cornerRadius}) || width <= 0 || height <= 0) return;
    const float hx = width * 0.5f, hy = height * 0.5f;
    // A radius above half the shorter side would turn the inner box inside out. A 20 by 8 box
    // asked for radius 10 gets 4, a pill shape.
    const float radius = std::clamp(cornerRadius, 0.0f, std::min(hx, hy));
    const float cx = x + hx, cy = y + hy;
    // The extra pixel on each side makes room for the soft edge, which reaches half a pixel
    // outside the shape.
    Shade(x - 1, y - 1, x + width + 1, y + height + 1, color,
          [&](float px, float py) { return Coverage(RoundedBoxDistance(px - cx, py - cy, hx, hy, radius)); });
}

void Canvas::FillCircle(float cx, float cy, float radius, Color color) {
    if (!Finite({cx, cy, radius}) || radius <= 0) return;
    Shade(cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1, color,
          [&](float px, float py) { return Coverage(std::hypot(px - cx, py - cy) - radius); });
}

void Canvas::Ring(float cx, float cy, float radius, float thickness, Color color) {
    if (!Finite({cx, cy, radius, thickness}) || radius <= 0 || thickness <= 0) return;
    const float half = thickness * 0.5f;
    const float outer = radius + half;
    Shade(cx - outer - 1, cy - outer - 1, cx + outer + 1, cy + outer + 1, color, [&](float px, float py) {
        // Distance is taken from the middle line, then half the thickness is removed. With radius
        // 10 and thickness 4, a point 11 from the centre gives 1 - 2 = -1, fully covered, and one
        // at 12 gives 0, half covered.
        return Coverage(std::abs(std::hypot(px - cx, py - cy) - radius) - half);
    });
}

void Canvas::RadialGlow(float cx, float cy, float radius, Color color, float falloff) {
    if (!Finite({cx, cy, radius, falloff}) || radius <= 0) return;
    // The lower limit keeps the exponent positive, so the glow still fades to 0 at the rim; an
    // exponent of 0 would give a flat disc. No margin is needed in the box, as nothing is drawn
    // from the radius outwards.
    const float power = std::max(falloff, 0.01f);
    Shade(cx - radius, cy - radius, cx + radius, cy + radius, color, [&](float px, float py) {
        const float t = 1.0f - std::hypot(px - cx, py - cy) / radius;
        return t > 0.0f ? std::pow(t, power) : 0.0f;
    });
}

void Canvas::Dashes(float dashLength, float gapLength, float thickness, Color color, bool roundCaps) {
    if (!Finite({dashLength, gapLength, thickness}) || dashLength <= 0 || gapLength < 0 || thickness <= 0)
        return;
    const float period = dashLength + gapLength;
    const float half = thickness * 0.5f;
    const float cy = float(m_height) * 0.5f;
    // Round caps sit inside the dash length, so the period stays as asked.
    const float capRadius = roundCaps ? std::min(half, dashLength * 0.5f) : 0.0f;
    Shade(0, cy - half - 1, float(m_width), cy + half + 1, color, [&](float px, float py) {
        // Distance to the nearest dash, the ones on either side of this period included so edges
        // wrap across the seam.
        const float local = px - std::floor(px / period) * period;
        float best = 1e9f;
        // With dash 6 and gap 4, local 9.5 is 3.5 from the dash starting at 0 but only 0.5 from
        // the one starting at 10, so the smallest of the three distances is the right one.
        for (float start : {-period, 0.0f, period}) {
            const float centre = start + dashLength * 0.5f;
            best = std::min(best,
                            RoundedBoxDistance(local - centre, py - cy, dashLength * 0.5f, half, capRadius));
        }
        return Coverage(best);
    });
}

void Canvas::LinearGradient(float x0, float y0, float x1, float y1, Color from, Color to) {
    if (!Finite({x0, y0, x1, y1})) return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float lengthSq = dx * dx + dy * dy;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
            // Projects the pixel centre onto the axis. From (0, 0) to (10, 0), pixel x = 2 gives
            // 2.5 * 10 / 100 = 0.25. When both ends coincide t is 0 and `from` fills the canvas.
            const float t = lengthSq > 0.0f ? std::clamp((px * dx + py * dy) / lengthSq, 0.0f, 1.0f) : 0.0f;
            BlendPixel(x, y, Lerp(from, to, t));
        }
    }
}

TextureId Canvas::Upload(RenderDevice& device, bool repeat) const {
    if (m_pixels.empty()) {
        LogError("canvas: an empty canvas cannot be uploaded");
        return {};
    }
    // Neighbours are read from m_pixels and results go to this copy, so colour spreads exactly one
    // pixel whatever the scan order, and the canvas itself stays unchanged.
    std::vector<uint32_t> bled = m_pixels;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const size_t i = size_t(y) * size_t(m_width) + size_t(x);
            if (m_pixels[i] >> 24) continue;
            int r = 0, g = 0, b = 0, n = 0;
            for (auto [ox, oy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                int nx = x + ox, ny = y + oy;
                if (repeat) {
                    // A repeating texture is filtered across its seam, so neighbours wrap too.
                    // Adding the width first keeps the operand non-negative: x = -1 becomes
                    // m_width - 1.
                    nx = (nx + m_width) % m_width;
                    ny = (ny + m_height) % m_height;
                }
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                const uint32_t p = m_pixels[size_t(ny) * size_t(m_width) + size_t(nx)];
                if (!(p >> 24)) continue;
                r += int(p & 0xFF);
                g += int((p >> 8) & 0xFF);
                b += int((p >> 16) & 0xFF);
                ++n;
            }
            // Averages the neighbours that have any alpha, so reds of 200 and 100 give 150. Alpha
            // stays 0, leaving the pixel invisible.
            if (n) bled[i] = PackRGBA(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n), 0);
        }
    }
    return device.CreateTexture(m_width, m_height, bled.data(), repeat);
}

}  // namespace velk

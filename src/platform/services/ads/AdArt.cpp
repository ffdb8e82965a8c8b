// Painting the house ads: a vertical sky gradient, the motif's shapes, soft light, and rounded
// corners cut into the picture so it sits cleanly on the ad's card.
#include "platform/services/ads/AdArt.h"

#include <algorithm>
#include <cmath>

#include "platform/render/ArtCache.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"

namespace velk {
namespace {

Color Mix(Color a, Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1}; }
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// Multiplies alpha by the coverage of a rounded rectangle over the whole canvas.
void RoundCorners(Canvas& c, float radius) {
    const float hx = c.Width() / 2.0f, hy = c.Height() / 2.0f;
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            const float px = x + 0.5f - hx, py = y + 0.5f - hy;
            const float qx = std::abs(px) - (hx - radius), qy = std::abs(py) - (hy - radius);
            // std::hypot's float result, without its call: the squares are exact in double.
            const double ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            const float d = float(std::sqrt(ox * ox + oy * oy)) + std::min(std::max(qx, qy), 0.0f) - radius;
            const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (cover >= 1) continue;
            Color p = c.At(x, y);
            p.a *= cover;
            c.SetPixel(x, y, p);
        }
    }
}

void PaintHop(Canvas& c, const HouseAdArt& a) {
    const float w = float(c.Width()), h = float(c.Height()), m = std::min(w, h);
    c.LinearGradient(0, 0, 0, h, a.skyTop, a.skyBottom);
    // Light on the water.
    c.RadialGlow(w * 0.78f, h * 0.18f, m * 0.55f, WithAlpha(Mix(a.skyTop, {1, 1, 1, 1}, 0.6f), 0.35f), 2.2f);
    c.RadialGlow(w * 0.15f, h * 0.95f, m * 0.5f, WithAlpha(a.ground, 0.25f), 2.0f);
    struct Pad {
        float x, y, r;
    };
    const Pad pads[] = {{0.2f, 0.76f, 0.17f}, {0.53f, 0.6f, 0.13f}, {0.84f, 0.8f, 0.15f}};
    const Color padDark = Mix(a.ground, {0, 0, 0, 1}, 0.35f);
    for (const Pad& p : pads) {
        c.FillCircle(w * p.x + m * 0.012f, h * p.y + m * 0.02f, m * p.r, WithAlpha(padDark, 0.55f));
        c.FillCircle(w * p.x, h * p.y, m * p.r, a.ground);
        c.Ring(w * p.x, h * p.y, m * p.r * 0.62f, m * 0.012f, WithAlpha(Mix(a.ground, {1, 1, 1, 1}, 0.35f), 0.8f));
    }
    // The hop: dots along an arc from the first pad to the ball.
    const float x0 = w * 0.2f, y0 = h * 0.7f, x1 = w * 0.62f, y1 = h * 0.3f;
    for (int i = 1; i < 9; ++i) {
        const float t = i / 9.0f;
        const float x = x0 + (x1 - x0) * t;
        const float y = y0 + (y1 - y0) * t - std::sin(t * 3.14159265f) * h * 0.16f;
        c.FillCircle(x, y, m * (0.008f + 0.006f * t), WithAlpha({1, 1, 1, 1}, 0.35f + 0.5f * t));
    }
    c.RadialGlow(x1, y1, m * 0.2f, WithAlpha(a.accent, 0.55f), 1.6f);
    c.FillCircle(x1, y1, m * 0.085f, a.accent);
    c.FillCircle(x1 - m * 0.025f, y1 - m * 0.028f, m * 0.028f, WithAlpha({1, 1, 1, 1}, 0.8f));
}

void PaintDash(Canvas& c, const HouseAdArt& a) {
    const float w = float(c.Width()), h = float(c.Height()), m = std::min(w, h);
    c.LinearGradient(0, 0, 0, h, a.skyTop, a.skyBottom);
    const float sx = w * 0.72f, sy = h * 0.46f;
    c.RadialGlow(sx, sy, m * 0.62f, WithAlpha(a.accent, 0.45f), 1.8f);
    c.FillCircle(sx, sy, m * 0.16f, Mix(a.accent, {1, 1, 1, 1}, 0.25f));
    const Color far = Mix(a.ground, a.skyBottom, 0.45f);
    c.FillCircle(w * 0.85f, h * 1.25f, h * 0.62f, far);
    c.FillCircle(w * 0.25f, h * 1.32f, h * 0.7f, Mix(a.ground, far, 0.3f));
    c.FillCircle(w * 0.62f, h * 1.5f, h * 0.75f, a.ground);
    // Speed lines behind the runner.
    const float rx = w * 0.42f, ry = h * 0.62f, r = m * 0.075f;
    for (int i = 0; i < 4; ++i) {
        const float len = m * (0.34f - 0.05f * i);
        const float y = ry - r * 0.9f + i * r * 0.6f;
        c.FillRoundedRect(rx - r - len, y - m * 0.008f, len, m * 0.016f, m * 0.008f,
                          WithAlpha({1, 1, 1, 1}, 0.55f - 0.1f * i));
    }
    c.RadialGlow(rx, ry, m * 0.18f, WithAlpha({1, 1, 1, 1}, 0.35f), 1.8f);
    c.FillCircle(rx, ry, r, {1, 1, 1, 1});
    c.FillCircle(rx + r * 0.25f, ry - r * 0.25f, r * 0.45f, WithAlpha(a.accent, 0.9f));
}

void Paint(Canvas& c, const HouseAdArt& a) {
    switch (a.motif) {
        case HouseAdMotif::Hop: PaintHop(c, a); break;
        case HouseAdMotif::Dash: PaintDash(c, a); break;
    }
}

void Add(RenderDevice& device, const std::string& name, const Canvas& c) {
    AddPaintedSprite(device, name, c);
}

}  // namespace

void MakeAdArt(RenderDevice& device, float density, const std::vector<HouseAdArt>& art) {
    const float k = std::clamp(density, 1.0f, 2.0f);
    for (const HouseAdArt& a : art) {
        if (!a.iconSprite.empty()) {
            const int s = int(std::lround(192 * k));
            Canvas c(s, s);
            Paint(c, a);
            RoundCorners(c, s * 0.22f);
            Add(device, a.iconSprite, c);
        }
        if (!a.heroSprite.empty()) {
            const int w = int(std::lround(608 * k)), h = int(std::lround(440 * k));
            Canvas c(w, h);
            Paint(c, a);
            RoundCorners(c, 14 * k);
            Add(device, a.heroSprite, c);
        }
    }
}

}  // namespace velk

// The play field's art, painted at the window's pixel density: the blocks and their halo, the ball
// types, the items, the field behind the board, the frame's glow, the beams and the launcher.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/art/Art.h"
#include "app/art/Paint.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"

namespace velk {
namespace {

void MakeBlockArt(RenderDevice& device, float k) {
    {
        // A bright rim around a see-through, softly lit inside: the label reads on it in any tier colour.
        const int w = Px(k, 240, 2), h = Px(k, 138, 2);
        Canvas c(w, h);
        const float r = h * 0.17f, rim = h * 0.075f;
        Paint(c, [&](float x, float y) {
            float d = RoundedBox(x, y, w / 2.0f, h / 2.0f, w / 2.0f - 1.5f, h / 2.0f - 1.5f, r);
            float outer = Cover(d);
            float inner = Cover(d + rim);
            float fill = 0.13f + 0.11f * (1 - y / h);
            float sheen = 0.18f * Smooth(rim * 2.5f, rim, -d) * (y < h * 0.5f ? 1.0f : 0.4f);
            float a = outer * (1 - inner) + inner * (fill + sheen);
            return Color{1, 1, 1, a};
        });
        AddSprite(device, "pf_block", c);
    }
    {
        // The halo: the block's shape, glowing out one world unit around it (texture 6.7 x 4.7 units).
        const int w = Px(k, 268, 2), h = Px(k, 188, 2);
        const float unit = w / 6.7f;
        Canvas c(w, h);
        Paint(c, [&](float x, float y) {
            float d = RoundedBox(x, y, w / 2.0f, h / 2.0f, 2.35f * unit, 1.35f * unit, 0.45f * unit) / unit;
            float a =
                d < 0 ? 0.28f + 0.5f * Smooth(-0.6f, 0.0f, d) : 0.78f * std::pow(Clamp01(1 - d / 1.0f), 2.2f);
            return Color{1, 1, 1, a};
        });
        AddSprite(device, "pf_block_glow", c);
    }
}

void MakeBallArt(RenderDevice& device, float k) {
    const int s = Px(k, 64, 2);
    const float c = s / 2.0f, R = s / 2.0f - 1.5f;
    auto make = [&](int type, const std::function<float(float dx, float dy, float r)>& alpha) {
        Canvas canvas(s, s);
        Paint(canvas, [&](float x, float y) {
            float dx = x - c, dy = y - c;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = Clamp01(alpha(dx, dy, r)) * Cover(r - R);
            // A light core: balls read as lit spheres once tinted.
            float light = 1.0f - 0.25f * Smooth(0, R,
                                                std::sqrt((dx + R * 0.3f) * (dx + R * 0.3f) +
                                                          (dy + R * 0.3f) * (dy + R * 0.3f)));
            return Color{light, light, light, a};
        });
        AddSprite(device, "ball_" + std::to_string(type), canvas);
    };
    const float pi = 3.1415927f;
    make(0, [](float, float, float) { return 1.0f; });
    make(1, [&](float dx, float dy, float) {
        float hx = dx + R * 0.35f, hy = dy + R * 0.35f;
        return 0.8f + 0.2f * Cover(std::sqrt(hx * hx + hy * hy) - R * 0.25f);
    });
    make(2, [&](float, float, float r) { return Cover(r - R * 0.62f) + Cover(R * 0.28f - r); });
    make(3,
         [&](float, float, float r) { return 1.0f - 0.55f * Cover(r - R * 0.45f) * Cover(R * 0.75f - r); });
    make(4, [&](float dx, float dy, float r) {
        float a = 0.35f;
        for (int i = 0; i < 4; ++i) {
            float ang = pi / 2 * static_cast<float>(i) + pi / 4;
            float px = dx - std::cos(ang) * R * 0.5f, py = dy - std::sin(ang) * R * 0.5f;
            a = std::max(a, Cover(std::sqrt(px * px + py * py) - R * 0.42f));
        }
        return std::max(a, Cover(r - R * 0.3f));
    });
    make(5, [&](float dx, float dy, float) {
        return Cover(RoundedBox(dx, dy, 0, 0, R * 0.78f, R * 0.78f, R * 0.3f)) + 0.3f;
    });
    make(6, [&](float, float, float r) {
        return Cover(std::fabs(r - R * 0.78f) - R * 0.16f) + Cover(std::fabs(r - R * 0.3f) - R * 0.16f) +
               0.25f;
    });
    make(7, [&](float dx, float dy, float r) {
        float ang = std::atan2(dy, dx);
        float edge = R * (0.62f + 0.38f * std::cos(5 * ang));
        return Cover(r - edge) + 0.25f;
    });
    make(8, [&](float dx, float dy, float r) {
        float ang = std::atan2(dy, dx);
        float sector = std::fmod(ang + pi * 2, pi / 3) - pi / 6;
        float edge = R * 0.86f / std::cos(sector);
        return Cover(r - edge) * (0.55f + 0.45f * Cover(R * 0.4f - r)) + 0.2f;
    });
    make(9, [&](float, float, float r) {
        float band = std::fmod(r / (R * 0.25f), 2.0f);
        return band < 1 ? 1.0f : 0.35f;
    });
    make(10, [&](float dx, float dy, float r) {
        float ex = dx / 1.0f, ey = dy / 0.34f;
        float e = std::sqrt(ex * ex + ey * ey);
        float ring = Cover(std::fabs(e - R * 0.98f) * 0.5f - 1.2f);
        return std::max(Cover(r - R * 0.64f), ring);
    });
}

void MakeItemArt(RenderDevice& device, float k) {
    const int s = Px(k, 96, 2);
    const float c = s / 2.0f, R = s / 2.0f - 2;
    auto make = [&](const char* name, Color tint, const std::function<float(float dx, float dy)>& symbol) {
        Canvas canvas(s, s);
        Paint(canvas, [&](float x, float y) {
            float dx = x - c, dy = y - c;
            float r = std::sqrt(dx * dx + dy * dy);
            float ring = Cover(std::fabs(r - R * 0.86f) - R * 0.07f);
            float inside = Cover(r - R * 0.8f) * 0.14f;
            float sym = Clamp01(symbol(dx, dy));
            float a = std::max({ring, sym, inside});
            Color col = sym > ring ? Color{1, 1, 1, a} : Color{tint.r, tint.g, tint.b, a};
            return col;
        });
        AddSprite(device, name, canvas);
    };
    auto bar = [&](float dx, float dy, float hw, float hh) {
        return Cover(RoundedBox(dx, dy, 0, 0, hw, hh, std::min(hw, hh)));
    };
    auto arrowHeads = [&](float along, float across) {
        // Two heads at the ends of a bar along x.
        float a = 0;
        for (int side = -1; side <= 1; side += 2) {
            float t = along * static_cast<float>(side);
            float tip = R * 0.62f;
            float d = std::max(t - tip, std::fabs(across) - (tip - t) * 0.8f);
            a = std::max(a, Cover(d) * (t > R * 0.22f ? 1.0f : 0.0f));
        }
        return a;
    };
    make("pf_item_ball", {0.45f, 1.0f, 0.55f, 1}, [&](float dx, float dy) {
        return std::max(bar(dx, dy, R * 0.42f, R * 0.1f), bar(dx, dy, R * 0.1f, R * 0.42f));
    });
    make("pf_item_lineh", {1.0f, 0.82f, 0.3f, 1},
         [&](float dx, float dy) { return std::max(bar(dx, dy, R * 0.45f, R * 0.08f), arrowHeads(dx, dy)); });
    make("pf_item_linev", {1.0f, 0.82f, 0.3f, 1},
         [&](float dx, float dy) { return std::max(bar(dx, dy, R * 0.08f, R * 0.45f), arrowHeads(dy, dx)); });
    make("pf_item_linehv", {1.0f, 0.45f, 0.9f, 1}, [&](float dx, float dy) {
        return std::max({bar(dx, dy, R * 0.45f, R * 0.08f), bar(dx, dy, R * 0.08f, R * 0.45f),
                         arrowHeads(dx, dy), arrowHeads(dy, dx)});
    });
}

void MakeFieldArt(RenderDevice& device, float k) {
    {
        // The board's backdrop: a deep blue that darkens towards the floor, faint lane lines per column.
        const int w = Px(k, 192, 2), h = Px(k, 208, 2);
        Canvas c(w, h);
        Paint(c, [&](float x, float y) {
            float t = y / h;
            Color top{0.075f, 0.085f, 0.16f, 1}, bottom{0.035f, 0.04f, 0.085f, 1};
            Color col = Lerp(top, bottom, t);
            float lane = std::fmod(x / (w / 6.0f), 1.0f);
            float line = Cover((std::min(lane, 1 - lane) * (w / 6.0f)) - 0.5f) * 0.025f;
            float edge = Smooth(0.0f, 0.08f, std::min(x / w, 1 - x / w));
            col = col + Color{line, line, line * 1.3f, 0};
            col = Lerp(Color{0.02f, 0.025f, 0.05f, 1}, col, 0.6f + 0.4f * edge);
            return col;
        });
        AddSprite(device, "pf_field", c);
    }
    {
        // A soft bar for the frame's glow: bright core, falling off across its thickness.
        const int w = Px(k, 16, 2), h = Px(k, 32, 2);
        Canvas c(w, h);
        Paint(c, [&](float, float y) {
            float d = std::fabs(y - h / 2.0f) / (h / 2.0f);
            float a = std::pow(Clamp01(1 - d), 2.4f) * 0.8f + (d < 0.14f ? 0.2f : 0.0f);
            return Color{1, 1, 1, a};
        });
        AddSprite(device, "pf_bar", c);
    }
    {
        // A beam across the board: a hot core in a wide glow, fading at both ends.
        const int w = Px(k, 256, 2), h = Px(k, 32, 2);
        Canvas c(w, h);
        Paint(c, [&](float x, float y) {
            float d = std::fabs(y - h / 2.0f) / (h / 2.0f);
            float ends = Smooth(0.0f, 0.06f, std::min(x / w, 1 - x / w));
            float a = (std::pow(Clamp01(1 - d), 3.0f) * 0.7f + (d < 0.12f ? 0.3f : 0.0f)) * ends;
            return Color{1, 1, 1, a};
        });
        AddSprite(device, "pf_beam", c);
    }
    {
        // The launch point: a white ball in its own glow.
        const int s = Px(k, 64, 2);
        Canvas c(s, s);
        c.RadialGlow(s / 2.0f, s / 2.0f, s / 2.0f, {1, 1, 1, 0.45f}, 2.0f);
        c.FillCircle(s / 2.0f, s / 2.0f, s * 0.3f, {1, 1, 1, 1});
        AddSprite(device, "pf_launcher", c);
    }
    {
        // A chevron pointing along +x, for aiming without the guide line.
        const int s = Px(k, 64, 2);
        Canvas c(s, s);
        Paint(c, [&](float x, float y) {
            float dx = x - s * 0.3f, dy = std::fabs(y - s / 2.0f);
            float arm = std::fabs(dx - (s * 0.35f - dy)) - s * 0.07f;
            float a = Cover(arm) * (dy < s * 0.36f ? 1.0f : 0.0f);
            return Color{1, 1, 1, a};
        });
        AddSprite(device, "pf_arrow", c);
    }
}

}  // namespace

void MakePlayfieldArt(RenderDevice& device, float density) {
    MakeBlockArt(device, density);
    MakeBallArt(device, density);
    MakeItemArt(device, density);
    MakeFieldArt(device, density);
}

}  // namespace velk

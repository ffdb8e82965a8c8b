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
        // Faint in the middle, where the number stands: a hit's flash lights the rim, not the digits' ground.
        const int w = Px(k, 268, 2), h = Px(k, 188, 2);
        const float unit = w / 6.7f;
        Canvas c(w, h);
        Paint(c, [&](float x, float y) {
            float d = RoundedBox(x, y, w / 2.0f, h / 2.0f, 2.35f * unit, 1.35f * unit, 0.45f * unit) / unit;
            float a =
                d < 0 ? 0.1f + 0.68f * Smooth(-0.6f, 0.0f, d) : 0.78f * std::pow(Clamp01(1 - d / 1.0f), 2.2f);
            return Color{1, 1, 1, a};
        });
        AddSprite(device, "pf_block_glow", c);
    }
}

void MakeBurstArt(RenderDevice& device, float k) {
    // A break: short sparks flying out of a hot core, with a thin shock ring; all of it inside an
    // ellipse of the texture's size, so the burst stays in its block's cell as it grows.
    const int w = Px(k, 160, 2), h = Px(k, 96, 2);
    Canvas c(w, h);
    constexpr int kSparks = 12;
    const float pi = 3.1415927f;
    Paint(c, [&](float x, float y) {
        float u = (x - w / 2.0f) / (w / 2.0f), v = (y - h / 2.0f) / (h / 2.0f);
        float r = std::sqrt(u * u + v * v);
        float ang = std::atan2(v, u);
        float pixel = 2.0f / h;  // one texture pixel, in the ellipse's units across its short axis
        // Angular distance to the nearest spark, as a distance across it at this radius.
        float sector = 2 * pi / kSparks;
        float off = std::fabs(std::remainder(ang + sector / 4, sector)) * r;
        float sparkWidth = 0.055f * (1.2f - r);
        float spark =
            Cover((off - sparkWidth) / pixel) * Smooth(0.3f, 0.45f, r) * (1 - Smooth(0.78f, 0.95f, r));
        float ring = Cover((std::fabs(r - 0.86f) - 0.03f) / pixel) * 0.55f;
        float core = std::pow(Clamp01(1 - r / 0.42f), 1.6f);
        float a = std::max({spark, ring, core});
        return Color{1, 1, 1, a};
    });
    AddSprite(device, "pf_burst", c);
}

void MakeTierSymbolArt(RenderDevice& device, float k) {
    // One symbol per tier, for the colour aid: white shapes in a dark ring that read on a block's
    // glow and on a ball of any colour. Circle, triangle, square, diamond.
    const int s = Px(k, 64, 8);
    for (int tier = 0; tier < 4; ++tier) {
        Canvas c(s, s);
        const float h = s / 2.0f;
        Paint(c, [&](float x, float y) {
            float dx = x - h, dy = y - h;
            float d = 0;  // signed distance to the shape, pixels
            switch (tier) {
                case 0:
                    d = std::sqrt(dx * dx + dy * dy) - h * 0.62f;
                    break;
                case 1: {
                    // An upright triangle: the largest of its three edge distances.
                    float e1 = dy - h * 0.5f;
                    float e2 = (-dy * 0.5f + dx * 0.866f) - h * 0.36f;
                    float e3 = (-dy * 0.5f - dx * 0.866f) - h * 0.36f;
                    d = std::max({e1, e2, e3});
                    break;
                }
                case 2:
                    d = RoundedBox(x, y, h, h, h * 0.56f, h * 0.56f, h * 0.08f);
                    break;
                default:
                    d = (std::fabs(dx) + std::fabs(dy)) * 0.7071f - h * 0.5f;
                    break;
            }
            const float fill = Cover(d);
            const float ring = Cover(d - h * 0.16f);
            const float a = std::max(fill, ring * 0.85f);
            const float white = a > 0 ? fill / a : 0;
            return Color{white, white, white, a};
        });
        AddSprite(device, "pf_symbol_" + std::to_string(tier + 1), c);
    }
}

void MakeBallArt(RenderDevice& device, float k, const std::string& prefix, float units) {
    const int s = Px(k, units, 2);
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
        AddSprite(device, prefix + std::to_string(type), canvas);
    };
    const float pi = 3.1415927f;
    // Each type its own figure, in alpha (the ball's colour tints it): a full-strength figure on a
    // dimmer ground. Distances are in texture pixels, so every edge is one pixel soft at any size.
    constexpr float kGround = 0.38f;
    auto ring = [&](float r, float at, float half) { return Cover(std::fabs(r - R * at) - R * half); };
    make(0, [](float, float, float) { return 1.0f; });
    make(1, [&](float, float dy, float) {
        // Three bands across.
        float band = std::fabs(std::remainder(dy, R * 0.66f)) - R * 0.17f;
        return std::max(kGround, Cover(band));
    });
    make(2, [&](float, float, float r) {
        // A target: a dot in a ring.
        return std::max({kGround, Cover(r - R * 0.26f), ring(r, 0.64f, 0.13f)});
    });
    make(3, [&](float, float, float r) {
        // A ring with a dim middle.
        return std::max(kGround, Cover(R * 0.62f - r));
    });
    make(4, [&](float dx, float dy, float r) {
        float a = kGround;
        for (int i = 0; i < 4; ++i) {
            float ang = pi / 2 * static_cast<float>(i) + pi / 4;
            float px = dx - std::cos(ang) * R * 0.5f, py = dy - std::sin(ang) * R * 0.5f;
            a = std::max(a, Cover(std::sqrt(px * px + py * py) - R * 0.4f));
        }
        return std::max(a, Cover(r - R * 0.22f));
    });
    make(5, [&](float dx, float dy, float) {
        return std::max(kGround, Cover(RoundedBox(dx, dy, 0, 0, R * 0.62f, R * 0.62f, R * 0.18f)));
    });
    make(6, [&](float, float, float r) {
        return std::max({kGround * 0.8f, ring(r, 0.8f, 0.12f), ring(r, 0.36f, 0.12f)});
    });
    make(7, [&](float dx, float dy, float r) {
        // A five-pointed star.
        float ang = std::atan2(dy, dx) + pi / 2;
        float edge = R * (0.56f + 0.24f * std::cos(5 * ang));
        return std::max(kGround, Cover(r - edge));
    });
    make(8, [&](float dx, float dy, float r) {
        // A hexagon.
        float ang = std::atan2(dy, dx);
        float sector = std::fmod(ang + pi * 2, pi / 3) - pi / 6;
        return std::max(kGround, Cover(r * std::cos(sector) - R * 0.64f));
    });
    make(9, [&](float dx, float dy, float r) {
        // A two-armed swirl.
        float ang = std::atan2(dy, dx);
        float phase = std::remainder(2 * ang + 5.5f * r / R, 2 * pi);
        float arm = std::fabs(phase) * r / 2 - R * 0.22f;
        return std::max(kGround, Cover(arm) * Smooth(0.0f, R * 0.15f, r) + Cover(r - R * 0.12f));
    });
    make(10, [&](float dx, float dy, float r) {
        // A planet in a tilted ring.
        float ex = dx, ey = dy / 0.3f;
        float e = std::sqrt(ex * ex + ey * ey);
        float band = Cover((std::fabs(e - R * 0.9f) - R * 0.07f) * (ey != 0 || ex != 0 ? 0.3f : 1.0f));
        float front = dy > 0 ? 1.0f : Cover(R * 0.5f - r);  // the ring passes behind the planet above
        return std::max({kGround * 0.7f, Cover(r - R * 0.5f), band * front});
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
    MakeBurstArt(device, density);
    MakeTierSymbolArt(device, density);
    // The balls of play, and the shop's large pictures of them: every edge a pixel soft at its size.
    MakeBallArt(device, density, "ball_", 64);
    MakeBallArt(device, density, "ball_large_", 220);
    MakeItemArt(device, density);
    MakeFieldArt(device, density);
}

}  // namespace velk

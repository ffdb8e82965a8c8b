// The screens, dialogs and HUD (authored with the screen controller), and the art they are drawn with.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Art.h"
#include "app/SceneBuilder.h"
#include "platform/services/ads/AdNetwork.h"
#include "frontend/LanguageManager.h"
#include "frontend/SfxAddPointLabel.h"
#include "frontend/SfxDamageLabel.h"
#include "frontend/UIGameDataLoadEvent.h"
#include "frontend/UILodingEvent.h"
#include "frontend/UIManager.h"
#include "frontend/UISfxVelk.h"
#include "frontend/UISpriteFullScreen.h"
#include "frontend/UIText.h"
#include "frontend/UITextLabel.h"
#include "platform/core/Layers.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UISprite.h"
#include "gamecore/RemoveObjectTime.h"

namespace velk {

// The top banner's strip stays free of buttons: every screen's top bar sits just under it.
constexpr float kTopBarY = 640 - kBannerHeight - 50;

// ---------------------------------------------------------------------------------------------
// One visual language: deep night-blue surfaces, the four block colours as accents, gold for money.
namespace palette {
constexpr Color kInk{0.035f, 0.04f, 0.075f, 1};
constexpr Color kText{0.96f, 0.97f, 1.0f, 1};
constexpr Color kMuted{0.62f, 0.67f, 0.82f, 1};
constexpr Color kCyan{0.22f, 0.84f, 1.0f, 1};
constexpr Color kPink{1.0f, 0.33f, 0.58f, 1};
constexpr Color kYellow{1.0f, 0.80f, 0.24f, 1};
constexpr Color kGreen{0.36f, 0.93f, 0.55f, 1};
constexpr Color kViolet{0.55f, 0.45f, 1.0f, 1};
constexpr Color kGold{1.0f, 0.78f, 0.24f, 1};
constexpr Color kPrimary{0.16f, 0.74f, 0.98f, 1};
constexpr Color kSecondary{0.26f, 0.31f, 0.56f, 1};
constexpr Color kDanger{0.95f, 0.30f, 0.45f, 1};
constexpr Color kBackdrop{0.01f, 0.015f, 0.04f, 0.72f};
}  // namespace palette

namespace {

// ---------------------------------------------------------------------------------------------
// Art: shapes drawn by coverage, 1 art unit = 1 UI unit times the pixels a UI unit takes on screen.

// Coverage of a pixel whose centre lies `d` pixels outside a shape's edge (negative inside).
float EdgeCoverage(float d) { return Clamp01(0.5f - d); }

struct Pen {
    Canvas& c;
    float k;  // texture pixels per art unit

    template <class Dist>
    void Shade(float x0, float y0, float x1, float y1, Color col, Dist dist) {
        int ix0 = std::max(0, int(std::floor(x0 * k)) - 1), iy0 = std::max(0, int(std::floor(y0 * k)) - 1);
        int ix1 = std::min(c.Width() - 1, int(std::ceil(x1 * k)) + 1);
        int iy1 = std::min(c.Height() - 1, int(std::ceil(y1 * k)) + 1);
        for (int y = iy0; y <= iy1; ++y) {
            for (int x = ix0; x <= ix1; ++x) {
                float cov = EdgeCoverage(dist((x + 0.5f) / k, (y + 0.5f) / k) * k);
                if (cov > 0) c.BlendPixel(x, y, col, cov);
            }
        }
    }
    static float SegDist(float px, float py, float ax, float ay, float bx, float by) {
        float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
        float l2 = vx * vx + vy * vy;
        float t = l2 > 0 ? Clamp01((wx * vx + wy * vy) / l2) : 0;
        float dx = wx - vx * t, dy = wy - vy * t;
        return std::sqrt(dx * dx + dy * dy);
    }
    void Line(float ax, float ay, float bx, float by, float width, Color col) {
        float r = width / 2;
        Shade(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r, col,
              [&](float x, float y) { return SegDist(x, y, ax, ay, bx, by) - r; });
    }
    void Circle(float cx, float cy, float r, Color col) {
        Shade(cx - r, cy - r, cx + r, cy + r, col,
              [&](float x, float y) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r; });
    }
    void RingShape(float cx, float cy, float r, float width, Color col) {
        float o = r + width / 2;
        Shade(cx - o, cy - o, cx + o, cy + o, col, [&](float x, float y) {
            return std::fabs(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r) - width / 2;
        });
    }
    // A ring from angle a0 to a1 (degrees, 0 along +x, growing clockwise on screen), round ends.
    void Arc(float cx, float cy, float r, float width, float a0, float a1, Color col) {
        float o = r + width / 2;
        float s0 = a0 * kDegToRad, s1 = a1 * kDegToRad;
        float ex0 = cx + r * std::cos(s0), ey0 = cy + r * std::sin(s0);
        float ex1 = cx + r * std::cos(s1), ey1 = cy + r * std::sin(s1);
        Shade(cx - o, cy - o, cx + o, cy + o, col, [&](float x, float y) {
            float ang = std::atan2(y - cy, x - cx);
            float rel = std::fmod(ang - s0 + 8 * 3.14159265f, 2 * 3.14159265f);
            if (rel <= s1 - s0)
                return std::fabs(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r) - width / 2;
            float d0 = std::sqrt((x - ex0) * (x - ex0) + (y - ey0) * (y - ey0));
            float d1 = std::sqrt((x - ex1) * (x - ex1) + (y - ey1) * (y - ey1));
            return std::min(d0, d1) - width / 2;
        });
    }
    void RoundRect(float x, float y, float w, float h, float r, Color col) {
        Shade(x, y, x + w, y + h, col, [&](float px, float py) {
            float qx = std::fabs(px - (x + w / 2)) - (w / 2 - r),
                  qy = std::fabs(py - (y + h / 2)) - (h / 2 - r);
            float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
        });
    }
    void RoundRectOutline(float x, float y, float w, float h, float r, float width, Color col) {
        Shade(x, y, x + w, y + h, col, [&](float px, float py) {
            float qx = std::fabs(px - (x + w / 2)) - (w / 2 - r),
                  qy = std::fabs(py - (y + h / 2)) - (h / 2 - r);
            float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
            return std::fabs(d + width / 2) - width / 2;
        });
    }
    // A convex or concave polygon, by the even-odd rule, with an antialiased edge.
    void Polygon(std::initializer_list<Vector2> pts, Color col) {
        std::vector<Vector2> p(pts);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto& v : p) {
            x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
        }
        Shade(x0, y0, x1, y1, col, [&](float x, float y) {
            bool inside = false;
            float best = 1e9f;
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                if ((p[i].y > y) != (p[j].y > y) &&
                    x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
                    inside = !inside;
                }
                best = std::min(best, SegDist(x, y, p[j].x, p[j].y, p[i].x, p[i].y));
            }
            return inside ? -best : best;
        });
    }
    // A pie slice from angle a0 to a1 (degrees, clockwise on screen from +x).
    void Pie(float cx, float cy, float r, float a0, float a1, Color col) {
        float s0 = a0 * kDegToRad, s1 = a1 * kDegToRad;
        Shade(cx - r, cy - r, cx + r, cy + r, col, [&](float x, float y) {
            float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r;
            float ang = std::atan2(y - cy, x - cx);
            float rel = std::fmod(ang - s0 + 8 * 3.14159265f, 2 * 3.14159265f);
            if (rel <= s1 - s0) return d;
            return 1.0f;
        });
    }
};

void AddSprite(RenderDevice& device, const std::string& name, const Canvas& c) {
    SpriteLibrary::Add(name, {c.Upload(device), c.Width(), c.Height()});
}

// Texture pixels per UI unit on this screen, so art is drawn at the size it is shown.
float ArtScale(float density) { return std::max(0.5f, density * float(Screen::height()) / 1280.0f); }

int Px(float k, float units) { return std::max(2, int(std::lround(units * k))); }

// A sprite `w` x `h` art units drawn by `draw(pen)`.
template <class Draw>
void MakeSprite(RenderDevice& device, const char* name, float k, float w, float h, Draw draw) {
    Canvas c(Px(k, w), Px(k, h));
    Pen pen{c, float(c.Width()) / w};
    draw(pen);
    AddSprite(device, name, c);
}

Color Shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// A raised surface: body, a darker lip at the bottom, a soft light across the top.
void RaisedBody(Pen& p, float w, float h, float r, Color body) {
    p.RoundRect(0, 0, w, h, r, Shade(body, 0.62f));
    p.RoundRect(0, 0, w, h - 5, r, body);
    p.RoundRect(4, 3, w - 8, (h - 5) * 0.5f, r - 3, WithAlpha({1, 1, 1, 1}, 0.16f));
}

void MakeSurfaces(RenderDevice& d, float k) {
    // Buttons are white and tinted by their widget; corners keep their shape when sliced.
    MakeSprite(d, "ui_btn", k, 96, 96, [](Pen& p) { RaisedBody(p, 96, 96, 30, {1, 1, 1, 1}); });
    MakeSprite(d, "ui_round", k, 112, 112, [](Pen& p) {
        p.Circle(56, 58, 54, {0.62f, 0.62f, 0.62f, 1});
        p.Circle(56, 54, 54, {1, 1, 1, 1});
        p.Circle(56, 36, 34, WithAlpha({1, 1, 1, 1}, 0.14f));
    });
    MakeSprite(d, "ui_panel", k, 128, 128, [](Pen& p) {
        p.RoundRect(0, 0, 128, 128, 40, {0.25f, 0.31f, 0.56f, 1});
        p.RoundRect(3, 3, 122, 122, 37, {0.085f, 0.105f, 0.205f, 1});
        p.Arc(40, 40, 34, 2, 200, 270, WithAlpha({1, 1, 1, 1}, 0.10f));
        p.Arc(88, 40, 34, 2, 270, 340, WithAlpha({1, 1, 1, 1}, 0.10f));
    });
    MakeSprite(d, "ui_card", k, 96, 96, [](Pen& p) {
        p.RoundRect(0, 0, 96, 96, 26, {0.13f, 0.16f, 0.30f, 1});
        p.RoundRect(2, 2, 92, 92, 24, {0.105f, 0.13f, 0.25f, 1});
    });
    MakeSprite(d, "ui_pill", k, 64, 64, [](Pen& p) {
        p.RoundRect(0, 0, 64, 64, 32, {0.25f, 0.30f, 0.52f, 1});
        p.RoundRect(2.5f, 2.5f, 59, 59, 29.5f, {0.07f, 0.09f, 0.18f, 1});
    });
    // The two sprites of an option's on and off buttons.
    MakeSprite(d, "btn_on", k, 96, 96, [](Pen& p) { RaisedBody(p, 96, 96, 30, {0.13f, 0.70f, 0.42f, 1}); });
    MakeSprite(d, "btn_off", k, 96, 96, [](Pen& p) {
        p.RoundRect(0, 0, 96, 96, 30, {0.22f, 0.26f, 0.45f, 1});
        p.RoundRect(3, 3, 90, 90, 27, {0.09f, 0.11f, 0.21f, 1});
    });
    {
        // Night sky: a vertical gradient, stretched over the screen.
        Canvas c(8, Px(k, 256));
        c.LinearGradient(0, 0, 0, float(c.Height()), {0.075f, 0.095f, 0.21f, 1}, {0.02f, 0.025f, 0.055f, 1});
        AddSprite(d, "bg_screen", c);
    }
    MakeSprite(d, "deco_block", k, 96, 96, [](Pen& p) {
        p.RoundRectOutline(0, 0, 96, 96, 24, 6, {1, 1, 1, 1});
        p.RoundRect(14, 14, 68, 68, 14, {1, 1, 1, 0.25f});
    });
    MakeSprite(d, "ui_dot", k, 24, 24, [](Pen& p) { p.Circle(12, 12, 10, {1, 1, 1, 1}); });
    MakeSprite(d, "ui_line", k, 64, 8, [](Pen& p) { p.RoundRect(0, 0, 64, 8, 4, {1, 1, 1, 1}); });
}

void MakeCoin(RenderDevice& d, float k) {
    MakeSprite(d, "coin", k, 64, 64, [](Pen& p) {
        p.Circle(32, 33.5f, 29, {0.70f, 0.42f, 0.05f, 1});
        p.Circle(32, 31, 29, {1.0f, 0.78f, 0.22f, 1});
        p.RingShape(32, 31, 21, 3.5f, {0.86f, 0.55f, 0.08f, 1});
        p.Polygon({{32, 18}, {41, 31}, {32, 44}, {23, 31}}, {1.0f, 0.93f, 0.62f, 1});
        p.Arc(32, 31, 25, 3, 200, 250, WithAlpha({1, 1, 1, 1}, 0.7f));
    });
}

// Icons: white on clear, 96 units square, strokes of about 9 units.
void MakeIcons(RenderDevice& d, float k) {
    const Color w{1, 1, 1, 1};
    constexpr float S = 96;
    MakeSprite(d, "icon_pause", k, S, S, [&](Pen& p) {
        p.RoundRect(26, 22, 15, 52, 5, w);
        p.RoundRect(55, 22, 15, 52, 5, w);
    });
    MakeSprite(d, "icon_play", k, S, S, [&](Pen& p) { p.Polygon({{32, 20}, {76, 48}, {32, 76}}, w); });
    MakeSprite(d, "icon_home", k, S, S, [&](Pen& p) {
        p.Polygon({{48, 16},
                   {82, 46},
                   {72, 46},
                   {72, 78},
                   {56, 78},
                   {56, 58},
                   {40, 58},
                   {40, 78},
                   {24, 78},
                   {24, 46},
                   {14, 46}},
                  w);
    });
    MakeSprite(d, "icon_menu", k, S, S, [&](Pen& p) {
        for (float y : {28.0f, 48.0f, 68.0f}) p.Line(24, y, 72, y, 9, w);
    });
    MakeSprite(d, "icon_close", k, S, S, [&](Pen& p) {
        p.Line(30, 30, 66, 66, 10, w);
        p.Line(66, 30, 30, 66, 10, w);
    });
    MakeSprite(d, "icon_help", k, S, S, [&](Pen& p) {
        p.Arc(48, 36, 15, 9, 180, 405, w);
        p.Line(57.5f, 47.5f, 48, 56, 9, w);
        p.Line(48, 56, 48, 60, 9, w);
        p.Circle(48, 75, 6, w);
    });
    MakeSprite(d, "icon_gear", k, S, S, [&](Pen& p) {
        for (int i = 0; i < 8; ++i) {
            float a = i * 45 * kDegToRad;
            p.Line(48 + 22 * std::cos(a), 48 + 22 * std::sin(a), 48 + 34 * std::cos(a), 48 + 34 * std::sin(a),
                   13, w);
        }
        p.RingShape(48, 48, 20, 14, w);
    });
    MakeSprite(d, "icon_speed", k, S, S, [&](Pen& p) {
        p.Polygon({{18, 24}, {48, 48}, {18, 72}}, w);
        p.Polygon({{48, 24}, {78, 48}, {48, 72}}, w);
    });
    MakeSprite(d, "icon_damage", k, S, S, [&](Pen& p) {
        p.Polygon({{56, 10}, {24, 54}, {44, 54}, {38, 86}, {72, 40}, {52, 40}}, w);
    });
    MakeSprite(d, "icon_colour", k, S, S, [&](Pen& p) {
        p.Pie(48, 48, 34, 180, 270, palette::kCyan);
        p.Pie(48, 48, 34, 270, 360, palette::kPink);
        p.Pie(48, 48, 34, 0, 90, palette::kYellow);
        p.Pie(48, 48, 34, 90, 180, palette::kGreen);
        p.RingShape(48, 48, 34, 4, w);
    });
    MakeSprite(d, "icon_retry", k, S, S, [&](Pen& p) {
        p.Arc(48, 50, 24, 9, -30, 250, w);
        p.Polygon({{64, 14}, {74, 38}, {50, 36}}, w);
    });
    MakeSprite(d, "icon_globe", k, S, S, [&](Pen& p) {
        p.RingShape(48, 48, 32, 7, w);
        p.Shade(30, 14, 66, 82, w, [](float x, float y) {
            float dx = (x - 48) / 14, dy = (y - 48) / 32;
            return std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * 14 - 3;
        });
        p.Line(17, 48, 79, 48, 6, w);
        p.Line(48, 17, 48, 79, 6, w);
    });
    MakeSprite(d, "icon_sound", k, S, S, [&](Pen& p) {
        p.Polygon({{14, 38}, {30, 38}, {50, 20}, {50, 76}, {30, 58}, {14, 58}}, w);
        p.Arc(50, 48, 16, 7, -50, 50, w);
        p.Arc(50, 48, 30, 7, -50, 50, w);
    });
    MakeSprite(d, "icon_guide", k, S, S, [&](Pen& p) {
        p.Circle(24, 76, 11, w);
        for (int i = 0; i < 4; ++i) {
            float t0 = 0.22f + i * 0.2f, t1 = t0 + 0.1f;
            p.Line(24 + 56 * t0, 76 - 60 * t0, 24 + 56 * t1, 76 - 60 * t1, 8, w);
        }
    });
    MakeSprite(d, "icon_cloud", k, S, S, [&](Pen& p) {
        p.Circle(36, 52, 16, w);
        p.Circle(56, 44, 20, w);
        p.Circle(70, 56, 12, w);
        p.RoundRect(20, 52, 62, 16, 8, w);
    });
    MakeSprite(d, "icon_trophy", k, S, S, [&](Pen& p) {
        p.Arc(26, 34, 11, 7, 90, 270, w);
        p.Arc(70, 34, 11, 7, -90, 90, w);
        p.Polygon({{24, 18}, {72, 18}, {70, 40}, {60, 56}, {52, 60}, {44, 60}, {36, 56}, {26, 40}}, w);
        p.RoundRect(43, 58, 10, 14, 2, w);
        p.RoundRect(30, 70, 36, 10, 4, w);
    });
    MakeSprite(d, "icon_games", k, S, S, [&](Pen& p) {
        p.RoundRect(18, 18, 26, 26, 7, w);
        p.RoundRect(52, 18, 26, 26, 7, w);
        p.RoundRect(18, 52, 26, 26, 7, w);
        p.RoundRect(52, 52, 26, 26, 7, w);
    });
    MakeSprite(d, "icon_exit", k, S, S, [&](Pen& p) {
        p.Arc(48, 52, 28, 9, -55, 235, w);
        p.Line(48, 16, 48, 46, 9, w);
    });
    MakeSprite(d, "icon_back", k, S, S, [&](Pen& p) {
        p.Line(24, 48, 72, 48, 10, w);
        p.Line(24, 48, 44, 28, 10, w);
        p.Line(24, 48, 44, 68, 10, w);
    });
    MakeSprite(d, "icon_ball", k, S, S, [&](Pen& p) {
        p.Circle(48, 48, 26, w);
        p.Circle(40, 40, 8, WithAlpha({0.7f, 0.8f, 1, 1}, 0.6f));
    });
    MakeSprite(d, "icon_video", k, S, S, [&](Pen& p) {
        p.RoundRect(12, 26, 52, 44, 10, w);
        p.Polygon({{62, 44}, {84, 30}, {84, 66}, {62, 52}}, w);
    });
    MakeSprite(d, "icon_star", k, S, S, [&](Pen& p) {
        float r1 = 36, r2 = 15;
        Vector2 v[10];
        for (int i = 0; i < 10; ++i) {
            float a = (-90 + i * 36) * kDegToRad, r = i % 2 ? r2 : r1;
            v[i] = {48 + r * std::cos(a), 50 + r * std::sin(a)};
        }
        p.Polygon({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]}, w);
    });
    MakeSprite(d, "icon_share", k, S, S, [&](Pen& p) {
        p.Line(30, 48, 66, 28, 7, w);
        p.Line(30, 48, 66, 68, 7, w);
        p.Circle(30, 48, 11, w);
        p.Circle(66, 28, 11, w);
        p.Circle(66, 68, 11, w);
    });
    MakeSprite(d, "icon_spinner", k, S, S, [&](Pen& p) {
        for (int i = 0; i < 8; ++i) {
            float a = i * 45 * kDegToRad;
            p.Circle(48 + 30 * std::cos(a), 48 + 30 * std::sin(a), 4 + i * 0.9f,
                     WithAlpha(w, 0.25f + i * 0.1f));
        }
    });
}

// One glossy block cell of the logo and the illustrations.
void BlockCell(Pen& p, float x, float y, float s, Color col) {
    float r = s * 0.24f;
    p.RoundRect(x, y, s, s, r, Shade(col, 0.55f));
    p.RoundRect(x, y, s, s - s * 0.08f, r, col);
    p.RoundRect(x + s * 0.14f, y + s * 0.1f, s * 0.72f, s * 0.3f, r * 0.6f, WithAlpha({1, 1, 1, 1}, 0.3f));
}

// "VELK" in block letters, one block colour per letter.
void MakeLogo(RenderDevice& d, float k) {
    static const char* kLetters[4][5] = {
        {"X...X", "X...X", "X...X", ".X.X.", "..X.."},
        {"XXXX", "X...", "XXX.", "X...", "XXXX"},
        {"X...", "X...", "X...", "X...", "XXXX"},
        {"X..X", "X.X.", "XX..", "X.X.", "X..X"},
    };
    const Color colours[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
    constexpr float cell = 24, pitch = 28, pad = 8;
    float width = 0;
    for (auto& letter : kLetters) width += float(std::string(letter[0]).size()) * pitch + pitch;
    width += 2 * pad - pitch;
    MakeSprite(d, "logo", k, width, 5 * pitch + 2 * pad, [&](Pen& p) {
        float x0 = pad;
        for (int l = 0; l < 4; ++l) {
            int cols = int(std::string(kLetters[l][0]).size());
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < cols; ++c) {
                    if (kLetters[l][r][c] == 'X')
                        BlockCell(p, x0 + c * pitch, pad + r * pitch, cell, colours[l]);
                }
            }
            x0 += (cols + 1) * pitch;
        }
    });
}

// Pictures of the help pages: aiming, the numbers, the colour of the turn, the items.
void MakeHelpArt(RenderDevice& d, float k) {
    constexpr float W = 420, H = 300;
    const Color dash{1, 1, 1, 0.85f};
    auto floor = [&](Pen& p) { p.RoundRect(20, H - 34, W - 40, 4, 2, WithAlpha(palette::kMuted, 0.6f)); };
    MakeSprite(d, "help_aim", k, W, H, [&](Pen& p) {
        floor(p);
        BlockCell(p, 250, 40, 56, palette::kPink);
        BlockCell(p, 312, 40, 56, palette::kCyan);
        BlockCell(p, 312, 102, 56, palette::kYellow);
        // The guide: a dashed line from the ball to the first contact, then the bounce.
        Vector2 a{150, H - 52}, b{268, 100}, c2{210, 40};
        for (int i = 0; i < 9; ++i) {
            float t0 = i / 9.0f + 0.02f, t1 = t0 + 0.06f;
            p.Line(a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0, a.x + (b.x - a.x) * t1,
                   a.y + (b.y - a.y) * t1, 6, dash);
        }
        for (int i = 0; i < 3; ++i) {
            float t0 = i / 3.0f + 0.05f, t1 = t0 + 0.16f;
            p.Line(b.x + (c2.x - b.x) * t0, b.y + (c2.y - b.y) * t0, b.x + (c2.x - b.x) * t1,
                   b.y + (c2.y - b.y) * t1, 6, WithAlpha(dash, 0.5f));
        }
        p.Circle(150, H - 52, 14, {1, 1, 1, 1});
        // A finger dragging.
        p.Circle(96, 230, 26, WithAlpha({1, 1, 1, 1}, 0.18f));
        p.RingShape(96, 230, 26, 4, WithAlpha({1, 1, 1, 1}, 0.6f));
        p.Line(96, 230, 60, 262, 5, WithAlpha({1, 1, 1, 1}, 0.35f));
    });
    MakeSprite(d, "help_blocks", k, W, H, [&](Pen& p) {
        floor(p);
        p.Line(20, H - 32, W - 20, H - 32, 5, WithAlpha(palette::kPink, 0.9f));
        for (int i = 0; i < 5; ++i)
            BlockCell(p, 40 + i * 72, 60 + (i % 2) * 70, 62, i % 2 ? palette::kGreen : palette::kViolet);
        for (int i = 0; i < 3; ++i) p.Circle(120 + i * 70, 215 - i * 6, 10, {1, 1, 1, 1});
    });
    MakeSprite(d, "help_colours", k, W, H, [&](Pen& p) {
        floor(p);
        const Color cols[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
        for (int i = 0; i < 4; ++i) {
            Color c = i == 1 ? WithAlpha(Shade(cols[i], 0.6f), 0.35f) : cols[i];
            BlockCell(p, 40 + i * 90, 70, 72, c);
        }
        p.Circle(160, 240, 14, palette::kPink);
        p.Line(160, 226, 160, 160, 5, WithAlpha(palette::kPink, 0.7f));
    });
    MakeSprite(d, "help_items", k, W, H, [&](Pen& p) {
        floor(p);
        // Extra ball: a ring with a plus.
        p.RingShape(100, 110, 34, 7, palette::kGreen);
        p.Line(100, 92, 100, 128, 8, palette::kGreen);
        p.Line(82, 110, 118, 110, 8, palette::kGreen);
        // Line strikes: beams across a row and a column.
        p.RoundRect(170, 100, 230, 20, 10, WithAlpha(palette::kCyan, 0.45f));
        p.RoundRect(275, 20, 20, 230, 10, WithAlpha(palette::kYellow, 0.45f));
        p.Circle(285, 110, 18, {1, 1, 1, 1});
    });
}

// Icons of the two sibling games on the lobby's promotional panels.
void MakePromoArt(RenderDevice& d, float k) {
    MakeSprite(d, "promo_fernhop", k, 120, 120, [](Pen& p) {
        p.RoundRect(0, 0, 120, 120, 30, {0.15f, 0.55f, 0.35f, 1});
        p.RoundRect(0, 0, 120, 60, 30, WithAlpha({1, 1, 1, 1}, 0.08f));
        p.Polygon({{60, 18}, {92, 56}, {70, 56}, {70, 100}, {50, 100}, {50, 56}, {28, 56}},
                  {0.75f, 1, 0.6f, 1});
        p.Circle(38, 92, 10, {0.9f, 1, 0.8f, 1});
        p.Circle(84, 84, 8, {0.9f, 1, 0.8f, 1});
    });
    MakeSprite(d, "promo_dashmoor", k, 120, 120, [](Pen& p) {
        p.RoundRect(0, 0, 120, 120, 30, {0.45f, 0.22f, 0.62f, 1});
        p.RoundRect(0, 0, 120, 60, 30, WithAlpha({1, 1, 1, 1}, 0.08f));
        for (int i = 0; i < 3; ++i)
            p.Line(22 + i * 8, 40 + i * 20, 60 + i * 8, 40 + i * 20, 8,
                   WithAlpha({1, 0.85f, 0.4f, 1}, 0.5f + i * 0.25f));
        p.Circle(84, 80, 18, {1, 0.85f, 0.4f, 1});
    });
    MakeSprite(d, "promo_balls", k, 120, 120, [](Pen& p) {
        p.RoundRect(0, 0, 120, 120, 30, {0.12f, 0.36f, 0.62f, 1});
        p.RoundRect(0, 0, 120, 60, 30, WithAlpha({1, 1, 1, 1}, 0.08f));
        p.Circle(42, 48, 16, palette::kCyan);
        p.Circle(78, 48, 16, palette::kPink);
        p.Circle(60, 80, 16, palette::kYellow);
    });
}

}  // namespace

void MakeScreensArt(RenderDevice& device, float density) {
    const float k = ArtScale(density);
    MakeSurfaces(device, k);
    MakeCoin(device, k);
    MakeIcons(device, k);
    MakeLogo(device, k);
    MakeHelpArt(device, k);
    MakePromoArt(device, k);
}

// ---------------------------------------------------------------------------------------------
// The scene.
namespace {

struct ButtonStyle {
    const char* sprite = "ui_btn";
    Color color = palette::kPrimary;
    Color textColor = palette::kText;
    int fontSize = 34;
};
const ButtonStyle kPrimary{"ui_btn", palette::kPrimary, palette::kText, 36};
const ButtonStyle kSecondary{"ui_btn", palette::kSecondary, palette::kText, 32};
const ButtonStyle kDanger{"ui_btn", palette::kDanger, palette::kText, 32};
const ButtonStyle kGoldStyle{"ui_btn", palette::kGold, {0.25f, 0.14f, 0.0f, 1}, 32};

// The screens' own widgets, made of the builder's: captions that follow the language, raised
// buttons, round icon buttons, dialogs, gold amounts. Screen buttons call the screen controller.
struct ScreenKit {
    ScreenKit(Scene& scene, UIManager* manager, float density)
        : ui(scene),
          controller(manager->gameObject()->ref()),
          W(1280.0f * float(Screen::width()) / float(std::max(1, Screen::height()))),
          k(ArtScale(density)) {}

    const UIBuilder ui;
    const ObjectRef controller;
    const float W;  // the screen's width in UI units (its height is 1280)
    const float k;  // texture pixels per UI unit of the art: nine-slice borders are given in units

    float Left() const { return -W / 2; }
    float Right() const { return W / 2; }
    // The width content may use: the screen less margins, at most a phone's.
    float ContentWidth() const { return std::min(W, 720.0f) - 48; }
    // A one-line label's box; width 0 takes the content width.
    Vector2 Line(int fontSize, float width = 0) const {
        return {width > 0 ? width : ContentWidth(), float(fontSize) * 1.5f};
    }

    // A label that shows string `number` and follows the language.
    UILabel* Text(const std::string& name, Object* parent, Vector3 pos, int number, const char* english,
                  int fontSize, Color color = palette::kText, float width = 0,
                  TextAlign align = TextAlign::Center) const {
        UILabel* l = ui.Label(name, parent, pos, UIText(number, english), fontSize, Line(fontSize, width),
                              {.color = color, .alignment = align});
        auto* t = l->gameObject()->AddComponent<UITextLabel>();
        t->m_Number = number;
        t->m_English = english;
        return l;
    }

    // Wrapped body text in a box `width` x `height`.
    UILabel* Body(const std::string& name, Object* parent, Vector3 pos, int number, const char* english,
                  float width, float height, int fontSize = 28, Color color = palette::kMuted) const {
        UILabel* l = Text(name, parent, pos, number, english, fontSize, color, width);
        l->size.y = height;
        l->wrap = true;
        return l;
    }

    // A wide button: raised body, optional icon at its left, a caption.
    Object* Button(const std::string& name, Object* parent, Vector3 pos, const char* handler, Vector2 size,
                   const ButtonStyle& style, int number, const char* english, const char* icon = nullptr,
                   const std::string& arg = {}) const {
        Object* o = ui.Button(name, parent, pos, style.sprite, size,
                              {.color = style.color, .sliceBorder = 32 * k}, handler, arg, controller)
                        ->gameObject();
        float textX = 0;
        float textW = size.x - 40;
        if (icon) {
            float is = std::min({size.y * 0.56f, 52.0f, float(style.fontSize) * 1.5f});
            float left = -size.x / 2 + 22;
            ui.Sprite("Icon", o, {left + is / 2, 2, 0}, icon, {is, is}, {.color = style.textColor});
            // The caption takes the room right of the icon, centred there.
            textX = (left + is + 8 + size.x / 2 - 14) / 2;
            textW = size.x / 2 - 14 - (left + is + 8);
        }
        if (english) {
            UILabel* l =
                Text("Label", o, {textX, 2, 0}, number, english, style.fontSize, style.textColor, textW);
            l->wrap = true;
            l->size.y = size.y - 8;
        }
        return o;
    }

    // A round icon button, at least 88 units to touch.
    Object* IconButton(const std::string& name, Object* parent, Vector3 pos, const char* handler,
                       float diameter, const char* icon, Color color, Color iconColor = palette::kText,
                       const std::string& arg = {}) const {
        UIButton* b = ui.Button(name, parent, pos, "ui_round", {diameter, diameter}, {.color = color},
                                handler, arg, controller);
        if (diameter < 88) b->hitSize = {88, 88};
        Object* o = b->gameObject();
        ui.Sprite("Icon", o, {0, 2, 0}, icon, {diameter * 0.58f, diameter * 0.58f}, {.color = iconColor});
        return o;
    }

    // A press-taking dim layer over the whole screen.
    void Backdrop(Object* parent, Color color = palette::kBackdrop) const {
        ui.Sprite("Backdrop", parent, {}, "white", {W + 8, 1288}, {.color = color, .raycastTarget = true});
    }

    // A dialog: a hidden group with a backdrop and a card; returns the card.
    Object* Dialog(const std::string& name, Object* parent, Vector2 size, int titleNumber, const char* title,
                   Object** group, Color titleColor = palette::kText) const {
        Object* g = ui.Group(name, parent, {}, false);
        Backdrop(g);
        Object* card =
            ui.Sprite("Card", g, {}, "ui_panel", size, {.sliceBorder = 40 * k, .raycastTarget = true})
                ->gameObject();
        if (title)
            Text("Title", card, {0, size.y / 2 - 66, 0}, titleNumber, title, 44, titleColor, size.x - 140);
        *group = g;
        return card;
    }

    // The round close button in a card's top-right corner.
    void CloseButton(Object* card, Vector2 cardSize, const char* handler) const {
        IconButton("Close", card, {cardSize.x / 2 - 56, cardSize.y / 2 - 60, 0}, handler, 72, "icon_close",
                   palette::kSecondary);
    }

    // Coin and amount side by side.
    UILabel* GoldAmount(const std::string& name, Object* parent, Vector3 pos, int fontSize, float width,
                        TextAlign align = TextAlign::Left) const {
        float coin = float(fontSize) * 1.15f;
        ui.Sprite(name + "Coin", parent, {pos.x - width / 2 + coin / 2, pos.y, 0}, "coin", {coin, coin});
        return ui.Label(name, parent, {pos.x + coin / 2 + 6, pos.y, 0}, "0", fontSize,
                        Line(fontSize, width - coin - 12), {.color = palette::kGold, .alignment = align});
    }
};

// --- Screens ---

void BuildLobby(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* lobby = b.ui.Group("LobyScene", root);
    ui->m_LobyScene = lobby;
    UISprite* bg = b.ui.Sprite("Background", lobby, {}, "bg_screen", {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;

    // Drifting block silhouettes behind the title.
    const Color deco[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
    const Vector3 decoAt[6] = {{-250, 470, 0}, {230, 500, 0},   {-190, 120, 0},
                               {260, 90, 0},   {-270, -250, 0}, {250, -300, 0}};
    for (int i = 0; i < 6; ++i) {
        UISprite* d = b.ui.Sprite("Deco" + std::to_string(i), lobby, decoAt[i], "deco_block", {70, 70},
                                  {.color = WithAlpha(deco[i % 4], 0.22f)});
        d->gameObject()->SetLocalEulerAngles({0, 0, float(i * 17 - 40)});
    }

    // Top bar: the gold (opens the gold shop) and the menu.
    const float top = kTopBarY;
    UIButton* goldButton = b.ui.Button("Gold", lobby, {b.Left() + 24 + 110, top, 0}, "ui_pill", {220, 72},
                                       {.sliceBorder = 31 * b.k}, "ShowGoldShop", {}, b.controller);
    goldButton->hitSize = {220, 92};
    Object* gold = goldButton->gameObject();
    ui->m_LobuMyGoldLabel = b.GoldAmount("MyGold", gold, {0, 0, 0}, 30, 190);
    b.IconButton("MenuButton", lobby, {b.Right() - 24 - 46, top, 0}, "LobyMenuShow", 92, "icon_menu",
                 palette::kSecondary);

    // Title.
    UISprite* glow = b.ui.Sprite("TitleGlow", lobby, {0, 322, 0}, "glow", {720, 360},
                                 {.color = WithAlpha(palette::kCyan, 0.35f)});
    auto* pulse = glow->gameObject()->AddComponent<UISfxVelk>();
    pulse->m_Speed = 0.5f;
    pulse->m_ToColor = WithAlpha(palette::kViolet, 0.45f);
    float logoW = std::min(b.W - 60, 560.0f);
    if (const SpriteInfo* info = SpriteLibrary::Find("logo"); info && info->width > 0) {
        b.ui.Sprite("Logo", lobby, {0, 325, 0}, "logo",
                    {logoW, logoW * float(info->height) / float(info->width)});
    }

    // Best score.
    b.Text("BestCaption", lobby, {0, 178, 0}, 2, "BEST", 26, palette::kMuted);
    ui->m_LobyBestPoint =
        b.ui.Label("BestPoint", lobby, {0, 132, 0}, "0", 50, b.Line(50), {.color = palette::kText});

    // Play, and the ball shop with its stage-start offer.
    Object* play =
        b.Button("PlayButton", lobby, {0, -10, 0}, "GameStartFirst", {440, 132}, kPrimary, 0, "PLAY");
    play->GetComponentInChildren<UILabel>()->fontSize = 48;
    auto* playPulse = play->AddComponent<UISfxVelk>();
    playPulse->m_Speed = 0.8f;
    playPulse->m_ToColor = palette::kPrimary;
    b.Button("BallShopButton", lobby, {0, -170, 0}, "MoveBallListShopScene", {440, 100}, kSecondary, 40,
             "Ball shop", "icon_ball");

    // A row of round buttons.
    const float rowY = -310, pitch = std::min(124.0f, (b.W - 48) / 4);
    b.IconButton("HelpButton", lobby, {-1.5f * pitch, rowY, 0}, "ShowHelpPage", 96, "icon_help",
                 palette::kSecondary);
    b.IconButton("LanguageButton", lobby, {-0.5f * pitch, rowY, 0}, "GameLanguageOption", 96, "icon_globe",
                 palette::kSecondary);
    b.IconButton("MoreGamesButton", lobby, {0.5f * pitch, rowY, 0}, "ShowLumerfold", 96, "icon_games",
                 palette::kSecondary);
    b.IconButton("InviteButton", lobby, {1.5f * pitch, rowY, 0}, "Invite", 96, "icon_share",
                 palette::kSecondary);
    // The social panel of friends' scores: nothing fills it on this platform; the play screen hides it.
    ui->m_FBFrind = b.ui.Group("FBFrind", lobby, {}, false);

    // Promotional panels: one at a time, drawn again at every visit.
    const float cardW = std::min(b.W - 48, 560.0f);
    struct Promo {
        const char* name;
        const char* icon;
        const char* title;
        const char* handler;
        Color accent;
    };
    const Promo promos[] = {
        {"PromoFernhop", "promo_fernhop", "Fernhop", "GoStoreFernhop", palette::kGreen},
        {"PromoDashmoor", "promo_dashmoor", "Dashmoor", "GoStoreDashmoor", palette::kViolet},
        {"PromoBallShop", "promo_balls", nullptr, "MoveBallListShopScene", palette::kCyan},
    };
    for (const Promo& p : promos) {
        UISprite* card =
            b.ui.Sprite(p.name, lobby, {0, -500, 0}, "ui_card", {cardW, 150}, {.sliceBorder = 26 * b.k});
        Object* c = card->gameObject();
        b.ui.Sprite("Icon", c, {-cardW / 2 + 20 + 55, 0, 0}, p.icon, {110, 110});
        float textX = -cardW / 2 + 150;
        float textW = cardW - 150 - 130;
        if (p.title) {
            b.ui.Label("Name", c, {textX + textW / 2, 22, 0}, p.title, 34, b.Line(34, textW),
                       {.color = palette::kText, .alignment = TextAlign::Left});
            b.Text("Caption", c, {textX + textW / 2, -24, 0}, 18, "More games", 24, p.accent, textW,
                   TextAlign::Left);
        } else {
            b.Text("Name", c, {textX + textW / 2, 0, 0}, 40, "Ball shop", 34, palette::kText, textW,
                   TextAlign::Left);
        }
        b.IconButton("Go", c, {cardW / 2 - 20 - 48, 0, 0}, p.handler, 96, "icon_play", p.accent,
                     palette::kInk);
        ui->m_MainGameList.push_back(c);
    }
}

void BuildBallShopScreen(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* shop = b.ui.Group("BallListShopScene", root, {}, false);
    ui->m_BallListShopScene = shop;
    UISprite* bg = b.ui.Sprite("Background", shop, {}, "bg_screen", {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;
    const float top = kTopBarY;
    b.IconButton("BackButton", shop, {b.Left() + 24 + 46, top, 0}, "GoRoby", 92, "icon_back",
                 palette::kSecondary);
    b.Text("Title", shop, {0, top, 0}, 40, "Ball shop", 44, palette::kText, b.W - 260);
    // The shop's own content (balls, prices, buy and play) goes under "Content".
    b.ui.Group("Content", shop);

    // The stage-start offer, shown when the best stage allows one.
    Object* offer = b.Button("StageStartButton", shop, {0, -560, 0}, "GameStartUserStage",
                             {std::min(b.W - 48, 560.0f), 100}, kGoldStyle, 1, nullptr, "icon_star");
    ui->m_StageStartButton = offer;
    float w = std::min(b.W - 48, 560.0f);
    ui->m_StageStartLabel = b.ui.Label("Label", offer, {10, 14, 0}, UIText(1, "Start at stage {0}"), 30,
                                       b.Line(30, w - 150), {.color = kGoldStyle.textColor});
    UILabel* price = b.GoldAmount("Price", offer, {10, -22, 0}, 24, 110);
    price->text = "500";
    price->color = kGoldStyle.textColor;
    offer->SetActive(false);
}

void BuildGameScreen(const ScreenKit& b, Object* root, UIManager* ui, SceneContext& ctx) {
    Object* game = b.ui.Group("GameScene", root, {}, false);
    ui->m_GameScene = game;

    // The play field's measure: a node whose parent's units fit the board across narrow screens.
    const float fit = std::min(1.0f, b.W / 720.0f);
    Object* view = b.ui.Group("GameView", game);
    view->SetLocalScale({fit, fit, 1});
    ctx.gameViewCheck = b.ui.Group("GameViewCheck", view);

    // Floating labels live in a space 1280 units up the screen from its bottom-left corner.
    Object* labels = b.ui.Group("uiGameRoot", game, {b.Left(), -640, 0});
    ui->m_uiGameRoot = labels;
    ctx.uiGameRoot = labels;

    // Under the banner strip: pause, the score, gold; the best score under the score.
    const float top = kTopBarY;
    b.IconButton("PauseButton", game, {b.Left() + 24 + 44, top, 0}, "GamePlayExitCheck", 88, "icon_pause",
                 palette::kSecondary);
    UIButton* goldButton = b.ui.Button("Gold", game, {b.Right() - 24 - 100, top, 0}, "ui_pill", {200, 68},
                                       {.sliceBorder = 31 * b.k}, "ShowGoldShop", {}, b.controller);
    goldButton->hitSize = {200, 92};
    Object* gold = goldButton->gameObject();
    ui->m_MyGoldLabel = b.GoldAmount("MyGold", gold, {0, 0, 0}, 28, 172);
    ui->m_GamePlayPoint =
        b.ui.Label("Score", game, {0, top + 4, 0}, "0", 56, b.Line(56, b.W - 440), {.color = palette::kText});
    b.Text("BestCaption", game, {-66, top - 44, 0}, 2, "BEST", 20, palette::kMuted, 120, TextAlign::Right);
    ui->m_GameBestPoint = b.ui.Label("BestPoint", game, {86, top - 44, 0}, "0", 22, b.Line(22, 160),
                                     {.color = palette::kYellow, .alignment = TextAlign::Left});

    // Bottom: the ball count over the launch line, the play items and the speed switch.
    ui->m_BallCountLabel =
        b.ui.Label("BallCount", game, {0, -398, 0}, "0", 32, b.Line(32, 300), {.color = palette::kText});
    ui->m_BallCountLabel->gameObject()->SetActive(false);

    const float bottom = -640 + 104;
    const float itemW = 196, gap = 14, speedD = 104;
    const float total = itemW * 2 + gap * 2 + speedD;
    float x = -total / 2;
    auto item = [&](const char* name, const char* handler, const char* icon, Color iconColor, int number,
                    const char* english, Color accent, Color ink) {
        Object* o = b.ui.Button(name, game, {x + itemW / 2, bottom, 0}, "ui_btn", {itemW, 128},
                                {.color = accent, .sliceBorder = 32 * b.k}, handler, {}, b.controller)
                        ->gameObject();
        b.ui.Sprite("Icon", o, {-itemW / 2 + 42, 18, 0}, icon, {56, 56}, {.color = iconColor});
        UILabel* price = b.GoldAmount("Price", o, {24, 18, 0}, 28, 110);
        price->text = "100";
        price->color = ink;
        b.Text("Label", o, {0, -32, 0}, number, english, 20, ink, itemW - 20);
        x += itemW + gap;
        return o;
    };
    ui->m_BallDamageUp = item("BallDamageUp", "BallDamageUP", "icon_damage", palette::kInk, 24,
                              "Double damage", palette::kYellow, palette::kInk);
    ui->m_NextBlockChange = item("NextBlockChange", "GameBlockChage", "icon_colour", {1, 1, 1, 1}, 25,
                                 "Change colour", palette::kViolet, palette::kText);
    Object* speed = b.IconButton("SpeedUpButton", game, {x + speedD / 2, bottom + 8, 0}, "GamePlaySpeedUp",
                                 speedD, "icon_speed", palette::kSecondary);
    // Lit while speed-up is on.
    UISprite* on =
        b.ui.Sprite("SpeedUpOn", speed, {}, "ui_round", {speedD, speedD}, {.color = palette::kGreen});
    b.ui.Sprite("Icon", on->gameObject(), {0, 2, 0}, "icon_speed", {speedD * 0.58f, speedD * 0.58f},
                {.color = palette::kInk});
    ui->m_GameSpeedUpOn = on->gameObject();
    b.Text("Caption", speed, {0, -speedD / 2 - 18, 0}, 23, "Speed up", 18, palette::kMuted, 180);

    // Templates of the floating labels (pooled, released by their timed remover).
    auto labelTemplate = [&](const char* name, int fontSize, Color color) {
        Object* t = b.ui.Template(name);
        UIBuilder::AddLabel(t, "", fontSize, {160, float(fontSize) * 1.4f}, {.color = color});
        return t;
    };
    ui->m_PointLabelObject = labelTemplate("PointLabel", 30, palette::kText);
    // The blocks' hit points: large bold digits.
    ui->m_PointLabelObject->GetComponent<UILabel>()->bold = true;
    Object* add = labelTemplate("AddPointLabel", 30, palette::kGreen);
    add->AddComponent<RemoveObjectTime>();
    add->AddComponent<SfxAddPointLabel>();
    ui->m_AddPointLabelObject = add;
    Object* dmg = labelTemplate("AddDamageLabel", 26, palette::kPink);
    dmg->AddComponent<RemoveObjectTime>();
    dmg->AddComponent<SfxDamageLabel>();
    ui->m_AddDamageLabelObject = dmg;
}

void BuildResultScreen(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* result = b.ui.Group("GameResultScene", root, {}, false);
    ui->m_GameResultScene = result;
    b.Backdrop(result, {0.01f, 0.015f, 0.04f, 0.8f});
    const Vector2 size{std::min(b.W - 40, 600.0f), 760};
    UISprite* card = b.ui.Sprite("Card", result, {0, 40, 0}, "ui_panel", size, {.sliceBorder = 40 * b.k});
    Object* c = card->gameObject();
    UISprite* glow = b.ui.Sprite("TitleGlow", c, {0, size.y / 2 - 70, 0}, "glow", {460, 160},
                                 {.color = WithAlpha(palette::kPink, 0.35f)});
    glow->gameObject()->AddComponent<UISfxVelk>()->m_ToColor = WithAlpha(palette::kPink, 0.5f);
    b.Text("Title", c, {0, size.y / 2 - 70, 0}, 30, "GAME OVER", 56, palette::kPink, size.x - 60);
    b.Text("ScoreCaption", c, {0, 190, 0}, 3, "SCORE", 28, palette::kMuted, size.x - 60);
    ui->m_GameResultPoint =
        b.ui.Label("Score", c, {0, 120, 0}, "0", 84, b.Line(84, size.x - 40), {.color = palette::kText});
    b.ui.Sprite("Divider", c, {0, 40, 0}, "ui_line", {size.x - 120, 4},
                {.color = WithAlpha(palette::kMuted, 0.25f)});
    b.Text("GoldCaption", c, {0, -10, 0}, 31, "Gold earned", 28, palette::kMuted, size.x - 60);
    b.ui.Sprite("GoldCoin", c, {-90, -66, 0}, "coin", {52, 52});
    ui->m_GameClearStage =
        b.ui.Label("Gold", c, {10, -66, 0}, "0", 44, b.Line(44, 150), {.color = palette::kGold});
    const float bw = size.x - 80;
    b.Button("PlayAgainButton", c, {0, -190, 0}, "GameStart", {bw, 108}, kPrimary, 33, "Play again",
             "icon_retry");
    const float hw = (bw - 16) / 2;
    ButtonStyle half = kSecondary;
    half.fontSize = 26;
    b.Button("HomeButton", c, {-hw / 2 - 8, -310, 0}, "GoRoby", {hw, 96}, half, 32, "Home", "icon_home");
    b.Button("ShareButton", c, {hw / 2 + 8, -310, 0}, "InviteSocre", {hw, 96}, half, 17, "Share score",
             "icon_share");
}

// --- Dialogs ---

void BuildPlayDialogs(const ScreenKit& b, Object* root, UIManager* ui) {
    {
        const Vector2 size{std::min(b.W - 40, 580.0f), 640};
        Object* card =
            b.Dialog("GamePlayExitMessageBox", root, size, 20, "Paused", &ui->m_GamePlayExitMessageBox);
        b.Body("Message", card, {0, 150, 0}, 26, "If you leave now, this game ends and cannot be resumed.",
               size.x - 80, 110);
        const float bw = size.x - 80;
        b.Button("ResumeButton", card, {0, 20, 0}, "GamePlayExitCancel", {bw, 108}, kPrimary, 21, "Resume",
                 "icon_play");
        b.Button("OptionButton", card, {0, -104, 0}, "GamePlayOption", {bw, 96}, kSecondary, 4, "Options",
                 "icon_gear");
        b.Button("ExitButton", card, {0, -218, 0}, "GamePlayExit", {bw, 96}, kDanger, 22, "Leave game",
                 "icon_home");
    }
    {
        const Vector2 size{std::min(b.W - 40, 580.0f), 760};
        Object* card =
            b.Dialog("GamePlayOptionMessageBox", root, size, 4, "Options", &ui->m_GamePlayOptionMessageBox);
        b.CloseButton(card, size, "GamePlayOptionClose");
        const float rowW = size.x - 64;
        auto optionRow = [&](const char* name, float y, const char* icon, int number, const char* english,
                             const char* onHandler, const char* offHandler, UISprite** onSprite,
                             UISprite** offSprite) {
            Object* row = b.ui.Group(name, card, {0, y, 0});
            const float tw = 112;
            const float labelW = rowW - 2 * tw - 10 - 64 - 12;
            b.ui.Sprite("Icon", row, {-rowW / 2 + 26, 0, 0}, icon, {46, 46}, {.color = palette::kMuted});
            UILabel* l = b.Text("Label", row, {-rowW / 2 + 64 + labelW / 2, 0, 0}, number, english, 28,
                                palette::kText, labelW, TextAlign::Left);
            l->size.y = 88;
            l->wrap = true;
            auto toggle = [&](const char* tname, const char* handler, float tx, int tnum, const char* ten) {
                Object* o = b.ui.Button(tname, row, {tx, 0, 0}, "btn_off", {tw, 88},
                                        {.sliceBorder = 30 * b.k}, handler, {}, b.controller)
                                ->gameObject();
                b.Text("Label", o, {0, 2, 0}, tnum, ten, 28, palette::kText, tw - 16);
                return o->GetComponent<UISprite>();
            };
            *onSprite = toggle("OnButton", onHandler, rowW / 2 - tw * 1.5f - 10, 7, "On");
            *offSprite = toggle("OffButton", offHandler, rowW / 2 - tw / 2, 8, "Off");
        };
        optionRow("Sound", 160, "icon_sound", 5, "Sound", "GameSoundOn", "GameSoundOff",
                  &ui->m_GameSoundOnSprite, &ui->m_GameSoundOffSprite);
        optionRow("Guide", 50, "icon_guide", 6, "Aiming guide", "GameGuildOn", "GameGuildOff",
                  &ui->m_GameGuildOnSprite, &ui->m_GameGuildOffSprite);
        const float bw = size.x - 80;
        b.Button("LanguageButton", card, {0, -80, 0}, "GameLanguageOption", {bw, 96}, kSecondary, 10,
                 "Language", "icon_globe");
        b.Button("HelpButton", card, {0, -192, 0}, "ShowHelpPage", {bw, 96}, kSecondary, 13, "How to play",
                 "icon_help");
        b.Button("CloseButtonWide", card, {0, -size.y / 2 + 70, 0}, "GamePlayOptionClose", {bw, 96}, kPrimary,
                 11, "Close");
    }
}

void BuildLobbyDialogs(const ScreenKit& b, Object* root, UIManager* ui) {
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 880};
        Object* card = b.Dialog("LobyMenu", root, size, 12, "Menu", &ui->m_LobyMenu);
        b.CloseButton(card, size, "LobyMenuHide");
        const float bw = size.x - 80, step = 100;
        float y = 260;
        Object* google = b.ui.Group("GoogleMenu", card);
        ui->m_GoogleMenu = google;
        b.Button("GameServiceButton", google, {0, y, 0}, "GoogleOptionShow", {bw, 92}, kSecondary, 60,
                 "Game service", "icon_trophy");
        // The other phone platform's menu: present, never shown on this one.
        ui->m_IOSMenu = b.ui.Group("IOSMenu", card, {0, y, 0}, false);
        y -= step;
        b.Button("MoreGamesButton", card, {0, y, 0}, "ShowLumerfold", {bw, 92}, kSecondary, 18, "More games",
                 "icon_games");
        y -= step;
        b.Button("LanguageButton", card, {0, y, 0}, "GameLanguageOption", {bw, 92}, kSecondary, 10,
                 "Language", "icon_globe");
        y -= step;
        b.Button("HelpButton", card, {0, y, 0}, "ShowHelpPage", {bw, 92}, kSecondary, 13, "How to play",
                 "icon_help");
        y -= step;
        b.Button("ReviewButton", card, {0, y, 0}, "Review", {bw, 92}, kSecondary, 15, "Rate the game",
                 "icon_star");
        y -= step;
        b.Button("InviteButton", card, {0, y, 0}, "Invite", {bw, 92}, kSecondary, 16, "Invite friends",
                 "icon_share");
        y -= step;
        b.Button("ExitButton", card, {0, y, 0}, "ExitGame", {bw, 92}, kDanger, 19, "Exit", "icon_exit");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 620};
        Object* card = b.Dialog("GoogleOption", root, size, 60, "Game service", &ui->m_GoogleOption);
        b.CloseButton(card, size, "GoogleOptionHide");
        const float bw = size.x - 80;
        // Sign-in state: one of the two is shown.
        // Signed in: the service's mark lit; signed out: dimmed.
        ui->m_GoogleStateLoginButton = b.ui.Group("StateLogin", card, {0, 160, 0}, false);
        b.ui.Sprite("Dot", ui->m_GoogleStateLoginButton, {-bw / 2 + 20, 0, 0}, "ui_dot", {18, 18},
                    {.color = palette::kGreen});
        b.Text("Label", ui->m_GoogleStateLoginButton, {20, 0, 0}, 60, "Game service", 28, palette::kGreen,
               bw - 40, TextAlign::Left);
        ui->m_GoogleStateLogOutButton = b.ui.Group("StateLogOut", card, {0, 160, 0});
        b.ui.Sprite("Dot", ui->m_GoogleStateLogOutButton, {-bw / 2 + 20, 0, 0}, "ui_dot", {18, 18},
                    {.color = palette::kMuted});
        b.Text("Label", ui->m_GoogleStateLogOutButton, {20, 0, 0}, 61, "Sign in", 28, palette::kMuted,
               bw - 40, TextAlign::Left);
        b.Button("LeaderboardButton", card, {0, 60, 0}, "ShowLeaderBoard", {bw, 96}, kSecondary, 63,
                 "Leaderboard", "icon_trophy");
        b.Button("SaveButton", card, {0, -52, 0}, "GoogleSaveShow", {bw, 96}, kSecondary, 64, "Save to cloud",
                 "icon_cloud");
        b.Button("LoadButton", card, {0, -164, 0}, "GoogleLoadShow", {bw, 96}, kSecondary, 65,
                 "Load from cloud", "icon_cloud");
    }
    auto confirm = [&](const char* name, Object** group, int textNumber, const char* text,
                       const char* okHandler, const char* cancelHandler) {
        const Vector2 size{std::min(b.W - 40, 560.0f), 500};
        Object* card = b.Dialog(name, root, size, 60, "Game service", group);
        b.Body("Message", card, {0, 70, 0}, textNumber, text, size.x - 80, 150);
        const float bw = (size.x - 100) / 2;
        b.Button("CancelButton", card, {-bw / 2 - 10, -150, 0}, cancelHandler, {bw, 96}, kSecondary, 71,
                 "Cancel");
        b.Button("OkButton", card, {bw / 2 + 10, -150, 0}, okHandler, {bw, 96}, kPrimary, 70, "OK");
    };
    confirm("SaveGoogleData", &ui->m_SaveGoogleData, 66,
            "Save your progress to the cloud? The copy in the cloud will be replaced.", "GoogleSave",
            "GoogleSavehide");
    confirm("LoadGoogleData", &ui->m_LoadGoogleData, 67,
            "Load your progress from the cloud? The progress on this phone will be replaced.", "GoogleLoad",
            "GoogleLoadhide");
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 440};
        Object* card =
            b.Dialog("GoogleSaveMessage", root, size, 64, "Save to cloud", &ui->m_GoogleSaveMessage);
        b.Body("Message", card, {0, 40, 0}, 68, "Your progress is being saved to the cloud.", size.x - 80,
               110);
        b.Button("OkButton", card, {0, -120, 0}, "GoogleSaveOK", {size.x - 80, 96}, kPrimary, 70, "OK");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 400};
        Object* card =
            b.Dialog("GoogleLoadMessage", root, size, 65, "Load from cloud", &ui->m_GoogleLoadMessage);
        b.Body("Message", card, {0, 30, 0}, 69, "Loading your progress from the cloud...", size.x - 80, 90);
        b.ui.Sprite("Spinner", card, {0, -100, 0}, "icon_spinner", {88, 88}, {.color = palette::kCyan})
            ->gameObject()
            ->AddComponent<UILodingEvent>();
    }
    {
        const Vector2 size{std::min(b.W - 24, 680.0f), 900};
        Object* card = b.Dialog("Lumerfold", root, size, 18, "More games", &ui->m_Lumerfold);
        b.CloseButton(card, size, "CloseLumerfold");
        // The list of the maker's games goes under "Content".
        b.ui.Group("Content", card, {0, -40, 0});
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 480};
        Object* card = b.Dialog("ReViewMessage", root, size, 15, "Rate the game", &ui->m_ReViewMessage);
        b.Body("Message", card, {0, 60, 0}, 80, "Enjoying the game? Please take a moment to rate it.",
               size.x - 80, 120);
        const float bw = (size.x - 100) / 2;
        b.Button("NoButton", card, {-bw / 2 - 10, -140, 0}, "ReviewMessageNo", {bw, 96}, kSecondary, 82,
                 "Later");
        b.Button("YesButton", card, {bw / 2 + 10, -140, 0}, "ReviewMessageYes", {bw, 96}, kPrimary, 81,
                 "Rate now");
    }
    {
        const Vector2 size{std::min(b.W - 40, 560.0f), 440};
        Object* card = b.Dialog("NewVersion", root, size, 83, nullptr, &ui->m_NewVersion);
        b.Body("Message", card, {0, 50, 0}, 83, "A new version is available. Update for the latest features.",
               size.x - 80, 150);
        b.Button("CloseButton", card, {0, -130, 0}, "CloseNewVersion", {size.x - 80, 96}, kPrimary, 70, "OK");
    }
}

void BuildGoldShop(const ScreenKit& b, Object* root, UIManager* ui) {
    const Vector2 size{std::min(b.W - 40, 580.0f), 640};
    Object* card = b.Dialog("GoldShop", root, size, 50, "Gold shop", &ui->m_GoldShop, palette::kGold);
    b.CloseButton(card, size, "CloseGoldShop");
    UISprite* glow = b.ui.Sprite("CoinGlow", card, {0, 120, 0}, "glow", {300, 300},
                                 {.color = WithAlpha(palette::kGold, 0.4f)});
    glow->gameObject()->AddComponent<UISfxVelk>()->m_ToColor = WithAlpha(palette::kGold, 0.55f);
    b.ui.Sprite("Coin", card, {0, 120, 0}, "coin", {140, 140});
    // The player's gold (the ball shop keeps it current).
    UILabel* gold = b.ui.Label("MyGoldShop", card, {0, 10, 0}, "0", 44, b.Line(44, size.x - 80),
                               {.color = palette::kGold});
    gold->text = "0";
    // The rewarded video: the ads controller shows the button or the countdown.
    Object* ads = b.ui.Group("Ads", card, {0, -150, 0});
    b.Body("Offer", ads, {0, 56, 0}, 51, "Watch a video to get 1,000 gold", size.x - 80, 80, 28,
           palette::kText);
    b.Button("PlayButton", ads, {0, -44, 0}, "ShowADS", {size.x - 80, 104}, kGoldStyle, 52, "Watch",
             "icon_video");
    UILabel* wait = b.Text("Wait", ads, {0, -44, 0}, 53, "Next video in", 28, palette::kMuted, size.x - 80);
    wait->gameObject()->SetActive(false);
}

void BuildLanguageChooser(const ScreenKit& b, Object* root, UIManager* ui) {
    const Vector2 size{std::min(b.W - 40, 580.0f), 660};
    Object* card =
        b.Dialog("GamePlayLanguageOption", root, size, 10, "Language", &ui->m_GamePlayLanguageOption);
    b.CloseButton(card, size, "GameLanguageOptionClose");
    struct Choice {
        const char* code;
        int language;
        LanguageHint font;
    };
    const Choice choices[] = {
        {"KR", eLanguageKor, LanguageHint::Korean},
        {"EN", eLanguageEng, LanguageHint::English},
        {"CN", eLanguageChinese, LanguageHint::ChineseTraditional},
        {"RU", eLanguageRussian, LanguageHint::Russian},
        {"TR", eLanguageTurkish, LanguageHint::Turkish},
        {"PT", eLanguagePortuguese, LanguageHint::Portuguese},
        {"VM", eLanguageVietnamese, LanguageHint::Vietnamese},
    };
    LanguageManager* lm = LanguageManager::Instance();
    const float bw = (size.x - 90) / 2;
    int i = 0;
    for (const Choice& c : choices) {
        float x = (i % 2 == 0) ? -bw / 2 - 10 : bw / 2 + 10;
        float y = 150 - float(i / 2) * 110;
        // The string table's chooser takes these codes.
        Object* o = b.ui.Button(std::string("Language") + c.code, card, {x, y, 0}, "ui_btn", {bw, 96},
                                {.color = palette::kSecondary, .sliceBorder = 32 * b.k}, "ChnageLanguage",
                                c.code, lm ? lm->gameObject()->ref() : ObjectRef{})
                        ->gameObject();
        const std::string* name = LanguageManager::FindString(LanguageManager::kLanguageName, c.language);
        UILabel* l = b.ui.Label("Label", o, {0, 2, 0}, name ? *name : c.code, 26, b.Line(26, bw - 20),
                                {.color = palette::kText});
        l->language = c.font;
        ++i;
    }
}

void BuildHelp(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* help = b.ui.Group("HelpPage", root, {}, false);
    ui->m_HelpPage = help;
    b.Backdrop(help, {0.01f, 0.015f, 0.04f, 0.86f});
    const Vector2 size{std::min(b.W - 40, 600.0f), 900};
    UISprite* card = b.ui.Sprite("Card", help, {}, "ui_panel", size, {.sliceBorder = 40 * b.k});
    card->raycastTarget = true;
    Object* c = card->gameObject();
    b.Text("Title", c, {0, size.y / 2 - 66, 0}, 13, "How to play", 44, palette::kText, size.x - 60);
    struct Page {
        const char* art;
        int number;
        const char* text;
    };
    const Page pages[] = {
        {"help_aim", 90, "Drag on the screen to aim, then let go to fire all your balls."},
        {"help_blocks", 91,
         "Every hit lowers the number on a block.\nBreak the blocks before they reach the bottom line!"},
        {"help_colours", 92,
         "Each turn your balls pass through the blocks of one colour, shown dimmed. The colour changes every "
         "turn."},
        {"help_items", 93,
         "Pick up + for an extra ball. Line items strike every block in their row or column."},
    };
    const float artW = std::min(size.x - 60, 460.0f);
    const int count = int(std::size(pages));
    for (int i = 0; i < count; ++i) {
        Object* page = b.ui.Group("Page" + std::to_string(i + 1), c, {}, i == 0);
        b.ui.Sprite("Art", page, {0, 120, 0}, pages[i].art, {artW, artW * 300 / 420});
        if (i == 1) {
            // The numbers on the pictured blocks.
            const float sx = artW / 420;
            const char* hp[5] = {"12", "7", "25", "3", "9"};
            for (int j = 0; j < 5; ++j) {
                float bx = (40 + j * 72 + 31 - 210) * sx, by = 120 + (150 - (60 + (j % 2) * 70 + 31)) * sx;
                b.ui.Label("Number" + std::to_string(j), page, {bx, by + 2, 0}, hp[j], int(28 * sx),
                           b.Line(int(28 * sx), 60 * sx), {.color = palette::kText});
            }
        }
        b.Body("Text", page, {0, -150, 0}, pages[i].number, pages[i].text, size.x - 80, 200, 30,
               palette::kText);
        for (int j = 0; j < count; ++j) {
            b.ui.Sprite("Dot" + std::to_string(j), page, {(j - (count - 1) / 2.0f) * 30, -300, 0}, "ui_dot",
                        {14, 14}, {.color = j == i ? palette::kCyan : WithAlpha(palette::kMuted, 0.4f)});
        }
        ui->m_HelpObject.push_back(page);
    }
    b.Button("NextButton", c, {0, -size.y / 2 + 80, 0}, "HelpNextPage", {size.x - 80, 100}, kPrimary, 14,
             "Next", "icon_play");
}

void BuildCurtain(const ScreenKit& b, Object* root, UIManager* ui) {
    Object* curtain = b.ui.Group("GameDataLoadEvent", root);
    curtain->AddComponent<UIPanel>();
    curtain->AddComponent<UIGameDataLoadEvent>();
    ui->m_GameDataLoadEvent = curtain;
    UISprite* bg = b.ui.Sprite("Background", curtain, {}, "bg_screen", {b.W + 4, 1284});
    bg->gameObject()->AddComponent<UISpriteFullScreen>();
    bg->raycastTarget = true;
    float logoW = std::min(b.W - 100, 460.0f);
    if (const SpriteInfo* info = SpriteLibrary::Find("logo"); info && info->width > 0) {
        b.ui.Sprite("Logo", curtain, {0, 80, 0}, "logo",
                    {logoW, logoW * float(info->height) / float(info->width)});
    }
    b.ui.Sprite("Spinner", curtain, {0, -120, 0}, "icon_spinner", {80, 80}, {.color = palette::kCyan})
        ->gameObject()
        ->AddComponent<UILodingEvent>();
    b.Text("Loading", curtain, {0, -200, 0}, 94, "Loading...", 26, palette::kMuted);
}

}  // namespace

void BuildScreens(Scene& scene, App& app, SceneContext& ctx) {
    Object* managerObject = scene.CreateObject("UIManager", ctx.controllers);
    auto* ui = managerObject->AddComponent<UIManager>();
    ui->m_FernhopPackage = Settings::Get("siblings.fernhop");
    ui->m_DashmoorPackage = Settings::Get("siblings.dashmoor");

    const ScreenKit b(scene, ui, app.device().PixelDensity());
    Object* root = ctx.uiRoot;

    // The play screen's world group: the play field lives under it and shows only with that screen.
    Object* gameEvent = scene.CreateObject("GameEventManager");
    gameEvent->SetLayer(kLayerDefault);
    gameEvent->SetActive(false);
    ui->m_GameEventManager = gameEvent;
    ctx.gameEvent = gameEvent;

    // Screens, then what stands over them, in drawing order.
    BuildLobby(b, root, ui);
    BuildBallShopScreen(b, root, ui);
    BuildGameScreen(b, root, ui, ctx);
    BuildResultScreen(b, root, ui);
    BuildPlayDialogs(b, root, ui);
    BuildLobbyDialogs(b, root, ui);
    BuildGoldShop(b, root, ui);
    BuildLanguageChooser(b, root, ui);
    BuildHelp(b, root, ui);
    BuildCurtain(b, root, ui);
}

}  // namespace velk

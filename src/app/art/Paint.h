// The painting kit every family of art draws with: coverage and distance helpers, the pen, pixel
// sizes, and putting a finished canvas into the sprite library.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Canvas.h"
#include "platform/render/Color.h"

namespace velk {

class RenderDevice;

// Coverage of a pixel whose centre lies `d` pixels outside a shape's edge (negative inside),
// antialiased over one pixel.
inline float Cover(float d) { return Clamp01(0.5f - d); }

// 0 below edge0, 1 above edge1, a smooth step between.
inline float Smooth(float edge0, float edge1, float x) {
    float t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Signed distance to a rounded box centred at (cx, cy), negative inside.
inline float RoundedBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
    float qx = std::fabs(x - cx) - (hw - r);
    float qy = std::fabs(y - cy) - (hh - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Fills every pixel from a function of its centre.
void Paint(Canvas& c, const std::function<Color(float x, float y)>& shade);

// Shapes drawn by coverage in art units, `k` texture pixels to the unit.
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
                float cov = Cover(dist((x + 0.5f) / k, (y + 0.5f) / k) * k);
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
        Shade(x, y, x + w, y + h, col,
              [&](float px, float py) { return RoundedBox(px, py, x + w / 2, y + h / 2, w / 2, h / 2, r); });
    }
    void RoundRectOutline(float x, float y, float w, float h, float r, float width, Color col) {
        Shade(x, y, x + w, y + h, col, [&](float px, float py) {
            float d = RoundedBox(px, py, x + w / 2, y + h / 2, w / 2, h / 2, r);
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

// Texture pixels for `units` at `scale`, never fewer than `minimum`.
int Px(float scale, float units, int minimum);

// Uploads the canvas and files it in the sprite library under `name`.
void AddSprite(RenderDevice& device, const std::string& name, const Canvas& c, bool repeat = false);

// A sprite `w` x `h` art units drawn by `draw(pen)`, `k` texture pixels to the unit.
template <class Draw>
void MakeSprite(RenderDevice& device, const char* name, float k, float w, float h, Draw draw) {
    Canvas c(Px(k, w, 2), Px(k, h, 2));
    Pen pen{c, float(c.Width()) / w};
    draw(pen);
    AddSprite(device, name, c);
}

}  // namespace velk

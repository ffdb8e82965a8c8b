// The language chooser's icons, 3:2 with rounded corners, drawn on plain canvases: six flags and
// the script tile of Chinese.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/art/Art.h"
#include "app/art/Paint.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"

namespace velk {
namespace {

// A point in canvas pixels, with y growing downward.
struct Pt {
    float x, y;
};

// Because y grows downward, positive degrees turn clockwise on screen: a point right of the centre
// turned by 90 ends up below it.
Pt Rotate(Pt p, Pt centre, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

// Even-odd test: counts the edges crossed by a ray going right from the point, and an odd count
// means inside. `j` trails `i` and starts at the last point, so the outline closes itself and
// callers need not repeat the first point.
bool InsidePolygon(const std::vector<Pt>& poly, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt& a = poly[i];
        const Pt& b = poly[j];
        // One end counts as above only when strictly greater, so a corner lying exactly on the ray
        // is not counted twice. A horizontal edge fails the first test, which also keeps the
        // division by b.y - a.y away from zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Polygons are filled with 4x4 samples a pixel: the star points and trigram bars stay crisp.
void FillPolygon(Canvas& c, const std::vector<Pt>& poly, Color color) {
    if (poly.size() < 3) return;
    float x0 = poly[0].x, x1 = poly[0].x, y0 = poly[0].y, y1 = poly[0].y;
    for (const Pt& p : poly) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The box around the polygon, cut to the canvas so that shapes reaching over the edge are
    // clipped. The upper bounds are exclusive, hence the + 1: a right edge at 7.2 gives 9, and
    // pixel 8 is the last one tested.
    const int ix0 = std::max(0, int(std::floor(x0))), ix1 = std::min(c.Width(), int(std::ceil(x1)) + 1);
    const int iy0 = std::max(0, int(std::floor(y0))), iy1 = std::min(c.Height(), int(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on both axes; each
                    // one inside adds 1.
                    hits += InsidePolygon(poly, float(x) + (float(sx) + 0.5f) / 4,
                                          float(y) + (float(sy) + 0.5f) / 4);
                }
            }
            // The share of samples hit becomes the coverage, so a pixel with 8 of 16 inside is
            // blended at half strength.
            if (hits) c.BlendPixel(x, y, color, float(hits) / 16.0f);
        }
    }
}

// A star of `points` points; the first points at `degrees` (0: right, 90: down, -90: up).
std::vector<Pt> Star(Pt centre, float outer, float inner, int points, float degrees) {
    // Corners alternate between the outer and the inner radius at steps of 180 / points degrees.
    // Five points give ten corners 36 degrees apart.
    std::vector<Pt> poly;
    for (int k = 0; k < points * 2; ++k) {
        const float r = (k % 2 == 0) ? outer : inner;
        const float a = (degrees + 180.0f * float(k) / float(points)) * 3.14159265f / 180.0f;
        poly.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return poly;
}

// Takes half sizes: a box 10 wide is passed as 5. `halfW` lies along the direction `degrees`,
// `halfH` across it.
std::vector<Pt> Box(Pt centre, float halfW, float halfH, float degrees) {
    std::vector<Pt> poly = {{centre.x - halfW, centre.y - halfH},
                            {centre.x + halfW, centre.y - halfH},
                            {centre.x + halfW, centre.y + halfH},
                            {centre.x - halfW, centre.y + halfH}};
    for (Pt& p : poly) p = Rotate(p, centre, degrees);
    return poly;
}

// Approximates the curve with `steps` straight sides; the tilt is applied to each point after it
// is placed on the upright ellipse.
std::vector<Pt> Ellipse(Pt centre, float rx, float ry, float degrees, int steps = 48) {
    std::vector<Pt> poly;
    for (int k = 0; k < steps; ++k) {
        const float a = 2 * 3.14159265f * float(k) / float(steps);
        poly.push_back(Rotate({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)}, centre, degrees));
    }
    return poly;
}

// Keeps of `picture` only what lies inside `mask` (its alpha), for rounded flags and round balls.
Canvas Masked(const Canvas& picture, const Canvas& mask) {
    // Both canvases must have the same size, since the mask is read at the picture's coordinates.
    // Only alpha is scaled, so edge pixels keep their full colour and do not darken.
    Canvas out(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            Color p = picture.At(x, y);
            p.a *= mask.At(x, y).a;
            if (p.a > 0) out.SetPixel(x, y, p);
        }
    }
    return out;
}

// A band between two outlines (a ring of the armillary sphere): coverage of the outer less the inner.
void FillBand(Canvas& c, const std::vector<Pt>& outer, const std::vector<Pt>& inner, Color color) {
    // Each outline is first drawn in white on a canvas of its own, whose alpha then serves as
    // coverage. Where the outer covers a pixel fully and the inner a quarter of it, the band gets
    // 0.75.
    Canvas a(c.Width(), c.Height()), b(c.Width(), c.Height());
    FillPolygon(a, outer, {1, 1, 1, 1});
    FillPolygon(b, inner, {1, 1, 1, 1});
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            const float coverage = a.At(x, y).a * (1 - b.At(x, y).a);
            if (coverage > 0) c.BlendPixel(x, y, color, coverage);
        }
    }
}

// ---- Flags, 3:2, drawn on a W x H canvas ----

void FlagKorea(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    c.Clear({1, 1, 1, 1});
    const Color red = ColorFromBytes(205, 46, 58), blue = ColorFromBytes(0, 71, 160),
                black = {0.05f, 0.05f, 0.05f, 1};
    const Pt mid{W / 2, H / 2};
    const float r = H / 4;
    // The circle's axis runs from the lower left to the upper right, along the flag's diagonal.
    const float axis = -std::atan2(H, W) * 180.0f / 3.14159265f;
    c.FillCircle(mid.x, mid.y, r, blue);
    std::vector<Pt> upper;
    // Half a circle of points from the axis's lower left end over the top to its upper right end.
    // The polygon closes along the axis, so the red covers the half above it.
    for (int k = 0; k <= 32; ++k) {
        const float a = (axis + 180.0f + 180.0f * float(k) / 32.0f) * 3.14159265f / 180.0f;
        upper.push_back({mid.x + r * std::cos(a), mid.y + r * std::sin(a)});
    }
    FillPolygon(c, upper, red);
    const float ax = std::cos(axis * 3.14159265f / 180.0f) * r / 2,
                ay = std::sin(axis * 3.14159265f / 180.0f) * r / 2;
    // These two half-size discs turn the straight border into the S curve, red bulging at the
    // lower left and blue at the upper right. They have to come after the red half, which would
    // cover the blue one.
    c.FillCircle(mid.x - ax, mid.y - ay, r / 2, red);
    c.FillCircle(mid.x + ax, mid.y + ay, r / 2, blue);
    // The four trigrams on the diagonals; a broken bar is two halves.
    struct Trigram {
        float along;  // direction from the centre, degrees
        // Ordered from the bar nearest the centre outward, as `dist` grows with the index.
        bool solid[3];
    };
    const float diag = std::atan2(H, W) * 180.0f / 3.14159265f;
    const Trigram trigrams[] = {
        {180 + diag, {true, true, true}},   // upper left
        {-diag, {false, true, false}},      // upper right
        {180 - diag, {true, false, true}},  // lower left
        {diag, {false, false, false}},      // lower right
    };
    // `barThick` is handed to Box as a half size, so a bar is really H / 24 thick. With H at 80
    // the bars are 10 long and 3.3 thick, and their centres lie 30, 34.2 and 38.3 from the middle.
    const float barLong = H / 8, barThick = H / 48, gap = H / 96;
    for (const Trigram& t : trigrams) {
        const float a = t.along * 3.14159265f / 180.0f;
        for (int b = 0; b < 3; ++b) {
            const float dist = r + H / 8 + float(b) * (barThick * 2 + gap);
            const Pt centre{mid.x + std::cos(a) * dist, mid.y + std::sin(a) * dist};
            const float across = t.along + 90;
            if (t.solid[b]) {
                FillPolygon(c, Box(centre, barLong / 2, barThick, across), black);
            } else {
                // Each half spans from `gap` to barLong / 2 on its side, so the outer ends line up
                // with those of a solid bar and the opening is two gaps wide. At H 80 that is 0.83
                // to 5 pixels from the bar's centre.
                const float off = barLong / 4 + gap / 2;
                const float ca = across * 3.14159265f / 180.0f;
                for (float s : {-1.0f, 1.0f}) {
                    const Pt half{centre.x + std::cos(ca) * off * s, centre.y + std::sin(ca) * off * s};
                    FillPolygon(c, Box(half, barLong / 4 - gap / 2, barThick, across), black);
                }
            }
        }
    }
}

void FlagStates(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    const Color red = ColorFromBytes(178, 34, 52), blue = ColorFromBytes(60, 59, 110);
    // Even stripes are red, so the first and the last both are. The extra half pixel runs under
    // the next stripe, which is painted over it, and no seam shows where H / 13 is not whole.
    for (int s = 0; s < 13; ++s)
        c.FillRect(0, H * float(s) / 13, W, H / 13 + 0.5f, s % 2 ? Color{1, 1, 1, 1} : red);
    // Seven stripes high, so the blue field ends exactly on a stripe border.
    const float cw = W * 0.4f, ch = H * 7 / 13;
    c.FillRect(0, 0, cw, ch, blue);
    // Rows of six and five stars, alternating.
    const float dot = std::max(0.8f, H / 60);
    for (int row = 0; row < 9; ++row) {
        const int count = row % 2 ? 5 : 6;
        for (int k = 0; k < count; ++k) {
            // Columns are counted in twelfths of the blue field: long rows use 1, 3 up to 11 and
            // short rows 2, 4 up to 10, which puts the short rows' stars between the others. Five
            // rows of six and four of five make 50.
            const float x = cw * (float(k) * 2 + (row % 2 ? 2 : 1)) / 12;
            const float y = ch * (float(row) + 1) / 10;
            FillPolygon(c, Star({x, y}, dot * 1.4f, dot * 0.6f, 5, -90), {1, 1, 1, 1});
        }
    }
}

// A thick stroke with round ends.
void Stroke(Canvas& c, Pt a, Pt b, float width, Color color) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The floor avoids dividing by zero when both ends coincide; the body then has no area and the
    // end discs leave a dot.
    const float len = std::max(0.001f, std::sqrt(dx * dx + dy * dy));
    // A vector at right angles to the stroke, half its width long; adding and subtracting it at
    // both ends gives the body's four corners.
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    FillPolygon(c, {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, color);
    c.FillCircle(a.x, a.y, width / 2, color);
    c.FillCircle(b.x, b.y, width / 2, color);
}

// Chinese is one entry for two scripts read in several countries: it shows the written word
// ("wen", writing) on a neutral tile rather than any one country's flag.
void ScriptChinese(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    c.LinearGradient(0, 0, 0, H, ColorFromBytes(92, 104, 156), ColorFromBytes(52, 60, 104));
    // Strokes are placed on a grid of tenths of the height, centred across the width, so the
    // character scales with the canvas and keeps its proportions.
    const float u = H / 10, x = W / 2;
    const Color ink{1, 1, 1, 1};
    Stroke(c, {x - 0.2f * u, 1.2f * u}, {x + 0.35f * u, 2.1f * u}, 1.1f * u, ink);
    Stroke(c, {x - 3.0f * u, 3.0f * u}, {x + 3.0f * u, 3.0f * u}, 0.95f * u, ink);
    // The two falling strokes cross just right of the middle, about 5.8 units down.
    Stroke(c, {x + 1.9f * u, 3.9f * u}, {x - 2.9f * u, 8.7f * u}, 0.95f * u, ink);
    Stroke(c, {x - 1.9f * u, 3.9f * u}, {x + 3.1f * u, 8.7f * u}, 1.05f * u, ink);
}

void FlagRussia(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    // As with the stripes above, the extra half pixel is covered by the next band, so the bands
    // are painted from the top down.
    c.FillRect(0, 0, W, H / 3 + 0.5f, {1, 1, 1, 1});
    c.FillRect(0, H / 3, W, H / 3 + 0.5f, ColorFromBytes(0, 57, 166));
    c.FillRect(0, 2 * H / 3, W, H / 3 + 0.5f, ColorFromBytes(213, 43, 30));
}

void FlagTurkey(Canvas& c) {
    // Everything is measured in heights from the left edge; the width plays no part in the layout.
    const float H = float(c.Height());
    const Color red = ColorFromBytes(227, 10, 23);
    c.Clear(red);
    c.FillCircle(0.5f * H, 0.5f * H, 0.25f * H, {1, 1, 1, 1});
    // The crescent is what this smaller red disc leaves of the white one, so it must come second.
    // The white stays 0.1125 H thick at the left, while at the right the red passes its edge by
    // 0.0125 H and opens the shape.
    c.FillCircle(0.5625f * H, 0.5f * H, 0.2f * H, red);
    // The first point faces left, toward the crescent's opening. An inner radius of 0.382 of the
    // outer one gives a five-pointed star whose opposite edges run in straight lines.
    FillPolygon(c, Star({0.83f * H, 0.5f * H}, 0.125f * H, 0.125f * H * 0.382f, 5, 180), {1, 1, 1, 1});
}

void FlagPortugal(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    const Color green = ColorFromBytes(0, 102, 0), red = ColorFromBytes(255, 0, 0);
    const Color yellow = ColorFromBytes(255, 221, 0), blue = ColorFromBytes(0, 51, 153);
    c.FillRect(0, 0, W * 0.4f, H, green);
    c.FillRect(W * 0.4f, 0, W * 0.6f, H, red);
    // The emblem is centred on the border of green and red, not on the flag.
    const Pt mid{W * 0.4f, H * 0.5f};
    const float r = H * 0.26f;
    // The armillary sphere: a ring with its bands, the shield over it.
    c.Ring(mid.x, mid.y, r, H * 0.05f, yellow);
    for (float tilt : {-20.0f, 20.0f})
        FillBand(c, Ellipse(mid, r, r * 0.32f, tilt), Ellipse(mid, r * 0.93f, r * 0.2f, tilt), yellow);
    // The shield is three nested shapes, white, red and white, painted from the largest inward
    // over the sphere's bands; another order would hide the smaller ones.
    c.FillRoundedRect(mid.x - r * 0.62f, mid.y - r * 0.7f, r * 1.24f, r * 1.45f, r * 0.45f, {1, 1, 1, 1});
    c.FillRoundedRect(mid.x - r * 0.5f, mid.y - r * 0.58f, r * 1.0f, r * 1.2f, r * 0.38f, red);
    c.FillRoundedRect(mid.x - r * 0.3f, mid.y - r * 0.36f, r * 0.6f, r * 0.74f, r * 0.22f, {1, 1, 1, 1});
    // Offsets are fractions of `r` and form an upright cross of five dots.
    for (Pt q : {Pt{0, -0.2f}, Pt{-0.16f, 0}, Pt{0, 0}, Pt{0.16f, 0}, Pt{0, 0.2f}}) {
        c.FillCircle(mid.x + q.x * r, mid.y + q.y * r, r * 0.07f, blue);
    }
}

void FlagVietnam(Canvas& c) {
    const float W = float(c.Width()), H = float(c.Height());
    c.Clear(ColorFromBytes(218, 37, 29));
    FillPolygon(c, Star({W / 2, H / 2}, H * 0.3f, H * 0.3f * 0.382f, 5, -90), ColorFromBytes(255, 255, 0));
}

}  // namespace

void MakeFlagArt(RenderDevice& device, float density) {
    // The screen's height alone sets the art scale here; the density multiplies it after the floor.
    const float k = ArtScale(1) * density;
    // Integer division rounds the height down; a width of 120 gives 80.
    const int w = Px(k, 120, 12), h = w * 2 / 3;
    // One mask serves all the flags, because each is drawn at this same size. The drawing
    // functions fill the whole rectangle and leave the corners to it.
    Canvas mask(w, h);
    mask.FillRoundedRect(0, 0, float(w), float(h), float(h) * 0.12f, {1, 1, 1, 1});
    struct Flag {
        const char* name;
        void (*draw)(Canvas&);
    };
    const Flag flags[] = {{"kr", FlagKorea},  {"um", FlagStates},   {"cn", ScriptChinese},  {"ru", FlagRussia},
                          {"tr", FlagTurkey}, {"pt", FlagPortugal}, {"vn", FlagVietnam}};
    for (const Flag& f : flags) {
        // A fresh canvas for each flag, so nothing of the previous one remains under it.
        Canvas c(w, h);
        f.draw(c);
        AddSprite(device, f.name, Masked(c, mask));
    }
}

}  // namespace velk

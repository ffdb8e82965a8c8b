// Paints the application icon: one list of shapes written as an SVG and as PNGs at the desktop's sizes.
// Usage: velk_icon OUTDIR SIZE... writes OUTDIR/velk.svg and OUTDIR/SIZExSIZE/velk.png for each size.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

// Coordinates are fractions of the icon's side, y down, as in SVG.
struct Shape {
    // The kind decides how the other fields are read: a Disc keeps its radius in x1, so x1 is not
    // a right edge there.
    enum Kind { Panel, Outline, Disc } kind;
    float x0, y0, x1, y1;  // box (Panel, Outline) or centre and radius in x0, y0, x1 (Disc)
    float radius;          // corner radius
    float stroke;          // Outline only
    Rgb top, bottom;       // fill; the same for a flat colour
};

const Rgb kNavyTop{0.12f, 0.15f, 0.31f}, kNavyBottom{0.04f, 0.05f, 0.11f};
const Rgb kOrange{1.0f, 0.63f, 0.05f}, kCyan{0.2f, 0.82f, 1.0f}, kGreen{0.35f, 0.92f, 0.5f}, kWhite{1, 1, 1};

// List order is paint order for both writers. Later shapes cover earlier ones, so the panel has to
// come first or it would hide the rest.
std::vector<Shape> IconShapes() {
    std::vector<Shape> s;
    s.push_back({Shape::Panel, 0.04f, 0.04f, 0.96f, 0.96f, 0.2f, 0, kNavyTop, kNavyBottom});
    s.push_back({Shape::Outline, 0.14f, 0.17f, 0.42f, 0.33f, 0.04f, 0.04f, kOrange, kOrange});
    s.push_back({Shape::Outline, 0.58f, 0.17f, 0.86f, 0.33f, 0.04f, 0.04f, kOrange, kOrange});
    s.push_back({Shape::Outline, 0.36f, 0.40f, 0.64f, 0.56f, 0.04f, 0.04f, kCyan, kCyan});
    s.push_back({Shape::Disc, 0.24f, 0.48f, 0.055f, 0, 0, 0, kGreen, kGreen});
    // The dashed guide from the launch point towards the cyan block, then the ball itself.
    for (int i = 1; i <= 4; ++i) {
        // t runs from 0.2 to 0.8, leaving out both ends of the line. The first dot, for example,
        // lands at x 0.512, y 0.788.
        const float t = static_cast<float>(i) / 5.0f;
        s.push_back({Shape::Disc, 0.5f + (0.56f - 0.5f) * t, 0.84f + (0.58f - 0.84f) * t, 0.017f, 0, 0, 0,
                     kWhite, kWhite});
    }
    s.push_back({Shape::Disc, 0.5f, 0.84f, 0.06f, 0, 0, 0, kWhite, kWhite});
    return s;
}

// Distance from p to a rounded box, negative inside.
float RoundedBoxDistance(float px, float py, const Shape& s) {
    const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
    // Half sizes of the box after pulling each side in by the corner radius. The radius must not
    // exceed half the shorter side, or these turn negative and the shape is distorted.
    const float hx = (s.x1 - s.x0) / 2 - s.radius, hy = (s.y1 - s.y0) / 2 - s.radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    // Beyond the inner box this is the straight-line distance to it, which makes the corners
    // round. Inside it is 0 and the min term below gives the depth instead. At the panel's centre
    // qx and qy are -0.26, so the result is 0 - 0.26 - 0.2 = -0.46, the distance to the nearest
    // side.
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - s.radius;
}

bool Covers(const Shape& s, float x, float y) {
    switch (s.kind) {
        case Shape::Panel:
            return RoundedBoxDistance(x, y, s) <= 0;
        case Shape::Outline:
            // The stroke straddles the box edge as an SVG stroke does: a width of 0.04 covers 0.02
            // on either side.
            return std::fabs(RoundedBoxDistance(x, y, s)) <= s.stroke / 2;
        case Shape::Disc:
            return std::hypot(x - s.x0, y - s.y0) <= s.x1;
    }
    return false;
}

// Blends from top to bottom over the shape's own height, which for a Disc is the centre plus and
// minus its radius.
Rgb FillAt(const Shape& s, float y) {
    const float top = s.kind == Shape::Disc ? s.y0 - s.x1 : s.y0,
                bottom = s.kind == Shape::Disc ? s.y0 + s.x1 : s.y1;
    // The clamp handles the outer half of an outline's stroke, which lies above y0 or below y1;
    // the 1e-6 floor avoids dividing by zero for a shape with no height.
    const float t = std::clamp((y - top) / std::max(bottom - top, 1e-6f), 0.0f, 1.0f);
    return {s.top.r + (s.bottom.r - s.top.r) * t, s.top.g + (s.bottom.g - s.top.g) * t,
            s.top.b + (s.bottom.b - s.top.b) * t};
}

// 4x4 samples a pixel keep small sizes smooth.
bool WritePng(const std::vector<Shape>& shapes, int size, const std::string& path) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    constexpr int kSamples = 4;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4x4 grid within the pixel, at offsets 0.125,
                    // 0.375, 0.625 and 0.875, then are scaled to icon fractions.
                    const float x = (px + (sx + 0.5f) / kSamples) / size,
                                y = (py + (sy + 0.5f) / kSamples) / size;
                    float cr = 0, cg = 0, cb = 0, ca = 0;
                    for (const Shape& s : shapes) {
                        if (!Covers(s, x, y)) continue;
                        const Rgb c = FillAt(s, y);
                        // Shapes are opaque, so the last one covering the sample simply replaces
                        // the colour.
                        cr = c.r, cg = c.g, cb = c.b, ca = 1;
                    }
                    r += cr * ca, g += cg * ca, b += cb * ca, a += ca;
                }
            }
            const float n = kSamples * kSamples;
            auto byte = [](float v) {
                return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            const float alpha = a / n;
            // Dividing by the covered samples rather than all 16 keeps edge colours from
            // darkening. With 4 samples covered, the pixel has their full average colour and alpha
            // 0.25, stored as 64. A pixel with none stays fully transparent.
            const float un = a > 0 ? 1.0f / a : 0;  // straight alpha
            // Red goes in the lowest byte and alpha in the highest, matching
            // SDL_PIXELFORMAT_ABGR8888 below.
            pixels[static_cast<size_t>(py) * size + px] =
                byte(r * un) | byte(g * un) << 8 | byte(b * un) << 16 | byte(alpha) << 24;
        }
    }
    // The surface borrows the vector's memory, so pixels must outlive it.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return false;
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

std::string Hex(Rgb c) {
    // Room for "#", six digits and the terminator; clamping keeps each channel to two digits.
    // kOrange becomes #ffa10d.
    char buffer[8];
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return buffer;
}

bool WriteSvg(const std::vector<Shape>& shapes, const std::string& path) {
    std::ofstream out(path);
    // The 0 to 1 viewBox lets shape fractions be written unscaled.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 1 1\">\n";
    int gradients = 0;
    for (const Shape& s : shapes) {
        std::string fill = Hex(s.top);
        if (s.kind == Shape::Panel && Hex(s.top) != Hex(s.bottom)) {
            // Each gradient needs its own id, since the fill refers to it by name. Its 0 to 1 span
            // follows the rectangle's height, as in FillAt.
            const std::string id = "g" + std::to_string(gradients++);
            out << "  <linearGradient id=\"" << id
                << "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" << Hex(s.top)
                << "\"/><stop offset=\"1\" stop-color=\"" << Hex(s.bottom) << "\"/></linearGradient>\n";
            fill = "url(#" + id + ")";
        }
        switch (s.kind) {
            case Shape::Panel:
            case Shape::Outline:
                out << "  <rect x=\"" << s.x0 << "\" y=\"" << s.y0 << "\" width=\"" << s.x1 - s.x0
                    << "\" height=\"" << s.y1 - s.y0 << "\" rx=\"" << s.radius << "\" ";
                if (s.kind == Shape::Panel)
                    out << "fill=\"" << fill << "\"/>\n";
                else
                    out << "fill=\"none\" stroke=\"" << fill << "\" stroke-width=\"" << s.stroke << "\"/>\n";
                break;
            case Shape::Disc:
                out << "  <circle cx=\"" << s.x0 << "\" cy=\"" << s.y0 << "\" r=\"" << s.x1 << "\" fill=\""
                    << fill << "\"/>\n";
                break;
        }
    }
    out << "</svg>\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: velk_icon OUTDIR SIZE...\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::vector<Shape> shapes = IconShapes();
    std::filesystem::create_directories(dir);
    if (!WriteSvg(shapes, (dir / "velk.svg").string())) {
        std::fprintf(stderr, "velk_icon: cannot write %s\n", (dir / "velk.svg").c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // Text that isn't a number comes back from atoi as 0 and is rejected here. Sizes are
        // checked one at a time, so the SVG and earlier PNGs stay on disk when a later size is
        // refused.
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "velk_icon: size '%s' is not between 8 and 1024\n", argv[i]);
            return 2;
        }
        const auto sizeDir = dir / (std::to_string(size) + "x" + std::to_string(size));
        std::filesystem::create_directories(sizeDir);
        if (!WritePng(shapes, size, (sizeDir / "velk.png").string())) {
            std::fprintf(stderr, "velk_icon: cannot write %s: %s\n", (sizeDir / "velk.png").c_str(),
                         SDL_GetError());
            return 1;
        }
    }
    return 0;
}

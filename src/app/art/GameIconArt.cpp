// The icons of the maker's games on the games page: each game its own colours and shape, on a
// rounded tile with a vertical gradient.
#include <functional>
#include <vector>

#include "app/art/Art.h"
#include "app/art/Paint.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"

namespace velk {
namespace {

// Builds one square sprite per game from a table of names, gradient colours and drawing functions.
// MakeGameIconArt picks the side in pixels, then for each table row lays down the tile, runs the
// row's draw function over it and files the finished canvas under the row's name. The draw
// functions capture nothing and place everything as fractions of the side, so one description
// serves every pixel density. Within each, call order is stacking order: later shapes lie over
// earlier ones.
struct Icon {
    const char* sprite;
    Color top, bottom;
    std::function<void(Canvas&, float s)> draw;  // s: the tile's side in pixels
};

// Overwrites every pixel of the canvas, so it must run before the icon's own shapes. The mask
// trims the tile only: shapes drawn afterwards are not clipped, and their fractions must keep them
// inside the rounded corners.
void Tile(Canvas& c, float s, Color top, Color bottom) {
    Canvas grad(c.Width(), c.Height());
    grad.LinearGradient(0, 0, 0, s, top, bottom);
    Canvas mask(c.Width(), c.Height());
    // Inset by one pixel on each side, leaving room for the edge; at a side of 128 the square
    // spans 1 to 127 with a corner radius of 25.6.
    mask.FillRoundedRect(1, 1, s - 2, s - 2, s * 0.2f, {1, 1, 1, 1});
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            Color g = grad.At(x, y);
            // Only alpha is scaled, so a soft corner pixel keeps its full gradient colour.
            g.a *= mask.At(x, y).a;
            c.SetPixel(x, y, g);
        }
    }
}

const Color kWhite{1, 1, 1, 1};
const Color kShade{0, 0, 0, 0.25f};

std::vector<Icon> GameIcons() {
    return {
        {"icon_velk", {0.25f, 0.55f, 1, 1}, {0.1f, 0.2f, 0.55f, 1},
         [](Canvas& c, float s) {
             for (int i = 0; i < 3; ++i) {
                 // Left edges fall at 0.16, 0.40 and 0.64, so the row ends at 0.84 with equal
                 // margins, and green climbs from 0.55 to 0.85.
                 c.FillRoundedRect(s * (0.16f + 0.24f * i), s * 0.18f, s * 0.2f, s * 0.2f, s * 0.04f,
                                   {1, 0.55f + 0.15f * i, 0.3f, 1});
             }
             c.FillCircle(s * 0.62f, s * 0.7f, s * 0.1f, kWhite);
         }},
        {"icon_fernhop", {0.45f, 0.85f, 0.35f, 1}, {0.1f, 0.45f, 0.2f, 1},
         [](Canvas& c, float s) {
             c.FillCircle(s * 0.42f, s * 0.5f, s * 0.24f, {0.85f, 1, 0.7f, 1});
             c.FillCircle(s * 0.6f, s * 0.4f, s * 0.2f, {0.6f, 0.95f, 0.45f, 1});
             c.FillRect(s * 0.48f, s * 0.55f, s * 0.05f, s * 0.3f, {0.25f, 0.5f, 0.15f, 1});
             c.FillCircle(s * 0.72f, s * 0.72f, s * 0.06f, kWhite);
         }},
        {"icon_dashmoor", {0.65f, 0.35f, 0.95f, 1}, {0.25f, 0.1f, 0.45f, 1},
         [](Canvas& c, float s) {
             for (int i = 0; i < 3; ++i) {
                 // The bars share a left edge and shorten from 0.34 to 0.22; the longest ends at
                 // 0.48, just short of the circle, which starts at 0.50.
                 c.FillRoundedRect(s * 0.14f, s * (0.3f + 0.16f * i), s * (0.34f - 0.06f * i), s * 0.07f,
                                   s * 0.035f, {1, 1, 1, 0.85f});
             }
             c.FillCircle(s * 0.66f, s * 0.46f, s * 0.16f, {1, 0.85f, 0.3f, 1});
         }},
        {"icon_pebblerun", {0.95f, 0.85f, 0.6f, 1}, {0.7f, 0.55f, 0.35f, 1},
         [](Canvas& c, float s) {
             // Stacked from the bottom up, each stone overlapping the one below: the middle one
             // reaches down to 0.58, past the lowest one's top at 0.50.
             c.FillCircle(s * 0.5f, s * 0.7f, s * 0.2f, {0.45f, 0.4f, 0.38f, 1});
             c.FillCircle(s * 0.5f, s * 0.44f, s * 0.14f, {0.6f, 0.55f, 0.5f, 1});
             c.FillCircle(s * 0.5f, s * 0.25f, s * 0.09f, {0.78f, 0.74f, 0.7f, 1});
         }},
        {"icon_skyloom", {0.55f, 0.85f, 1, 1}, {0.25f, 0.55f, 0.9f, 1},
         [](Canvas& c, float s) {
             c.RadialGlow(s * 0.68f, s * 0.32f, s * 0.26f, {1, 0.95f, 0.5f, 1}, 1.2f);
             c.FillCircle(s * 0.68f, s * 0.32f, s * 0.11f, {1, 0.9f, 0.35f, 1});
             c.FillCircle(s * 0.36f, s * 0.62f, s * 0.13f, kWhite);
             c.FillCircle(s * 0.52f, s * 0.58f, s * 0.16f, kWhite);
             // Joins the two white circles into a single cloud with a nearly flat base; all three
             // must share one colour or the seams would show.
             c.FillRoundedRect(s * 0.24f, s * 0.62f, s * 0.48f, s * 0.12f, s * 0.06f, kWhite);
         }},
        {"icon_knotwise", {0.3f, 0.85f, 0.8f, 1}, {0.05f, 0.4f, 0.42f, 1},
         [](Canvas& c, float s) {
             c.Ring(s * 0.4f, s * 0.5f, s * 0.18f, s * 0.07f, kWhite);
             c.Ring(s * 0.6f, s * 0.5f, s * 0.18f, s * 0.07f, {1, 0.8f, 0.4f, 1});
         }},
        {"icon_glimmerdrift", {0.15f, 0.18f, 0.4f, 1}, {0.03f, 0.04f, 0.15f, 1},
         [](Canvas& c, float s) {
             // Each row is x, y and size; size 0.13 gives a glow of radius 0.26 around a disc of
             // radius 0.0585.
             const float stars[][3] = {
                 {0.3f, 0.3f, 0.1f}, {0.7f, 0.38f, 0.07f}, {0.5f, 0.66f, 0.13f}, {0.24f, 0.72f, 0.05f}};
             for (const auto& st : stars) {
                 c.RadialGlow(s * st[0], s * st[1], s * st[2] * 2, {0.7f, 0.85f, 1, 0.9f}, 1.5f);
                 c.FillCircle(s * st[0], s * st[1], s * st[2] * 0.45f, kWhite);
             }
         }},
        {"icon_tidecrank", {0.2f, 0.6f, 0.75f, 1}, {0.05f, 0.25f, 0.4f, 1},
         [](Canvas& c, float s) {
             c.Ring(s * 0.5f, s * 0.36f, s * 0.14f, s * 0.06f, {0.95f, 0.8f, 0.45f, 1});
             c.FillCircle(s * 0.5f, s * 0.36f, s * 0.05f, {0.95f, 0.8f, 0.45f, 1});
             for (int i = 0; i < 2; ++i) {
                 c.FillRoundedRect(s * 0.14f, s * (0.6f + 0.13f * i), s * 0.72f, s * 0.08f, s * 0.04f,
                                   {0.8f, 0.95f, 1, 0.9f - 0.3f * i});
             }
         }},
        {"icon_mossbell", {0.7f, 0.75f, 0.3f, 1}, {0.35f, 0.42f, 0.12f, 1},
         [](Canvas& c, float s) {
             c.FillCircle(s * 0.5f, s * 0.42f, s * 0.2f, {1, 0.85f, 0.35f, 1});
             // Starts at the circle's centre height and matches its diameter, 0.3 to 0.7, so the
             // dome runs straight down into the sides.
             c.FillRect(s * 0.3f, s * 0.42f, s * 0.4f, s * 0.2f, {1, 0.85f, 0.35f, 1});
             c.FillRoundedRect(s * 0.24f, s * 0.6f, s * 0.52f, s * 0.07f, s * 0.035f, {1, 0.75f, 0.25f, 1});
             c.FillCircle(s * 0.5f, s * 0.72f, s * 0.05f, {0.6f, 0.4f, 0.1f, 1});
         }},
        {"icon_emberling", {1, 0.55f, 0.2f, 1}, {0.6f, 0.1f, 0.08f, 1},
         [](Canvas& c, float s) {
             c.RadialGlow(s * 0.5f, s * 0.58f, s * 0.34f, {1, 0.85f, 0.3f, 0.9f}, 1.4f);
             c.FillCircle(s * 0.5f, s * 0.6f, s * 0.15f, {1, 0.95f, 0.6f, 1});
             c.FillCircle(s * 0.5f, s * 0.44f, s * 0.08f, {1, 0.95f, 0.6f, 1});
         }},
        {"icon_quillstack", {0.98f, 0.95f, 0.85f, 1}, {0.8f, 0.72f, 0.55f, 1},
         [](Canvas& c, float s) {
             const Color inks[] = {
                 {0.8f, 0.25f, 0.25f, 1}, {0.25f, 0.45f, 0.8f, 1}, {0.25f, 0.65f, 0.35f, 1}};
             for (int i = 0; i < 3; ++i) {
                 // Each step goes right by 0.06 and up by 0.17, leaving a gap of 0.04 between bars
                 // 0.13 high. The loop count must not exceed the number of inks.
                 c.FillRoundedRect(s * (0.2f + 0.06f * i), s * (0.62f - 0.17f * i), s * 0.5f, s * 0.13f,
                                   s * 0.03f, inks[i]);
             }
         }},
        {"icon_brambleway", {0.6f, 0.2f, 0.3f, 1}, {0.3f, 0.05f, 0.12f, 1},
         [](Canvas& c, float s) {
             for (int i = 0; i < 5; ++i) {
                 // Even steps sit low and odd ones high, making a zigzag; blocks 0.12 wide at a
                 // pitch of 0.15 end at 0.88.
                 float x = s * (0.16f + 0.15f * i), y = s * (i % 2 == 0 ? 0.6f : 0.4f);
                 c.FillRoundedRect(x, y, s * 0.12f, s * 0.12f, s * 0.03f, {0.95f, 0.6f, 0.7f, 1});
             }
             c.FillCircle(s * 0.78f, s * 0.28f, s * 0.07f, {0.5f, 0.1f, 0.5f, 1});
         }},
        {"icon_orbitoad", {0.55f, 0.4f, 0.9f, 1}, {0.18f, 0.1f, 0.38f, 1},
         [](Canvas& c, float s) {
             c.Ring(s * 0.5f, s * 0.5f, s * 0.3f, s * 0.025f, {1, 1, 1, 0.7f});
             c.FillCircle(s * 0.5f, s * 0.5f, s * 0.17f, {0.5f, 0.85f, 0.45f, 1});
             c.FillCircle(s * 0.44f, s * 0.45f, s * 0.04f, kShade);
             // About 0.31 from the centre, so it sits on the ring of radius 0.3 and must be drawn
             // after it.
             c.FillCircle(s * 0.78f, s * 0.36f, s * 0.06f, {1, 0.95f, 0.8f, 1});
         }},
    };
}

}  // namespace

void MakeGameIconArt(RenderDevice& device, float density) {
    // A density of 1.5 gives 192 pixels; very small densities stop at 16.
    int side = Px(density, 128, 16);
    float s = static_cast<float>(side);
    for (const Icon& icon : GameIcons()) {
        // A fresh canvas per icon keeps one game's shapes out of the next; the upload comes last,
        // once all drawing is done.
        Canvas c(side, side);
        Tile(c, s, icon.top, icon.bottom);
        icon.draw(c, s);
        AddSprite(device, icon.sprite, c);
    }
}

}  // namespace velk

// The screens' art, painted in art units (one per UI unit) at the size it is shown: raised
// surfaces and panels, the coin, the icons, the logo, the help pages' pictures and the promotional
// icons.
#include <cmath>
#include <string>

#include "app/art/Art.h"
#include "app/art/Paint.h"
#include "app/art/Palette.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"

namespace velk {
namespace {

// A raised surface: body, a darker lip at the bottom, a soft light across the top.
void RaisedBody(Pen& p, float w, float h, float r, Color body) {
    // The full-height shape goes down first and the body then covers all but its last 5 units, so
    // the lip is what stays visible of the darker layer. Swapping the two would hide the body.
    p.RoundRect(0, 0, w, h, r, Shade(body, 0.62f));
    p.RoundRect(0, 0, w, h - 5, r, body);
    // The light is inset 4 units from each side and covers half of the body's height. With h = 96
    // the body is 91 high and the light 45.5.
    p.RoundRect(4, 3, w - 8, (h - 5) * 0.5f, r - 3, WithAlpha({1, 1, 1, 1}, 0.16f));
}

void MakeSurfaces(RenderDevice& d, float k) {
    // Buttons are white and tinted by their widget; corners keep their shape when sliced.
    MakeSprite(d, "ui_btn", k, 96, 96, [](Pen& p) { RaisedBody(p, 96, 96, 30, {1, 1, 1, 1}); });
    // A round button cannot use RaisedBody, so the same three layers are built from circles.
    MakeSprite(d, "ui_round", k, 112, 112, [](Pen& p) {
        p.Circle(56, 58, 54, {0.62f, 0.62f, 0.62f, 1});
        // The face sits 4 units above the shadow disc of equal radius: it spans 0 to 108 and the
        // shadow 4 to 112, which leaves a 4-unit crescent at the bottom and just fills the square.
        p.Circle(56, 54, 54, {1, 1, 1, 1});
        // The light stays within the face: its centre is 18 units higher, and 18 + 34 = 52 is less
        // than the radius of 54.
        p.Circle(56, 36, 34, WithAlpha({1, 1, 1, 1}, 0.14f));
    });
    MakeSprite(d, "ui_panel", k, 128, 128, [](Pen& p) {
        // The border is a larger shape with the fill laid over it. The inset of 3 is taken off the
        // radius too (40 - 3 = 37), so the border is as wide round the corners as along the sides.
        p.RoundRect(0, 0, 128, 128, 40, {0.25f, 0.31f, 0.56f, 1});
        p.RoundRect(3, 3, 122, 122, 37, {0.085f, 0.105f, 0.205f, 1});
        // Both glints are centred on the panel's corner centres, 40 units in from each edge, so
        // they run parallel to the border. Angles grow clockwise from the right because y points
        // down: 270 is straight up.
        p.Arc(40, 40, 34, 2, 200, 270, WithAlpha({1, 1, 1, 1}, 0.10f));
        p.Arc(88, 40, 34, 2, 270, 340, WithAlpha({1, 1, 1, 1}, 0.10f));
    });
    MakeSprite(d, "ui_card", k, 96, 96, [](Pen& p) {
        p.RoundRect(0, 0, 96, 96, 26, {0.13f, 0.16f, 0.30f, 1});
        p.RoundRect(2, 2, 92, 92, 24, {0.105f, 0.13f, 0.25f, 1});
    });
    MakeSprite(d, "ui_pill", k, 64, 64, [](Pen& p) {
        // The radius is half the side, so the unsliced sprite is a full circle and its left and
        // right halves serve as the ends of a longer pill.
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
        Canvas c(8, Px(k, 256, 2));
        // The gradient changes only from top to bottom, so a strip 8 pixels wide is enough. It is
        // painted in the canvas's own pixels, without a Pen, and therefore ends at c.Height() and
        // not at 256: the darkest colour lands on the bottom edge at any scale.
        c.LinearGradient(0, 0, 0, float(c.Height()), {0.075f, 0.095f, 0.21f, 1}, {0.02f, 0.025f, 0.055f, 1});
        AddSprite(d, "bg_screen", c);
    }
    MakeSprite(d, "deco_block", k, 96, 96, [](Pen& p) {
        p.RoundRectOutline(0, 0, 96, 96, 24, 6, {1, 1, 1, 1});
        // Inset by 14 on every side (14 + 68 + 14 = 96) and only a quarter opaque, so the filling
        // stays fainter than the outline.
        p.RoundRect(14, 14, 68, 68, 14, {1, 1, 1, 0.25f});
    });
    // A lit outline laid over a button (the language in use).
    MakeSprite(d, "ui_frame", k, 96, 96, [](Pen& p) { p.RoundRectOutline(0, 0, 96, 96, 30, 5, {1, 1, 1, 1}); });
    // The radius of 10 in a square of 24 leaves 2 clear units around the dot for its soft edge.
    MakeSprite(d, "ui_dot", k, 24, 24, [](Pen& p) { p.Circle(12, 12, 10, {1, 1, 1, 1}); });
    // The radius is half the height, which makes both ends semicircles.
    MakeSprite(d, "ui_line", k, 64, 8, [](Pen& p) { p.RoundRect(0, 0, 64, 8, 4, {1, 1, 1, 1}); });
}

void MakeCoin(RenderDevice& d, float k) {
    MakeSprite(d, "coin", k, 64, 64, [](Pen& p) {
        // The rim is a disc of the same size as the face but 2.5 units lower, so it shows only
        // along the bottom. It ends at 62.5, still inside the 64 units.
        p.Circle(32, 33.5f, 29, {0.70f, 0.42f, 0.05f, 1});
        p.Circle(32, 31, 29, {1.0f, 0.78f, 0.22f, 1});
        p.RingShape(32, 31, 21, 3.5f, {0.86f, 0.55f, 0.08f, 1});
        p.Polygon({{32, 18}, {41, 31}, {32, 44}, {23, 31}}, {1.0f, 0.93f, 0.62f, 1});
        // A short glint at the upper left, at radius 25: outside the ring at 21 and inside the
        // coin's edge at 29.
        p.Arc(32, 31, 25, 3, 200, 250, WithAlpha({1, 1, 1, 1}, 0.7f));
    });
}

// Icons: white on clear, 96 units square, strokes of about 9 units.
void MakeIcons(RenderDevice& d, float k) {
    // The painters below capture this and other locals by reference, so they are valid only while
    // this function runs and must not be kept for later.
    const Color w{1, 1, 1, 1};
    constexpr float S = 96;
    MakeSprite(d, "icon_pause", k, S, S, [&](Pen& p) {
        // The bars span 26 to 41 and 55 to 70, which leaves 26 units clear on both sides and a gap
        // of 14.
        p.RoundRect(26, 22, 15, 52, 5, w);
        p.RoundRect(55, 22, 15, 52, 5, w);
    });
    // The triangle's box lies right of the middle on purpose: its centre of mass is at x = (32 +
    // 76 + 32) / 3, about 47, so it looks centred in a round button.
    MakeSprite(d, "icon_play", k, S, S, [&](Pen& p) { p.Polygon({{32, 20}, {76, 48}, {32, 76}}, w); });
    MakeSprite(d, "icon_home", k, S, S, [&](Pen& p) {
        // One concave outline, clockwise from the ridge. The eaves reach 10 units past the walls,
        // and the points from (56, 78) to (40, 78) step up and back to leave the doorway clear.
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
    MakeSprite(d, "icon_check", k, S, S, [&](Pen& p) {
        p.Line(24, 50, 42, 68, 11, w);
        p.Line(42, 68, 74, 30, 11, w);
    });
    MakeSprite(d, "icon_help", k, S, S, [&](Pen& p) {
        // The end is written as 405 (360 + 45) so that the arc sweeps forward over the top through
        // 225 degrees. It stops near (58.6, 46.6), which is where the next line takes over to form
        // the hook.
        p.Arc(48, 36, 15, 9, 180, 405, w);
        p.Line(57.5f, 47.5f, 48, 56, 9, w);
        p.Line(48, 56, 48, 60, 9, w);
        p.Circle(48, 75, 6, w);
    });
    MakeSprite(d, "icon_gear", k, S, S, [&](Pen& p) {
        for (int i = 0; i < 8; ++i) {
            float a = i * 45 * kDegToRad;
            // Each tooth is a short thick line pointing outwards from radius 22 to 34. For i = 1
            // the angle is 45 degrees and the line runs from about (63.6, 63.6) to (72, 72).
            p.Line(48 + 22 * std::cos(a), 48 + 22 * std::sin(a), 48 + 34 * std::cos(a), 48 + 34 * std::sin(a),
                   13, w);
        }
        p.RingShape(48, 48, 20, 14, w);
    });
    MakeSprite(d, "icon_speed", k, S, S, [&](Pen& p) {
        // The first triangle's tip touches the second one's base at x = 48, so the pair spans 18
        // to 78 and is centred.
        p.Polygon({{18, 24}, {48, 48}, {18, 72}}, w);
        p.Polygon({{48, 24}, {78, 48}, {48, 72}}, w);
    });
    MakeSprite(d, "icon_damage", k, S, S, [&](Pen& p) {
        p.Polygon({{56, 10}, {24, 54}, {44, 54}, {38, 86}, {72, 40}, {52, 40}}, w);
    });
    MakeSprite(d, "icon_colour", k, S, S, [&](Pen& p) {
        // The quarters go clockwise from the upper left. The ring comes last so that it covers
        // their outer edge.
        p.Pie(48, 48, 34, 180, 270, palette::kCyan);
        p.Pie(48, 48, 34, 270, 360, palette::kPink);
        p.Pie(48, 48, 34, 0, 90, palette::kYellow);
        p.Pie(48, 48, 34, 90, 180, palette::kGreen);
        p.RingShape(48, 48, 34, 4, w);
    });
    MakeSprite(d, "icon_retry", k, S, S, [&](Pen& p) {
        // The arc covers 280 degrees and leaves a gap at the upper right. The arrowhead's base
        // lies over the arc's end at -30 degrees, near (68.8, 38), and its tip points up into the
        // gap.
        p.Arc(48, 50, 24, 9, -30, 250, w);
        p.Polygon({{64, 14}, {74, 38}, {50, 36}}, w);
    });
    MakeSprite(d, "icon_globe", k, S, S, [&](Pen& p) {
        p.RingShape(48, 48, 32, 7, w);
        // The meridian is an ellipse, which the Pen calls used here do not offer, so it is given
        // as a function of distance: -3 on the ellipse and 0 at the stroke's edge. At y = 48 the
        // ellipse passes x = 62 and the edge is at x = 65, a stroke 6 wide. The box cuts off the
        // thicker poles, where the globe's ring runs.
        p.Shade(30, 14, 66, 82, w, [](float x, float y) {
            float dx = (x - 48) / 14, dy = (y - 48) / 32;
            return std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * 14 - 3;
        });
        p.Line(17, 48, 79, 48, 6, w);
        p.Line(48, 17, 48, 79, 6, w);
    });
    MakeSprite(d, "icon_sound", k, S, S, [&](Pen& p) {
        p.Polygon({{14, 38}, {30, 38}, {50, 20}, {50, 76}, {30, 58}, {14, 58}}, w);
        // Both waves share the centre (50, 48), the middle of the horn's mouth, so they spread
        // evenly to the right.
        p.Arc(50, 48, 16, 7, -50, 50, w);
        p.Arc(50, 48, 30, 7, -50, 50, w);
    });
    MakeSprite(d, "icon_guide", k, S, S, [&](Pen& p) {
        p.Circle(24, 76, 11, w);
        for (int i = 0; i < 4; ++i) {
            // t runs along the line from the ball at (24, 76) towards (80, 16). The first dash
            // covers 0.22 to 0.32 and starts about 18 units from the ball's centre, clear of its
            // radius of 11; the last ends at 0.92.
            float t0 = 0.22f + i * 0.2f, t1 = t0 + 0.1f;
            p.Line(24 + 56 * t0, 76 - 60 * t0, 24 + 56 * t1, 76 - 60 * t1, 8, w);
        }
    });
    MakeSprite(d, "icon_cloud", k, S, S, [&](Pen& p) {
        p.Circle(36, 52, 16, w);
        p.Circle(56, 44, 20, w);
        p.Circle(70, 56, 12, w);
        // The bar flattens the underside. It spans x 20 to 82, the outer edges of the left and
        // right puffs, and ends at y = 68, where both of them reach their lowest point.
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
        // The sweep of 290 degrees leaves a gap of 70 centred on the top, and the upright stroke
        // passes through it.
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
        // The lens starts at x = 62, two units inside the body's right edge at 64, so no seam
        // shows between them.
        p.Polygon({{62, 44}, {84, 30}, {84, 66}, {62, 52}}, w);
    });
    MakeSprite(d, "icon_star", k, S, S, [&](Pen& p) {
        float r1 = 36, r2 = 15;
        Vector2 v[10];
        for (int i = 0; i < 10; ++i) {
            // Ten corners 36 degrees apart, starting at the top, alternate between the outer and
            // the inner radius. i = 0 gives (48, 14) and i = 1 about (56.8, 37.9). The centre is
            // at y = 50 because a star reaches less far down than up.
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
            // Size and opacity grow round the circle, from radius 4 at 0.25 to 10.3 at 0.95, so
            // the sprite seems to trail a tail when it is turned. Neighbouring centres are about
            // 23 units apart, so even the largest dots do not touch.
            p.Circle(48 + 30 * std::cos(a), 48 + 30 * std::sin(a), 4 + i * 0.9f,
                     WithAlpha(w, 0.25f + i * 0.1f));
        }
    });
}

// One glossy block cell of the logo and the illustrations.
void BlockCell(Pen& p, float x, float y, float s, Color col) {
    // Everything is a fraction of s, so a cell looks the same at any size. At s = 24 the corner
    // radius is 5.76 and the darker lip 1.92 units.
    float r = s * 0.24f;
    p.RoundRect(x, y, s, s, r, Shade(col, 0.55f));
    p.RoundRect(x, y, s, s - s * 0.08f, r, col);
    p.RoundRect(x + s * 0.14f, y + s * 0.1f, s * 0.72f, s * 0.3f, r * 0.6f, WithAlpha({1, 1, 1, 1}, 0.3f));
}

// "VELK" in block letters, one block colour per letter.
void MakeLogo(RenderDevice& d, float k) {
    // All five rows of a letter must be equally long: the column count is read from the first row
    // alone, and a shorter row would be read past its end.
    static const char* kLetters[4][5] = {
        {"X...X", "X...X", "X...X", ".X.X.", "..X.."},
        {"XXXX", "X...", "XXX.", "X...", "XXXX"},
        {"X...", "X...", "X...", "X...", "XXXX"},
        {"X..X", "X.X.", "XX..", "X.X.", "X..X"},
    };
    const Color colours[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
    constexpr float cell = 24, pitch = 28, pad = 8;
    float width = 0;
    // Each letter takes its columns plus one empty column. Here that is (5 + 4 + 4 + 4 + 4) * 28 =
    // 588; the next statement adds both margins and takes off the gap after the last letter,
    // giving 576.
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
            // Must advance by the same amount as the width sum above, or the last letter would not
            // fit the sprite.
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
        // Nine dashes, each 0.06 of the way long and starting every 1/9. The first lies almost
        // wholly under the ball, which is painted after the guide for that reason.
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
        // Laid along the middle of the floor bar (y 266 to 270) and one unit thicker, so the bar
        // is covered.
        p.Line(20, H - 32, W - 20, H - 32, 5, WithAlpha(palette::kPink, 0.9f));
        // Even blocks are violet at y = 60 and odd ones green at y = 130. The last one ends at x =
        // 40 + 4 * 72 + 62 = 390, inside the 420 units.
        for (int i = 0; i < 5; ++i)
            BlockCell(p, 40 + i * 72, 60 + (i % 2) * 70, 62, i % 2 ? palette::kGreen : palette::kViolet);
        for (int i = 0; i < 3; ++i) p.Circle(120 + i * 70, 215 - i * 6, 10, {1, 1, 1, 1});
    });
    MakeSprite(d, "help_colours", k, W, H, [&](Pen& p) {
        floor(p);
        const Color cols[4] = {palette::kCyan, palette::kPink, palette::kYellow, palette::kGreen};
        for (int i = 0; i < 4; ++i) {
            // Block 1 has the pink of the ball below it and is dimmed, so it stands apart from the
            // other three.
            Color c = i == 1 ? WithAlpha(Shade(cols[i], 0.6f), 0.35f) : cols[i];
            BlockCell(p, 40 + i * 90, 70, 72, c);
        }
        p.Circle(160, 240, 14, palette::kPink);
        // Starts at the top of the ball (240 - 14) and stops at 160, 18 units short of the blocks'
        // lower edge at 142.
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
        // The beams cross at (285, 110), the middle of the row's beam, and the ball is centred
        // there on top of both.
        p.RoundRect(275, 20, 20, 230, 10, WithAlpha(palette::kYellow, 0.45f));
        p.Circle(285, 110, 18, {1, 1, 1, 1});
    });
}

// The ball shop's icon on the lobby's promotional panels (the sibling games bring their own).
void MakePromoArt(RenderDevice& d, float k) {
    MakeSprite(d, "promo_balls", k, 120, 120, [](Pen& p) {
        p.RoundRect(0, 0, 120, 120, 30, {0.12f, 0.36f, 0.62f, 1});
        p.RoundRect(0, 0, 120, 60, 30, WithAlpha({1, 1, 1, 1}, 0.08f));
        // The three centres are about 36 units apart with radii of 16, which leaves a similar
        // small gap between each pair.
        p.Circle(42, 48, 16, palette::kCyan);
        p.Circle(78, 48, 16, palette::kPink);
        p.Circle(60, 80, 16, palette::kYellow);
    });
}

}  // namespace

// The scale is worked out once, so all the sprites made here share it. Each helper paints its own
// sprites from scratch and uses nothing that another has made.
void MakeScreensArt(RenderDevice& device, float density) {
    const float k = ArtScale(density);
    MakeSurfaces(device, k);
    MakeCoin(device, k);
    MakeIcons(device, k);
    MakeLogo(device, k);
    MakeHelpArt(device, k);
    MakePromoArt(device, k);
}

}  // namespace velk

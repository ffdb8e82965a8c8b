// Drawing on the offscreen, window and null devices, checked by reading pixels back.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/RenderDevice.h"
#include "testkit/CountingNew.h"

namespace velk {
namespace {

// Two and a half steps of an 8-bit channel: a byte that is off by 2 passes and one off by 3 fails,
// which leaves room for rounding and nothing more.
constexpr float kTol = 2.5f / 255.0f;

// Collects error lines so tests can see that bad input was reported.
class LogCapture {
  public:
    // The sink holds a pointer to this object, so a capture must stay where it was built for as
    // long as the sink is set. Lines below error level are dropped, which lets tests count errors
    // exactly.
    LogCapture() {
        SetLogSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    // Without this the logger would go on writing into a destroyed vector. It sets no sink at all
    // instead of putting back an earlier one, so captures are used one at a time and not nested.
    ~LogCapture() { SetLogSink(nullptr); }
    std::vector<std::string> errors;
};

// Callers pass data() of the returned temporary, which lives until the end of the full expression,
// so the pixels hold through the CreateTexture call and are gone right after it.
std::vector<uint32_t> Solid(int w, int h, Color c) {
    return std::vector<uint32_t>(size_t(w * h), PackColor(c));
}

// GoogleTest builds a new fixture for each test, so textures, clip and frame statistics start
// fresh. Tests that expect a freed slot to be reused, or exact error counts, rely on that.
class Offscreen : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use the device
    // and the white texture without checking them again.
    void SetUp() override {
        device = RenderDevice::CreateOffscreen(64, 64);
        ASSERT_NE(device, nullptr);
        white = device->CreateTexture(4, 4, Solid(4, 4, {1, 1, 1, 1}).data(), false);
        ASSERT_TRUE(white);
    }

    // A failed read fails the test and returns -1 in each channel. That value would slip through
    // the "less than 0.1" checks, which is why the read is expected here and not left to the
    // caller.
    Color At(int x, int y) {
        Color c{-1, -1, -1, -1};
        EXPECT_TRUE(device->ReadPixel(x, y, &c)) << x << "," << y;
        return c;
    }
    // The sum of the three colour channels, from 0 for black to 3 for white; alpha is left out.
    static float Brightness(Color c) { return c.r + c.g + c.b; }

    // cx and cy are the centre and w and h the full size, so Quad(t, 32, 32, 20, 10) covers x
    // 22..42 and y 27..37. Tests set angle, glow, blend and texture scale on the returned value.
    SpriteDraw Quad(TextureId texture, float cx, float cy, float w, float h, Color tint = {}) {
        SpriteDraw s;
        s.texture = texture;
        s.cx = cx;
        s.cy = cy;
        s.width = w;
        s.height = h;
        s.tint = tint;
        return s;
    }

    std::unique_ptr<RenderDevice> device;
    TextureId white;
};

// A failure is reported at these lines and not at the caller's, so the text in where is what tells
// one probe from another. EXPECT and not ASSERT, so that all four channels are reported.
void ExpectColor(Color actual, Color expected, const char* where) {
    EXPECT_NEAR(actual.r, expected.r, kTol) << where;
    EXPECT_NEAR(actual.g, expected.g, kTol) << where;
    EXPECT_NEAR(actual.b, expected.b, kTol) << where;
    EXPECT_NEAR(actual.a, expected.a, kTol) << where;
}

TEST_F(Offscreen, RedQuadCoversItsRectangleAndNothingElse) {
    const TextureId red = device->CreateTexture(2, 2, Solid(2, 2, {1, 0, 0, 1}).data(), false);
    device->BeginFrame({0, 0, 1, 1});
    device->Draw(Quad(red, 32, 32, 20, 10));  // x 22..42, y 27..37
    device->EndFrame();
    // The inside probes sit at most one pixel from the edges and the outside ones within a few
    // pixels, so a quad shifted or resized by a few pixels fails.
    ExpectColor(At(32, 32), {1, 0, 0, 1}, "centre");
    ExpectColor(At(23, 28), {1, 0, 0, 1}, "inside top-left");
    ExpectColor(At(41, 36), {1, 0, 0, 1}, "inside bottom-right");
    ExpectColor(At(20, 32), {0, 0, 1, 1}, "left of it");
    ExpectColor(At(32, 25), {0, 0, 1, 1}, "above it");
    ExpectColor(At(44, 39), {0, 0, 1, 1}, "below right");
    EXPECT_EQ(device->LastFrameStats().sprites, 1);
}

// The first frame is white all over and the second draws nothing, so any pixel that survived the
// clear would show as white.
TEST_F(Offscreen, BeginFrameClearsThePreviousFrame) {
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(Quad(white, 32, 32, 64, 64));
    device->EndFrame();
    device->BeginFrame({0, 1, 0, 1});
    device->EndFrame();
    ExpectColor(At(10, 10), {0, 1, 0, 1}, "cleared");
}

TEST_F(Offscreen, TintMultipliesAndAlphaBlendsOverWhatIsThere) {
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(Quad(white, 16, 32, 16, 16, {0.2f, 0.6f, 1.0f, 1.0f}));
    device->Draw(Quad(white, 48, 32, 16, 16, {1, 1, 1, 0.5f}));
    device->EndFrame();
    ExpectColor(At(16, 32), {0.2f, 0.6f, 1.0f, 1}, "tinted");
    // White at half alpha over black gives 1 * 0.5 + 0 * 0.5 = 0.5. The wider tolerance of 0.02 is
    // about five byte steps.
    const Color half = At(48, 32);
    EXPECT_NEAR(half.r, 0.5f, 0.02f);
    EXPECT_NEAR(half.g, 0.5f, 0.02f);
}

TEST_F(Offscreen, AdditiveBlendAddsColours) {
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(Quad(white, 32, 32, 20, 20, {1, 0, 0, 1}));
    // With the default blend this opaque green would replace the red; only adding keeps both
    // channels full.
    SpriteDraw green = Quad(white, 32, 32, 20, 20, {0, 1, 0, 1});
    green.blend = BlendMode::Additive;
    device->Draw(green);
    device->EndFrame();
    ExpectColor(At(32, 32), {1, 1, 0, 1}, "red + green");
}

TEST_F(Offscreen, RotationIsCounterClockwiseOnScreen) {
    // Left half red, right half green; turned a quarter counter-clockwise the left half ends at the bottom.
    std::vector<uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            pixels[size_t(y * 4 + x)] = PackColor(x < 2 ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1});
    }
    const TextureId split = device->CreateTexture(4, 4, pixels.data(), false);
    // Unturned, the quad covers x 12..52 and y 28..36; after the quarter turn it covers x 28..36
    // and y 12..52. So (42, 32) is inside before the turn and outside after it.
    SpriteDraw s = Quad(split, 32, 32, 40, 8);
    s.angleDegrees = 90;
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(s);
    device->EndFrame();
    ExpectColor(At(32, 45), {1, 0, 0, 1}, "below the centre");
    ExpectColor(At(32, 19), {0, 1, 0, 1}, "above the centre");
    ExpectColor(At(42, 32), {0, 0, 0, 1}, "the quad no longer reaches sideways");
}

TEST_F(Offscreen, GlowBrightensMoreTheStrongerItIs) {
    // Red is already full here, so the glow can show only in green and blue. The plain sum is (255
    // + 22 + 104) / 255, about 1.49 out of 3, which leaves room for both steps of 0.2.
    const Color blockColour = ColorFromBytes(255, 22, 104);
    float measured[3];
    const float glows[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SpriteDraw s = Quad(white, 32, 32, 30, 30, blockColour);
        s.glow = glows[i];
        device->BeginFrame({0, 0, 0, 1});
        device->Draw(s);
        device->EndFrame();
        measured[i] = Brightness(At(32, 32));
    }
    EXPECT_NEAR(measured[0], Brightness(blockColour), 0.02f) << "glow 0 draws plain";
    EXPECT_GT(measured[1], measured[0] + 0.2f);
    EXPECT_GT(measured[2], measured[1] + 0.2f);
}

TEST_F(Offscreen, GlowStaysInsideTheSpriteShape) {
    SpriteDraw s = Quad(white, 32, 32, 10, 10, {0.3f, 0.3f, 0.3f, 1});
    s.glow = 2.0f;
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(s);
    device->EndFrame();
    // The plain grey sums to 0.9, so passing 1.5 takes the glow. The quad ends at y 37, and the
    // probe at y 45 would catch light spilling eight pixels past it.
    EXPECT_GT(Brightness(At(32, 32)), 1.5f);
    ExpectColor(At(32, 45), {0, 0, 0, 1}, "outside");
}

// A texture of two columns: left opaque white, right transparent.
TextureId HalfTexture(RenderDevice& device, bool repeat) {
    // The clear half is white with zero alpha and not black, so filtering between the halves
    // changes only the alpha and brings in no dark fringe.
    std::vector<uint32_t> pixels(8 * 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x)
            pixels[size_t(y * 8 + x)] = PackColor(x < 4 ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0});
    }
    return device.CreateTexture(8, 2, pixels.data(), repeat);
}

TEST_F(Offscreen, RepeatingSpriteTilesItsTexture) {
    const TextureId half = HalfTexture(*device, true);
    SpriteDraw s = Quad(half, 32, 32, 64, 8);
    s.uvScaleX = 4;  // four periods of 16 pixels: white on 0..8, 16..24, ...
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(s);
    device->EndFrame();
    for (int period = 0; period < 4; ++period) {
        // Offsets 4 and 12 are the middles of the 8-pixel dash and the 8-pixel gap, away from the
        // filtered borders between them.
        EXPECT_GT(At(period * 16 + 4, 32).r, 0.9f) << "dash of period " << period;
        EXPECT_LT(At(period * 16 + 12, 32).r, 0.1f) << "gap of period " << period;
    }
}

TEST_F(Offscreen, OffsetShiftsATiledTextureAndWrapsAnyDistance) {
    const TextureId half = HalfTexture(*device, true);
    // All three offsets have the same fractional part: 1000.5 - 1000 = 0.5 and -3.5 - (-4) = 0.5.
    // They must give the same picture, so whole periods drop out for large and for negative
    // distances alike.
    for (float offset : {0.5f, 1000.5f, -3.5f}) {
        SpriteDraw s = Quad(half, 32, 32, 64, 8);
        s.uvScaleX = 4;
        s.uvOffsetX = offset;  // half a period: gaps and dashes trade places
        device->BeginFrame({0, 0, 0, 1});
        device->Draw(s);
        device->EndFrame();
        EXPECT_LT(At(4, 32).r, 0.1f) << "offset " << offset;
        EXPECT_GT(At(12, 32).r, 0.9f) << "offset " << offset;
    }
}

TEST_F(Offscreen, TextureWithoutRepeatStretchesItsEdgeInsteadOfTiling) {
    const TextureId half = HalfTexture(*device, false);
    SpriteDraw s = Quad(half, 32, 32, 64, 8);
    s.uvScaleX = 4;  // only the first quarter shows the texture; the rest is its last column (clear)
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(s);
    device->EndFrame();
    // Pixel 4 has its centre at 4.5 / 64 * 4 = 0.28 of the texture, in the white half, and pixel
    // 12 is at 0.78, in the clear half. Pixel 20 is at 1.28: tiling would wrap that to 0.28 and
    // draw white, while holding the edge gives the clear last column.
    EXPECT_GT(At(4, 32).r, 0.9f);
    EXPECT_LT(At(12, 32).r, 0.1f);
    EXPECT_LT(At(20, 32).r, 0.1f) << "no second dash";
}

TEST_F(Offscreen, SolidQuadWithoutTexture) {
    device->BeginFrame({0, 0, 0, 1});
    // An empty texture id is valid input for a sprite and fills the rectangle with the tint,
    // unlike the id of a destroyed texture, which draws nothing and logs an error.
    device->Draw(Quad({}, 32, 32, 10, 10, {0, 1, 1, 1}));
    device->EndFrame();
    ExpectColor(At(32, 32), {0, 1, 1, 1}, "solid");
}

TEST_F(Offscreen, ThickPolylineCoversItsWidthAndItsJoint) {
    // At width 6 the first leg covers y 17..23 and the second x 47..53, three pixels to each side
    // of the line. The black probes at y 25 and x 45 lie just outside those bands.
    const float xy[] = {8, 20, 50, 20, 50, 60};  // right, then down
    device->BeginFrame({0, 0, 0, 1});
    device->DrawPolyline(xy, 3, 6, {1, 1, 0, 1});
    device->EndFrame();
    ExpectColor(At(30, 20), {1, 1, 0, 1}, "on the first leg");
    ExpectColor(At(30, 18), {1, 1, 0, 1}, "inside its width");
    ExpectColor(At(30, 25), {0, 0, 0, 1}, "outside its width");
    ExpectColor(At(52, 22), {1, 1, 0, 1}, "the mitred corner");
    ExpectColor(At(50, 40), {1, 1, 0, 1}, "on the second leg");
    ExpectColor(At(45, 40), {0, 0, 0, 1}, "beside the second leg");
    EXPECT_EQ(device->LastFrameStats().polylines, 1);
}

TEST_F(Offscreen, DashedPolylineRepeatsAndScrollsWithItsOffset) {
    const TextureId half = HalfTexture(*device, true);
    const float xy[] = {0, 32, 32, 32, 64, 32};  // two segments, 64 long
    auto draw = [&](float offset) {
        device->BeginFrame({0, 0, 0, 1});
        // The last argument counts periods over the whole line and not per segment: 64 / 8 = 8
        // pixels, 4 of dash and 4 of gap. Counted per segment, a period would be 4 pixels and the
        // probe at x 2 would fall in a gap.
        device->DrawPolyline(xy, 3, 8, {1, 1, 1, 1}, half, offset, 8);  // 8 periods of 8 pixels
        device->EndFrame();
    };
    draw(0);
    for (int period = 0; period < 8; ++period) {
        EXPECT_GT(At(period * 8 + 2, 32).r, 0.9f) << "dash " << period;
        EXPECT_LT(At(period * 8 + 6, 32).r, 0.1f) << "gap " << period;
    }
    // The offset is in periods, not pixels: 0.5 moves the pattern by 4 pixels, so each dash probe
    // now lands in a gap and each gap probe on a dash.
    draw(0.5f);
    for (int period = 0; period < 8; ++period) {
        EXPECT_LT(At(period * 8 + 2, 32).r, 0.1f) << "scrolled gap " << period;
        EXPECT_GT(At(period * 8 + 6, 32).r, 0.9f) << "scrolled dash " << period;
    }
}

TEST_F(Offscreen, DashedPolylineAtNaturalScaleRepeatsAtTheTextureAspect) {
    const TextureId half = HalfTexture(*device, true);  // 8x2: at width 4 one period is 16 pixels
    const float xy[] = {0, 32, 64, 32};
    device->BeginFrame({0, 0, 0, 1});
    // A period count of 0 asks for the texture's own proportions. Its height of 2 is stretched to
    // the line width of 4, a factor of 2, so its length of 8 becomes 16 pixels: dash on 0..8, gap
    // on 8..16, the next dash from 16.
    device->DrawPolyline(xy, 2, 4, {1, 1, 1, 1}, half, 0, 0);
    device->EndFrame();
    EXPECT_GT(At(4, 32).r, 0.9f);
    EXPECT_LT(At(12, 32).r, 0.1f);
    EXPECT_GT(At(20, 32).r, 0.9f);
}

TEST_F(Offscreen, GeometryInterpolatesVertexColours) {
    // Both left corners are red and both right ones blue, so the colour depends on x alone and the
    // result does not hang on which diagonal splits the quad.
    const Vertex v[] = {{0, 0, 1, 0, 0, 1}, {64, 0, 0, 0, 1, 1}, {64, 64, 0, 0, 1, 1}, {0, 64, 1, 0, 0, 1}};
    const int idx[] = {0, 1, 2, 0, 2, 3};
    device->BeginFrame({0, 0, 0, 1});
    device->DrawGeometry({}, v, 4, idx, 6);
    device->EndFrame();
    const Color left = At(2, 32), middle = At(32, 32), right = At(61, 32);
    EXPECT_GT(left.r, 0.9f);
    EXPECT_GT(right.b, 0.9f);
    EXPECT_NEAR(middle.r, 0.5f, 0.08f);
    EXPECT_NEAR(middle.b, 0.5f, 0.08f);
    EXPECT_EQ(device->LastFrameStats().geometries, 1);
}

TEST_F(Offscreen, GeometryWithBadIndicesIsRejectedAndLogged) {
    LogCapture log;
    const Vertex v[] = {{0, 0}, {64, 0}, {64, 64}};
    // With three vertices the valid indices are 0 to 2, so 3 is one past the end. The other bad
    // calls pass a count that is no multiple of three, the last of them with null vertices too.
    const int outOfRange[] = {0, 1, 3};
    const int notTriples[] = {0, 1};
    device->BeginFrame({0, 0, 0, 1});
    device->DrawGeometry({}, v, 3, outOfRange, 3);
    device->DrawGeometry({}, v, 3, notTriples, 2);
    device->DrawGeometry({}, nullptr, 3, notTriples, 2);
    device->EndFrame();
    ExpectColor(At(60, 10), {0, 0, 0, 1}, "nothing drawn");
    // This asks for at least one error, not one per call, so the number of messages for bad
    // geometry stays open.
    EXPECT_FALSE(log.errors.empty());
}

TEST_F(Offscreen, ClipLimitsDrawingAndEmptyClipDrawsNothing) {
    device->BeginFrame({0, 0, 0, 1});
    device->SetClip(ClipRect{0, 0, 32, 64});
    device->Draw(Quad(white, 32, 32, 64, 64, {1, 0, 0, 1}));
    // An empty rectangle and no rectangle are different states: this one lets nothing through,
    // while std::nullopt below lifts the clip. If the two were confused, the green quad would
    // cover the red one.
    device->SetClip(ClipRect{0, 0, 0, 0});
    device->Draw(Quad(white, 32, 32, 64, 64, {0, 1, 0, 1}));
    device->SetClip(std::nullopt);
    device->Draw(Quad(white, 60, 60, 4, 4, {0, 0, 1, 1}));
    device->EndFrame();
    ExpectColor(At(10, 32), {1, 0, 0, 1}, "inside the clip");
    ExpectColor(At(40, 32), {0, 0, 0, 1}, "outside the clip");
    ExpectColor(At(60, 60), {0, 0, 1, 1}, "after the clip is lifted");
}

TEST_F(Offscreen, DestroyedTextureIdStaysDeadWhenItsSlotIsReused) {
    LogCapture log;
    const TextureId red = device->CreateTexture(2, 2, Solid(2, 2, {1, 0, 0, 1}).data(), false);
    device->DestroyTexture(red);
    const TextureId green = device->CreateTexture(2, 2, Solid(2, 2, {0, 1, 0, 1}).data(), false);
    EXPECT_EQ(green.index, red.index) << "the freed slot is reused";
    // The index is the same but the ids differ, so an id must carry more than its slot. That
    // difference is what keeps a stale id from drawing the texture that took over the slot.
    EXPECT_FALSE(green == red);
    EXPECT_FALSE(device->TextureSize(red, nullptr, nullptr));
    int w = 0, h = 0;
    EXPECT_TRUE(device->TextureSize(green, &w, &h));
    EXPECT_EQ(w, 2);
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(Quad(red, 32, 32, 20, 20));
    device->EndFrame();
    ExpectColor(At(32, 32), {0, 0, 0, 1}, "the dead id draws nothing");
    // Exactly one error, from the draw. The size query on the dead id above must therefore stay
    // silent, and a caller can use it to ask whether an id is still alive.
    EXPECT_EQ(log.errors.size(), 1u);
    device->DestroyTexture(red);  // twice is harmless
}

TEST_F(Offscreen, BadTextureSizesAreRefusedWithAnError) {
    LogCapture log;
    // Null pixels are legal, as the last check shows, so these refusals come from the sizes alone.
    // Each must log one error, no more and no less.
    EXPECT_FALSE(device->CreateTexture(0, 4, nullptr, false));
    EXPECT_FALSE(device->CreateTexture(4, -1, nullptr, false));
    EXPECT_FALSE(device->CreateTexture(RenderDevice::kMaxTextureSide + 1, 1, nullptr, false));
    EXPECT_EQ(log.errors.size(), 3u);
    EXPECT_TRUE(device->CreateTexture(3, 3, nullptr, false)) << "no pixels: a transparent texture";
}

TEST_F(Offscreen, NonFiniteInputIsIgnored) {
    LogCapture log;
    // NaN compares false with everything, so a test such as "is it outside the frame" lets it
    // through. Non-finite input needs a check of its own before it is turned into pixel positions.
    SpriteDraw s = Quad(white, NAN, 32, 10, 10);
    const float xy[] = {0, 0, INFINITY, 5};
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(s);
    device->DrawPolyline(xy, 2, 4, {});
    device->EndFrame();
    ExpectColor(At(32, 32), {0, 0, 0, 1}, "nothing");
    EXPECT_FALSE(log.errors.empty());
}

TEST_F(Offscreen, ReadPixelOutsideTheFrameFails) {
    Color c;
    EXPECT_FALSE(device->ReadPixel(-1, 0, &c));
    // Rows run from 0 to 63, so 64 is the first one outside. The last call names a valid pixel, so
    // only the null result pointer can make it fail.
    EXPECT_FALSE(device->ReadPixel(0, 64, &c));
    EXPECT_FALSE(device->ReadPixel(0, 0, nullptr));
}

TEST_F(Offscreen, ScreenshotIsAPngOfTheFrame) {
    const auto path =
        std::filesystem::temp_directory_path() / ("velk_shot_" + std::to_string(device->Serial()) + ".png");
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(Quad(white, 16, 16, 32, 32, {1, 0, 0, 1}));
    device->EndFrame();
    ASSERT_TRUE(device->SaveScreenshot(path.string()));
    SDL_Surface* image = IMG_Load(path.string().c_str());
    ASSERT_NE(image, nullptr) << IMG_GetError();
    EXPECT_EQ(image->w, 64);
    EXPECT_EQ(image->h, 64);
    // The loaded surface may have another layout, such as three bytes per pixel. This format gives
    // one 32-bit value per pixel with red in the lowest byte, which can be compared with PackRGBA
    // directly.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_ABGR8888, 0);
    ASSERT_NE(rgba, nullptr);
    const uint32_t* px = static_cast<const uint32_t*>(rgba->pixels);
    // pitch is the row length in bytes and may include padding, so it is divided by 4 to step in
    // pixels instead of using the width. The red quad covers 0..32 both ways: (8, 8) is inside it
    // and (48, 48) outside.
    EXPECT_EQ(px[8 * (rgba->pitch / 4) + 8], PackRGBA(255, 0, 0, 255));
    EXPECT_EQ(px[48 * (rgba->pitch / 4) + 48], PackRGBA(0, 0, 0, 255));
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(image);
    std::filesystem::remove(path);
}

TEST_F(Offscreen, ScreenshotToAnUnwritablePathFails) {
    // A finished frame comes first, so that the path is the only reason left for the save to fail.
    device->BeginFrame({0, 0, 0, 1});
    device->EndFrame();
    EXPECT_FALSE(device->SaveScreenshot("/nonexistent-folder/for/sure/shot.png"));
    EXPECT_FALSE(device->SaveScreenshot(""));
}

// Upright and quarter-turned sprites are blended straight into the frame; any other turn goes through
// SDL's own drawing. Both ways must give one picture: each case is drawn both ways and compared at
// points well inside the shapes, where a hair's turn moves nothing.
TEST_F(Offscreen, SpritesDrawnDirectlyMatchSdlsDrawingOfTheSameSprite) {
    // Four quadrants: red, green (top), blue, white (bottom), half transparent at the bottom right.
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Each quadrant looks different, so a wrong turn, a mirrored axis or swapped rows and
            // columns changes the colour at some probe.
            const Color c = y < 16 ? (x < 16 ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1})
                                   : (x < 16 ? Color{0, 0, 1, 1} : Color{1, 1, 1, 0.5f});
            pixels[size_t(y * 32 + x)] = PackColor(c);
        }
    }
    const TextureId quads = device->CreateTexture(32, 32, pixels.data(), false);
    struct Case {
        const char* name;
        float width, height, angle;
        Color tint;
        BlendMode blend;
        float glow;
    };
    // Drawing at 40 by 24 stretches the 32-pixel texture across and squeezes it down at once, and
    // unequal sides make a missed swap of width and height visible. Angles of 270 and -90 are the
    // same turn written in two ways.
    const Case cases[] = {
        {"native size", 32, 32, 0, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"grown", 40, 24, 0, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"shrunk", 20, 12, 0, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"a quarter turn", 40, 24, 90, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"a half turn", 40, 24, 180, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"three quarters", 40, 24, 270, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"turned back a quarter", 40, 24, -90, {1, 1, 1, 1}, BlendMode::Alpha, 0},
        {"tinted and faded", 40, 24, 0, {0.8f, 0.4f, 0.6f, 0.5f}, BlendMode::Alpha, 0},
        {"additive", 40, 24, 0, {0.5f, 0.7f, 0.3f, 0.8f}, BlendMode::Additive, 0},
        {"glowing", 40, 24, 0, {0.3f, 0.2f, 0.6f, 1}, BlendMode::Alpha, 0.6f},
        {"glowing past one pass", 40, 24, 0, {0.3f, 0.2f, 0.1f, 0.7f}, BlendMode::Additive, 2.5f},
    };
    // The ground is not black, so what lies beneath counts in the result: the half-clear white
    // quadrant at native size gives red 1 * 0.5 + 0.25 * 0.5 = 0.625. Its channels also differ,
    // which shows up swapped ones.
    const Color ground{0.25f, 0.3f, 0.2f, 1};
    for (const Case& c : cases) {
        auto draw = [&](float extraAngle) {
            SpriteDraw s = Quad(quads, 32, 32, c.width, c.height, c.tint);
            // The extra 0.4 degrees sends the same sprite the other way. At 20 pixels from the
            // centre it moves a point by only about 0.14 pixels, far less than the distance from a
            // probe to the nearest quadrant border.
            s.angleDegrees = c.angle + extraAngle;
            s.blend = c.blend;
            s.glow = c.glow;
            device->BeginFrame(ground);
            device->Draw(s);
            device->EndFrame();
            std::vector<Color> probes;
            // The centre of each quadrant of the shape as it stands on screen.
            const bool sideways = int(std::lround(c.angle / 90)) % 2 != 0;
            // The size of the shape on screen, with the sides swapped for odd quarter turns. For
            // 40 by 24 at 90 degrees it is 24 by 40, with probes at x 26 and 38 and y 22 and 42.
            // For -90 the remainder is -1, which is why the test is against 0 and not 1.
            const float bw = sideways ? c.height : c.width, bh = sideways ? c.width : c.height;
            for (float fy : {0.25f, 0.75f}) {
                for (float fx : {0.25f, 0.75f})
                    probes.push_back(At(int(32 - bw / 2 + fx * bw), int(32 - bh / 2 + fy * bh)));
            }
            // This probe must stay the last one pushed, since the check after the comparison reads
            // it with back(). For a shape 40 wide it lies at x 55, three pixels past the right
            // edge.
            probes.push_back(At(int(32 + bw / 2 + 3), 32));  // beside the shape
            return probes;
        };
        const std::vector<Color> direct = draw(0), throughSdl = draw(0.4f);
        for (size_t k = 0; k < direct.size(); ++k) {
            const std::string where = std::string(c.name) + ", probe " + std::to_string(k);
            // Bytes rounded differently, a few steps at most after several glow passes.
            EXPECT_NEAR(direct[k].r, throughSdl[k].r, 6.5f / 255) << where;
            EXPECT_NEAR(direct[k].g, throughSdl[k].g, 6.5f / 255) << where;
            EXPECT_NEAR(direct[k].b, throughSdl[k].b, 6.5f / 255) << where;
        }
        // The two ways agreeing would not show that both kept inside the shape, so the directly
        // drawn one is also held to the bare ground, with the tighter tolerance.
        ExpectColor(direct.back(), ground, (std::string(c.name) + ": nothing beside the shape").c_str());
    }
}

// Sprites drawn directly and lines and tiles drawn through SDL interleave in the order they are asked for.
TEST_F(Offscreen, DrawsTakingEitherPathKeepTheirOrder) {
    const TextureId tile = HalfTexture(*device, true);
    SpriteDraw tiled = Quad(tile, 32, 32, 64, 64, {1, 0, 0, 1});
    tiled.uvScaleX = 2;  // through SDL: white on x 0..16 and 32..48
    const float line[] = {0, 40, 64, 40};
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(tiled);
    device->Draw(Quad(white, 32, 32, 64, 16, {0, 1, 0, 1}));  // directly, over the tiles
    device->DrawPolyline(line, 2, 4, {0, 0, 1, 1});           // through SDL, over that
    device->Draw(Quad(white, 8, 40, 4, 4, {1, 1, 0, 1}));     // directly, over the line
    device->EndFrame();
    // The first probe sees a tile alone; each later one has something drawn earlier beneath it. If
    // either path held its draws back until the end of the frame, one of these would show the
    // colour underneath.
    ExpectColor(At(8, 10), {1, 0, 0, 1}, "a tile");
    ExpectColor(At(40, 32), {0, 1, 0, 1}, "the band over the tiles");
    ExpectColor(At(40, 40), {0, 0, 1, 1}, "the line over the band");
    ExpectColor(At(8, 40), {1, 1, 0, 1}, "the last quad over the line");
}

// A sprite drawn larger than its texture is kept as a copy at that size; a new texture in the same
// slot must not be drawn from the old one's copy.
TEST_F(Offscreen, CopiesAtDrawnSizeFollowTheirTexture) {
    const TextureId red = device->CreateTexture(2, 2, Solid(2, 2, {1, 0, 0, 1}).data(), false);
    // Drawn in two frames, so that a copy at 30 by 30 has been both made and used again before the
    // texture is destroyed.
    for (int frame = 0; frame < 2; ++frame) {
        device->BeginFrame({0, 0, 0, 1});
        device->Draw(Quad(red, 32, 32, 30, 30));
        device->EndFrame();
    }
    ExpectColor(At(32, 32), {1, 0, 0, 1}, "red, grown");
    device->DestroyTexture(red);
    const TextureId green = device->CreateTexture(2, 2, Solid(2, 2, {0, 1, 0, 1}).data(), false);
    // An ASSERT, because with a different slot the rest would pass without testing anything.
    ASSERT_EQ(green.index, red.index) << "the test needs the slot reused";
    device->BeginFrame({0, 0, 0, 1});
    device->Draw(Quad(green, 32, 32, 30, 30));
    device->Draw(Quad(green, 5, 5, 6, 6));  // another size of the same texture, in the same frame
    device->EndFrame();
    ExpectColor(At(32, 32), {0, 1, 0, 1}, "the new texture, grown");
    ExpectColor(At(5, 5), {0, 1, 0, 1}, "the new texture at a second size");
    // The 30-pixel quad covers 17..47, so row 48 is the first one below it and the second, smaller
    // size must not have changed that.
    ExpectColor(At(32, 48), {0, 0, 0, 1}, "the grown copy keeps its size");
}

// Trails are strips of triangles added onto the frame: a pixel on an edge two triangles share is
// covered by one of them, never both, or a bright seam would run along the strip. Clipped like sprites.
TEST_F(Offscreen, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    // A quarter leaves room to count: one cover adds 0.25 and two add 0.5, and only the fourth
    // reaches full. At full brightness a pixel covered twice would look the same as one covered
    // once.
    const float g = 0.25f;
    // A slanted quad cut along a diagonal that passes through pixel centres and between them.
    const Vertex v[] = {{3.5f, 2.5f, g, g, g, 1},
                        {60.5f, 9.5f, g, g, g, 1},
                        {55.5f, 61.5f, g, g, g, 1},
                        {8.2f, 50.7f, g, g, g, 1}};
    const int idx[] = {0, 1, 2, 0, 2, 3};
    for (bool clipped : {false, true}) {
        device->BeginFrame({0, 0, 0, 1});
        if (clipped) device->SetClip(ClipRect{0, 0, 32, 64});
        device->DrawGeometry({}, v, 4, idx, 6, BlendMode::Additive);
        device->EndFrame();
        int covered = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color c = At(x, y);
                // A pixel passes if it was added to once or not at all. ASSERT stops at the first
                // bad one, as a broken edge rule could otherwise report hundreds of the 4096
                // pixels.
                ASSERT_TRUE(c.r < 0.02f || std::fabs(c.r - g) < 0.02f)
                    << "pixel " << x << "," << y << " added " << c.r / g << " times";
                if (c.r > 0.02f) {
                    ++covered;
                    if (clipped) {
                        ASSERT_LT(x, 32) << "outside the clip";
                    }
                }
            }
        }
        // An empty frame would pass every check in the loop, so a minimum is needed. The quad's
        // area is about 2614 pixels, and the bounds lie well below the expected cover to leave the
        // exact edge rule open.
        EXPECT_GT(covered, clipped ? 600 : 1800);
    }
}

// Once the copies at drawn size are made, a frame of the same sprites allocates nothing, whichever
// way each is drawn.
TEST_F(Offscreen, ASteadyFrameAllocatesNothing) {
    const TextureId tile = HalfTexture(*device, true);
    const Vertex v[] = {{0, 0, 1, 0, 0, 1}, {64, 0, 0, 1, 0, 0.5f}, {32, 40, 0, 0, 1, 1}};
    const int idx[] = {0, 1, 2};
    // Whatever runs in here is charged to the device, so the frame must not allocate by itself:
    // the arrays are captured from outside and no strings or vectors are built.
    auto frame = [&] {
        device->BeginFrame({0, 0, 0, 1});
        for (int k = 0; k < 20; ++k) {
            SpriteDraw s = Quad(white, float(3 * k), 30, 12, 7, {1, 0.5f, 0.2f, 0.8f});
            // With 20 sprites the remainders by 3 and by 4 meet in all 12 pairs, so each of the
            // four turns is drawn with and without glow. The first sprites also stick out over the
            // left edge of the frame.
            s.angleDegrees = float(90 * (k % 4));
            s.glow = k % 3 == 0 ? 1.5f : 0.0f;
            s.blend = k % 2 ? BlendMode::Additive : BlendMode::Alpha;
            device->Draw(s);
        }
        device->Draw(Quad({}, 20, 20, 10, 10, {0, 1, 0, 0.5f}));
        SpriteDraw tiled = Quad(tile, 32, 50, 64, 8);
        tiled.uvScaleX = 3;
        device->Draw(tiled);
        device->SetClip(ClipRect{0, 0, 40, 40});
        device->DrawGeometry({}, v, 3, idx, 3, BlendMode::Additive);
        // The clip is lifted again so that the second frame starts from the same state as the
        // first and does the same work.
        device->SetClip(std::nullopt);
        device->EndFrame();
    };
    // The first frame pays for what is built once. The counter is read right before and right
    // after the second, with no test macro between, since those may allocate as well.
    frame();
    const long before = test::AllocationCount();
    frame();
    EXPECT_EQ(test::AllocationCount() - before, 0);
}

TEST(NullDevice, GivesTextureIdsAndCountsDrawsButHasNoPixels) {
    auto device = RenderDevice::CreateNull(720, 1280);
    EXPECT_EQ(device->Width(), 720);
    EXPECT_EQ(device->Height(), 1280);
    EXPECT_FALSE(device->DrawsPixels());
    const TextureId a = device->CreateTexture(10, 20, nullptr, true);
    const TextureId b = device->CreateTexture(5, 5, nullptr, false);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // Ids must differ while both textures live, and sizes are remembered without any pixels, so
    // code that lays things out by texture size works on this device too.
    EXPECT_FALSE(a == b);
    int w = 0, h = 0;
    EXPECT_TRUE(device->TextureSize(a, &w, &h));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
    device->DestroyTexture(a);
    EXPECT_FALSE(device->TextureSize(a, &w, &h));

    device->BeginFrame({});
    SpriteDraw s;
    s.texture = b;
    device->Draw(s);
    device->Draw(s);
    const float xy[] = {0, 0, 1, 1};
    device->DrawPolyline(xy, 2, 1, {});
    device->EndFrame();
    // Draws are counted although nothing is painted, so a test can check what was asked for
    // without a picture.
    EXPECT_EQ(device->LastFrameStats().sprites, 2);
    EXPECT_EQ(device->LastFrameStats().polylines, 1);
    Color c;
    // (0, 0) would be valid on a 720 by 1280 frame, so the read fails for lack of pixels and not
    // because of the position.
    EXPECT_FALSE(device->ReadPixel(0, 0, &c));
    EXPECT_FALSE(device->SaveScreenshot("unused.png"));
}

TEST(DeviceSerial, EveryDeviceHasItsOwn) {
    auto a = RenderDevice::CreateNull(4, 4);
    auto b = RenderDevice::CreateNull(4, 4);
    // Both devices are alive here, and null ones get a serial too.
    EXPECT_NE(a->Serial(), b->Serial());
}

// Under SDL's dummy video driver (as the tests run) a window can be made; it draws through its frame
// texture, which is what screenshots and ReadPixel read.
TEST(WindowDevice, DrawsIntoItsFrameAndReadsItBack) {
    auto device = RenderDevice::CreateWindow(48, 80, "test");
    if (!device) GTEST_SKIP() << "no video driver can make a window here";
    EXPECT_EQ(device->Width(), 48);
    EXPECT_EQ(device->Height(), 80);
    EXPECT_GT(device->PixelDensity(), 0.0f);
    const std::vector<uint32_t> red(4, PackRGBA(255, 0, 0, 255));
    const TextureId texture = device->CreateTexture(2, 2, red.data(), false);
    device->BeginFrame({0, 0, 0, 1});
    SpriteDraw s;
    s.texture = texture;
    s.cx = 24;
    s.cy = 20;
    s.width = 20;
    s.height = 20;
    device->Draw(s);
    device->EndFrame();
    Color c;
    // The quad covers x 14..34 and y 10..30. The first read is its centre; the second, at y 60, is
    // well below it and must still show the black of the clear.
    ASSERT_TRUE(device->ReadPixel(24, 20, &c));
    EXPECT_GT(c.r, 0.9f);
    ASSERT_TRUE(device->ReadPixel(24, 60, &c));
    EXPECT_LT(c.r, 0.1f);
    // Toggled after the reads so that a change of window size cannot disturb them. Nothing is
    // checked here beyond both calls returning.
    device->ToggleFullscreen();
    device->ToggleFullscreen();
}

TEST(WindowDevice, BadSizeIsRefused) {
    // A zero or negative side gives a null device, for the window and the offscreen kind alike, so
    // callers must test the result before using it.
    EXPECT_EQ(RenderDevice::CreateWindow(0, 100, "bad"), nullptr);
    EXPECT_EQ(RenderDevice::CreateOffscreen(100, -5), nullptr);
}

}  // namespace
}  // namespace velk

// The CPU canvas: antialiased shapes, blending, tiling dashes and the upload to a device.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/Canvas.h"

namespace velk {
namespace {

// Each test paints a small canvas, which starts out clear, and reads single pixels back where
// geometry gives the answer. Pixel i spans i to i + 1 with its centre at i + 0.5, and the sample
// points follow from that. Pixels wholly inside or outside a shape are compared exactly, while
// soft edges and mixed colours get a range or a tolerance. The last two tests also hand a canvas
// to a render device.
constexpr Color kRed{1, 0, 0, 1};

TEST(Canvas, CircleIsSolidInsideClearOutsideAndSoftAtItsEdge) {
    Canvas canvas(32, 32);
    canvas.FillCircle(16, 16, 9.5f, kRed);
    EXPECT_FLOAT_EQ(canvas.At(16, 16).a, 1.0f);
    EXPECT_FLOAT_EQ(canvas.At(16, 16).r, 1.0f);
    EXPECT_FLOAT_EQ(canvas.At(1, 1).a, 0.0f);
    EXPECT_FLOAT_EQ(canvas.At(16, 28).a, 0.0f);
    // The centre of pixel 25 lies 9.5 from the circle's centre, right on its edge: half covered.
    const float edge = canvas.At(25, 16).a;
    // The range is wide so that the test does not depend on exactly how coverage is estimated.
    EXPECT_GT(edge, 0.3f);
    EXPECT_LT(edge, 0.7f);
}

TEST(Canvas, RoundedRectCutsItsCornersButKeepsItsSides) {
    Canvas canvas(40, 20);
    canvas.FillRoundedRect(0, 0, 40, 20, 8, kRed);
    // The corner's arc is centred on (8, 8). This pixel's centre, (0.5, 0.5), lies about 10.6 from
    // there, well outside the radius of 8.
    EXPECT_FLOAT_EQ(canvas.At(0, 0).a, 0.0f) << "corner cut";
    EXPECT_FLOAT_EQ(canvas.At(20, 0).a, 1.0f) << "top side";
    EXPECT_FLOAT_EQ(canvas.At(0, 10).a, 1.0f) << "left side";
    EXPECT_FLOAT_EQ(canvas.At(20, 10).a, 1.0f) << "middle";
    Canvas square(40, 20);
    square.FillRoundedRect(0, 0, 40, 20, 0, kRed);
    EXPECT_FLOAT_EQ(square.At(0, 0).a, 1.0f) << "radius 0 keeps the corner";
}

TEST(Canvas, RingIsHollow) {
    Canvas canvas(40, 40);
    // Radius 12 with thickness 4 covers distances from 10 to 14. The pixels below lie about 0.7,
    // 12.5 and 18.5 from the centre.
    canvas.Ring(20, 20, 12, 4, kRed);
    EXPECT_FLOAT_EQ(canvas.At(20, 20).a, 0.0f);
    EXPECT_FLOAT_EQ(canvas.At(32, 20).a, 1.0f) << "on the ring's middle line";
    EXPECT_FLOAT_EQ(canvas.At(38, 20).a, 0.0f);
}

TEST(Canvas, RadialGlowFadesOutwardToNothing) {
    Canvas canvas(64, 64);
    canvas.RadialGlow(32, 32, 30, {1, 1, 1, 1}, 2);
    // Above any alpha, so the first sample passes. The last one, x = 60, is 28.5 from the centre
    // and still within the radius of 30, so the strict fall holds throughout.
    float previous = 2.0f;
    for (int x = 32; x < 64; x += 4) {
        const float a = canvas.At(x, 32).a;
        EXPECT_LT(a, previous) << x;
        previous = a;
    }
    EXPECT_GT(canvas.At(32, 32).a, 0.9f);
    EXPECT_FLOAT_EQ(canvas.At(63, 32).a, 0.0f);
}

TEST(Canvas, DashesRepeatWithTheirPeriodAndTileAcrossTheSeam) {
    Canvas canvas(64, 8);
    // A dash of 10 and a gap of 6 make a period of 16, which fits 64 exactly four times. Column 5
    // of each period is inside the dash and column 13 inside the gap.
    canvas.Dashes(10, 6, 4, {1, 1, 1, 1});
    for (int period = 0; period < 4; ++period) {
        EXPECT_FLOAT_EQ(canvas.At(period * 16 + 5, 4).a, 1.0f) << "dash " << period;
        EXPECT_FLOAT_EQ(canvas.At(period * 16 + 13, 4).a, 0.0f) << "gap " << period;
    }
    EXPECT_FLOAT_EQ(canvas.At(5, 0).a, 0.0f) << "thickness 4 leaves the top row clear";
    // A whole number of periods: the last column continues into the first.
    EXPECT_FLOAT_EQ(canvas.At(63, 4).a, canvas.At(15, 4).a);
    EXPECT_FLOAT_EQ(canvas.At(0, 4).a, canvas.At(16, 4).a);
}

TEST(Canvas, GradientRunsBetweenItsEnds) {
    Canvas canvas(11, 3);
    // The ends sit on the centres of pixels 0 and 10, so pixel 5, centred at 5.5, is exactly
    // halfway: (5.5 - 0.5) / 10 = 0.5.
    canvas.LinearGradient(0.5f, 0, 10.5f, 0, {0, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_NEAR(canvas.At(0, 1).r, 0.0f, 0.01f);
    EXPECT_NEAR(canvas.At(5, 1).r, 0.5f, 0.01f);
    EXPECT_NEAR(canvas.At(10, 1).r, 1.0f, 0.01f);
}

TEST(Canvas, BlendingIsSourceOverInStraightAlpha) {
    Canvas canvas(2, 1);
    canvas.SetPixel(0, 0, {0, 0, 1, 1});
    // Half red over opaque blue gives red 0.5, blue 0.5 and alpha 0.5 + 1 * 0.5 = 1.
    canvas.BlendPixel(0, 0, {1, 0, 0, 0.5f});
    const Color mixed = canvas.At(0, 0);
    EXPECT_NEAR(mixed.r, 0.5f, 0.01f);
    EXPECT_NEAR(mixed.b, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(mixed.a, 1.0f);
    canvas.BlendPixel(1, 0, {1, 0, 0, 0.5f});  // over nothing the colour stays as given
    EXPECT_NEAR(canvas.At(1, 0).r, 1.0f, 0.01f);
    EXPECT_NEAR(canvas.At(1, 0).a, 0.5f, 0.01f);
}

TEST(Canvas, ShapesPastTheEdgesAndBadSizesAreSafe) {
    Canvas canvas(8, 8);
    // The centre is off the canvas, but pixel (4, 4) is only about 148 from it, deep inside the
    // radius.
    canvas.FillCircle(-100, -100, 1e6f, kRed);
    EXPECT_FLOAT_EQ(canvas.At(4, 4).a, 1.0f);
    // For these three calls the point is that they return. Reading (100, 100) afterwards must give
    // a clear pixel, as it lies outside the canvas.
    canvas.FillCircle(NAN, 0, 3, kRed);
    canvas.FillRect(0, 0, -5, 5, kRed);
    canvas.SetPixel(100, 100, kRed);
    EXPECT_FLOAT_EQ(canvas.At(100, 100).a, 0.0f);

    Canvas empty(0, 10);
    EXPECT_EQ(empty.Width(), 0);
    empty.FillCircle(0, 0, 5, kRed);
    auto device = RenderDevice::CreateNull(8, 8);
    EXPECT_FALSE(empty.Upload(*device));
}

TEST(Canvas, UploadDrawsWhatWasPainted) {
    Canvas canvas(16, 16);
    canvas.FillRect(0, 0, 8, 16, kRed);
    canvas.FillRect(8, 0, 8, 16, {0, 1, 0, 1});
    // Drawn pixels are read back below, so this test uses an offscreen device where the one above
    // makes do with a null one.
    auto device = RenderDevice::CreateOffscreen(32, 32);
    ASSERT_NE(device, nullptr);
    const TextureId texture = canvas.Upload(*device);
    ASSERT_TRUE(texture);
    device->BeginFrame({0, 0, 0, 1});
    SpriteDraw s;
    s.texture = texture;
    s.cx = 16;
    s.cy = 16;
    s.width = 32;
    s.height = 32;
    device->Draw(s);
    device->EndFrame();
    Color left, right;
    // The canvas is drawn at twice its size, so its colour seam at 8 lands on 16. Samples at 4 and
    // 28 stay 12 pixels away from it, where filtering cannot mix the colours.
    ASSERT_TRUE(device->ReadPixel(4, 16, &left));
    ASSERT_TRUE(device->ReadPixel(28, 16, &right));
    EXPECT_GT(left.r, 0.95f);
    EXPECT_GT(right.g, 0.95f);
}

}  // namespace
}  // namespace velk

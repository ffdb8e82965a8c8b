// The blitter's copies at drawn size: bounded in memory, and drawn from the texture they were made of.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/SpriteBlitter.h"

namespace velk {
namespace {

TEST(SpriteBlitter, CopiesAtManySizesStayWithinTheirMemoryBudget) {
    SpriteBlitter blitter;
    const uint32_t red = PackRGBA(255, 0, 0, 255), green = PackRGBA(0, 255, 0, 255);
    const std::vector<uint32_t> pixels(4 * 4, red);
    blitter.SetTexture(0, 4, 4, pixels.data());
    std::vector<uint32_t> frame(64 * 64, 0);
    PixelTarget target{frame.data(), 64, 64, 64, 0, 0, 64, 64};
    // Each size is a copy of nearly kMaxSizedPixels: ten of them are more than the budget.
    for (int k = 0; k < 10; ++k) {
        SpriteDraw s;
        s.texture = TextureId{1, 1};
        s.cx = 32;
        s.cy = 32;
        s.width = s.height = float(2000 + k);
        ASSERT_TRUE(blitter.Draw(target, 0, s));
        blitter.EndFrame();
        EXPECT_LE(blitter.HeldPixels(), size_t(SpriteBlitter::kMaxHeldPixels)) << "after size " << k;
        EXPECT_EQ(frame[32 * 64 + 32], red);
    }
    // A new texture in the slot is drawn from its own pixels, not from a copy of the old one.
    const std::vector<uint32_t> greens(4 * 4, green);
    blitter.SetTexture(0, 4, 4, greens.data());
    SpriteDraw s;
    s.cx = 32;
    s.cy = 32;
    s.width = s.height = 2009;
    ASSERT_TRUE(blitter.Draw(target, 0, s));
    EXPECT_EQ(frame[32 * 64 + 32], green);
}

}  // namespace
}  // namespace velk

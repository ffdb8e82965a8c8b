// Fonts per language, mixed scripts, bad UTF-8, line layout, alignment and the text cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Text.h"

namespace velk {
namespace {

struct Sample {
    LanguageHint lang;
    const char* name;
    const char* text;
};

// "Start game" in each of the game's languages, with the letters each script is most likely to miss.
const Sample kSamples[] = {
    {LanguageHint::Korean, "Korean", "게임 시작"},
    {LanguageHint::ChineseTraditional, "ChineseTraditional", "開始遊戲"},
    {LanguageHint::ChineseSimplified, "ChineseSimplified", "开始游戏"},
    {LanguageHint::Russian, "Russian", "Начать игру"},
    {LanguageHint::Turkish, "Turkish", "Oyuna başla ğüşıöç İ"},
    {LanguageHint::Portuguese, "Portuguese", "Começar o jogo ãõçáé"},
    {LanguageHint::Vietnamese, "Vietnamese", "Bắt đầu trò chơi ạếộữỳ"},
    {LanguageHint::English, "English", "Start game"},
};

class FontLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = RenderDevice::CreateOffscreen(256, 128);
        ASSERT_NE(device, nullptr);
    }

    // Draws the text white at the top-left of a black frame.
    void DrawAtOrigin(const TextImage& image) {
        device->BeginFrame({0, 0, 0, 1});
        SpriteDraw s;
        s.texture = image.texture;
        s.width = float(image.width);
        s.height = float(image.height);
        s.cx = s.width / 2;
        s.cy = s.height / 2;
        device->Draw(s);
        device->EndFrame();
    }

    // Lit pixels in a rectangle of the last frame.
    int LitPixels(int x0, int y0, int x1, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                Color c;
                if (device->ReadPixel(x, y, &c) && c.r > 0.5f) ++lit;
            }
        }
        return lit;
    }

    std::unique_ptr<RenderDevice> device;
    FontLibrary fonts;
};

TEST_F(FontLibraryTest, EveryLanguageRendersItsSampleSentenceWithEveryGlyph) {
    for (const Sample& sample : kSamples) {
        EXPECT_TRUE(fonts.CanRender(sample.text, sample.lang)) << sample.name << ": " << sample.text;
        const TextImage image = fonts.RenderText(*device, sample.text, 24, sample.lang);
        EXPECT_TRUE(image.texture) << sample.name;
        EXPECT_GT(image.width, 24 * 3) << sample.name;
        EXPECT_GE(image.height, 24) << sample.name;
    }
}

TEST_F(FontLibraryTest, EachChineseScriptAndKoreanGetsItsOwnFace) {
    const std::string korean = fonts.FontFamily(LanguageHint::Korean);
    const std::string traditional = fonts.FontFamily(LanguageHint::ChineseTraditional);
    const std::string simplified = fonts.FontFamily(LanguageHint::ChineseSimplified);
    EXPECT_NE(korean, traditional);
    EXPECT_NE(traditional, simplified);
    EXPECT_NE(korean, simplified);
    EXPECT_NE(fonts.FontFamily(LanguageHint::English), "");
}

TEST_F(FontLibraryTest, MixedScriptsInOneLineFallBackPerCharacter) {
    // Language names as the language menu shows them, all in one line under each language.
    const char* mixed = "English 한국어 中文 简体中文 Русский Türkçe Português Tiếng Việt";
    for (const Sample& sample : kSamples) {
        EXPECT_TRUE(fonts.CanRender(mixed, sample.lang)) << sample.name;
    }
}

TEST_F(FontLibraryTest, CharacterNoFontHasIsReported) {
    EXPECT_FALSE(fonts.CanRender("a\U0010FFFDb", LanguageHint::English)) << "a private-use code point";
    const TextImage image = fonts.RenderText(*device, "a\U0010FFFDb", 24, LanguageHint::English);
    EXPECT_TRUE(image.texture) << "drawn with a replacement glyph";
}

TEST_F(FontLibraryTest, BadUtf8NeverCrashesAndShowsReplacements) {
    const std::vector<std::string> bad = {
        "\xff",
        "abc\xc3",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "ok\x80\x80ok",
        "\xe0\x80\x80",
        std::string("nul\0in", 6),
        "\xf0\x9f\x98",
        "\x1b[31mred",
    };
    for (const std::string& text : bad) {
        EXPECT_FALSE(fonts.CanRender(text, LanguageHint::English)) << ::testing::PrintToString(text);
        const TextImage image = fonts.RenderText(*device, text, 20, LanguageHint::Korean);
        EXPECT_TRUE(image.texture) << ::testing::PrintToString(text);
    }
    const TextImage lone = fonts.RenderText(*device, "\xff", 20, LanguageHint::English);
    EXPECT_TRUE(lone.texture) << "a bad byte shows as U+FFFD";
    EXPECT_GT(lone.width, 0);
}

TEST_F(FontLibraryTest, LineBreaksStackLinesAndWidthIsTheWidestLine) {
    const TextImage one = fonts.RenderText(*device, "WWWW", 20, LanguageHint::English);
    const TextImage two = fonts.RenderText(*device, "W\nWWWW", 20, LanguageHint::English);
    const TextImage three = fonts.RenderText(*device, "W\n\nW", 20, LanguageHint::English);
    EXPECT_EQ(two.lineCount, 2);
    EXPECT_EQ(two.width, one.width);
    EXPECT_EQ(two.height, 2 * one.height);
    EXPECT_EQ(three.lineCount, 3) << "an empty line keeps its place";
    EXPECT_EQ(three.height, 3 * one.lineHeight);
}

TEST_F(FontLibraryTest, AlignmentPlacesShortLinesInTheBlock) {
    // First line one letter, second four: the letter sits left, centred or right above the wide line.
    const char* text = "I\nWWWWWW";
    struct Case {
        TextAlign align;
        int expectedThird;  // which third of the width holds the letter
    };
    for (Case c : {Case{TextAlign::Left, 0}, Case{TextAlign::Center, 1}, Case{TextAlign::Right, 2}}) {
        const TextImage image = fonts.RenderText(*device, text, 24, LanguageHint::English, c.align);
        ASSERT_TRUE(image.texture);
        ASSERT_LE(image.width, device->Width());
        DrawAtOrigin(image);
        const int third = image.width / 3;
        int lit[3];
        for (int k = 0; k < 3; ++k) lit[k] = LitPixels(k * third, 0, (k + 1) * third, image.lineHeight);
        for (int k = 0; k < 3; ++k) {
            if (k == c.expectedThird) {
                EXPECT_GT(lit[k], 0) << "align " << int(c.align) << " third " << k;
            } else {
                EXPECT_EQ(lit[k], 0) << "align " << int(c.align) << " third " << k;
            }
        }
    }
}

TEST_F(FontLibraryTest, TextIsWhiteSoTheCallerCanTint) {
    const TextImage image = fonts.RenderText(*device, "H", 48, LanguageHint::English);
    DrawAtOrigin(image);
    bool sawWhite = false;
    for (int y = 0; y < image.height && !sawWhite; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Color c;
            device->ReadPixel(x, y, &c);
            if (c.r > 0.95f && c.g > 0.95f && c.b > 0.95f) {
                sawWhite = true;
                break;
            }
        }
    }
    EXPECT_TRUE(sawWhite);
}

TEST_F(FontLibraryTest, SizeScalesTheImage) {
    const TextImage small = fonts.RenderText(*device, "123", 20, LanguageHint::English);
    const TextImage large = fonts.RenderText(*device, "123", 40, LanguageHint::English);
    EXPECT_NEAR(double(large.width) / small.width, 2.0, 0.25);
    EXPECT_NEAR(double(large.height) / small.height, 2.0, 0.25);
}

TEST_F(FontLibraryTest, BadSizeAndEmptyTextGiveNoTexture) {
    EXPECT_FALSE(fonts.RenderText(*device, "x", 0, LanguageHint::English).texture);
    EXPECT_FALSE(fonts.RenderText(*device, "x", 10000, LanguageHint::English).texture);
    const TextImage empty = fonts.RenderText(*device, "", 20, LanguageHint::English);
    EXPECT_FALSE(empty.texture);
    EXPECT_EQ(empty.width, 0);
}

TEST_F(FontLibraryTest, CacheReturnsTheSameTextureForTheSameRequest) {
    const TextImage a = fonts.RenderText(*device, "+25", 30, LanguageHint::English);
    const TextImage b = fonts.RenderText(*device, "+25", 30, LanguageHint::English);
    const TextImage otherSize = fonts.RenderText(*device, "+25", 31, LanguageHint::English);
    const TextImage otherAlign =
        fonts.RenderText(*device, "+25", 30, LanguageHint::English, TextAlign::Right);
    EXPECT_TRUE(a.texture == b.texture);
    EXPECT_FALSE(a.texture == otherSize.texture);
    EXPECT_FALSE(a.texture == otherAlign.texture);
    EXPECT_EQ(fonts.CachedTexts(), 3u);
}

// An outline is the text stamped at its reach on every side: it covers the glyphs moved left, right,
// up and down, is cached apart from the text itself and apart from other reaches.
TEST_F(FontLibraryTest, AnOutlineCoversTheTextMovedByItsReachAndIsCachedApart) {
    const int rx = 3, ry = 2;
    const TextImage text = fonts.RenderText(*device, "8", 40, LanguageHint::English);
    const TextImage ring =
        fonts.RenderOutline(*device, "8", 40, LanguageHint::English, TextAlign::Left, rx, ry, 1.0f);
    ASSERT_TRUE(text.texture);
    ASSERT_TRUE(ring.texture);
    EXPECT_EQ(ring.width, text.width + 2 * rx);
    EXPECT_EQ(ring.height, text.height + 2 * ry);
    EXPECT_FALSE(ring.texture == text.texture);
    EXPECT_TRUE(
        fonts.RenderOutline(*device, "8", 40, LanguageHint::English, TextAlign::Left, rx, ry, 1.0f).texture ==
        ring.texture);
    EXPECT_FALSE(
        fonts.RenderOutline(*device, "8", 40, LanguageHint::English, TextAlign::Left, rx + 1, ry, 1.0f)
            .texture == ring.texture);
    EXPECT_TRUE(fonts.RenderText(*device, "8", 40, LanguageHint::English).texture == text.texture);
    EXPECT_FALSE(
        fonts.RenderOutline(*device, "8", 40, LanguageHint::English, TextAlign::Left, 0, 0, 1.0f).texture);

    DrawAtOrigin(text);
    std::vector<std::pair<int, int>> glyph;
    for (int y = 0; y < text.height; ++y) {
        for (int x = 0; x < text.width; ++x) {
            Color c;
            if (device->ReadPixel(x, y, &c) && c.r > 0.9f) glyph.push_back({x, y});
        }
    }
    ASSERT_FALSE(glyph.empty());
    DrawAtOrigin(ring);
    const int moves[4][2] = {{rx, 0}, {-rx, 0}, {0, ry}, {0, -ry}};
    for (const auto& m : moves) {
        int missing = 0;
        for (auto [x, y] : glyph) {
            Color c;
            if (!device->ReadPixel(x + rx + m[0], y + ry + m[1], &c) || c.r < 0.5f) ++missing;
        }
        EXPECT_EQ(missing, 0) << "moved by " << m[0] << "," << m[1];
    }
    EXPECT_GT(LitPixels(0, 0, ring.width, ring.height), int(glyph.size()));
}

// A faded outline fades as a whole: where it is solid it has the opacity asked for, and no part of
// it is stronger, however many sides of the glyphs reach there.
TEST_F(FontLibraryTest, AFadedOutlineHasItsOpacityWhereverItIsSolid) {
    const TextImage ring =
        fonts.RenderOutline(*device, "8", 60, LanguageHint::English, TextAlign::Left, 3, 3, 0.5f);
    ASSERT_TRUE(ring.texture);
    EXPECT_FALSE(
        fonts.RenderOutline(*device, "8", 60, LanguageHint::English, TextAlign::Left, 3, 3, 0.8f).texture ==
        ring.texture);
    DrawAtOrigin(ring);
    int solid = 0;
    float strongest = 0;
    for (int y = 0; y < ring.height; ++y) {
        for (int x = 0; x < ring.width; ++x) {
            Color c;
            if (!device->ReadPixel(x, y, &c)) continue;
            strongest = std::max(strongest, c.r);
            if (c.r > 0.45f && c.r < 0.55f) ++solid;
        }
    }
    EXPECT_GT(solid, 200);
    EXPECT_LT(strongest, 0.56f);
}

// The outline is round at every reach: every texel within the reach of the glyphs is covered, and
// none much beyond it, in every direction (eight stamps would leave notches between them and
// stair-step a large outline).
TEST_F(FontLibraryTest, AnOutlineCoversEveryTexelWithinItsReachAndNoFurther) {
    for (int reach : {2, 5, 9}) {
        SCOPED_TRACE("reach " + std::to_string(reach));
        const TextImage text = fonts.RenderText(*device, "o", 48, LanguageHint::English);
        const TextImage ring =
            fonts.RenderOutline(*device, "o", 48, LanguageHint::English, TextAlign::Left, reach, reach, 1.0f);
        ASSERT_TRUE(text.texture && ring.texture);
        DrawAtOrigin(text);
        std::vector<std::pair<int, int>> glyph;
        for (int y = 0; y < text.height; ++y) {
            for (int x = 0; x < text.width; ++x) {
                Color c;
                if (device->ReadPixel(x, y, &c) && c.r > 0.5f) glyph.push_back({x + reach, y + reach});
            }
        }
        ASSERT_FALSE(glyph.empty());
        DrawAtOrigin(ring);
        int gaps = 0, spills = 0;
        for (int y = 0; y < ring.height; ++y) {
            for (int x = 0; x < ring.width; ++x) {
                float nearest = 1e9f;
                for (auto [gx, gy] : glyph)
                    nearest = std::min(nearest, float((gx - x) * (gx - x) + (gy - y) * (gy - y)));
                nearest = std::sqrt(nearest);
                Color c;
                if (!device->ReadPixel(x, y, &c)) continue;
                if (nearest <= float(reach) - 1.0f && c.r < 0.9f) ++gaps;
                if (nearest >= float(reach) + 2.0f && c.r > 0.1f) ++spills;
            }
        }
        EXPECT_EQ(gaps, 0);
        EXPECT_EQ(spills, 0);
    }
}

TEST(FontLibraryCache, EvictsTheLeastRecentlyUsedAndDestroysItsTexture) {
    auto device = RenderDevice::CreateOffscreen(64, 64);
    FontLibrary fonts(3);
    const TextImage first = fonts.RenderText(*device, "1", 20, LanguageHint::English);
    const TextImage second = fonts.RenderText(*device, "2", 20, LanguageHint::English);
    fonts.RenderText(*device, "3", 20, LanguageHint::English);
    fonts.RenderText(*device, "1", 20, LanguageHint::English);  // "1" is now the most recent
    fonts.RenderText(*device, "4", 20, LanguageHint::English);  // pushes out "2"
    EXPECT_EQ(fonts.CachedTexts(), 3u);
    EXPECT_TRUE(device->TextureSize(first.texture, nullptr, nullptr));
    EXPECT_FALSE(device->TextureSize(second.texture, nullptr, nullptr));
    const TextImage again = fonts.RenderText(*device, "2", 20, LanguageHint::English);
    EXPECT_TRUE(again.texture);
    EXPECT_FALSE(again.texture == second.texture);
}

TEST(FontLibraryCache, PixelBudgetBoundsTheCache) {
    auto device = RenderDevice::CreateNull(64, 64);
    FontLibrary fonts(1000, 1);  // every text is over budget: only the newest stays
    const TextImage a = fonts.RenderText(*device, "a", 20, LanguageHint::English);
    const TextImage b = fonts.RenderText(*device, "b", 20, LanguageHint::English);
    EXPECT_EQ(fonts.CachedTexts(), 1u);
    EXPECT_FALSE(device->TextureSize(a.texture, nullptr, nullptr));
    EXPECT_TRUE(device->TextureSize(b.texture, nullptr, nullptr));
}

TEST(FontLibraryCache, AnotherDeviceNeverGetsTheFirstDevicesTextures) {
    FontLibrary fonts;
    auto first = RenderDevice::CreateNull(64, 64);
    const TextImage a = fonts.RenderText(*first, "same", 20, LanguageHint::English);
    first.reset();
    auto second = RenderDevice::CreateNull(64, 64);
    const TextImage b = fonts.RenderText(*second, "same", 20, LanguageHint::English);
    EXPECT_TRUE(second->TextureSize(b.texture, nullptr, nullptr));
    EXPECT_EQ(fonts.CachedTexts(), 1u);
    EXPECT_EQ(a.width, b.width);
}

TEST(FontLibraryNull, MeasuresTheSameAsADeviceWithPixels) {
    FontLibrary fonts;
    auto null = RenderDevice::CreateNull(64, 64);
    auto offscreen = RenderDevice::CreateOffscreen(64, 64);
    for (const Sample& sample : kSamples) {
        const TextImage measured = fonts.RenderText(*null, sample.text, 30, sample.lang, TextAlign::Center);
        const TextImage drawn = fonts.RenderText(*offscreen, sample.text, 30, sample.lang, TextAlign::Center);
        EXPECT_TRUE(measured.texture) << sample.name;
        EXPECT_EQ(measured.width, drawn.width) << sample.name;
        EXPECT_EQ(measured.height, drawn.height) << sample.name;
    }
}

}  // namespace
}  // namespace velk

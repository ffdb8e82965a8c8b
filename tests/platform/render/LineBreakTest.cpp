// Lines broken where each language allows: at spaces in Latin and Cyrillic text and between Korean
// words, between Chinese characters but never before closing punctuation, as wide as the width allows
// and, when asked, even.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/LineBreak.h"
#include "platform/render/Text.h"

namespace velk {
namespace {

// Splits at each '\n' and keeps empty pieces, so "a\n\nb" becomes "a", "" and "b". The piece after
// the last newline is pushed before the return, so even an empty text gives one entry and back()
// can be called.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

// Works byte by byte, which suits UTF-8 as long as c is ASCII: the bytes of a multi-byte character
// are 0x80 or above and cannot be mistaken for it.
std::string Without(const std::string& text, char c) {
    std::string out;
    for (char x : text) {
        if (x != c) out.push_back(x);
    }
    return out;
}

class LineBreakTest : public ::testing::Test {
  protected:
    float Width(const std::string& s, LanguageHint lang) {
        return float(fonts.MeasureText(s, kPx, lang).width);
    }
    static constexpr int kPx = 30;
    FontLibrary fonts;
};

TEST_F(LineBreakTest, LinesFitTheWidthAndBreakOnlyWhereAllowed) {
    struct Case {
        const char* name;
        const char* text;
        LanguageHint lang;
        bool spaced;  // breaks only at spaces (else anywhere the rules allow, between characters)
    };
    const Case cases[] = {
        {"English", "If you leave now, this game ends and cannot be resumed.", LanguageHint::English, true},
        {"Russian", "Если выйти сейчас, эта игра закончится без возможности продолжить.",
         LanguageHint::Russian, true},
        {"Korean", "화면을 드래그해서 조준하고 손을 떼면 공을 모두 발사합니다.", LanguageHint::Korean, true},
        {"Chinese", "每回合你的球会穿过一种颜色的方块。颜色每回合都会改变！", LanguageHint::ChineseSimplified,
         false},
        {"Chinese with quotes", "点击「下一页」继续，或者点击（关闭）。", LanguageHint::ChineseTraditional,
         false},
    };
    const std::vector<std::string> closing = {"。", "，", "！", "？", "、", "）", "」", "."};
    const std::vector<std::string> opening = {"（", "「"};
    for (const Case& c : cases) {
        for (float width : {90.0f, 150.0f, 220.0f, 330.0f, 5000.0f}) {
            for (LineBalance balance : {LineBalance::Greedy, LineBalance::Even}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " at " << width << (balance == LineBalance::Even ? " even" : ""));
                const std::string broken = BreakLines(fonts, c.text, kPx, c.lang, width, balance);
                const std::vector<std::string> lines = Lines(broken);
                if (width >= 5000) {
                    EXPECT_EQ(broken, c.text);
                }
                for (const std::string& line : lines) {
                    // Stops here on an empty line, because front() and back() below are undefined
                    // on an empty string.
                    ASSERT_FALSE(line.empty());
                    EXPECT_NE(line.back(), ' ');
                    EXPECT_NE(line.front(), ' ');
                    // Wider only when it is one piece that cannot be broken.
                    if (Width(line, c.lang) > width) {
                        EXPECT_TRUE(!c.spaced || line.find(' ') == std::string::npos) << line;
                        if (!c.spaced) {
                            // Nine bytes are three characters of three bytes. The longest piece in
                            // these samples is "闭）。": neither mark may start a line, so both stay
                            // with the character before them.
                            EXPECT_LE(line.size(), 9u) << line;
                        }
                    }
                    // rfind with position 0 can match at the very start alone, so it returns 0
                    // when the line begins with p and npos otherwise.
                    for (const std::string& p : closing) EXPECT_NE(line.rfind(p, 0), 0u) << line;
                    for (const std::string& p : opening) {
                        // The length test has to come first: on a shorter line the unsigned
                        // subtraction would wrap and compare would throw.
                        EXPECT_FALSE(line.size() >= p.size() &&
                                     line.compare(line.size() - p.size(), p.size(), p) == 0)
                            << line;
                    }
                }
                // Nothing is lost or moved: spaced text broke at spaces only, other text anywhere.
                if (c.spaced) {
                    // A break replaces the space it falls on, so joining the lines with one space
                    // must give the sample back. The test for an empty joined keeps a space off
                    // the front.
                    std::string joined;
                    for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
                    EXPECT_EQ(joined, c.text);
                } else {
                    EXPECT_EQ(Without(broken, '\n'), c.text);
                }
            }
        }
    }
}

TEST_F(LineBreakTest, GreedyFillsEachLineAndEvenLeavesNoLoneWord) {
    const std::string text = "Start at stage 125";
    // Two pixels of slack let "Start at stage" fit but leave no room for " 125". Greedy therefore
    // leaves the number alone on line two, while Even moves "stage" down to join it.
    const float width = Width("Start at stage", LanguageHint::English) + 2;
    EXPECT_EQ(BreakLines(fonts, text, kPx, LanguageHint::English, width, LineBalance::Greedy),
              "Start at stage\n125");
    EXPECT_EQ(BreakLines(fonts, text, kPx, LanguageHint::English, width, LineBalance::Even),
              "Start at\nstage 125");
    // Even keeps greedy's number of lines.
    const std::string body = "Each turn your balls pass through the blocks of one colour, shown dimmed.";
    for (float w : {160.0f, 240.0f, 400.0f}) {
        SCOPED_TRACE(w);
        const auto greedy =
            Lines(BreakLines(fonts, body, kPx, LanguageHint::English, w, LineBalance::Greedy));
        const auto even = Lines(BreakLines(fonts, body, kPx, LanguageHint::English, w, LineBalance::Even));
        EXPECT_EQ(even.size(), greedy.size());
        float widest = 0, narrowest = 1e9f;
        for (const std::string& line : even) {
            EXPECT_LE(Width(line, LanguageHint::English), w);
            widest = std::max(widest, Width(line, LanguageHint::English));
            narrowest = std::min(narrowest, Width(line, LanguageHint::English));
        }
        // The shortest line must be more than 40% of the widest: with a widest line of 200 pixels,
        // one of 80 fails. This is what catches a short word left on its own.
        EXPECT_GT(narrowest, widest * 0.4f);
    }
}

TEST_F(LineBreakTest, GivenBreaksStayAndEmptyParagraphsAreKept) {
    EXPECT_EQ(BreakLines(fonts, "a\nb", kPx, LanguageHint::English, 1000), "a\nb");
    EXPECT_EQ(BreakLines(fonts, "a\n\nb", kPx, LanguageHint::English, 1000), "a\n\nb");
    EXPECT_EQ(BreakLines(fonts, "Close", kPx, LanguageHint::English, 1000), "Close");
    EXPECT_EQ(BreakLines(fonts, "", kPx, LanguageHint::English, 1000), "");
    // The width fits the second paragraph with a pixel to spare but not the longer first one,
    // which has to split. That makes three lines or more, and the last holds the second paragraph
    // whole, since words may not flow across a given newline.
    const std::string two = "Every hit lowers the number.\nBreak the blocks!";
    const auto lines = Lines(BreakLines(fonts, two, kPx, LanguageHint::English,
                                        Width("Break the blocks!", LanguageHint::English) + 1));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Break the blocks!");
}

TEST(LineBreakOpportunities, KoreanKeepsWordsWholeAndChineseBreaksBetweenCharacters) {
    std::vector<size_t> allowed, mandatory;
    const std::string korean = "공을 모두";
    LineBreakOpportunities(korean, LanguageHint::Korean, &allowed, &mandatory);
    // Offsets count bytes and name where the next line would start. The two syllables before the
    // space take 6 bytes, so the break is at 7, after the space.
    EXPECT_EQ(allowed, std::vector<size_t>{korean.find(' ') + 1});
    EXPECT_TRUE(mandatory.empty());
    const std::string chinese = "球会。";
    // The same vectors are passed again with their old contents, so the comparisons below hold
    // only if the call replaces what they held.
    LineBreakOpportunities(chinese, LanguageHint::ChineseSimplified, &allowed, &mandatory);
    EXPECT_EQ(allowed, std::vector<size_t>{3});  // after 球, not before 。
    LineBreakOpportunities("a\nb", LanguageHint::English, &allowed, &mandatory);
    EXPECT_EQ(mandatory, std::vector<size_t>{2});
}

}  // namespace
}  // namespace velk

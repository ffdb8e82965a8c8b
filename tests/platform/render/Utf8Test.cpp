// Strict UTF-8 decoding: what is accepted, what is replaced, and how far a bad sequence reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/Utf8.h"

namespace velk {
namespace {

std::vector<uint32_t> Decode(std::string_view text) {
    std::vector<uint32_t> out;
    size_t pos = 0;
    while (pos < text.size()) out.push_back(DecodeUtf8(text, &pos));
    return out;
}

constexpr uint32_t R = kReplacementChar;

TEST(Utf8, DecodesEveryLength) {
    EXPECT_EQ(Decode("A\xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80"),
              (std::vector<uint32_t>{'A', 0xE7, 0x20AC, 0x1F600}));
    EXPECT_EQ(Decode("\xf4\x8f\xbf\xbf"), (std::vector<uint32_t>{0x10FFFF}));
}

TEST(Utf8, MalformedSequencesBecomeReplacementsWithoutEatingGoodText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"lone continuation", "a\x80z", {'a', R, 'z'}},
        {"invalid lead", "\xff\xfe", {R, R}},
        {"overlong two-byte", "\xc0\xaf", {R, R}},
        {"overlong three-byte", "\xe0\x80\xaf", {R, R, R}},
        {"surrogate", "\xed\xa0\x80", {R, R, R}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {R, R, R, R}},
        {"cut short at the end", "ok\xe2\x82", {'o', 'k', R}},
        {"cut short before ASCII", "\xe2\x82z", {R, 'z'}},
        {"four-byte lead then ASCII",
         "\xf0\x9f"
         "A",
         {R, 'A'}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

TEST(Utf8, ValidityAndSanitizing) {
    EXPECT_TRUE(IsValidUtf8("게임 시작 ạếộữỳ"));
    EXPECT_FALSE(IsValidUtf8("a\xc3"));
    EXPECT_EQ(SanitizeUtf8("a\xffz"), "a\xef\xbf\xbdz");
    EXPECT_TRUE(IsValidUtf8(SanitizeUtf8("\xed\xa0\x80\xf4\x90\x80\x80\xc0")));
}

TEST(Utf8, AppendRefusesWhatIsNotACharacter) {
    std::string out;
    AppendUtf8(0xD800, &out);
    AppendUtf8(0x110000, &out);
    AppendUtf8(0x1F600, &out);
    EXPECT_EQ(Decode(out), (std::vector<uint32_t>{R, R, 0x1F600}));
}

}  // namespace
}  // namespace velk

// UTF-8 to UTF-16LE and back, including what does not decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/io/Utf16.h"

namespace velk {
namespace {

TEST(Utf16, AsciiTakesTwoBytesPerCharacterAndNoByteOrderMark) {
    const std::string text = R"({"m_Gold":12})";
    const std::vector<uint8_t> bytes = Utf8ToUtf16Le(text);
    ASSERT_EQ(bytes.size(), 2 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(bytes[2 * i], static_cast<uint8_t>(text[i]));
        EXPECT_EQ(bytes[2 * i + 1], 0);
    }
    EXPECT_EQ(Utf16LeToUtf8(bytes), text);
    EXPECT_TRUE(Utf8ToUtf16Le("").empty());
    EXPECT_EQ(Utf16LeToUtf8({}), "");
}

TEST(Utf16, CharactersBeyondAsciiRoundTrip) {
    // é (2 UTF-8 bytes, 1 unit), 한 (3 bytes, 1 unit), 😀 (4 bytes, a surrogate pair).
    const std::string text = "\xC3\xA9\xED\x95\x9C\xF0\x9F\x98\x80";
    const std::vector<uint8_t> bytes = Utf8ToUtf16Le(text);
    const std::vector<uint8_t> expected = {0xE9, 0x00, 0x5C, 0xD5, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Utf16LeToUtf8(bytes), text);
}

TEST(Utf16, WhatDoesNotDecodeBecomesTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::vector<uint8_t> utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {{0x41, 0x00, 0x42}, "A" + fffd},        // odd last byte
        {{0x00, 0xD8, 0x41, 0x00}, fffd + "A"},  // high surrogate without its low half
        {{0x00, 0xDC}, fffd},                    // a low surrogate alone
        {{0x00, 0xD8}, fffd},                    // a high surrogate at the end
        {{0xFF, 0xFE, 0x41, 0x00},
         "\xEF\xBB\xBF"
         "A"},  // a byte order mark stays a character
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16LeToUtf8(c.utf16), c.utf8);

    // Bad UTF-8: a stray continuation byte, an overlong form, a cut sequence, an encoded surrogate.
    EXPECT_EQ(Utf8ToUtf16Le("\x80"), (std::vector<uint8_t>{0xFD, 0xFF}));
    EXPECT_EQ(Utf8ToUtf16Le("\xC0\xAF"), (std::vector<uint8_t>{0xFD, 0xFF, 0xFD, 0xFF}));
    EXPECT_EQ(Utf8ToUtf16Le("\xE2\x82"), (std::vector<uint8_t>{0xFD, 0xFF, 0xFD, 0xFF}));
    EXPECT_EQ(Utf8ToUtf16Le("\xED\xA0\x80"
                            "A"),
              (std::vector<uint8_t>{0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0x41, 0}));
}

}  // namespace
}  // namespace velk

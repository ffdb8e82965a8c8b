// The bounded little-endian reader and the writer: values, 7-bit lengths and reads past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/io/BinaryStream.h"

namespace velk {
namespace {

// Checks the binary reader and writer against hand-written bytes and against each other. A reader
// walks a byte buffer and returns false when a value does not fit; the tests then look at its last
// error, its offset and the untouched output. Lengths are stored seven bits to a byte, lowest bits
// first, with the high bit meaning that another byte follows, and strings put such a length before
// their text.
TEST(BinaryStream, ReadsLittleEndianValuesOfEveryWidth) {
    // In read order: 01, FE, 34 12, FF FF, 78 56 34 12, FE FF FF FF, the eight bytes 00 00 B3 A6
    // 9E A1 DA 08, and 02. That is 23 bytes, so the reader ends exactly at the end.
    const std::vector<uint8_t> bytes = {0x01, 0xFE, 0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56,
                                        0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                        0xB3, 0xA6, 0x9E, 0xA1, 0xDA, 0x08, 0x02};
    BinaryReader in(bytes);
    uint8_t u8 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    bool flag = false;
    // A failed read stops the test here, since the reads after it would start at the wrong byte.
    ASSERT_TRUE(in.ReadU8(u8));
    ASSERT_TRUE(in.ReadI8(i8));
    ASSERT_TRUE(in.ReadU16(u16));
    ASSERT_TRUE(in.ReadI16(i16));
    ASSERT_TRUE(in.ReadU32(u32));
    ASSERT_TRUE(in.ReadI32(i32));
    ASSERT_TRUE(in.ReadI64(i64));
    ASSERT_TRUE(in.ReadBool(flag));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -1);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(i64, 638000000000000000);
    EXPECT_TRUE(flag) << "any non-zero byte is true";
    EXPECT_TRUE(in.AtEnd());
}

TEST(BinaryStream, WriterAndReaderAgreeOnEveryType) {
    BinaryWriter out;
    out.WriteU8(0xAB);
    out.WriteI16(-12345);
    out.WriteU32(0xDEADBEEF);
    out.WriteI32(std::numeric_limits<int32_t>::min());
    out.WriteI64(std::numeric_limits<int64_t>::min());
    out.WriteU64(std::numeric_limits<uint64_t>::max());
    out.WriteF32(-1.5f);
    out.WriteF64(0.1);
    out.WriteBool(true);
    out.WriteBool(false);
    out.WriteLengthPrefixed("UnitData");
    // The string takes 9 bytes, one for its length and eight for the text, which brings the total
    // to 50.
    ASSERT_EQ(out.Size(), 1u + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 1 + 1 + 9);

    const std::vector<uint8_t> bytes = out.TakeBytes();
    BinaryReader in(bytes);
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f32 = 0;
    double f64 = 0;
    // Both start as the opposite of what is expected, so a read that stores nothing shows up.
    bool t = false, f = true;
    std::string text;
    // The operands run from left to right, so the reads follow the order of the writes; another
    // order would take the wrong bytes.
    ASSERT_TRUE(in.ReadU8(u8) && in.ReadI16(i16) && in.ReadU32(u32) && in.ReadI32(i32) && in.ReadI64(i64) &&
                in.ReadU64(u64) && in.ReadF32(f32) && in.ReadF64(f64) && in.ReadBool(t) && in.ReadBool(f) &&
                in.ReadLengthPrefixed(text));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -12345);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(i32, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(f32, -1.5f);
    // 0.1 has no exact binary form, but the same 64 bits come back, so exact comparison is right.
    EXPECT_EQ(f64, 0.1);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(text, "UnitData");
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(bytes[bytes.size() - 9], 0x08) << "a short string's length is one byte";
}

TEST(BinaryStream, AReadPastTheEndFailsAndLeavesThePosition) {
    const std::vector<uint8_t> bytes = {1, 2, 3};
    // The start runs up to and including the size, so the last round has nothing left; at most
    // three bytes remain, too few for a 4-byte read.
    for (size_t start = 0; start <= bytes.size(); ++start) {
        BinaryReader in(bytes);
        ASSERT_TRUE(in.Skip(start));
        uint32_t u32 = 0xAAAA;
        int64_t i64 = 0;
        std::span<const uint8_t> view;
        EXPECT_FALSE(in.ReadU32(u32));
        EXPECT_EQ(in.LastError(), BinaryReadError::PastEnd);
        EXPECT_EQ(u32, 0xAAAAu) << "a failed read leaves its output alone";
        EXPECT_FALSE(in.ReadI64(i64));
        // One byte more than is left: from start 1, two bytes remain and three are asked for.
        EXPECT_FALSE(in.ReadBytes(bytes.size() - start + 1, view));
        EXPECT_FALSE(in.Skip(bytes.size() - start + 1));
        // Four failed calls in a row have not moved the reader.
        EXPECT_EQ(in.Offset(), start);
        // Taking exactly what is left must work, even when that is zero bytes at the end.
        EXPECT_TRUE(in.ReadBytes(bytes.size() - start, view));
        EXPECT_TRUE(in.AtEnd());
        uint8_t u8 = 0;
        EXPECT_FALSE(in.ReadU8(u8));
    }
    BinaryReader in(bytes);
    EXPECT_FALSE(in.Skip(std::numeric_limits<size_t>::max())) << "a huge count must not wrap around";
    EXPECT_EQ(in.Offset(), 0u);
}

// One encoded length and its outcome: value is compared only when ok is true, error only when it
// is false.
struct LengthCase {
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t value;
    BinaryReadError error;
};

TEST(BinaryStream, SevenBitLengthsTakeOneToFiveBytes) {
    // CD 01 gives 0x4D + 1 * 128 = 205. In a fifth byte 07 adds 7 * 2^28 and reaches INT32_MAX,
    // while 0F would go past it. A fifth byte with its high bit set is a bad length, but a shorter
    // run that stops while more is promised is a read past the end.
    const LengthCase cases[] = {
        {{0x00}, true, 0, BinaryReadError::None},
        {{0x7F}, true, 127, BinaryReadError::None},
        {{0x80, 0x01}, true, 128, BinaryReadError::None},
        {{0xCD, 0x01}, true, 205, BinaryReadError::None},
        {{0xFF, 0x7F}, true, 16383, BinaryReadError::None},
        {{0x80, 0x80, 0x01}, true, 16384, BinaryReadError::None},
        {{0x80, 0x80, 0x80, 0x80, 0x01}, true, 1u << 28, BinaryReadError::None},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, true, 0x7FFFFFFF, BinaryReadError::None},
        {{0x80, 0x00}, true, 0, BinaryReadError::None},  // padded, still legal
        // .NET reads the length as an int: past INT32_MAX it would be negative.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, 0, BinaryReadError::BadLength},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 0, BinaryReadError::BadLength},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, BinaryReadError::BadLength},
        {{}, false, 0, BinaryReadError::PastEnd},
        {{0x80}, false, 0, BinaryReadError::PastEnd},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, 0, BinaryReadError::PastEnd},
    };
    for (const LengthCase& c : cases) {
        BinaryReader in(c.bytes);
        uint32_t value = 12345;
        const bool ok = in.Read7BitLength(value);
        ASSERT_EQ(ok, c.ok) << "case of " << c.bytes.size() << " bytes, value " << c.value;
        if (ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(in.AtEnd());
        } else {
            EXPECT_EQ(in.LastError(), c.error);
            // The reader goes back to the start of the length, even after taking several bytes of
            // it.
            EXPECT_EQ(in.Offset(), 0u);
        }
    }
}

TEST(BinaryStream, SevenBitLengthsRoundTripAtEveryByteBoundary) {
    const uint32_t values[] = {
        0, 1, 127, 128, 205, 16383, 16384, (1u << 21) - 1, 1u << 21, (1u << 28) - 1, 1u << 28, 0x7FFFFFFF};
    // Pairs with values by index: each step from one size to the next falls between 2^(7n) - 1 and
    // 2^(7n).
    const size_t sizes[] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5};
    for (size_t i = 0; i < std::size(values); ++i) {
        BinaryWriter out;
        out.Write7BitLength(values[i]);
        EXPECT_EQ(out.Size(), sizes[i]) << values[i];
        BinaryReader in(out.Bytes());
        uint32_t back = 0;
        ASSERT_TRUE(in.Read7BitLength(back));
        EXPECT_EQ(back, values[i]);
    }
}

TEST(BinaryStream, AStringLongerThanWhatIsLeftIsRefusedWhole) {
    // The length says five bytes and only three follow.
    const std::vector<uint8_t> bytes = {0x05, 'a', 'b', 'c'};
    BinaryReader in(bytes);
    std::string text = "kept";
    EXPECT_FALSE(in.ReadLengthPrefixed(text));
    EXPECT_EQ(in.LastError(), BinaryReadError::PastEnd);
    // The length byte is given back as well, so the offset is 0 and not 1.
    EXPECT_EQ(in.Offset(), 0u);
    EXPECT_EQ(text, "kept");

    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'x'};
    BinaryReader big(huge);
    // The length has to be checked against the one byte left before memory is set aside for the
    // text.
    EXPECT_FALSE(big.ReadLengthPrefixed(text)) << "a 2 GB length over 6 bytes";
    EXPECT_EQ(big.Offset(), 0u);
}

}  // namespace
}  // namespace velk

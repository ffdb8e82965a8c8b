// The MS-NRBF codec against streams the .NET serializer wrote, and against damaged and unusual streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/io/BinaryStream.h"
#include "platform/io/Json.h"
#include "platform/io/Nrbf.h"

namespace velk {
namespace {

// Tests decoding and encoding of .NET binary serialization streams that hold one flat object.
// Fixtures are decoded, compared with JSON of the same values and encoded again to identical
// bytes. Damage cases change single fields of full.bin at fixed offsets, and StreamBuilder
// assembles streams that the encoder does not produce. A refused stream gives ok as false with an
// error text and an offset, so the tests check ok before they use the object.
const char* const kPeerLibrary = "NrbfPeer, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Stream buffer iterators copy raw bytes and skip no whitespace. A missing file is reported as a
// test failure, but the function still returns an empty vector, because a fatal assertion cannot
// be used in a function that returns a value.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(VELK_TEST_FIXTURES) + "/nrbf/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadFixtureText(const std::string& name) {
    std::vector<uint8_t> bytes = ReadFixture(name);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Offsets in full.bin (63-byte library name).
constexpr size_t kLibraryNameAt = 0x16;
// The offsets add up field by field. The header takes 17 bytes, and the library's type and id take
// 5, so its name length is at 0x16; 1 + 63 bytes later the class record starts at 0x56. Its type,
// object id and class name (1 + 4 + 9) lead to the member count at 0x64. A new full.bin with other
// names would move them.
constexpr size_t kClassRecordAt = 0x56;
constexpr size_t kMemberCountAt = 0x64;
constexpr size_t kMemberNamesAt = 0x68;
// Sixteen binary type bytes start here, one per member, followed by sixteen primitive type bytes
// at 0x15E.
constexpr size_t kBinaryTypesAt = 0x14E;
constexpr size_t kPrimitiveTypesAt = 0x15E;
constexpr size_t kClassLibraryIdAt = 0x16E;
constexpr size_t kMessageEndAt = 0x1A7;

// Overwrites four bytes in place, lowest first, so nothing after them moves. The cast to unsigned
// makes the shifts work on the bit pattern: -1 becomes FF FF FF FF. The vector must reach at least
// four bytes past at.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Writes streams of shapes our encoder never makes.
struct StreamBuilder {
    BinaryWriter w;
    // Appends 17 bytes, one for the record type and four for each number, so the root id sits at
    // offset 1 and the major version at 9. Each step returns the builder, and the order of the
    // chain is the order in the stream.
    StreamBuilder& Header(int32_t rootId = 1, int32_t major = 1, int32_t minor = 0) {
        w.WriteU8(0);
        w.WriteI32(rootId);
        w.WriteI32(-1);
        w.WriteI32(major);
        w.WriteI32(minor);
        return *this;
    }
    StreamBuilder& Library(int32_t id, std::string_view name) {
        w.WriteU8(12);
        w.WriteI32(id);
        w.WriteLengthPrefixed(name);
        return *this;
    }
    // Record 5 up to and with its library id; the values follow separately.
    StreamBuilder& ClassWithTypes(int32_t objectId, std::string_view name, int32_t libraryId,
                                  const std::vector<std::pair<std::string, NrbfPrimitive>>& members) {
        // The members are written as columns, not one by one: first all names, then a 0 per member
        // that marks it as primitive, then all primitive types. The decoder expects this layout,
        // so the loops cannot be merged.
        w.WriteU8(5);
        ClassInfo(objectId, name, members.size());
        for (const auto& m : members) w.WriteLengthPrefixed(m.first);
        for (size_t i = 0; i < members.size(); ++i) w.WriteU8(0);
        for (const auto& m : members) w.WriteU8(static_cast<uint8_t>(m.second));
        w.WriteI32(libraryId);
        return *this;
    }
    // Record 3: names only.
    StreamBuilder& ClassWithoutTypes(int32_t objectId, std::string_view name, int32_t libraryId,
                                     const std::vector<std::string>& names) {
        // With no type columns, the stream does not say how many bytes each value takes; the
        // decoder has to learn that from elsewhere.
        w.WriteU8(3);
        ClassInfo(objectId, name, names.size());
        for (const auto& n : names) w.WriteLengthPrefixed(n);
        w.WriteI32(libraryId);
        return *this;
    }
    // Raw values are not checked against the declared members, which is what lets tests build
    // streams of the wrong shape.
    StreamBuilder& I32(int32_t v) {
        w.WriteI32(v);
        return *this;
    }
    StreamBuilder& U8(uint8_t v) {
        w.WriteU8(v);
        return *this;
    }
    StreamBuilder& End() { return U8(11); }
    // Takes the bytes out of the writer, so it comes last in a chain.
    std::vector<uint8_t> Bytes() { return w.TakeBytes(); }

  private:
    void ClassInfo(int32_t objectId, std::string_view name, size_t count) {
        w.WriteI32(objectId);
        w.WriteLengthPrefixed(name);
        w.WriteI32(static_cast<int32_t>(count));
    }
};

// ---- streams .NET wrote -----------------------------------------------------------------------

TEST(Nrbf, DecodesEveryFixtureToTheValuesTheSerializerReadBack) {
    for (const char* stem : {"full", "default", "v10-13members", "v0-4members"}) {
        SCOPED_TRACE(stem);
        const std::vector<uint8_t> bytes = ReadFixture(std::string(stem) + ".bin");
        NrbfDecodeResult decoded = NrbfDecode(bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.object.className, "UnitData");
        EXPECT_EQ(decoded.object.libraryName, kPeerLibrary);

        JsonParseResult json = ParseJson(ReadFixtureText(std::string(stem) + ".json"));
        ASSERT_TRUE(json.ok) << json.error;
        // The JSON lists all 16 members; the stream holds the first N of them.
        ASSERT_LE(decoded.object.members.size(), json.value.Members().size());
        // Members are paired by position, since both sides keep their order; a 13-member stream is
        // compared with the first 13 JSON entries.
        for (size_t i = 0; i < decoded.object.members.size(); ++i) {
            const NrbfMember& m = decoded.object.members[i];
            const JsonMember& expected = json.value.Members()[i];
            EXPECT_EQ(m.name, expected.key);
            if (expected.value.GetKind() == JsonValue::Kind::Bool) {
                EXPECT_EQ(m.type, NrbfPrimitive::Boolean) << m.name;
                EXPECT_EQ(m.value, expected.value.AsBool() ? 1 : 0) << m.name;
            } else {
                // JSON does not tell 32-bit from 64-bit integers, so the one 64-bit member is
                // picked out by name.
                EXPECT_EQ(m.type,
                          m.name == "m_MainAdsShowResetTime" ? NrbfPrimitive::Int64 : NrbfPrimitive::Int32);
                EXPECT_EQ(m.value, expected.value.AsInteger()) << m.name;
            }
        }
    }
    // The loop above covers just the members that were decoded and would pass with none, so the
    // counts are checked here.
    EXPECT_EQ(NrbfDecode(ReadFixture("v10-13members.bin")).object.members.size(), 13u);
    EXPECT_EQ(NrbfDecode(ReadFixture("v0-4members.bin")).object.members.size(), 4u);
}

TEST(Nrbf, EncodesEveryFixtureByteForByte) {
    for (const char* name : {"full.bin", "default.bin", "v10-13members.bin", "v0-4members.bin"}) {
        const std::vector<uint8_t> bytes = ReadFixture(name);
        NrbfDecodeResult decoded = NrbfDecode(bytes);
        ASSERT_TRUE(decoded.ok) << name << ": " << decoded.error;
        // Equal bytes mean that the decoded object keeps all that the encoder needs, member order
        // and types included.
        EXPECT_EQ(NrbfEncode(decoded.object), bytes) << name;
    }
}

TEST(Nrbf, ALibraryNameOver127BytesTakesATwoByteLength) {
    const std::vector<uint8_t> full = ReadFixture("full.bin");
    NrbfClass object = NrbfDecode(full).object;
    object.libraryName = std::string(205, 'L');
    const std::vector<uint8_t> bytes = NrbfEncode(object);

    // The name grows from 63 to 205 bytes and its length from one byte to two, so the stream grows
    // by 142 + 1 = 143 bytes.
    ASSERT_EQ(bytes.size(), full.size() + 205 - 63 + 1);
    // 205 is 1 * 128 + 77: the low seven bits, 0x4D, get the continuation bit and become CD, and
    // 01 follows.
    EXPECT_EQ(bytes[kLibraryNameAt], 0xCD);
    EXPECT_EQ(bytes[kLibraryNameAt + 1], 0x01);
    // Everything after the name is the same stream, shifted.
    EXPECT_TRUE(
        std::equal(full.begin() + kClassRecordAt, full.end(), bytes.begin() + kClassRecordAt + 205 - 63 + 1));
    NrbfDecodeResult back = NrbfDecode(bytes);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.object.libraryName, object.libraryName);
    EXPECT_EQ(back.object.members.size(), 16u);
    EXPECT_EQ(NrbfEncode(back.object), bytes);
}

// ---- damaged streams ---------------------------------------------------------------------------

TEST(Nrbf, EveryTruncationOfAFixtureIsRefused) {
    for (const char* name : {"full.bin", "v0-4members.bin"}) {
        const std::vector<uint8_t> bytes = ReadFixture(name);
        // Runs from the empty stream to one that lacks just its final byte.
        for (size_t size = 0; size < bytes.size(); ++size) {
            // A copy of exactly `size` bytes, so a read past it is caught by the sanitizers.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
            NrbfDecodeResult decoded = NrbfDecode(cut);
            ASSERT_FALSE(decoded.ok) << name << " cut to " << size << " bytes";
            EXPECT_FALSE(decoded.error.empty());
            // The offset may equal the size, when the end itself is the problem, but may not lie
            // past it.
            EXPECT_LE(decoded.errorOffset, size) << decoded.error;
            EXPECT_TRUE(decoded.object.members.empty()) << "nothing half-read is handed out";
        }
    }
}

// One change to a fresh copy of full.bin and the error it must cause. The offset is where the bad
// field starts, not where reading stopped: a bad member count is reported at 0x64, the first of
// its four bytes.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;  // a piece of the expected error text
    size_t offset;
};

TEST(Nrbf, DamagedStreamsAreRefusedWithWhereAndWhy) {
    // Offset 0x11 is the type byte of the first record after the header. The count of 300 is small
    // enough to look plausible, but a name length and a type byte for each member would already
    // take 600 bytes, and only 320 follow the count.
    const Damage cases[] = {
        {"no header first", [](auto& b) { b[0] = 12; }, "not the serialization header", 0},
        {"major version 2", [](auto& b) { PutI32(b, 9, 2); }, "major version 2", 9},
        {"unknown record type", [](auto& b) { b[0x11] = 19; }, "unknown record type 19", 0x11},
        {"record type past the table", [](auto& b) { b[0x11] = 200; }, "unknown record type 200", 0x11},
        {"a string record", [](auto& b) { b[0x11] = 6; }, "unexpected record type 6 (BinaryObjectString)",
         0x11},
        {"a system class", [](auto& b) { b[kClassRecordAt] = 4; }, "unexpected record type 4",
         kClassRecordAt},
        {"class by id with nothing before", [](auto& b) { b[kClassRecordAt] = 1; },
         "unexpected record type 1", kClassRecordAt},
        {"an array record", [](auto& b) { b[kClassRecordAt] = 15; }, "ArraySinglePrimitive", kClassRecordAt},
        {"a string member", [](auto& b) { b[kBinaryTypesAt + 2] = 1; }, "'m_MaxScore' has binary type 1",
         kBinaryTypesAt + 2},
        {"a class member", [](auto& b) { b[kBinaryTypesAt + 15] = 4; }, "binary type 4", kBinaryTypesAt + 15},
        {"primitive type String", [](auto& b) { b[kPrimitiveTypesAt] = 18; }, "primitive type 18",
         kPrimitiveTypesAt},
        {"primitive type Null", [](auto& b) { b[kPrimitiveTypesAt + 1] = 17; }, "primitive type 17",
         kPrimitiveTypesAt + 1},
        {"primitive type 0", [](auto& b) { b[kPrimitiveTypesAt] = 0; }, "primitive type 0",
         kPrimitiveTypesAt},
        {"the unused primitive type 4", [](auto& b) { b[kPrimitiveTypesAt] = 4; }, "primitive type 4",
         kPrimitiveTypesAt},
        {"library never defined", [](auto& b) { PutI32(b, kClassLibraryIdAt, 3); },
         "library id 3 was not defined", kClassLibraryIdAt},
        {"negative member count", [](auto& b) { PutI32(b, kMemberCountAt, -1); }, "member count -1",
         kMemberCountAt},
        {"absurd member count", [](auto& b) { PutI32(b, kMemberCountAt, 0x7FFFFFFF); },
         "member count 2147483647", kMemberCountAt},
        {"more members than bytes", [](auto& b) { PutI32(b, kMemberCountAt, 300); }, "member count 300",
         kMemberCountAt},
        {"root names no object", [](auto& b) { PutI32(b, 1, 5); }, "root object 5 is not in the stream",
         kMessageEndAt},
        {"null where the end is", [](auto& b) { b[kMessageEndAt] = 10; },
         "unexpected record type 10 (ObjectNull)", kMessageEndAt},
        {"7-bit length of 6 bytes",
         [](auto& b) {
             // Five bytes with the high bit set promise a sixth, and a length may take five at
             // most.
             for (size_t i = 0; i < 5; ++i) b[kMemberNamesAt + i] = 0xFF;
         },
         "not a valid 7-bit length", kMemberNamesAt},
        {"library name past the end",
         [](auto& b) {
             // FF 7F is a well-formed length of 16383, far more than the whole stream holds, so
             // the refusal is about the end and not the encoding.
             b[kLibraryNameAt] = 0xFF;
             b[kLibraryNameAt + 1] = 0x7F;
         },
         "runs past the end", kLibraryNameAt},
        {"class name past the end",
         [](auto& b) {
             // The class name's length byte follows the record type at 0x56 and the four-byte
             // object id.
             b[0x5B] = 0xFF;
             b[0x5C] = 0x7F;
         },
         "the class name runs past the end", 0x5B},
        {"a member named twice",
         [](auto& b) {
             const std::string stage = "m_MaxStage";  // replaces m_MaxScore, the same length
             // The text starts one byte after its length at 0x7D, which stays valid because both
             // names have ten letters. The error points at that length byte, where the name
             // begins.
             std::copy(stage.begin(), stage.end(), b.begin() + 0x7E);
         },
         "'m_MaxStage' appears twice", 0x7D},
    };
    const std::vector<uint8_t> full = ReadFixture("full.bin");
    for (const Damage& c : cases) {
        // Each case starts from the intact stream, so changes do not pile up.
        std::vector<uint8_t> bytes = full;
        c.change(bytes);
        NrbfDecodeResult decoded = NrbfDecode(bytes);
        ASSERT_FALSE(decoded.ok) << c.what;
        EXPECT_NE(decoded.error.find(c.reason), std::string::npos) << c.what << ": " << decoded.error;
        EXPECT_EQ(decoded.errorOffset, c.offset) << c.what << ": " << decoded.error;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The number is decimal: an error at 0x11 begins with "offset 17: ".
        EXPECT_EQ(decoded.error.rfind("offset " + std::to_string(c.offset) + ": ", 0), 0u) << decoded.error;
    }
}

TEST(Nrbf, StreamsOfTheWrongShapeAreRefused) {
    // One Int32 member, so a single I32 after the class record supplies all its values.
    const std::vector<std::pair<std::string, NrbfPrimitive>> one = {{"m_Gold", NrbfPrimitive::Int32}};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // The second object has its own id, 3, so it is refused for being a second one and not for a
    // repeated id. F0 9F 98 80 is valid UTF-8, but its character needs two UTF-16 units and a .NET
    // Char holds one. C3 opens a two-byte sequence that 41 cannot continue.
    const Case cases[] = {
        {"empty", {}, "empty stream"},
        {"header only", StreamBuilder().Header().Bytes(), "ends before its MessageEnd"},
        {"end before any object", StreamBuilder().Header().Library(2, "L").End().Bytes(),
         "MessageEnd before any"},
        {"a library defined twice", StreamBuilder().Header().Library(2, "A").Library(2, "B").Bytes(),
         "library id 2 defined twice"},
        {"a class before its library",
         StreamBuilder().Header().ClassWithTypes(1, "UnitData", 2, one).I32(7).Bytes(),
         "library id 2 was not defined"},
        {"two objects",
         StreamBuilder()
             .Header()
             .Library(2, "L")
             .ClassWithTypes(1, "UnitData", 2, one)
             .I32(7)
             .ClassWithTypes(3, "UnitData", 2, one)
             .I32(8)
             .End()
             .Bytes(),
         "a second object"},
        {"no MessageEnd",
         StreamBuilder().Header().Library(2, "L").ClassWithTypes(1, "UnitData", 2, one).I32(7).Bytes(),
         "ends before its MessageEnd"},
        {"4-byte UTF-8 char",
         StreamBuilder()
             .Header()
             .Library(2, "L")
             .ClassWithTypes(1, "C", 2, {{"c", NrbfPrimitive::Char}})
             .U8(0xF0)
             .U8(0x9F)
             .U8(0x98)
             .U8(0x80)
             .End()
             .Bytes(),
         "not a UTF-8 char"},
        {"broken UTF-8 char",
         StreamBuilder()
             .Header()
             .Library(2, "L")
             .ClassWithTypes(1, "C", 2, {{"c", NrbfPrimitive::Char}})
             .U8(0xC3)
             .U8(0x41)
             .End()
             .Bytes(),
         "not a UTF-8 char"},
        {"members without types and no lookup",
         StreamBuilder()
             .Header()
             .Library(2, "L")
             .ClassWithoutTypes(1, "UnitData", 2, {"m_Gold"})
             .I32(7)
             .End()
             .Bytes(),
         "has no type in the stream"},
    };
    for (const Case& c : cases) {
        NrbfDecodeResult decoded = NrbfDecode(c.bytes);
        ASSERT_FALSE(decoded.ok) << c.what;
        EXPECT_NE(decoded.error.find(c.reason), std::string::npos) << c.what << ": " << decoded.error;
        // With the empty stream this allows only offset 0.
        EXPECT_LE(decoded.errorOffset, c.bytes.size()) << c.what;
    }
}

// ---- unusual but legal streams -------------------------------------------------------------------

TEST(Nrbf, AcceptsAnyIdsExtraLibrariesAndBytesAfterTheEnd) {
    const std::vector<std::pair<std::string, NrbfPrimitive>> members = {
        {"m_Gold", NrbfPrimitive::Int32}, {"m_GameGuild", NrbfPrimitive::Boolean}};
    // The root id and the object id must match, but they may be negative. The class refers to
    // library 40, so the name has to be looked up by id and not taken from the first library
    // record.
    std::vector<uint8_t> bytes = StreamBuilder()
                                     .Header(-7, 1, 1)  // Mono accepts minor version 1
                                     .Library(2, "Unused, Version=1.0.0.0")
                                     .Library(40, "Game, Version=2.0.0.0")
                                     .ClassWithTypes(-7, "UnitData", 40, members)
                                     .I32(4321)
                                     .U8(0x7F)  // non-zero is true
                                     .End()
                                     .U8(0xEE)  // .NET stops at the end record
                                     .U8(0xEE)
                                     .Bytes();
    NrbfDecodeResult decoded = NrbfDecode(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.object.libraryName, "Game, Version=2.0.0.0");
    ASSERT_EQ(decoded.object.members.size(), 2u);
    EXPECT_EQ(decoded.object.members[0].value, 4321);
    // The byte 7F is stored as 1, so a Boolean compares the same whatever non-zero byte stood for
    // true.
    EXPECT_EQ(decoded.object.members[1].value, 1);
    ASSERT_NE(decoded.object.Find("m_GameGuild"), nullptr);
    EXPECT_EQ(decoded.object.Find("m_Nothing"), nullptr);

    // A library record may also sit between the object and the end.
    std::vector<uint8_t> late = StreamBuilder()
                                    .Header()
                                    .Library(2, "L")
                                    .ClassWithTypes(1, "UnitData", 2, members)
                                    .I32(1)
                                    .U8(0)
                                    .Library(3, "Late")
                                    .End()
                                    .Bytes();
    // Library 3 comes after the object and nothing refers to it, which must not stop the decoder
    // from reaching the end record.
    EXPECT_TRUE(NrbfDecode(late).ok) << NrbfDecode(late).error;
}

TEST(Nrbf, ClassesWithoutMemberTypesTakeTheTypesFromTheLookup) {
    // The values take 4 + 1 + 8 bytes. The last two I32 calls are the low and high halves of the
    // 64-bit m_Ticks, so together they read as 5.
    const std::vector<uint8_t> bytes =
        StreamBuilder()
            .Header()
            .Library(2, "L")
            .ClassWithoutTypes(1, "UnitData", 2, {"m_Gold", "m_GameGuild", "m_Ticks"})
            .I32(99)
            .U8(1)
            .I32(5)
            .I32(0)
            .End()
            .Bytes();
    // The lookup gets the class and member names and returns the type, which decides how many
    // bytes are read for that value. No type means that the member is unknown.
    NrbfTypeLookup lookup = [](std::string_view cls,
                               std::string_view member) -> std::optional<NrbfPrimitive> {
        if (cls != "UnitData") return std::nullopt;
        if (member == "m_Gold") return NrbfPrimitive::Int32;
        if (member == "m_GameGuild") return NrbfPrimitive::Boolean;
        if (member == "m_Ticks") return NrbfPrimitive::Int64;
        return std::nullopt;
    };
    NrbfDecodeResult decoded = NrbfDecode(bytes, lookup);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.object.members.size(), 3u);
    EXPECT_EQ(decoded.object.members[0].value, 99);
    EXPECT_EQ(decoded.object.members[1].type, NrbfPrimitive::Boolean);
    EXPECT_EQ(decoded.object.members[2].value, 5);

    // Every member except m_Ticks gets a type, so the refusal must name that one; a guessed width
    // would misread all that follows.
    NrbfTypeLookup partial = [](std::string_view, std::string_view member) -> std::optional<NrbfPrimitive> {
        if (member == "m_Ticks") return std::nullopt;
        return NrbfPrimitive::Int32;
    };
    NrbfDecodeResult refused = NrbfDecode(bytes, partial);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("'m_Ticks'"), std::string::npos) << refused.error;
}

TEST(Nrbf, ZeroMembersIsAValidObject) {
    // With no members the class record has no names and no type columns, just the count of 0 and
    // the library id.
    NrbfClass empty{"UnitData", kPeerLibrary, {}};
    const std::vector<uint8_t> bytes = NrbfEncode(empty);
    // header 17, library 5 + 64, class 1 + 4 + 9 + 4 + library id 4, end 1
    EXPECT_EQ(bytes.size(), 17u + 69 + 22 + 1);
    NrbfDecodeResult decoded = NrbfDecode(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.object.members.empty());
}

TEST(Nrbf, EveryPrimitiveValueTypeRoundTrips) {
    NrbfClass object{"Everything", "L", {}};
    // A value lives in one of three places, depending on its type: integers, chars, Booleans and
    // times in value, floating point in real, decimals in text. The fields left out stay zero or
    // empty and are compared too.
    auto add = [&](const char* name, NrbfPrimitive type, int64_t value, double real = 0,
                   std::string text = {}) {
        object.members.push_back(NrbfMember{name, type, value, real, std::move(text)});
    };
    add("b", NrbfPrimitive::Boolean, 1);
    add("u8", NrbfPrimitive::Byte, 255);
    add("c1", NrbfPrimitive::Char, 'A');
    add("c2", NrbfPrimitive::Char, 0xE9);    // two UTF-8 bytes
    add("c3", NrbfPrimitive::Char, 0xD55C);  // three
    // A decimal travels as text, a length byte and six characters here, so the trailing zero is
    // kept.
    add("m", NrbfPrimitive::Decimal, 0, 0, "-12.50");
    add("d", NrbfPrimitive::Double, 0, 0.1);
    add("i16", NrbfPrimitive::Int16, -32768);
    add("i32", NrbfPrimitive::Int32, -2147483647 - 1);
    add("i64", NrbfPrimitive::Int64, 638000000000000000);
    add("s8", NrbfPrimitive::SByte, -128);
    // -2.5 is exact in 32 bits, so it survives the trip from double and back; 0.1 would come back
    // slightly different.
    add("f", NrbfPrimitive::Single, 0, -2.5);
    add("ts", NrbfPrimitive::TimeSpan, -10000000);
    // The top two bits hold the kind and the other 62 the ticks, here 638000000000000000. With the
    // top bit set the number is negative as an int64, and it has to come back with the same bits.
    add("dt", NrbfPrimitive::DateTime, static_cast<int64_t>(0x88DAA19EA6B30000ull));  // local kind
    add("u16", NrbfPrimitive::UInt16, 65535);
    add("u32", NrbfPrimitive::UInt32, 4294967295ll);
    add("u64", NrbfPrimitive::UInt64, -1);  // 2^64 - 1 as its bit pattern
    const std::vector<uint8_t> bytes = NrbfEncode(object);
    NrbfDecodeResult decoded = NrbfDecode(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.object.members.size(), object.members.size());
    for (size_t i = 0; i < object.members.size(); ++i) {
        const NrbfMember& want = object.members[i];
        const NrbfMember& got = decoded.object.members[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.type, want.type) << want.name;
        EXPECT_EQ(got.value, want.value) << want.name;
        EXPECT_EQ(got.real, want.real) << want.name;
        EXPECT_EQ(got.text, want.text) << want.name;
    }
    // Value bytes: 1+1+1+2+3+7+8+2+4+8+1+4+8+8+2+4+8.
    size_t names = 0;
    // Each name costs one length byte plus its letters, 53 bytes for these 17 members.
    for (const NrbfMember& m : object.members) names += 1 + m.name.size();
    // header, library "L", class record with "Everything", names, type bytes, library id, values, end
    EXPECT_EQ(bytes.size(), 17u + 7 + (1 + 4 + 11 + 4) + names + 2 * object.members.size() + 4 + 72 + 1);

    // The member stores this number as -1, so handing out the raw value would turn the largest
    // unsigned number into a negative one.
    EXPECT_FALSE(NrbfIntegerValue(decoded.object.members.back()).has_value()) << "2^64 - 1 fits no int64";
    // Index 15 is u32, by the order of the add calls above; a member inserted before it would
    // shift the index.
    EXPECT_EQ(NrbfIntegerValue(decoded.object.members[15]), 4294967295ll);
    EXPECT_FALSE(NrbfIntegerValue(decoded.object.members[0]).has_value()) << "a Boolean is no integer";
}

}  // namespace
}  // namespace velk

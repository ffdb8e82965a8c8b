// MS-NRBF, the stream the .NET binary serializer writes, for a stream holding one class object whose
// members are all primitive values: the encoder writes what .NET writes, the decoder reads what it writes.
//
// Encoded stream: SerializationHeader (root 1), BinaryLibrary (id 2), ClassWithMembersAndTypes
// (object 1), the member values, MessageEnd. The decoder also takes any ids, extra BinaryLibrary
// records, ClassWithMembers (types from a lookup the caller gives) and ignores bytes after
// MessageEnd. It refuses, with the offset and the reason, everything else: another first record,
// record types that need an object graph (strings, arrays, references, a second object), member
// types that are not primitive, truncation and lengths past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// PrimitiveTypeEnumeration values. Null (17) and String (18) carry no inline value and are refused.
enum class NrbfPrimitive : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

std::string_view NrbfPrimitiveName(NrbfPrimitive type);
// Byte, SByte, Int16, UInt16, Int32, UInt32, Int64 and UInt64.
bool NrbfIsIntegerType(NrbfPrimitive type);

struct NrbfMember {
    std::string name;
    NrbfPrimitive type = NrbfPrimitive::Int32;
    // Boolean: 0 or 1. Integer types: the value; a UInt64 above INT64_MAX keeps its bit pattern.
    // Char: the code point. TimeSpan: ticks. DateTime: the raw 64 bits (ticks in the low 62, kind on top).
    int64_t value = 0;
    double real = 0;   // Single and Double
    std::string text;  // Decimal: the number as the stream spells it

    static NrbfMember Boolean(std::string name, bool value);
    static NrbfMember Int32(std::string name, int32_t value);
    static NrbfMember Int64(std::string name, int64_t value);
};

// The value of an integer-typed member as int64, or nothing for other types and UInt64s that do not fit.
std::optional<int64_t> NrbfIntegerValue(const NrbfMember& member);

struct NrbfClass {
    std::string className;            // as in the stream, namespace included when there is one
    std::string libraryName;          // the BinaryLibrary the class record names
    std::vector<NrbfMember> members;  // in stream order

    const NrbfMember* Find(std::string_view name) const;
};

struct NrbfDecodeResult {
    bool ok = false;
    NrbfClass object;   // only when ok
    std::string error;  // "offset N: what was wrong", only when not ok
    size_t errorOffset = 0;
};

// ClassWithMembers records carry member names without types; the decoder asks this for each one.
// Nothing means "not known", which refuses the stream (its values cannot be walked without a type).
using NrbfTypeLookup =
    std::function<std::optional<NrbfPrimitive>(std::string_view className, std::string_view memberName)>;

// Exactly the bytes .NET writes for an object of this class with these members, in this order.
std::vector<uint8_t> NrbfEncode(const NrbfClass& object);

// Never reads past the end of `bytes` and never throws.
NrbfDecodeResult NrbfDecode(std::span<const uint8_t> bytes, const NrbfTypeLookup& typesByName = {});

}  // namespace velk

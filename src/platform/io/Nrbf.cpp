// MS-NRBF encoder and bounded decoder for one class object of primitive members.
#include "platform/io/Nrbf.h"

#include <map>
#include <set>
#include <utility>

#include "platform/io/BinaryStream.h"

namespace velk {
namespace {

// RecordTypeEnumeration.
enum RecordType : uint8_t {
    kSerializedStreamHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
    kMethodCall = 21,
    kMethodReturn = 22,
};

constexpr uint8_t kBinaryTypePrimitive = 0;
constexpr int32_t kRootId = 1;
constexpr int32_t kHeaderId = -1;
constexpr int32_t kLibraryId = 2;

const char* RecordTypeName(uint8_t type) {
    switch (type) {
        case kSerializedStreamHeader:
            return "SerializedStreamHeader";
        case kClassWithId:
            return "ClassWithId";
        case kSystemClassWithMembers:
            return "SystemClassWithMembers";
        case kClassWithMembers:
            return "ClassWithMembers";
        case kSystemClassWithMembersAndTypes:
            return "SystemClassWithMembersAndTypes";
        case kClassWithMembersAndTypes:
            return "ClassWithMembersAndTypes";
        case kBinaryObjectString:
            return "BinaryObjectString";
        case kBinaryArray:
            return "BinaryArray";
        case kMemberPrimitiveTyped:
            return "MemberPrimitiveTyped";
        case kMemberReference:
            return "MemberReference";
        case kObjectNull:
            return "ObjectNull";
        case kMessageEnd:
            return "MessageEnd";
        case kBinaryLibrary:
            return "BinaryLibrary";
        case kObjectNullMultiple256:
            return "ObjectNullMultiple256";
        case kObjectNullMultiple:
            return "ObjectNullMultiple";
        case kArraySinglePrimitive:
            return "ArraySinglePrimitive";
        case kArraySingleObject:
            return "ArraySingleObject";
        case kArraySingleString:
            return "ArraySingleString";
        case kMethodCall:
            return "MethodCall";
        case kMethodReturn:
            return "MethodReturn";
        default:
            return nullptr;
    }
}

bool IsValueType(uint8_t type) { return type >= 1 && type <= 16 && type != 4; }

// One UTF-16 unit as .NET's writer spells a char: 1 to 3 UTF-8 bytes.
void WriteChar(BinaryWriter& out, int64_t codePoint) {
    if (codePoint < 0 || codePoint > 0xFFFF) codePoint = 0xFFFD;
    auto c = static_cast<uint32_t>(codePoint);
    if (c < 0x80) {
        out.WriteU8(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out.WriteU8(static_cast<uint8_t>(0xC0 | (c >> 6)));
        out.WriteU8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.WriteU8(static_cast<uint8_t>(0xE0 | (c >> 12)));
        out.WriteU8(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.WriteU8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

void WriteValue(BinaryWriter& out, const NrbfMember& m) {
    switch (m.type) {
        case NrbfPrimitive::Boolean:
            out.WriteBool(m.value != 0);
            break;
        case NrbfPrimitive::Byte:
            out.WriteU8(static_cast<uint8_t>(m.value));
            break;
        case NrbfPrimitive::SByte:
            out.WriteI8(static_cast<int8_t>(m.value));
            break;
        case NrbfPrimitive::Char:
            WriteChar(out, m.value);
            break;
        case NrbfPrimitive::Decimal:
            out.WriteLengthPrefixed(m.text);
            break;
        case NrbfPrimitive::Double:
            out.WriteF64(m.real);
            break;
        case NrbfPrimitive::Single:
            out.WriteF32(static_cast<float>(m.real));
            break;
        case NrbfPrimitive::Int16:
            out.WriteI16(static_cast<int16_t>(m.value));
            break;
        case NrbfPrimitive::UInt16:
            out.WriteU16(static_cast<uint16_t>(m.value));
            break;
        case NrbfPrimitive::Int32:
            out.WriteI32(static_cast<int32_t>(m.value));
            break;
        case NrbfPrimitive::UInt32:
            out.WriteU32(static_cast<uint32_t>(m.value));
            break;
        case NrbfPrimitive::Int64:
        case NrbfPrimitive::UInt64:
        case NrbfPrimitive::TimeSpan:
        case NrbfPrimitive::DateTime:
            out.WriteI64(m.value);
            break;
    }
}

class Decoder {
  public:
    Decoder(std::span<const uint8_t> bytes, const NrbfTypeLookup& types) : m_in(bytes), m_types(types) {}

    NrbfDecodeResult Run() {
        if (!ReadHeader()) return TakeResult();
        bool haveObject = false;
        int32_t objectId = 0;
        for (;;) {
            const size_t at = m_in.Offset();
            uint8_t type = 0;
            if (!m_in.ReadU8(type)) return Failed(at, "the stream ends before its MessageEnd record");
            switch (type) {
                case kBinaryLibrary:
                    if (!ReadLibrary(at)) return TakeResult();
                    break;
                case kClassWithMembersAndTypes:
                case kClassWithMembers:
                    if (haveObject)
                        return Failed(at, "a second object (record type " + std::to_string(type) + ")");
                    if (!ReadClass(at, type == kClassWithMembersAndTypes, objectId)) return TakeResult();
                    haveObject = true;
                    break;
                case kMessageEnd:
                    if (!haveObject) return Failed(at, "MessageEnd before any object");
                    if (objectId != m_rootId) {
                        return Failed(at, "the root object " + std::to_string(m_rootId) +
                                              " is not in the stream (the object is " +
                                              std::to_string(objectId) + ")");
                    }
                    m_result.ok = true;
                    return TakeResult();  // .NET ignores whatever follows
                default: {
                    const char* name = RecordTypeName(type);
                    if (!name) return Failed(at, "unknown record type " + std::to_string(type));
                    return Failed(at, "unexpected record type " + std::to_string(type) + " (" + name + ")");
                }
            }
        }
    }

  private:
    bool ReadHeader() {
        uint8_t type = 0;
        if (!m_in.ReadU8(type)) return Fail(0, "empty stream");
        if (type != kSerializedStreamHeader) {
            return Fail(0, "the stream starts with record type " + std::to_string(type) +
                               ", not the serialization header");
        }
        int32_t headerId = 0, major = 0, minor = 0;
        if (!ReadI32(m_rootId, "the header's root id") || !ReadI32(headerId, "the header id") ||
            !ReadI32(major, "the major version")) {
            return false;
        }
        const size_t minorAt = m_in.Offset();
        if (!ReadI32(minor, "the minor version")) return false;
        if (major != 1)
            return Fail(minorAt - 4, "major version " + std::to_string(major) + ", only 1 is known");
        return true;
    }

    bool ReadLibrary(size_t at) {
        int32_t id = 0;
        std::string name;
        if (!ReadI32(id, "a library id") || !ReadString(name, "a library name")) return false;
        if (!m_libraries.emplace(id, std::move(name)).second) {
            return Fail(at, "library id " + std::to_string(id) + " defined twice");
        }
        return true;
    }

    bool ReadClass(size_t at, bool withTypes, int32_t& objectId) {
        NrbfClass& object = m_result.object;
        int32_t count = 0;
        if (!ReadI32(objectId, "the object id") || !ReadString(object.className, "the class name"))
            return false;
        const size_t countAt = m_in.Offset();
        if (!ReadI32(count, "the member count")) return false;
        // Every member takes at least a name length byte and one value byte: bound before allocating.
        if (count < 0 || static_cast<size_t>(count) > m_in.Remaining() / 2) {
            return Fail(countAt, "member count " + std::to_string(count) + " does not fit in the " +
                                     std::to_string(m_in.Remaining()) + " bytes left");
        }
        object.members.resize(static_cast<size_t>(count));
        std::set<std::string> seen;
        for (NrbfMember& m : object.members) {
            const size_t nameAt = m_in.Offset();
            if (!ReadString(m.name, "a member name")) return false;
            if (!seen.insert(m.name).second) return Fail(nameAt, "member '" + m.name + "' appears twice");
        }
        if (withTypes) {
            for (const NrbfMember& m : object.members) {
                const size_t typeAt = m_in.Offset();
                uint8_t binaryType = 0;
                if (!ReadU8(binaryType, "a member's binary type")) return false;
                if (binaryType != kBinaryTypePrimitive) {
                    return Fail(typeAt, "member '" + m.name + "' has binary type " +
                                            std::to_string(binaryType) + "; only primitive members are read");
                }
            }
            for (NrbfMember& m : object.members) {
                const size_t typeAt = m_in.Offset();
                uint8_t primitive = 0;
                if (!ReadU8(primitive, "a member's primitive type")) return false;
                if (!IsValueType(primitive)) {
                    return Fail(typeAt, "member '" + m.name + "' has primitive type " +
                                            std::to_string(primitive) + ", which is not a value type");
                }
                m.type = static_cast<NrbfPrimitive>(primitive);
            }
        } else {
            for (NrbfMember& m : object.members) {
                std::optional<NrbfPrimitive> type;
                if (m_types) type = m_types(object.className, m.name);
                if (!type || !IsValueType(static_cast<uint8_t>(*type))) {
                    return Fail(at, "member '" + m.name + "' of class '" + object.className +
                                        "' has no type in the stream and none is known for it");
                }
                m.type = *type;
            }
        }
        const size_t libraryAt = m_in.Offset();
        int32_t libraryId = 0;
        if (!ReadI32(libraryId, "the class's library id")) return false;
        auto library = m_libraries.find(libraryId);
        if (library == m_libraries.end()) {
            return Fail(libraryAt,
                        "library id " + std::to_string(libraryId) + " was not defined before its class");
        }
        object.libraryName = library->second;
        for (NrbfMember& m : object.members) {
            if (!ReadValue(m)) return false;
        }
        return true;
    }

    bool ReadValue(NrbfMember& m) {
        const std::string what = "the value of '" + m.name + "'";
        switch (m.type) {
            case NrbfPrimitive::Boolean: {
                bool v = false;
                if (!ReadBool(v, what)) return false;
                m.value = v ? 1 : 0;
                return true;
            }
            case NrbfPrimitive::Byte: {
                uint8_t v = 0;
                if (!ReadU8(v, what)) return false;
                m.value = v;
                return true;
            }
            case NrbfPrimitive::SByte: {
                uint8_t v = 0;
                if (!ReadU8(v, what)) return false;
                m.value = static_cast<int8_t>(v);
                return true;
            }
            case NrbfPrimitive::Int16:
            case NrbfPrimitive::UInt16: {
                uint16_t v = 0;
                if (!Check(m_in.ReadU16(v), what)) return false;
                m.value = m.type == NrbfPrimitive::Int16 ? static_cast<int16_t>(v) : static_cast<int64_t>(v);
                return true;
            }
            case NrbfPrimitive::Int32:
            case NrbfPrimitive::UInt32: {
                uint32_t v = 0;
                if (!Check(m_in.ReadU32(v), what)) return false;
                m.value = m.type == NrbfPrimitive::Int32 ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
                return true;
            }
            case NrbfPrimitive::Int64:
            case NrbfPrimitive::UInt64:
            case NrbfPrimitive::TimeSpan:
            case NrbfPrimitive::DateTime:
                return Check(m_in.ReadI64(m.value), what);
            case NrbfPrimitive::Single: {
                float v = 0;
                if (!Check(m_in.ReadF32(v), what)) return false;
                m.real = v;
                return true;
            }
            case NrbfPrimitive::Double:
                return Check(m_in.ReadF64(m.real), what);
            case NrbfPrimitive::Decimal:
                return ReadString(m.text, what);
            case NrbfPrimitive::Char:
                return ReadChar(m, what);
        }
        return Fail(m_in.Offset(), what + " has an unknown type");
    }

    // A char is one UTF-16 unit written as UTF-8, so 1 to 3 bytes.
    bool ReadChar(NrbfMember& m, const std::string& what) {
        const size_t at = m_in.Offset();
        uint8_t lead = 0;
        if (!ReadU8(lead, what)) return false;
        int extra = 0;
        uint32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
        } else {
            return Fail(at, what + " is not a UTF-8 char (lead byte " + std::to_string(lead) + ")");
        }
        for (int i = 0; i < extra; ++i) {
            uint8_t next = 0;
            if (!ReadU8(next, what)) return false;
            if ((next & 0xC0) != 0x80) return Fail(at, what + " is not a UTF-8 char");
            c = (c << 6) | (next & 0x3F);
        }
        m.value = c;
        return true;
    }

    bool Check(bool ok, const std::string& what) {
        if (ok) return true;
        return Fail(m_in.Offset(), "truncated: " + what + " needs more than the " +
                                       std::to_string(m_in.Remaining()) + " bytes left");
    }
    bool ReadU8(uint8_t& out, const std::string& what) { return Check(m_in.ReadU8(out), what); }
    bool ReadBool(bool& out, const std::string& what) { return Check(m_in.ReadBool(out), what); }
    bool ReadI32(int32_t& out, const std::string& what) { return Check(m_in.ReadI32(out), what); }
    bool ReadString(std::string& out, const std::string& what) {
        if (m_in.ReadLengthPrefixed(out)) return true;
        if (m_in.LastError() == BinaryReadError::BadLength) {
            return Fail(m_in.Offset(), "the length of " + what + " is not a valid 7-bit length");
        }
        return Fail(m_in.Offset(), "truncated: " + what + " runs past the end");
    }

    bool Fail(size_t at, std::string reason) {
        m_result.ok = false;
        m_result.errorOffset = at;
        m_result.error = "offset " + std::to_string(at) + ": " + std::move(reason);
        return false;
    }
    NrbfDecodeResult Failed(size_t at, std::string reason) {
        Fail(at, std::move(reason));
        return TakeResult();
    }
    NrbfDecodeResult TakeResult() {
        if (!m_result.ok) m_result.object = NrbfClass{};
        return std::move(m_result);
    }

    BinaryReader m_in;
    const NrbfTypeLookup& m_types;
    int32_t m_rootId = 0;
    std::map<int32_t, std::string> m_libraries;
    NrbfDecodeResult m_result;
};

}  // namespace

std::string_view NrbfPrimitiveName(NrbfPrimitive type) {
    switch (type) {
        case NrbfPrimitive::Boolean:
            return "Boolean";
        case NrbfPrimitive::Byte:
            return "Byte";
        case NrbfPrimitive::Char:
            return "Char";
        case NrbfPrimitive::Decimal:
            return "Decimal";
        case NrbfPrimitive::Double:
            return "Double";
        case NrbfPrimitive::Int16:
            return "Int16";
        case NrbfPrimitive::Int32:
            return "Int32";
        case NrbfPrimitive::Int64:
            return "Int64";
        case NrbfPrimitive::SByte:
            return "SByte";
        case NrbfPrimitive::Single:
            return "Single";
        case NrbfPrimitive::TimeSpan:
            return "TimeSpan";
        case NrbfPrimitive::DateTime:
            return "DateTime";
        case NrbfPrimitive::UInt16:
            return "UInt16";
        case NrbfPrimitive::UInt32:
            return "UInt32";
        case NrbfPrimitive::UInt64:
            return "UInt64";
    }
    return "?";
}

bool NrbfIsIntegerType(NrbfPrimitive type) {
    switch (type) {
        case NrbfPrimitive::Byte:
        case NrbfPrimitive::SByte:
        case NrbfPrimitive::Int16:
        case NrbfPrimitive::UInt16:
        case NrbfPrimitive::Int32:
        case NrbfPrimitive::UInt32:
        case NrbfPrimitive::Int64:
        case NrbfPrimitive::UInt64:
            return true;
        default:
            return false;
    }
}

NrbfMember NrbfMember::Boolean(std::string name, bool value) {
    return NrbfMember{std::move(name), NrbfPrimitive::Boolean, value ? 1 : 0, 0, {}};
}
NrbfMember NrbfMember::Int32(std::string name, int32_t value) {
    return NrbfMember{std::move(name), NrbfPrimitive::Int32, value, 0, {}};
}
NrbfMember NrbfMember::Int64(std::string name, int64_t value) {
    return NrbfMember{std::move(name), NrbfPrimitive::Int64, value, 0, {}};
}

std::optional<int64_t> NrbfIntegerValue(const NrbfMember& member) {
    if (!NrbfIsIntegerType(member.type)) return std::nullopt;
    if (member.type == NrbfPrimitive::UInt64 && member.value < 0) return std::nullopt;  // above INT64_MAX
    return member.value;
}

const NrbfMember* NrbfClass::Find(std::string_view name) const {
    for (const NrbfMember& m : members) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

std::vector<uint8_t> NrbfEncode(const NrbfClass& object) {
    BinaryWriter out;
    out.WriteU8(kSerializedStreamHeader);
    out.WriteI32(kRootId);
    out.WriteI32(kHeaderId);
    out.WriteI32(1);  // major version
    out.WriteI32(0);  // minor version

    out.WriteU8(kBinaryLibrary);
    out.WriteI32(kLibraryId);
    out.WriteLengthPrefixed(object.libraryName);

    out.WriteU8(kClassWithMembersAndTypes);
    out.WriteI32(kRootId);
    out.WriteLengthPrefixed(object.className);
    out.WriteI32(static_cast<int32_t>(object.members.size()));
    for (const NrbfMember& m : object.members) out.WriteLengthPrefixed(m.name);
    for (size_t i = 0; i < object.members.size(); ++i) out.WriteU8(kBinaryTypePrimitive);
    for (const NrbfMember& m : object.members) out.WriteU8(static_cast<uint8_t>(m.type));
    out.WriteI32(kLibraryId);
    for (const NrbfMember& m : object.members) WriteValue(out, m);

    out.WriteU8(kMessageEnd);
    return out.TakeBytes();
}

NrbfDecodeResult NrbfDecode(std::span<const uint8_t> bytes, const NrbfTypeLookup& typesByName) {
    return Decoder(bytes, typesByName).Run();
}

}  // namespace velk

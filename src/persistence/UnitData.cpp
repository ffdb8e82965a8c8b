// The player record's members, its new-player values and its conversion to and from MS-NRBF.
#include "persistence/UnitData.h"

#include <limits>
#include <optional>
#include <type_traits>

namespace velk {
namespace {

// .NET stores a DateTime's kind in the top two bits; the ticks are the rest.
constexpr int64_t kDateTimeTicksMask = (int64_t{1} << 62) - 1;

// The enum value of a member doubles as its row in kUnitDataMembers, its case in Field and its bit
// in UnitDataReadResult::present, so one index found by name serves all of them.
std::optional<size_t> MemberIndex(std::string_view name) {
    std::optional<UnitDataMember> member = FindUnitDataMember(name);
    if (!member) return std::nullopt;
    return static_cast<size_t>(*member);
}

// The field of member i, as a pointer of the one kind it has.
template <typename Record>
auto Field(Record& d, size_t index) {
    using I32 = std::remove_reference_t<decltype((d.m_Version))>;
    using I64 = std::remove_reference_t<decltype((d.m_MainAdsShowResetTime))>;
    using Flag = std::remove_reference_t<decltype((d.m_GameGuild))>;
    // Exactly one pointer is set for a valid index, and callers tell the member's type by which
    // one it is. The pointed-to types are taken from d itself, so a const record gives pointers to
    // const: ToMember reads and Assign writes through the same switch.
    struct Ref {
        I32* i32 = nullptr;
        I64* i64 = nullptr;
        Flag* flag = nullptr;
    };
    // There is no default case, so a compiler that checks enum switches can report a new member
    // that was not added here.
    switch (static_cast<UnitDataMember>(index)) {
        case UnitDataMember::Version:
            return Ref{&d.m_Version};
        case UnitDataMember::MaxStage:
            return Ref{&d.m_MaxStage};
        case UnitDataMember::MaxScore:
            return Ref{&d.m_MaxScore};
        case UnitDataMember::Gold:
            return Ref{&d.m_Gold};
        case UnitDataMember::OptionGameSound:
            // The initialisers are positional: two nulls skip i32 and i64 so that the address
            // lands in flag.
            return Ref{nullptr, nullptr, &d.m_OptionGameSound};
        case UnitDataMember::OptionGameGuild:
            return Ref{nullptr, nullptr, &d.m_OptionGameGuild};
        case UnitDataMember::GameGuild:
            return Ref{nullptr, nullptr, &d.m_GameGuild};
        case UnitDataMember::GameReview:
            return Ref{nullptr, nullptr, &d.m_GameReview};
        case UnitDataMember::MainAdsShowResetTime:
            return Ref{nullptr, &d.m_MainAdsShowResetTime};
        case UnitDataMember::BallData:
            return Ref{&d.m_BallData};
        case UnitDataMember::GoogleLogin:
            return Ref{&d.m_GoogleLogin};
        case UnitDataMember::GoogleSaveScore:
            return Ref{&d.m_GoogleSaveScore};
        case UnitDataMember::SelectBall:
            return Ref{&d.m_SelectBall};
        case UnitDataMember::FaceBookScore:
            return Ref{&d.m_FaceBookScore};
        case UnitDataMember::SelectLanguage:
            return Ref{&d.m_SelectLanguage};
        case UnitDataMember::GamePlaySpeedUp:
            return Ref{nullptr, nullptr, &d.m_GamePlaySpeedUp};
    }
    // Reached only by an index that is no member. Neither MemberIndex nor the loop in ToNrbf
    // produces one, and both users of Field rely on that, since they dereference i32 when the
    // other two are null.
    return Ref{};
}

std::string WrongType(const NrbfMember& m, NrbfPrimitive expected) {
    return "member " + m.name + " is " + std::string(NrbfPrimitiveName(m.type)) + ", expected " +
           std::string(NrbfPrimitiveName(expected));
}

// Integer members take any integer type whose value fits, as .NET's reader converts them; flags take
// only Boolean; the tick count also takes a DateTime (an older declaration of the same field).
template <typename Ref>
bool Assign(Ref field, const NrbfMember& m, std::string& error) {
    if (field.flag) {
        // No number stands in for a flag: an Int32 of 1 is refused here.
        if (m.type != NrbfPrimitive::Boolean) {
            error = WrongType(m, NrbfPrimitive::Boolean);
            return false;
        }
        *field.flag = m.value != 0;
        return true;
    }
    // This has to come before the integer conversion, because a DateTime's raw value still carries
    // the kind bits. The mask keeps the low 62 bits, so a raw 0x4000000000000005 becomes 5 ticks.
    if (field.i64 && m.type == NrbfPrimitive::DateTime) {
        *field.i64 = m.value & kDateTimeTicksMask;
        return true;
    }
    const NrbfPrimitive expected = field.i64 ? NrbfPrimitive::Int64 : NrbfPrimitive::Int32;
    std::optional<int64_t> value = NrbfIntegerValue(m);
    if (!value) {
        // An integer type without a usable value is a range problem, not a type problem.
        // NrbfMember holds its value signed, so the cast shows a large UInt64 as it was written: a
        // held -1 prints as 18446744073709551615.
        if (NrbfIsIntegerType(m.type)) {
            error = "member " + m.name + " = " + std::to_string(static_cast<uint64_t>(m.value)) +
                    " does not fit " + std::string(NrbfPrimitiveName(expected));
        } else {
            error = WrongType(m, expected);
        }
        return false;
    }
    if (field.i64) {
        *field.i64 = *value;
        return true;
    }
    // Wider types are accepted by value, so the limit is tested before the narrowing cast:
    // 2147483647 passes and 2147483648 is refused rather than wrapped.
    if (*value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) {
        error = "member " + m.name + " = " + std::to_string(*value) + " does not fit Int32";
        return false;
    }
    *field.i32 = static_cast<int32_t>(*value);
    return true;
}

// The written type follows the pointer that Field sets, not info.type. FromBytes uses the table's
// type for streams without types, so the two have to agree for each member.
NrbfMember ToMember(const UnitData& d, size_t index) {
    const UnitDataMemberInfo& info = kUnitDataMembers[index];
    auto field = Field(d, index);
    std::string name(info.name);
    if (field.flag) return NrbfMember::Boolean(std::move(name), *field.flag);
    if (field.i64) return NrbfMember::Int64(std::move(name), *field.i64);
    return NrbfMember::Int32(std::move(name), *field.i32);
}

}  // namespace

// Row order must match UnitDataMember, because positions are cast to the enum: with two rows
// swapped, a value would be written under the other's name. The names are the keys in the file and
// in the JSON text; after a rename, older data under the former name is ignored and the member
// keeps its base value.
const std::array<UnitDataMemberInfo, kUnitDataMemberCount> kUnitDataMembers = {{
    {"m_Version", NrbfPrimitive::Int32},
    {"m_MaxStage", NrbfPrimitive::Int32},
    {"m_MaxScore", NrbfPrimitive::Int32},
    {"m_Gold", NrbfPrimitive::Int32},
    {"m_OptionGameSound", NrbfPrimitive::Boolean},
    {"m_OptionGameGuild", NrbfPrimitive::Boolean},
    {"m_GameGuild", NrbfPrimitive::Boolean},
    {"m_GameReview", NrbfPrimitive::Boolean},
    {"m_MainAdsShowResetTime", NrbfPrimitive::Int64},
    {"m_BallData", NrbfPrimitive::Int32},
    {"m_GoogleLogin", NrbfPrimitive::Int32},
    {"m_GoogleSaveScore", NrbfPrimitive::Int32},
    {"m_SelectBall", NrbfPrimitive::Int32},
    {"m_FaceBookScore", NrbfPrimitive::Int32},
    {"m_SelectLanguage", NrbfPrimitive::Int32},
    {"m_GamePlaySpeedUp", NrbfPrimitive::Boolean},
}};

// The match is exact and case-sensitive, by a linear scan over the sixteen rows.
std::optional<UnitDataMember> FindUnitDataMember(std::string_view name) {
    for (size_t i = 0; i < kUnitDataMembers.size(); ++i) {
        if (kUnitDataMembers[i].name == name) return static_cast<UnitDataMember>(i);
    }
    return std::nullopt;
}

UnitData UnitData::NewRecord(int64_t nowLocalTicks, int32_t language) {
    UnitData d;
    d.m_Version = kCurrentVersion;
    d.m_OptionGameSound = true;
    d.m_OptionGameGuild = true;
    d.m_MainAdsShowResetTime = nowLocalTicks;
    d.m_BallData = 1;
    d.m_SelectLanguage = language;
    return d;
}

int32_t UnitData::LanguageFromSystem(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::Korean:
            return 1;
        case SystemLanguage::ChineseTraditional:
            return 3;
        case SystemLanguage::ChineseSimplified:
            return 4;
        case SystemLanguage::Russian:
            return 5;
        case SystemLanguage::Turkish:
            return 6;
        case SystemLanguage::Portuguese:
            return 7;
        case SystemLanguage::Vietnamese:
            return 8;
        case SystemLanguage::English:
        // Chinese without a known script shares the English value instead of guessing between 3
        // and 4.
        case SystemLanguage::Chinese:
        case SystemLanguage::Other:
            return 2;
    }
    // Covers a value outside the enum, which the switch lets through.
    return 2;
}

NrbfClass UnitData::ToNrbf(std::string_view libraryName) const {
    NrbfClass object;
    object.className = "UnitData";
    object.libraryName = std::string(libraryName);
    object.members.reserve(kUnitDataMemberCount);
    // Going by table index fixes the member order for the stream and, through UnitDataToJson, for
    // the JSON text.
    for (size_t i = 0; i < kUnitDataMemberCount; ++i) object.members.push_back(ToMember(*this, i));
    return object;
}

// With an all-zero base, a stream that lacks m_Version yields version 0, and
// SaveDataManager::Upgrade then runs all its steps.
UnitDataReadResult UnitData::FromNrbf(const NrbfClass& object) { return FromNrbf(object, UnitData{}); }

UnitDataReadResult UnitData::FromNrbf(const NrbfClass& object, const UnitData& base) {
    UnitDataReadResult result;
    if (object.className != "UnitData") {
        result.error = "the stream holds class '" + object.className + "', not UnitData";
        return result;
    }
    // Members are assigned to a copy that reaches result.data only after the last one succeeds, so
    // a refusal never hands out a half-filled record. If a name occurs twice, the later value
    // wins.
    UnitData d = base;
    for (const NrbfMember& m : object.members) {
        std::optional<size_t> index = MemberIndex(m.name);
        if (!index) {
            result.ignoredMembers.push_back(m.name);
            continue;
        }
        if (!Assign(Field(d, *index), m, result.error)) {
            // One bad member refuses the whole object. The members noted so far are cleared too,
            // leaving just the error text.
            result.present.reset();
            result.ignoredMembers.clear();
            return result;
        }
        // Marks the member as really supplied, so a caller can tell a stored 0 from one left at
        // its base value.
        result.present.set(*index);
    }
    result.ok = true;
    result.data = d;
    return result;
}

std::vector<uint8_t> UnitData::ToBytes(std::string_view libraryName) const {
    return NrbfEncode(ToNrbf(libraryName));
}

UnitDataReadResult UnitData::FromBytes(std::span<const uint8_t> bytes) {
    // Streams written without member types name only the members; ours are known by name.
    NrbfTypeLookup types = [](std::string_view className,
                              std::string_view member) -> std::optional<NrbfPrimitive> {
        // An empty answer tells the decoder that the type is not known here; types are offered for
        // the members of UnitData alone.
        if (className != "UnitData") return std::nullopt;
        std::optional<size_t> index = MemberIndex(member);
        if (!index) return std::nullopt;
        return kUnitDataMembers[*index].type;
    };
    NrbfDecodeResult decoded = NrbfDecode(bytes, types);
    if (!decoded.ok) {
        UnitDataReadResult result;
        result.error = decoded.error;
        return result;
    }
    // Decoding checks the stream's form; FromNrbf then checks the class name, types and ranges,
    // and reports its errors in the same result.
    return FromNrbf(decoded.object);
}

}  // namespace velk

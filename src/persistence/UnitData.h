// The player record and its file form: one MS-NRBF stream of class "UnitData", members matched by name.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/Nrbf.h"
#include "platform/services/AppServices.h"

namespace velk {

// The members in declaration order, which is also their order in the file and in the cloud text.
enum class UnitDataMember : uint8_t {
    Version,
    MaxStage,
    MaxScore,
    Gold,
    OptionGameSound,
    OptionGameGuild,
    GameGuild,
    GameReview,
    MainAdsShowResetTime,
    BallData,
    GoogleLogin,
    GoogleSaveScore,
    SelectBall,
    FaceBookScore,
    SelectLanguage,
    GamePlaySpeedUp,
};
inline constexpr size_t kUnitDataMemberCount = 16;

struct UnitDataMemberInfo {
    std::string_view name;
    NrbfPrimitive type;  // Int32, Boolean or Int64
};
extern const std::array<UnitDataMemberInfo, kUnitDataMemberCount> kUnitDataMembers;
// The member of that exact name, or nothing.
std::optional<UnitDataMember> FindUnitDataMember(std::string_view name);

// The library our streams name. Readers never depend on it; .NET wants a full assembly name.
inline constexpr std::string_view kUnitDataLibraryName =
    "Velk, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

struct UnitDataReadResult;

// Plain data: callers change the members directly. A default-made record is all zeros and false,
// which is also where a stream leaves every member it lacks; NewRecord gives the values of a new player.
struct UnitData {
    static constexpr int32_t kCurrentVersion = 15;

    int32_t m_Version = 0;
    int32_t m_MaxStage = 0;  // best stage reached minus 10
    int32_t m_MaxScore = 0;
    int32_t m_Gold = 0;
    bool m_OptionGameSound = false;
    bool m_OptionGameGuild = false;
    bool m_GameGuild = false;            // the first-play help has been shown
    bool m_GameReview = false;           // the player agreed to rate the game
    int64_t m_MainAdsShowResetTime = 0;  // local time in .NET ticks (100 ns since 0001-01-01)
    int32_t m_BallData = 0;              // bit i: ball type i is owned
    int32_t m_GoogleLogin = 0;
    int32_t m_GoogleSaveScore = 0;
    int32_t m_SelectBall = 0;
    int32_t m_FaceBookScore = 0;
    int32_t m_SelectLanguage = 0;  // an eLanguage value
    bool m_GamePlaySpeedUp = false;

    // Version 15, sound and guide on, ball type 0 owned, everything else 0 or false; the clock and
    // the language come from the caller so that the record is the same for the same inputs.
    static UnitData NewRecord(int64_t nowLocalTicks, int32_t language);
    // Gold is never below 0 nor past INT_MAX, whatever a file says or a sum comes to.
    static int32_t GoldWithin(int64_t gold) {
        return static_cast<int32_t>(gold < 0 ? 0 : (gold > INT32_MAX ? INT32_MAX : gold));
    }
    void AddGold(int64_t amount) {
        constexpr int64_t kSpan = int64_t{1} << 32;  // past either end of the range: no overflow in the sum
        m_Gold = GoldWithin(int64_t{m_Gold} + (amount > kSpan ? kSpan : (amount < -kSpan ? -kSpan : amount)));
    }
    // The eLanguage value for a system language: Korean 1, traditional Chinese 3, simplified 4,
    // Russian 5, Turkish 6, Portuguese 7, Vietnamese 8; anything else, Chinese of no known script
    // included, English 2.
    static int32_t LanguageFromSystem(SystemLanguage language);

    NrbfClass ToNrbf(std::string_view libraryName = kUnitDataLibraryName) const;
    // Members are matched by name, in any order; unknown ones are skipped, missing ones keep their
    // value in `base` (all 0/false by default, as .NET leaves them).
    static UnitDataReadResult FromNrbf(const NrbfClass& object, const UnitData& base);
    static UnitDataReadResult FromNrbf(const NrbfClass& object);

    std::vector<uint8_t> ToBytes(std::string_view libraryName = kUnitDataLibraryName) const;
    static UnitDataReadResult FromBytes(std::span<const uint8_t> bytes);

    friend bool operator==(const UnitData&, const UnitData&) = default;
};

struct UnitDataReadResult {
    bool ok = false;
    UnitData data;                              // only when ok
    std::string error;                          // why not, when not ok
    std::bitset<kUnitDataMemberCount> present;  // members the stream or text held
    std::vector<std::string> ignoredMembers;    // names it held that the record does not have

    bool Has(UnitDataMember member) const { return present.test(static_cast<size_t>(member)); }
};

}  // namespace velk

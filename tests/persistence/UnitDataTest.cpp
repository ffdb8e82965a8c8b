// The player record: new-player values, and its file form read from and written like the .NET serializer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "persistence/UnitData.h"
#include "platform/io/BinaryStream.h"

namespace velk {
namespace {

const char* const kPeerLibrary = "NrbfPeer, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(VELK_TEST_FIXTURES) + "/nrbf/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The values of full.bin, as the serializer read them back.
UnitData FullRecord() {
    UnitData d;
    d.m_Version = 12;
    d.m_MaxStage = 257;
    d.m_MaxScore = 1234567;
    d.m_Gold = 4321;
    d.m_OptionGameSound = true;
    d.m_OptionGameGuild = false;
    d.m_GameGuild = true;
    d.m_GameReview = false;
    d.m_MainAdsShowResetTime = 638000000000000000;
    d.m_BallData = 1033;
    d.m_GoogleLogin = 1;
    d.m_GoogleSaveScore = 999;
    d.m_SelectBall = 3;
    d.m_FaceBookScore = -2;
    d.m_SelectLanguage = 5;
    d.m_GamePlaySpeedUp = true;
    return d;
}

TEST(UnitData, ANewRecordHasTheValuesOfANewPlayer) {
    const UnitData d = UnitData::NewRecord(637000000000000000, 4);
    EXPECT_EQ(d.m_Version, 15);
    EXPECT_EQ(d.m_MaxStage, 0);
    EXPECT_EQ(d.m_MaxScore, 0);
    EXPECT_EQ(d.m_Gold, 0);
    EXPECT_TRUE(d.m_OptionGameSound);
    EXPECT_TRUE(d.m_OptionGameGuild);
    EXPECT_FALSE(d.m_GameGuild);
    EXPECT_FALSE(d.m_GameReview);
    EXPECT_EQ(d.m_MainAdsShowResetTime, 637000000000000000);
    EXPECT_EQ(d.m_BallData, 1) << "ball type 0 only";
    EXPECT_EQ(d.m_GoogleLogin, 0);
    EXPECT_EQ(d.m_GoogleSaveScore, 0);
    EXPECT_EQ(d.m_SelectBall, 0);
    EXPECT_EQ(d.m_FaceBookScore, 0);
    EXPECT_EQ(d.m_SelectLanguage, 4);
    EXPECT_FALSE(d.m_GamePlaySpeedUp);
    EXPECT_EQ(UnitData::NewRecord(637000000000000000, 4), d) << "the same inputs give the same record";
}

TEST(UnitData, TheSystemLanguagePicksTheLanguageColumn) {
    const std::pair<SystemLanguage, int32_t> cases[] = {
        {SystemLanguage::Korean, 1},
        {SystemLanguage::English, 2},
        {SystemLanguage::ChineseTraditional, 3},
        {SystemLanguage::ChineseSimplified, 4},
        {SystemLanguage::Chinese, 2},  // no script known: English
        {SystemLanguage::Russian, 5},
        {SystemLanguage::Turkish, 6},
        {SystemLanguage::Portuguese, 7},
        {SystemLanguage::Vietnamese, 8},
        {SystemLanguage::Other, 2},
    };
    for (const auto& [system, language] : cases) {
        EXPECT_EQ(UnitData::LanguageFromSystem(system), language) << static_cast<int>(system);
    }
}

TEST(UnitData, ReadsTheFixturesWithEveryOlderMemberSet) {
    UnitDataReadResult full = UnitData::FromBytes(ReadFixture("full.bin"));
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_EQ(full.data, FullRecord());
    EXPECT_EQ(full.present.count(), 16u);
    EXPECT_TRUE(full.ignoredMembers.empty());

    UnitDataReadResult zero = UnitData::FromBytes(ReadFixture("default.bin"));
    ASSERT_TRUE(zero.ok) << zero.error;
    EXPECT_EQ(zero.data, UnitData{});

    // Version 10 had 13 members: the last three are missing and stay 0/false.
    UnitDataReadResult v10 = UnitData::FromBytes(ReadFixture("v10-13members.bin"));
    ASSERT_TRUE(v10.ok) << v10.error;
    EXPECT_EQ(v10.data.m_Version, 10);
    EXPECT_EQ(v10.data.m_MaxStage, 120);
    EXPECT_EQ(v10.data.m_MaxScore, 98765);
    EXPECT_EQ(v10.data.m_Gold, 300);
    EXPECT_TRUE(v10.data.m_OptionGameSound);
    EXPECT_TRUE(v10.data.m_OptionGameGuild);
    EXPECT_FALSE(v10.data.m_GameGuild);
    EXPECT_TRUE(v10.data.m_GameReview);
    EXPECT_EQ(v10.data.m_MainAdsShowResetTime, 637500000000000000);
    EXPECT_EQ(v10.data.m_BallData, 7);
    EXPECT_EQ(v10.data.m_GoogleSaveScore, 50000);
    EXPECT_EQ(v10.data.m_SelectBall, 2);
    EXPECT_EQ(v10.data.m_FaceBookScore, 0);
    EXPECT_EQ(v10.data.m_SelectLanguage, 0);
    EXPECT_FALSE(v10.data.m_GamePlaySpeedUp);
    EXPECT_EQ(v10.present.count(), 13u);
    EXPECT_TRUE(v10.Has(UnitDataMember::SelectBall));
    EXPECT_FALSE(v10.Has(UnitDataMember::FaceBookScore));
    EXPECT_FALSE(v10.Has(UnitDataMember::GamePlaySpeedUp));

    UnitDataReadResult v0 = UnitData::FromBytes(ReadFixture("v0-4members.bin"));
    ASSERT_TRUE(v0.ok) << v0.error;
    UnitData expected;
    expected.m_MaxStage = 3;
    expected.m_MaxScore = 1500;
    expected.m_Gold = 20;
    EXPECT_EQ(v0.data, expected);
    EXPECT_EQ(v0.present.count(), 4u);
    EXPECT_TRUE(v0.Has(UnitDataMember::Gold));
    EXPECT_FALSE(v0.Has(UnitDataMember::OptionGameSound));
}

TEST(UnitData, WritesTheBytesTheSerializerWrites) {
    EXPECT_EQ(FullRecord().ToBytes(kPeerLibrary), ReadFixture("full.bin"));
    EXPECT_EQ(UnitData{}.ToBytes(kPeerLibrary), ReadFixture("default.bin"));

    // Our own library name changes only the name and the length before it.
    const std::vector<uint8_t> ours = FullRecord().ToBytes();
    EXPECT_EQ(ours.size(), 424 - 63 + kUnitDataLibraryName.size());
    UnitDataReadResult back = UnitData::FromBytes(ours);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.data, FullRecord());
}

TEST(UnitData, ExtremeValuesRoundTrip) {
    UnitData d;
    d.m_Version = std::numeric_limits<int32_t>::max();
    d.m_MaxScore = std::numeric_limits<int32_t>::min();
    d.m_Gold = -1;
    d.m_MainAdsShowResetTime = std::numeric_limits<int64_t>::min();
    d.m_BallData = 0x7FF;
    d.m_OptionGameGuild = true;
    d.m_GamePlaySpeedUp = true;
    UnitDataReadResult back = UnitData::FromBytes(d.ToBytes(std::string(205, 'x')));
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.data, d);
}

TEST(UnitData, MembersAreMatchedByNameInAnyOrder) {
    NrbfClass object = FullRecord().ToNrbf("Another, Version=3.1.4.1");
    std::reverse(object.members.begin(), object.members.end());
    std::rotate(object.members.begin(), object.members.begin() + 5, object.members.end());
    // Unknown members of a later version are skipped by their type.
    object.members.insert(object.members.begin() + 3,
                          NrbfMember{"m_NewCounter", NrbfPrimitive::Double, 0, 2.5, {}});
    object.members.push_back(NrbfMember::Int32("m_FutureFlags", 77));
    object.members.push_back(NrbfMember{"m_Note", NrbfPrimitive::Decimal, 0, 0, "1.25"});

    UnitDataReadResult read = UnitData::FromBytes(NrbfEncode(object));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.data, FullRecord());
    EXPECT_EQ(read.present.count(), 16u);
    EXPECT_EQ(read.ignoredMembers, (std::vector<std::string>{"m_NewCounter", "m_FutureFlags", "m_Note"}));
}

TEST(UnitData, AStreamWithoutMemberTypesIsReadByTheKnownTypes) {
    // What a writer set to name types only when needed produces: record 3, names and values.
    BinaryWriter w;
    w.WriteU8(0);
    w.WriteI32(1);
    w.WriteI32(-1);
    w.WriteI32(1);
    w.WriteI32(0);
    w.WriteU8(12);
    w.WriteI32(5);
    w.WriteLengthPrefixed("SomeGame");
    w.WriteU8(3);
    w.WriteI32(1);
    w.WriteLengthPrefixed("UnitData");
    w.WriteI32(3);
    w.WriteLengthPrefixed("m_Gold");
    w.WriteLengthPrefixed("m_GameGuild");
    w.WriteLengthPrefixed("m_MainAdsShowResetTime");
    w.WriteI32(5);
    w.WriteI32(250);
    w.WriteBool(true);
    w.WriteI64(630000000000000000);
    w.WriteU8(11);
    UnitDataReadResult read = UnitData::FromBytes(w.Bytes());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.data.m_Gold, 250);
    EXPECT_TRUE(read.data.m_GameGuild);
    EXPECT_EQ(read.data.m_MainAdsShowResetTime, 630000000000000000);
    EXPECT_EQ(read.present.count(), 3u);
}

struct TypeCase {
    const char* what;
    NrbfMember member;
    bool ok;
    const char* reason;  // piece of the error when refused
};

TEST(UnitData, AMemberOfAnotherTypeIsConvertedOnlyWhenItsValueFits) {
    const TypeCase cases[] = {
        {"Int64 version that fits", NrbfMember::Int64("m_Version", 14), true, ""},
        {"Byte gold", {"m_Gold", NrbfPrimitive::Byte, 200, 0, {}}, true, ""},
        {"SByte score", {"m_FaceBookScore", NrbfPrimitive::SByte, -5, 0, {}}, true, ""},
        {"Int16 stage", {"m_MaxStage", NrbfPrimitive::Int16, -300, 0, {}}, true, ""},
        {"UInt16 balls", {"m_BallData", NrbfPrimitive::UInt16, 65535, 0, {}}, true, ""},
        {"UInt32 that fits", {"m_Gold", NrbfPrimitive::UInt32, 2147483647, 0, {}}, true, ""},
        {"Int32 ticks", NrbfMember::Int32("m_MainAdsShowResetTime", -1), true, ""},
        {"DateTime ticks of local kind",
         {"m_MainAdsShowResetTime",
          NrbfPrimitive::DateTime,
          static_cast<int64_t>(0x88DAA19EA6B30000ull),
          0,
          {}},
         true,
         ""},
        {"Int64 version too big", NrbfMember::Int64("m_Version", 5000000000), false, "does not fit Int32"},
        {"Int64 gold too small", NrbfMember::Int64("m_Gold", -2147483649ll), false, "does not fit Int32"},
        {"UInt32 past INT32_MAX",
         {"m_Gold", NrbfPrimitive::UInt32, 2147483648ll, 0, {}},
         false,
         "does not fit"},
        {"UInt64 ticks past INT64_MAX",
         {"m_MainAdsShowResetTime", NrbfPrimitive::UInt64, -1, 0, {}},
         false,
         "does not fit Int64"},
        {"Boolean for an int", NrbfMember::Boolean("m_Gold", true), false,
         "m_Gold is Boolean, expected Int32"},
        {"Int32 for a flag", NrbfMember::Int32("m_OptionGameSound", 1), false, "expected Boolean"},
        {"Double for an int", {"m_Gold", NrbfPrimitive::Double, 0, 3.0, {}}, false, "is Double"},
        {"Char for an int", {"m_SelectBall", NrbfPrimitive::Char, 'A', 0, {}}, false, "is Char"},
        {"Decimal for ticks",
         {"m_MainAdsShowResetTime", NrbfPrimitive::Decimal, 0, 0, "1"},
         false,
         "is Decimal"},
        {"TimeSpan for ticks",
         {"m_MainAdsShowResetTime", NrbfPrimitive::TimeSpan, 5, 0, {}},
         false,
         "is TimeSpan"},
    };
    for (const TypeCase& c : cases) {
        NrbfClass object = UnitData{}.ToNrbf();
        for (NrbfMember& m : object.members) {
            if (m.name == c.member.name) m = c.member;
        }
        UnitDataReadResult read = UnitData::FromBytes(NrbfEncode(object));
        ASSERT_EQ(read.ok, c.ok) << c.what << ": " << read.error;
        if (!c.ok) {
            EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.what << ": " << read.error;
        }
    }
    UnitDataReadResult ticks = UnitData::FromNrbf(NrbfClass{"UnitData",
                                                            "L",
                                                            {{"m_MainAdsShowResetTime",
                                                              NrbfPrimitive::DateTime,
                                                              static_cast<int64_t>(0x88DAA19EA6B30000ull),
                                                              0,
                                                              {}}}});
    ASSERT_TRUE(ticks.ok);
    EXPECT_EQ(ticks.data.m_MainAdsShowResetTime, 638000000000000000) << "the kind bits are not ticks";
}

TEST(UnitData, OtherClassesAndDamagedStreamsAreRefused) {
    NrbfClass other = FullRecord().ToNrbf();
    other.className = "Game.UnitData";
    UnitDataReadResult read = UnitData::FromBytes(NrbfEncode(other));
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("'Game.UnitData', not UnitData"), std::string::npos) << read.error;

    const std::vector<uint8_t> full = ReadFixture("full.bin");
    for (size_t size = 0; size < full.size(); ++size) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + size);
        UnitDataReadResult r = UnitData::FromBytes(cut);
        ASSERT_FALSE(r.ok) << "cut to " << size;
        EXPECT_EQ(r.data, UnitData{});
        EXPECT_EQ(r.present.count(), 0u);
        EXPECT_EQ(r.error.rfind("offset ", 0), 0u) << r.error;
    }
}

}  // namespace
}  // namespace velk

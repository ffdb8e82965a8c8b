// The cloud copy of the record: its JSON text, the UTF-16LE payload, and texts that are no record.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "persistence/UnitDataJson.h"

namespace velk {
namespace {

// A file that cannot be opened records a failure but does not stop the test: the failed stream
// yields no characters, so the caller gets an empty vector.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(VELK_TEST_FIXTURES) + "/nrbf/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Line ends at the end of the file are dropped because the writer's text has none and the
// comparison is exact, byte for byte.
std::string ReadFixtureText(const std::string& name) {
    std::vector<uint8_t> bytes = ReadFixture(name);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Fallback values for the parsing tests: a member absent from the text must come out with the
// value it has here.
const UnitData kBase = UnitData::NewRecord(637000000000000000, 2);

TEST(UnitDataJson, TheTextListsEveryMemberInOrderWithoutWhiteSpace) {
    // The fixtures' JSON is what the .NET reader printed for each stream: the same text form.
    for (const char* stem : {"full", "default", "v10-13members", "v0-4members"}) {
        // Nothing is brought up to date on this path: a stream with only 4 members must print with
        // the values and version its JSON fixture holds.
        UnitDataReadResult record = UnitData::FromBytes(ReadFixture(std::string(stem) + ".bin"));
        ASSERT_TRUE(record.ok) << record.error;
        EXPECT_EQ(UnitDataToJson(record.data), ReadFixtureText(std::string(stem) + ".json")) << stem;
    }
    // The exact text is pinned, so reordering a member, adding a space or writing a flag as 0 or 1
    // fails here.
    EXPECT_EQ(UnitDataToJson(kBase),
              R"({"m_Version":15,"m_MaxStage":0,"m_MaxScore":0,"m_Gold":0,"m_OptionGameSound":true,)"
              R"("m_OptionGameGuild":true,"m_GameGuild":false,"m_GameReview":false,)"
              R"("m_MainAdsShowResetTime":637000000000000000,"m_BallData":1,"m_GoogleLogin":0,)"
              R"("m_GoogleSaveScore":0,"m_SelectBall":0,"m_FaceBookScore":0,"m_SelectLanguage":2,)"
              R"("m_GamePlaySpeedUp":false})");
}

TEST(UnitDataJson, ThePayloadIsTheTextInUtf16LittleEndian) {
    UnitData d = UnitData::FromBytes(ReadFixture("full.bin")).data;
    const std::string text = UnitDataToJson(d);
    const std::vector<uint8_t> payload = UnitDataToCloudPayload(d);
    // Two bytes per character holds because names, numbers and flags are all ASCII, so each UTF-8
    // byte of the text becomes one UTF-16 unit.
    ASSERT_EQ(payload.size(), 2 * text.size());
    EXPECT_EQ(payload[0], '{');
    EXPECT_EQ(payload[1], 0) << "no byte order mark, low byte first";
    EXPECT_EQ(CloudPayloadText(payload), text);

    UnitDataReadResult back = UnitDataFromJson(CloudPayloadText(payload), kBase);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.data, d);
    // All 16 members came from the text, so the equality above owes nothing to the fallback
    // record.
    EXPECT_EQ(back.present.count(), 16u);
}

TEST(UnitDataJson, MissingMembersKeepTheNewRecordsValuesAndUnknownOnesAreSkipped) {
    // The two unknown members hold a string and an array; both values must be stepped over whole
    // for the members after them to be read.
    UnitDataReadResult read = UnitDataFromJson(
        R"({"m_Gold":4321,"m_Hat":"red","m_GameGuild":true,"m_Version":9,"m_Extra":[1,2]})", kBase);
    ASSERT_TRUE(read.ok) << read.error;
    UnitData expected = kBase;
    expected.m_Gold = 4321;
    expected.m_GameGuild = true;
    // The version is taken as written, 9 replacing the base's 15; parsing does no upgrade.
    expected.m_Version = 9;
    EXPECT_EQ(read.data, expected);
    EXPECT_EQ(read.present.count(), 3u);
    EXPECT_TRUE(read.Has(UnitDataMember::Version));
    // The score still reads 0, from the base; only the presence bit tells an absent member from
    // one sent as 0.
    EXPECT_FALSE(read.Has(UnitDataMember::MaxScore));
    EXPECT_EQ(read.ignoredMembers.size(), 2u);

    // An object with no members is a valid record, not an error.
    UnitDataReadResult empty = UnitDataFromJson("{}", kBase);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.data, kBase);

    UnitDataReadResult spaced = UnitDataFromJson(" { \"m_MaxScore\" : -7 }\n", kBase);
    ASSERT_TRUE(spaced.ok);
    EXPECT_EQ(spaced.data.m_MaxScore, -7);
}

TEST(UnitDataJson, TextsThatAreNoRecordAreRefusedWhole) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Each reason is a fragment of the expected message. 1e3 is refused though its value is whole,
    // since an integer must be written in plain digits; 2147483648 is one above the Int32 maximum.
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"m_Gold\":1", "not JSON"},
        {"{\"m_Gold\":1}{}", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {"15", "not a JSON object"},
        {R"({"m_Gold":"12"})", "m_Gold"},
        {R"({"m_Gold":12.5})", "m_Gold"},
        {R"({"m_Gold":1e3})", "m_Gold"},
        {R"({"m_Gold":null})", "m_Gold"},
        {R"({"m_Gold":true})", "m_Gold is Boolean"},
        {R"({"m_OptionGameSound":1})", "expected Boolean"},
        {R"({"m_Gold":2147483648})", "does not fit Int32"},
        {R"({"m_MaxStage":-2147483649})", "does not fit Int32"},
        {R"({"m_MainAdsShowResetTime":9223372036854775808})", "does not fit Int64"},
        {R"({"m_MainAdsShowResetTime":6.38e17})", "m_MainAdsShowResetTime"},
    };
    for (const Case& c : cases) {
        UnitDataReadResult read = UnitDataFromJson(c.text, kBase);
        ASSERT_FALSE(read.ok) << c.text;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.text << ": " << read.error;
    }
    // The widest values still fit.
    UnitDataReadResult wide = UnitDataFromJson(
        R"({"m_Gold":-2147483648,"m_MaxScore":2147483647,"m_MainAdsShowResetTime":9223372036854775807})",
        kBase);
    ASSERT_TRUE(wide.ok) << wide.error;
    // A reader going through a double would fail here, as this value would round up to 2^63, one
    // past the Int64 maximum.
    EXPECT_EQ(wide.data.m_MainAdsShowResetTime, 9223372036854775807);
}

}  // namespace
}  // namespace velk

// The wire format both ends share: base64 both ways, link codes as typed, resource names, ticket ids.
#include <gtest/gtest.h>

#include "platform/services/gameservice/HttpWire.h"

namespace velk::wire {
namespace {

TEST(Wire, Base64RoundTripsAndRefusesWhatIsNotBase64) {
    const std::vector<std::pair<std::string, std::string>> known = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
    for (const auto& [plain, coded] : known) {
        const std::vector<uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64Encode(bytes), coded);
        EXPECT_EQ(Base64Decode(coded), bytes) << coded;
    }
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "=Zg=", "Zg=a"}) {
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
    }
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(Wire, LinkCodesAreReadAsPeopleTypeThem) {
    EXPECT_EQ(NormalizeLinkCode("ABCD2345"), "ABCD2345");
    EXPECT_EQ(NormalizeLinkCode("abcd-2345"), "ABCD2345");
    EXPECT_EQ(NormalizeLinkCode(" abcd 2345 "), "ABCD2345");
    for (const char* bad : {"", "ABCD234", "ABCD23456", "ABCD234O", "ABCD2341", "ABCD234I", "ABCD23_5"}) {
        EXPECT_FALSE(NormalizeLinkCode(bad).has_value()) << bad;
    }
}

TEST(Wire, ResourceNamesArePlainAndShort) {
    EXPECT_TRUE(IsValidResourceName("Velk_UserData"));
    EXPECT_TRUE(IsValidResourceName("velk.leaderboard-rank"));
    EXPECT_TRUE(IsValidResourceName(std::string(64, 'a')));
    for (std::string bad : {std::string(), std::string(65, 'a'), std::string("a/b"), std::string("a b"),
                            std::string("a%2F"), std::string("\xc3\xa9")}) {
        EXPECT_FALSE(IsValidResourceName(bad)) << bad;
    }
}

TEST(Wire, TicketIdsAreTheServicesOwnShape) {
    EXPECT_TRUE(IsValidTicketId("0123456789abcdef0123456789abcdef"));
    for (std::string bad : {std::string(), std::string(31, 'a'), std::string(33, 'a'),
                            std::string("0123456789ABCDEF0123456789abcdef"), std::string("0123456789abcdef0123456789abcdeg"),
                            std::string("0123456789abcdef0123456789abcde/")}) {
        EXPECT_FALSE(IsValidTicketId(bad)) << bad;
    }
}

}  // namespace
}  // namespace velk::wire

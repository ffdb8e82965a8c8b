// The JSON value tree: strict parsing, exact integers, member order, depth limit and compact text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/io/Json.h"

namespace velk {
namespace {

// Checks the JSON parser and the compact writer on literal texts and on a tree built by hand.
// Parsing returns a result with an ok flag, an error text and the value, so the tests look at ok
// before they walk the tree. Whole numbers stay exact integers and members keep their order, which
// lets a written tree be parsed and written again to the same text.
TEST(Json, ParsesEveryKindAndKeepsMemberOrder) {
    JsonParseResult r = ParseJson(
        R"( {"z":1, "a":[true,false,null], "big":638000000000000000, "neg":-2147483648,
             "huge":18446744073709551615, "r":1.5, "s":"h\u00e9", "o":{}} )");
    ASSERT_TRUE(r.ok) << r.error;
    const JsonValue& v = r.value;
    ASSERT_EQ(v.GetKind(), JsonValue::Kind::Object);
    ASSERT_EQ(v.Members().size(), 8u);
    EXPECT_EQ(v.Members()[0].key, "z");
    EXPECT_EQ(v.Members()[1].key, "a");
    EXPECT_EQ(v.Find("z")->AsInteger(), 1);
    ASSERT_EQ(v.Find("a")->Items().size(), 3u);
    EXPECT_TRUE(v.Find("a")->Items()[0].AsBool());
    EXPECT_TRUE(v.Find("a")->Items()[2].IsNull());
    EXPECT_EQ(v.Find("big")->GetKind(), JsonValue::Kind::Integer);
    EXPECT_EQ(v.Find("big")->AsInteger(), 638000000000000000) << "64-bit ticks are exact, not doubles";
    EXPECT_EQ(v.Find("neg")->AsInteger(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(v.Find("huge")->GetKind(), JsonValue::Kind::Unsigned);
    EXPECT_EQ(v.Find("huge")->AsUnsigned(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(v.Find("r")->GetKind(), JsonValue::Kind::Real);
    EXPECT_EQ(v.Find("r")->AsReal(), 1.5);
    // U+00E9 is stored as its two UTF-8 bytes.
    EXPECT_EQ(v.Find("s")->AsString(), "h\xC3\xA9");
    EXPECT_EQ(v.Find("o")->GetKind(), JsonValue::Kind::Object);
    EXPECT_EQ(v.Find("missing"), nullptr);
    EXPECT_EQ(v.Find("r")->AsInteger(), 0) << "a real is not read as an integer";
}

TEST(Json, RefusesWhatIsNotOneStrictDocument) {
    // Among these are a trailing comma, text after the document, a comment, single quotes, a bare
    // FF byte in a string and a leading zero.
    const char* bad[] = {"",        "   ",   "{",        "{\"a\":1,}", "{\"a\":1} x", "// c\n{}",
                         "{'a':1}", "[1 2]", "\"\xFF\"", "{\"a\":01}", "NaN"};
    for (const char* text : bad) {
        JsonParseResult r = ParseJson(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
    EXPECT_TRUE(ParseJson("\xEF\xBB\xBF{}").ok) << "a leading UTF-8 byte order mark is allowed";
}

TEST(Json, NestingIsBounded) {
    // Far deeper than the limit: a recursive parser without one could run out of stack.
    std::string deep(100000, '[');
    JsonParseResult r = ParseJson(deep + std::string(100000, ']'));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested deeper than 64"), std::string::npos) << r.error;

    std::string ok = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(ParseJson(ok).ok);
    // One more bracket makes 65 levels, which pass only when the second argument raises the limit
    // to 65.
    EXPECT_FALSE(ParseJson("[" + ok + "]").ok);
    EXPECT_TRUE(ParseJson("[" + ok + "]", 65).ok);
}

TEST(Json, WritesCompactTextInMemberOrder) {
    JsonValue root = JsonValue::Object();
    root.Add("m_Version", JsonValue::Integer(15));
    root.Add("m_OptionGameSound", JsonValue::Bool(true));
    root.Add("m_MainAdsShowResetTime", JsonValue::Integer(638000000000000000));
    root.Add("m_FaceBookScore", JsonValue::Integer(-2));
    // Add returns the stored value, so items appended through the pointer land inside root.
    JsonValue* list = root.Add("list", JsonValue::Array());
    ASSERT_NE(list, nullptr);
    list->Append(JsonValue::String("a\"b\n"));
    list->Append(JsonValue());
    list->Append(JsonValue::Real(0.5));
    list->Append(JsonValue::Unsigned(18446744073709551615ull));
    EXPECT_EQ(WriteJsonCompact(root),
              R"({"m_Version":15,"m_OptionGameSound":true,"m_MainAdsShowResetTime":638000000000000000,)"
              R"("m_FaceBookScore":-2,"list":["a\"b\n",null,0.5,18446744073709551615]})");

    JsonValue text = JsonValue::String("\xFF ok");
    // The FF byte turns into U+FFFD, written as EF BF BD.
    EXPECT_EQ(WriteJsonCompact(text), "\"\xEF\xBF\xBD ok\"") << "bad UTF-8 is replaced, not thrown";
    EXPECT_EQ(JsonValue::Bool(true).Append(JsonValue()), nullptr) << "a bool takes no items";

    JsonParseResult back = ParseJson(WriteJsonCompact(root));
    ASSERT_TRUE(back.ok);
    // Equal text shows that order, integers and escapes survived the parse.
    EXPECT_EQ(WriteJsonCompact(back.value), WriteJsonCompact(root));
}

}  // namespace
}  // namespace velk

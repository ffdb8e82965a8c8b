// The dump writer: insertion order, nesting, number text and misuse that must not corrupt the dump.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

// Builds small JSON documents through writer handles and compares the result with an exact string,
// so a change in key order, spacing or number format fails here. A JsonDocument holds the tree,
// Root() gives a writer on its top object, and Object and Array give writers on containers nested
// in it. Several writers on one document are open at once and used in turn. ToText renders the
// whole, on one line when its argument is -1.
TEST(StateWriter, KeysComeOutInTheOrderWritten) {
    JsonDocument doc;
    StateWriter root = doc.Root();
    root.Field("frame", 12);
    root.Field("time", 0.2);
    StateWriter state = root.Object("state");
    state.Field("m_GameStepCount", 3);
    state.Field("m_ShotMode", true);
    state.Field("name", "Boll");
    ArrayWriter objects = root.Array("objects");
    StateWriter first = objects.AddObject();
    // z goes in before a, so a document that sorted its keys would fail the comparison.
    first.Field("z", 1);
    first.Field("a", 2);
    objects.Add(std::string("text"));
    objects.AddNull();
    root.Field("alpha", false);
    EXPECT_EQ(doc.ToText(-1),
              R"({"frame":12,"time":0.2,"state":{"m_GameStepCount":3,"m_ShotMode":true,"name":"Boll"},)"
              R"("objects":[{"z":1,"a":2},"text",null],"alpha":false})");
}

TEST(StateWriter, NestedWriterStaysValidWhileItsParentGrows) {
    JsonDocument doc;
    StateWriter root = doc.Root();
    StateWriter inner = root.Object("inner");
    ArrayWriter list = root.Array("list");
    // The two nested writers are taken first and used only after 500 more fields have gone into
    // their parent. A writer that held a plain pointer into storage that moves as it grows would
    // by then write to freed memory.
    for (int i = 0; i < 500; ++i) root.Field("f" + std::to_string(i), i);
    inner.Field("late", 1);
    list.Add(7);
    std::string text = doc.ToText(-1);
    // With position 0, rfind can match only at the very start, so this checks the prefix without
    // spelling out all 500 fields.
    EXPECT_EQ(text.rfind(R"({"inner":{"late":1},"list":[7],"f0":0,)", 0), 0u) << text.substr(0, 80);
}

TEST(StateWriter, NumbersAreWrittenTheSameWayEveryTime) {
    JsonDocument doc;
    StateWriter root = doc.Root();
    root.Field("f01", 0.1f);
    root.Field("f1", 1.0f);
    root.Field("fneg", -2.5f);
    // A float gets just the digits that tell it from other floats. Widened to double first, a
    // third would come out as 0.3333333432674408 instead of 0.33333334.
    root.Field("fthird", 1.0f / 3.0f);
    root.Field("d01", 0.1);
    root.Field("dthird", 1.0 / 3.0);
    // JSON has no spelling for NaN or infinity, so both are expected as null and the dump stays
    // parseable.
    root.Field("fnan", std::nanf(""));
    root.Field("dinf", std::numeric_limits<double>::infinity());
    // The two ends of the 64-bit range show that integers do not pass through a double, which
    // would round 18446744073709551615 up to 18446744073709551616.
    root.Field("i64min", std::numeric_limits<int64_t>::min());
    root.Field("u64max", std::numeric_limits<uint64_t>::max());
    root.Field("size", std::vector<int>(3).size());
    root.Field("short", static_cast<short>(-7));
    std::vector<float> position = {0.36f, -15.3f, 28.5f};
    root.Field("pos", position);
    std::array<int, 3> ints = {1, -2, 3};
    root.Field("ints", ints);
    EXPECT_EQ(doc.ToText(-1),
              R"({"f01":0.1,"f1":1.0,"fneg":-2.5,"fthird":0.33333334,"d01":0.1,"dthird":0.3333333333333333,)"
              R"("fnan":null,"dinf":null,"i64min":-9223372036854775808,"u64max":18446744073709551615,)"
              R"("size":3,"short":-7,"pos":[0.36,-15.3,28.5],"ints":[1,-2,3]})");

    JsonDocument again;
    again.Root().Field("fthird", 1.0f / 3.0f);
    EXPECT_EQ(again.ToText(-1), R"({"fthird":0.33333334})");
}

TEST(StateWriter, TextIsEscapedAndBadUtf8DoesNotBreakTheDump) {
    JsonDocument doc;
    const char* missing = nullptr;
    doc.Root().Field("quote", "say \"hi\"\n");
    // The literal is split because a hex escape takes every hex digit after it, and b is one. The
    // lone 0xff byte is not valid UTF-8; the text expects U+FFFD (ef bf bd) in its place and the b
    // after it kept.
    doc.Root().Field("bad", std::string("a\xff"
                                        "b"));
    doc.Root().Field("none", missing);
    std::vector<std::string> names = {"Block", "Boll"};
    doc.Root().Field("names", names);
    EXPECT_EQ(doc.ToText(-1),
              "{\"quote\":\"say \\\"hi\\\"\\n\",\"bad\":\"a\xef\xbf\xbd"
              "b\",\"none\":\"\",\"names\":[\"Block\",\"Boll\"]}");
}

TEST(StateWriter, SecondWriteOfANameReplacesTheFirstInItsPlace) {
    JsonDocument doc;
    StateWriter root = doc.Root();
    root.Field("a", 1);
    root.Field("b", 2);
    // The new value may be of another type: a number gives way to a string, and the key keeps its
    // place before b.
    root.Field("a", "again");
    EXPECT_EQ(doc.ToText(-1), R"({"a":"again","b":2})");
}

TEST(StateWriter, WritersThatWriteNowhereChangeNothing) {
    SetLogStderrLevel(LogLevel::Error);
    std::vector<std::string> errors;
    SetLogSink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) errors.emplace_back(text);
    });

    StateWriter nowhere;
    nowhere.Field("x", 1);
    EXPECT_TRUE(nowhere.Object("o").IsNull());
    EXPECT_TRUE(nowhere.Array("a").IsNull());

    JsonDocument doc;
    StateWriter old = doc.Root().Object("old");
    ArrayWriter oldList = doc.Root().Array("list");
    // Clear cuts off the writers taken before it. What they write afterwards must not show up in
    // the emptied document, while a new Root() works as usual.
    doc.Clear();
    old.Field("stale", 1);
    oldList.Add(1);
    EXPECT_TRUE(old.Object("deeper").IsNull());
    doc.Root().Field("fresh", 2);
    EXPECT_EQ(doc.ToText(-1), R"({"fresh":2})");
    EXPECT_EQ(errors.size(), 1u);  // said once, not once per field

    // The sink holds a reference to the local errors list, so it has to be taken out before the
    // test returns.
    SetLogSink(nullptr);
    SetLogStderrLevel(LogLevel::Info);
}

TEST(StateWriter, DocumentIsPrettyByDefaultAndWrittenToAFile) {
    JsonDocument doc;
    doc.Root().Object("state").Field("m_Gold", 5);
    EXPECT_EQ(doc.ToText(), "{\n  \"state\": {\n    \"m_Gold\": 5\n  }\n}");
    EXPECT_EQ(JsonDocument().ToText(-1), "{}");

    std::string path = (std::filesystem::temp_directory_path() / "velk-dump-test.json").string();
    ASSERT_TRUE(doc.WriteToFile(path, -1));
    // The file holds the same text as ToText(-1) plus a closing newline.
    EXPECT_EQ(ReadFileText(path).value_or(""), "{\"state\":{\"m_Gold\":5}}\n");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace velk

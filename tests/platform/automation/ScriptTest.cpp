// The script format: what reads, what is refused and with which message, and frame-by-frame playback.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/automation/Script.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

ScriptAction Pointer(int64_t frame, ScriptActionKind kind, float x, float y, int line) {
    ScriptAction a;
    a.frame = frame;
    a.kind = kind;
    a.x = x;
    a.y = y;
    a.line = line;
    return a;
}
ScriptAction Plain(int64_t frame, ScriptActionKind kind, int line) {
    return Pointer(frame, kind, 0, 0, line);
}
ScriptAction Tap(int64_t frame, std::string handler, std::string arg, int line) {
    ScriptAction a = Plain(frame, ScriptActionKind::Tap, line);
    a.handler = std::move(handler);
    a.arg = std::move(arg);
    return a;
}
ScriptAction WithFile(int64_t frame, ScriptActionKind kind, std::string file, int line) {
    ScriptAction a = Plain(frame, kind, line);
    a.file = std::move(file);
    return a;
}

TEST(ScriptParser, ReadsEveryActionWithCommentsBlanksAndLineEndings) {
    const char* text =
        "# a whole-line comment\n"
        "\n"
        "0 down 100 200\n"
        "0 move 100.5 -3   # trailing comment\n"
        "  \t\n"
        "1\tup\t.25  7.\r\n"
        "2 back\n"
        "2 tap ChnageLanguage KR\n"
        "3 tap GameStart\n"
        "4 dump out/state.json\n"
        "4 screenshot shot.png#not part of the name\n"
        "5 type abcd-2345\n"
        "5 erase\n"
        "10 quit";  // no final line break
    ScriptParseResult result = ParseScript(text, "script.txt");
    ASSERT_TRUE(result.ok()) << result.error;
    std::vector<ScriptAction> expected = {
        Pointer(0, ScriptActionKind::Down, 100, 200, 3),
        Pointer(0, ScriptActionKind::Move, 100.5f, -3, 4),
        Pointer(1, ScriptActionKind::Up, 0.25f, 7, 6),
        Plain(2, ScriptActionKind::Back, 7),
        Tap(2, "ChnageLanguage", "KR", 8),
        Tap(3, "GameStart", "", 9),
        WithFile(4, ScriptActionKind::Dump, "out/state.json", 10),
        WithFile(4, ScriptActionKind::Screenshot, "shot.png", 11),
        Tap(5, "", "abcd-2345", 12),
        Plain(5, ScriptActionKind::Erase, 13),
        Plain(10, ScriptActionKind::Quit, 14),
    };
    expected[8].kind = ScriptActionKind::Type;
    EXPECT_EQ(result.actions, expected);
    // Each reads back from the line it writes.
    for (const ScriptAction& a : result.actions) {
        ScriptParseResult again = ParseScript(FormatScriptLine(a), "again.txt");
        ASSERT_TRUE(again.ok()) << again.error;
        EXPECT_EQ(again.actions[0].kind, a.kind);
        EXPECT_EQ(again.actions[0].arg, a.arg);
    }
}

TEST(ScriptParser, EmptyAndCommentOnlyScriptsHaveNoActions) {
    for (const char* text : {"", "\n\n", "# nothing\n   # still nothing\n"}) {
        ScriptParseResult result = ParseScript(text, "s.txt");
        EXPECT_TRUE(result.ok()) << result.error;
        EXPECT_TRUE(result.actions.empty());
    }
}

TEST(ScriptParser, BadLinesAreReportedWithFileLineAndReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0 down 1 2\n# ok so far\n\n5 back\n6 quit\n7 tap A\n8 jump 1 2\n",
         "script.txt:7: unknown action 'jump'"},
        {"0 DOWN 1 2", "script.txt:1: unknown action 'DOWN'"},
        {"down 1 2", "script.txt:1: bad frame 'down': expected a whole number from 0"},
        {"1.5 back", "script.txt:1: bad frame '1.5': expected a whole number from 0"},
        {"+3 back", "script.txt:1: bad frame '+3': expected a whole number from 0"},
        {"-3 back", "script.txt:1: frame -3 is negative"},
        {"-99999999999999999999999999999999999999999999999999 back",
         "script.txt:1: frame -999999999999999999999999999999999999999... is negative"},
        {"99999999999999999999 back", "script.txt:1: frame '99999999999999999999' is too large"},
        {"5", "script.txt:1: missing action after frame 5"},
        {"5 # back", "script.txt:1: missing action after frame 5"},
        {"5 back\n3 quit", "script.txt:2: frame 3 is before frame 5 of line 1; frames must not go back"},
        {"2 back\n# c\n5 quit\n\n4 quit",
         "script.txt:5: frame 4 is before frame 5 of line 3; frames must not go back"},
        {"0 down 1", "script.txt:1: 'down' takes X Y, got 1 argument"},
        {"0 move", "script.txt:1: 'move' takes X Y, got 0 arguments"},
        {"0 up 1 2 3", "script.txt:1: 'up' takes X Y, got 3 arguments"},
        {"0 down x 2", "script.txt:1: 'down': X 'x' is not a number"},
        {"0 down 1 2px", "script.txt:1: 'down': Y '2px' is not a number"},
        {"0 down 1e3 2", "script.txt:1: 'down': X '1e3' is not a number"},
        {"0 down nan 2", "script.txt:1: 'down': X 'nan' is not a number"},
        {"0 down inf 2", "script.txt:1: 'down': X 'inf' is not a number"},
        {"0 down 0x10 2", "script.txt:1: 'down': X '0x10' is not a number"},
        {"0 down 1.2.3 2", "script.txt:1: 'down': X '1.2.3' is not a number"},
        {"0 down - 2", "script.txt:1: 'down': X '-' is not a number"},
        {"0 down . 2", "script.txt:1: 'down': X '.' is not a number"},
        {"0 down 1 1000000000000000000000000000000000000000000",
         "script.txt:1: 'down': Y '1000000000000000000000000000000000000000...' is out of range"},
        {"0 back now", "script.txt:1: 'back' takes no arguments, got 1 argument"},
        {"0 quit 1 2", "script.txt:1: 'quit' takes no arguments, got 2 arguments"},
        {"0 tap", "script.txt:1: 'tap' takes HANDLER [ARG], got 0 arguments"},
        {"0 tap A B C", "script.txt:1: 'tap' takes HANDLER [ARG], got 3 arguments"},
        {"0 dump", "script.txt:1: 'dump' takes FILE, got 0 arguments"},
        {"0 screenshot a.png b.png", "script.txt:1: 'screenshot' takes FILE, got 2 arguments"},
        {"0 ju\x01mp", "script.txt:1: unknown action 'ju\\x01mp'"},
    };
    for (const Case& c : cases) {
        ScriptParseResult result = ParseScript(c.text, "script.txt");
        EXPECT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error, c.error) << c.text;
        EXPECT_TRUE(result.actions.empty()) << c.text;
    }
}

TEST(ScriptParser, LoadScriptNamesTheFileItRead) {
    std::string path = (std::filesystem::temp_directory_path() / "velk-script-test.txt").string();
    ASSERT_TRUE(WriteFileAtomic(path, std::string("0 back\n1 fly\n")));
    ScriptParseResult bad = LoadScript(path);
    EXPECT_EQ(bad.error, path + ":2: unknown action 'fly'");
    ASSERT_TRUE(WriteFileAtomic(path, std::string("0 back\n1 quit\n")));
    ScriptParseResult good = LoadScript(path);
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good.actions.size(), 2u);
    std::remove(path.c_str());
    EXPECT_EQ(LoadScript(path).error, path + ": cannot read the script");
}

TEST(ScriptFormat, NumbersReadBackAsTheSameFloat) {
    EXPECT_EQ(FormatScriptNumber(12.0f), "12");
    EXPECT_EQ(FormatScriptNumber(12.5f), "12.5");
    EXPECT_EQ(FormatScriptNumber(-0.25f), "-0.25");
    EXPECT_EQ(FormatScriptNumber(-0.0f), "0");
    EXPECT_EQ(FormatScriptNumber(1e6f), "1000000");  // never the exponent form, which scripts refuse
    EXPECT_EQ(FormatScriptNumber(0.1f), "0.1");

    const uint32_t seed = 20240611;
    std::mt19937 random(seed);
    for (int i = 0; i < 20000; ++i) {
        float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        ScriptAction action = Pointer(i, ScriptActionKind::Move, value, -value, 1);
        ScriptParseResult back = ParseScript(FormatScriptLine(action), "n");
        ASSERT_TRUE(back.ok()) << back.error << " seed " << seed;
        ASSERT_EQ(back.actions[0], action) << FormatScriptLine(action) << " seed " << seed;
    }
}

TEST(ScriptPlayer, HandsOutEachFramesActionsOnce) {
    ScriptParseResult script = ParseScript("0 down 1 1\n0 move 2 2\n2 up 3 3\n2 back\n5 quit\n", "s");
    ASSERT_TRUE(script.ok()) << script.error;
    ScriptPlayer player(script.actions);

    auto kinds = [](std::span<const ScriptAction> due) {
        std::vector<ScriptActionKind> out;
        for (const ScriptAction& a : due) out.push_back(a.kind);
        return out;
    };
    using K = ScriptActionKind;
    EXPECT_EQ(kinds(player.Due(0)), (std::vector<K>{K::Down, K::Move}));
    EXPECT_TRUE(player.Due(0).empty());  // asked again: nothing twice
    EXPECT_TRUE(player.Due(1).empty());
    EXPECT_EQ(kinds(player.Due(2)), (std::vector<K>{K::Up, K::Back}));
    EXPECT_FALSE(player.Finished());
    // A frame skipped over still delivers what it held.
    EXPECT_EQ(kinds(player.Due(9)), (std::vector<K>{K::Quit}));
    EXPECT_TRUE(player.Finished());
    EXPECT_TRUE(player.Due(10).empty());

    player.Rewind();
    EXPECT_EQ(player.Due(100).size(), 5u);
}

TEST(ScriptPlayer, ActionsBuiltOutOfOrderArePlayedInFrameOrder) {
    std::vector<ScriptAction> actions = {Plain(3, ScriptActionKind::Quit, 1),
                                         Plain(1, ScriptActionKind::Back, 2), Tap(1, "A", "", 3)};
    ScriptPlayer player(actions);
    auto due = player.Due(1);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].kind, ScriptActionKind::Back);  // equal frames keep their order
    EXPECT_EQ(due[1].kind, ScriptActionKind::Tap);
    EXPECT_EQ(player.Due(3).size(), 1u);
}

}  // namespace
}  // namespace velk

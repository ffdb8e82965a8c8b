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
#include "platform/core/Time.h"
#include "platform/core/WallClock.h"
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

namespace velk {
namespace {

TEST(ScriptSetup, ReadsBackWhatItWritesWithClockSteps) {
    ScriptSetup setup;
    setup.version = "1.2.3";
    setup.seed = 18446744073709551615ULL;
    setup.wallClock = 639028224000000000LL;
    setup.width = 720;
    setup.height = 1280;
    setup.density = 0.5388889f;
    setup.lang = "pt_BR";
    setup.settings = {{"ads.fill", "ok"}, {"service.player", "ana"}};
    setup.files = {{"Data.bin", std::string("\0\x01\xff", 3)}, {"empty.json", ""}};
    setup.gameStart = 45;
    setup.gameEnd = 1614;
    // Clocks as a long session leaves them: exact doubles, not their decimals.
    setup.gameState = ScriptSetup::GameState{0xffffffffffffffffULL, 11816.454166666666, 11816.419993620366,
                                             1.0 / 3.0, 0.013333382084965706, 40};
    const std::string text = "# recording\n" + setup.Text() + "3 clock 0.016833333333333332\n4 clock 0\n5 clock 7/6000\n";
    ScriptParseResult parsed = ParseScript(text, "rec.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.setup, setup);
    ASSERT_EQ(parsed.actions.size(), 3u);
    EXPECT_EQ(parsed.actions[0].kind, ScriptActionKind::Clock);
    EXPECT_EQ(parsed.actions[0].seconds, 101.0 / 6000.0);
    EXPECT_EQ(parsed.actions[2].seconds, 7.0 / 6000.0);
    // Whole steps of a window's clock are written as steps when that is shorter than the decimal.
    EXPECT_EQ(FormatScriptLine(parsed.actions[0]), "3 clock 101/6000");
    EXPECT_EQ(FormatScriptSeconds(0.0), "0");
    EXPECT_EQ(FormatScriptSeconds(0.02), "0.02");
    EXPECT_EQ(FormatScriptSeconds(0.0123456), "0.0123456");
    for (double seconds : {101.0 / 6000.0, 7.0 / 6000.0, 86399999.0 / 6000.0, 0.0171, 1.0 / 30.0, 1.0 / 7.0}) {
        ScriptParseResult line = ParseScript("1 clock " + FormatScriptSeconds(seconds), "l.txt");
        ASSERT_TRUE(line.ok()) << line.error;
        EXPECT_EQ(line.actions[0].seconds, seconds) << FormatScriptSeconds(seconds);
    }
}

TEST(ScriptSetup, BadSetupAndClockLinesAreRefused) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0 down 1 2\n0 setup seed 3", "s.txt:2: 'setup' belongs at frame 0, before every action"},
        {"5 setup seed 3", "s.txt:1: 'setup' belongs at frame 0, before every action"},
        {"0 setup seed -3", "s.txt:1: 'setup seed' takes a whole number from 0 to 2^64-1, not '-3'"},
        {"0 setup seed 3\n0 setup seed 3", "s.txt:2: 'setup seed' is given twice"},
        {"0 setup size 10x10", "s.txt:1: 'setup size' takes WIDTHxHEIGHT (64 to 8192), not '10x10'"},
        {"0 setup density 9", "s.txt:1: 'setup density' takes pixels per logical pixel from 0.125 to 4, not '9'"},
        {"0 setup set =x",
         "s.txt:1: 'setup set' takes KEY=VALUE (a key of letters, digits, '.', '_' or '-' up to 64 bytes, a value up "
         "to 256), not '=x'"},
        {"0 setup file ../Data.bin 00", "s.txt:1: 'setup file': '../Data.bin' is not a plain file name"},
        {"0 setup file a/b 00", "s.txt:1: 'setup file': 'a/b' is not a plain file name"},
        {"0 setup file Data.bin 0", "s.txt:1: 'setup file': the bytes of 'Data.bin' are cut or too many"},
        {"0 setup file Data.bin zz", "s.txt:1: 'setup file': the bytes of 'Data.bin' are not hex"},
        {"0 setup file a 00\n0 setup file a 00", "s.txt:2: 'setup file' 'a' is given twice"},
        {"0 setup game 9 3",
         "s.txt:1: 'setup game' takes two frames from 0 to 1296000, START not after END, not '9' '3'"},
        {"0 setup game 9", "s.txt:1: 'setup game' takes START END"},
        {"0 setup gamestate 1 0x1p+0 0 0 0 0",
         "s.txt:1: 'setup gamestate': GAMETIME takes hex seconds from 0 to 1e9, not '0x1p+0'"},
        {"0 setup gamestate 1 0 -1p+0 0 0 0",
         "s.txt:1: 'setup gamestate': FIXEDTIME takes hex seconds from 0 to 1e9, not '-1p+0'"},
        {"0 setup gamestate 1 0 0 1p+40 0 0",
         "s.txt:1: 'setup gamestate': REALTIME takes hex seconds from 0 to 1e9, not '1p+40'"},
        {"0 setup gamestate 10000000000000000 0 0 0 0 0",
         "s.txt:1: 'setup gamestate': RANDOM takes 1 to 16 hex digits, not '10000000000000000'"},
        {"0 setup gamestate 1 0 0 0 1p-5 0",
         "s.txt:1: 'setup gamestate': BACKLOG takes hex seconds within one physics step (0 to 0.02), not '1p-5'"},
        {"0 setup gamestate 1 0 0 0 0 -2",
         "s.txt:1: 'setup gamestate': STAGE takes a whole number from 0 to 10000000, not '-2'"},
        {"0 setup gamestate 1 0 0 0 0",
         "s.txt:1: 'setup gamestate' takes RANDOM GAMETIME FIXEDTIME REALTIME BACKLOG STAGE"},
        {"0 setup gamestate 1 0 0 0 0 0\n0 setup gamestate 1 0 0 0 0 0", "s.txt:2: 'setup gamestate' is given twice"},
        {"0 setup colour red", "s.txt:1: unknown setup 'colour'"},
        {"0 setup \x1b[2Jk a b", "s.txt:1: 'setup' '\\x1b[2Jk' takes one value"},
        {"0 setup", "s.txt:1: 'setup' takes KEY VALUE"},
        {"1 clock -0.1", "s.txt:1: 'clock' takes seconds from 0 to 604800, not '-0.1'"},
        {"1 clock 604801", "s.txt:1: 'clock' takes seconds from 0 to 604800, not '604801'"},
        {"1 clock 1e-3", "s.txt:1: 'clock' takes seconds from 0 to 604800, not '1e-3'"},
        {"1 clock nan", "s.txt:1: 'clock' takes seconds from 0 to 604800, not 'nan'"},
        {"1 clock 3/60", "s.txt:1: 'clock' takes seconds from 0 to 604800, not '3/60'"},
        {"1 clock -3/6000", "s.txt:1: 'clock' takes seconds from 0 to 604800, not '-3/6000'"},
        {"1 clock 99999999999/6000", "s.txt:1: 'clock' takes seconds from 0 to 604800, not '99999999999/6000'"},
    };
    for (const Case& c : cases) {
        ScriptParseResult result = ParseScript(c.text, "s.txt");
        EXPECT_EQ(result.error, c.error) << c.text;
        EXPECT_TRUE(result.actions.empty()) << c.text;
    }
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// Every setup value is checked where it is read: the last value in range is taken, the first one
// past it is refused with a message naming the line and the value.
TEST(ScriptSetup, EveryValueIsRangeChecked) {
    const std::string key64(64, 'k'), value256(256, 'v');
    struct Case {
        std::string line;
        const char* refusal;  // nullptr: taken
    };
    const Case cases[] = {
        {"wallclock 0", nullptr},
        {"wallclock 3155378975999999999", nullptr},  // 9999-12-31 23:59:59.9999999, .NET's last tick
        {"wallclock 3155378976000000000", "'setup wallclock' takes .NET ticks from 0 to 3155378975999999999"},
        {"wallclock 9223372036854775807", "'setup wallclock' takes .NET ticks from 0 to 3155378975999999999"},
        {"wallclock 99999999999999999999", "'setup wallclock' takes .NET ticks"},
        {"wallclock -1", "'setup wallclock' takes .NET ticks"},
        {"seed 18446744073709551615", nullptr},
        {"seed 18446744073709551616", "'setup seed' takes a whole number from 0 to 2^64-1"},
        {"size 64x64", nullptr},
        {"size 8192x8192", nullptr},
        {"size 63x64", "'setup size' takes WIDTHxHEIGHT (64 to 8192)"},
        {"size 64x8193", "'setup size' takes WIDTHxHEIGHT (64 to 8192)"},
        {"density 0.125", nullptr},
        {"density 4", nullptr},
        {"density 0.124", "'setup density' takes pixels per logical pixel from 0.125 to 4"},
        {"density nan", "'setup density' takes pixels per logical pixel from 0.125 to 4"},
        {"version " + key64, nullptr},
        {"version " + key64 + "x", "'setup version' takes at most 64 bytes"},
        {"lang " + key64 + "x", "'setup lang' takes at most 64 bytes"},
        {"set " + key64 + "=" + value256, nullptr},
        {"set k=", nullptr},
        {"set " + key64 + "x=1", "'setup set' takes KEY=VALUE"},
        {"set k=" + value256 + "v", "'setup set' takes KEY=VALUE"},
        {"set k/x=1", "'setup set' takes KEY=VALUE"},
        {"set kx", "'setup set' takes KEY=VALUE"},
        {"game 0 0", nullptr},
        {"game 0 1296000", nullptr},  // six hours at 60 frames a second
        {"game 0 1296001", "'setup game' takes two frames from 0 to 1296000, START not after END"},
        {"game 1296001 1296001", "'setup game' takes two frames from 0 to 1296000"},
        {"game -1 5", "'setup game' takes two frames from 0 to 1296000"},
        // The random state is any 64 bits; the clocks exact doubles up to 1e9 s; the backlog under one
        // physics step, or a hair below zero as the engine's loop can leave it; the stage as the
        // service hands them out.
        {"gamestate ffffffffffffffff 1.dcd65p+29 1.dcd65p+29 1.dcd65p+29 1.47ae14p-6 10000000", nullptr},
        {"gamestate 0 0p+0 0 0 -1p-31 0", nullptr},
        {"gamestate 0 1.dcd6500000001p+29 0 0 0 0", "'setup gamestate': GAMETIME takes hex seconds from 0 to 1e9"},
        {"gamestate 0 0 inf 0 0 0", "'setup gamestate': FIXEDTIME takes hex seconds from 0 to 1e9"},
        {"gamestate 0 0 0 nan 0 0", "'setup gamestate': REALTIME takes hex seconds from 0 to 1e9"},
        {"gamestate 0 0 0 0 1.47ae16p-6 0", "'setup gamestate': BACKLOG takes hex seconds within one physics step"},
        {"gamestate 0 0 0 0 -1p-29 0", "'setup gamestate': BACKLOG takes hex seconds within one physics step"},
        {"gamestate 0 0 0 0 0 10000001", "'setup gamestate': STAGE takes a whole number from 0 to 10000000"},
        {"gamestate 0 0 0 0 0 99999999999", "'setup gamestate': STAGE takes a whole number from 0 to 10000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptParseResult r = ParseScript("# setup\n0 setup " + c.line + "\n5 back\n", "s.txt");
        if (!c.refusal) {
            EXPECT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(r.actions.size(), 1u);
            continue;
        }
        EXPECT_EQ(r.error.rfind(std::string("s.txt:2: ") + c.refusal, 0), 0u) << r.error;
        EXPECT_TRUE(r.actions.empty());
    }
}

// The files and settings a setup carries are counted and summed as they are read.
TEST(ScriptSetup, FilesAndSettingsAreBoundedInCountAndBytes) {
    auto files = [](size_t count, size_t bytesEach) {
        std::string text;
        const std::string hex = bytesEach ? std::string(2 * bytesEach, 'a') : "-";
        for (size_t i = 0; i < count; ++i) text += "0 setup file f" + std::to_string(i) + " " + hex + "\n";
        return text;
    };
    ScriptParseResult most = ParseScript(files(kScriptMaxFiles, 0), "s.txt");
    ASSERT_TRUE(most.ok()) << most.error;
    EXPECT_EQ(most.setup.files.size(), kScriptMaxFiles);
    EXPECT_EQ(ParseScript(files(kScriptMaxFiles + 1, 0), "s.txt").error,
              "s.txt:257: 'setup file': more than 256 files");

    // Eight files of 1 MiB are the most; a byte more in a ninth is refused.
    const size_t full = kScriptMaxFilesBytes / kScriptMaxFileBytes;
    ScriptParseResult heavy = ParseScript(files(full, kScriptMaxFileBytes), "s.txt");
    ASSERT_TRUE(heavy.ok()) << heavy.error;
    EXPECT_EQ(heavy.setup.files.back().second, std::string(kScriptMaxFileBytes, '\xaa'));
    EXPECT_EQ(ParseScript(files(full, kScriptMaxFileBytes) + "0 setup file last 00\n", "s.txt").error,
              "s.txt:9: 'setup file': the files come to more than 8388608 bytes");

    std::string settings;
    for (size_t i = 0; i < kScriptMaxSettings; ++i) settings += "0 setup set k" + std::to_string(i) + "=v\n";
    EXPECT_TRUE(ParseScript(settings, "s.txt").ok());
    EXPECT_EQ(ParseScript(settings + "0 setup set more=v\n", "s.txt").error,
              "s.txt:65: 'setup set': more than 64 settings");
    EXPECT_EQ(ParseScript("0 setup set ads.fill=ok\n0 setup set ads.fill=fail\n", "s.txt").error,
              "s.txt:2: 'setup set' 'ads.fill' is given twice");
}

// Whatever a setup's clock says, the wall clock stays a date: the last tick there is stops it, and
// within the range its arithmetic is the plain sum.
TEST(ScriptSetup, TheWallClockOfAnyTakenSetupStaysADate) {
    ScriptParseResult last = ParseScript("0 setup wallclock 3155378975999999999\n", "s.txt");
    ASSERT_TRUE(last.ok()) << last.error;
    WallClock::SetVirtual(*last.setup.wallClock);
    Time::Restore(0, 0, kScriptMaxSessionSeconds);  // a restored game's clocks at their highest
    EXPECT_EQ(WallClock::NowLocalTicks(), WallClock::kMaxTicks);
    WallClock::SetAnchored(WallClock::kMaxTicks - 5);
    Time::Restore(0, 0, 1e-6);  // ten ticks: past the end by five
    EXPECT_EQ(WallClock::NowLocalTicks(), WallClock::kMaxTicks);
    WallClock::SetVirtual(WallClock::kVirtualStart);
    Time::Restore(0, 0, 1.5);
    EXPECT_EQ(WallClock::NowLocalTicks(), WallClock::kVirtualStart + 15000000);
    WallClock::SetReal();
    Time::Reset();
}

// A script's input is bounded in all and at each frame; the line past a bound is named.
TEST(ScriptParser, InputPastTheLimitsIsRefusedNamingTheLine) {
    const ScriptLimits limits{.maxActions = 5, .maxActionsPerFrame = 2, .maxWordBytes = 4};
    EXPECT_TRUE(ParseScript("0 back\n0 back\n1 back\n1 tap Ab cd\n2 type abcd\n", "s.txt", limits).ok());
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0 back\n0 back\n1 back\n1 back\n2 back\n2 back\n", "s.txt:6: more than 5 actions"},
        {"0 back\n# two at frame 0\n0 back\n0 back\n", "s.txt:4: more than 2 actions at frame 0"},
        {"0 back\n1 clock 0.5\n1 back\n1 erase\n", "s.txt:4: more than 2 actions at frame 1"},
        {"0 type abcde\n", "s.txt:1: 'type': 'abcde' is longer than 4 bytes"},
        {"0 tap Abcde\n", "s.txt:1: 'tap': 'Abcde' is longer than 4 bytes"},
        {"0 down 1.125 2\n", "s.txt:1: 'down': '1.125' is longer than 4 bytes"},
    };
    for (const Case& c : cases) {
        ScriptParseResult r = ParseScript(c.text, "s.txt", limits);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_TRUE(r.actions.empty()) << c.text;
    }
}

// Copies of an action share its words, and a script holds each distinct word once.
TEST(ScriptParser, ActionsShareTheirWords) {
    ScriptParseResult r = ParseScript("0 keydown Right\n1 keyup Right\n2 tap GameStart\n3 tap GameStart\n", "s.txt");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(&r.actions[0].name.str(), &r.actions[1].name.str());
    EXPECT_EQ(&r.actions[2].handler.str(), &r.actions[3].handler.str());
    const ScriptAction copy = r.actions[2];
    EXPECT_EQ(&copy.handler.str(), &r.actions[2].handler.str());
    EXPECT_EQ(copy.handler, "GameStart");
    EXPECT_TRUE(r.actions[0].file.empty());
    EXPECT_EQ(r.actions[0].file.str(), "");
    // A word given by hand reads as the text it was given.
    ScriptAction typed;
    typed.handler = std::string("Tap") + "Me";
    typed.file = "out.json";
    EXPECT_EQ(typed.handler.size(), 5u);
    EXPECT_EQ(std::string_view(typed.file), "out.json");
}

}  // namespace
}  // namespace velk

// Replay files from elsewhere: what a hostile one can make the reader hold, and that an honest
// recording comes back from its file unchanged.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/automation/InputRecorder.h"
#include "platform/automation/ReplayFile.h"
#include "platform/io/Compression.h"

namespace velk {
namespace {

const std::string kHeader = "# velk input recording: FRAME ACTION ARGS\n";
const std::string kSetup =
    "0 setup version 1.0.0\n"
    "0 setup seed 13\n"
    "0 setup wallclock 639028224000000000\n"
    "0 setup size 720x1280\n"
    "0 setup set ads.fill=fail\n"
    "0 setup file Data.bin 0001ff\n"
    "0 setup gamestate af6058f8d6bcf4b5 1.e88888888888ep-1 1.d70a3ccp-1 1.888888888888fp-1 1.b4e884p-7 0\n"
    "0 setup game 61 3020\n";

std::string SetupWith(const std::string& line, const std::string& instead) {
    std::string s = kSetup;
    s.replace(s.find(line), line.size(), instead);
    return s;
}

// `count` lines of `action` from frame 100 on, `perFrame` to a frame.
std::string Lines(const std::string& action, size_t count, size_t perFrame = kReplayLimits.maxActionsPerFrame) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::to_string(100 + i / perFrame) + " " + action + "\n";
    return text;
}

std::string Files(size_t count, size_t bytesEach) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += "0 setup file f" + std::to_string(i) + " " + std::string(2 * bytesEach, '0') + "\n";
    }
    return text;
}

// The text a parsed replay writes out again, as the recorder writes it.
std::string TextOf(const ReplayLoadResult& r) {
    std::string text = kHeader + r.setup.Text();
    for (const ScriptAction& a : r.actions) text += FormatScriptLine(a) + "\n";
    return text;
}

// Each shape of a hostile file of at most 256 KiB is refused naming its problem, or read within the
// bounds: the memory it takes then is that of the bounds (bench: /usr/bin/time on --verify-replay).
TEST(ReplayFile, HostileReplaysAreRefusedOrReadWithinTheBounds) {
    const size_t most = kReplayLimits.maxActions, perFrame = kReplayLimits.maxActionsPerFrame;
    const std::string word(kReplayLimits.maxWordBytes, 'a');
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal;  // nullptr: read, with `actions` actions
        size_t actions = 0;
    };
    const Case cases[] = {
        {"more than 256 KiB on disk", "VELKRPLY\x01" + std::string(kReplayMaxFileBytes - 8, 'x'),
         "more than 262144 bytes, too large for a replay"},
        {"inflating past 16 MiB", EncodeReplay(kSetup + "#" + std::string(kReplayMaxTextBytes, ' ') + "\n"),
         "inflates past 16777216 bytes"},
        {"back presses up to the bounds", EncodeReplay(kSetup + Lines("back", most)), nullptr, most},
        {"one back press more", EncodeReplay(kSetup + Lines("back", most + 1)), "more than 262144 actions"},
        {"too many at one frame", EncodeReplay(kSetup + Lines("back", perFrame + 1, perFrame + 1)),
         "more than 4096 actions at frame 100"},
        {"moves up to the bounds", EncodeReplay(kSetup + Lines("move 360.5 1010.25", most)), nullptr, most},
        {"typed words at their longest", EncodeReplay(kSetup + Lines("type " + word, 20000)), nullptr, 20000},
        {"a typed word too long", EncodeReplay(kSetup + Lines("type " + word + "a", 1)),
         "'type': 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...' is longer than 256 bytes"},
        {"a tap's handler too long", EncodeReplay(kSetup + Lines("tap " + word + "a", 1)), "is longer than 256 bytes"},
        {"data files up to their count", EncodeReplay(Files(kScriptMaxFiles - 1, 16) + kSetup + Lines("back", 1)),
         nullptr, 1},
        {"one data file more", EncodeReplay(Files(kScriptMaxFiles, 16) + kSetup), "'setup file': more than 256 files"},
        {"a data file too large", EncodeReplay(Files(1, kScriptMaxFileBytes + 1) + kSetup),
         "'setup file': the bytes of 'f0' are cut or too many"},
        {"a clock past .NET's dates",
         EncodeReplay(SetupWith("wallclock 639028224000000000", "wallclock 9223372036854775807")),
         ":3: 'setup wallclock' takes .NET ticks from 0 to 3155378975999999999, not '9223372036854775807'"},
        {"a game past six hours", EncodeReplay(SetupWith("game 61 3020", "game 61 1296001")),
         "'setup game' takes two frames from 0 to 1296000"},
        {"input after the game's end", EncodeReplay(kSetup + "3021 back\n"), "line 9: input after the game's end"},
        {"a dump", EncodeReplay(kSetup + "100 dump state.json\n"), "line 9: a replay carries input only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayLoadResult r = DecodeReplay(c.bytes, "r.velkreplay");
        if (c.refusal) {
            EXPECT_EQ(r.error.rfind("r.velkreplay", 0), 0u) << r.error;
            EXPECT_NE(r.error.find(c.refusal), std::string::npos) << r.error;
            EXPECT_TRUE(r.actions.empty());
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.actions.size(), c.actions);
        size_t inFrame = 0;
        for (size_t i = 0; i < r.actions.size(); ++i) {
            inFrame = i > 0 && r.actions[i].frame == r.actions[i - 1].frame ? inFrame + 1 : 1;
            ASSERT_LE(inFrame, perFrame);
            ASSERT_LE(r.actions[i].frame, *r.setup.gameEnd);
        }
    }
}

// What a replay refuses, a developer's own script may hold.
TEST(ReplayFile, ADevelopersScriptHoldsMoreThanAReplay) {
    const std::string text = kSetup + Lines("back", kReplayLimits.maxActionsPerFrame + 1, SIZE_MAX);
    EXPECT_NE(DecodeReplay(EncodeReplay(text), "r").error.find("more than 4096 actions at frame 100"),
              std::string::npos);
    ScriptParseResult script = ParseScript(text, "s.txt");
    ASSERT_TRUE(script.ok()) << script.error;
    EXPECT_EQ(script.actions.size(), kReplayLimits.maxActionsPerFrame + 1);
}

// An honest recording, every kind of input a game takes and a window's clock, is read from its
// file and writes out as the same text; so are two replays the game wrote.
TEST(ReplayFile, AnHonestRecordingRoundTripsUnchanged) {
    InputRecorder rec;
    ScriptSetup setup;
    setup.version = "1.0.0";
    setup.seed = 18446744073709551615ULL;
    setup.wallClock = 639344552545749560LL;
    setup.width = 720;
    setup.height = 1280;
    setup.density = 1.5f;
    setup.lang = "pt_BR";
    setup.settings = {{"ads.fill", "ok"}, {"ads.rewardedSeconds", "5"}, {"service.player", "ana"}};
    setup.files = {{"Data.bin", std::string("\0\x01\xfe\xff", 4)}, {"settings-int.json", "{\"GamePlay\": 1}\n"}};
    setup.gameState = ScriptSetup::GameState{0x0123456789abcdefULL, 11816.454166666666, 11816.419993620366,
                                             9876.5, 0.013333382084965706, 40};
    rec.SetSetup(setup);
    rec.Clock(61, 101.0 / 6000.0);
    EXPECT_TRUE(rec.Tap(61, "GameStartFirst"));
    for (int64_t f = 100; f < 140; ++f) {
        rec.Clock(f, (100.0 + double(f % 3)) / 6000.0);
        if (f == 100) rec.Down(f, 320.79645f, 823.61237f);
        else if (f < 139) rec.Move(f, 320.79645f - float(f - 100) * 16.70818f, 823.61237f - float(f - 100) * 27.05477f);
        else rec.Up(f, 187.13112f, 607.17413f);
    }
    rec.Key(150, SDLK_RIGHT, true);
    rec.Key(158, SDLK_RIGHT, false);
    rec.Key(160, SDLK_SPACE, true);
    rec.Key(161, SDLK_SPACE, false);
    rec.PadButton(170, SDL_CONTROLLER_BUTTON_A, true);
    rec.PadButton(171, SDL_CONTROLLER_BUTTON_A, false);
    rec.Stick(180, -0.37f, 0.91f);
    rec.Stick(181, 0, 0);
    rec.Back(190);
    EXPECT_TRUE(rec.Type(200, "abcd"));
    rec.Erase(201);
    EXPECT_TRUE(rec.Tap(210, "ChnageLanguage", "KR"));
    rec.Clock(220, 2.5);
    const std::string text = rec.TextWithGame(61, 3020);
    ReplayLoadResult r = DecodeReplay(EncodeReplay(text), "honest");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(TextOf(r), text);
    ScriptSetup withGame = setup;
    withGame.gameStart = 61;
    withGame.gameEnd = 3020;
    EXPECT_EQ(r.setup, withGame);

    for (const char* name : {"game.velkreplay", "window.velkreplay"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VELK_SOURCE_DIR) + "/fuzz/corpus/replayfile/" + name;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 9u);
        ReplayLoadResult kept = LoadReplay(path);
        ASSERT_TRUE(kept.ok()) << kept.error;
        EXPECT_EQ(TextOf(kept), Inflate(bytes.substr(9), kReplayMaxTextBytes).value_or(""));
    }
}

}  // namespace
}  // namespace velk

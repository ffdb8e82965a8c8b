// Script lines for keys, pad buttons and the stick: what reads, what is refused, and that a
// recording of them reads back as the same actions.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/automation/InputRecorder.h"
#include "platform/automation/Script.h"

namespace velk {
namespace {

TEST(ControlScript, KeyPadAndStickLinesReadWithSdlNames) {
    struct Case {
        const char* line;
        ScriptActionKind kind;
        const char* name;  // as the action keeps it
        int code;
        float x, y;
    } cases[] = {
        {"5 key Right", ScriptActionKind::Key, "Right", SDLK_RIGHT, 0, 0},
        {"5 key right", ScriptActionKind::Key, "Right", SDLK_RIGHT, 0, 0},
        {"5 keydown Space", ScriptActionKind::KeyDown, "Space", SDLK_SPACE, 0, 0},
        {"5 keyup Return", ScriptActionKind::KeyUp, "Return", SDLK_RETURN, 0, 0},
        {"5 key Tab", ScriptActionKind::Key, "Tab", SDLK_TAB, 0, 0},
        {"5 keydown Left_Shift", ScriptActionKind::KeyDown, "Left_Shift", SDLK_LSHIFT, 0, 0},
        {"5 key A", ScriptActionKind::Key, "A", SDLK_a, 0, 0},
        {"5 pad a", ScriptActionKind::Pad, "a", SDL_CONTROLLER_BUTTON_A, 0, 0},
        {"5 paddown start", ScriptActionKind::PadDown, "start", SDL_CONTROLLER_BUTTON_START, 0, 0},
        {"5 padup dpup", ScriptActionKind::PadUp, "dpup", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0},
        {"5 stick -1 0.5", ScriptActionKind::Stick, "", 0, -1, 0.5f},
        {"5 stick 0 0", ScriptActionKind::Stick, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptParseResult r = ParseScript(c.line, "s.txt");
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.actions.size(), 1u);
        const ScriptAction& a = r.actions[0];
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        // Written out, the line reads back as the same action.
        ScriptParseResult again = ParseScript(FormatScriptLine(a), "again.txt");
        ASSERT_TRUE(again.ok()) << again.error;
        EXPECT_EQ(again.actions[0].kind, a.kind);
        EXPECT_EQ(again.actions[0].code, a.code);
        EXPECT_EQ(again.actions[0].x, a.x);
        EXPECT_EQ(again.actions[0].y, a.y);
    }
}

TEST(ControlScript, BadKeyPadAndStickLinesNameTheProblem) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"1 key NoSuchKey", "s.txt:1: 'key': unknown key 'NoSuchKey'"},
        // Not UTF-8: SDL would skip the bad byte and give a code that no key sends.
        {"1 keyup \xc1G", "s.txt:1: 'keyup': unknown key '\xc1G'"},
        {"2 key \xc0K", "s.txt:1: 'key': unknown key '\xc0K'"},  // overlong: a vertical tab to SDL
        {"1 key", "s.txt:1: 'key' takes NAME, got 0 arguments"},
        {"1 keydown Left Shift", "s.txt:1: 'keydown' takes NAME, got 2 arguments"},
        {"1 pad z", "s.txt:1: 'pad': unknown pad button 'z' (a, b, x, y,"},
        {"1 stick 2 0", "s.txt:1: 'stick': each axis goes from -1 to 1, got 2 0"},
        {"1 stick 0 -1.5", "s.txt:1: 'stick': each axis goes from -1 to 1"},
        {"1 stick x 0", "s.txt:1: 'stick': X 'x' is not a number"},
        {"1 stick 0.5", "s.txt:1: 'stick' takes X Y, got 1 argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptParseResult r = ParseScript(c.line, "s.txt");
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.actions.empty());
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
}

TEST(ControlScript, RecordedKeysPadButtonsAndStickReadBackIdentically) {
    InputRecorder rec;
    rec.Key(3, SDLK_RIGHT, true);
    rec.Key(9, SDLK_RIGHT, false);
    rec.Key(10, SDLK_LSHIFT, true);
    rec.Key(11, SDLK_TAB, true);
    rec.PadButton(12, SDL_CONTROLLER_BUTTON_A, true);
    rec.PadButton(14, SDL_CONTROLLER_BUTTON_A, false);
    rec.Stick(15, -0.37f, 0.91f);
    rec.Stick(16, 0, 0);
    const std::string text = rec.Text();
    for (const char* line : {"3 keydown Right", "9 keyup Right", "10 keydown Left_Shift", "11 keydown Tab",
                             "12 paddown a", "14 padup a", "15 stick -0.37 0.91", "16 stick 0 0"}) {
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << text;
    }
    ScriptParseResult r = ParseScript(text, "rec.txt");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.actions, rec.Actions());
}

}  // namespace
}  // namespace velk

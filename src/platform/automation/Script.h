// The automation script: one input or control action per line, read by --script and written by the recorder.
//
//   FRAME ACTION ARGS        frames from 0, never going back; '#' starts a comment; blank lines allowed
//   down X Y | move X Y | up X Y     pointer, screen pixels from the top-left corner
//   back | tap HANDLER [ARG] | dump FILE | screenshot FILE | quit
//   key NAME | keydown NAME | keyup NAME     SDL key names, blanks as '_' (Right, Space, Return, Tab)
//   pad BUTTON | paddown BUTTON | padup BUTTON   SDL game-controller button names (a, b, start, dpup)
//   stick X Y                        the left stick, each axis -1 to 1, y down as SDL reports it
//   clock SECONDS                    this frame's real time, when it is not 1/60 s (a window's frame);
//                                    a decimal, or STEPS/6000 for whole steps of a window's clock
//   setup KEY VALUE                  at frame 0, before any action: how the recorded run began
//     (version TEXT, seed N, wallclock TICKS, size WxH, density D, lang CODE, set KEY=VALUE, file NAME HEX,
//      game START END: the frames of the game a replay is about)
// key and pad press now and let go a frame later.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

enum class ScriptActionKind {
    Down, Move, Up, Back, Tap, Dump, Screenshot, Quit, Key, KeyDown, KeyUp, Pad, PadDown, PadUp, Stick, Type, Erase, Clock
};

// The word that names the action in a script ("down", "tap", ...).
std::string_view ScriptActionName(ScriptActionKind kind);

struct ScriptAction {
    int64_t frame = 0;
    ScriptActionKind kind = ScriptActionKind::Quit;
    float x = 0.0f;  // down, move, up, stick
    float y = 0.0f;
    std::string handler;  // tap
    std::string arg;      // tap; empty when none. type: the text
    std::string file;     // dump, screenshot
    std::string name;     // key, keydown, keyup: the key; pad, paddown, padup: the button
    int code = 0;         // the SDL key code or button of `name`
    double seconds = 0;   // clock
    int line = 0;         // where it stands in its script, from 1

    bool operator==(const ScriptAction&) const = default;
};

// How a recorded run began; everything a replay needs besides the input.
struct ScriptSetup {
    std::string version;
    std::optional<uint64_t> seed;
    std::optional<int64_t> wallClock;  // local time as .NET ticks at frame 0
    int width = 0, height = 0;         // 0: not recorded
    std::string lang;
    float density = 0;                 // a window's pixels per logical pixel; 0: not recorded
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::pair<std::string, std::string>> files;  // data-folder files at the start
    std::optional<int64_t> gameStart, gameEnd;
    // A recording that begins at its game: the random source, the clocks and the stage it started with.
    struct GameState {
        uint64_t random = 0;
        double gameTime = 0, fixedTime = 0, realTime = 0, stepBacklog = 0;
        int stage = 0;
        bool operator==(const GameState&) const = default;
    };
    std::optional<GameState> gameState;
    bool empty() const {
        return version.empty() && !seed && !wallClock && width == 0 && lang.empty() && density == 0 && settings.empty() &&
               files.empty() && !gameStart && !gameState;
    }
    // The setup lines, in the order ParseScript reads them.
    std::string Text() const;
    bool operator==(const ScriptSetup&) const = default;
};

// Longest data-folder file a recording carries, and the longest clock step it accepts (a window
// left minimised for days).
constexpr size_t kScriptMaxFileBytes = 1 << 20;
constexpr double kScriptMaxClockSeconds = 7 * 24 * 3600.0;
// A window's clock moves in these steps a second; "101/6000" names such a time exactly.
constexpr double kScriptClockSteps = 6000.0;

struct ScriptParseResult {
    ScriptSetup setup;
    std::vector<ScriptAction> actions;
    std::string error;  // "script.txt:7: unknown action 'jump'"; empty when the script is good
    bool ok() const { return error.empty(); }
};

// `fileName` only names the script in error messages.
ScriptParseResult ParseScript(std::string_view text, std::string_view fileName);
ScriptParseResult LoadScript(const std::string& path);

// One script line (without line break) that ParseScript reads back as the same action.
std::string FormatScriptLine(const ScriptAction& action);
// Shortest fixed-point text that reads back as the same float: 12, 12.5, -0.25.
std::string FormatScriptNumber(float value);
std::string FormatScriptSeconds(double value);
// Whether a name can be a data-folder file a recording carries: one plain name, no folder.
bool IsRecordedFileName(std::string_view name);
// A word as it can be shown in a message: in single quotes, control bytes escaped, long words cut.
std::string ScriptQuote(std::string_view word);
// Whether a tap handler, tap argument or file name can stand in a script as one word.
bool IsScriptWord(std::string_view text);

// Hands out the actions of a script frame by frame. Actions whose frame has passed without being
// asked for come out with the next frame asked, so none is lost.
class ScriptPlayer {
  public:
    ScriptPlayer() = default;
    explicit ScriptPlayer(std::vector<ScriptAction> actions);

    // The actions due by `frame` that were not handed out yet; a view into the player, valid until
    // the next call. Allocates nothing.
    std::span<const ScriptAction> Due(int64_t frame);
    bool Finished() const { return m_cursor >= m_actions.size(); }
    void Rewind() { m_cursor = 0; }
    const std::vector<ScriptAction>& Actions() const { return m_actions; }

  private:
    std::vector<ScriptAction> m_actions;
    size_t m_cursor = 0;
};

}  // namespace velk

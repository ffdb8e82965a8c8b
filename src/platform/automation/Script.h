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
//      gamestate RANDOM GAMETIME FIXEDTIME REALTIME BACKLOG STAGE, game START END: the frames of the
//      game a replay is about); each value is refused outside its range (the bounds below)
// key and pad press now and let go a frame later.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velk {

enum class ScriptActionKind : uint8_t {
    Down, Move, Up, Back, Tap, Dump, Screenshot, Quit, Key, KeyDown, KeyUp, Pad, PadDown, PadUp, Stick, Type, Erase, Clock
};

// The word that names the action in a script ("down", "tap", ...).
std::string_view ScriptActionName(ScriptActionKind kind);

// A word an action carries (a tap's handler, a dump's file, a key's name): one pointer, shared by
// every copy, and none at all when empty, so that a long script of pointer moves stays small.
// It reads as the std::string it holds.
class ScriptText {
  public:
    ScriptText() = default;
    ScriptText(std::string_view text);
    ScriptText(const std::string& text) : ScriptText(std::string_view(text)) {}
    ScriptText(const char* text) : ScriptText(std::string_view(text)) {}
    ScriptText(const ScriptText& other) noexcept;
    ScriptText(ScriptText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ScriptText& operator=(ScriptText other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~ScriptText();

    const std::string& str() const;
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    bool empty() const { return m_block == nullptr; }
    size_t size() const { return str().size(); }

    friend bool operator==(const ScriptText& a, const ScriptText& b) {
        return a.m_block == b.m_block || a.str() == b.str();
    }
    template <class Text>
        requires std::is_convertible_v<const Text&, std::string_view>
    friend bool operator==(const ScriptText& a, const Text& b) {
        return std::string_view(a.str()) == std::string_view(b);
    }

  private:
    struct Block;
    Block* m_block = nullptr;
};
std::ostream& operator<<(std::ostream& out, const ScriptText& text);

struct ScriptAction {
    int64_t frame = 0;
    double seconds = 0;   // clock
    float x = 0.0f;       // down, move, up, stick
    float y = 0.0f;
    int code = 0;         // the SDL key code or button of `name`
    int line = 0;         // where it stands in its script, from 1
    ScriptActionKind kind = ScriptActionKind::Quit;
    ScriptText handler;   // tap
    ScriptText file;      // dump, screenshot
    ScriptText name;      // key, keydown, keyup: the key; pad, paddown, padup: the button
    std::string arg;      // tap; empty when none. type: the text. A string: the game takes its address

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
    // A run that resumed a suspended game: the replay of that game up to its suspension (a whole
    // replay file), and the random state the game had when it was suspended.
    struct Resume {
        std::string replay;
        uint64_t random = 0;
        bool operator==(const Resume&) const = default;
    };
    std::optional<Resume> resumes;
    bool empty() const {
        return version.empty() && !seed && !wallClock && width == 0 && lang.empty() && density == 0 && settings.empty() &&
               files.empty() && !gameStart && !gameState && !resumes;
    }
    // The setup lines, in the order ParseScript reads them.
    std::string Text() const;
    bool operator==(const ScriptSetup&) const = default;
};

// Bytes as lowercase hex, two digits a byte, as setup lines hold files; and back (nothing when
// `hex` is not that).
void AppendHex(std::string& out, std::string_view bytes);
std::optional<std::string> BytesOfHex(std::string_view hex);
// A 64-bit state as the 16 hex digits setup lines write it; and back, from 1 to 16 digits.
std::string Hex64(uint64_t value);
bool ReadHex64(std::string_view word, uint64_t& out);

// Longest data-folder file a recording carries, and the longest clock step it accepts (a window
// left minimised for days).
constexpr size_t kScriptMaxFileBytes = 1 << 20;
constexpr double kScriptMaxClockSeconds = 7 * 24 * 3600.0;
// A window's clock moves in these steps a second; "101/6000" names such a time exactly.
constexpr double kScriptClockSteps = 6000.0;

// What a setup may hold, from anywhere: a data folder's files, the few settings that change play,
// short words, and a game within what a replay plays.
constexpr size_t kScriptMaxFiles = 256;
constexpr size_t kScriptMaxFilesBytes = 8u << 20;
constexpr size_t kScriptMaxSettings = 64;
constexpr size_t kScriptMaxSetupWord = 64;      // a version, a language, a setting's key
constexpr size_t kScriptMaxSettingValue = 256;
// A replay plays at most this many frames (six hours at 60 a second).
constexpr int64_t kReplayMaxFrames = 6LL * 3600 * 60;
// A recorded game's clocks: seconds since its session began (about 31 years at most), and a stage
// no higher than the game service hands out.
constexpr double kScriptMaxSessionSeconds = 1e9;
constexpr int kScriptMaxStage = 10000000;

// How much input a script may hold. A developer's script may be long (hours of a window's input);
// a replay from elsewhere is held to far less (ReplayFile.h). Past a bound the script is refused,
// naming the line.
struct ScriptLimits {
    size_t maxActions = size_t{1} << 20;
    size_t maxActionsPerFrame = size_t{1} << 16;
    size_t maxWordBytes = SIZE_MAX;  // a typed text, a tap's handler or argument, a file
};
// The longest script file LoadScript reads.
constexpr size_t kScriptMaxTextBytes = 64u << 20;

struct ScriptParseResult {
    ScriptSetup setup;
    std::vector<ScriptAction> actions;
    std::string error;  // "script.txt:7: unknown action 'jump'"; empty when the script is good
    bool ok() const { return error.empty(); }
};

// `fileName` only names the script in error messages.
ScriptParseResult ParseScript(std::string_view text, std::string_view fileName, const ScriptLimits& limits = {});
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

// Reading and writing automation scripts; every malformed line is reported with its file and line.
#include "platform/automation/Script.h"

#include "platform/core/Escape.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <ostream>
#include <unordered_map>

#include "platform/core/Time.h"
#include "platform/core/WallClock.h"
#include "platform/engine/ControlNames.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

// Turns automation scripts into checked actions and writes actions and setups back as script
// lines. ParseScript runs Parse, which splits each line into words, sends setup lines to ReadSetup
// and matches the others against one table of action names and argument counts. The first bad line
// ends the parse with a single message and no actions. ScriptSetup::Text and FormatScriptLine
// write the forms the parser accepts, so both sides have to change together. ScriptPlayer hands
// the finished actions out in frame order.
struct ActionRule {
    std::string_view name;
    ScriptActionKind kind;
    std::string_view usage;  // shown when the arguments do not fit
    size_t minArgs;
    size_t maxArgs;
};

// Used in both directions: Parse looks rows up by name, ScriptActionName by kind. A new kind needs
// a row here and a case in the switches of Parse and FormatScriptLine.
constexpr ActionRule kActions[] = {
    {"down", ScriptActionKind::Down, "X Y", 2, 2},
    {"move", ScriptActionKind::Move, "X Y", 2, 2},
    {"up", ScriptActionKind::Up, "X Y", 2, 2},
    {"back", ScriptActionKind::Back, "no arguments", 0, 0},
    {"tap", ScriptActionKind::Tap, "HANDLER [ARG]", 1, 2},
    {"dump", ScriptActionKind::Dump, "FILE", 1, 1},
    {"screenshot", ScriptActionKind::Screenshot, "FILE", 1, 1},
    {"quit", ScriptActionKind::Quit, "no arguments", 0, 0},
    {"key", ScriptActionKind::Key, "NAME", 1, 1},
    {"keydown", ScriptActionKind::KeyDown, "NAME", 1, 1},
    {"keyup", ScriptActionKind::KeyUp, "NAME", 1, 1},
    {"pad", ScriptActionKind::Pad, "BUTTON", 1, 1},
    {"paddown", ScriptActionKind::PadDown, "BUTTON", 1, 1},
    {"padup", ScriptActionKind::PadUp, "BUTTON", 1, 1},
    {"stick", ScriptActionKind::Stick, "X Y", 2, 2},
    {"type", ScriptActionKind::Type, "TEXT", 1, 1},
    {"erase", ScriptActionKind::Erase, "no arguments", 0, 0},
    {"clock", ScriptActionKind::Clock, "SECONDS", 1, 1},
};

constexpr const char* kPadButtonNames =
    " (a, b, x, y, back, guide, start, leftstick, rightstick, leftshoulder, rightshoulder, dpup, dpdown, "
    "dpleft, dpright)";

// '\r' counts as a blank, so files with Windows line ends read the same. '\n' is not listed
// because Parse cuts the lines first.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string ScriptQuote(std::string_view word) {
    // Escaped bytes grow fourfold: the quote is cut by what it shows, so every message stays short.
    constexpr size_t kShown = 48;
    std::string shown = EscapeControlBytes(word, 40);
    // The three dots take three characters, so cutting starts to pay only past 51: a text of 51 is
    // shown whole, one of 52 becomes 48 and the dots.
    if (shown.size() > kShown + 3) shown = shown.substr(0, kShown) + "...";
    std::string quoted;
    quoted.reserve(shown.size() + 2);
    quoted += '\'';
    quoted += shown;
    quoted += '\'';
    return quoted;
}

namespace {

// A line's words; more than any line takes are counted, not kept, so a long line costs nothing.
struct Words {
    // The longest valid line is 'setup gamestate': the frame, the two words and six values make
    // nine.
    static constexpr size_t kKept = 9;
    std::array<std::string_view, kKept> word;
    size_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // An index past the kept words gives an empty view, so callers may look at a word without
    // testing for it first.
    std::string_view operator[](size_t i) const { return i < kKept ? word[i] : std::string_view(); }
    // Shorter than count on an overlong line, which is why ReadSetup is given the true count
    // separately.
    std::span<const std::string_view> kept() const { return {word.data(), std::min(count, kKept)}; }
};

Words SplitWords(std::string_view line) {
    Words words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // False only when the line ended in blanks and no word followed.
        if (i > start) {
            if (words.count < Words::kKept) words.word[words.count] = line.substr(start, i - start);
            // Raised for words that are not kept as well, so a line with too many words fails its
            // argument count instead of looking valid.
            ++words.count;
        }
    }
    return words;
}

// Empty on success, else the reason. Only plain decimals: no exponent, hex, inf or nan.
std::string ReadCoordinate(std::string_view word, std::string_view what, float& out) {
    // The characters are checked by hand first because from_chars would also take "inf" and "nan".
    // "-12.5" and ".5" pass; "1e3" stops at the 'e' and "1.2.3" at the second point.
    size_t i = (!word.empty() && word[0] == '-') ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (size_t k = i; k < word.size(); ++k) {
        if (word[k] >= '0' && word[k] <= '9') {
            ++digits;
        } else if (word[k] == '.' && !point) {
            point = true;
        } else {
            // Zero digits doubles as the mark of a bad word, so one test below covers both a stray
            // character and a lone "-" or ".".
            digits = 0;
            break;
        }
    }
    if (digits == 0) return std::string(what) + " " + ScriptQuote(word) + " is not a number";
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range || !std::isfinite(out)) {
        return std::string(what) + " " + ScriptQuote(word) + " is out of range";
    }
    if (ec != std::errc() || end != word.data() + word.size()) {
        return std::string(what) + " " + ScriptQuote(word) + " is not a number";
    }
    return {};
}

std::string ArgumentCount(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// Reads a whole word as a number without a sign, so a result is never negative even in a signed
// type. "7x" fails because the end is not reached, and a value too big for T fails through the
// error code.
template <class T>
bool ReadWhole(std::string_view word, T& out) {
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Lower case only, matching what AppendHex writes.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Plain decimals, or whole steps of a window's clock as "STEPS/6000", which is shorter and exact.
bool ReadSeconds(std::string_view w, double& out) {
    const size_t slash = w.find('/');
    if (slash != std::string_view::npos) {
        int64_t steps = 0;
        if (w.substr(slash + 1) != "6000" || !ReadWhole(w.substr(0, slash), steps)) return false;
        // "100/6000" gives one sixtieth of a second. FormatScriptSeconds tests this same division
        // before it writes the short form, so the value comes back bit for bit.
        out = double(steps) / kScriptClockSteps;
        return true;
    }
    // A leading minus gets through here; the caller checks the range.
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out, std::chars_format::fixed);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out);
}


// A finite hex float; a sign only where `signedOk`.
bool ReadHexFloat(std::string_view w, double& out, bool signedOk = false) {
    if (w.empty() || w[0] == '+' || (w[0] == '-' && !signedOk)) return false;
    // The hex format has no "0x" in front, and HexFloat writes none: 0.5 is "1p-1". Hex digits
    // carry the double without rounding.
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out, std::chars_format::hex);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out);
}

std::string HexFloat(double d) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::hex);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0p+0");
}

// A setting's key: letters, digits, '.', '_' and '-' ("ads.fill", "service.player").
bool IsSettingKey(std::string_view key) {
    if (key.empty() || key.size() > kScriptMaxSetupWord) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Empty on success, else the reason. `words` is "setup KEY VALUE..." without the frame; every value
// is checked here, so that nothing downstream meets one out of its range.
std::string ReadSetup(std::span<const std::string_view> words, size_t wordCount, ScriptSetup& setup) {
    // words[0] is 'setup' itself, so a key and at least one value make three.
    if (wordCount < 3) return "'setup' takes KEY VALUE";
    const std::string_view key = words[1];
    // Taken from the true count, not from the words kept, so a seventh value after 'gamestate' is
    // noticed.
    const size_t values = wordCount - 2;
    // Gives an empty string the first time a key appears. The callers below ask only after the
    // value has been checked, so a bad repeat is reported for its value.
    auto once = [&](bool seen) { return seen ? "'setup " + std::string(key) + "' is given twice" : std::string(); };
    if (key == "game") {
        if (values != 2) return "'setup game' takes START END";
        int64_t start = 0, end = 0;
        // START may equal END. No test for negative frames is needed, as ReadWhole refuses a sign.
        if (!ReadWhole(words[2], start) || !ReadWhole(words[3], end) || end < start || end > kReplayMaxFrames) {
            return "'setup game' takes two frames from 0 to " + std::to_string(kReplayMaxFrames) +
                   ", START not after END, not " + ScriptQuote(words[2]) + " " + ScriptQuote(words[3]);
        }
        if (std::string why = once(setup.gameStart.has_value()); !why.empty()) return why;
        // Set as a pair: ScriptSetup::Text and the replay reader test only gameStart before they
        // use gameEnd.
        setup.gameStart = start;
        setup.gameEnd = end;
        return {};
    }
    if (key == "gamestate") {
        // Exact doubles as hex floats. The step backlog is what the engine's loop leaves: under one
        // step, or a hair below zero from its slack.
        if (values != 6) return "'setup gamestate' takes RANDOM GAMETIME FIXEDTIME REALTIME BACKLOG STAGE";
        // Filled as a local and stored only when all six values have passed, so the setup never
        // holds half a state.
        ScriptSetup::GameState g;
        if (!ReadHex64(words[2], g.random)) {
            return "'setup gamestate': RANDOM takes 1 to 16 hex digits, not " + ScriptQuote(words[2]);
        }
        const char* clockNames[] = {"GAMETIME", "FIXEDTIME", "REALTIME"};
        // Runs parallel to the names above: index i picks the name, the field and word 3 + i, so
        // the order must match the order in the line.
        double* clocks[] = {&g.gameTime, &g.fixedTime, &g.realTime};
        for (size_t i = 0; i < 3; ++i) {
            if (!ReadHexFloat(words[3 + i], *clocks[i]) || *clocks[i] > kScriptMaxSessionSeconds) {
                return std::string("'setup gamestate': ") + clockNames[i] + " takes hex seconds from 0 to 1e9, not " +
                       ScriptQuote(words[3 + i]);
            }
        }
        constexpr double kStep = Time::kFixedDeltaTime;
        if (!ReadHexFloat(words[6], g.stepBacklog, true) || g.stepBacklog < -1e-9 || g.stepBacklog > kStep) {
            return "'setup gamestate': BACKLOG takes hex seconds within one physics step (0 to 0.02), not " +
                   ScriptQuote(words[6]);
        }
        if (!ReadWhole(words[7], g.stage) || g.stage > kScriptMaxStage) {
            return "'setup gamestate': STAGE takes a whole number from 0 to " + std::to_string(kScriptMaxStage) +
                   ", not " + ScriptQuote(words[7]);
        }
        if (std::string why = once(setup.gameState.has_value()); !why.empty()) return why;
        setup.gameState = g;
        return {};
    }
    if (key == "resumes") {
        if (values != 2) return "'setup resumes' takes REPLAY RANDOM";
        const std::string_view hex = words[2];
        // Two digits make a byte, so an odd length means a cut word. The size is tested before
        // decoding, so an overlong value allocates nothing.
        if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > kScriptMaxFileBytes) {
            return "'setup resumes': the replay's bytes are cut or too many";
        }
        ScriptSetup::Resume r;
        std::optional<std::string> replay = BytesOfHex(hex);
        if (!replay) return "'setup resumes': the replay's bytes are not hex";
        r.replay = std::move(*replay);
        if (!ReadHex64(words[3], r.random)) {
            return "'setup resumes': RANDOM takes 1 to 16 hex digits, not " + ScriptQuote(words[3]);
        }
        if (std::string why = once(setup.resumes.has_value()); !why.empty()) return why;
        setup.resumes = std::move(r);
        return {};
    }
    if (key == "file") {
        if (values != 2) return "'setup file' takes NAME HEX";
        const std::string_view name = words[2];
        if (!IsRecordedFileName(name)) return "'setup file': " + ScriptQuote(name) + " is not a plain file name";
        if (setup.files.size() >= kScriptMaxFiles) {
            return "'setup file': more than " + std::to_string(kScriptMaxFiles) + " files";
        }
        // One pass finds a repeated name and adds up the bytes already held, for the limit on all
        // files together.
        size_t total = 0;
        for (const auto& f : setup.files) {
            if (f.first == name) return "'setup file' " + ScriptQuote(name) + " is given twice";
            total += f.second.size();
        }
        // A line cannot hold an empty word, so "-" stands for a file with no bytes;
        // ScriptSetup::Text writes the same.
        const std::string_view hex = words[3] == "-" ? std::string_view() : words[3];
        if (hex.size() % 2 != 0 || hex.size() / 2 > kScriptMaxFileBytes) {
            return "'setup file': the bytes of " + ScriptQuote(name) + " are cut or too many";
        }
        if (total + hex.size() / 2 > kScriptMaxFilesBytes) {
            return "'setup file': the files come to more than " + std::to_string(kScriptMaxFilesBytes) + " bytes";
        }
        std::optional<std::string> bytes = BytesOfHex(hex);
        if (!bytes) return "'setup file': the bytes of " + ScriptQuote(name) + " are not hex";
        setup.files.emplace_back(std::string(name), std::move(*bytes));
        return {};
    }
    // The key is not known yet: quoted, as every word from the file is in a message.
    if (values != 1) return "'setup' " + ScriptQuote(key) + " takes one value";
    const std::string_view v = words[2];
    const std::string longest = std::to_string(kScriptMaxSetupWord);
    if (key == "version") {
        if (v.size() > kScriptMaxSetupWord) return "'setup version' takes at most " + longest + " bytes";
        // Empty serves as 'not given', which works because a word from a line is never empty.
        if (std::string why = once(!setup.version.empty()); !why.empty()) return why;
        setup.version = std::string(v);
    } else if (key == "seed") {
        uint64_t seed = 0;
        if (!ReadWhole(v, seed)) return "'setup seed' takes a whole number from 0 to 2^64-1, not " + ScriptQuote(v);
        if (std::string why = once(setup.seed.has_value()); !why.empty()) return why;
        setup.seed = seed;
    } else if (key == "wallclock") {
        int64_t ticks = 0;
        if (!ReadWhole(v, ticks) || ticks > WallClock::kMaxTicks) {
            return "'setup wallclock' takes .NET ticks from 0 to " + std::to_string(WallClock::kMaxTicks) + ", not " +
                   ScriptQuote(v);
        }
        if (std::string why = once(setup.wallClock.has_value()); !why.empty()) return why;
        setup.wallClock = ticks;
    } else if (key == "size") {
        // Split at the first 'x': "1280x720" gives 1280 and 720, while "1280x720x2" fails because
        // "720x2" is not a whole number.
        const size_t x = v.find('x');
        int w = 0, h = 0;
        if (x == std::string_view::npos || !ReadWhole(v.substr(0, x), w) || !ReadWhole(v.substr(x + 1), h) || w < 64 ||
            h < 64 || w > 8192 || h > 8192) {
            return "'setup size' takes WIDTHxHEIGHT (64 to 8192), not " + ScriptQuote(v);
        }
        // A width of 0 means 'not given'; the lower bound of 64 keeps a real size from looking
        // like that.
        if (std::string why = once(setup.width != 0); !why.empty()) return why;
        setup.width = w;
        setup.height = h;
    } else if (key == "density") {
        float d = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::fixed);
        // Written as a negated range so that NaN, which from_chars accepts, fails as well.
        if (ec != std::errc() || end != v.data() + v.size() || !(d >= 0.125f && d <= 4.0f)) {
            return "'setup density' takes pixels per logical pixel from 0.125 to 4, not " + ScriptQuote(v);
        }
        if (std::string why = once(setup.density != 0); !why.empty()) return why;
        setup.density = d;
    } else if (key == "lang") {
        if (v.size() > kScriptMaxSetupWord) return "'setup lang' takes at most " + longest + " bytes";
        if (std::string why = once(!setup.lang.empty()); !why.empty()) return why;
        setup.lang = std::string(v);
    } else if (key == "set") {
        // Only the first '=' divides, so "a=b=c" sets a to "b=c". An empty value, as in "a=", is
        // allowed; an empty key is not.
        const size_t eq = v.find('=');
        const std::string_view name = eq == std::string_view::npos ? v : v.substr(0, eq);
        if (eq == std::string_view::npos || !IsSettingKey(name) || v.size() - eq - 1 > kScriptMaxSettingValue) {
            return "'setup set' takes KEY=VALUE (a key of letters, digits, '.', '_' or '-' up to " + longest +
                   " bytes, a value up to " + std::to_string(kScriptMaxSettingValue) + "), not " + ScriptQuote(v);
        }
        if (setup.settings.size() >= kScriptMaxSettings) {
            return "'setup set': more than " + std::to_string(kScriptMaxSettings) + " settings";
        }
        for (const auto& kv : setup.settings) {
            if (kv.first == name) return "'setup set' " + ScriptQuote(name) + " is given twice";
        }
        setup.settings.emplace_back(std::string(name), std::string(v.substr(eq + 1)));
    } else {
        return "unknown setup " + ScriptQuote(key);
    }
    return {};
}

// One ScriptText for each distinct word of a script: a key name or handler met a million times is
// held once.
class TextPool {
  public:
    ScriptText Get(std::string_view word) {
        if (word.empty()) return {};
        auto found = m_texts.find(word);
        if (found != m_texts.end()) return found->second;
        ScriptText text(word);
        // The map's key is a view into the stored text, not into `word`, which may belong to a
        // temporary string. Map entry and key share one block, so the view lasts as long as the
        // entry.
        m_texts.emplace(text.str(), text);
        return text;
    }

  private:
    // Lives for one parse. The actions hold their own references to the blocks, so their texts
    // outlast the pool.
    std::unordered_map<std::string_view, ScriptText> m_texts;
};

}  // namespace

// One heap block shared by all copies of a text. The count starts at 1 for the creator, and the
// last owner to go deletes it.
struct ScriptText::Block {
    std::atomic<size_t> refs{1};
    std::string text;
};

ScriptText::ScriptText(std::string_view text) {
    // Empty text takes no block; str() answers for that case with one shared empty string.
    if (text.empty()) return;
    m_block = new Block;
    try {
        m_block->text.assign(text);
    } catch (...) {
        // When a constructor throws, the destructor of that object does not run, so the block has
        // to be freed here.
        delete m_block;
        throw;
    }
}

ScriptText::ScriptText(const ScriptText& other) noexcept : m_block(other.m_block) {
    // Relaxed order is enough: the source already holds a reference, so the block cannot vanish
    // during the copy.
    if (m_block) m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

ScriptText::~ScriptText() {
    // fetch_sub returns the count before the step, so 1 means this was the last owner. The acquire
    // and release order makes other threads' use of the block finish before it is deleted.
    if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_block;
}

const std::string& ScriptText::str() const {
    // Static because a reference to it is returned and must stay valid after the call.
    static const std::string kEmpty;
    return m_block ? m_block->text : kEmpty;
}

std::ostream& operator<<(std::ostream& out, const ScriptText& text) { return out << text.str(); }

std::string_view ScriptActionName(ScriptActionKind kind) {
    for (const ActionRule& rule : kActions) {
        if (rule.kind == kind) return rule.name;
    }
    return "?";
}

bool IsScriptWord(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        // As an unsigned value, bytes from 0x80 up pass, so UTF-8 text is a valid word. As a
        // signed char they would be negative and fall under the test for blanks and control
        // characters.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '#') return false;
    }
    return true;
}

namespace {

// Lines that may hold an action: a frame's digits first.
size_t ActionLinesIn(std::string_view text) {
    // Gives an upper bound for reserving, not an exact count: setup lines begin with a digit too.
    // Blank and comment lines are left out.
    size_t lines = 0;
    bool start = true;
    for (char c : text) {
        if (start && !IsBlank(c)) {
            if (c >= '0' && c <= '9') ++lines;
            start = false;
        }
        if (c == '\n') start = true;
    }
    return lines;
}

// lineNumber belongs to the caller, so the line reached is still known when memory runs out and
// this function's locals are gone.
ScriptParseResult Parse(std::string_view text, std::string_view fileName, const ScriptLimits& limits,
                        int& lineNumber) {
    ScriptParseResult result;
    // Held at the size it needs, not grown by doubling past it.
    result.actions.reserve(std::min(ActionLinesIn(text), limits.maxActions));
    TextPool texts;
    // Remembered only for the message about frames going back, to name the line that set the
    // frame.
    int lastFrameLine = 0;
    size_t inFrame = 0;  // actions so far at the last action's frame
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this lands one past the end, which stops the loop.
        pos = end + 1;
        ++lineNumber;

        // Frees the actions before it builds the message, then moves the result out. The result is
        // spent after that, so each call has to be returned at once.
        auto fail = [&](const std::string& reason) {
            std::vector<ScriptAction>().swap(result.actions);
            result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + reason;
            return std::move(result);
        };

        // Cut before splitting, so a comment may follow an action on the same line. Without a '#'
        // find gives npos and the line stays whole.
        line = line.substr(0, line.find('#'));
        const Words words = SplitWords(line);
        if (words.empty()) continue;

        ScriptAction action;
        action.line = lineNumber;
        std::string_view frameWord = words[0];
        // A lone "-" is not counted as negative and gets the 'bad frame' message; "-5" gets one of
        // its own.
        bool negative = frameWord.size() > 1 && frameWord[0] == '-';
        std::string_view digits = negative ? frameWord.substr(1) : frameWord;
        bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                        [](char c) { return c >= '0' && c <= '9'; });
        if (!allDigits)
            return fail("bad frame " + ScriptQuote(frameWord) + ": expected a whole number from 0");
        // Cut like every other word a message quotes: a long line must not make a long message.
        if (negative) return fail("frame " + EscapeControlBytes(frameWord, 40) + " is negative");
        auto [frameEnd, frameError] =
            std::from_chars(digits.data(), digits.data() + digits.size(), action.frame);
        // The word is all digits by now, so the one error left is a number too big for the frame
        // type.
        if (frameError != std::errc()) return fail("frame " + ScriptQuote(frameWord) + " is too large");
        // An equal frame is allowed: several actions may share one, and they keep the order of
        // their lines.
        if (!result.actions.empty() && action.frame < result.actions.back().frame) {
            return fail("frame " + std::to_string(action.frame) + " is before frame " +
                        std::to_string(result.actions.back().frame) + " of line " +
                        std::to_string(lastFrameLine) + "; frames must not go back");
        }

        if (words.size() < 2) return fail("missing action after frame " + std::to_string(action.frame));
        if (words[1] == "setup") {
            // With setup lines kept in front of the actions, a reader knows how the run began
            // before any input comes.
            if (action.frame != 0 || !result.actions.empty()) {
                return fail("'setup' belongs at frame 0, before every action");
            }
            // The frame word is dropped from both the words and the count, so ReadSetup finds
            // 'setup' at index 0.
            if (std::string problem = ReadSetup(words.kept().subspan(1), words.size() - 1, result.setup);
                !problem.empty()) {
                return fail(problem);
            }
            continue;
        }
        const ActionRule* rule = nullptr;
        for (const ActionRule& candidate : kActions) {
            if (candidate.name == words[1]) rule = &candidate;
        }
        if (!rule) return fail("unknown action " + ScriptQuote(words[1]));
        action.kind = rule->kind;

        size_t argCount = words.size() - 2;
        if (argCount < rule->minArgs || argCount > rule->maxArgs) {
            return fail("'" + std::string(rule->name) + "' takes " + std::string(rule->usage) + ", got " +
                        ArgumentCount(argCount));
        }
        // Bounded before anything is kept: a hostile script costs no more than the bounds allow.
        if (result.actions.size() >= limits.maxActions) {
            return fail("more than " + std::to_string(limits.maxActions) + " actions");
        }
        // Starts again at 1 on each new frame: three actions at frame 7 count 1, 2, 3, and the
        // next one at frame 8 counts 1.
        inFrame = !result.actions.empty() && action.frame == result.actions.back().frame ? inFrame + 1 : 1;
        if (inFrame > limits.maxActionsPerFrame) {
            return fail("more than " + std::to_string(limits.maxActionsPerFrame) + " actions at frame " +
                        std::to_string(action.frame));
        }
        // The argument count has passed, so a line has at most four words here and all of them
        // were kept.
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i].size() > limits.maxWordBytes) {
                return fail("'" + std::string(rule->name) + "': " + ScriptQuote(words[i]) + " is longer than " +
                            std::to_string(limits.maxWordBytes) + " bytes");
            }
        }
        switch (rule->kind) {
            case ScriptActionKind::Down:
            case ScriptActionKind::Move:
            case ScriptActionKind::Up: {
                std::string problem = ReadCoordinate(words[2], "X", action.x);
                // Y is read only when X was good, so the message names the first problem.
                if (problem.empty()) problem = ReadCoordinate(words[3], "Y", action.y);
                if (!problem.empty()) return fail("'" + std::string(rule->name) + "': " + problem);
                break;
            }
            case ScriptActionKind::Tap:
                // Handlers repeat throughout a script and are shared through the pool; the
                // argument is held as the action's own string.
                action.handler = texts.Get(words[2]);
                if (argCount == 2) action.arg = std::string(words[3]);
                break;
            case ScriptActionKind::Type:
                action.arg = std::string(words[2]);
                break;
            case ScriptActionKind::Dump:
            case ScriptActionKind::Screenshot:
                action.file = texts.Get(words[2]);
                break;
            case ScriptActionKind::Key:
            case ScriptActionKind::KeyDown:
            case ScriptActionKind::KeyUp: {
                std::optional<int> key = KeyFromName(words[2]);
                if (!key)
                    return fail("'" + std::string(rule->name) + "': unknown key " + ScriptQuote(words[2]));
                action.code = *key;
                // The name is made from the key code, not copied from the line, so whatever
                // spelling KeyFromName accepted is written back in KeyName's form.
                action.name = texts.Get(KeyName(*key));
                break;
            }
            case ScriptActionKind::Pad:
            case ScriptActionKind::PadDown:
            case ScriptActionKind::PadUp: {
                std::optional<int> button = PadButtonFromName(words[2]);
                if (!button) {
                    std::string reason = "'";
                    reason += rule->name;
                    reason += "': unknown pad button ";
                    reason += ScriptQuote(words[2]);
                    reason += kPadButtonNames;
                    return fail(reason);
                }
                action.code = *button;
                action.name = texts.Get(PadButtonName(*button));
                break;
            }
            case ScriptActionKind::Stick: {
                std::string problem = ReadCoordinate(words[2], "X", action.x);
                if (problem.empty()) problem = ReadCoordinate(words[3], "Y", action.y);
                // Only a stick has a range; pointer coordinates may be any finite number, negative
                // ones included.
                if (problem.empty() && (action.x < -1 || action.x > 1 || action.y < -1 || action.y > 1)) {
                    problem = "each axis goes from -1 to 1, got " + EscapeControlBytes(words[2], 40) + " " +
                              EscapeControlBytes(words[3], 40);
                }
                if (!problem.empty()) return fail("'stick': " + problem);
                break;
            }
            case ScriptActionKind::Clock: {
                const std::string_view w = words[2];
                // ReadSeconds lets a minus through, so the lower bound is tested here.
                if (!ReadSeconds(w, action.seconds) || action.seconds < 0 || action.seconds > kScriptMaxClockSeconds) {
                    return fail("'clock' takes seconds from 0 to " + FormatScriptSeconds(kScriptMaxClockSeconds) +
                                ", not " + ScriptQuote(w));
                }
                break;
            }
            case ScriptActionKind::Back:
            case ScriptActionKind::Quit:
            case ScriptActionKind::Erase:
                break;
        }
        lastFrameLine = lineNumber;
        // Added only after every check, so the list never holds a half-read action.
        result.actions.push_back(std::move(action));
    }
    return result;
}

}  // namespace

ScriptParseResult ParseScript(std::string_view text, std::string_view fileName, const ScriptLimits& limits) {
    // Declared outside the try block, so the handler can still name the line.
    int lineNumber = 0;
    try {
        return Parse(text, fileName, limits, lineNumber);
    } catch (const std::bad_alloc&) {
        // What was parsed is gone by now; a message is small enough to make.
        ScriptParseResult result;
        result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": out of memory holding the script";
        return result;
    }
}

ScriptParseResult LoadScript(const std::string& path) {
    ScriptParseResult result;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // When the size cannot be had the read goes ahead, and the test on the text itself decides.
    if (!ec && size > kScriptMaxTextBytes) {
        result.error = path + ": more than " + std::to_string(kScriptMaxTextBytes) + " bytes, too large for a script";
        return result;
    }
    std::optional<std::string> text;
    try {
        text = ReadFileText(path);
    } catch (const std::bad_alloc&) {
        result.error = path + ": out of memory reading the script";
        return result;
    }
    if (!text) {
        result.error = path + ": cannot read the script";
        return result;
    }
    // Tested again on what was really read, since the file may have grown or given no size before.
    if (text->size() > kScriptMaxTextBytes) {
        result.error = path + ": more than " + std::to_string(kScriptMaxTextBytes) + " bytes, too large for a script";
        return result;
    }
    return ParseScript(*text, path);
}

std::string FormatScriptNumber(float value) {
    if (value == 0.0f) value = 0.0f;  // "-0" would read back fine, but says nothing useful
    char buffer[128];
    // Writes the fewest digits that read back to the same float, so 0.1f is "0.1". The fixed form
    // is needed because ReadCoordinate refuses exponents.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string FormatScriptSeconds(double value) {
    // Fixed notation writes every place out, and the largest double alone has 309 digits before
    // the point.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string decimal = ec == std::errc() ? std::string(buffer, end) : "0";
    // Whichever of the two is shorter, when the value is whole steps of a window's clock.
    const double steps = std::round(value * kScriptClockSteps);
    // Used only when the division gives exactly `value` back. 1/60 rounds to 100 steps, and
    // "100/6000" is shorter than its decimals; 0.5 is 3000 steps, but "0.5" is shorter and stays.
    // The upper bound keeps the cast to int64_t in range.
    if (steps >= 0 && steps < 1e15 && steps / kScriptClockSteps == value) {
        std::string fraction = std::to_string(int64_t(steps)) + "/6000";
        if (fraction.size() < decimal.size()) return fraction;
    }
    return decimal;
}

bool IsRecordedFileName(std::string_view name) {
    // "." and ".." consist of allowed characters but name folders, so they are refused apart. No
    // slash is allowed below, so a name cannot lead into another folder.
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

void AppendHex(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + 2 * bytes.size());
    // Read as unsigned so that the shift gives 0 to 15; a negative char would index outside the
    // digits. 'J', 0x4a, becomes "4a".
    for (unsigned char c : bytes) {
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
    }
}

std::optional<std::string> BytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        // One bad digit discards everything, so a caller gets all the bytes or none: "4a" gives 4
        // * 16 + 10 = 74. Empty input gives an empty string, not a failure.
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

std::string Hex64(uint64_t value) {
    // Sixteen digits, padded with zeros, and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool ReadHex64(std::string_view w, uint64_t& out) {
    // Sixteen digits fill 64 bits exactly, so an accepted length cannot overflow. Unlike
    // BytesOfHex this takes capital letters too.
    if (w.empty() || w.size() > 16) return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out, 16);
    return ec == std::errc() && end == w.data() + w.size();
}

// Writes one line at frame 0 for each part that is set, in the forms ReadSetup reads. Strings go
// out as they are, so a version, language or setting with a blank or '#' in it would not read
// back.
std::string ScriptSetup::Text() const {
    std::string text;
    if (!version.empty()) text += "0 setup version " + version + "\n";
    if (seed) text += "0 setup seed " + std::to_string(*seed) + "\n";
    if (wallClock) text += "0 setup wallclock " + std::to_string(*wallClock) + "\n";
    if (width != 0) text += "0 setup size " + std::to_string(width) + "x" + std::to_string(height) + "\n";
    if (density != 0) text += "0 setup density " + FormatScriptNumber(density) + "\n";
    if (!lang.empty()) text += "0 setup lang " + lang + "\n";
    for (const auto& [key, value] : settings) text += "0 setup set " + key + "=" + value + "\n";
    for (const auto& [name, bytes] : files) {
        text += "0 setup file " + name + " ";
        // Keeps the fourth word present for an empty file; without it the line would be one value
        // short.
        if (bytes.empty()) text += "-";
        AppendHex(text, bytes);
        text += "\n";
    }
    if (gameState) {
        text += "0 setup gamestate " + Hex64(gameState->random) + " " + HexFloat(gameState->gameTime) + " " +
                HexFloat(gameState->fixedTime) + " " + HexFloat(gameState->realTime) + " " +
                HexFloat(gameState->stepBacklog) + " " + std::to_string(gameState->stage) + "\n";
    }
    if (resumes) {
        text += "0 setup resumes ";
        AppendHex(text, resumes->replay);
        text += " " + Hex64(resumes->random) + "\n";
    }
    // Relies on gameEnd being set whenever gameStart is.
    if (gameStart) text += "0 setup game " + std::to_string(*gameStart) + " " + std::to_string(*gameEnd) + "\n";
    return text;
}

// Gives the line without its newline, which callers add. The frame is written as it stands, so the
// lines read back only if the caller writes them in frame order.
std::string FormatScriptLine(const ScriptAction& action) {
    std::string line = std::to_string(action.frame) + " " + std::string(ScriptActionName(action.kind));
    switch (action.kind) {
        case ScriptActionKind::Down:
        case ScriptActionKind::Move:
        case ScriptActionKind::Up:
            line += " " + FormatScriptNumber(action.x) + " " + FormatScriptNumber(action.y);
            break;
        case ScriptActionKind::Tap:
            line += " " + action.handler.str();
            // Left out when empty, since the reader takes 'tap' with one word or two.
            if (!action.arg.empty()) line += " " + action.arg;
            break;
        case ScriptActionKind::Type:
            line += " " + action.arg;
            break;
        case ScriptActionKind::Dump:
        case ScriptActionKind::Screenshot:
            line += " " + action.file.str();
            break;
        case ScriptActionKind::Key:
        case ScriptActionKind::KeyDown:
        case ScriptActionKind::KeyUp:
        case ScriptActionKind::Pad:
        case ScriptActionKind::PadDown:
        case ScriptActionKind::PadUp:
            // The name is written and not the code, so an action built by hand needs its name
            // filled in.
            line += " " + action.name.str();
            break;
        case ScriptActionKind::Stick:
            line += " " + FormatScriptNumber(action.x) + " " + FormatScriptNumber(action.y);
            break;
        case ScriptActionKind::Clock:
            line += " " + FormatScriptSeconds(action.seconds);
            break;
        case ScriptActionKind::Back:
        case ScriptActionKind::Quit:
        case ScriptActionKind::Erase:
            break;
    }
    return line;
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptAction> actions) : m_actions(std::move(actions)) {
    // Parsed scripts are already in order, and sorting would take a buffer as large again; anything
    // built by hand out of order is put in order once here.
    auto byFrame = [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; };
    if (!std::is_sorted(m_actions.begin(), m_actions.end(), byFrame)) {
        // A stable sort, because actions of one frame must keep their order: a down and an up at
        // the same frame would otherwise be able to change places.
        std::stable_sort(m_actions.begin(), m_actions.end(), byFrame);
    }
}

// Hands out each action once, moving a cursor that never goes back. Overdue actions come along, so
// skipped frames lose nothing: with actions at 3, 3 and 7, Due(5) gives two, Due(6) none and
// Due(7) one. The span points into the player's own list and must not outlive it.
std::span<const ScriptAction> ScriptPlayer::Due(int64_t frame) {
    size_t begin = m_cursor;
    while (m_cursor < m_actions.size() && m_actions[m_cursor].frame <= frame) ++m_cursor;
    return std::span<const ScriptAction>(m_actions.data() + begin, m_cursor - begin);
}

}  // namespace velk

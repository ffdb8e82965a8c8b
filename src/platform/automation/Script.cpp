// Reading and writing automation scripts; every malformed line is reported with its file and line.
#include "platform/automation/Script.h"

#include "platform/core/Escape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/engine/ControlNames.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

struct ActionRule {
    std::string_view name;
    ScriptActionKind kind;
    std::string_view usage;  // shown when the arguments do not fit
    size_t minArgs;
    size_t maxArgs;
};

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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string ScriptQuote(std::string_view word) { return "'" + EscapeControlBytes(word, 40) + "'"; }

namespace {

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Empty on success, else the reason. Only plain decimals: no exponent, hex, inf or nan.
std::string ReadCoordinate(std::string_view word, std::string_view what, float& out) {
    size_t i = (!word.empty() && word[0] == '-') ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (size_t k = i; k < word.size(); ++k) {
        if (word[k] >= '0' && word[k] <= '9') {
            ++digits;
        } else if (word[k] == '.' && !point) {
            point = true;
        } else {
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

template <class T>
bool ReadWhole(std::string_view word, T& out) {
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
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
        out = double(steps) / kScriptClockSteps;
        return true;
    }
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out, std::chars_format::fixed);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out);
}

bool ReadHex(std::string_view w, uint64_t& out) {
    if (w.empty() || w.size() > 16) return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out, 16);
    return ec == std::errc() && end == w.data() + w.size();
}

bool ReadHexFloat(std::string_view w, double& out) {
    if (w.empty() || w[0] == '-' || w[0] == '+') return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out, std::chars_format::hex);
    return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out) && out <= 1e9;
}

std::string HexFloat(double d) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::hex);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0p+0");
}

// Empty on success, else the reason. `words` is "setup KEY VALUE..." without the frame.
std::string ReadSetup(const std::vector<std::string_view>& words, ScriptSetup& setup) {
    if (words.size() < 3) return "'setup' takes KEY VALUE";
    const std::string_view key = words[1];
    const size_t values = words.size() - 2;
    auto once = [&](bool seen) { return seen ? "'setup " + std::string(key) + "' is given twice" : std::string(); };
    if (key == "game") {
        if (values != 2) return "'setup game' takes START END";
        int64_t start = 0, end = 0;
        if (!ReadWhole(words[2], start) || !ReadWhole(words[3], end) || end < start) {
            return "'setup game' takes two frames, START not after END";
        }
        if (std::string why = once(setup.gameStart.has_value()); !why.empty()) return why;
        setup.gameStart = start;
        setup.gameEnd = end;
        return {};
    }
    if (key == "gamestate") {
        // Exact doubles as hex floats; a game's clocks are never negative nor far beyond a replay's length.
        if (values != 6) return "'setup gamestate' takes RANDOM GAMETIME FIXEDTIME REALTIME BACKLOG STAGE";
        ScriptSetup::GameState g;
        double* clocks[] = {&g.gameTime, &g.fixedTime, &g.realTime, &g.stepBacklog};
        bool ok = ReadHex(words[2], g.random) && ReadWhole(words[7], g.stage) && g.stage >= 0;
        for (size_t i = 0; ok && i < 4; ++i) ok = ReadHexFloat(words[3 + i], *clocks[i]);
        if (!ok) return "'setup gamestate' takes a hex number, four hex times from 0 and a stage from 0";
        if (std::string why = once(setup.gameState.has_value()); !why.empty()) return why;
        setup.gameState = g;
        return {};
    }
    if (key == "file") {
        if (values != 2) return "'setup file' takes NAME HEX";
        if (!IsRecordedFileName(words[2])) return "'setup file': " + ScriptQuote(words[2]) + " is not a plain file name";
        const std::string_view hex = words[3] == "-" ? std::string_view() : words[3];
        if (hex.size() % 2 != 0 || hex.size() / 2 > kScriptMaxFileBytes) {
            return "'setup file': the bytes of " + ScriptQuote(words[2]) + " are cut or too many";
        }
        std::string bytes(hex.size() / 2, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
            if (hi < 0 || lo < 0) return "'setup file': the bytes of " + ScriptQuote(words[2]) + " are not hex";
            bytes[i] = static_cast<char>(hi * 16 + lo);
        }
        for (const auto& f : setup.files) {
            if (f.first == words[2]) return "'setup file' " + ScriptQuote(words[2]) + " is given twice";
        }
        setup.files.emplace_back(std::string(words[2]), std::move(bytes));
        return {};
    }
    // The key is not known yet: quoted, as every word from the file is in a message.
    if (values != 1) return "'setup' " + ScriptQuote(key) + " takes one value";
    const std::string_view v = words[2];
    if (key == "version") {
        if (std::string why = once(!setup.version.empty()); !why.empty()) return why;
        setup.version = std::string(v);
    } else if (key == "seed") {
        uint64_t seed = 0;
        if (!ReadWhole(v, seed)) return "'setup seed' takes a whole number, not " + ScriptQuote(v);
        if (std::string why = once(setup.seed.has_value()); !why.empty()) return why;
        setup.seed = seed;
    } else if (key == "wallclock") {
        int64_t ticks = 0;
        if (!ReadWhole(v, ticks)) return "'setup wallclock' takes a whole number of ticks, not " + ScriptQuote(v);
        if (std::string why = once(setup.wallClock.has_value()); !why.empty()) return why;
        setup.wallClock = ticks;
    } else if (key == "size") {
        const size_t x = v.find('x');
        int w = 0, h = 0;
        if (x == std::string_view::npos || !ReadWhole(v.substr(0, x), w) || !ReadWhole(v.substr(x + 1), h) || w < 64 ||
            h < 64 || w > 8192 || h > 8192) {
            return "'setup size' takes WIDTHxHEIGHT (64 to 8192), not " + ScriptQuote(v);
        }
        if (std::string why = once(setup.width != 0); !why.empty()) return why;
        setup.width = w;
        setup.height = h;
    } else if (key == "density") {
        float d = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::fixed);
        if (ec != std::errc() || end != v.data() + v.size() || !(d >= 0.125f && d <= 4.0f)) {
            return "'setup density' takes pixels per logical pixel from 0.125 to 4, not " + ScriptQuote(v);
        }
        if (std::string why = once(setup.density != 0); !why.empty()) return why;
        setup.density = d;
    } else if (key == "lang") {
        if (std::string why = once(!setup.lang.empty()); !why.empty()) return why;
        setup.lang = std::string(v);
    } else if (key == "set") {
        const size_t eq = v.find('=');
        if (eq == std::string_view::npos || eq == 0) return "'setup set' takes KEY=VALUE, not " + ScriptQuote(v);
        setup.settings.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
    } else {
        return "unknown setup " + ScriptQuote(key);
    }
    return {};
}

}  // namespace

std::string_view ScriptActionName(ScriptActionKind kind) {
    for (const ActionRule& rule : kActions) {
        if (rule.kind == kind) return rule.name;
    }
    return "?";
}

bool IsScriptWord(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '#') return false;
    }
    return true;
}

ScriptParseResult ParseScript(std::string_view text, std::string_view fileName) {
    ScriptParseResult result;
    int lineNumber = 0;
    int lastFrameLine = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;

        auto fail = [&](const std::string& reason) {
            result.actions.clear();
            result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + reason;
            return result;
        };

        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> words = SplitWords(line);
        if (words.empty()) continue;

        ScriptAction action;
        action.line = lineNumber;
        std::string_view frameWord = words[0];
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
        if (frameError != std::errc()) return fail("frame " + ScriptQuote(frameWord) + " is too large");
        if (!result.actions.empty() && action.frame < result.actions.back().frame) {
            return fail("frame " + std::to_string(action.frame) + " is before frame " +
                        std::to_string(result.actions.back().frame) + " of line " +
                        std::to_string(lastFrameLine) + "; frames must not go back");
        }

        if (words.size() < 2) return fail("missing action after frame " + std::to_string(action.frame));
        if (words[1] == "setup") {
            if (action.frame != 0 || !result.actions.empty()) {
                return fail("'setup' belongs at frame 0, before every action");
            }
            std::vector<std::string_view> rest(words.begin() + 1, words.end());
            if (std::string problem = ReadSetup(rest, result.setup); !problem.empty()) return fail(problem);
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
        switch (rule->kind) {
            case ScriptActionKind::Down:
            case ScriptActionKind::Move:
            case ScriptActionKind::Up: {
                std::string problem = ReadCoordinate(words[2], "X", action.x);
                if (problem.empty()) problem = ReadCoordinate(words[3], "Y", action.y);
                if (!problem.empty()) return fail("'" + std::string(rule->name) + "': " + problem);
                break;
            }
            case ScriptActionKind::Tap:
                action.handler = std::string(words[2]);
                if (argCount == 2) action.arg = std::string(words[3]);
                break;
            case ScriptActionKind::Type:
                action.arg = std::string(words[2]);
                break;
            case ScriptActionKind::Dump:
            case ScriptActionKind::Screenshot:
                action.file = std::string(words[2]);
                break;
            case ScriptActionKind::Key:
            case ScriptActionKind::KeyDown:
            case ScriptActionKind::KeyUp: {
                std::optional<int> key = KeyFromName(words[2]);
                if (!key)
                    return fail("'" + std::string(rule->name) + "': unknown key " + ScriptQuote(words[2]));
                action.code = *key;
                action.name = KeyName(*key);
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
                action.name = PadButtonName(*button);
                break;
            }
            case ScriptActionKind::Stick: {
                std::string problem = ReadCoordinate(words[2], "X", action.x);
                if (problem.empty()) problem = ReadCoordinate(words[3], "Y", action.y);
                if (problem.empty() && (action.x < -1 || action.x > 1 || action.y < -1 || action.y > 1)) {
                    problem = "each axis goes from -1 to 1, got " + std::string(words[2]) + " " +
                              std::string(words[3]);
                }
                if (!problem.empty()) return fail("'stick': " + problem);
                break;
            }
            case ScriptActionKind::Clock: {
                const std::string_view w = words[2];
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
        result.actions.push_back(std::move(action));
    }
    return result;
}

ScriptParseResult LoadScript(const std::string& path) {
    std::optional<std::string> text = ReadFileText(path);
    if (!text) {
        ScriptParseResult result;
        result.error = path + ": cannot read the script";
        return result;
    }
    return ParseScript(*text, path);
}

std::string FormatScriptNumber(float value) {
    if (value == 0.0f) value = 0.0f;  // "-0" would read back fine, but says nothing useful
    char buffer[128];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string FormatScriptSeconds(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string decimal = ec == std::errc() ? std::string(buffer, end) : "0";
    // Whichever of the two is shorter, when the value is whole steps of a window's clock.
    const double steps = std::round(value * kScriptClockSteps);
    if (steps >= 0 && steps < 1e15 && steps / kScriptClockSteps == value) {
        std::string fraction = std::to_string(int64_t(steps)) + "/6000";
        if (fraction.size() < decimal.size()) return fraction;
    }
    return decimal;
}

bool IsRecordedFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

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
        if (bytes.empty()) text += "-";
        for (unsigned char c : bytes) {
            text += kHexDigits[c >> 4];
            text += kHexDigits[c & 15];
        }
        text += "\n";
    }
    if (gameState) {
        char random[17];
        std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(gameState->random));
        text += "0 setup gamestate " + std::string(random) + " " + HexFloat(gameState->gameTime) + " " +
                HexFloat(gameState->fixedTime) + " " + HexFloat(gameState->realTime) + " " +
                HexFloat(gameState->stepBacklog) + " " + std::to_string(gameState->stage) + "\n";
    }
    if (gameStart) text += "0 setup game " + std::to_string(*gameStart) + " " + std::to_string(*gameEnd) + "\n";
    return text;
}

std::string FormatScriptLine(const ScriptAction& action) {
    std::string line = std::to_string(action.frame) + " " + std::string(ScriptActionName(action.kind));
    switch (action.kind) {
        case ScriptActionKind::Down:
        case ScriptActionKind::Move:
        case ScriptActionKind::Up:
            line += " " + FormatScriptNumber(action.x) + " " + FormatScriptNumber(action.y);
            break;
        case ScriptActionKind::Tap:
            line += " " + action.handler;
            if (!action.arg.empty()) line += " " + action.arg;
            break;
        case ScriptActionKind::Type:
            line += " " + action.arg;
            break;
        case ScriptActionKind::Dump:
        case ScriptActionKind::Screenshot:
            line += " " + action.file;
            break;
        case ScriptActionKind::Key:
        case ScriptActionKind::KeyDown:
        case ScriptActionKind::KeyUp:
        case ScriptActionKind::Pad:
        case ScriptActionKind::PadDown:
        case ScriptActionKind::PadUp:
            line += " " + action.name;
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
    // Parsed scripts are already in order; anything else built by hand is put in order once here.
    std::stable_sort(m_actions.begin(), m_actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
}

std::span<const ScriptAction> ScriptPlayer::Due(int64_t frame) {
    size_t begin = m_cursor;
    while (m_cursor < m_actions.size() && m_actions[m_cursor].frame <= frame) ++m_cursor;
    return std::span<const ScriptAction>(m_actions.data() + begin, m_cursor - begin);
}

}  // namespace velk

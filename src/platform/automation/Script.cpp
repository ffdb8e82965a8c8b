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

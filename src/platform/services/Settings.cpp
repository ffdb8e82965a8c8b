// The settings table.
#include "platform/services/Settings.h"

#include <sys/stat.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/core/Escape.h"
#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/JsonDepthLimit.h"

namespace velk {
namespace {
// Outside text in a log line: control bytes escaped and cut, quoted.
std::string Shown(std::string_view text) { return "'" + EscapeControlBytes(text, 80) + "'"; }
}  // namespace

std::map<std::string, Settings::Entry, std::less<>>& Settings::Table() {
    static std::map<std::string, Entry, std::less<>> table;
    return table;
}

void Settings::Define(std::string key, std::string defaultValue, Check check) {
    Table()[std::move(key)] = Entry{defaultValue, defaultValue, std::move(check)};
}

std::string Settings::Refusal(const std::string& key, const std::string& value) {
    auto it = Table().find(key);
    if (it == Table().end()) return "is unknown; ignored";
    if (it->second.check) {
        std::string why = it->second.check(value);
        if (!why.empty()) {
            return "has a bad value " + Shown(value) + " (" + why + "); keeping " + Shown(it->second.value);
        }
    }
    return {};
}

bool Settings::Set(const std::string& key, const std::string& value) {
    std::string why = Refusal(key, value);
    if (!why.empty()) {
        LogWarning("setting " + Shown(key) + " " + why);
        return false;
    }
    Table().find(key)->second.value = value;
    return true;
}

void Settings::LoadFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;  // none: the defaults stand
    if (S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        LogWarning(path + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                   std::to_string(kMaxFileBytes) + " a settings file may hold; its settings are ignored");
        return;
    }
    auto text = ReadFileText(path);
    if (!text) {
        LogWarning(path + " cannot be read; its settings are ignored");
        return;
    }
    LoadText(*text, path);
}

void Settings::LoadText(std::string_view text, const std::string& name) {
    if (text.size() > kMaxFileBytes) {
        LogWarning(name + " is more than " + std::to_string(kMaxFileBytes) + " bytes; its settings are ignored");
        return;
    }
    // One level of keys: deeper text is refused while parsing, before any walk of its tree.
    bool tooDeep = false;
    nlohmann::json j = ParseJsonWithinDepth(text, &tooDeep);
    if (tooDeep) {
        LogWarning(name + " nests deeper than " + std::to_string(kMaxJsonDepth) + " levels; its settings are ignored");
        return;
    }
    if (j.is_discarded() || !j.is_object()) {
        LogWarning(name + " is not one JSON object; its settings are ignored");
        return;
    }
    // One line for all that is wrong, not one per key: a file of a million bad keys must not flood the log.
    int refused = 0;
    std::string first;
    for (auto& [key, v] : j.items()) {
        std::string value;
        std::string why;
        if (v.is_string()) {
            value = v.get<std::string>();
        } else if (v.is_number_integer()) {
            value = v.is_number_unsigned() ? std::to_string(v.get<unsigned long long>())
                                           : std::to_string(v.get<long long>());
        } else if (v.is_number()) {
            value = v.dump();
        } else {
            why = "must be a text or a number";
        }
        if (why.empty()) why = Refusal(key, value);
        if (why.empty()) {
            Table().find(key)->second.value = std::move(value);
            continue;
        }
        if (refused++ == 0) first = "setting " + Shown(key) + " " + why;
    }
    if (refused == 1) LogWarning(name + ": " + first);
    if (refused > 1) LogWarning(name + ": " + first + "; and " + std::to_string(refused - 1) + " more ignored");
}

const std::string& Settings::Get(std::string_view key) {
    auto it = Table().find(key);
    if (it != Table().end()) return it->second.value;
    static const std::string empty;
    LogError("setting '" + std::string(key) + "' is not defined");
    return empty;
}

int Settings::GetInt(std::string_view key, int fallback) {
    const std::string& v = Get(key);
    int out = fallback;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || p != v.data() + v.size()) return fallback;
    return out;
}

bool Settings::Has(std::string_view key) { return Table().find(key) != Table().end(); }

std::vector<std::pair<std::string, std::string>> Settings::All() {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [k, e] : Table()) out.emplace_back(k, e.value);
    return out;
}

void Settings::Reset() { Table().clear(); }

Settings::Check Settings::OneOf(std::vector<std::string> values) {
    return [values = std::move(values)](const std::string& v) -> std::string {
        for (auto& ok : values) {
            if (v == ok) return {};
        }
        std::string list;
        for (auto& ok : values) list += (list.empty() ? "" : ", ") + ok;
        return "one of " + list;
    };
}

Settings::Check Settings::IntRange(int lo, int hi) {
    return [lo, hi](const std::string& v) -> std::string {
        int n = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi) {
            return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        }
        return {};
    };
}

Settings::Check Settings::NotEmpty() {
    return [](const std::string& v) -> std::string { return v.empty() ? "not empty" : ""; };
}

}  // namespace velk

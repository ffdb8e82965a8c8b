// The settings table.
#include "platform/services/Settings.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"

namespace velk {

std::map<std::string, Settings::Entry, std::less<>>& Settings::Table() {
    static std::map<std::string, Entry, std::less<>> table;
    return table;
}

void Settings::Define(std::string key, std::string defaultValue, Check check) {
    Table()[std::move(key)] = Entry{defaultValue, defaultValue, std::move(check)};
}

bool Settings::Set(const std::string& key, const std::string& value) {
    auto it = Table().find(key);
    if (it == Table().end()) {
        LogWarning("unknown setting '" + key + "' ignored");
        return false;
    }
    if (it->second.check) {
        std::string why = it->second.check(value);
        if (!why.empty()) {
            LogWarning("setting '" + key + "': bad value '" + value + "' (" + why + "); keeping '" +
                       it->second.value + "'");
            return false;
        }
    }
    it->second.value = value;
    return true;
}

void Settings::LoadFile(const std::string& path) {
    auto text = ReadFileText(path);
    if (!text) return;
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        LogWarning(path + " is not one JSON object; its settings are ignored");
        return;
    }
    for (auto& [key, v] : j.items()) {
        if (v.is_string()) {
            Set(key, v.get<std::string>());
        } else if (v.is_number_integer()) {
            Set(key, std::to_string(v.get<long long>()));
        } else if (v.is_number()) {
            Set(key, v.dump());
        } else {
            LogWarning(path + ": setting '" + key + "' must be a text or a number");
        }
    }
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

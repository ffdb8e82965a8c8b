// Text settings: a table of defaults, overridden by settings.json in the data folder and then by
// --set KEY=VALUE. An unknown key or a bad value is logged and the default kept.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

class Settings {
public:
    // Checks a value; empty when it is good, else why not.
    using Check = std::function<std::string(const std::string&)>;

    static void Define(std::string key, std::string defaultValue, Check check = {});
    // settings.json: one JSON object of text (or number) values by key. A missing file is fine.
    static void LoadFile(const std::string& path);
    // An override from the command line; logged and ignored when unknown or bad.
    static bool Set(const std::string& key, const std::string& value);
    // The value in force; "" (logged once) for a key nobody defined.
    static const std::string& Get(std::string_view key);
    static int GetInt(std::string_view key, int fallback = 0);
    static bool Has(std::string_view key);
    static std::vector<std::pair<std::string, std::string>> All();
    static void Reset();

    // Ready-made checks.
    static Check OneOf(std::vector<std::string> values);
    static Check IntRange(int lo, int hi);
    static Check NotEmpty();

private:
    struct Entry {
        std::string value;
        std::string defaultValue;
        Check check;
    };
    static std::map<std::string, Entry, std::less<>>& Table();
};

}  // namespace velk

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
    // Past kMaxFileBytes a file is refused unread. Whatever is wrong in it takes one log line.
    static void LoadFile(const std::string& path);
    static void LoadText(std::string_view text, const std::string& name);
    static constexpr size_t kMaxFileBytes = 1 << 20;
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
    // Empty when `value` may be set for `key`, else the end of a log line saying why not.
    static std::string Refusal(const std::string& key, const std::string& value);
};

}  // namespace velk

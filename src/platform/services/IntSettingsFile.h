// The stored integer settings' file: one JSON object of 32-bit integers by key, read and written.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velk {

using IntSettingsMap = std::map<std::string, int, std::less<>>;

// Past this the file is not read at all: the game writes a few dozen keys.
constexpr size_t kMaxIntSettingsFileBytes = 1 << 20;

struct IntSettingsReadResult {
    IntSettingsMap values;
    std::string problem;  // empty when the text was read; else what is wrong, for "file X <problem>"
    bool ok() const { return problem.empty(); }
};

IntSettingsReadResult ParseIntSettings(std::string_view text);
// Keys in order, two-space indent, a final line break: the same map always gives the same bytes.
std::string FormatIntSettings(const IntSettingsMap& values);

}  // namespace velk

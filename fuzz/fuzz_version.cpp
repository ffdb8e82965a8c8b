// Fuzzes the version document reader against a plain reading of its rule: blanks, tabs and line
// breaks around one optionally signed run of decimal digits that fits a 32-bit integer.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "frontend/VersionCheck.h"

namespace {
std::optional<int32_t> Expected(std::string_view s) {
    auto around = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && around(s.front())) s.remove_prefix(1);
    while (!s.empty() && around(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (velk::ParseVersionDocument(text) != Expected(text)) std::abort();
    return 0;
}

// Reading and writing the integer settings' JSON, linear in the number of keys both ways.
#include "platform/services/IntSettingsFile.h"

#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/core/Escape.h"
#include "platform/io/JsonDepthLimit.h"

namespace velk {

IntSettingsReadResult ParseIntSettings(std::string_view text) {
    IntSettingsReadResult r;
    if (text.size() > kMaxIntSettingsFileBytes) {
        r.problem = "is " + std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(kMaxIntSettingsFileBytes) + " a settings file may hold";
        return r;
    }
    // One level of keys: deeper text is refused while parsing, before any walk of its tree.
    bool tooDeep = false;
    nlohmann::json root = ParseJsonWithinDepth(text, &tooDeep);
    if (tooDeep) {
        r.problem = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return r;
    }
    if (root.is_discarded()) {
        r.problem = "is not JSON";
        return r;
    }
    if (!root.is_object()) {
        r.problem = "does not hold a JSON object";
        return r;
    }
    for (const auto& [key, value] : root.items()) {
        bool fits = (value.is_number_unsigned() && value.get<uint64_t>() <= INT_MAX) ||
                    (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() >= INT_MIN &&
                     value.get<int64_t>() <= INT_MAX);
        if (!fits) {
            r.problem = "holds '" + EscapeControlBytes(key, 300) + "' = " +
                        EscapeControlBytes(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 300) +
                        ", not a 32-bit integer";
            r.values.clear();
            return r;
        }
        // The JSON object is already in key order: each insert goes at the end.
        r.values.emplace_hint(r.values.end(), key, static_cast<int>(value.get<int64_t>()));
    }
    return r;
}

std::string FormatIntSettings(const IntSettingsMap& values) {
    // A sorted map, not an insertion-ordered one: each insert is a lookup in a tree, not a scan of
    // every key before it. Both come out in key order, as the map is.
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : values) root.emplace(key, value);
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace velk

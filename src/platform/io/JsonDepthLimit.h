// Outside JSON read with nlohmann's parser, refused while parsing once it nests deeper than any
// answer or file of ours: a tree 100,000 levels deep (200 KB of brackets) would take the stack of
// any walk or copy of it.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

inline constexpr int kMaxJsonDepth = 64;

// The parsed value (discarded when the text is not JSON), returned by move: a copy would walk the
// tree. `tooDeep` says when it was refused for its depth.
inline nlohmann::json ParseJsonWithinDepth(std::string_view text, bool* tooDeep) {
    *tooDeep = false;
    const nlohmann::json::parser_callback_t limit = [tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                               nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
            *tooDeep = true;
        }
        return !*tooDeep;  // once too deep, nothing more is kept
    };
    return nlohmann::json::parse(text, limit, false);
}

}  // namespace velk

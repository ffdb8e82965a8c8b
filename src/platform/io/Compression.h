// Deflate for files the game keeps small (replays); zlib stays inside the .cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

std::string Deflate(std::string_view bytes);
// Nothing when the bytes are not a whole zlib stream, or it would grow past `maxBytes`.
std::optional<std::string> Inflate(std::string_view bytes, size_t maxBytes);

}  // namespace velk

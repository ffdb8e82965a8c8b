// Strict UTF-8 decoding for text that comes from tables and players: bad bytes become U+FFFD, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

constexpr uint32_t kReplacementChar = 0xFFFD;

// Decodes the code point at *pos and moves *pos past it. A malformed sequence (overlong form, surrogate,
// beyond U+10FFFF, cut short) gives U+FFFD, sets *valid false when given, and skips the longest
// prefix that could have started a valid sequence, at least one byte. *pos must be < text.size().
uint32_t DecodeUtf8(std::string_view text, size_t* pos, bool* valid = nullptr);

// Appends cp as UTF-8; surrogates and values past U+10FFFF are appended as U+FFFD.
void AppendUtf8(uint32_t cp, std::string* out);

bool IsValidUtf8(std::string_view text);

// The text with every malformed sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace velk

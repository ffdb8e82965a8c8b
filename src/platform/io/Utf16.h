// UTF-8 text to UTF-16 little-endian bytes and back, two bytes per unit and no byte order mark.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Each byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);

// As .NET decodes it: a lone surrogate or an odd last byte becomes U+FFFD, a byte order mark is
// kept as the character U+FEFF.
std::string Utf16LeToUtf8(std::span<const uint8_t> bytes);

// Refuses instead of replacing: an odd number of bytes or a surrogate without its partner is an
// error (in *error, with the byte offset), and *out is left empty.
bool Utf16LeToUtf8Strict(std::span<const uint8_t> bytes, std::string* out, std::string* error);

}  // namespace velk

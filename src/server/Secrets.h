// Tokens and link codes: made from the kernel's random bytes, kept only as SHA-256 hashes.
#pragma once

#include <string>

namespace velk::server {

// 32 random bytes as 64 hex digits.
std::string NewToken();
// 8 characters of the link-code alphabet, uniformly drawn.
std::string NewLinkCode();
// The hex SHA-256 of `secret`: what the database keeps in its place.
std::string HashSecret(const std::string& secret);

}  // namespace velk::server

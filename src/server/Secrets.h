// Tokens, link codes and game tickets from the kernel's random bytes; tokens and codes kept only as hashes.
#pragma once

#include <cstdint>
#include <string>

namespace velk::server {

// 32 random bytes as 64 hex digits.
std::string NewToken();
// 8 characters of the link-code alphabet, uniformly drawn.
std::string NewLinkCode();
// A game ticket's id: 16 random bytes as 32 hex digits.
std::string NewTicketId();
// A game's seed, uniform in 1 .. wire::kMaxTicketSeed.
uint64_t NewSeed();
// The hex SHA-256 of `secret`: what the database keeps in its place.
std::string HashSecret(const std::string& secret);

}  // namespace velk::server

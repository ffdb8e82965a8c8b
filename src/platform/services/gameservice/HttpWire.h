// The online game service's wire format, shared by velk-server and the game's HTTP client: the
// error codes, what a good name looks like, link codes, game tickets and the base64 of payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::wire {

// Every error body is {"error": CODE, "message": TEXT}.
inline constexpr const char* kBadRequest = "bad_request";
inline constexpr const char* kUnauthorized = "unauthorized";
inline constexpr const char* kForbidden = "forbidden";
inline constexpr const char* kNotFound = "not_found";
inline constexpr const char* kMethodNotAllowed = "method_not_allowed";
inline constexpr const char* kStaleRevision = "stale_revision";
inline constexpr const char* kTooLarge = "too_large";
inline constexpr const char* kRateLimited = "rate_limited";
inline constexpr const char* kInternal = "internal";
inline constexpr const char* kUnavailable = "unavailable";
// A score's replay: not a game that plays through, or one that ends on another score; or a
// service that verifies no replays.
inline constexpr const char* kReplayInvalid = "replay_invalid";
inline constexpr const char* kReplayMismatch = "replay_mismatch";
inline constexpr const char* kReplaysNotAccepted = "replays_not_accepted";
// A replay made by another version of the game than the service verifies with: it proves nothing
// either way, so the score may come again alone, unverified.
inline constexpr const char* kReplayOtherVersion = "replay_other_version";
// A replay that took longer to verify than the service allows (a very long game): it proves
// nothing either way too.
inline constexpr const char* kReplayTooCostly = "replay_too_costly";
// Game tickets: a stage start the player has not earned with a verified game; a ticket the service
// never issued, issued to another player or for another board, or already spent on a score.
inline constexpr const char* kStartNotEarned = "start_not_earned";
inline constexpr const char* kTicketUnknown = "ticket_unknown";
inline constexpr const char* kTicketNotYours = "ticket_not_yours";
inline constexpr const char* kTicketMismatch = "ticket_mismatch";
inline constexpr const char* kTicketUsed = "ticket_used";
// A player's saved games are at their limit of names (429) or bytes (413).
inline constexpr const char* kQuotaExceeded = "quota_exceeded";

inline constexpr size_t kMaxBodyBytes = 64 * 1024;
// A score may carry its game's replay, in base64 inside the body.
inline constexpr size_t kMaxScoreBodyBytes = 512 * 1024;
inline constexpr size_t kMaxReplayBytes = 256 * 1024;
inline constexpr size_t kMaxPlayerNameChars = 24;
inline constexpr size_t kLinkCodeLength = 8;
inline constexpr int64_t kLinkCodeLifetimeMs = 10 * 60 * 1000;
inline constexpr int kHistoryKept = 10;
inline constexpr int kMaxTop = 100;
inline constexpr int kMaxRadius = 50;
// Base64 inflates by a third; the rest of the body is the JSON around it.
inline constexpr size_t kMaxSavedGameBytes = 40 * 1024;
// A game ticket's start: the owned ball types, one bit each, and the stage; its seed fits a double
// exactly, so every JSON reader takes it whole.
inline constexpr int kBallTypes = 11;
inline constexpr int kMaxTicketStage = 10000000;
inline constexpr uint64_t kMaxTicketSeed = (uint64_t{1} << 53) - 1;
inline constexpr size_t kTicketIdLength = 32;

// Empty when `name` may be a player's name (UTF-8, 1 to 24 characters, no control characters,
// no blanks at either end), else why not.
std::string WhyBadPlayerName(std::string_view name);
// Leaderboard and saved-game names: 1 to 64 of A-Z a-z 0-9 - . _
bool IsValidResourceName(std::string_view name);
// A game ticket's id as the service makes them: kTicketIdLength lowercase hex digits.
bool IsValidTicketId(std::string_view id);

// Link codes use letters and digits that cannot be misread for one another.
inline constexpr std::string_view kLinkCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// A code as typed (any case, blanks or dashes between) in its canonical form; nothing when it
// cannot be one.
std::optional<std::string> NormalizeLinkCode(std::string_view typed);

std::string Base64Encode(const std::vector<uint8_t>& bytes);
// Standard alphabet with padding; nothing for anything else.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace velk::wire

// The check for a newer version of the game: one fetch of the version document, read strictly as
// one whole number. Any failure means "no newer version" and one log line with the link and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Routine.h"

namespace velk {

// The whole document as a decimal 32-bit integer: blanks, tabs and line breaks around it and one
// leading sign allowed, nothing else ("2abc", "2.0", "0x2", "" and 2147483648 are not numbers).
std::optional<int32_t> ParseVersionDocument(std::string_view text);

struct VersionCheckResult {
    bool found = false;  // the document was fetched and held a number
    int32_t version = 0;
};

// Whether the check found a version newer than `currentVersion`.
inline bool ShowsNewVersion(int32_t currentVersion, const VersionCheckResult& result) {
    return result.found && currentVersion < result.version;
}

// Fetches `url` once and reads it; the caller resumes when the fetch has finished. An empty `url`
// (no version link set) checks nothing.
Routine FetchVersionDocument(std::string url, VersionCheckResult* result);

}  // namespace velk

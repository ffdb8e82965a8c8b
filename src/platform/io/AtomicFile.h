// Whole-file reads and crash-safe whole-file writes: every save of the game goes through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Writes to a temporary file in the same folder, flushes it to disk and renames it over `path`,
// so a crash mid-write leaves the old file or the new one, never a torn one. False on failure
// (logged); the old file is then untouched. The new file has exactly `mode` (0600 for secrets).
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode = 0644);
bool WriteFileAtomic(const std::string& path, const std::string& text, unsigned mode = 0644);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);
std::optional<std::string> ReadFileText(const std::string& path);

bool FileExists(const std::string& path);

}  // namespace velk

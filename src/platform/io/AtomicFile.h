// Whole-file reads and crash-safe whole-file writes: every save of the game goes through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Writes to a temporary file of its own in the same folder ("<path>.tmp-XXXXXX", created
// exclusively, so no link is followed), flushes it to disk and renames it over `path`, so a crash
// mid-write leaves the old file or the new one, never a torn one. False on failure, logged once
// until that path is written again; the old file is then untouched. The new file has exactly
// `mode` (0600 for secrets).
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode = 0644);
bool WriteFileAtomic(const std::string& path, const std::string& text, unsigned mode = 0644);

// While disabled, every write above (and the leftover sweep below) touches nothing on disk and
// reports success, so the caller carries on as it would have: a process that only looks ahead
// (a forked copy of the game) must leave the folder exactly as it found it. Process-wide.
void SetFileWritesDisabled(bool disabled);
bool FileWritesDisabled();

// Removes the temporary files a killed write left in `folder`; how many. Only while no other
// writer can be at work there (the data folder's lock is held).
int RemoveLeftoverTempFiles(const std::string& folder);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);
std::optional<std::string> ReadFileText(const std::string& path);

bool FileExists(const std::string& path);

}  // namespace velk

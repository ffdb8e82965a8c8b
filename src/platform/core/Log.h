// The platform log: leveled lines to stderr and, once a file is set, to the log file in the data folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velk {

enum class LogLevel { Info, Warning, Error };

// Writes one line. Never throws; a failing log file is dropped silently after one note on stderr.
void LogLine(LogLevel level, std::string_view text);
inline void LogInfo(std::string_view text) { LogLine(LogLevel::Info, text); }
inline void LogWarning(std::string_view text) { LogLine(LogLevel::Warning, text); }
inline void LogError(std::string_view text) { LogLine(LogLevel::Error, text); }

// Also append every line to this file (empty path: stderr only). The file is opened without
// following a link. With a limit, a file past it becomes "<path>.1" and a new one is started, at
// the opening and whenever a line takes it past.
void SetLogFile(const std::string& path, long rotateBytes = 0);
// When set, stderr gets nothing below this level (tests keep their output short).
void SetLogStderrLevel(LogLevel level);

// Tests observe the log through a sink; it sees every line, whatever the level.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);

}  // namespace velk

// The platform log.
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace velk {
namespace {
struct LogState {
    std::mutex mutex;  // the web fetch thread may log
    std::FILE* file = nullptr;
    LogLevel stderrLevel = LogLevel::Info;
    LogSink sink;
};
LogState& State() {
    static LogState state;
    return state;
}
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

void LogLine(LogLevel level, std::string_view text) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (level >= s.stderrLevel) {
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
    }
    if (s.file) {
        std::fprintf(s.file, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
        std::fflush(s.file);
    }
    if (s.sink) s.sink(level, text);
}

void SetLogFile(const std::string& path) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (path.empty()) return;
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file) std::fprintf(stderr, "[warning] cannot open log file %s\n", path.c_str());
}

void SetLogStderrLevel(LogLevel level) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stderrLevel = level;
}

void SetLogSink(LogSink sink) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

}  // namespace velk

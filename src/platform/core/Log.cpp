// The platform log.
#include "platform/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace velk {
namespace {
struct LogState {
    std::mutex mutex;  // the web fetch thread may log
    std::FILE* file = nullptr;
    std::string path;
    long rotateBytes = 0;  // 0: never
    long fileBytes = 0;
    LogLevel stderrLevel = LogLevel::Info;
    LogSink sink;
};
LogState& State() {
    static LogState state;
    return state;
}
// Appends without following a link: a planted link must not make the log write over its target.
void OpenLocked(LogState& s) {
    s.file = nullptr;
    s.fileBytes = 0;
    int fd = ::open(s.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    if (fd >= 0) s.file = ::fdopen(fd, "a");
    if (!s.file) {
        std::fprintf(stderr, "[warning] cannot open log file %s: %s\n", s.path.c_str(), std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return;
    }
    s.fileBytes = static_cast<long>(st.st_size);
}

// Past its limit the log becomes <path>.1 (replacing the one before) and a new one starts.
void RotateLocked(LogState& s) {
    std::fclose(s.file);
    s.file = nullptr;
    std::rename(s.path.c_str(), (s.path + ".1").c_str());
    OpenLocked(s);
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
        int n = std::fprintf(s.file, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
        std::fflush(s.file);
        if (n > 0) s.fileBytes += n;
        if (s.rotateBytes > 0 && s.fileBytes > s.rotateBytes) RotateLocked(s);
    }
    if (s.sink) s.sink(level, text);
}

void SetLogFile(const std::string& path, long rotateBytes) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.path = path;
    s.rotateBytes = rotateBytes;
    if (path.empty()) return;
    OpenLocked(s);
    if (s.file && s.rotateBytes > 0 && s.fileBytes > s.rotateBytes) RotateLocked(s);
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

// Log lines with a UTC timestamp; JSON escaping through nlohmann so any text stays one valid line.
#include "server/ServerLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace velk::server {
namespace {
std::atomic<ServerLog::Format> g_format{ServerLog::Format::Text};
std::atomic<bool> g_quiet{false};
std::mutex g_mutex;

std::string Timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}
}  // namespace

void ServerLog::SetFormat(Format format) { g_format = format; }
void ServerLog::SetQuiet(bool quiet) { g_quiet = quiet; }
void ServerLog::Info(const std::string& message, const Fields& fields) {
    if (!g_quiet) Write("info", message, fields);
}
void ServerLog::Warning(const std::string& message, const Fields& fields) { Write("warning", message, fields); }
void ServerLog::Error(const std::string& message, const Fields& fields) { Write("error", message, fields); }

void ServerLog::Write(const char* level, const std::string& message, const Fields& fields) {
    std::string line;
    if (g_format == Format::Json) {
        nlohmann::json j = {{"time", Timestamp()}, {"level", level}, {"message", message}};
        for (const auto& [k, v] : fields) j[k] = v;
        line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        line = Timestamp() + " " + level + " " + message;
        for (const auto& [k, v] : fields) line += " " + k + "=" + v;
    }
    line += '\n';
    std::lock_guard lock(g_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace velk::server

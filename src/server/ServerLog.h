// The server's log: one line per event on stderr, as text or as JSON objects (--log-format json).
// Callers never pass a token or a payload; only ids, routes, statuses and reasons.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velk::server {

class ServerLog {
public:
    enum class Format { Text, Json };
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static void SetFormat(Format format);
    static void SetQuiet(bool quiet);  // tests: warnings and errors only
    static void Info(const std::string& message, const Fields& fields = {});
    static void Warning(const std::string& message, const Fields& fields = {});
    static void Error(const std::string& message, const Fields& fields = {});

private:
    static void Write(const char* level, const std::string& message, const Fields& fields);
};

}  // namespace velk::server

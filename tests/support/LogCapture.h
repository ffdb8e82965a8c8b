// Collects every log line while alive, for tests that check what was logged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Log.h"

namespace velk::test {

class LogCapture {
  public:
    LogCapture() {
        SetLogSink([this](LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Entry {
        LogLevel level;
        std::string text;
    };
    std::vector<Entry> lines;

    bool Has(std::string_view part) const {
        for (const Entry& e : lines) {
            if (e.text.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace velk::test

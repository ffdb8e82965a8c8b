// Fuzzes the automation script reader: any text is refused naming its file and line, or read into
// a setup within its ranges and actions in frame order, both writing out as lines that read back
// the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/automation/Script.h"
#include "platform/core/WallClock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velk;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ScriptParseResult read = ParseScript(text, "fuzz.txt");
    if (!read.ok()) {
        if (read.error.rfind("fuzz.txt:", 0) != 0 || !read.actions.empty()) std::abort();
        // A message names the problem; it never carries the input's control bytes or its full size.
        for (char c : read.error) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
        if (read.error.size() > 400) std::abort();
        return 0;
    }
    const ScriptSetup& s = read.setup;
    if (s.wallClock && (*s.wallClock < 0 || *s.wallClock > WallClock::kMaxTicks)) std::abort();
    if (s.gameEnd && (*s.gameStart < 0 || *s.gameStart > *s.gameEnd || *s.gameEnd > kReplayMaxFrames)) std::abort();
    if (s.files.size() > kScriptMaxFiles || s.settings.size() > kScriptMaxSettings) std::abort();
    if (ParseScript(s.Text(), "setup.txt").setup != s) std::abort();
    if (read.actions.size() > ScriptLimits{}.maxActions) std::abort();
    std::string again;
    int64_t previous = 0;
    for (const ScriptAction& a : read.actions) {
        if (a.frame < previous || a.line < 1) std::abort();
        previous = a.frame;
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) std::abort();
        again += FormatScriptLine(a) + "\n";
    }
    ScriptParseResult back = ParseScript(again, "again.txt");
    if (!back.ok() || back.actions.size() != read.actions.size()) std::abort();
    for (size_t i = 0; i < back.actions.size(); ++i) {
        ScriptAction expected = read.actions[i];
        expected.line = static_cast<int>(i) + 1;
        if (!(back.actions[i] == expected)) std::abort();
    }
    return 0;
}

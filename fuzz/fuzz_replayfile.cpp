// Fuzzes the replay file reader: any bytes are refused with a reason, or read into a setup and
// actions within their limits that write out and read back as the same replay.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/automation/ReplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    velk::ReplayLoadResult read = velk::DecodeReplay(bytes, "fuzz");
    if (!read.ok()) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const velk::ScriptSetup& s = read.setup;
    if (s.version.empty() || !s.seed || !s.gameStart || !s.gameEnd || *s.gameEnd < *s.gameStart) std::abort();
    if (*s.gameEnd > velk::kReplayMaxFrames) std::abort();
    for (const auto& [name, file] : s.files) {
        if (!velk::IsRecordedFileName(name) || file.size() > velk::kScriptMaxFileBytes) std::abort();
    }
    std::string text = "# replay\n" + s.Text();
    for (const velk::ScriptAction& a : read.actions) {
        if (a.frame > *s.gameEnd) std::abort();
        if (a.kind == velk::ScriptActionKind::Clock && (a.seconds < 0 || a.seconds > velk::kScriptMaxClockSeconds))
            std::abort();
        text += velk::FormatScriptLine(a) + "\n";
    }
    velk::ReplayLoadResult back = velk::DecodeReplay(velk::EncodeReplay(text), "fuzz");
    if (!back.ok() || !(back.setup == read.setup) || back.actions.size() != read.actions.size()) std::abort();
    for (size_t i = 0; i < read.actions.size(); ++i) {
        velk::ScriptAction a = read.actions[i], b = back.actions[i];
        a.line = b.line = 0;
        if (!(a == b)) std::abort();
    }
    return 0;
}

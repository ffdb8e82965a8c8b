// Fuzzes the replay file reader: any bytes are refused with a reason, or read into a setup and
// actions within their limits that write out and read back as the same replay.
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/automation/ReplayFile.h"
#include "platform/core/WallClock.h"

// An input may inflate to 16 MiB and hold a quarter of a million actions: with buffers that large
// handed back to the system after each input, the run would spend its time faulting pages in.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velk;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReplayLoadResult read = DecodeReplay(bytes, "fuzz");
    if (!read.ok()) {
        if (read.error.empty() || read.error.size() > 400) std::abort();
        return 0;
    }
    const ScriptSetup& s = read.setup;
    if (s.version.empty() || !s.seed || !s.gameStart || !s.gameEnd || *s.gameEnd < *s.gameStart) std::abort();
    if (*s.gameStart < 0 || *s.gameEnd > kReplayMaxFrames) std::abort();
    if (!s.wallClock || *s.wallClock < 0 || *s.wallClock > WallClock::kMaxTicks) std::abort();
    if (s.files.size() > kScriptMaxFiles || s.settings.size() > kScriptMaxSettings) std::abort();
    size_t fileBytes = 0;
    for (const auto& [name, file] : s.files) {
        if (!IsRecordedFileName(name) || file.size() > kScriptMaxFileBytes) std::abort();
        fileBytes += file.size();
    }
    if (fileBytes > kScriptMaxFilesBytes) std::abort();
    if (s.gameState) {
        const ScriptSetup::GameState& g = *s.gameState;
        for (double t : {g.gameTime, g.fixedTime, g.realTime}) {
            if (!(t >= 0 && t <= kScriptMaxSessionSeconds)) std::abort();
        }
        if (!(g.stepBacklog >= -1e-9 && g.stepBacklog <= 0.02)) std::abort();
        if (g.stage < 0 || g.stage > kScriptMaxStage) std::abort();
    }
    if (read.actions.size() > kReplayLimits.maxActions) std::abort();
    std::string text = "# replay\n" + s.Text();
    size_t inFrame = 0;
    for (size_t i = 0; i < read.actions.size(); ++i) {
        const ScriptAction& a = read.actions[i];
        if (a.frame > *s.gameEnd) std::abort();
        inFrame = i > 0 && a.frame == read.actions[i - 1].frame ? inFrame + 1 : 1;
        if (inFrame > kReplayLimits.maxActionsPerFrame) std::abort();
        if (a.arg.size() > kReplayLimits.maxWordBytes || a.handler.size() > kReplayLimits.maxWordBytes) std::abort();
        if (a.kind == ScriptActionKind::Clock && (a.seconds < 0 || a.seconds > kScriptMaxClockSeconds)) std::abort();
        text += FormatScriptLine(a) + "\n";
    }
    // Through the file's bytes when the text is small; deflating megabytes at the best compression
    // would spend the run in zlib, so a long text reads back from the text.
    ReplayLoadResult back = text.size() <= (64u << 10) ? DecodeReplay(EncodeReplay(text), "fuzz")
                                                        : ReadReplayText(text, "fuzz");
    if (!back.ok() || !(back.setup == read.setup) || back.actions.size() != read.actions.size()) std::abort();
    for (size_t i = 0; i < read.actions.size(); ++i) {
        ScriptAction a = read.actions[i], b = back.actions[i];
        a.line = b.line = 0;
        if (!(a == b)) std::abort();
    }
    return 0;
}

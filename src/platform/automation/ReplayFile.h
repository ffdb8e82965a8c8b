// A replay file: one recording (its setup and input, see Script.h), compressed, behind a magic
// word. Files from elsewhere are untrusted: capped in size before and after inflating, and parsed
// as any script, so a bad one is a message, never a crash.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/Script.h"

namespace velk {

constexpr size_t kReplayMaxFileBytes = 4u << 20;
constexpr size_t kReplayMaxTextBytes = 48u << 20;
// A replay plays at most this many frames (six hours at 60 a second).
constexpr int64_t kReplayMaxFrames = 6LL * 3600 * 60;

std::string EncodeReplay(std::string_view recordingText);

struct ReplayLoadResult {
    ScriptSetup setup;
    std::vector<ScriptAction> actions;
    std::string error;  // empty when the replay is good
    bool ok() const { return error.empty(); }
};

// Reads a whole replay: it has a version, a seed and the frames of its game, and every action is
// one a replay may carry (input and clock; no dumps, pictures or quits).
ReplayLoadResult DecodeReplay(std::string_view bytes, std::string_view name);
ReplayLoadResult LoadReplay(const std::string& path);

}  // namespace velk

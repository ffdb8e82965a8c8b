// A replay file: one recording (its setup and input, see Script.h), compressed, behind a magic
// word. Files from elsewhere are untrusted: capped in size before and after inflating, and parsed
// as any script, so a bad one is a message, never a crash.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/Script.h"

namespace velk {

// The size the game service takes. Honest input deflates three to eight times: a 2,000-turn game
// is about 1 MB of text and 40,000 actions, and no 256 KiB file of it holds more than about 2 MB
// and 100,000 (a window's clock step every frame). The bounds leave room beyond those, and hold
// the actions of the worst file to some 35 MB.
constexpr size_t kReplayMaxFileBytes = 256u << 10;
constexpr size_t kReplayMaxTextBytes = 16u << 20;
// A person or the bot makes a few input events a frame (a mouse polled at 1000 Hz through a
// stall of seconds, a few thousand); SDL hands out typed text 31 bytes at a time.
constexpr ScriptLimits kReplayLimits{.maxActions = size_t{1} << 18, .maxActionsPerFrame = 4096, .maxWordBytes = 256};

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
// The same from a replay's inflated text.
ReplayLoadResult ReadReplayText(std::string text, std::string_view name);
ReplayLoadResult LoadReplay(const std::string& path);

}  // namespace velk

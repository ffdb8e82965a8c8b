// The command line: the automation contract that tests, replays and later checks rely on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk {

struct AppOptions {
    bool headless = false;
    std::string dataDir;
    std::string assetsDir;
    std::optional<uint64_t> seed;
    std::string lang;
    int width = 720, height = 1280;
    std::string scriptFile;
    std::string recordFile;
    long frames = -1;  // quit after this many; -1 runs until quit
    std::string dumpFile;
    std::string screenshotFile;
    bool autoplay = false;
    int autoplayLookahead = 0;  // candidate aims the bot plays out each turn before it aims; 0: none
    int autoplayJobs = 0;       // look-ahead games at once; 0: one per core
    int autoplayUntil = -1;     // from this turn on the bot aims without looking ahead; -1: never
    long autoplayGames = -1;    // quit once the bot has finished this many games; -1: never
    bool demoReport = false;  // print the headless demo's paragraph at the end
    bool testCard = false;    // show the engine's test card instead of the game
    bool gamepads = false;    // read game controllers headless too (a window always does)
    std::string replayFile;        // --replay: play this replay, writing nothing of the player's
    std::string verifyReplayFile;  // --verify-replay: play it headless, print one line of JSON
    int replaySpeed = 1;           // 1, 2 or 4 times the recorded speed (a replay in a window)
    // --ticket-seed, --ticket-stage, --ticket-balls: the start a server's game ticket granted, which a
    // verified replay's game is played from whatever the replay says; with --ticket ID, a live run's
    // first game that fits it is played from that ticket (a tool's or a test's game for a server).
    struct TicketStart {
        std::string id;
        uint64_t seed = 0;
        int stage = 0;
        int balls = 0;
    };
    std::optional<TicketStart> ticket;
    // Verifying a resumed game part by part: the suspended-game file its earlier part left and the
    // random state the game had then, which this part must resume (never from the command line).
    struct SavePoint {
        std::vector<uint8_t> pause;
        uint64_t random = 0;
    };
    std::optional<SavePoint> resumeFrom;
    std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
};

struct OptionsResult {
    AppOptions options;
    std::string error;  // empty when the line was good
    bool help = false;
    bool version = false;  // --version: print the name and version, start nothing
};

OptionsResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();
// Everything --help prints: the usage line, what each option does, the keys and the pad.
std::string HelpText();
// "velk 1.2.3": what --version prints.
std::string VersionText();

}  // namespace velk

// Command-line parsing: every flag checked, every mistake named.
#include "app/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace velk {
namespace {
// A look-ahead copy per candidate and per job is a process: keep both to what a machine can run.
long MaxAutoplayNumber(const std::string& option) {
    if (option == "--autoplay-lookahead") return 256;
    if (option == "--autoplay-jobs") return 1024;
    return 1000000000L;
}

// Options of one value each, where a second would silently win over the first. Settings (--set and
// its shorthands) are applied in order instead, so a later one may override an earlier.
bool TakesOneValue(const std::string& option) {
    for (const char* o : {"--data-dir", "--assets", "--lang", "--script", "--record", "--dump", "--screenshot",
                          "--replay", "--verify-replay", "--speed", "--seed", "--ticket", "--ticket-seed",
                          "--ticket-stage", "--ticket-balls", "--autoplay-lookahead", "--autoplay-jobs",
                          "--autoplay-until", "--autoplay-games", "--frames", "--size"}) {
        if (option == o) return true;
    }
    return false;
}

template <class T>
bool ParseNumber(const std::string& s, T& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string UsageText() {
    return "usage: velk [--headless] [--data-dir DIR] [--assets DIR] [--seed N] [--lang CODE] [--size WxH]\n"
           "            [--script FILE] [--record FILE] [--frames N] [--dump FILE] [--screenshot FILE]\n"
           "            [--autoplay] [--autoplay-lookahead N] [--autoplay-jobs J] [--autoplay-until T]\n"
           "            [--autoplay-games G] [--set KEY=VALUE]... [--ads ok|fail|slow] [--player NAME]\n"
           "            [--service-db FILE] [--test-card] [--demo-report] [--version] [--help]\n"
           "       velk [--headless] --replay FILE [--speed 1|2|4] [--dump FILE] [--data-dir DIR]\n"
           "       velk --headless --verify-replay FILE --data-dir DIR\n"
           "            [--ticket-seed N --ticket-stage S --ticket-balls B]\n";
}

std::string VersionText() { return std::string("velk ") + VELK_VERSION + "\n"; }

std::string HelpText() {
    return "Velk " VELK_VERSION ": aim, fire a volley of balls at the numbered blocks, keep them off the floor.\n\n" +
           UsageText() +
           "\n"
           "  --headless          no window and no sound; every frame is 1/60 s of a virtual clock\n"
           "  --data-dir DIR      keep the player's data in DIR (default $XDG_DATA_HOME/velk)\n"
           "  --assets DIR        read the game's tables from DIR instead of the installed ones\n"
           "  --seed N            seed of the game's one random generator\n"
           "  --lang CODE         language of the texts, as a locale name (ko, en, zh_TW, ru, ...)\n"
           "  --size WxH          logical size of the picture in pixels (default 720x1280)\n"
           "  --script FILE       play the input of FILE (one action a line: FRAME ACTION ARGS)\n"
           "  --record FILE       write this session's input to FILE as such a script, with the seed,\n"
           "                      settings, version and each frame's clock: it replays exactly\n"
           "  --replay FILE       play a replay (the data folder's replays/ keeps the last 20 games) in\n"
           "                      a scratch data folder; in a window 1, 2 and 4 set the speed and the\n"
           "                      back key leaves; headless with --dump, write its final state\n"
           "  --speed N           a replay's speed in a window: 1, 2 or 4 (default 1)\n"
           "  --verify-replay FILE  replay FILE headless in a scratch folder inside --data-dir and print\n"
           "                      {\"verified\":true,\"score\":N,\"turns\":T} (exit 0) or\n"
           "                      {\"verified\":false,\"reason\":\"...\"} (exit 3), with\n"
           "                      \"otherVersion\":true when another version made it\n"
           "  --ticket-seed N --ticket-stage S --ticket-balls B  (with --verify-replay) play the game\n"
           "                      from the start a game ticket granted: its random seed, start stage\n"
           "                      and owned ball types (bits), whatever the replay says; with\n"
           "  --ticket ID         the first game that fits that start is played from ticket ID\n"
           "  --frames N          quit after N frames (N from 1)\n"
           "  --dump FILE         write the scene's state as JSON at the end\n"
           "  --screenshot FILE   write the last picture as PNG at the end\n"
           "  --autoplay          let the built-in bot play\n"
           "  --autoplay-lookahead N  (headless) the bot plays N candidate aims out in forked copies of\n"
           "                      the game each turn and takes the best; implies --autoplay\n"
           "  --autoplay-jobs J   look-ahead copies run at once (default: one per core)\n"
           "  --autoplay-until T  from turn T on the bot aims without looking ahead (and soon loses)\n"
           "  --autoplay-games G  quit once the bot has finished G games\n"
           "  --set KEY=VALUE     override a text setting (--ads, --player, --service-db are shorthands)\n"
           "  --test-card         show the engine's test card instead of the game\n"
           "  --version           print the version and exit\n"
           "  --help              print this help and exit\n"
           "\n"
           "Mouse or touch: drag on the board to aim, let go to fire.\n"
           "Keyboard: Left/Right or A/D turn the aim (hold to turn faster), Space or Enter fires,\n"
           "  Escape or Backspace is the back key, F11 toggles full screen; in menus the arrows and\n"
           "  Tab move the focus and Enter presses.\n"
           "Gamepad: the left stick aims, A fires or presses, B is the back key, Start pauses;\n"
           "  the d-pad moves the focus in menus.\n";
}

OptionsResult ParseOptions(const std::vector<std::string>& args) {
    OptionsResult r;
    AppOptions& o = r.options;
    std::optional<uint64_t> ticketSeed;
    std::optional<std::string> ticketId;
    std::optional<int> ticketStage, ticketBalls;
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return false;
            }
            // "--data-dir --autoplay" forgot the folder; it does not name one called "--autoplay".
            if (args[i + 1].rfind("--", 0) == 0) {
                r.error = a + " needs a value, not the option '" + args[i + 1] + "'";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--demo-report") {
            o.demoReport = true;
        } else if (a == "--test-card") {
            o.testCard = true;
        } else if (a == "--help" || a == "-h") {
            r.help = true;
        } else if (a == "--version") {
            r.version = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return r;
        } else if (a == "--assets") {
            if (!value(o.assetsDir)) return r;
        } else if (a == "--lang") {
            if (!value(o.lang)) return r;
        } else if (a == "--script") {
            if (!value(o.scriptFile)) return r;
        } else if (a == "--record") {
            if (!value(o.recordFile)) return r;
        } else if (a == "--dump") {
            if (!value(o.dumpFile)) return r;
        } else if (a == "--screenshot") {
            if (!value(o.screenshotFile)) return r;
        } else if (a == "--replay") {
            if (!value(o.replayFile)) return r;
        } else if (a == "--verify-replay") {
            if (!value(o.verifyReplayFile)) return r;
        } else if (a == "--speed") {
            if (!value(v)) return r;
            if (v != "1" && v != "2" && v != "4") {
                r.error = "--speed takes 1, 2 or 4, not '" + v + "'";
                return r;
            }
            o.replaySpeed = v[0] - '0';
        } else if (a == "--seed") {
            if (!value(v)) return r;
            uint64_t seed;
            if (!ParseNumber(v, seed)) {
                r.error = "--seed takes a whole number, not '" + v + "'";
                return r;
            }
            o.seed = seed;
        } else if (a == "--ticket") {
            if (!value(v)) return r;
            if (v.empty() || v.size() > 64 || !std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
                r.error = "--ticket takes a ticket id of hex digits, not '" + v + "'";
                return r;
            }
            ticketId = v;
        } else if (a == "--ticket-seed" || a == "--ticket-stage" || a == "--ticket-balls") {
            if (!value(v)) return r;
            // The limits a server's ticket keeps to: a seed JSON carries exactly, the ball table's bits.
            const uint64_t most = a == "--ticket-seed" ? (uint64_t{1} << 53) - 1 : a == "--ticket-stage" ? 10000000 : 2047;
            uint64_t n = 0;
            if (!ParseNumber(v, n) || n > most || (a == "--ticket-seed" && n == 0)) {
                r.error = a + " takes a whole number from " + (a == "--ticket-seed" ? "1" : "0") + " to " +
                          std::to_string(most) + ", not '" + v + "'";
                return r;
            }
            if (a == "--ticket-seed") ticketSeed = n;
            else if (a == "--ticket-stage") ticketStage = static_cast<int>(n);
            else ticketBalls = static_cast<int>(n);
        } else if (a == "--autoplay-lookahead" || a == "--autoplay-jobs" || a == "--autoplay-until" ||
                   a == "--autoplay-games") {
            if (!value(v)) return r;
            // Candidates and jobs are counted from 1; a turn or a number of games may be 0 (at once).
            const bool fromOne = a == "--autoplay-lookahead" || a == "--autoplay-jobs" || a == "--autoplay-games";
            long n = 0;
            if (!ParseNumber(v, n) || n < (fromOne ? 1 : 0) || n > MaxAutoplayNumber(a)) {
                r.error = a + " takes a whole number from " + (fromOne ? "1" : "0") + " to " +
                          std::to_string(MaxAutoplayNumber(a)) + ", not '" + v + "'";
                return r;
            }
            if (a == "--autoplay-lookahead") o.autoplayLookahead = static_cast<int>(n);
            else if (a == "--autoplay-jobs") o.autoplayJobs = static_cast<int>(n);
            else if (a == "--autoplay-until") o.autoplayUntil = static_cast<int>(n);
            else o.autoplayGames = n;
        } else if (a == "--frames") {
            if (!value(v)) return r;
            if (!ParseNumber(v, o.frames) || o.frames < 1) {
                r.error = "--frames takes a whole number of frames from 1, not '" + v + "'";
                return r;
            }
        } else if (a == "--size") {
            if (!value(v)) return r;
            auto x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
                w < 64 || h < 64 || w > 8192 || h > 8192) {
                r.error = "--size takes WIDTHxHEIGHT in pixels (64 to 8192), not '" + v + "'";
                return r;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--ads" || a == "--player" || a == "--service-db") {
            // Shorthands of settings.
            if (!value(v)) return r;
            const char* key = a == "--ads" ? "ads.fill" : (a == "--player" ? "service.player" : "service.db");
            o.settings.emplace_back(key, v);
        } else if (a == "--set") {
            if (!value(v)) return r;
            auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                r.error = "--set takes KEY=VALUE, not '" + v + "'";
                return r;
            }
            o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
        if (TakesOneValue(a) && !given.insert(a).second) {
            r.error = a + " is given twice; it takes one value";
            return r;
        }
    }
    const bool lookahead = o.autoplayLookahead > 0;
    if (lookahead) o.autoplay = true;
    const bool anyTicket = ticketSeed || ticketStage || ticketBalls || ticketId;
    if (ticketSeed && ticketStage && ticketBalls) {
        o.ticket = AppOptions::TicketStart{ticketId.value_or(""), *ticketSeed, *ticketStage, *ticketBalls};
    }
    // A replay is its own input: nothing else may play into it.
    const bool replaying = !o.replayFile.empty() || !o.verifyReplayFile.empty();
    if (!o.replayFile.empty() && !o.verifyReplayFile.empty()) {
        r.error = "--replay and --verify-replay do not go together";
    } else if (replaying && (!o.scriptFile.empty() || !o.recordFile.empty() || o.autoplay || o.testCard)) {
        r.error = "a replay is played alone, without --script, --record, --autoplay, --autoplay-lookahead or "
                  "--test-card";
    } else if (lookahead && !o.headless) {
        // Its copies of the game play on the virtual clock; a window's would run on the desk's.
        r.error = "--autoplay-lookahead runs only with --headless";
    } else if (!lookahead && (o.autoplayJobs > 0 || o.autoplayUntil >= 0)) {
        r.error = std::string(o.autoplayJobs > 0 ? "--autoplay-jobs" : "--autoplay-until") +
                  " goes with --autoplay-lookahead N";
    } else if (o.autoplayGames >= 0 && !o.autoplay) {
        r.error = "--autoplay-games goes with --autoplay or --autoplay-lookahead N";
    } else if (!o.verifyReplayFile.empty() && (!o.headless || o.dataDir.empty())) {
        r.error = "--verify-replay runs with --headless and --data-dir DIR";
    } else if (anyTicket && (!o.ticket || (o.verifyReplayFile.empty() && !ticketId) || (!o.replayFile.empty()))) {
        r.error = "--ticket-seed, --ticket-stage and --ticket-balls go together, with --verify-replay or --ticket ID";
    } else if (!o.verifyReplayFile.empty() && (!o.dumpFile.empty() || !o.screenshotFile.empty() || o.frames >= 0)) {
        r.error = "--verify-replay prints its answer; it takes no --dump, --screenshot or --frames";
    }
    return r;
}

}  // namespace velk

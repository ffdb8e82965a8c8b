// Flags in the form --name VALUE; anything unknown or malformed stops the server before it starts.
#include "server/ServerOptions.h"

#include "platform/services/gameservice/HttpWire.h"
#include "server/TrustedProxies.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace velk::server {
namespace {
std::optional<int> Int(const std::string& s, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// A plain decimal such as 0.25 in [lo, hi]: digits, at most one point, nothing else.
std::optional<double> Decimal(const std::string& s, double lo, double hi) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos || s.find('.') != s.rfind('.') ||
        s == ".") {
        return std::nullopt;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}
// The HTTP front's options: 1 taken, 0 not one of them, -1 malformed (the reason in `error`).
int ParseFrontOption(int argc, char** argv, int* i, ServerOptions* o, std::string* error) {
    const std::string a = argv[*i];
    if (a == "--behind-proxy") {
        // What the shipped configurations said before --trusted-proxy: a proxy on this machine.
        o->trustedProxies.insert(o->trustedProxies.end(), {"127.0.0.0/8", "::1/128"});
        return 1;
    }
    if (a == "--trusted-proxy") {
        size_t added = 0;
        while (*i + 1 < argc && std::string(argv[*i + 1]).rfind("--", 0) != 0) {
            std::string list = argv[++*i];
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(',', start);
                const std::string cidr = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                TrustedProxies check;
                if (!check.Add(cidr)) {
                    *error = "--trusted-proxy wants addresses or CIDRs, as in 10.0.0.0/8 or ::1; not \"" + cidr + "\"";
                    return -1;
                }
                o->trustedProxies.push_back(cidr);
                ++added;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        if (added == 0) {
            *error = "--trusted-proxy needs at least one CIDR";
            return -1;
        }
        return 1;
    }
    int* target = a == "--keep-alive"                ? &o->keepAliveSeconds
                  : a == "--connections-per-address" ? &o->connectionsPerAddress
                  : a == "--max-connections"         ? &o->maxConnections
                  : a == "--drain-seconds"           ? &o->drainSeconds
                                                     : nullptr;
    if (!target) return 0;
    auto n = *i + 1 < argc ? Int(argv[*i + 1], a == "--drain-seconds" ? 0 : 1, 1000000) : std::nullopt;
    if (!n) {
        *error = a + " wants a whole number";
        return -1;
    }
    ++*i;
    *target = *n;
    return 1;
}
}  // namespace

std::string ServerUsage() {
    return "usage: velk-server [--listen HOST:PORT] [--db sqlite:FILE|postgresql://...]\n"
           "                   [--tls-cert FILE --tls-key FILE] [--log-format text|json] [--quiet]\n"
           "                   [--threads N] [--db-connections N] [--timeout SECONDS] [--keep-alive SECONDS]\n"
           "                   [--connections-per-address N] [--max-connections N] [--drain-seconds SECONDS]\n"
           "                   [--trusted-proxy CIDR...]\n"
           "                   [--rate-limit PER_SECOND] [--token-rate-limit PER_SECOND] [--web-root DIR]\n"
           "                   [--verifier PATH] [--verifiers N] [--verifier-queue N] [--verifier-cpu SECONDS]\n"
           "                   [--verifier-cpu-per-frame-ms MS] [--verifier-cpu-ceiling SECONDS]\n"
           "                   [--verifier-memory MIB] [--verifier-timeout SECONDS] [--require-verified]\n"
           "  --listen 127.0.0.1:0 picks a free port; the port is printed as \"listening on HOST:PORT\".\n"
           "  A rate limit of 0 turns that limit off (the burst is twice the rate).\n"
           "  --verifier is the velk binary that verifies a score's replay against its game ticket (none:\n"
           "  such scores are kept unverified); defaults: 2 verifiers, a queue of 64, 1024 MiB (0: no limit).\n"
           "  A run's CPU budget is --verifier-cpu (30 s) and --verifier-cpu-per-frame-ms (0.06) for each frame\n"
           "  of the replay's game, --verifier-cpu-ceiling (600 s) at most; its wall clock twice that and 10 s\n"
           "  (--verifier-timeout sets one for every run). A game expected to need more than --verifier-cpu is\n"
           "  verified in the background, after the short ones, at the lowest priority.\n"
           "  --web-root serves the web build's page and files from DIR, on the API's origin.\n"
           "  Quotas and the queue: [--board NAME]... (the game's own board: velk_leaderboard_rank)\n"
           "  [--save-names N] (8) [--save-kib N] (4096, with their history) [--token-days N] (90, since last use)\n"
           "  [--link-code-rate PER_SECOND] (5, every code together) [--verifier-queue-per-player N] (4)\n"
           "  [--verifier-lease SECONDS] (60: a dead process's held scores wait this long for another)\n"
           "  --timeout (5) is the time a request's headers and body have, from its first byte (a new connection\n"
           "  waits as long for that byte); --keep-alive (5) the time a kept-alive connection waits for its next\n"
           "  request. One address holds --connections-per-address (32)\n"
           "  connections, all of them --max-connections (4096); beyond, a connection is answered 503.\n"
           "  --trusted-proxy names the proxies (CIDRs, several or comma-separated) whose X-Forwarded-For\n"
           "  counts: the client is its rightmost address outside them; without it the header is ignored.\n"
           "  --behind-proxy is --trusted-proxy 127.0.0.0/8 ::1 (a proxy on this machine).\n"
           "  On SIGTERM /readyz answers 503 for up to --drain-seconds (5) while open connections finish.\n";
}

std::optional<ServerOptions> ParseServerOptions(int argc, char** argv, std::string* error, bool* help) {
    ServerOptions o;
    o.limits.boards = {kGameBoard};
    bool namedBoards = false;
    *help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            *help = true;
            return std::nullopt;
        }
        if (a == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (int front = ParseFrontOption(argc, argv, &i, &o, error); front != 0) {
            if (front < 0) return std::nullopt;
            continue;
        }
        if (a == "--require-verified") {
            o.requireVerified = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = a + " needs a value (or is not an option)";
            return std::nullopt;
        }
        const std::string v = argv[++i];
        // Quotas and the verification queue.
        if (a == "--board") {
            if (!namedBoards) o.limits.boards.clear();
            namedBoards = true;
            if (!wire::IsValidResourceName(v) || std::find(o.limits.boards.begin(), o.limits.boards.end(), v) != o.limits.boards.end()) {
                *error = "--board wants a new board's name: 1 to 64 of A-Z a-z 0-9 - . _";
                return std::nullopt;
            }
            o.limits.boards.push_back(v);
            continue;
        }
        if (a == "--save-names" || a == "--save-kib" || a == "--token-days" || a == "--link-code-rate" ||
            a == "--verifier-queue-per-player" || a == "--verifier-lease") {
            auto n = Int(v, a == "--link-code-rate" || a == "--verifier-queue-per-player" ? 0 : 1, 1000000);
            if (!n) {
                *error = a + " wants a whole number";
                return std::nullopt;
            }
            if (a == "--save-names") o.limits.saves.maxNames = *n;
            else if (a == "--save-kib") o.limits.saves.maxBytes = int64_t{*n} << 10;
            else if (a == "--token-days") o.limits.tokenLifetimeMs = int64_t{*n} * 24 * 3600 * 1000;
            else if (a == "--link-code-rate") o.limits.linkCodeTriesPerSecond = *n, o.limits.linkCodeTriesBurst = 4.0 * *n;
            else if (a == "--verifier-queue-per-player") o.verifier.queuePerPlayer = *n;
            else o.verifier.leaseSeconds = *n;
            continue;
        }
        if (a == "--listen") {
            const size_t colon = v.rfind(':');
            auto port = colon == std::string::npos ? std::nullopt : Int(v.substr(colon + 1), 0, 65535);
            if (!port || colon == 0) {
                *error = "--listen wants HOST:PORT, as in 127.0.0.1:8080";
                return std::nullopt;
            }
            o.host = v.substr(0, colon);
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') o.host = o.host.substr(1, o.host.size() - 2);
            o.port = *port;
        } else if (a == "--db") {
            o.db = v;
        } else if (a == "--web-root") {
            o.webRoot = v;
        } else if (a == "--tls-cert") {
            o.tlsCert = v;
        } else if (a == "--tls-key") {
            o.tlsKey = v;
        } else if (a == "--log-format") {
            if (v != "text" && v != "json") {
                *error = "--log-format is text or json";
                return std::nullopt;
            }
            o.logFormat = v == "json" ? ServerLog::Format::Json : ServerLog::Format::Text;
        } else if (a == "--verifier") {
            // Made absolute now: the verifier runs from a folder of its own.
            char* full = realpath(v.c_str(), nullptr);
            if (!full || access(full, X_OK) != 0) {
                std::free(full);
                *error = "--verifier " + v + " is not a program that can be run";
                return std::nullopt;
            }
            o.verifier.program = full;
            std::free(full);
        } else if (a == "--verifier-cpu-per-frame-ms") {
            auto ms = Decimal(v, 0, 1000);
            if (!ms) {
                *error = a + " wants milliseconds, as in 0.25";
                return std::nullopt;
            }
            o.verifier.cpuPerFrameMs = *ms;
        } else if (a == "--verifiers" || a == "--verifier-queue" || a == "--verifier-cpu" || a == "--verifier-memory" ||
                   a == "--verifier-timeout" || a == "--verifier-cpu-ceiling") {
            auto n = Int(v, a == "--verifier-memory" || a == "--verifier-queue" ? 0 : 1, a == "--verifiers" ? 256 : 1000000);
            if (!n) {
                *error = a + " wants a whole number";
                return std::nullopt;
            }
            if (a == "--verifiers") o.verifier.workers = *n;
            else if (a == "--verifier-queue") o.verifier.queue = *n;
            else if (a == "--verifier-cpu") o.verifier.cpuSeconds = *n;
            else if (a == "--verifier-memory") o.verifier.memoryBytes = int64_t{*n} << 20;
            else if (a == "--verifier-cpu-ceiling") o.verifier.cpuCeilingSeconds = *n;
            else o.verifier.wallSeconds = *n;
        } else if (a == "--threads" || a == "--db-connections" || a == "--timeout" || a == "--rate-limit" ||
                   a == "--token-rate-limit") {
            auto n = Int(v, a == "--threads" || a == "--db-connections" || a == "--timeout" ? 1 : 0, 100000);
            if (!n) {
                *error = a + " wants a whole number";
                return std::nullopt;
            }
            if (a == "--threads") o.threads = *n;
            else if (a == "--db-connections") o.dbConnections = *n;
            else if (a == "--timeout") o.timeoutSeconds = *n;
            else if (a == "--rate-limit") o.limits.perAddressPerSecond = *n, o.limits.perAddressBurst = 2.0 * *n;
            else o.limits.perTokenPerSecond = *n, o.limits.perTokenBurst = 2.0 * *n;
        } else {
            *error = "unknown option " + a;
            return std::nullopt;
        }
    }
    if (o.verifier.cpuCeilingSeconds < o.verifier.cpuSeconds) {
        *error = "--verifier-cpu-ceiling is at least --verifier-cpu";
        return std::nullopt;
    }
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        *error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    return o;
}

}  // namespace velk::server

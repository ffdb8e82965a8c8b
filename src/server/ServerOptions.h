// velk-server's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/Api.h"
#include "server/ServerLog.h"
#include "server/VerifierPool.h"

namespace velk::server {

// The game's own board (its service.leaderboard setting's default): the one board unless --board names others.
inline constexpr const char* kGameBoard = "velk_leaderboard_rank";

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "sqlite:velk-service.db";
    std::string tlsCert, tlsKey;
    ServerLog::Format logFormat = ServerLog::Format::Text;
    bool quiet = false;
    int threads = 16;
    int dbConnections = 8;
    int timeoutSeconds = 5;
    std::string webRoot;  // the web build's folder, served beside the API; empty: none
    ApiLimits limits;
    VerifierSettings verifier;     // program empty: scores with a replay are kept unverified
    bool requireVerified = false;  // boards show verified scores only

    // The HTTP front: the request's deadline is timeoutSeconds; these bound the rest.
    int keepAliveSeconds = 5;         // an idle connection's wait for its next request
    int connectionsPerAddress = 32;   // not for trusted proxies
    int maxConnections = 4096;
    int drainSeconds = 5;             // after SIGTERM: /readyz answers 503 while connections finish
    std::vector<std::string> trustedProxies;  // CIDRs whose X-Forwarded-For counts
};

// The options, or nothing with the reason in `error` (empty for --help, whose text is in `error` too).
std::optional<ServerOptions> ParseServerOptions(int argc, char** argv, std::string* error, bool* help);
std::string ServerUsage();

}  // namespace velk::server

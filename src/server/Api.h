// The service's versioned API as plain requests in, responses out: no sockets here, so tests and
// the fuzz target drive the very handlers the server runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/Metrics.h"
#include "server/RateLimiter.h"
#include "server/ReplayQueue.h"
#include "server/Store.h"
#include "server/VerifierPool.h"

namespace velk::server {

struct ApiRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string authorization;  // the Authorization header as sent
    std::string body;
    std::string remoteAddress;
};

struct ApiResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string route;  // the route's pattern, for metrics and the log
    int64_t playerId = 0;
    int retryAfterSeconds = 0;  // sent as Retry-After when above 0
};

struct ApiLimits {
    ApiLimits() = default;
    // The rate limits of addresses and tokens; the rest as by default.
    ApiLimits(double perAddress, double addressBurst, double perToken, double tokenBurst)
        : perAddressPerSecond(perAddress), perAddressBurst(addressBurst), perTokenPerSecond(perToken),
          perTokenBurst(tokenBurst) {}
    double perAddressPerSecond = 50, perAddressBurst = 100;
    double perTokenPerSecond = 20, perTokenBurst = 40;
    // Link-code sign-ins, on top of the address's limit: tries of one code, and of every code
    // together, which bound the guesses at the 40 bits of a code whatever the addresses.
    double linkCodeTriesPerCodePerMinute = 0.5, linkCodeTriesPerCodeBurst = 5;
    double linkCodeTriesPerSecond = 5, linkCodeTriesBurst = 20;
    // A token lasts this long after its last use.
    int64_t tokenLifetimeMs = int64_t{90} * 24 * 3600 * 1000;
    SaveQuota saves{8, int64_t{4} << 20};
    // The boards scores go to; any other name is not found.
    std::vector<std::string> boards;
};

struct ApiVerification {
    VerifierPool* pool = nullptr;   // none, or one without a program: scores with a replay go unverified
    ReplayQueue* queue = nullptr;   // none: a score finding every verifier busy is refused
    bool requireVerified = false;   // boards show verified scores only
};

class Api {
public:
    Api(Store& store, ApiLimits limits, std::function<int64_t()> nowMs = {}, ApiVerification verification = {});
    ApiResponse Handle(const ApiRequest& request);
    Metrics& metrics() { return m_metrics; }
    // While stopping, /readyz answers 503 so that a load balancer sends nothing new.
    void SetDraining(bool draining) { m_draining = draining; }

    // {"error": code, "message": text}
    static ApiResponse Error(int status, const char* code, const std::string& message);
    // Cuts any path of this machine from an answer's "message" and "reason".
    static void HideServerPaths(ApiResponse& response);

private:
    // What a handler is given (defined in Api.cpp, which holds the table of routes).
    struct Call;
    using Handler = ApiResponse (Api::*)(const Call& call);
    // Who may call a route: a probe takes no limits and no sign-in; anyone may sign up or spend a
    // link code; every other route is a signed-in player's.
    enum class Access { Probe, Anyone, Player };
    struct RouteSpec {
        const char* method;
        // "/v1/leaderboards/{board}/scores": {board} and {name} must be resource names, {playerId}
        // is the handler's to read.
        const char* pattern;
        Access access;
        size_t maxBody;
        Handler handle;
        // When set, answers from the token alone, before the player is looked up, when it can.
        std::optional<ApiResponse> (Api::*byToken)(const Call& call) = nullptr;
    };
    static const std::vector<RouteSpec>& Routes();

    // `route` is the route's name as soon as it is known, so a handler that throws is logged under it.
    ApiResponse Route(const ApiRequest& request, std::string* route);
    // The checks every route of its kind takes, in order, then its handler.
    ApiResponse Serve(const RouteSpec& route, Call& call);
    ApiResponse ServePlayer(const RouteSpec& route, Call& call);

    ApiResponse Health(const Call& call);
    ApiResponse Ready(const Call& call);
    ApiResponse MetricsText(const Call& call);
    ApiResponse CreatePlayer(const Call& call);
    ApiResponse SignInWithLinkCode(const Call& call);
    ApiResponse Me(const Call& call);
    ApiResponse IssueLinkCode(const Call& call);
    ApiResponse SignOut(const Call& call);
    ApiResponse NewGame(const Call& call);
    ApiResponse SubmitScore(const Call& call);
    // The window around the player in one call to the store; nothing when the query is not one.
    std::optional<ApiResponse> BoardWindowByToken(const Call& call);
    ApiResponse ReadBoard(const Call& call);
    ApiResponse ReadReplay(const Call& call);
    ApiResponse ReadSave(const Call& call);
    ApiResponse WriteSave(const Call& call);
    ApiResponse ReadHistory(const Call& call);

    ApiResponse SubmitWithReplay(int64_t player, const std::string& board, int64_t score,
                                 const std::vector<uint8_t>& replay, const std::string& ticketId, int64_t now);
    // The answer for a ticket already spent: the first answer again for the very same score and
    // replay, else a refusal.
    ApiResponse AnswerSpent(const Ticket& ticket, int64_t score, const std::string& replayHash);
    ApiResponse AnswerSpent(const std::string& ticketId, int64_t score, const std::string& replayHash);
    // The board a reader sees: every score, or the verified ones alone.
    std::string Shown(const std::string& board) const;
    bool IsBoard(const std::string& board) const;

    Store& m_store;
    RateLimiter m_byAddress, m_byToken, m_linkCodeByCode, m_linkCodeTries;
    ApiLimits m_limits;
    std::string m_holder;  // the claims of scores verified here when there is no queue
    std::function<int64_t()> m_now;
    ApiVerification m_verification;
    Metrics m_metrics;
    std::atomic<bool> m_draining{false};
    // The last readiness check, so that probes in a burst cost the database one check.
    std::mutex m_readyMutex;
    int64_t m_readyCheckedMs = 0;
    std::string m_readyFailure;
};

}  // namespace velk::server

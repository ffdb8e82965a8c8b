// The service's versioned API as plain requests in, responses out: no sockets here, so tests and
// the fuzz target drive the very handlers the server runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "server/Metrics.h"
#include "server/RateLimiter.h"
#include "server/Store.h"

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
    double perAddressPerSecond = 50, perAddressBurst = 100;
    double perTokenPerSecond = 20, perTokenBurst = 40;
};

class Api {
public:
    Api(Store& store, ApiLimits limits, std::function<int64_t()> nowMs = {});
    ApiResponse Handle(const ApiRequest& request);
    Metrics& metrics() { return m_metrics; }

    // {"error": code, "message": text}
    static ApiResponse Error(int status, const char* code, const std::string& message);

private:
    ApiResponse Route(const ApiRequest& request);

    Store& m_store;
    RateLimiter m_byAddress, m_byToken;
    std::function<int64_t()> m_now;
    Metrics m_metrics;
};

}  // namespace velk::server

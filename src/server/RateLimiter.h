// Token buckets by key (a client's address, a token's hash): the only state a server process
// keeps of its own, so any number of processes can share one database.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velk::server {

class RateLimiter {
public:
    // `perSecond` requests a second on average, `burst` at once; 0 per second: no limit.
    RateLimiter(double perSecond, double burst) : m_rate(perSecond), m_burst(burst) {}
    // Takes one request from `key`'s bucket at `nowMs`; false when it is empty, with the time
    // until it would hold one in `retryAfterMs`.
    bool Allow(const std::string& key, int64_t nowMs, int64_t* retryAfterMs = nullptr);

private:
    struct Bucket {
        double tokens;
        int64_t lastMs;
    };
    static constexpr size_t kMaxKeys = 100000;

    double m_rate, m_burst;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};

}  // namespace velk::server

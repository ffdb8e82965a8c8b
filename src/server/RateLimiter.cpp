// Refill by elapsed time; full buckets are forgotten when the table grows, so memory stays bounded.
#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace velk::server {

bool RateLimiter::Allow(const std::string& key, int64_t nowMs, int64_t* retryAfterMs) {
    if (m_rate <= 0) return true;
    std::lock_guard lock(m_mutex);
    if (m_buckets.size() >= kMaxKeys) {
        // A key whose bucket has refilled is no different from a new one.
        std::erase_if(m_buckets, [&](const auto& kv) {
            return kv.second.tokens + (nowMs - kv.second.lastMs) * m_rate / 1000.0 >= m_burst;
        });
        if (m_buckets.size() >= kMaxKeys) m_buckets.clear();
    }
    auto [it, fresh] = m_buckets.try_emplace(key, Bucket{m_burst, nowMs});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(m_burst, b.tokens + std::max<int64_t>(0, nowMs - b.lastMs) * m_rate / 1000.0);
        b.lastMs = nowMs;
    }
    if (b.tokens < 1.0) {
        if (retryAfterMs) *retryAfterMs = static_cast<int64_t>(std::ceil((1.0 - b.tokens) * 1000.0 / m_rate));
        return false;
    }
    b.tokens -= 1.0;
    return true;
}

}  // namespace velk::server

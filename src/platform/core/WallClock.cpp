// Local time in ticks, real or virtual.
#include "platform/core/WallClock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/core/Time.h"

namespace velk {

int64_t WallClock::NowLocalTicks() {
    if (!s_virtual && !s_anchored) return RealLocalTicks();
    // The clock stops at the last date there is rather than wrap: the start may come from a file,
    // and real time from a restored game.
    const double elapsed = Time::realtimeAsDouble() * 1e7;
    const double room = static_cast<double>(kMaxTicks - s_start);
    if (!(elapsed > 0)) return s_start;
    if (elapsed >= room) return kMaxTicks;
    return std::min(kMaxTicks, s_start + static_cast<int64_t>(elapsed));
}

int64_t WallClock::RealLocalTicks() {
    constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    int64_t offset = local.tm_gmtoff;
    int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return kUnixEpochTicks + (micros + offset * 1000000) * 10;
}

}  // namespace velk

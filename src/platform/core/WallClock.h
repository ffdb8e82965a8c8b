// The local date and time the game reads (ad timers, new records). Headless runs use a virtual
// wall clock that starts at a fixed moment and moves with the engine's real time, so a run with
// the same seed and script is the same run.
#pragma once

#include <cstdint>

namespace velk {

class WallClock {
public:
    // Local time as .NET ticks: 100 ns since 0001-01-01 00:00.
    static int64_t NowLocalTicks();
    static void SetVirtual(int64_t startTicks) {
        s_virtual = true;
        s_start = startTicks;
    }
    static void SetReal() { s_virtual = false; }
    static bool isVirtual() { return s_virtual; }
    // 2026-01-01 00:00, where headless runs start.
    static constexpr int64_t kVirtualStart = 639028224000000000LL;

private:
    static inline bool s_virtual = false;
    static inline int64_t s_start = 0;
};

}  // namespace velk

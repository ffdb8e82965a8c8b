// The local date and time the game reads (ad timers, new records). Headless runs use a virtual
// wall clock that starts at a fixed moment and moves with the engine's real time, so a run with
// the same seed and script is the same run.
#pragma once

#include <cstdint>

namespace velk {

class WallClock {
public:
    // The last tick a .NET DateTime holds (9999-12-31 23:59:59.9999999).
    static constexpr int64_t kMaxTicks = 3155378975999999999LL;
    // Local time as .NET ticks: 100 ns since 0001-01-01 00:00; always within 0 .. kMaxTicks.
    static int64_t NowLocalTicks();
    // A start outside 0 .. kMaxTicks is taken as the nearest end of it.
    static void SetVirtual(int64_t startTicks) {
        s_virtual = true;
        s_anchored = false;
        s_start = Clamp(startTicks);
    }
    // A window's clock: the real time at the start, then moving with the engine's real time, so a
    // recording that keeps the start and each frame's time gives a replay the same dates.
    static void SetAnchored(int64_t startTicks) {
        s_virtual = false;
        s_anchored = true;
        s_start = Clamp(startTicks);
    }
    static void SetReal() { s_virtual = s_anchored = false; }
    // Whether this is a repeatable (headless) run.
    static bool isVirtual() { return s_virtual; }
    // The real local time, whatever the game's clock.
    static int64_t RealLocalTicks();
    // 2026-01-01 00:00, where headless runs start.
    static constexpr int64_t kVirtualStart = 639028224000000000LL;

private:
    static constexpr int64_t Clamp(int64_t ticks) { return ticks < 0 ? 0 : ticks > kMaxTicks ? kMaxTicks : ticks; }
    static inline bool s_virtual = false;
    static inline bool s_anchored = false;
    static inline int64_t s_start = 0;
};

}  // namespace velk

// The game's one random source: every draw that changes play comes from here, in the design's order.
#pragma once

#include <cstdint>

namespace velk {

class Random {
public:
    static void Seed(uint64_t seed);
    static uint64_t CurrentSeed();
    // Integers from min up to but not including max (max <= min gives min).
    static int RangeInt(int min, int maxExclusive);
    // Floats from min up to and including max.
    static float RangeFloat(float min, float maxInclusive);
    // A float in [0, 1].
    static float Value();
    // The whole generator: a replay of one game starts it where that game started it.
    static uint64_t State();
    static void SetState(uint64_t state);

private:
    static uint32_t Next();
};

}  // namespace velk

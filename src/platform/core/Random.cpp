// PCG32: small, fast and the same on every machine.
#include "platform/core/Random.h"

namespace velk {
namespace {
uint64_t g_state = 0x853c49e6748fea9bULL;
uint64_t g_seed = 0;
constexpr uint64_t kInc = 0xda3e39cb94b95bdbULL;
}  // namespace

void Random::Seed(uint64_t seed) {
    g_seed = seed;
    g_state = 0;
    Next();
    g_state += seed;
    Next();
}

uint64_t Random::CurrentSeed() { return g_seed; }

uint64_t Random::State() { return g_state; }

void Random::SetState(uint64_t state) { g_state = state; }

uint32_t Random::Next() {
    uint64_t old = g_state;
    g_state = old * 6364136223846793005ULL + kInc;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int Random::RangeInt(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    // Rejection keeps the draw uniform for any span.
    uint64_t limit = (0x100000000ULL / span) * span;
    uint64_t r;
    do {
        r = Next();
    } while (r >= limit);
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(r % span));
}

float Random::Value() {
    // 24 bits over [0, 2^24], so 1 itself can be drawn.
    uint32_t r = Next() % 16777217u;
    return static_cast<float>(r) / 16777216.0f;
}

float Random::RangeFloat(float min, float maxInclusive) { return min + (maxInclusive - min) * Value(); }

}  // namespace velk

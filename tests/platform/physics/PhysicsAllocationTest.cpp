// Steady play allocates nothing: a counting global operator new watches 200 balls bouncing among
// blocks, with the game's speed rule and a guide cast every step.
//
// This file replaces the global operator new for the whole platform test program. It only counts
// and forwards to malloc, so other tests are unaffected; a second replacement elsewhere in the
// program would fail to link, so other allocation tests should read AllocationCount() from here.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "BouncingBallsScene.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

namespace velk::physics_test {
long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace velk::physics_test

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace velk {
namespace {

using namespace physics_test;

TEST(PhysicsAllocation, CounterSeesAllocations) {
    long before = AllocationCount();
    auto* probe = new int(3);
    EXPECT_GT(AllocationCount(), before);  // the counter is really in use in this program
    delete probe;
}

TEST(PhysicsAllocation, SteadySteppingOf200BallsAllocatesNothing) {
    BouncingBalls scene(200, 40, 11);
    const uint32_t guideMask = PhysicsWorld::kAllLayers & ~(0xfu << kBallLayer0) & ~(1u << kBlockLayer0);
    auto frame = [&](int i) {
        scene.Step();
        float angle = 0.3f + 0.01f * static_cast<float>(i % 250);
        auto hits = scene.world.CircleCast({0, kBallRadius}, kBallRadius, {std::cos(angle), std::sin(angle)},
                                           10000, guideMask);
        return hits.size();
    };
    size_t hitsSeen = 0;
    for (int i = 0; i < 300; ++i) hitsSeen += frame(i);  // warm-up: Box2D's pools and our buffers fill
    long before = AllocationCount();
    size_t events = 0;
    for (int i = 0; i < 1000; ++i) {
        hitsSeen += frame(i);
        events += scene.world.Events().size();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_GT(events, 1000u);  // the balls were really bouncing
    EXPECT_GT(hitsSeen, 1000u);
}

}  // namespace
}  // namespace velk

// Cost of the physics step with a full volley (200 balls among 40 blocks) and of the guide's cast.
#include <benchmark/benchmark.h>

#include <cmath>

#include "testkit/BouncingBallsScene.h"

namespace {

using namespace velk;
using namespace velk::physics_test;

// One fixed step of 0.02 s plus the game's speed rule on the contacts it reported.
void BM_PhysicsStep200Balls(benchmark::State& state) {
    BouncingBalls scene(static_cast<int>(state.range(0)), 40, 5);
    for (int i = 0; i < 100; ++i) scene.Step();  // past the launch, into steady bouncing
    size_t events = 0;
    for (auto _ : state) {
        scene.Step();
        events += scene.world.Events().size();
    }
    state.counters["events/step"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PhysicsStep200Balls)->Arg(200)->Arg(50)->Unit(benchmark::kMicrosecond);

// The guide: one circle cast per aim, over a fan of directions, on the board without balls.
void BM_GuideCircleCast(benchmark::State& state) {
    BouncingBalls scene(0, 40, 5);
    const uint32_t mask = PhysicsWorld::kAllLayers & ~(0xfu << kBallLayer0) & ~(1u << kBlockLayer0);
    int i = 0;
    size_t hits = 0;
    for (auto _ : state) {
        float angle = 0.2f + 0.01f * static_cast<float>(i++ % 270);
        auto result = scene.world.CircleCast({0, kBallRadius}, kBallRadius,
                                             {std::cos(angle), std::sin(angle)}, 10000, mask);
        hits += result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["hits/cast"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GuideCircleCast)->Unit(benchmark::kMicrosecond);

}  // namespace

// The clocks a recorded run and its replay share.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/engine/Clock.h"

namespace velk {
namespace {

TEST(ReplayClock, NamedFramesTakeTheirTimeAndTheRestASixtieth) {
    ReplayClock clock({{0, 0.02}, {3, 0.25}, {3, 9.0}, {5, 0.0}});
    const double expected[] = {0.02, 1.0 / 60.0, 1.0 / 60.0, 0.25, 1.0 / 60.0, 0.0, 1.0 / 60.0};
    for (double e : expected) EXPECT_EQ(clock.NextFrame(60), e);
}

TEST(ReplayClock, PacedFramesWaitOnlyFromTheMarkAndKeepTheirTimes) {
    // Ten recorded seconds before the mark, a third of a second after it.
    ReplayClock clock({{100, 0.05}}, true);
    clock.RunUnpacedUntil(600);
    using Steady = std::chrono::steady_clock;
    const auto begin = Steady::now();
    for (int i = 0; i < 600; ++i) EXPECT_EQ(clock.NextFrame(60), i == 100 ? 0.05 : 1.0 / 60.0) << i;
    const double unpaced = std::chrono::duration<double>(Steady::now() - begin).count();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(clock.NextFrame(60), 1.0 / 60.0);
    const double paced = std::chrono::duration<double>(Steady::now() - begin).count() - unpaced;
    // Bounds far from both outcomes: waiting out the first part would take ten seconds.
    EXPECT_LT(unpaced, 3.0);
    EXPECT_GT(paced, 0.25);
}

}  // namespace
}  // namespace velk

// The clocks a recorded run and its replay share.
#include <gtest/gtest.h>

#include "platform/engine/Clock.h"

namespace velk {
namespace {

TEST(ReplayClock, NamedFramesTakeTheirTimeAndTheRestASixtieth) {
    ReplayClock clock({{0, 0.02}, {3, 0.25}, {3, 9.0}, {5, 0.0}});
    const double expected[] = {0.02, 1.0 / 60.0, 1.0 / 60.0, 0.25, 1.0 / 60.0, 0.0, 1.0 / 60.0};
    for (double e : expected) EXPECT_EQ(clock.NextFrame(60), e);
}

}  // namespace
}  // namespace velk

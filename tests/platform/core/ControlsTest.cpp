// The virtual controls from frame to frame: presses, holds, taps quicker than a frame, controls
// taken by the menus, and the repeat of a held arrow.
#include <gtest/gtest.h>

#include "platform/core/Controls.h"

namespace velk {
namespace {

// Plays key and stick events into Controls frame by frame and checks what the game would be told.
// Each test calls BeginFrame, then sends Down, Up or SetStick, then asks its questions, since
// presses and releases are true only within one frame. The state is global, so the fixture resets
// it on both sides of each test.
struct ControlsTest : testing::Test {
    void SetUp() override { Controls::Reset(); }
    void TearDown() override { Controls::Reset(); }
};

TEST_F(ControlsTest, AHoldIsPressedOnceCountsItsFramesAndIsReleasedOnce) {
    Controls::BeginFrame();
    Controls::Down(Control::Fire);
    EXPECT_TRUE(Controls::Pressed(Control::Fire));
    EXPECT_TRUE(Controls::Held(Control::Fire));
    // The frame of the press counts as 0, so the third frame after it reads 3.
    EXPECT_EQ(Controls::HeldFrames(Control::Fire), 0);
    EXPECT_TRUE(Controls::AnyActivity());
    for (int f = 1; f <= 3; ++f) {
        Controls::BeginFrame();
        Controls::Down(Control::Fire);  // a key's repeat says nothing new
        EXPECT_FALSE(Controls::Pressed(Control::Fire));
        EXPECT_EQ(Controls::HeldFrames(Control::Fire), f);
    }
    Controls::BeginFrame();
    Controls::Up(Control::Fire);
    EXPECT_TRUE(Controls::Released(Control::Fire));
    EXPECT_FALSE(Controls::Held(Control::Fire));
    Controls::BeginFrame();
    EXPECT_FALSE(Controls::Released(Control::Fire));
}

TEST_F(ControlsTest, ATapQuickerThanAFrameIsHeldForOneFrameThenReleased) {
    Controls::BeginFrame();
    Controls::Down(Control::Confirm);
    // Both events fall in one frame. The press is shown now and the release is put off to the next
    // frame; otherwise a game that looks once a frame would miss the tap.
    Controls::Up(Control::Confirm);
    EXPECT_TRUE(Controls::Pressed(Control::Confirm));
    EXPECT_TRUE(Controls::Held(Control::Confirm));
    EXPECT_FALSE(Controls::Released(Control::Confirm));
    Controls::BeginFrame();
    EXPECT_FALSE(Controls::Held(Control::Confirm));
    EXPECT_TRUE(Controls::Released(Control::Confirm));
}

TEST_F(ControlsTest, ATakenHoldIsNeitherHeldNorReleasedForTheGame) {
    Controls::BeginFrame();
    Controls::Down(Control::Confirm);
    // Taking hides the press at once and the rest of the hold with it, the final Up included. Only
    // a new Down after that Up reaches the game.
    Controls::Take(Control::Confirm);
    EXPECT_FALSE(Controls::Pressed(Control::Confirm));
    Controls::BeginFrame();
    EXPECT_FALSE(Controls::Held(Control::Confirm));
    Controls::BeginFrame();
    Controls::Up(Control::Confirm);
    EXPECT_FALSE(Controls::Released(Control::Confirm));
    // The next press is the game's again.
    Controls::BeginFrame();
    Controls::Down(Control::Confirm);
    EXPECT_TRUE(Controls::Pressed(Control::Confirm));
    Controls::BeginFrame();
    Controls::Up(Control::Confirm);
    EXPECT_TRUE(Controls::Released(Control::Confirm));
}

TEST_F(ControlsTest, AHeldArrowRepeatsAfterADelayAtAFixedPace) {
    std::vector<int> repeats;
    for (int f = 0; f < 50; ++f) {
        Controls::BeginFrame();
        Controls::Down(Control::Down);
        if (Controls::Repeat(Control::Down)) repeats.push_back(f);
    }
    // The press itself counts at frame 0, the first repeat comes 24 frames later and the others
    // every 6: 24, 30, 36, 42, 48. The next would be 54, past the 50 frames run.
    EXPECT_EQ(repeats, (std::vector<int>{0, 24, 30, 36, 42, 48}));
}

TEST_F(ControlsTest, TheStickCountsAsActivityOnlyWhenItMoves) {
    Controls::BeginFrame();
    Controls::SetStick({0.5f, -0.5f});
    EXPECT_TRUE(Controls::AnyActivity());
    EXPECT_TRUE(Controls::StickDeflected());
    Controls::BeginFrame();
    // The same position again is no movement, so a stick resting off centre does not count as
    // activity although it is still deflected.
    Controls::SetStick({0.5f, -0.5f});
    EXPECT_FALSE(Controls::AnyActivity());
    Controls::SetStick({0, 0});
    EXPECT_FALSE(Controls::StickDeflected());
}

}  // namespace
}  // namespace velk

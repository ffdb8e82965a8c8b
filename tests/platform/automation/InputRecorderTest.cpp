// The input recorder writes scripts that read back as exactly what was recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/automation/InputRecorder.h"
#include "platform/automation/Script.h"
#include "platform/core/Log.h"

namespace velk {
namespace {

std::vector<ScriptActionKind> Kinds(const std::vector<ScriptAction>& actions) {
    std::vector<ScriptActionKind> out;
    for (const ScriptAction& a : actions) out.push_back(a.kind);
    return out;
}

class InputRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { SetLogStderrLevel(LogLevel::Error); }
    void TearDown() override { SetLogStderrLevel(LogLevel::Info); }
};

TEST_F(InputRecorderTest, RecordingReadsBackIdentically) {
    InputRecorder recorder;
    recorder.Down(3, 100, 200.5f);
    recorder.Move(4, 101.25f, 199.75f);
    recorder.Move(6, -5, 1e6f);
    recorder.Up(7, 0.1f, 1.0f / 3.0f);
    recorder.Back(9);
    EXPECT_TRUE(recorder.Tap(9, "ChnageLanguage", "KR"));
    EXPECT_TRUE(recorder.Tap(12, "GameStart"));
    recorder.Quit(40);

    ScriptParseResult back = ParseScript(recorder.Text(), "recording");
    ASSERT_TRUE(back.ok()) << back.error << "\n" << recorder.Text();
    EXPECT_EQ(back.actions, recorder.Actions()) << recorder.Text();
    EXPECT_EQ(back.actions.size(), 8u);
}

TEST_F(InputRecorderTest, MovesAreKeptOnlyWhenThePointerMoved) {
    InputRecorder recorder;
    recorder.Move(0, 5, 5);  // the first position is always news
    recorder.Move(1, 5, 5);
    recorder.Down(2, 5, 5);
    recorder.Move(3, 5, 5);  // still where it went down
    recorder.Move(4, 6, 5);
    recorder.Move(5, 6, 5);
    recorder.Move(6, 6, 7);
    recorder.Up(7, 6, 7);  // releases are always kept
    recorder.Move(8, 6, 7);
    using K = ScriptActionKind;
    EXPECT_EQ(Kinds(recorder.Actions()), (std::vector<K>{K::Move, K::Down, K::Move, K::Move, K::Up}));
    EXPECT_EQ(recorder.Actions()[2].frame, 4);
    EXPECT_EQ(recorder.Actions()[3].frame, 6);
}

TEST_F(InputRecorderTest, WhatAScriptCannotHoldIsNotRecorded) {
    InputRecorder recorder;
    EXPECT_FALSE(recorder.Tap(0, ""));
    EXPECT_FALSE(recorder.Tap(0, "Two words"));
    EXPECT_FALSE(recorder.Tap(0, "Handler", "a#b"));
    EXPECT_FALSE(recorder.Tap(0, "Handler", "line\nbreak"));
    recorder.Down(1, std::nanf(""), 1);
    recorder.Move(1, 1, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(recorder.Actions().empty());

    // Frames that go back are recorded at the last frame, so the script still reads.
    recorder.Back(10);
    recorder.Back(4);
    recorder.Down(-2, 1, 1);
    ASSERT_EQ(recorder.Actions().size(), 3u);
    EXPECT_EQ(recorder.Actions()[1].frame, 10);
    EXPECT_EQ(recorder.Actions()[2].frame, 10);
    ScriptParseResult back = ParseScript(recorder.Text(), "r");
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.actions, recorder.Actions());
}

TEST_F(InputRecorderTest, FinishWritesTheScriptFile) {
    namespace fs = std::filesystem;
    std::string path = (fs::temp_directory_path() / "velk-recording-test.txt").string();
    fs::remove(path);
    InputRecorder recorder(path);
    recorder.Down(0, 10, 20);
    recorder.Up(5, 11, 21);
    ASSERT_TRUE(recorder.Finish());
    ScriptParseResult loaded = LoadScript(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(loaded.actions, recorder.Actions());

    recorder.Quit(6);  // finishing again writes the longer recording
    ASSERT_TRUE(recorder.Finish());
    EXPECT_EQ(LoadScript(path).actions.size(), 3u);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    fs::remove(path);

    EXPECT_FALSE(InputRecorder().Finish());
    EXPECT_FALSE(InputRecorder("/nonexistent-folder-velk/rec.txt").Finish());
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

TEST(InputRecorder, ClockStepsStandBeforeTheirFramesInputAndReadBack) {
    InputRecorder r;
    ScriptSetup setup;
    setup.seed = 9;
    r.SetSetup(setup);
    r.Clock(1, 0.02);
    r.Down(3, 10, 20);
    r.Clock(3, 1.0 / 30.0);
    r.Clock(3, 5.0);  // one step a frame: the first stands
    r.Up(4, 10, 20);
    r.Clock(7, 0.5);
    ScriptParseResult back = ParseScript(r.Text(), "rec.txt");
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.setup, setup);
    std::vector<std::string> lines;
    for (const ScriptAction& a : back.actions) lines.push_back(FormatScriptLine(a));
    const std::vector<std::string> expected = {"1 clock 0.02", "3 clock 200/6000", "3 down 10 20",
                                               "4 up 10 20", "7 clock 0.5"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(r.Actions().size(), 2u);

    // Forgetting what came before a frame drops its input and clock steps, and keeps that frame's.
    r.Down(9, 1, 2);
    r.ForgetBefore(4);
    back = ParseScript(r.Text(), "rec.txt");
    ASSERT_TRUE(back.ok()) << back.error;
    lines.clear();
    for (const ScriptAction& a : back.actions) lines.push_back(FormatScriptLine(a));
    EXPECT_EQ(lines, (std::vector<std::string>{"4 up 10 20", "7 clock 0.5", "9 down 1 2"}));
}

}  // namespace
}  // namespace velk

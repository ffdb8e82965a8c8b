// Routines and scheduled calls: frames, game-time waits under time scales 0 and 2.5, and death
// with their component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/core/Time.h"

namespace velk {
namespace {

// Drives routines and delayed calls through a hand-stepped scene and checks when, and in what
// order, they run. The coroutines and callbacks append to one global log, and the tests compare
// that log or count frames until an entry appears in it. Frame plays the main loop: it moves the
// clock by 1/60 s, then runs starts, updates, routines and end-of-frame work in that order, so
// waits can be measured in frames.
std::vector<std::string> g_log;

class Host : public Behaviour<Host> {};

Routine Steps() {
    g_log.push_back("start");
    co_await WaitFrame{};
    g_log.push_back("frame " + std::to_string(Time::frameCount()));
    co_await WaitEndOfFrame{};
    g_log.push_back("eof " + std::to_string(Time::frameCount()));
}

// The text is taken by value because it is used after a suspension: the coroutine keeps its own
// copy, while a reference to the caller's temporary would dangle.
Routine WaitThenLog(float seconds, std::string what) {
    co_await WaitSeconds{seconds};
    g_log.push_back(what);
}

Routine Parent() {
    g_log.push_back("parent");
    co_await WaitThenLog(0.05f, "child done");
    g_log.push_back("parent resumed");
}

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is global and outlives the fixture, so entries of an earlier test must go first.
        g_log.clear();
        Time::Reset();
        host = scene.CreateObject("host")->AddComponent<Host>();
    }
    void Frame() {
        Time::BeginFrame(1.0 / 60);
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunRoutines();
        scene.RunEndOfFrame();
    }
    // Frames until `what` is logged; -1 if not within `limit` frames.
    int FramesUntil(const std::string& what, int limit = 600) {
        // The log is searched after a whole frame, so an entry left from before the call would
        // give 1.
        for (int i = 1; i <= limit; ++i) {
            Frame();
            for (auto& l : g_log) {
                if (l == what) return i;
            }
        }
        return -1;
    }
    Scene scene;
    Host* host = nullptr;
};

TEST_F(RoutineTest, RunsToFirstWaitThenResumesOnLaterFrames) {
    host->StartRoutine(Steps());
    EXPECT_EQ(g_log, (std::vector<std::string>{"start"}));
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"start", "frame 1", "eof 1"}));
}

TEST_F(RoutineTest, SecondsFollowGameTimeUnderTimeScale) {
    struct Case {
        float scale;
        int frames;  // frames of 1/60 s until a 1 s wait is over
    };
    // At scale 2.5 a frame adds 2.5/60 s of game time, so 1 s takes 24 frames.
    for (Case c : {Case{1.0f, 60}, Case{2.5f, 24}, Case{1.25f, 48}}) {
        SCOPED_TRACE(c.scale);
        g_log.clear();
        Time::SetTimeScale(c.scale);
        host->StartRoutine(WaitThenLog(1.0f, "done"));
        int n = FramesUntil("done");
        EXPECT_NEAR(n, c.frames, 1);
    }
}

TEST_F(RoutineTest, TimeScaleZeroFreezesRoutinesAndScheduledCalls) {
    host->StartRoutine(WaitThenLog(0.09f, "routine"));
    host->Invoke("Later", 0.09f, [] { g_log.push_back("invoke"); });
    Time::SetTimeScale(0);
    EXPECT_EQ(FramesUntil("routine", 120), -1);
    EXPECT_TRUE(g_log.empty());
    EXPECT_GT(Time::realtimeSinceStartup(), 1.9f);
    Time::SetTimeScale(1);
    // Five frames give 0.083 s and six give 0.1 s, so 0.09 s ends in the sixth; the 120 frozen
    // frames count for nothing.
    EXPECT_EQ(FramesUntil("invoke", 20), 6);
    EXPECT_EQ(g_log, (std::vector<std::string>{"routine", "invoke"}));
}

TEST_F(RoutineTest, ChildRoutineRunsBeforeParentResumes) {
    host->StartRoutine(Parent());
    EXPECT_GT(FramesUntil("parent resumed"), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent", "child done", "parent resumed"}));
}

TEST_F(RoutineTest, CancelInvokeByNameAndDeathWithComponent) {
    host->Invoke("A", 0.04f, [] { g_log.push_back("A"); });
    host->Invoke("B", 0.04f, [] { g_log.push_back("B"); });
    EXPECT_TRUE(host->IsInvoking("A"));
    host->CancelInvoke("A");
    EXPECT_FALSE(host->IsInvoking("A"));
    // Two frames reach 0.033 s and three reach 0.05 s, past the 0.04 s delay.
    EXPECT_EQ(FramesUntil("B"), 3);
    EXPECT_EQ(g_log, (std::vector<std::string>{"B"}));

    g_log.clear();
    host->StartRoutine(WaitThenLog(0.05f, "routine"));
    host->Invoke("C", 0.05f, [] { g_log.push_back("C"); });
    // host is not used after this line, since its object is gone.
    scene.Destroy(host->gameObject());
    EXPECT_EQ(FramesUntil("routine", 10), -1);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButNotScheduledCalls) {
    host->StartRoutine(WaitThenLog(0.05f, "routine"));
    host->Invoke("C", 0.05f, [] { g_log.push_back("C"); });
    host->gameObject()->SetActive(false);
    // Nothing logs this text; the call just runs ten frames, well past both 0.05 s delays.
    FramesUntil("never", 10);
    EXPECT_EQ(g_log, (std::vector<std::string>{"C"}));
}

}  // namespace
}  // namespace velk

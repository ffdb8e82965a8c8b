// Game time, frame time and real time. Game time is the clock scaled by the time scale; a time
// scale of 0 freezes game time, the physics steps and every game-time timer.
#pragma once

namespace velk {

class Time {
public:
    static constexpr float kFixedDeltaTime = 0.02f;
    static constexpr float kMaxDeltaTime = 1.0f / 3.0f;  // a stalled frame does not jump the game

    // Game time since start; inside a physics step, the time of that step.
    static float time() { return static_cast<float>(timeAsDouble()); }
    static double timeAsDouble() { return s_inFixedStep ? s_fixedTime : s_time; }
    // Game time of this frame; inside a physics step, the step.
    static float deltaTime() { return s_inFixedStep ? kFixedDeltaTime : s_deltaTime; }
    static float fixedDeltaTime() { return kFixedDeltaTime; }
    static float unscaledDeltaTime() { return s_unscaledDeltaTime; }
    static float realtimeSinceStartup() { return static_cast<float>(s_realTime); }
    static double realtimeAsDouble() { return s_realTime; }
    static float timeScale() { return s_timeScale; }
    static void SetTimeScale(float scale) { s_timeScale = scale < 0 ? 0 : scale; }
    static long frameCount() { return s_frameCount; }
    static bool inFixedStep() { return s_inFixedStep; }
    static int targetFrameRate() { return s_targetFrameRate; }
    static void SetTargetFrameRate(int fps) { s_targetFrameRate = fps; }

    // The engine's clock only.
    static void Reset();
    // Puts game, step and real time where another run had them (a replay of one of its games).
    static void Restore(double gameTime, double fixedTime, double realTime);
    // Advances real time by `realDelta` and game time by the scaled, capped delta.
    static void BeginFrame(double realDelta);
    static void SetInFixedStep(bool on) { s_inFixedStep = on; }
    // Inside a fixed step, deltaTime is the step.
    static void SetFixedStepTime(double gameTime) { s_fixedTime = gameTime; }
    static double fixedTime() { return s_fixedTime; }

private:
    static double s_time;
    static double s_fixedTime;
    static double s_realTime;
    static float s_deltaTime;
    static float s_unscaledDeltaTime;
    static float s_timeScale;
    static long s_frameCount;
    static bool s_inFixedStep;
    static int s_targetFrameRate;
};

}  // namespace velk

// Where a frame's real time comes from: the wall clock in a window, exactly 1/60 s headless.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <vector>

namespace velk {

// A seed for a run given none: the steady clock's reading, another at every launch.
uint64_t ClockSeed();

class Clock {
public:
    virtual ~Clock() = default;
    // Real seconds since the last frame; a real clock also waits out the frame-rate target.
    virtual double NextFrame(int targetFrameRate) = 0;
};

class VirtualClock : public Clock {
public:
    double NextFrame(int) override { return 1.0 / 60.0; }
};

// The wall clock in whole steps of 1/6000 s, the error carried to the next frame: a frame of a
// 60 Hz display is then exactly 1/60 s, as headless, and a recording need not name it.
class RealClock : public Clock {
public:
    double NextFrame(int targetFrameRate) override;
    // The same steps a recording names as "STEPS/6000".
    static constexpr double kStepsPerSecond = 6000.0;

private:
    using Steady = std::chrono::steady_clock;
    Steady::time_point m_last = Steady::now();
    bool m_first = true;
    double m_carry = 0;
};

// A recorded run's clock: the frames it names take their recorded time, every other 1/60 s.
// With `pace`, each frame also waits out its time divided by the speed (a replay in a window).
class ReplayClock : public Clock {
public:
    struct Step {
        int64_t frame;
        double seconds;
    };
    explicit ReplayClock(std::vector<Step> steps, bool pace = false);
    double NextFrame(int targetFrameRate) override;
    void SetSpeed(int speed) { m_speed = speed < 1 ? 1 : speed; }
    int speed() const { return m_speed; }
    // The frames before `frame` run as fast as they can (what comes before the part worth watching);
    // pacing starts afresh there.
    void RunUnpacedUntil(int64_t frame) { m_unpacedUntil = frame; }
    // Frames run as fast as they can while `unpaced` says so (a span not worth watching).
    void RunUnpacedWhile(std::function<bool()> unpaced) { m_unpacedWhile = std::move(unpaced); }

private:
    using Steady = std::chrono::steady_clock;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int64_t m_frame = 0;
    bool m_pace;
    int m_speed = 1;
    int64_t m_unpacedUntil = 0;
    std::function<bool()> m_unpacedWhile;
    Steady::time_point m_due = Steady::now();
};

}  // namespace velk

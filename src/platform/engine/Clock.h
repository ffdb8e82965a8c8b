// Where a frame's real time comes from: the wall clock in a window, exactly 1/60 s headless.
#pragma once

#include <chrono>

namespace velk {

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

class RealClock : public Clock {
public:
    double NextFrame(int targetFrameRate) override;

private:
    using Steady = std::chrono::steady_clock;
    Steady::time_point m_last = Steady::now();
    bool m_first = true;
};

}  // namespace velk

// The wall clock, paced to the frame-rate target.
#include "platform/engine/Clock.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace velk {

uint64_t ClockSeed() { return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }

double RealClock::NextFrame(int targetFrameRate) {
    if (m_first) {
        m_first = false;
        m_last = Steady::now();
        return 1.0 / 60.0;
    }
    if (targetFrameRate > 0) {
        auto frame = std::chrono::duration<double>(1.0 / targetFrameRate);
        auto due = m_last + std::chrono::duration_cast<Steady::duration>(frame);
        auto now = Steady::now();
        if (now < due) std::this_thread::sleep_until(due);
    }
    auto now = Steady::now();
    const double dt = std::chrono::duration<double>(now - m_last).count() + m_carry;
    m_last = now;
    const double steps = std::floor(dt * kStepsPerSecond + 0.5);
    const double quantized = steps / kStepsPerSecond;
    m_carry = dt - quantized;
    return quantized;
}

ReplayClock::ReplayClock(std::vector<Step> steps, bool pace) : m_steps(std::move(steps)), m_pace(pace) {}

double ReplayClock::NextFrame(int) {
    double dt = 1.0 / 60.0;
    while (m_next < m_steps.size() && m_steps[m_next].frame < m_frame) ++m_next;
    if (m_next < m_steps.size() && m_steps[m_next].frame == m_frame) dt = m_steps[m_next++].seconds;
    ++m_frame;
    if (m_pace && (m_frame <= m_unpacedUntil || (m_unpacedWhile && m_unpacedWhile()))) {
        m_due = Steady::now();
    } else if (m_pace) {
        // Long stalls of the recorded run are not waited out again in full.
        const double wait = std::min(dt, 0.25) / m_speed;
        m_due += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(wait));
        const auto now = Steady::now();
        if (now < m_due) std::this_thread::sleep_until(m_due);
        else if (now - m_due > std::chrono::milliseconds(250)) m_due = now;
    }
    return dt;
}

}  // namespace velk

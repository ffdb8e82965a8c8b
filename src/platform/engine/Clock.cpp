// The wall clock, paced to the frame-rate target.
#include "platform/engine/Clock.h"

#include <thread>

namespace velk {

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
    double dt = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    return dt;
}

}  // namespace velk

// Waits that need the clock.
#include "platform/core/Routine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Time.h"

namespace velk {

void Routine::promise_type::unhandled_exception() {
    // Nothing may throw across the frame loop; a throwing routine is a programmer's mistake.
    std::fprintf(stderr, "a routine threw an exception; routines must report failures as values\n");
    std::abort();
}

void WaitFrame::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::Frame;
    h.promise().frame = Time::frameCount();
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::Seconds;
    h.promise().resumeAt = Time::timeAsDouble() + seconds;
}

}  // namespace velk

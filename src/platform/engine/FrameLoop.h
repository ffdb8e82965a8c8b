// Who drives the frames: a plain loop on the desktop; in the browser the page's animation callback,
// since a page must hand control back between frames to be drawn at all.
#pragma once

#include <functional>

namespace velk {

enum class FramePace {
    Display,  // one frame per display refresh (a window: the clock waits for real time)
    Unpaced,  // as many frames as fit (headless: the clock is virtual)
};

// Runs `frame` until it returns false, then `finish`, whose result is the run's exit code. On the
// desktop this returns that code. In the browser it never returns: the frames run from the page's
// callbacks, the caller's locals stay alive, and the page is told the code once `finish` has run.
int RunFrameLoop(FramePace pace, std::function<bool()> frame, std::function<int()> finish);

}  // namespace velk

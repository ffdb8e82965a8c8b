// The frame loop's driver: a while loop, or Emscripten's main loop in the browser.
#include "platform/engine/FrameLoop.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

namespace velk {

#ifdef __EMSCRIPTEN__
namespace {

struct Loop {
    FramePace pace;
    std::function<bool()> frame;
    std::function<int()> finish;
};
Loop* g_loop = nullptr;

// Unpaced runs hand the page back after this long, so that it stays responsive.
constexpr double kUnpacedSliceMs = 12.0;

void OneCallback() {
    bool more = true;
    if (g_loop->pace == FramePace::Display) {
        more = g_loop->frame();
    } else {
        const double until = emscripten_get_now() + kUnpacedSliceMs;
        while (more && emscripten_get_now() < until) more = g_loop->frame();
    }
    if (more) return;
    emscripten_cancel_main_loop();
    const int code = g_loop->finish();
    // A page does not exit: tearing the runtime down would wait on the service's thread, which
    // waits on this one. The page hears the code through Module.onExit; the files stay readable.
    EM_ASM({
        if (Module.onExit) Module.onExit($0);
    }, code);
}

}  // namespace

int RunFrameLoop(FramePace pace, std::function<bool()> frame, std::function<int()> finish) {
    static Loop loop;
    loop = {pace, std::move(frame), std::move(finish)};
    g_loop = &loop;
    // Never returns: the caller's stack stays as it is for the callbacks to use.
    emscripten_set_main_loop(OneCallback, 0, true);
    return 0;
}
#else
int RunFrameLoop(FramePace, std::function<bool()> frame, std::function<int()> finish) {
    while (frame()) {
    }
    return finish();
}
#endif

}  // namespace velk

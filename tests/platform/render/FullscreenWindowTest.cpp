// A real window on a virtual X display of the test's own, with no window manager: F11 full screen
// and back, and the picture fitting the window each way. Skipped where no Xvfb can start.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/render/SdlRenderDevice.h"

extern char** environ;

namespace velk {
namespace {

// Xvfb on the first free display number from 90; gone with the object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int n = 90 + int(getpid() % 50); n < 190; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            m_name = ":" + std::to_string(n);
            std::string display = m_name;
            char* argv[] = {const_cast<char*>("Xvfb"), display.data(), const_cast<char*>("-screen"),
                            const_cast<char*>("0"), const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"),
                            const_cast<char*>("tcp"), nullptr};
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
            const int rc = posix_spawnp(&m_pid, "Xvfb", &quiet, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&quiet);
            if (rc != 0) {
                m_pid = 0;
                return;  // no Xvfb installed
            }
            // The server is up once its socket is there (or it has died).
            for (int i = 0; i < 500; ++i) {
                if (std::filesystem::exists(socket)) return;
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) break;
                usleep(10000);
            }
            Stop();
            return;
        }
    }
    ~VirtualDisplay() { Stop(); }
    bool ok() const { return m_pid > 0; }
    const std::string& name() const { return m_name; }

private:
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    pid_t m_pid = 0;
    std::string m_name;
};

struct Picture {
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    SDL_Rect viewport{};
    float scaleX = 0, scaleY = 0;
    // The logical picture, as drawn, lies wholly inside the window's pixels.
    bool Fits() const {
        const float w = float(viewport.x + viewport.w) * scaleX, h = float(viewport.y + viewport.h) * scaleY;
        return viewport.x >= 0 && viewport.y >= 0 && w <= float(outputW) + 1 && h <= float(outputH) + 1;
    }
};

Picture Settle(SdlRenderDevice& device) {
    // A few frames, as the game would draw them, for the X server's answers to come in.
    for (int i = 0; i < 30; ++i) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        device.BeginFrame({0, 0, 0, 1});
        device.EndFrame();
        usleep(5000);
    }
    Picture p;
    SDL_GetWindowSize(device.window(), &p.windowW, &p.windowH);
    SDL_Renderer* r = SDL_GetRenderer(device.window());
    SDL_GetRendererOutputSize(r, &p.outputW, &p.outputH);
    SDL_RenderGetViewport(r, &p.viewport);
    SDL_RenderGetScale(r, &p.scaleX, &p.scaleY);
    return p;
}

// What the window showed at each step: before, then full screen and back, twice.
struct WindowRun {
    bool opened = false, fullscreenFlag[2] = {false, false}, windowedFlag[2] = {true, true};
    Picture before, full[2], back[2];
};

// The window lives in a child process: the X and D-Bus libraries keep memory for the life of a
// process that a leak checker would blame on the test.
bool RunInChild(const std::string& display, WindowRun* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        WindowRun run;
        if (std::unique_ptr<SdlRenderDevice> device = SdlRenderDevice::OpenWindow(360, 640, "fullscreen test")) {
            run.opened = true;
            run.before = Settle(*device);
            for (int round = 0; round < 2; ++round) {
                device->ToggleFullscreen();
                run.full[round] = Settle(*device);
                run.fullscreenFlag[round] = device->fullscreen();
                device->ToggleFullscreen();
                run.back[round] = Settle(*device);
                run.windowedFlag[round] = !device->fullscreen();
            }
        }
        const ssize_t n = write(fds[1], &run, sizeof run);
        _exit(n == ssize_t(sizeof run) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = 0;
    while (got < ssize_t(sizeof *out)) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(out) + got, sizeof *out - size_t(got));
        if (n <= 0) break;
        got += n;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == ssize_t(sizeof *out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FullscreenWindow, F11FillsTheDisplayAndComesBackToTheWindowWithoutAWindowManager) {
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "no virtual X display could start (is xvfb installed?)";
    WindowRun run;
    ASSERT_TRUE(RunInChild(display.name(), &run));
    if (!run.opened) GTEST_SKIP() << "no window on " << display.name();
    ASSERT_GT(run.before.windowW, 0);
    EXPECT_TRUE(run.before.Fits());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Picture& full = run.full[round];
        EXPECT_TRUE(run.fullscreenFlag[round]);
        EXPECT_EQ(full.windowW, 1280);
        EXPECT_EQ(full.windowH, 1024);
        EXPECT_TRUE(full.Fits()) << "full screen shows the whole picture";
        const Picture& back = run.back[round];
        EXPECT_TRUE(run.windowedFlag[round]);
        EXPECT_EQ(back.windowW, run.before.windowW);
        EXPECT_EQ(back.windowH, run.before.windowH);
        EXPECT_EQ(back.outputW, run.before.outputW);
        EXPECT_EQ(back.outputH, run.before.outputH);
        EXPECT_TRUE(back.Fits()) << "not left zoomed and cropped";
    }
}

}  // namespace
}  // namespace velk

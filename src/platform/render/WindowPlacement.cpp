// Reading and restoring the window's place through SDL, checked against the displays there are now.
#include "platform/render/WindowPlacement.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/SdlRenderDevice.h"

namespace velk {
namespace {

// Any other kind of RenderDevice gives nullptr here, which both public functions take to mean
// there is no window.
SDL_Window* WindowOf(const RenderDevice& device) {
    const auto* sdl = dynamic_cast<const SdlRenderDevice*>(&device);
    return sdl ? sdl->Window() : nullptr;
}

// The display holding a point, or -1.
int DisplayAt(int x, int y) {
    // On failure SDL returns a negative count, so the loop does not run and the answer is -1.
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        // The right and bottom edges are left out: with two displays 1920 wide side by side, x =
        // 1920 belongs to the second alone.
        if (x >= bounds.x && x < bounds.x + bounds.w && y >= bounds.y && y < bounds.y + bounds.h) return i;
    }
    return -1;
}

}  // namespace

std::optional<WindowPlacement> GetWindowPlacement(const RenderDevice& device) {
    SDL_Window* window = WindowOf(device);
    if (!window) return std::nullopt;
    WindowPlacement p;
    SDL_GetWindowPosition(window, &p.x, &p.y);
    SDL_GetWindowSize(window, &p.width, &p.height);
    // The desktop kind of full screen contains this bit too, so both kinds count.
    p.fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    return p;
}

bool PlaceWindow(RenderDevice& device, const WindowPlacement& p) {
    SDL_Window* window = WindowOf(device);
    if (!window || p.width < 64 || p.height < 64) return false;
    // The centre decides, so a window partly off the edge keeps its place: x = -500 with width
    // 1200 has its centre at 100.
    const int display = DisplayAt(p.x + p.width / 2, p.y + p.height / 2);
    if (display < 0) {
        LogInfo("window: the place it had (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                ") is on no display now; opening it centred");
    }
    int width = p.width, height = p.height;
    SDL_Rect usable;
    // With no display found, display 0 sets the size limit. If its bounds cannot be had, the
    // requested size stands.
    if (SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w);
        height = std::min(height, usable.h);
    }
    // The size goes first because centring works from the size the window has at that moment.
    SDL_SetWindowSize(window, width, height);
    if (display >= 0)
        SDL_SetWindowPosition(window, p.x, p.y);
    else
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    // Through the device, which keeps its own note of the state for F11.
    if (p.fullscreen != fullscreen) device.ToggleFullscreen();
    return true;
}

}  // namespace velk

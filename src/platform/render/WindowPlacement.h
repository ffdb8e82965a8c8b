// Where the window is on the desktop, so a game can open next time where the player left it.
#pragma once

#include <optional>

namespace velk {

class RenderDevice;

struct WindowPlacement {
    int x = 0, y = 0;           // top-left corner, desktop pixels
    int width = 0, height = 0;  // client area, desktop pixels
    bool fullscreen = false;
};

// The window's place now; nullopt for a device without a window. In full screen x, y, width and
// height are those of the screen, not of the window it will go back to.
std::optional<WindowPlacement> GetWindowPlacement(const RenderDevice& device);

// Puts the window at `p` if that still lies on one of the displays (its centre on a display); a
// place on none keeps the window centred, and a size larger than the display shrinks to fit its
// usable area. False, with nothing changed, for a device without a window or a size below 64.
bool PlaceWindow(RenderDevice& device, const WindowPlacement& p);

}  // namespace velk

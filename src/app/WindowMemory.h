// The window's size, place and full-screen state kept in the stored integer settings between runs.
#pragma once

#include <optional>

#include "platform/render/WindowPlacement.h"

namespace velk {

class AppServices;

// The place stored by the last run; nullopt when there is none or it is not a sane one (logged).
std::optional<WindowPlacement> StoredWindowPlacement(const AppServices& services);
// Keeps `windowed` (the window's last place out of full screen) and whether it is in full screen.
void RememberWindow(AppServices& services, const WindowPlacement& windowed, bool fullscreen);

}  // namespace velk

// Storing and restoring the window's place under the "window.*" integer settings.
#include "app/WindowMemory.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/services/AppServices.h"

namespace velk {
namespace {
constexpr const char* kX = "window.x";
constexpr const char* kY = "window.y";
constexpr const char* kWidth = "window.width";
constexpr const char* kHeight = "window.height";
constexpr const char* kFullscreen = "window.fullscreen";
// Limits the width and height, and also how far x and y may lie from zero in either direction.
constexpr int kLargest = 16384;
}  // namespace

std::optional<WindowPlacement> StoredWindowPlacement(const AppServices& services) {
    // Width and height decide whether a place was stored at all; a missing x, y or full-screen
    // value just falls back to 0.
    if (!services.HasKey(kWidth) || !services.HasKey(kHeight)) return std::nullopt;
    WindowPlacement p;
    p.x = services.GetInt(kX, 0);
    p.y = services.GetInt(kY, 0);
    p.width = services.GetInt(kWidth, 0);
    p.height = services.GetInt(kHeight, 0);
    p.fullscreen = services.GetInt(kFullscreen, 0) != 0;
    // Both ends are accepted: a width of 64 passes and 63 does not. Negative x and y are allowed,
    // since a monitor left of or above the main one has such coordinates.
    if (p.width < 64 || p.height < 64 || p.width > kLargest || p.height > kLargest || p.x < -kLargest ||
        p.x > kLargest || p.y < -kLargest || p.y > kLargest) {
        LogWarning("window: the stored place " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                   " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                   ") is not a window's; opening at the default");
        return std::nullopt;
    }
    return p;
}

// The full-screen state comes from the separate argument; the flag inside `windowed` is not read.
void RememberWindow(AppServices& services, const WindowPlacement& windowed, bool fullscreen) {
    const std::pair<const char*, int> values[] = {{kX, windowed.x},
                                                  {kY, windowed.y},
                                                  {kWidth, windowed.width},
                                                  {kHeight, windowed.height},
                                                  {kFullscreen, fullscreen ? 1 : 0}};
    // Only what changed is written: each write saves the settings file.
    for (const auto& [key, value] : values) {
        // The HasKey test matters for zeros: GetInt answers 0 for a missing key, so a first x of 0
        // would otherwise look unchanged and never be stored.
        if (!services.HasKey(key) || services.GetInt(key, 0) != value) services.SetInt(key, value);
    }
}

}  // namespace velk

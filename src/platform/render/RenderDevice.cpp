// The drawing device's factories and what every back end shares.
#include "platform/render/RenderDevice.h"

#include <algorithm>
#include <atomic>

#include "platform/core/Log.h"
#include "platform/render/NullRenderDevice.h"
#include "platform/render/SdlRenderDevice.h"

namespace velk {
namespace {
// Counting starts at 1, so no device gets serial 0; the atomic increment keeps serials distinct
// even when devices are constructed on different threads.
std::atomic<uint64_t> g_nextSerial{1};
}

RenderDevice::RenderDevice() : m_serial(g_nextSerial.fetch_add(1)) {}

// Both limits are inclusive: 1x8192 passes, while 0x64 and 8193x64 are logged and refused.
bool RenderDevice::CheckTextureSize(int w, int h) {
    if (w > 0 && h > 0 && w <= kMaxTextureSide && h <= kMaxTextureSide) return true;
    LogError("render: texture size " + std::to_string(w) + "x" + std::to_string(h) +
             " is not between 1 and " + std::to_string(kMaxTextureSide) + " on each side");
    return false;
}

std::unique_ptr<RenderDevice> RenderDevice::CreateWindow(int width, int height, const std::string& title) {
    return SdlRenderDevice::OpenWindow(width, height, title);
}

std::unique_ptr<RenderDevice> RenderDevice::CreateOffscreen(int width, int height, float density) {
    return SdlRenderDevice::OpenOffscreen(width, height, density);
}

std::unique_ptr<RenderDevice> RenderDevice::CreateNull(int width, int height) {
    // A bad size is corrected here instead of refused, so callers get a device where the other two
    // factories may return null.
    if (width <= 0 || height <= 0) {
        // Logged before the sides are changed, so the message shows the size that was asked for.
        LogError("render: null device size " + std::to_string(width) + "x" + std::to_string(height) +
                 " must be positive; using 1x1");
        width = std::max(width, 1);
        height = std::max(height, 1);
    }
    return std::make_unique<NullRenderDevice>(width, height);
}

}  // namespace velk

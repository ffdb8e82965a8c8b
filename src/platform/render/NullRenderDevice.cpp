// The drawing device that draws nothing.
#include "platform/render/NullRenderDevice.h"

#include "platform/core/Log.h"

namespace velk {

// Hands out texture ids and counts draw calls without making a pixel. The texture table remembers
// sizes, so TextureSize answers as it would on a drawing device. BeginFrame zeroes the counters,
// the draw methods bump them whatever their arguments, and EndFrame publishes them through
// FinishStats.
NullRenderDevice::NullRenderDevice(int width, int height) : m_width(width), m_height(height) {}

TextureId NullRenderDevice::CreateTexture(int w, int h, const uint32_t*, bool repeat) {
    // A bad size yields the empty id before the table is touched, so no slot is used up.
    if (!CheckTextureSize(w, h)) return {};
    return m_textures.Add({w, h, repeat});
}

void NullRenderDevice::DestroyTexture(TextureId texture) { m_textures.Remove(texture); }

bool NullRenderDevice::TextureSize(TextureId texture, int* w, int* h) const {
    const TextureInfo* info = m_textures.Find(texture);
    if (!info) return false;
    if (w) *w = info->width;
    if (h) *h = info->height;
    return true;
}

void NullRenderDevice::BeginFrame(Color) { m_currentStats = {}; }
void NullRenderDevice::Draw(const SpriteDraw&) { ++m_currentStats.sprites; }
void NullRenderDevice::DrawPolyline(const float*, int, float, Color, TextureId, float, float) {
    ++m_currentStats.polylines;
}
void NullRenderDevice::DrawGeometry(TextureId, const Vertex*, int, const int*, int, BlendMode) {
    ++m_currentStats.geometries;
}
void NullRenderDevice::SetClip(std::optional<ClipRect>) {}
void NullRenderDevice::EndFrame() { FinishStats(); }

bool NullRenderDevice::SaveScreenshot(const std::string& path) {
    LogWarning("render: the null device draws no pixels, no screenshot written to " + path);
    return false;
}

bool NullRenderDevice::ReadPixel(int, int, Color*) {
    // The flag keeps a caller that polls pixels from logging on every call; the result stays
    // false.
    if (!m_warnedNoPixels) {
        LogWarning("render: the null device draws no pixels; ReadPixel always fails on it");
        m_warnedNoPixels = true;
    }
    return false;
}

}  // namespace velk

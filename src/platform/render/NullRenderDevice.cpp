// The drawing device that draws nothing.
#include "platform/render/NullRenderDevice.h"

#include "platform/core/Log.h"

namespace velk {

NullRenderDevice::NullRenderDevice(int width, int height) : width_(width), height_(height) {}

TextureId NullRenderDevice::CreateTexture(int w, int h, const uint32_t*, bool repeat) {
    if (!CheckTextureSize(w, h)) return {};
    return textures_.Add({w, h, repeat});
}

void NullRenderDevice::DestroyTexture(TextureId texture) { textures_.Remove(texture); }

bool NullRenderDevice::TextureSize(TextureId texture, int* w, int* h) const {
    const TextureInfo* info = textures_.Find(texture);
    if (!info) return false;
    if (w) *w = info->width;
    if (h) *h = info->height;
    return true;
}

void NullRenderDevice::BeginFrame(Color) { currentStats_ = {}; }
void NullRenderDevice::Draw(const SpriteDraw&) { ++currentStats_.sprites; }
void NullRenderDevice::DrawPolyline(const float*, int, float, Color, TextureId, float, float) {
    ++currentStats_.polylines;
}
void NullRenderDevice::DrawGeometry(TextureId, const Vertex*, int, const int*, int, BlendMode) {
    ++currentStats_.geometries;
}
void NullRenderDevice::SetClip(std::optional<ClipRect>) {}
void NullRenderDevice::EndFrame() { FinishStats(); }

bool NullRenderDevice::SaveScreenshot(const std::string& path) {
    LogWarning("render: the null device draws no pixels, no screenshot written to " + path);
    return false;
}

bool NullRenderDevice::ReadPixel(int, int, Color*) {
    if (!warnedNoPixels_) {
        LogWarning("render: the null device draws no pixels; ReadPixel always fails on it");
        warnedNoPixels_ = true;
    }
    return false;
}

}  // namespace velk

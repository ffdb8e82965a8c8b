// The drawing device that draws nothing: headless runs and the speed baseline.
#pragma once

#include "platform/render/RenderDevice.h"
#include "platform/render/TextureTable.h"

namespace velk {

// Stands in for a real device where no picture is needed, keeping the rest of the contract: a
// fixed size, texture ids that die when destroyed, and draw counts per frame. Callers can test
// DrawsPixels to skip making pixels, and reading back or saving a screenshot reports failure.
class NullRenderDevice final : public RenderDevice {
public:
    NullRenderDevice(int width, int height);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    float PixelDensity() const override { return 1.0f; }
    bool DrawsPixels() const override { return false; }

    TextureId CreateTexture(int w, int h, const uint32_t* rgbaPixels, bool repeat) override;
    void DestroyTexture(TextureId texture) override;
    bool TextureSize(TextureId texture, int* w, int* h) const override;

    void BeginFrame(Color clear) override;
    void Draw(const SpriteDraw& sprite) override;
    void DrawPolyline(const float* xy, int pointCount, float widthPx, Color color, TextureId dashTexture,
                      float uvOffset, float uvScale) override;
    void DrawGeometry(TextureId texture, const Vertex* vertices, int vertexCount, const int* indices,
                      int indexCount, BlendMode blend) override;
    void SetClip(std::optional<ClipRect> clip) override;
    void EndFrame() override;

    bool SaveScreenshot(const std::string& path) override;
    bool ReadPixel(int x, int y, Color* out) override;
    void ToggleFullscreen() override {}

private:
    int m_width;
    int m_height;
    // Holds sizes and the repeat flag; the pixels passed to CreateTexture are not kept.
    TextureTable m_textures;
    // Set by the first ReadPixel, which logs once per device.
    bool m_warnedNoPixels = false;
};

}  // namespace velk

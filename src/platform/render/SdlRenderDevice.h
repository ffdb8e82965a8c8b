// The drawing device on SDL's renderer: a letterboxed window, or SDL's software renderer on a surface
// for headless runs and screenshots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/RenderDevice.h"
#include "platform/render/TextureTable.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace velk {

class SdlRenderDevice final : public RenderDevice {
public:
    static std::unique_ptr<SdlRenderDevice> OpenWindow(int width, int height, const std::string& title);
    static std::unique_ptr<SdlRenderDevice> OpenOffscreen(int width, int height);
    ~SdlRenderDevice() override;
    // The window, for placing it (WindowPlacement.h); null offscreen.
    SDL_Window* Window() const { return window_; }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    float PixelDensity() const override { return scaleX_; }
    bool DrawsPixels() const override { return true; }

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
    void ToggleFullscreen() override;

    // One corner as SDL_RenderGeometryRaw reads it (position, colour bytes, texture coordinates).
    struct PackedVertex {
        float x, y;
        uint8_t r, g, b, a;
        float u, v;
    };

private:
    SdlRenderDevice(int width, int height);
    // Window: (re)makes the frame texture at the window's current density. False when there is none.
    bool EnsureFrameTarget();
    // The SDL texture of a live id, null (logged once) for a dead one.
    SDL_Texture* Lookup(TextureId id, const TextureInfo** info);
    bool CanDraw();
    void PushVertex(float x, float y, uint32_t rgba, float u, float v);
    void PushQuadIndices();
    // Sends the scratch vertices and indices as one draw and empties them.
    void Submit(SDL_Texture* texture, BlendMode blend);
    // Draws them and keeps them, for passes that redraw the same pieces.
    void SubmitKeep(SDL_Texture* texture, BlendMode blend);
    void WarnOnce(bool* flag, std::string_view text);
    // Reads the last finished frame into `pixels` (PackRGBA values); false on failure.
    bool ReadFrame(std::vector<uint32_t>* pixels, int* w, int* h);

    int width_;
    int height_;
    float scaleX_ = 1.0f;  // frame pixels per logical pixel
    float scaleY_ = 1.0f;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen target
    SDL_Texture* frame_ = nullptr;    // window: the frame is drawn here, then copied letterboxed
    int frameW_ = 0, frameH_ = 0;
    bool ownsVideo_ = false;
    bool fullscreen_ = false;
    bool inFrame_ = false;
    bool clipEmpty_ = false;

    TextureTable table_;
    std::vector<SDL_Texture*> textures_;  // per slot of table_

    // Scratch buffers reused by every draw, so steady drawing allocates nothing.
    std::vector<PackedVertex> verts_;
    std::vector<int> indices_;
    std::vector<float> points_;
    std::vector<float> breaksX_, breaksY_;

    bool warnedDead_ = false, warnedBadInput_ = false, warnedTiles_ = false, warnedOutsideFrame_ = false;
    bool warnedSdl_ = false;
};

}  // namespace velk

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
    static std::unique_ptr<SdlRenderDevice> OpenOffscreen(int width, int height, float density = 1.0f);
    ~SdlRenderDevice() override;
    // The window, for placing it (WindowPlacement.h); null offscreen.
    SDL_Window* Window() const { return m_window; }

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    float PixelDensity() const override { return m_scaleX; }
    // The window (none for an offscreen device), for the window's own tests.
    SDL_Window* window() const { return m_window; }
    bool fullscreen() const { return m_fullscreen; }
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

    int m_width;
    int m_height;
    float m_scaleX = 1.0f;  // frame pixels per logical pixel
    float m_scaleY = 1.0f;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr;  // offscreen target
    SDL_Texture* m_frame = nullptr;    // window: the frame is drawn here, then copied letterboxed
    int m_frameW = 0, m_frameH = 0;
    bool m_ownsVideo = false;
    bool m_fullscreen = false;
    int m_windowedX = 0, m_windowedY = 0, m_windowedW = 0, m_windowedH = 0;  // restored on leaving full screen
    bool m_inFrame = false;
    bool m_clipEmpty = false;

    TextureTable m_table;
    std::vector<SDL_Texture*> m_textures;  // per slot of m_table

    // Scratch buffers reused by every draw, so steady drawing allocates nothing.
    std::vector<PackedVertex> m_verts;
    std::vector<int> m_indices;
    std::vector<float> m_points;
    std::vector<float> m_breaksX, m_breaksY;

    bool m_warnedDead = false, m_warnedBadInput = false, m_warnedTiles = false, m_warnedOutsideFrame = false;
    bool m_warnedSdl = false;
};

}  // namespace velk

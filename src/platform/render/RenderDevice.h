// The drawing device: textured quads, thick lines and raw triangles in output pixels, with a window,
// an offscreen and a null back end behind one interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/render/Color.h"

namespace velk {

// A texture of one device. Zero index means none; a destroyed texture's id stays dead because its
// slot's generation moves on when the slot is reused.
struct TextureId {
    uint32_t index = 0;
    uint16_t generation = 0;

    explicit operator bool() const { return index != 0; }
    friend bool operator==(const TextureId&, const TextureId&) = default;
};

enum class BlendMode {
    Alpha,     // straight alpha: dst = src * a + dst * (1 - a)
    Additive,  // dst = dst + src * a
};

// One textured quad. All positions and sizes are output pixels: origin top-left, y down.
struct SpriteDraw {
    TextureId texture;  // none: a solid quad in the tint colour
    float cx = 0, cy = 0;
    float width = 0, height = 0;
    float angleDegrees = 0;  // counter-clockwise as seen on screen
    Color tint;
    BlendMode blend = BlendMode::Alpha;
    // 0 draws plain. Above 0 an additive pass of the same texture, in the tint lifted half way to white,
    // brightens the quad: its strength is glow (glow 1 adds the whole lifted colour); values above 1 add
    // further passes, up to 4 in all.
    float glow = 0;
    // Texture coordinate = quad coordinate (0..1 across, 0..1 down) * scale + offset. A texture made
    // with repeat tiles outside 0..1; any other texture stretches its edge pixels.
    float uvScaleX = 1, uvScaleY = 1, uvOffsetX = 0, uvOffsetY = 0;
};

// One corner of DrawGeometry: position in output pixels, colour multiplied into the texture, and
// texture coordinates, which are clamped to 0..1 (geometry does not tile).
struct Vertex {
    float x = 0, y = 0;
    float r = 1, g = 1, b = 1, a = 1;
    float u = 0, v = 0;
};

struct ClipRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// What the last finished frame asked for; the null device counts too, so headless tests can see drawing.
struct DrawStats {
    int sprites = 0;
    int polylines = 0;
    int geometries = 0;
};

class RenderDevice {
public:
    // A resizable window showing the logical width x height frame letterboxed; mouse events of SDL then
    // arrive in logical pixels. Null (logged) when no window or renderer can be made.
    static std::unique_ptr<RenderDevice> CreateWindow(int width, int height, const std::string& title);
    // Draws into memory with SDL's software renderer; needs no video driver. Null (logged) on failure.
    // `density`: pixels per logical pixel, as a window's may be (a replay of a window's run).
    static std::unique_ptr<RenderDevice> CreateOffscreen(int width, int height, float density = 1.0f);
    // Draws nothing: the speed baseline. Textures still get ids and sizes.
    static std::unique_ptr<RenderDevice> CreateNull(int width, int height);

    RenderDevice();
    virtual ~RenderDevice() = default;
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // Logical output size in pixels: every drawing position is in these.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Window pixels per logical pixel, for making textures at the window's density. 1 offscreen.
    virtual float PixelDensity() const = 0;
    // False for the null device: callers may skip making pixels nobody will see.
    virtual bool DrawsPixels() const = 0;

    // rgbaPixels holds w * h values packed as PackRGBA (R lowest byte), rows top to bottom, straight
    // alpha; null makes a transparent texture. None (logged) for a bad size.
    virtual TextureId CreateTexture(int w, int h, const uint32_t* rgbaPixels, bool repeat) = 0;
    // Frees the texture; its id and every copy of it are dead from now on. A dead id is ignored.
    virtual void DestroyTexture(TextureId texture) = 0;
    // False for a dead or unknown id.
    virtual bool TextureSize(TextureId texture, int* w, int* h) const = 0;

    // Starts a frame cleared to `clear`; the clip is reset to none.
    virtual void BeginFrame(Color clear) = 0;
    virtual void Draw(const SpriteDraw& sprite) = 0;
    // A line strip of xy pairs, widthPx thick, mitred at the joints. With a dash texture its texture
    // coordinate along the line is (distance / length) * uvScale + uvOffset, across it 0 (left of the
    // travel direction) to 1; uvScale 0 repeats the texture at its own aspect for this width.
    virtual void DrawPolyline(const float* xy, int pointCount, float widthPx, Color color,
                              TextureId dashTexture = {}, float uvOffset = 0, float uvScale = 0) = 0;
    // Indexed triangles (three indices each); no texture draws the vertex colours alone.
    virtual void DrawGeometry(TextureId texture, const Vertex* vertices, int vertexCount, const int* indices,
                              int indexCount, BlendMode blend = BlendMode::Alpha) = 0;
    // Limits drawing to a rectangle of logical pixels; nullopt draws everywhere.
    virtual void SetClip(std::optional<ClipRect> clip) = 0;
    // Finishes the frame and shows it (window) or keeps it (offscreen).
    virtual void EndFrame() = 0;

    // Writes the last finished frame as PNG (atomically). Call between EndFrame and the next BeginFrame;
    // the null device has no pixels and returns false.
    virtual bool SaveScreenshot(const std::string& path) = 0;
    // The colour at a logical pixel of the last finished frame; false off the frame or without pixels.
    virtual bool ReadPixel(int x, int y, Color* out) = 0;
    virtual void ToggleFullscreen() = 0;

    const DrawStats& LastFrameStats() const { return m_lastStats; }
    // Distinct for every device made in this process: caches of textures tell devices apart with it.
    uint64_t Serial() const { return m_serial; }

    // Largest texture side any back end accepts.
    static constexpr int kMaxTextureSide = 8192;

protected:
    // Logs and returns false for a size no back end can hold.
    static bool CheckTextureSize(int w, int h);

    // Back ends count into m_currentStats and call FinishStats at EndFrame.
    DrawStats m_currentStats;
    void FinishStats() {
        m_lastStats = m_currentStats;
        m_currentStats = {};
    }

private:
    DrawStats m_lastStats;
    uint64_t m_serial;
};

}  // namespace velk

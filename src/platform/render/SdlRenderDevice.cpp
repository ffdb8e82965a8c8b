// The drawing device on SDL's renderer. Everything is drawn as indexed triangles through
// SDL_RenderGeometryRaw; SDL cannot wrap texture coordinates, so tiling is done here by cutting quads
// at tile edges.
#include "platform/render/SdlRenderDevice.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

// Draws sprites, polylines and raw triangles by filling shared vertex and index buffers in logical
// pixels, scaling them to frame pixels and handing them to SDL in one call per pass. A device
// draws either into a memory surface or into a frame texture that EndFrame letterboxes into the
// window. Drawing takes effect only between BeginFrame and EndFrame. Texture ids are resolved
// through a table whose slots run parallel to the array of SDL textures. The buffers and break
// lists are reused between draws, so each draw has to leave the vertex and index buffers empty.
static_assert(sizeof(SDL_Color) == 4, "PackedVertex hands SDL its colour bytes as an SDL_Color");

// A quad or line is cut into at most this many tiles per axis; beyond it the texture is stretched once
// instead (logged), so a wild scale cannot stall a frame.
constexpr int kMaxTiles = 1024;
// Glow passes beyond the plain one.
constexpr float kMaxGlow = 3.0f;
// Sharp joints would make mitres run off to infinity; past this multiple of the half width they are cut.
constexpr float kMiterLimit = 4.0f;

constexpr float kPi = 3.14159265358979f;

// Written as "greater than" tests so that NaN fails the first one and comes out as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

bool Finite(float v) { return std::isfinite(v); }

// Parameter values t in [0, 1] at which u = offset + scale * t crosses a tile edge, with 0 and 1 at the
// ends, ascending. Repeating textures break at every integer, clamped ones at 0 and 1 only. False when
// there would be more than kMaxTiles pieces.
bool TileBreaks(double scale, double offset, bool repeat, std::vector<float>* out) {
    // With scale 2.5 and offset 0.25 a repeating texture runs from 0.25 to 2.75, so the tile edges
    // 1 and 2 are crossed at t = 0.3 and 0.7 and the result is 0, 0.3, 0.7, 1.
    out->clear();
    out->push_back(0.0f);
    if (scale != 0.0) {
        const double lo = std::min(offset, offset + scale);
        const double hi = std::max(offset, offset + scale);
        if (repeat) {
            // First and last are the integers strictly inside (lo, hi). An edge that falls exactly
            // on an end adds no break, because 0 and 1 are already in the list.
            const double first = std::floor(lo) + 1.0;
            const double last = std::ceil(hi) - 1.0;
            // On this return the list holds only the leading 0, so the caller has to replace it
            // before use.
            if (last - first + 1.0 > kMaxTiles) return false;
            for (double k = first; k <= last; k += 1.0) out->push_back(float((k - offset) / scale));
        } else {
            // With scale 2 and offset -0.5 a clamped texture covers only the middle half: the
            // breaks are 0.25 and 0.75, and the pieces outside them show the edge texels.
            for (double k : {0.0, 1.0}) {
                if (lo < k && k < hi) out->push_back(float((k - offset) / scale));
            }
        }
    }
    out->push_back(1.0f);
    // A negative scale, which mirrors the texture, produces the crossings in descending t, so they
    // have to be sorted before near-duplicates can be dropped.
    std::sort(out->begin(), out->end());
    // Drop slivers left by rounding at the ends.
    out->erase(std::unique(out->begin(), out->end(), [](float a, float b) { return b - a < 1e-6f; }),
               out->end());
    if (out->size() < 2) out->assign({0.0f, 1.0f});
    return true;
}

// Texture coordinates of the piece between break values ta and tb, for a texture `size` texels across.
void PieceCoords(double scale, double offset, bool repeat, int size, float ta, float tb, float* ua,
                 float* ub) {
    double a = offset + scale * ta;
    double b = offset + scale * tb;
    if (repeat) {
        // The tile number is taken at the middle of the piece because its ends lie on tile edges.
        // For a piece from 1 to 2 the middle 1.5 gives tile 1 and coordinates 0 to 1; flooring
        // each end separately would turn the 2 into 0 and collapse the piece.
        const double tile = std::floor(offset + scale * (0.5 * (double(ta) + double(tb))));
        a -= tile;
        b -= tile;
    }
    *ua = Clamp01(float(a));
    *ub = Clamp01(float(b));
    // A piece wholly past an edge of a clamped texture stretches that edge's texels. It is given the
    // edge texel's width rather than a single coordinate: SDL turns axis-aligned quads into copies of
    // a source rectangle, and an empty one would not show the edge.
    if (!repeat && *ua == *ub) {
        // For a texture 64 texels across this is 1/64, so a piece before the start samples 0 to
        // 1/64 and a piece past the end samples 63/64 to 1.
        const float texel = 1.0f / float(std::max(size, 1));
        if (*ua <= 0.0f) {
            *ua = 0.0f;
            *ub = texel;
        } else {
            *ua = 1.0f - texel;
            *ub = 1.0f;
        }
    }
}

// Scrolling offsets grow without bound (game time * speed); only the fraction matters when tiling, and
// keeping it small keeps float precision after hours of play.
double WrapOffset(double offset, bool repeat) { return repeat ? offset - std::floor(offset) : offset; }

SDL_BlendMode ToSdl(BlendMode blend) {
    return blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// An SDL_RWops that appends to a byte vector, so a PNG can be written atomically by our own file helper.
struct ByteSink {
    // The vector belongs to the caller and must outlive the stream; pos is the next write position
    // and may lie past the end after a seek.
    std::vector<uint8_t>* bytes;
    size_t pos;
};
// SDL passes only the SDL_RWops to the callbacks, so the sink travels in its user data pointer,
// which SaveScreenshot sets before the stream is used.
ByteSink* SinkOf(SDL_RWops* rw) { return static_cast<ByteSink*>(rw->hidden.unknown.data1); }
Sint64 SinkSize(SDL_RWops* rw) { return Sint64(SinkOf(rw)->bytes->size()); }
// Seeking past the end is accepted and does not grow the vector; the next write does. A target
// before the start returns SDL_SetError's -1 and leaves the position alone.
Sint64 SinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    ByteSink* s = SinkOf(rw);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? Sint64(s->pos)
                                          : Sint64(s->bytes->size());
    Sint64 target = base + offset;
    if (target < 0) return SDL_SetError("seek before start");
    s->pos = size_t(target);
    return target;
}
// The sink is write-only, so a read reports that no objects were read.
size_t SinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t SinkWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t num) {
    ByteSink* s = SinkOf(rw);
    const size_t n = size * num;
    // The vector grows only when the write reaches past its end, so writing after a seek back
    // overwrites bytes in place. A gap left by a seek past the end is filled with zeros by resize.
    if (s->pos + n > s->bytes->size()) s->bytes->resize(s->pos + n);
    std::memcpy(s->bytes->data() + s->pos, ptr, n);
    s->pos += n;
    return num;
}
// Frees only the stream object. The bytes stay with the caller, who reads them after the stream is
// closed.
int SinkClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

SdlRenderDevice::SdlRenderDevice(int width, int height) : m_width(width), m_height(height) {}

// Width and height are logical pixels; the surface itself has density times as many on each axis.
// On a failure the unique_ptr destroys the half-built device, whose destructor skips whatever was
// not created.
std::unique_ptr<SdlRenderDevice> SdlRenderDevice::OpenOffscreen(int width, int height, float density) {
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        LogError("render: offscreen size " + std::to_string(width) + "x" + std::to_string(height) +
                 " is not between 1 and " + std::to_string(kMaxTextureSide));
        return nullptr;
    }
    std::unique_ptr<SdlRenderDevice> device(new SdlRenderDevice(width, height));
    // The frame's pixels as a window of this density has them, so the art is painted the same.
    if (!(density >= 0.125f && density <= 4.0f)) density = 1.0f;
    const int w = std::clamp(int(std::lround(width * density)), 1, kMaxTextureSide);
    const int h = std::clamp(int(std::lround(height * density)), 1, kMaxTextureSide);
    // The scale comes from the rounded surface size, not from density, so the logical width lands
    // exactly on the surface's edge. A width of 333 at density 0.5 gives 167 pixels and a scale of
    // 167/333.
    device->m_scaleX = float(w) / float(width);
    device->m_scaleY = float(h) / float(height);
    device->m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!device->m_surface) {
        LogError(std::string("render: cannot make the offscreen surface: ") + SDL_GetError());
        return nullptr;
    }
    // The software renderer writes straight into the surface's memory, so the surface has to
    // outlive it, and readers of that memory must flush the renderer first.
    device->m_renderer = SDL_CreateSoftwareRenderer(device->m_surface);
    if (!device->m_renderer) {
        LogError(std::string("render: cannot make the software renderer: ") + SDL_GetError());
        return nullptr;
    }
    return device;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::OpenWindow(int width, int height,
                                                             const std::string& title) {
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        LogError("render: window size " + std::to_string(width) + "x" + std::to_string(height) +
                 " is not between 1 and " + std::to_string(kMaxTextureSide));
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogError(std::string("render: cannot start SDL video: ") + SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlRenderDevice> device(new SdlRenderDevice(width, height));
    // Set as soon as the device exists, so that each failing return below also shuts down the
    // video subsystem through the destructor.
    device->m_ownsVideo = true;

    // Portrait frames are taller than most desktops: shrink the first window to fit the screen.
    int windowW = width, windowH = height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The 1.0 keeps the window from being enlarged. For a 720x1280 frame and a usable area of
        // 1920x1000 the height decides: 900/1280 = 0.703, which gives a window of 506x900. Only
        // the window shrinks; the logical size stays as asked.
        const double fit = std::min({1.0, 0.9 * usable.w / width, 0.9 * usable.h / height});
        windowW = std::max(1, int(width * fit));
        windowH = std::max(1, int(height * fit));
    }
    device->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        windowW, windowH, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!device->m_window) {
        LogError(std::string("render: cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    // Render target support is requested here and in the fallback because a window's frame is
    // drawn into a texture first and copied to the window in EndFrame.
    device->m_renderer =
        SDL_CreateRenderer(device->m_window, -1,
                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!device->m_renderer) {
        LogInfo(std::string("render: no accelerated renderer (") + SDL_GetError() + "), using software");
        device->m_renderer =
            SDL_CreateRenderer(device->m_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!device->m_renderer) {
        LogError(std::string("render: cannot make a renderer for the window: ") + SDL_GetError());
        return nullptr;
    }
    // Letterboxing and the mapping of mouse events to logical pixels both come from the logical size.
    SDL_RenderSetLogicalSize(device->m_renderer, width, height);
    // Creates the first frame texture and sets the scale from logical to frame pixels. Without
    // that texture there is nothing to draw into, so opening fails.
    if (!device->EnsureFrameTarget()) return nullptr;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(device->m_renderer, &info) == 0) {
        LogInfo(std::string("render: window ") + std::to_string(windowW) + "x" + std::to_string(windowH) +
                " on " + info.name + ", frame " + std::to_string(device->m_frameW) + "x" +
                std::to_string(device->m_frameH));
    }
    return device;
}

// The order matters: textures go before the renderer, which would destroy them itself and leave
// these pointers dangling; the renderer goes before the window or surface it draws to; the video
// subsystem goes last.
SdlRenderDevice::~SdlRenderDevice() {
    for (SDL_Texture* texture : m_textures) {
        if (texture) SDL_DestroyTexture(texture);
    }
    if (m_frame) SDL_DestroyTexture(m_frame);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Matches the frame texture to the window's current pixel size and returns whether there is
// something to draw into. It is cheap when nothing changed, so BeginFrame can call it for each
// frame.
bool SdlRenderDevice::EnsureFrameTarget() {
    if (!m_window) return true;
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
        return m_frame != nullptr;  // minimised: keep drawing at the old density
    }
    // The smaller ratio makes the whole picture fit. For a 720x1280 frame in an output of
    // 1080x2400 the ratios are 1.5 and 1.875, so the texture becomes 1080x1920 and the rest of the
    // window is left to the letterbox bars.
    float density = std::min(float(outW) / float(m_width), float(outH) / float(m_height));
    density = std::clamp(density, 0.125f, 4.0f);
    const int w = std::clamp(int(std::lround(m_width * density)), 1, kMaxTextureSide);
    const int h = std::clamp(int(std::lround(m_height * density)), 1, kMaxTextureSide);
    if (m_frame && w == m_frameW && h == m_frameH) return true;
    // The new texture is made before the old one is released, so if this fails the old frame and
    // its matching scale stay in use.
    SDL_Texture* frame =
        SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!frame) {
        LogError(std::string("render: cannot make the frame texture: ") + SDL_GetError());
        return m_frame != nullptr;
    }
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_frame = frame;
    m_frameW = w;
    m_frameH = h;
    // The scales change together with the texture, since PushVertex, SetClip and ReadPixel use
    // them to find positions in it.
    m_scaleX = float(w) / float(m_width);
    m_scaleY = float(h) / float(m_height);
    return true;
}

// One flag can cover several messages: sprites, polylines and geometry share m_warnedBadInput, so
// only the first bad input of the three is logged. Some callers test the flag themselves first, to
// avoid building the text on each draw.
void SdlRenderDevice::WarnOnce(bool* flag, std::string_view text) {
    if (*flag) return;
    *flag = true;
    LogError("render: " + std::string(text) + " (further cases not logged)");
}

// Pixels are tightly packed rows of w values with red in the lowest byte. Null pixels give a fully
// transparent texture. A size, creation or fill failure returns an empty id and leaves no entry in
// the table.
TextureId SdlRenderDevice::CreateTexture(int w, int h, const uint32_t* rgbaPixels, bool repeat) {
    if (!CheckTextureSize(w, h)) return {};
    SDL_Texture* texture =
        SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) {
        LogError(std::string("render: cannot make a ") + std::to_string(w) + "x" + std::to_string(h) +
                 " texture: " + SDL_GetError());
        return {};
    }
    int status;
    if (rgbaPixels) {
        status = SDL_UpdateTexture(texture, nullptr, rgbaPixels, w * 4);
    } else {
        // SDL does not promise the contents of a new texture, so it is cleared explicitly.
        std::vector<uint32_t> clear(size_t(w) * size_t(h), 0u);
        status = SDL_UpdateTexture(texture, nullptr, clear.data(), w * 4);
    }
    if (status != 0) {
        LogError(std::string("render: cannot fill a texture: ") + SDL_GetError());
        SDL_DestroyTexture(texture);
        return {};
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    const TextureId id = m_table.Add({w, h, repeat});
    // Keeps the array as long as the table, so that one slot number finds both the size record and
    // the SDL texture. Ids count from 1, hence the index - 1 below.
    if (int(m_textures.size()) < m_table.SlotCount()) m_textures.resize(size_t(m_table.SlotCount()), nullptr);
    m_textures[size_t(id.index - 1)] = texture;
    return id;
}

// An id that no longer resolves is ignored, so destroying a texture twice does nothing the second
// time. The slot is looked up before the table drops the id, because it is needed to reach the SDL
// texture.
void SdlRenderDevice::DestroyTexture(TextureId texture) {
    const int slot = m_table.SlotOf(texture);
    if (slot < 0) return;
    SDL_DestroyTexture(m_textures[size_t(slot)]);
    m_textures[size_t(slot)] = nullptr;
    m_table.Remove(texture);
}

bool SdlRenderDevice::TextureSize(TextureId texture, int* w, int* h) const {
    const TextureInfo* info = m_table.Find(texture);
    if (!info) return false;
    if (w) *w = info->width;
    if (h) *h = info->height;
    return true;
}

// Writes *info only on success, so callers test the returned texture before they read it. Draws
// given a dead id are skipped instead of being drawn untextured.
SDL_Texture* SdlRenderDevice::Lookup(TextureId id, const TextureInfo** info) {
    const int slot = m_table.SlotOf(id);
    if (slot < 0) {
        if (!m_warnedDead)
            WarnOnce(&m_warnedDead, "drawing with a destroyed or unknown texture id " +
                                        std::to_string(id.index) + "/" + std::to_string(id.generation) +
                                        ": keep the id its CreateTexture returned");
        return nullptr;
    }
    *info = m_table.Find(id);
    return m_textures[size_t(slot)];
}

void SdlRenderDevice::BeginFrame(Color clear) {
    if (m_window) {
        // This runs before the frame texture becomes the target, because with a texture bound SDL
        // reports that texture's size as the output size instead of the window's.
        EnsureFrameTarget();
        SDL_SetRenderTarget(m_renderer, m_frame);
    }
    // A clip left over from the last frame would otherwise cut this one, so both SDL's rectangle
    // and the flag for an empty clip are reset.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    m_clipEmpty = false;
    SDL_SetRenderDrawColor(m_renderer, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a));
    SDL_RenderClear(m_renderer);
    m_currentStats = {};
    m_inFrame = true;
}

// The gate for each draw call. An empty clip stops drawing silently, while a call outside a frame
// is logged once. The draw methods count themselves before asking, so the statistics include calls
// that draw nothing.
bool SdlRenderDevice::CanDraw() {
    if (!m_inFrame) {
        WarnOnce(&m_warnedOutsideFrame, "drawing outside BeginFrame/EndFrame is ignored");
        return false;
    }
    return !m_clipEmpty;
}

// The one place where logical positions become frame pixels: at a scale of 1.5, x = 100 is stored
// as 150. Callers must not scale positions themselves.
void SdlRenderDevice::PushVertex(float x, float y, uint32_t rgba, float u, float v) {
    PackedVertex pv;
    pv.x = x * m_scaleX;
    pv.y = y * m_scaleY;
    // The packed colour has red in the low byte and alpha in the high byte, so 0xFF0000FF is
    // opaque red.
    pv.r = uint8_t(rgba);
    pv.g = uint8_t(rgba >> 8);
    pv.b = uint8_t(rgba >> 16);
    pv.a = uint8_t(rgba >> 24);
    pv.u = u;
    pv.v = v;
    m_verts.push_back(pv);
}

// Two triangles over the last four vertices, given in the order top-left, top-right, bottom-right,
// bottom-left.
void SdlRenderDevice::PushQuadIndices() {
    // With eight vertices in the buffer the base is 4, and the triangles are 4, 5, 6 and 4, 6, 7.
    const int base = int(m_verts.size()) - 4;
    for (int k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(base + k);
}

// Sends the buffers as one call and empties them for the next draw. Use SubmitKeep when the same
// geometry goes out again.
void SdlRenderDevice::Submit(SDL_Texture* texture, BlendMode blend) {
    SubmitKeep(texture, blend);
    m_verts.clear();
    m_indices.clear();
}

void SdlRenderDevice::SubmitKeep(SDL_Texture* texture, BlendMode blend) {
    if (!m_verts.empty() && !m_indices.empty()) {
        if (texture) {
            // SDL takes the blend mode from the texture for textured geometry and from the
            // renderer's draw state otherwise. It is set on each submit, so a mode left by an
            // earlier draw has no effect.
            SDL_SetTextureBlendMode(texture, ToSdl(blend));
        } else {
            SDL_SetRenderDrawBlendMode(m_renderer, ToSdl(blend));
        }
        const PackedVertex* v = m_verts.data();
        const int stride = int(sizeof(PackedVertex));
        // Positions, colours and texture coordinates are read from the same interleaved array,
        // each starting at its own field and stepping by a whole vertex. SDL copies the data while
        // queueing it, so the buffers can be changed right after the call. The final 4 is the size
        // of an index in bytes.
        const int status = SDL_RenderGeometryRaw(
            m_renderer, texture, &v->x, stride, reinterpret_cast<const SDL_Color*>(&v->r), stride, &v->u,
            stride, int(m_verts.size()), m_indices.data(), int(m_indices.size()), 4);
        if (status != 0 && !m_warnedSdl)
            WarnOnce(&m_warnedSdl, std::string("SDL refused a draw: ") + SDL_GetError());
    }
}

void SdlRenderDevice::Draw(const SpriteDraw& s) {
    ++m_currentStats.sprites;
    if (!CanDraw()) return;
    if (!Finite(s.cx) || !Finite(s.cy) || !Finite(s.width) || !Finite(s.height) || !Finite(s.angleDegrees) ||
        !Finite(s.uvScaleX) || !Finite(s.uvScaleY) || !Finite(s.uvOffsetX) || !Finite(s.uvOffsetY)) {
        WarnOnce(&m_warnedBadInput, "a sprite with a non-finite position, size, angle or texture transform");
        return;
    }
    // The alpha test is written so that NaN is rejected too. Negative sizes pass and mirror the
    // sprite, because the corners swap sides.
    if (s.width == 0.0f || s.height == 0.0f || !(s.tint.a > 0.0f)) return;

    SDL_Texture* texture = nullptr;
    bool repeat = false;
    int texW = 1, texH = 1;
    if (s.texture) {
        const TextureInfo* info = nullptr;
        texture = Lookup(s.texture, &info);
        // An unknown id ends the draw here; a sprite without any id goes on and is drawn as a
        // plain quad in its tint.
        if (!texture) return;
        repeat = info->repeat;
        texW = info->width;
        texH = info->height;
    }

    const double offX = WrapOffset(s.uvOffsetX, repeat), offY = WrapOffset(s.uvOffsetY, repeat);
    if (texture) {
        if (!TileBreaks(s.uvScaleX, offX, repeat, &m_breaksX) ||
            !TileBreaks(s.uvScaleY, offY, repeat, &m_breaksY)) {
            if (!m_warnedTiles)
                WarnOnce(&m_warnedTiles, "a sprite would repeat its texture more than " +
                                             std::to_string(kMaxTiles) + " times; drawn stretched once");
            // Both axes are reset even if only one has too many tiles. PieceCoords then clamps the
            // single piece, which spans many tiles, to the range 0 to 1.
            m_breaksX.assign({0.0f, 1.0f});
            m_breaksY.assign({0.0f, 1.0f});
        }
    } else {
        m_breaksX.assign({0.0f, 1.0f});
        m_breaksY.assign({0.0f, 1.0f});
    }

    const float radians = s.angleDegrees * kPi / 180.0f;
    const float c = std::cos(radians), sn = std::sin(radians);
    // Screen y points down, so a counter-clockwise turn on screen is clockwise in these axes.
    auto corner = [&](float t, float q, uint32_t rgba, float u, float v) {
        const float lx = (t - 0.5f) * s.width;
        const float ly = (q - 0.5f) * s.height;
        // At 90 degrees c is 0 and sn is 1, so a corner 10 to the right of the centre moves to 10
        // above it (y - 10), a counter-clockwise turn as seen on screen.
        PushVertex(s.cx + lx * c + ly * sn, s.cy - lx * sn + ly * c, rgba, u, v);
    };
    auto emit = [&](uint32_t rgba) {
        // Builds one quad for each cell of the break grid: four breaks across and three down give
        // 3 x 2 = 6 quads. The corners go in the order PushQuadIndices expects.
        for (size_t j = 0; j + 1 < m_breaksY.size(); ++j) {
            const float q0 = m_breaksY[j], q1 = m_breaksY[j + 1];
            float v0 = 0, v1 = 1;
            if (texture) PieceCoords(s.uvScaleY, offY, repeat, texH, q0, q1, &v0, &v1);
            for (size_t i = 0; i + 1 < m_breaksX.size(); ++i) {
                const float t0 = m_breaksX[i], t1 = m_breaksX[i + 1];
                float u0 = 0, u1 = 1;
                if (texture) PieceCoords(s.uvScaleX, offX, repeat, texW, t0, t1, &u0, &u1);
                corner(t0, q0, rgba, u0, v0);
                corner(t1, q0, rgba, u1, v0);
                corner(t1, q1, rgba, u1, v1);
                corner(t0, q1, rgba, u0, v1);
                PushQuadIndices();
            }
        }
    };

    emit(PackColor(s.tint));
    Submit(texture, s.blend);

    // Glow is extra additive light over the plain sprite. A non-finite value counts as none, and
    // the cap limits it to three passes.
    float glow = Finite(s.glow) ? std::min(s.glow, kMaxGlow) : 0.0f;
    if (!(glow > 0.0f)) return;
    // Lifting the colour half way to white makes dark and saturated tints brighten visibly too.
    const Color lifted{s.tint.r + (1.0f - s.tint.r) * 0.5f, s.tint.g + (1.0f - s.tint.g) * 0.5f,
                       s.tint.b + (1.0f - s.tint.b) * 0.5f, 1.0f};
    // Submit emptied the buffers, so the geometry is built once more here. The colour 0 is a
    // placeholder that the loop overwrites before anything is drawn.
    emit(0);  // the same pieces again; each pass recolours them
    while (glow > 0.0f) {
        // Each pass adds at most one full unit of glow: 2.5 is drawn as passes of strength 1, 1
        // and 0.5, each multiplied by the tint's alpha so that a fading sprite's glow fades with
        // it.
        const uint32_t rgba =
            PackColor({lifted.r, lifted.g, lifted.b, Clamp01(s.tint.a) * std::min(glow, 1.0f)});
        for (PackedVertex& v : m_verts) {
            v.r = uint8_t(rgba);
            v.g = uint8_t(rgba >> 8);
            v.b = uint8_t(rgba >> 16);
            v.a = uint8_t(rgba >> 24);
        }
        glow -= 1.0f;
        SubmitKeep(texture, BlendMode::Additive);
    }
    // SubmitKeep leaves the buffers filled. Without this the next draw would send this sprite's
    // pieces again along with its own.
    m_verts.clear();
    m_indices.clear();
}

// Draws a line of constant width, plain or with a texture running along it. The points are x, y
// pairs in logical pixels. A uvScale of 0 means the number of repeats is worked out from the
// line's length and the texture's proportions.
void SdlRenderDevice::DrawPolyline(const float* xy, int pointCount, float widthPx, Color color,
                                   TextureId dashTexture, float uvOffset, float uvScale) {
    ++m_currentStats.polylines;
    if (!CanDraw()) return;
    if (!xy || pointCount < 2 || !(widthPx > 0.0f) || !Finite(widthPx) || !Finite(uvOffset) ||
        !Finite(uvScale)) {
        // A width of exactly 0 and fewer than two points are taken as nothing to draw and are not
        // reported.
        if (pointCount >= 2 && !(widthPx == 0.0f)) {
            WarnOnce(&m_warnedBadInput,
                     "a polyline with no points, a bad width or a non-finite texture transform");
        }
        return;
    }
    if (!(color.a > 0.0f)) return;

    // Points with repeats dropped: a zero-length segment has no direction.
    m_points.clear();
    for (int i = 0; i < pointCount; ++i) {
        const float x = xy[2 * i], y = xy[2 * i + 1];
        if (!Finite(x) || !Finite(y)) {
            WarnOnce(&m_warnedBadInput, "a polyline with a non-finite point");
            return;
        }
        const size_t n = m_points.size();
        // Compares with the last point kept, so a run of equal points shrinks to one. If all
        // points coincide, one is left and nothing is drawn.
        if (n >= 2 && m_points[n - 2] == x && m_points[n - 1] == y) continue;
        m_points.push_back(x);
        m_points.push_back(y);
    }
    const int count = int(m_points.size() / 2);
    if (count < 2) return;

    SDL_Texture* texture = nullptr;
    const TextureInfo* info = nullptr;
    if (dashTexture) {
        texture = Lookup(dashTexture, &info);
        if (!texture) return;
    }

    // Per point: the offset from the centre line to its left edge (mitred at joints), and the distance
    // along the line. Stored after the points in the same scratch buffer: [points | offsets | distances].
    const float half = widthPx * 0.5f;
    const size_t offBase = m_points.size();
    // For 3 points the buffer holds 6 floats of points, 6 of offsets and 3 of distances. It is
    // resized before the pointers below are taken, because growing can move the storage.
    m_points.resize(offBase + size_t(count) * 3);
    float* pts = m_points.data();
    float* off = pts + offBase;
    float* dist = off + 2 * count;
    auto leftNormal = [&](int i, float* nx, float* ny) {
        // Travel to the right (10, 0) gives the normal (0, -1), which points up on screen.
        // Dividing by the length relies on repeated points having been dropped above.
        const float dx = pts[2 * i + 2] - pts[2 * i], dy = pts[2 * i + 3] - pts[2 * i + 1];
        const float len = std::sqrt(dx * dx + dy * dy);
        // Left of the travel direction as seen on screen, with y down.
        *nx = dy / len;
        *ny = -dx / len;
        return len;
    };
    dist[0] = 0.0f;
    for (int i = 0; i < count; ++i) {
        float nx, ny;
        if (i == 0) {
            leftNormal(0, &nx, &ny);
        } else {
            float ax, ay;
            // The same call yields the incoming segment's normal and its length, so the distances
            // build up as the joints are worked out.
            dist[i] = dist[i - 1] + leftNormal(i - 1, &ax, &ay);
            if (i == count - 1) {
                nx = ax;
                ny = ay;
            } else {
                float bx, by;
                leftNormal(i, &bx, &by);
                // The sum of the two unit normals points along the bisector of the joint. If it
                // nearly vanishes, the line doubles back and there is no usable bisector, so the
                // incoming segment's normal is taken.
                float mx = ax + bx, my = ay + by;
                const float mlen = std::sqrt(mx * mx + my * my);
                if (mlen < 1e-4f) {  // the line turns straight back
                    nx = ax;
                    ny = ay;
                } else {
                    mx /= mlen;
                    my /= mlen;
                    // Dividing by the cosine of half the turn keeps both segments at full width.
                    // Going right and then down, the normals (0, -1) and (1, 0) give a cosine of
                    // 0.707 and an offset of (1, -1), 1.41 half widths long. The lower bound of
                    // 1/4 stops the offset at 4 half widths.
                    const float cosHalf = std::max(mx * ax + my * ay, 1.0f / kMiterLimit);
                    nx = mx / cosHalf;
                    ny = my / cosHalf;
                }
            }
        }
        off[2 * i] = nx * half;
        off[2 * i + 1] = ny * half;
    }
    const float length = dist[count - 1];
    const uint32_t rgba = PackColor(color);

    if (!texture) {
        // Vertex 2i is the left edge and 2i + 1 the right edge of point i. Neighbouring segments
        // share the pair at their joint, so a bend shows no gap.
        for (int i = 0; i < count; ++i) {
            PushVertex(pts[2 * i] + off[2 * i], pts[2 * i + 1] + off[2 * i + 1], rgba, 0, 0);
            PushVertex(pts[2 * i] - off[2 * i], pts[2 * i + 1] - off[2 * i + 1], rgba, 0, 1);
        }
        for (int i = 0; i + 1 < count; ++i) {
            // The first segment uses the triangles 0, 2, 3 and 0, 3, 1. The indices can start at 0
            // because the vertex buffer was empty when this draw began.
            const int a = 2 * i;
            for (int k : {a, a + 2, a + 3, a, a + 3, a + 1}) m_indices.push_back(k);
        }
        Submit(nullptr, BlendMode::Alpha);
        return;
    }

    const bool repeat = info->repeat;
    double scale = uvScale;
    if (scale == 0.0) scale = double(length) * double(info->height) / (double(widthPx) * double(info->width));
    const double offset = WrapOffset(uvOffset, repeat);
    // Cut the whole line at tile edges in one pass over its length, then walk the segments.
    if (!TileBreaks(scale, offset, repeat, &m_breaksX)) {
        if (!m_warnedTiles)
            WarnOnce(&m_warnedTiles, "a dashed line would repeat its texture more than " +
                                         std::to_string(kMaxTiles) + " times; drawn stretched once");
        m_breaksX.assign({0.0f, 1.0f});
    }
    // Merge the segment ends (as fractions of the length) into the breaks so no piece spans a joint.
    m_breaksY.clear();
    // Only inner joints are added, as the ends 0 and 1 are already in the list. With distances 0,
    // 30 and 100 the joint goes in at 0.3. The list for the y axis serves merely as scratch space
    // here.
    for (int i = 1; i + 1 < count; ++i) m_breaksY.push_back(dist[i] / length);
    // The old length marks where the second sorted run begins after the insert; the merge needs
    // both runs sorted and this position between them.
    const size_t tileBreaks = m_breaksX.size();
    m_breaksX.insert(m_breaksX.end(), m_breaksY.begin(), m_breaksY.end());
    std::inplace_merge(m_breaksX.begin(), m_breaksX.begin() + std::ptrdiff_t(tileBreaks), m_breaksX.end());

    // The breaks include every joint, so each piece lies on one segment; pieces come in order.
    int seg = 0;
    auto edgeAt = [&](float f, float sign, float* x, float* y) {
        // Reads the current segment through seg, so the loop must advance seg before calling this.
        // A sign of 1 gives the left edge and -1 the right.
        const float segLen = dist[seg + 1] - dist[seg];
        // Rounding can put a break slightly outside its segment; the clamp keeps the edge from
        // overshooting the joint.
        const float k = std::clamp((f * length - dist[seg]) / segLen, 0.0f, 1.0f);
        const int a = seg, b = seg + 1;
        *x = pts[2 * a] + (pts[2 * b] - pts[2 * a]) * k + sign * (off[2 * a] + (off[2 * b] - off[2 * a]) * k);
        *y = pts[2 * a + 1] + (pts[2 * b + 1] - pts[2 * a + 1]) * k +
             sign * (off[2 * a + 1] + (off[2 * b + 1] - off[2 * a + 1]) * k);
    };
    for (size_t i = 0; i + 1 < m_breaksX.size(); ++i) {
        const float f0 = m_breaksX[i], f1 = m_breaksX[i + 1];
        // A joint that falls on a tile edge appears twice in the merged list and would give an
        // empty piece.
        if (f1 - f0 < 1e-7f) continue;
        // The middle of the piece decides its segment, because a break at a joint belongs to two
        // segments. Pieces come in ascending order, so seg only moves forward.
        const float mid = 0.5f * (f0 + f1) * length;
        while (seg < count - 2 && mid > dist[seg + 1]) ++seg;
        float u0, u1;
        PieceCoords(scale, offset, repeat, info->width, f0, f1, &u0, &u1);
        float lx0, ly0, rx0, ry0, lx1, ly1, rx1, ry1;
        edgeAt(f0, 1.0f, &lx0, &ly0);
        edgeAt(f0, -1.0f, &rx0, &ry0);
        edgeAt(f1, 1.0f, &lx1, &ly1);
        edgeAt(f1, -1.0f, &rx1, &ry1);
        // The texture's top edge runs along the left side of the line and its bottom edge along
        // the right, with u following the direction of travel.
        PushVertex(lx0, ly0, rgba, u0, 0);
        PushVertex(lx1, ly1, rgba, u1, 0);
        PushVertex(rx1, ry1, rgba, u1, 1);
        PushVertex(rx0, ry0, rgba, u0, 1);
        PushQuadIndices();
    }
    Submit(texture, BlendMode::Alpha);
}

// Draws the caller's triangles as they are, with positions in logical pixels. Texture coordinates
// are clamped to 0 to 1, so unlike sprites and lines this path does not tile, even with a
// repeating texture.
void SdlRenderDevice::DrawGeometry(TextureId texture, const Vertex* vertices, int vertexCount,
                                   const int* indices, int indexCount, BlendMode blend) {
    ++m_currentStats.geometries;
    if (!CanDraw()) return;
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0 || indexCount % 3 != 0) {
        WarnOnce(&m_warnedBadInput, "geometry needs vertices and a whole number of index triples");
        return;
    }
    SDL_Texture* sdlTexture = nullptr;
    if (texture) {
        const TextureInfo* info = nullptr;
        sdlTexture = Lookup(texture, &info);
        if (!sdlTexture) return;
    }
    // The indices are checked before any vertex is stored, so a bad one rejects the whole call
    // with the buffers still empty.
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            if (!m_warnedBadInput)
                WarnOnce(&m_warnedBadInput, "geometry index " + std::to_string(indices[i]) + " outside 0.." +
                                                std::to_string(vertexCount - 1));
            return;
        }
    }
    for (int i = 0; i < vertexCount; ++i) {
        const Vertex& v = vertices[i];
        if (!Finite(v.x) || !Finite(v.y)) {
            WarnOnce(&m_warnedBadInput, "geometry with a non-finite vertex");
            // Vertices before the bad one are already in the buffer and would otherwise become
            // part of the next draw.
            m_verts.clear();
            return;
        }
        PushVertex(v.x, v.y, PackColor({v.r, v.g, v.b, v.a}), Clamp01(v.u), Clamp01(v.v));
    }
    // The caller's indices need no shift because the vertex buffer held nothing before this call.
    m_indices.assign(indices, indices + indexCount);
    Submit(sdlTexture, blend);
}

// The rectangle is in logical pixels and replaces the one before; no value lifts the clip. An
// empty rectangle does not reach SDL but makes CanDraw refuse draws until the clip changes or a
// new frame begins.
void SdlRenderDevice::SetClip(std::optional<ClipRect> clip) {
    if (!clip) {
        m_clipEmpty = false;
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    // SDL reads an empty rectangle as "no clip"; an empty clip here means nothing is drawn.
    m_clipEmpty = clip->width <= 0 || clip->height <= 0;
    if (m_clipEmpty) return;
    // The edges are rounded outwards so that partly covered pixels stay visible: at scale 1, x =
    // 10.3 and width 5.2 give the pixels from 10 up to 16.
    const int x0 = int(std::floor(clip->x * m_scaleX)), y0 = int(std::floor(clip->y * m_scaleY));
    const int x1 = int(std::ceil((clip->x + clip->width) * m_scaleX));
    const int y1 = int(std::ceil((clip->y + clip->height) * m_scaleY));
    const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderSetClipRect(m_renderer, &rect);
}

// Without a frame in progress this does nothing, so a second call does not present again.
void SdlRenderDevice::EndFrame() {
    if (!m_inFrame) return;
    m_inFrame = false;
    FinishStats();
    if (!m_window) {
        // SDL queues draws; flushing makes them appear in the surface's memory.
        SDL_RenderFlush(m_renderer);
        return;
    }
    // Returning to the window also brings back its logical size, so the copy below is given in
    // logical pixels. Clearing to black first paints the letterbox bars.
    SDL_SetRenderTarget(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    // Under the logical size this rectangle is letterboxed into the window.
    const SDL_Rect whole{0, 0, m_width, m_height};
    // The frame replaces what is under it; with blending, parts with an alpha below 1 would be
    // darkened by the black behind them.
    SDL_SetTextureBlendMode(m_frame, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(m_renderer, m_frame, nullptr, &whole);
    SDL_RenderPresent(m_renderer);
}

// Returns the frame at its real resolution, which differs from the logical size when the density
// is not 1. Rows run from top to bottom without padding, with red in the lowest byte of each
// pixel.
bool SdlRenderDevice::ReadFrame(std::vector<uint32_t>* pixels, int* w, int* h) {
    if (m_surface) {
        SDL_RenderFlush(m_renderer);
        *w = m_surface->w;
        *h = m_surface->h;
        pixels->resize(size_t(*w) * size_t(*h));
        const uint8_t* src = static_cast<const uint8_t*>(m_surface->pixels);
        // Copied row by row, because the surface's pitch may be larger than the width times 4.
        for (int y = 0; y < *h; ++y) {
            std::memcpy(pixels->data() + size_t(y) * size_t(*w), src + size_t(y) * size_t(m_surface->pitch),
                        size_t(*w) * 4);
        }
        return true;
    }
    if (!m_frame) return false;
    *w = m_frameW;
    *h = m_frameH;
    pixels->resize(size_t(*w) * size_t(*h));
    // SDL reads pixels from the current target, so the frame texture is bound for the read and the
    // former target is restored on success and on failure. This lets the method be called during a
    // frame or after it.
    SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
    SDL_SetRenderTarget(m_renderer, m_frame);
    const int status =
        SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels->data(), *w * 4);
    SDL_SetRenderTarget(m_renderer, previous);
    if (status != 0) {
        LogError(std::string("render: cannot read the frame back: ") + SDL_GetError());
        return false;
    }
    return true;
}

bool SdlRenderDevice::SaveScreenshot(const std::string& path) {
    if (path.empty()) {
        LogError("render: screenshot needs a file path");
        return false;
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadFrame(&pixels, &w, &h)) return false;
    // The surface only refers to the pixel vector and does not copy it, so the vector must live
    // until the surface is freed.
    SDL_Surface* image =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!image) {
        LogError(std::string("render: cannot wrap the frame for saving: ") + SDL_GetError());
        return false;
    }
    std::vector<uint8_t> png;
    ByteSink sink{&png, 0};
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        SDL_FreeSurface(image);
        LogError("render: out of memory writing a screenshot");
        return false;
    }
    rw->size = SinkSize;
    rw->seek = SinkSeek;
    rw->read = SinkRead;
    rw->write = SinkWrite;
    rw->close = SinkClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &sink;
    // The final 1 tells SDL_image to close the stream, which runs SinkClose; rw must not be
    // touched afterwards. The bytes remain in png.
    const int status = IMG_SavePNG_RW(image, rw, 1);
    SDL_FreeSurface(image);
    if (status != 0 || png.empty()) {
        LogError(std::string("render: cannot encode the screenshot as PNG: ") + IMG_GetError());
        return false;
    }
    // The PNG is complete in memory before the file is touched, so a failed encoding leaves an
    // earlier file at this path as it was.
    return WriteFileAtomic(path, png);
}

// Takes logical coordinates, unlike ReadFrame, whose result is in frame pixels.
bool SdlRenderDevice::ReadPixel(int x, int y, Color* out) {
    if (!out || x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
    const int limitW = m_surface ? m_surface->w : m_frameW, limitH = m_surface ? m_surface->h : m_frameH;
    // Samples the centre of the logical pixel: at a scale of 1.5, x = 10 gives 15.75 and so frame
    // pixel 15. The limit keeps the last column inside the picture when rounding would pass it.
    const int px = std::min(int((float(x) + 0.5f) * m_scaleX), limitW - 1);
    const int py = std::min(int((float(y) + 0.5f) * m_scaleY), limitH - 1);
    uint32_t pixel = 0;
    if (m_surface) {
        SDL_RenderFlush(m_renderer);
        const uint8_t* row =
            static_cast<const uint8_t*>(m_surface->pixels) + size_t(py) * size_t(m_surface->pitch);
        std::memcpy(&pixel, row + size_t(px) * 4, 4);
    } else {
        if (!m_frame) return false;
        SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
        SDL_SetRenderTarget(m_renderer, m_frame);
        const SDL_Rect rect{px, py, 1, 1};
        const int status = SDL_RenderReadPixels(m_renderer, &rect, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
        SDL_SetRenderTarget(m_renderer, previous);
        if (status != 0) return false;
    }
    *out = UnpackColor(pixel);
    return true;
}

void SdlRenderDevice::ToggleFullscreen() {
    if (!m_window) return;
    const bool entering = !m_fullscreen;
    if (entering) {
        // The window's place and size are saved before the switch, since afterwards SDL would
        // report the full-screen ones.
        SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
        SDL_GetWindowSize(m_window, &m_windowedW, &m_windowedH);
    }
    if (SDL_SetWindowFullscreen(m_window, entering ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        LogWarning(std::string("render: cannot switch full screen: ") + SDL_GetError());
        // The flag is not changed on failure, so the next call tries the same switch again.
        return;
    }
    m_fullscreen = entering;
    // Without a window manager nobody answers the full-screen request: the window is sized by hand,
    // both ways, or it would keep the display's size after leaving and show a cropped picture.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(m_window));
    SDL_Rect bounds{};
    if (entering && SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
        SDL_SetWindowSize(m_window, bounds.w, bounds.h);
    } else if (!entering && m_windowedW > 0 && m_windowedH > 0) {
        SDL_SetWindowSize(m_window, m_windowedW, m_windowedH);
        SDL_SetWindowPosition(m_window, m_windowedX, m_windowedY);
    }
    // The letterbox follows the window's new size at once, not only when its event comes.
    SDL_RenderSetLogicalSize(m_renderer, m_width, m_height);
    // The new window size means a new density, so the frame texture is rebuilt to match it.
    EnsureFrameTarget();
}

}  // namespace velk

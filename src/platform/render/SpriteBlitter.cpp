// Sprites blended into a frame in memory. Pixels are kept premultiplied so that resampling does not
// bleed the colour of transparent texels, and the tint, blend and glow passes of a sprite are one
// loop over the pixels it covers, with the rounding SDL's own blitters use for bytes.
#include "platform/render/SpriteBlitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {
namespace {

// A turn this close to a quarter turn is drawn as one: it moves no corner by a visible amount.
constexpr float kAngleSlackDegrees = 0.01f;

inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) return p;
    const uint32_t r = Div255((p & 0xFF) * a), g = Div255(((p >> 8) & 0xFF) * a),
                   b = Div255(((p >> 16) & 0xFF) * a);
    return r | (g << 8) | (b << 16) | (a << 24);
}

void PremultiplyRow(const uint32_t* in, uint32_t* out, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    auto half4 = [&](__m128i v) {
        __m128i a = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        __m128i m = _mm_add_epi16(_mm_mullo_epi16(v, a), half);
        m = _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), 8);
        return _mm_or_si128(_mm_andnot_si128(alphaLanes, m), _mm_and_si128(alphaLanes, v));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i lo = half4(_mm_unpacklo_epi8(v, zero)), hi = half4(_mm_unpackhi_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = Premultiply(in[i]);
}

// Fixed-point factors of one sprite in 1/256, per channel: what a premultiplied texel adds (its
// tint with the glow passes summed in, up to 4 x 256), and, in the alpha lane, how much of the frame
// the texel covers (0 when adding).
struct Factors {
    uint32_t r, g, b, a;
    bool additive;
};

// product / 256, rounded down: a white tint keeps texels exact, and an error below one step in a
// byte never shows.
inline uint32_t Scale8(uint32_t value, uint32_t factor) { return (value * factor) >> 8; }

inline void BlendPixel(uint32_t s, uint32_t* dst, const Factors& f) {
    const uint32_t d = *dst;
    uint32_t dr = d & 0xFF, dg = (d >> 8) & 0xFF, db = (d >> 16) & 0xFF, da = d >> 24;
    const uint32_t cr = Scale8(s & 0xFF, f.r), cg = Scale8((s >> 8) & 0xFF, f.g),
                   cb = Scale8((s >> 16) & 0xFF, f.b);
    if (f.additive) {
        dr += cr;
        dg += cg;
        db += cb;
    } else {
        const uint32_t cover = Scale8(s >> 24, f.a);
        const uint32_t keep = 255 - cover;
        dr = cr + Div255(dr * keep);
        dg = cg + Div255(dg * keep);
        db = cb + Div255(db * keep);
        da = cover + Div255(da * keep);
    }
    *dst = std::min(dr, 255u) | (std::min(dg, 255u) << 8) | (std::min(db, 255u) << 16) |
           (std::min(da, 255u) << 24);
}

// One row: n source pixels blended onto n frame pixels; with `solid`, every source pixel is white.
template <bool solid>
void BlendRow(const uint32_t* src, uint32_t* dst, int n, const Factors& f) {
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: the same arithmetic as BlendPixel, lane for lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_set_epi16(short(f.a), short(f.b), short(f.g), short(f.r), short(f.a), short(f.b),
                                    short(f.g), short(f.r));
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i white = _mm_set1_epi32(-1);
    auto scale = [&](__m128i v) {
        const __m128i lo = _mm_mullo_epi16(v, k), hi = _mm_mulhi_epu16(v, k);
        return _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8));
    };
    auto blend = [&](__m128i s16, __m128i d16) {
        const __m128i c = scale(s16);
        if (f.additive) return _mm_add_epi16(d16, c);
        __m128i cover = _mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3));
        cover = _mm_shufflehi_epi16(cover, _MM_SHUFFLE(3, 3, 3, 3));
        __m128i kept = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, cover)), half);
        kept = _mm_srli_epi16(_mm_add_epi16(kept, _mm_srli_epi16(kept, 8)), 8);
        return _mm_add_epi16(c, kept);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i s = solid ? white : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) BlendPixel(solid ? 0xFFFFFFFFu : src[i], dst + i, f);
}

// Quarter turns (0..3) of an angle in degrees, or -1 when it is not within the slack of one.
int QuarterTurns(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    const float turns = a / 90.0f;
    const float nearest = std::round(turns);
    if (std::fabs(turns - nearest) * 90.0f > kAngleSlackDegrees) return -1;
    return int(nearest) % 4;
}

// Taps of a 1D resample from n source texels to m: an area average when shrinking, linear
// interpolation when growing. Output i reads indices[first[i] .. first[i + 1]).
void BuildTaps(int n, int m, std::vector<int>* first, std::vector<int>* indices,
               std::vector<float>* weights) {
    first->clear();
    indices->clear();
    weights->clear();
    const double step = double(n) / double(m);
    for (int i = 0; i < m; ++i) {
        first->push_back(int(indices->size()));
        if (step >= 1.0) {
            const double lo = i * step, hi = (i + 1) * step;
            for (int k = int(std::floor(lo)); k < int(std::ceil(hi)) && k < n; ++k) {
                const double w = std::min(hi, double(k + 1)) - std::max(lo, double(k));
                if (w <= 0) continue;
                indices->push_back(k);
                weights->push_back(float(w / step));
            }
        } else {
            const double c = (i + 0.5) * step - 0.5;
            const int k0 = int(std::floor(c));
            const float t = float(c - k0);
            indices->push_back(std::clamp(k0, 0, n - 1));
            weights->push_back(1.0f - t);
            indices->push_back(std::clamp(k0 + 1, 0, n - 1));
            weights->push_back(t);
        }
    }
    first->push_back(int(indices->size()));
}

}  // namespace

void SpriteBlitter::SetTexture(int slot, int w, int h, const uint32_t* rgbaPixels) {
    if (slot < 0 || w <= 0 || h <= 0) return;
    RemoveTexture(slot);
    if (int(m_textures.size()) <= slot) m_textures.resize(size_t(slot) + 1);
    Image& image = m_textures[size_t(slot)];
    image.width = w;
    image.height = h;
    const size_t count = size_t(w) * size_t(h);
    if (rgbaPixels) {
        image.pixels.resize(count);
        PremultiplyRow(rgbaPixels, image.pixels.data(), count);
    } else {
        image.pixels.assign(count, 0u);
    }
    FindSpans(&image);
}

void SpriteBlitter::RemoveTexture(int slot) {
    if (slot < 0 || slot >= int(m_textures.size())) return;
    m_textures[size_t(slot)] = Image{};
    for (SizedCopy& copy : m_copies) {
        if (copy.slot == slot) copy.slot = -1;  // its buffers are kept for the next copy made
    }
}

size_t SpriteBlitter::HeldPixels() const {
    size_t held = 0;
    for (const SizedCopy& copy : m_copies) held += copy.image.pixels.capacity();
    return held;
}

void SpriteBlitter::FindSpans(Image* image) {
    image->spanStart.assign(size_t(image->height), 0);
    image->spanEnd.assign(size_t(image->height), 0);
    image->opaque = true;
    for (int y = 0; y < image->height; ++y) {
        const uint32_t* row = image->pixels.data() + size_t(y) * size_t(image->width);
        int x0 = 0, x1 = image->width;
        while (x0 < x1 && (row[x0] >> 24) == 0) ++x0;
        while (x1 > x0 && (row[x1 - 1] >> 24) == 0) --x1;
        image->spanStart[size_t(y)] = uint16_t(x0);
        image->spanEnd[size_t(y)] = uint16_t(x1);
        if (image->opaque) {
            for (int x = 0; x < image->width; ++x) {
                if ((row[x] >> 24) != 255) {
                    image->opaque = false;
                    break;
                }
            }
        }
    }
}

void SpriteBlitter::Resample(const Image& src, int quarterTurns, int width, int height, Image* out) {
    // The source as it stands on screen after its turn: tw x th texels.
    const uint32_t* texels = src.pixels.data();
    int tw = src.width, th = src.height;
    if (quarterTurns != 0) {
        const bool sideways = quarterTurns % 2 == 1;
        tw = sideways ? src.height : src.width;
        th = sideways ? src.width : src.height;
        m_turned.resize(size_t(tw) * size_t(th));
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                int u = x, v = y;
                if (quarterTurns == 1) {
                    u = src.width - 1 - y;
                    v = x;
                } else if (quarterTurns == 2) {
                    u = src.width - 1 - x;
                    v = src.height - 1 - y;
                } else {
                    u = y;
                    v = src.height - 1 - x;
                }
                m_turned[size_t(y) * size_t(tw) + size_t(x)] =
                    src.pixels[size_t(v) * size_t(src.width) + size_t(u)];
            }
        }
        texels = m_turned.data();
    }
    // Across first, into th rows of width x 4 channels, then down.
    BuildTaps(tw, width, &m_tapFirst, &m_tapIndex, &m_tapWeight);
    m_rows.resize(size_t(th) * size_t(width) * 4);
    for (int y = 0; y < th; ++y) {
        const uint32_t* in = texels + size_t(y) * size_t(tw);
        float* row = m_rows.data() + size_t(y) * size_t(width) * 4;
        // Outputs reading only the transparent ends of an upright source row are left clear.
        const int inkFrom = quarterTurns == 0 ? src.spanStart[size_t(y)] : 0;
        const int inkTo = quarterTurns == 0 ? src.spanEnd[size_t(y)] : tw;
        for (int x = 0; x < width; ++x) {
            const int k0 = m_tapFirst[size_t(x)], k1 = m_tapFirst[size_t(x) + 1];
            if (k0 == k1 || m_tapIndex[size_t(k1 - 1)] < inkFrom || m_tapIndex[size_t(k0)] >= inkTo) {
                std::fill(row + 4 * x, row + 4 * x + 4, 0.0f);
                continue;
            }
#if defined(__SSE2__)
            __m128 acc = _mm_setzero_ps();
            const __m128i zero = _mm_setzero_si128();
            for (int k = k0; k < k1; ++k) {
                const __m128i p = _mm_cvtsi32_si128(int(in[m_tapIndex[size_t(k)]]));
                const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(p, zero), zero));
                acc = _mm_add_ps(acc, _mm_mul_ps(v, _mm_set1_ps(m_tapWeight[size_t(k)])));
            }
            _mm_storeu_ps(row + 4 * x, acc);
#else
            float r = 0, g = 0, b = 0, a = 0;
            for (int k = k0; k < k1; ++k) {
                const uint32_t p = in[m_tapIndex[size_t(k)]];
                const float w = m_tapWeight[size_t(k)];
                r += w * float(p & 0xFF);
                g += w * float((p >> 8) & 0xFF);
                b += w * float((p >> 16) & 0xFF);
                a += w * float(p >> 24);
            }
            row[4 * x] = r;
            row[4 * x + 1] = g;
            row[4 * x + 2] = b;
            row[4 * x + 3] = a;
#endif
        }
    }
    BuildTaps(th, height, &m_tapFirst, &m_tapIndex, &m_tapWeight);
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * size_t(height));
    m_acc.resize(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(m_acc.begin(), m_acc.end(), 0.0f);
        float* acc = m_acc.data();
        const size_t n = m_acc.size();
        for (int k = m_tapFirst[size_t(y)]; k < m_tapFirst[size_t(y) + 1]; ++k) {
            const float* in = m_rows.data() + size_t(m_tapIndex[size_t(k)]) * size_t(width) * 4;
            const float w = m_tapWeight[size_t(k)];
            size_t c = 0;
#if defined(__SSE2__)
            const __m128 wv = _mm_set1_ps(w);
            for (; c + 4 <= n; c += 4)
                _mm_storeu_ps(acc + c,
                              _mm_add_ps(_mm_loadu_ps(acc + c), _mm_mul_ps(wv, _mm_loadu_ps(in + c))));
#endif
            for (; c < n; ++c) acc[c] += w * in[c];
        }
        uint32_t* dst = out->pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const float* p = acc + 4 * x;
#if defined(__SSE2__)
            // Rounded to nearest, saturated to bytes.
            const __m128i v = _mm_cvtps_epi32(_mm_loadu_ps(p));
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
            const uint32_t px = uint32_t(_mm_cvtsi128_si32(packed));
            const uint32_t a = px >> 24;
            // Premultiplied colour never exceeds its alpha; rounding must not make it.
            dst[x] = std::min(px & 0xFF, a) | (std::min((px >> 8) & 0xFF, a) << 8) |
                     (std::min((px >> 16) & 0xFF, a) << 16) | (a << 24);
#else
            const uint32_t a = uint32_t(std::clamp(p[3] + 0.5f, 0.0f, 255.0f));
            // Premultiplied colour never exceeds its alpha; rounding must not make it.
            const auto channel = [a](float v) {
                return std::min(uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f)), a);
            };
            dst[x] = channel(p[0]) | (channel(p[1]) << 8) | (channel(p[2]) << 16) | (a << 24);
#endif
        }
    }
    FindSpans(out);
}

const SpriteBlitter::Image* SpriteBlitter::SizedImage(int slot, int width, int height, int quarterTurns) {
    const Image& src = m_textures[size_t(slot)];
    if (quarterTurns == 0 && width == src.width && height == src.height) return &src;
    SizedCopy* unused = nullptr;
    SizedCopy* oldest = nullptr;
    for (SizedCopy& copy : m_copies) {
        if (copy.slot == slot && copy.width == width && copy.height == height &&
            copy.quarterTurns == quarterTurns) {
            copy.lastFrame = m_frame;
            return &copy.image;
        }
        if (copy.slot < 0) {
            if (!unused) unused = &copy;
        } else if (!oldest || copy.lastFrame < oldest->lastFrame) {
            oldest = &copy;
        }
    }
    SizedCopy* reuse = unused;
    if (!reuse && int(m_copies.size()) < kMaxSizedCopies) reuse = &m_copies.emplace_back();
    if (!reuse) reuse = oldest;
    reuse->slot = slot;
    reuse->width = width;
    reuse->height = height;
    reuse->quarterTurns = quarterTurns;
    reuse->lastFrame = m_frame;
    Resample(src, quarterTurns, width, height, &reuse->image);
    // Over the budget the least recently drawn copies give their memory back.
    for (;;) {
        size_t held = 0;
        SizedCopy* victim = nullptr;
        for (SizedCopy& copy : m_copies) {
            held += copy.image.pixels.capacity();
            if (&copy != reuse && copy.image.pixels.capacity() > 0 &&
                (!victim || copy.lastFrame < victim->lastFrame))
                victim = &copy;
        }
        if (held <= size_t(kMaxHeldPixels) || !victim) break;
        victim->slot = -1;
        victim->image = Image{};
    }
    return &reuse->image;
}

bool SpriteBlitter::Draw(const PixelTarget& target, int slot, const SpriteDraw& s) {
    if (!target.pixels) return false;
    const bool textured = slot >= 0;
    if (textured && (slot >= int(m_textures.size()) || m_textures[size_t(slot)].pixels.empty())) return false;
    if (textured && (s.uvScaleX != 1.0f || s.uvScaleY != 1.0f || s.uvOffsetX != 0.0f || s.uvOffsetY != 0.0f))
        return false;
    if (!(s.width > 0.0f) || !(s.height > 0.0f)) return false;
    const int turns = QuarterTurns(s.angleDegrees);
    if (turns < 0) return false;

    // Whole pixels cut the way SDL's software renderer cuts its rectangles (towards zero), so both
    // paths put a sprite on the same pixels; the size does not depend on where the sprite stands, so
    // moving sprites share a copy.
    const float boxW = turns % 2 ? s.height : s.width, boxH = turns % 2 ? s.width : s.height;
    if (!(boxW < 1e6f && boxH < 1e6f) || std::fabs(s.cx) > 1e6f || std::fabs(s.cy) > 1e6f) return false;
    const int w = int(boxW), h = int(boxH);
    if (w <= 0 || h <= 0) return true;
    if (double(w) * double(h) > double(kMaxSizedPixels)) return false;
    const int x0 = int(s.cx - boxW * 0.5f), y0 = int(s.cy - boxH * 0.5f);
    const int cx0 = std::max({x0, target.clipX0, 0}), cy0 = std::max({y0, target.clipY0, 0});
    const int cx1 = std::min({x0 + w, target.clipX1, target.width});
    const int cy1 = std::min({y0 + h, target.clipY1, target.height});
    if (cx0 >= cx1 || cy0 >= cy1) return true;

    // The tint as SDL's colour modulation of bytes, with the glow's passes as the window device
    // draws them summed in: adding clamps the same either way.
    const uint8_t tr = ToByte(s.tint.r), tg = ToByte(s.tint.g), tb = ToByte(s.tint.b), ta = ToByte(s.tint.a);
    double kr = double(tr) * ta, kg = double(tg) * ta, kb = double(tb) * ta;
    float glow = std::isfinite(s.glow) ? std::min(s.glow, 3.0f) : 0.0f;
    while (glow > 0.0f) {
        const auto lift = [](float c) { return ToByte(c + (1.0f - c) * 0.5f); };
        const uint8_t pa = ToByte(std::clamp(s.tint.a, 0.0f, 1.0f) * std::min(glow, 1.0f));
        kr += double(lift(s.tint.r)) * pa;
        kg += double(lift(s.tint.g)) * pa;
        kb += double(lift(s.tint.b)) * pa;
        glow -= 1.0f;
    }
    const auto factor = [](double bytesProduct) {
        return uint32_t(std::lround(bytesProduct * 256.0 / 65025.0));
    };
    Factors f{};
    f.additive = s.blend == BlendMode::Additive;
    f.r = factor(kr);
    f.g = factor(kg);
    f.b = factor(kb);
    f.a = f.additive ? 0 : factor(255.0 * ta);

    if (!textured) {
        for (int y = cy0; y < cy1; ++y) {
            uint32_t* d = target.pixels + size_t(y) * size_t(target.pitch);
            BlendRow<true>(nullptr, d + cx0, cx1 - cx0, f);
        }
        return true;
    }

    const Image* image = SizedImage(slot, w, h, turns);
    const bool plainCopy =
        !f.additive && image->opaque && f.r == 256 && f.g == 256 && f.b == 256 && f.a == 256;
    for (int y = cy0; y < cy1; ++y) {
        const int sy = y - y0;
        const int sx0 = std::max(cx0 - x0, int(image->spanStart[size_t(sy)]));
        const int sx1 = std::min(cx1 - x0, int(image->spanEnd[size_t(sy)]));
        if (sx0 >= sx1) continue;
        const uint32_t* src = image->pixels.data() + size_t(sy) * size_t(image->width) + sx0;
        uint32_t* d = target.pixels + size_t(y) * size_t(target.pitch) + (x0 + sx0);
        if (plainCopy) {
            std::memcpy(d, src, size_t(sx1 - sx0) * 4);
            continue;
        }
        BlendRow<false>(src, d, sx1 - sx0, f);
    }
    return true;
}

}  // namespace velk

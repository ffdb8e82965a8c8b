// Scanline filling: each row's span runs between the two edges that cross the row's centre line,
// half-open on both axes. An edge's crossing is computed from its endpoints in one fixed order, so
// the two triangles sharing it agree to the bit on where it lies and no pixel is blended twice.
#include "platform/render/TriangleRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {
namespace {

struct Corner {
    float x, y;
    float c[4];  // r, g, b, a in 0..255
};

// Rounding without a call into the maths library: these run for every row of every triangle.
inline int CeilInt(float x) {
    const int i = int(x);
    return i + (float(i) < x ? 1 : 0);
}
// Colours step across a row in 1/128 of a byte step: a whole byte range fits a signed 16-bit lane.
inline int32_t Fixed7(float x) { return int32_t(x * 128.0f + (x < 0 ? -0.5f : 0.5f)); }

inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

void FillOne(const PixelTarget& t, const Corner& p0, const Corner& p1, const Corner& p2, bool additive) {
    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!(std::fabs(area) > 1e-12f)) return;
    // Each channel is a plane over the triangle: c = c0 + dx * (x - x0) + dy * (y - y0).
    float dcdx[4], dcdy[4];
    for (int k = 0; k < 4; ++k) {
        const float d1 = p1.c[k] - p0.c[k], d2 = p2.c[k] - p0.c[k];
        dcdx[k] = (d1 * (p2.y - p0.y) - d2 * (p1.y - p0.y)) / area;
        dcdy[k] = (d2 * (p1.x - p0.x) - d1 * (p2.x - p0.x)) / area;
    }
    // The edges from their upper end, each with its run per row; horizontal ones cross no row centre.
    struct Edge {
        const Corner* top;
        const Corner* bottom;
        float slope;
    };
    Edge edges[3];
    int edgeCount = 0;
    const Corner* ends[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p2, &p0}};
    for (auto& e : ends) {
        if (e[0]->y > e[1]->y || (e[0]->y == e[1]->y && e[0]->x > e[1]->x)) std::swap(e[0], e[1]);
        if (e[0]->y == e[1]->y) continue;
        edges[edgeCount++] = {e[0], e[1], (e[1]->x - e[0]->x) / (e[1]->y - e[0]->y)};
    }
    const float ymin = std::min({p0.y, p1.y, p2.y}), ymax = std::max({p0.y, p1.y, p2.y});
    const int row0 = std::max({CeilInt(ymin - 0.5f), t.clipY0, 0});
    const int row1 = std::min({CeilInt(ymax - 0.5f), t.clipY1, t.height});
    int32_t stepX[4];
    bool laneSafe = true;
    for (int k = 0; k < 4; ++k) {
        stepX[k] = Fixed7(std::clamp(dcdx[k], -1e6f, 1e6f));
        laneSafe = laneSafe && std::abs(stepX[k]) < 4096;
    }
    for (int y = row0; y < row1; ++y) {
        const float yc = float(y) + 0.5f;
        float xs[3];
        int n = 0;
        for (int e = 0; e < edgeCount; ++e) {
            const Edge& g = edges[e];
            if (yc < g.top->y || yc >= g.bottom->y) continue;
            xs[n++] = g.top->x + (yc - g.top->y) * g.slope;
        }
        if (n < 2) continue;
        const float lo = std::min(xs[0], xs[1]), hi = std::max(xs[0], xs[1]);
        const int x0 = std::max({CeilInt(lo - 0.5f), t.clipX0, 0});
        const int x1 = std::min({CeilInt(hi - 0.5f), t.clipX1, t.width});
        if (x0 >= x1) continue;
        int32_t c[4];
        for (int k = 0; k < 4; ++k) {
            const float start = p0.c[k] + dcdx[k] * (float(x0) + 0.5f - p0.x) + dcdy[k] * (yc - p0.y);
            c[k] = Fixed7(std::clamp(start, 0.0f, 255.0f));
        }
        uint32_t* d = t.pixels + size_t(y) * size_t(t.pitch);
        int x = x0;
#if defined(__SSE2__)
        // Two pixels at a time in 16-bit lanes, while the colours cannot run out of a lane's range.
        if (laneSafe && x1 - x0 < 4096 / 8) {
            const __m128i zero = _mm_setzero_si128(), lowest = _mm_setzero_si128(),
                          highest = _mm_set1_epi16(255);
            const __m128i half = _mm_set1_epi16(128);
            const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
            const __m128i opaqueAlpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
            // Lanes of pixels x and x + 1 in `near`, x + 2 and x + 3 in `far`.
            auto lanes = [&](int from) {
                return _mm_set_epi16(short(c[3] + (from + 1) * stepX[3]), short(c[2] + (from + 1) * stepX[2]),
                                     short(c[1] + (from + 1) * stepX[1]), short(c[0] + (from + 1) * stepX[0]),
                                     short(c[3] + from * stepX[3]), short(c[2] + from * stepX[2]),
                                     short(c[1] + from * stepX[1]), short(c[0] + from * stepX[0]));
            };
            __m128i near = lanes(0), far = lanes(2);
            const __m128i step = _mm_set_epi16(short(4 * stepX[3]), short(4 * stepX[2]), short(4 * stepX[1]),
                                               short(4 * stepX[0]), short(4 * stepX[3]), short(4 * stepX[2]),
                                               short(4 * stepX[1]), short(4 * stepX[0]));
            auto div255 = [&](__m128i v) {
                v = _mm_add_epi16(v, half);
                return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
            };
            auto blend = [&](__m128i colour, __m128i dst) {
                __m128i v = _mm_srai_epi16(_mm_add_epi16(colour, _mm_set1_epi16(64)), 7);
                v = _mm_min_epi16(_mm_max_epi16(v, lowest), highest);
                __m128i a = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3));
                a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
                if (additive)
                    return _mm_add_epi16(dst, _mm_and_si128(div255(_mm_mullo_epi16(v, a)), colourLanes));
                v = _mm_or_si128(_mm_and_si128(v, colourLanes), opaqueAlpha);
                return div255(
                    _mm_add_epi16(_mm_mullo_epi16(v, a), _mm_mullo_epi16(dst, _mm_sub_epi16(highest, a))));
            };
            for (; x + 4 <= x1; x += 4) {
                const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
                const __m128i lo = blend(near, _mm_unpacklo_epi8(dst, zero));
                const __m128i hi = blend(far, _mm_unpackhi_epi8(dst, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
                near = _mm_add_epi16(near, step);
                far = _mm_add_epi16(far, step);
            }
            // The last one to three pixels in one more step, keeping the frame's pixels past the span.
            if (x < x1 && x + 4 <= t.width) {
                const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
                const __m128i lo = blend(near, _mm_unpacklo_epi8(dst, zero));
                const __m128i hi = blend(far, _mm_unpackhi_epi8(dst, zero));
                const __m128i keep = _mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(x1 - x));
                const __m128i mixed =
                    _mm_or_si128(_mm_and_si128(keep, _mm_packus_epi16(lo, hi)), _mm_andnot_si128(keep, dst));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), mixed);
                x = x1;
            }
            for (int k = 0; k < 4; ++k) c[k] += stepX[k] * (x - x0);
        }
#endif
        for (; x < x1; ++x) {
            const uint32_t a = uint32_t(std::clamp((c[3] + 64) >> 7, 0, 255));
            if (a > 0) {
                const uint32_t r = uint32_t(std::clamp((c[0] + 64) >> 7, 0, 255));
                const uint32_t g = uint32_t(std::clamp((c[1] + 64) >> 7, 0, 255));
                const uint32_t b = uint32_t(std::clamp((c[2] + 64) >> 7, 0, 255));
                const uint32_t px = d[x];
                uint32_t dr = px & 0xFF, dg = (px >> 8) & 0xFF, db = (px >> 16) & 0xFF, da = px >> 24;
                if (additive) {
                    dr = std::min(255u, dr + Div255(r * a));
                    dg = std::min(255u, dg + Div255(g * a));
                    db = std::min(255u, db + Div255(b * a));
                } else {
                    const uint32_t keep = 255 - a;
                    dr = Div255(r * a + dr * keep);
                    dg = Div255(g * a + dg * keep);
                    db = Div255(b * a + db * keep);
                    da = Div255(255 * a + da * keep);
                }
                d[x] = dr | (dg << 8) | (db << 16) | (da << 24);
            }
            for (int k = 0; k < 4; ++k) c[k] += stepX[k];
        }
    }
}

}  // namespace

void FillTriangles(const PixelTarget& target, const Vertex* vertices, const int* indices, int indexCount,
                   BlendMode blend) {
    if (!target.pixels) return;
    const bool additive = blend == BlendMode::Additive;
    auto corner = [&](int i) {
        const Vertex& v = vertices[i];
        // Colours arrive as bytes, as every device hands them on.
        return Corner{
            v.x, v.y, {float(ToByte(v.r)), float(ToByte(v.g)), float(ToByte(v.b)), float(ToByte(v.a))}};
    };
    for (int i = 0; i + 2 < indexCount; i += 3) {
        FillOne(target, corner(indices[i]), corner(indices[i + 1]), corner(indices[i + 2]), additive);
    }
}

}  // namespace velk

// The RGBA colour every drawing call takes, with straight (not premultiplied) alpha, and the packed pixel
// form of textures.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velk {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    friend bool operator==(const Color&, const Color&) = default;
};

inline Color operator*(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
inline Color operator*(const Color& c, const Color& d) {
    return {c.r * d.r, c.g * d.g, c.b * d.b, c.a * d.a};
}
inline Color operator+(const Color& c, const Color& d) {
    return {c.r + d.r, c.g + d.g, c.b + d.b, c.a + d.a};
}
inline Color Lerp(const Color& from, const Color& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Colours given as 0..255 components, the way art tables write them.
inline Color ColorFromBytes(int r, int g, int b, int a = 255) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

inline uint8_t ToByte(float channel) {
    // NaN fails both comparisons and lands on 0.
    const float clamped = channel > 0.0f ? std::min(channel, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Texture pixels are one uint32_t each with R in the lowest byte, then G, B, and A in the highest:
// the value 0xAABBGGRR, whatever the machine's byte order.
inline uint32_t PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
inline uint32_t PackColor(const Color& c) {
    return PackRGBA(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}
inline Color UnpackColor(uint32_t pixel) {
    return ColorFromBytes(int(pixel & 0xFF), int((pixel >> 8) & 0xFF), int((pixel >> 16) & 0xFF),
                          int(pixel >> 24));
}

}  // namespace velk

// The painting kit's helpers that need no inlining: filling a canvas pixel by pixel, pixel sizes,
// the sprite library, and the scale art is drawn at.
#include "app/art/Paint.h"

#include "app/art/Art.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {

void Paint(Canvas& c, const std::function<Color(float x, float y)>& shade) {
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) c.SetPixel(x, y, shade(x + 0.5f, y + 0.5f));
    }
}

int Px(float scale, float units, int minimum) {
    return std::max(minimum, static_cast<int>(std::lround(units * scale)));
}

void AddSprite(RenderDevice& device, const std::string& name, const Canvas& c, bool repeat) {
    SpriteLibrary::Add(name, {c.Upload(device, repeat), c.Width(), c.Height()});
}

float ArtScale(float density) { return std::max(0.5f, density * float(Screen::height()) / 1280.0f); }

}  // namespace velk

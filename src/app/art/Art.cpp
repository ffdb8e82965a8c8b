// The shared shapes (white, circle, glow, rounded, block, dash, ring) every part of the scene draws
// with, and the order all art and sounds are made in at start-up. The same every run.
#include "app/art/Art.h"

#include "app/App.h"
#include "app/art/Paint.h"
#include "platform/render/RenderDevice.h"

namespace velk {
namespace {

void MakeShapes(RenderDevice& device, float k) {
    {
        Canvas c(4, 4);
        c.Clear({1, 1, 1, 1});
        AddSprite(device, "white", c);
    }
    {
        int s = Px(k, 64, 1);
        Canvas c(s, s);
        c.FillCircle(s / 2.0f, s / 2.0f, s / 2.0f - 1, {1, 1, 1, 1});
        AddSprite(device, "circle", c);
    }
    {
        int s = Px(k, 128, 1);
        Canvas c(s, s);
        c.RadialGlow(s / 2.0f, s / 2.0f, s / 2.0f, {1, 1, 1, 1}, 1.6f);
        AddSprite(device, "glow", c);
    }
    {
        int s = Px(k, 64, 1);
        Canvas c(s, s);
        float r = 12 * k;
        c.FillRoundedRect(0, 0, float(s), float(s), r, {1, 1, 1, 1});
        AddSprite(device, "rounded", c);
    }
    {
        int s = Px(k, 64, 1);
        Canvas c(s, s);
        c.FillRoundedRect(2 * k, 2 * k, s - 4 * k, s - 4 * k, 10 * k, {1, 1, 1, 1});
        c.FillRoundedRect(6 * k, 6 * k, s - 12 * k, s - 12 * k, 7 * k, {0.8f, 0.8f, 0.8f, 1});
        AddSprite(device, "block", c);
    }
    {
        int s = Px(k, 96, 1);
        Canvas c(s, s);
        c.RadialGlow(s / 2.0f, s / 2.0f, s / 2.0f, {1, 1, 1, 0.9f}, 1.2f);
        c.FillRoundedRect(s * 0.2f, s * 0.2f, s * 0.6f, s * 0.6f, 10 * k, {1, 1, 1, 0});
        AddSprite(device, "block_glow", c);
    }
    {
        // One dash period; the texture repeats along a line.
        int w = Px(k, 32, 1), h = Px(k, 8, 1);
        Canvas c(w, h);
        c.Dashes(w * 0.55f, w * 0.45f, h * 0.8f, {1, 1, 1, 1}, true);
        AddSprite(device, "dash", c, true);
    }
    {
        int s = Px(k, 64, 1);
        Canvas c(s, s);
        c.Ring(s / 2.0f, s / 2.0f, s / 2.0f - 4 * k, 4 * k, {1, 1, 1, 1});
        AddSprite(device, "ring", c);
    }
}

}  // namespace

void MakeArt(App& app) {
    RenderDevice& device = app.device();
    MakeShapes(device, device.PixelDensity());
    MakePlayfieldArt(device, device.PixelDensity());
    MakeScreensArt(device, device.PixelDensity());
    // The maker's games have one icon each: the games page, the lobby's panels and the ads share it.
    MakeGameIconArt(device, device.PixelDensity());
    MakeSounds(app.audio());
}

}  // namespace velk

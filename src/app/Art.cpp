// Art and sounds drawn in code: shapes, glows and dashes at the window's pixel density, and
// clips synthesized from tones and noise. The same every run.
#include "app/Art.h"

#include <cmath>
#include <string>

#include "app/App.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {
namespace {

// Draws the basic sprites and synthesizes the sound clips that the rest of the game finds by name.
// MakeArt passes the device's pixel density to the drawing functions, which paint on a Canvas and
// upload it to the SpriteLibrary; MakeSounds builds samples at the audio device's rate and hands
// them to AudioSource as clips. Nothing is read from disk here, but both devices must exist first.
void Add(RenderDevice& device, const std::string& name, const Canvas& c, bool repeat = false) {
    SpriteLibrary::Add(name, {c.Upload(device, repeat), c.Width(), c.Height()});
}

int Px(float density, int base) { return std::max(1, static_cast<int>(std::lround(base * density))); }

void MakeShapes(RenderDevice& device, float k) {
    {
        // A flat colour looks the same at any density, so this size is fixed.
        Canvas c(4, 4);
        c.Clear({1, 1, 1, 1});
        Add(device, "white", c);
    }
    {
        int s = Px(k, 64);
        Canvas c(s, s);
        // The radius stops one pixel short of the edge, so the texture's border does not cut the
        // circle: at 64 pixels it spans 1 to 63.
        c.FillCircle(s / 2.0f, s / 2.0f, s / 2.0f - 1, {1, 1, 1, 1});
        Add(device, "circle", c);
    }
    {
        int s = Px(k, 128);
        Canvas c(s, s);
        c.RadialGlow(s / 2.0f, s / 2.0f, s / 2.0f, {1, 1, 1, 1}, 1.6f);
        Add(device, "glow", c);
    }
    {
        int s = Px(k, 64);
        Canvas c(s, s);
        float r = 12 * k;
        c.FillRoundedRect(0, 0, float(s), float(s), r, {1, 1, 1, 1});
        Add(device, "rounded", c);
    }
    {
        int s = Px(k, 64);
        Canvas c(s, s);
        c.FillRoundedRect(2 * k, 2 * k, s - 4 * k, s - 4 * k, 10 * k, {1, 1, 1, 1});
        // Painted over the white shape, leaving a rim. At density 1 the white square is 60 wide
        // and the grey one 52, so the rim is 4 pixels.
        c.FillRoundedRect(6 * k, 6 * k, s - 12 * k, s - 12 * k, 7 * k, {0.8f, 0.8f, 0.8f, 1});
        Add(device, "block", c);
    }
    {
        int s = Px(k, 96);
        Canvas c(s, s);
        c.RadialGlow(s / 2.0f, s / 2.0f, s / 2.0f, {1, 1, 1, 0.9f}, 1.2f);
        c.FillRoundedRect(s * 0.2f, s * 0.2f, s * 0.6f, s * 0.6f, 10 * k, {1, 1, 1, 0});
        Add(device, "block_glow", c);
    }
    {
        // One dash period; the texture repeats along a line.
        int w = Px(k, 32), h = Px(k, 8);
        Canvas c(w, h);
        // Dash and gap must add up to the full width or the pattern would jump where the texture
        // repeats: at width 32 they are 17.6 and 14.4.
        c.Dashes(w * 0.55f, w * 0.45f, h * 0.8f, {1, 1, 1, 1}, true);
        Add(device, "dash", c, true);
    }
    {
        int s = Px(k, 64);
        Canvas c(s, s);
        c.Ring(s / 2.0f, s / 2.0f, s / 2.0f - 4 * k, 4 * k, {1, 1, 1, 1});
        Add(device, "ring", c);
    }
}

void MakeSounds(AudioDevice& audio) {
    int rate = audio.SampleRate();
    auto add = [&](const char* name, std::vector<float> samples) {
        // Levels every clip after its filters and envelope, so the volumes given to Mix in "line"
        // set only the balance between tone and noise.
        synth::Normalize(samples, 0.8f);
        AudioSource::AddClip(name, audio.CreateClip(std::move(samples), rate));
    };
    {
        auto s = synth::Tone(0.07f, 880, 660, rate, Waveform::Triangle);
        synth::ApplyEnvelope(s, {0.002f, 0.03f, 0.3f, 0.03f}, rate);
        add("hit", std::move(s));
    }
    {
        auto s = synth::Tone(0.18f, 660, 1320, rate, Waveform::Sine);
        synth::ApplyEnvelope(s, {0.005f, 0.05f, 0.6f, 0.08f}, rate);
        add("pickup", std::move(s));
    }
    {
        auto s = synth::Mix(synth::Tone(0.25f, 1200, 300, rate, Waveform::Saw, 0.5f),
                            synth::Noise(0.25f, 7, rate, 0.4f));
        synth::LowPass(s, 3000, rate);
        synth::ApplyEnvelope(s, {0.002f, 0.08f, 0.4f, 0.12f}, rate);
        add("line", std::move(s));
    }
    {
        auto s = synth::Concat(synth::Tone(0.06f, 523, 523, rate), synth::Tone(0.1f, 784, 784, rate));
        // Applied to the joined 0.16 seconds, so the two notes share one envelope.
        synth::ApplyEnvelope(s, {0.003f, 0.04f, 0.7f, 0.06f}, rate);
        add("turn", std::move(s));
    }
    {
        auto s = synth::Noise(0.2f, 3, rate, 0.8f);
        synth::LowPass(s, 900, rate);
        synth::ApplyEnvelope(s, {0.002f, 0.06f, 0.3f, 0.1f}, rate);
        add("break", std::move(s));
    }
    {
        auto s = synth::Tone(0.05f, 1000, 1000, rate, Waveform::Square, 0.4f);
        synth::ApplyEnvelope(s, {0.001f, 0.02f, 0.2f, 0.02f}, rate);
        add("click", std::move(s));
    }
}

}  // namespace

// Init calls this after making the device and the audio, which these references need.
void MakeArt(App& app) {
    RenderDevice& device = app.device();
    MakeShapes(device, device.PixelDensity());
    MakePlayfieldArt(device, device.PixelDensity());
    MakeScreensArt(device, device.PixelDensity());
    MakeSounds(app.audio());
}

}  // namespace velk

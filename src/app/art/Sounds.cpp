// The game's sounds, synthesized from tones and noise at start-up. The same every run.
#include <string>
#include <utility>
#include <vector>

#include "app/art/Art.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"

namespace velk {

// Every clip is built, shaped, levelled and then registered by name. The device's own rate goes
// into every step, since a clip built at one rate and created at another would change in pitch and
// length.
void MakeSounds(AudioDevice& audio) {
    int rate = audio.SampleRate();
    // One hit tone per tier, a fifth apart, so a volley through mixed tiers plays a chord.
    const float pitches[4] = {784, 988, 1175, 1319};
    for (int i = 0; i < 4; ++i) {
        // The second voice stays an octave above the first and falls with it: for tier 1, 784 to
        // about 627 under 1568 to about 1254.
        auto s =
            synth::Mix(synth::Tone(0.06f, pitches[i], pitches[i] * 0.8f, rate, Waveform::Triangle),
                       synth::Tone(0.06f, pitches[i] * 2, pitches[i] * 1.6f, rate, Waveform::Sine, 0.25f));
        synth::ApplyEnvelope(s, {0.002f, 0.025f, 0.25f, 0.03f}, rate);
        // Levelled after the envelope, so that the peak is measured on the shaped sound.
        synth::Normalize(s, 0.7f);
        // Tiers are named from 1: hit1 to hit4. The plain "hit" below is a separate clip.
        AudioSource::AddClip("hit" + std::to_string(i + 1), audio.CreateClip(std::move(s), rate));
    }
    // Takes the samples by value, so they can be changed here and handed on to the clip.
    auto add = [&](const char* name, std::vector<float> samples) {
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
        // The notes are joined before shaping, so one envelope spans both and they sound as one
        // rising signal of 0.16 seconds.
        auto s = synth::Concat(synth::Tone(0.06f, 523, 523, rate), synth::Tone(0.1f, 784, 784, rate));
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

}  // namespace velk

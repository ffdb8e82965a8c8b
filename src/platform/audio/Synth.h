// Small sound synthesis for making the game's clips in code: the same arguments always give the same samples.
#pragma once

#include <cstdint>
#include <vector>

namespace velk {

enum class Waveform { Sine, Square, Triangle, Saw };

// Attack, decay and release in seconds; sustain is a level 0..1 held between decay and release.
struct Envelope {
    float attack = 0.005f;
    float decay = 0.05f;
    float sustain = 0.7f;
    float release = 0.1f;
};

namespace synth {

// Number of samples in `seconds` (0 for a negative or non-finite length).
int SampleCount(float seconds, int sampleRate);

// A tone whose pitch glides from startHz to endHz over its length, evenly in pitch (exponentially in
// frequency), peak `amplitude`.
std::vector<float> Tone(float seconds, float startHz, float endHz, int sampleRate,
                        Waveform wave = Waveform::Sine, float amplitude = 1.0f);
// White noise from its own generator: the same seed gives the same burst.
std::vector<float> Noise(float seconds, uint32_t seed, int sampleRate, float amplitude = 1.0f);
std::vector<float> Silence(float seconds, int sampleRate);

// Shapes the samples: rises over attack, falls to sustain over decay, holds, and falls to 0 over the
// last `release` seconds. Phases that do not fit are shortened in proportion.
void ApplyEnvelope(std::vector<float>& samples, const Envelope& envelope, int sampleRate);
void ApplyGain(std::vector<float>& samples, float gain);
// A one-pole low-pass filter, to soften noise into a thud.
void LowPass(std::vector<float>& samples, float cutoffHz, int sampleRate);
// Scales so the loudest sample reaches `peak`; silence stays silence.
void Normalize(std::vector<float>& samples, float peak = 0.9f);

// Sum of the two (as long as the longer), each with its gain.
std::vector<float> Mix(const std::vector<float>& a, const std::vector<float>& b, float gainA = 1.0f,
                       float gainB = 1.0f);
// b laid over a starting at `offsetSeconds`, a lengthened as needed.
void MixAt(std::vector<float>& a, const std::vector<float>& b, float offsetSeconds, int sampleRate,
           float gainB = 1.0f);
std::vector<float> Concat(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace synth
}  // namespace velk

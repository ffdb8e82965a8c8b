// Small sound synthesis for the game's clips.
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>

namespace velk::synth {
namespace {

// Builds clips as plain vectors of mono samples: some functions generate a buffer, some reshape
// one in place, and some join two. Generators and MixAt turn seconds into samples through
// SampleCount, so they share its limits. No state is kept between calls. Gains and sums are not
// clamped, so values may leave -1..1 until Normalize scales the peak.
constexpr double kTwoPi = 6.283185307179586;

double Wave(Waveform wave, double phase) {  // phase in turns, 0..1
    switch (wave) {
        case Waveform::Sine:
            return std::sin(kTwoPi * phase);
        case Waveform::Square:
            return phase < 0.5 ? 1.0 : -1.0;
        // Rises from -1 to 1 in the first half turn and falls back in the second. Both formulas
        // give 1 at phase 0.5, so there is no step.
        case Waveform::Triangle:
            return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        case Waveform::Saw:
            return 2.0 * phase - 1.0;
    }
    return 0.0;
}

bool GoodRate(int sampleRate) { return sampleRate > 0; }

}  // namespace

int SampleCount(float seconds, int sampleRate) {
    if (!GoodRate(sampleRate) || !std::isfinite(seconds) || seconds <= 0.0f) return 0;
    // Clips are short; anything past ten minutes is a mistake, not a sound.
    const double count = std::min(double(seconds), 600.0) * double(sampleRate);
    // 0.01f lies just below 0.01, so 0.01 seconds at 44100 Hz comes to slightly under 441;
    // rounding gives 441 where cutting would give 440.
    return int(std::lround(count));
}

std::vector<float> Tone(float seconds, float startHz, float endHz, int sampleRate, Waveform wave,
                        float amplitude) {
    const int n = SampleCount(seconds, sampleRate);
    std::vector<float> out(size_t(n), 0.0f);
    // A non-finite pitch or amplitude gives silence of the requested length.
    if (n == 0 || !std::isfinite(startHz) || !std::isfinite(endHz) || !std::isfinite(amplitude)) return out;
    const double f0 = std::max(0.0, double(startHz));
    const double f1 = std::max(0.0, double(endHz));
    // The ratio f1 / f0 needs both ends above 0; with a zero end the glide is linear in Hz
    // instead.
    const bool glideInPitch = f0 > 0.0 && f1 > 0.0;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the last sample exactly on endHz; a single sample would divide by
        // zero.
        const double t = n > 1 ? double(i) / double(n - 1) : 0.0;
        // From 200 to 800 Hz, halfway gives 200 * 4^0.5 = 400 Hz, an octave from either end; the
        // linear form would give 500.
        const double f = glideInPitch ? f0 * std::pow(f1 / f0, t) : f0 + (f1 - f0) * t;
        out[size_t(i)] = float(amplitude * Wave(wave, phase));
        // Adding up small steps keeps the wave continuous while the pitch changes. The next line
        // brings the phase back into the 0..1 that Wave expects.
        phase += f / double(sampleRate);
        phase -= std::floor(phase);
    }
    return out;
}

std::vector<float> Noise(float seconds, uint32_t seed, int sampleRate, float amplitude) {
    const int n = SampleCount(seconds, sampleRate);
    std::vector<float> out(size_t(n), 0.0f);
    // xorshift32 must not start at zero.
    uint32_t state = seed ? seed : 0x9E3779B9u;
    for (float& v : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, so the
        // result runs from -1 to just under 1: 8388608 gives 0.
        v = amplitude * (float(state >> 8) / float(1u << 23) - 1.0f);
    }
    return out;
}

std::vector<float> Silence(float seconds, int sampleRate) {
    return std::vector<float>(size_t(SampleCount(seconds, sampleRate)), 0.0f);
}

void ApplyEnvelope(std::vector<float>& samples, const Envelope& env, int sampleRate) {
    const double n = double(samples.size());
    if (samples.empty() || !GoodRate(sampleRate)) return;
    auto len = [&](float s) { return std::isfinite(s) ? std::max(0.0, double(s)) * sampleRate : 0.0; };
    double a = len(env.attack), d = len(env.decay), r = len(env.release);
    const double phases = a + d + r;
    if (phases > n) {  // too short a sound: keep the shape, shrink every phase alike
        // Phases of 100, 200 and 300 samples in a sound of 300 give k = 0.5 and become 50, 100 and
        // 150.
        const double k = n / phases;
        a *= k;
        d *= k;
        r *= k;
    }
    const double sustain = std::isfinite(env.sustain) ? std::clamp(double(env.sustain), 0.0, 1.0) : 0.0;
    // With n = 1000 and r = 101 the release starts at sample 899 with factor 100/100 and reaches
    // 0/100 at sample 999, so the clip ends at zero.
    const double releaseStart = n - r;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double x = double(i);
        double level;
        // A phase of zero length never enters its branch, so neither division below meets a zero.
        if (x < a) {
            level = x / a;
        } else if (x < a + d) {
            level = 1.0 - (1.0 - sustain) * (x - a) / d;
        } else {
            level = sustain;
        }
        // The release falls from wherever the level is when it starts.
        if (x >= releaseStart && r > 0.0) level *= std::max(0.0, (n - 1.0 - x) / std::max(r - 1.0, 1.0));
        samples[i] = float(samples[i] * level);
    }
}

void ApplyGain(std::vector<float>& samples, float gain) {
    for (float& v : samples) v *= gain;
}

void LowPass(std::vector<float>& samples, float cutoffHz, int sampleRate) {
    if (!GoodRate(sampleRate) || !std::isfinite(cutoffHz) || cutoffHz <= 0.0f) return;
    const double rc = 1.0 / (kTwoPi * double(cutoffHz));
    const double dt = 1.0 / double(sampleRate);
    // Lies between 0 and 1, so the output moves towards the input without overshooting. A cutoff
    // of 1000 Hz at 44100 Hz gives about 0.125, an eighth of the way per sample.
    const double alpha = dt / (rc + dt);
    double y = 0.0;
    for (float& v : samples) {
        y += alpha * (double(v) - y);
        v = float(y);
    }
}

void Normalize(std::vector<float>& samples, float peak) {
    float loudest = 0.0f;
    for (float v : samples) loudest = std::max(loudest, std::abs(v));
    // Silence would divide by zero, and an infinite peak would scale the finite samples to
    // nothing.
    if (loudest <= 0.0f || !std::isfinite(loudest)) return;
    ApplyGain(samples, peak / loudest);
}

std::vector<float> Mix(const std::vector<float>& a, const std::vector<float>& b, float gainA, float gainB) {
    std::vector<float> out(std::max(a.size(), b.size()), 0.0f);
    for (size_t i = 0; i < a.size(); ++i) out[i] += a[i] * gainA;
    for (size_t i = 0; i < b.size(); ++i) out[i] += b[i] * gainB;
    return out;
}

void MixAt(std::vector<float>& a, const std::vector<float>& b, float offsetSeconds, int sampleRate,
           float gainB) {
    // A negative or non-finite offset counts as 0, so b then starts together with a.
    const size_t offset = size_t(SampleCount(offsetSeconds, sampleRate));
    // Grown before the loop writes: 1000 samples with 300 laid over from 900 become 1200.
    if (a.size() < offset + b.size()) a.resize(offset + b.size(), 0.0f);
    for (size_t i = 0; i < b.size(); ++i) a[offset + i] += b[i] * gainB;
}

std::vector<float> Concat(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace velk::synth

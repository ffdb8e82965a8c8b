// Sound synthesis: pitch, glides, envelopes, noise and mixing, all deterministic.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/Synth.h"

namespace velk {
namespace {

constexpr int kRate = 44100;

// Frequency measured by counting upward zero crossings over a stretch of samples.
double MeasuredHz(const std::vector<float>& s, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return crossings * double(kRate) / double(to - from);
}

float Peak(const std::vector<float>& s, size_t from, size_t to) {
    float peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(s[i]));
    return peak;
}

TEST(Synth, ToneHasItsPitchLengthAndAmplitude) {
    for (Waveform wave : {Waveform::Sine, Waveform::Square, Waveform::Triangle, Waveform::Saw}) {
        const auto tone = synth::Tone(1.0f, 440, 440, kRate, wave, 0.5f);
        ASSERT_EQ(tone.size(), size_t(kRate));
        EXPECT_NEAR(MeasuredHz(tone, 0, tone.size()), 440.0, 3.0) << int(wave);
        EXPECT_NEAR(Peak(tone, 0, tone.size()), 0.5f, 0.01f) << int(wave);
    }
}

TEST(Synth, GlideMovesEvenlyInPitch) {
    const auto tone = synth::Tone(1.0f, 200, 800, kRate);
    const size_t tenth = kRate / 10;
    EXPECT_NEAR(MeasuredHz(tone, 0, tenth), 200 * std::pow(4.0, 0.05), 20);
    // Half way through an exponential glide from 200 to 800 sits at 400, not 500.
    EXPECT_NEAR(MeasuredHz(tone, kRate / 2 - tenth / 2, kRate / 2 + tenth / 2), 400, 20);
    EXPECT_NEAR(MeasuredHz(tone, tone.size() - tenth, tone.size()), 800 * std::pow(4.0, -0.05), 30);
}

TEST(Synth, NoiseIsRepeatableBySeedAndBounded) {
    const auto a = synth::Noise(0.1f, 1, kRate);
    const auto b = synth::Noise(0.1f, 1, kRate);
    const auto c = synth::Noise(0.1f, 2, kRate);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_LE(Peak(a, 0, a.size()), 1.0f);
    EXPECT_GT(Peak(a, 0, a.size()), 0.9f);
    double mean = 0;
    for (float v : a) mean += v;
    EXPECT_NEAR(mean / double(a.size()), 0.0, 0.05);
}

TEST(Synth, EnvelopeRisesDecaysHoldsAndReleasesToSilence) {
    std::vector<float> ones(size_t(kRate), 1.0f);
    synth::ApplyEnvelope(ones, {0.1f, 0.1f, 0.5f, 0.2f}, kRate);
    EXPECT_NEAR(ones[0], 0.0f, 1e-6f);
    EXPECT_NEAR(ones[kRate / 20], 0.5f, 0.01f) << "half way up the attack";
    EXPECT_NEAR(ones[kRate / 10], 1.0f, 0.01f) << "top of the attack";
    EXPECT_NEAR(ones[kRate / 2], 0.5f, 0.01f) << "sustain";
    EXPECT_NEAR(ones[kRate - kRate / 10], 0.25f, 0.01f) << "half way down the release";
    EXPECT_NEAR(ones.back(), 0.0f, 1e-6f);
}

TEST(Synth, EnvelopeLongerThanTheSoundIsShrunkToFit) {
    std::vector<float> ones(100, 1.0f);
    synth::ApplyEnvelope(ones, {1.0f, 1.0f, 0.5f, 2.0f}, kRate);
    EXPECT_NEAR(ones.front(), 0.0f, 1e-6f);
    EXPECT_NEAR(ones.back(), 0.0f, 1e-6f);
    EXPECT_GT(Peak(ones, 0, ones.size()), 0.5f);
}

TEST(Synth, MixingAndJoining) {
    const std::vector<float> a{1, 1, 1}, b{0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(synth::Mix(a, b, 1.0f, 2.0f), (std::vector<float>{2, 2, 2, 1, 1}));
    EXPECT_EQ(synth::Concat(a, b).size(), 8u);
    std::vector<float> base{0, 0};
    synth::MixAt(base, a, 1.0f / kRate, kRate);
    EXPECT_EQ(base, (std::vector<float>{0, 1, 1, 1}));
}

TEST(Synth, NormalizeAndLowPass) {
    auto noise = synth::Noise(0.2f, 9, kRate, 0.3f);
    synth::Normalize(noise, 0.8f);
    EXPECT_NEAR(Peak(noise, 0, noise.size()), 0.8f, 1e-5f);
    auto smooth = noise;
    synth::LowPass(smooth, 200, kRate);
    // Low-passed noise changes far less from one sample to the next.
    double rough = 0, soft = 0;
    for (size_t i = 1; i < noise.size(); ++i) {
        rough += std::abs(noise[i] - noise[i - 1]);
        soft += std::abs(smooth[i] - smooth[i - 1]);
    }
    EXPECT_LT(soft, rough / 5);
    std::vector<float> silence(10, 0.0f);
    synth::Normalize(silence);
    EXPECT_EQ(silence, std::vector<float>(10, 0.0f));
}

TEST(Synth, BadLengthsGiveNoSamples) {
    EXPECT_TRUE(synth::Tone(-1.0f, 440, 440, kRate).empty());
    EXPECT_TRUE(synth::Tone(NAN, 440, 440, kRate).empty());
    EXPECT_TRUE(synth::Noise(1.0f, 1, 0).empty());
    EXPECT_EQ(synth::Silence(0.5f, 1000).size(), 500u);
}

}  // namespace
}  // namespace velk

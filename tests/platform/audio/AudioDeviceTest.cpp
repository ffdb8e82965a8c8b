// The sound device: it never fails to start, runs silent without a device, and Play is always safe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Synth.h"
#include "platform/core/Log.h"

namespace velk {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class LogLines {
public:
    LogLines() {
        SetLogSink([this](LogLevel level, std::string_view text) {
            lines.push_back({level, std::string(text)});
        });
    }
    ~LogLines() { SetLogSink(nullptr); }
    int Count(LogLevel level) const {
        int n = 0;
        for (const auto& line : lines) n += line.first == level;
        return n;
    }
    std::vector<std::pair<LogLevel, std::string>> lines;
};

TEST(AudioDevice, SwitchedOffIsSilentAndStillTakesClips) {
    LogLines log;
    auto audio = AudioDevice::Create(false);
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->IsSilent());
    EXPECT_EQ(audio->SampleRate(), AudioDevice::kOutputRate);
    EXPECT_EQ(log.Count(LogLevel::Info), 1);
    const ClipId clip = audio->CreateClip(synth::Tone(0.1f, 440, 440, 22050), 22050);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(audio->ClipSeconds(clip), 0.1, 1e-3);
    audio->Play(clip, 0.5f);
    EXPECT_EQ(audio->PlayCount(), 1u);
}

TEST(AudioDevice, NoDeviceThatOpensMeansSilentWithOneInfoLine) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    LogLines log;
    auto audio = AudioDevice::Create(true);
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->IsSilent());
    EXPECT_EQ(log.Count(LogLevel::Info), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    const ClipId clip = audio->CreateClip(synth::Noise(0.05f, 7, 44100), 44100);
    audio->Play(clip, 1.0f);
    audio->StopAll();
    EXPECT_EQ(audio->PlayCount(), 1u);
}

// With the dummy driver (as the tests run) the mixer really opens and plays into nothing.
TEST(AudioDevice, PlaysThroughTheMixerWhenADeviceOpens) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto audio = AudioDevice::Create(true);
    ASSERT_NE(audio, nullptr);
    if (audio->IsSilent()) GTEST_SKIP() << "SDL's dummy audio driver is not available";
    EXPECT_GT(audio->SampleRate(), 0);
    const ClipId clip = audio->CreateClip(synth::Tone(0.2f, 300, 900, 22050), 22050);
    ASSERT_TRUE(clip);
    // More sounds than channels: the oldest give way, nothing fails.
    for (int i = 0; i < AudioDevice::kChannels * 2; ++i) audio->Play(clip, float(i % 3) / 2.0f);
    EXPECT_EQ(audio->PlayCount(), uint64_t(AudioDevice::kChannels * 2));
    audio->StopAll();

    // A second device shares the one mixer; closing it leaves the first playing.
    {
        auto second = AudioDevice::Create(true);
        EXPECT_FALSE(second->IsSilent());
        second->Play(second->CreateClip(synth::Tone(0.05f, 500, 500, 44100), 44100), 1.0f);
    }
    audio->Play(clip, 1.0f);
    EXPECT_FALSE(audio->IsSilent());
}

TEST(AudioDevice, BadClipsAreRefusedAndUnknownClipsIgnored) {
    LogLines log;
    auto audio = AudioDevice::Create(false);
    EXPECT_FALSE(audio->CreateClip({}, 44100));
    EXPECT_FALSE(audio->CreateClip({0.1f, 0.2f}, 0));
    EXPECT_FALSE(audio->CreateClip({0.1f, 0.2f}, 10'000'000));
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    audio->Play(ClipId{}, 1.0f);
    audio->Play(ClipId{42}, 1.0f);
    EXPECT_EQ(audio->PlayCount(), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 4) << "unknown clips are logged once";
    EXPECT_EQ(audio->ClipSeconds(ClipId{42}), 0.0);
}

TEST(AudioDevice, OutOfRangeSamplesAndVolumesAreSafe) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto audio = AudioDevice::Create(true);
    const ClipId clip = audio->CreateClip({NAN, INFINITY, -5.0f, 5.0f, 0.5f}, 8000);
    ASSERT_TRUE(clip);
    audio->Play(clip, -1.0f);
    audio->Play(clip, 7.0f);
    audio->Play(clip, NAN);
    EXPECT_EQ(audio->PlayCount(), 3u);
}

}  // namespace
}  // namespace velk

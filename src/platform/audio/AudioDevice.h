// Sound output: clips made from mono samples at start-up and played on free mixer channels. Without a
// sound device (headless, CI) it runs silent and every call stays safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velk {

// A clip of one device; zero means none.
struct ClipId {
    uint32_t index = 0;

    explicit operator bool() const { return index != 0; }
    friend bool operator==(const ClipId&, const ClipId&) = default;
};

class AudioDevice {
public:
    static constexpr int kOutputRate = 44100;
    static constexpr int kChannels = 32;  // sounds playing at once; the oldest gives way to a new one

    // enabled false, or no device that opens: a silent device (one info line says why). Never null.
    static std::unique_ptr<AudioDevice> Create(bool enabled);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool IsSilent() const;
    // Samples per second of the output; kOutputRate when silent.
    int SampleRate() const;

    // Samples in -1..1 (others are clamped, non-finite ones become 0) at sampleRate 1000..192000 Hz,
    // converted once to the output format. None (logged) for no samples or a bad rate.
    ClipId CreateClip(std::vector<float> monoSamples, int sampleRate);
    double ClipSeconds(ClipId clip) const;

    // Starts the clip once at volume 0..1 (clamped). An unknown clip is logged once and ignored.
    void Play(ClipId clip, float volume = 1.0f);
    void StopAll();
    // While muted Play is counted but heard not (a run played through unseen).
    void SetMuted(bool muted);
    bool IsMuted() const;
    // Play calls accepted so far, silent or not: lets headless tests see that a sound was asked for.
    uint64_t PlayCount() const;

private:
    struct Impl;
    explicit AudioDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velk

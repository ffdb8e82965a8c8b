// Sound output on SDL_mixer. Clips are converted once to the mixer's format and played as raw chunks.
#include "platform/audio/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Log.h"

namespace velk {
namespace {

// Turns mono float samples into raw chunks in the mixer's own format and starts them on shared
// channels. Create tries Impl::Open and falls back to a silent Impl when that fails, so callers
// get a working object either way. CreateClip repairs, converts and stores samples, and the id it
// returns is a position in a list that only grows, which is how Play and ClipSeconds find the clip
// again. The mixer's user count is a plain int without a lock, so devices have to be created and
// destroyed on one thread.
constexpr int kMinClipRate = 1000;
constexpr int kMaxClipRate = 192000;

// The mixer is one per process; devices share it and the last one closes it.
int g_mixerUsers = 0;

}  // namespace

// A default-built Impl is already a complete silent device. ownsAudio and usesMixer record how far
// Open got, so the destructor undoes exactly that much after a partial failure.
struct AudioDevice::Impl {
    bool silent = true;
    bool muted = false;
    bool ownsAudio = false;
    bool usesMixer = false;
    // After Open these three hold what the mixer reports, which may differ from what was asked
    // for. Convert has to aim at these values.
    int rate = kOutputRate;
    Uint16 format = AUDIO_S16SYS;
    int channels = 2;

    struct Clip {
        std::vector<uint8_t> data;  // the chunk points into this
        // Stays null in a silent device, where no sample data is converted either.
        Mix_Chunk* chunk = nullptr;
        double seconds = 0;
    };
    std::vector<Clip> clips;
    uint64_t plays = 0;
    bool warnedUnknown = false;

    // The order matters: chunks go while the mixer is still open and while their sample data still
    // exists, then the mixer, then the SDL subsystem beneath it.
    ~Impl() {
        for (Clip& clip : clips) {
            if (clip.chunk) Mix_FreeChunk(clip.chunk);  // also stops it where it plays
        }
        // The count drops only for an Impl that raised it; one that failed earlier must not close
        // the mixer under another device.
        if (usesMixer && --g_mixerUsers == 0) Mix_CloseAudio();
        if (ownsAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Opens the shared mixer; false (with the reason in *why) when there is no device.
    bool Open(std::string* why) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = std::string("SDL audio did not start: ") + SDL_GetError();
            return false;
        }
        ownsAudio = true;
        // Only the first device opens the mixer; later ones join it with the format and channel
        // count it already has.
        if (g_mixerUsers == 0) {
            if (Mix_OpenAudio(kOutputRate, AUDIO_S16SYS, 2, 1024) != 0) {
                *why = std::string("no sound device opened: ") + Mix_GetError();
                return false;
            }
            Mix_AllocateChannels(kChannels);
        }
        // Counted before the format query, so that if the query fails the destructor still gives
        // this use back.
        ++g_mixerUsers;
        usesMixer = true;
        int frequency = 0;
        Uint16 fmt = 0;
        int chans = 0;
        if (Mix_QuerySpec(&frequency, &fmt, &chans) == 0 || frequency <= 0 || chans <= 0) {
            *why = std::string("the mixer reports no format: ") + Mix_GetError();
            return false;
        }
        rate = frequency;
        format = fmt;
        channels = chans;
        return true;
    }

    // Converts mono float samples to the mixer's format; false on failure.
    bool Convert(const std::vector<float>& samples, int sampleRate, std::vector<uint8_t>* out) {
        SDL_AudioStream* stream =
            SDL_NewAudioStream(AUDIO_F32SYS, 1, sampleRate, format, Uint8(channels), rate);
        if (!stream) return false;
        // The flush pushes out the samples the resampler holds back; without it the end of the
        // clip would be missing.
        bool ok = SDL_AudioStreamPut(stream, samples.data(), int(samples.size() * sizeof(float))) == 0 &&
                  SDL_AudioStreamFlush(stream) == 0;
        if (ok) {
            const int available = SDL_AudioStreamAvailable(stream);
            out->resize(size_t(std::max(available, 0)));
            const int got = available > 0 ? SDL_AudioStreamGet(stream, out->data(), available) : 0;
            ok = got >= 0;
            // Trimmed to the bytes really delivered, which may be fewer than were announced.
            if (ok) out->resize(size_t(got));
        }
        SDL_FreeAudioStream(stream);
        return ok && !out->empty();
    }

    // A channel for a new sound: a free one, else the one that has played longest.
    int FreeChannel() {
        for (int i = 0; i < kChannels; ++i) {
            if (!Mix_Playing(i)) return i;
        }
        // Can be -1 when the last busy channel ended after the scan above; Play then drops the
        // sound.
        const int oldest = Mix_GroupOldest(-1);
        if (oldest >= 0) Mix_HaltChannel(oldest);
        return oldest;
    }
};

AudioDevice::AudioDevice(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defaulted here and not in the header, because deleting the Impl needs its full definition.
AudioDevice::~AudioDevice() = default;

std::unique_ptr<AudioDevice> AudioDevice::Create(bool enabled) {
    auto impl = std::make_unique<Impl>();
    if (!enabled) {
        LogInfo("audio: sound is switched off; running silent");
        return std::unique_ptr<AudioDevice>(new AudioDevice(std::move(impl)));
    }
    std::string why;
    if (!impl->Open(&why)) {
        // Release what was opened before the failure, then carry on without sound.
        auto silent = std::make_unique<Impl>();
        impl.reset();
        LogInfo("audio: " + why + "; running silent");
        return std::unique_ptr<AudioDevice>(new AudioDevice(std::move(silent)));
    }
    impl->silent = false;
    const char* driver = SDL_GetCurrentAudioDriver();
    LogInfo("audio: " + std::to_string(impl->rate) + " Hz, " + std::to_string(impl->channels) +
            " channels on SDL driver '" + (driver ? driver : "?") + "'");
    return std::unique_ptr<AudioDevice>(new AudioDevice(std::move(impl)));
}

bool AudioDevice::IsSilent() const { return m_impl->silent; }
int AudioDevice::SampleRate() const { return m_impl->rate; }

ClipId AudioDevice::CreateClip(std::vector<float> monoSamples, int sampleRate) {
    Impl& s = *m_impl;
    if (monoSamples.empty()) {
        LogError("audio: a clip needs at least one sample");
        return {};
    }
    if (sampleRate < kMinClipRate || sampleRate > kMaxClipRate) {
        LogError("audio: clip sample rate " + std::to_string(sampleRate) + " Hz is not between " +
                 std::to_string(kMinClipRate) + " and " + std::to_string(kMaxClipRate));
        return {};
    }
    // The finite test comes first because clamp hands a NaN straight back. 1.7 becomes 1, NaN
    // becomes 0.
    for (float& v : monoSamples) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;

    Impl::Clip clip;
    clip.seconds = double(monoSamples.size()) / double(sampleRate);
    // A silent device skips the conversion but still stores the clip, so ids and lengths are the
    // same with and without sound.
    if (!s.silent) {
        if (!s.Convert(monoSamples, sampleRate, &clip.data)) {
            LogError(std::string("audio: cannot convert a clip to the output format: ") + SDL_GetError());
            return {};
        }
        // The mixer does not copy the bytes: clip.data must stay unchanged as long as the chunk
        // exists. Moving the clip into the list keeps the vector's buffer, and so the pointer.
        clip.chunk = Mix_QuickLoad_RAW(clip.data.data(), Uint32(clip.data.size()));
        if (!clip.chunk) {
            LogError(std::string("audio: the mixer refused a clip: ") + Mix_GetError());
            return {};
        }
    }
    s.clips.push_back(std::move(clip));
    // The size after the push, so the first clip gets 1 and 0 is left to mean none.
    return ClipId{uint32_t(s.clips.size())};
}

double AudioDevice::ClipSeconds(ClipId clip) const {
    if (!clip || clip.index > m_impl->clips.size()) return 0.0;
    return m_impl->clips[clip.index - 1].seconds;
}

void AudioDevice::Play(ClipId clip, float volume) {
    Impl& s = *m_impl;
    if (!clip || clip.index > s.clips.size()) {
        if (!s.warnedUnknown) {
            s.warnedUnknown = true;
            LogError("audio: Play with unknown clip " + std::to_string(clip.index) +
                     ": use the id CreateClip returned (further cases not logged)");
        }
        return;
    }
    // Counted before the silent, muted and volume checks, so PlayCount does not depend on the
    // machine's sound.
    ++s.plays;
    if (s.silent || s.muted) return;
    const float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (v <= 0.0f) return;
    const int channel = s.FreeChannel();
    if (channel < 0) return;
    // The volume is set before the sound starts, so its first samples are not mixed at the old one.
    Mix_Volume(channel, int(std::lround(v * MIX_MAX_VOLUME)));
    Mix_PlayChannel(channel, s.clips[clip.index - 1].chunk, 0);
}

// Affects later Play calls only; sounds already running go on until they end or StopAll is called.
void AudioDevice::SetMuted(bool muted) { m_impl->muted = muted; }
bool AudioDevice::IsMuted() const { return m_impl->muted; }

void AudioDevice::StopAll() {
    // Channel -1 means all channels of the shared mixer, so sounds started by other devices stop
    // too.
    if (!m_impl->silent) Mix_HaltChannel(-1);
}

uint64_t AudioDevice::PlayCount() const { return m_impl->plays; }

}  // namespace velk

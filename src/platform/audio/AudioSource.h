// A sound object: plays its clip each time it is enabled (the pool hands it out again).
#pragma once

#include <string>

#include "platform/audio/AudioDevice.h"
#include "platform/core/Component.h"

namespace velk {

class AudioSource : public Behaviour<AudioSource> {
public:
    std::string clip;
    float volume = 1;
    bool playOnEnable = true;

    void OnEnable() override;
    void Play();

    // The device and the clips by name that every sound object plays through.
    static void SetDevice(AudioDevice* device) { s_device = device; }
    static AudioDevice* device() { return s_device; }
    static void AddClip(const std::string& name, ClipId id);
    static ClipId FindClip(const std::string& name);
    static void ClearClips();

private:
    static inline AudioDevice* s_device = nullptr;
};

}  // namespace velk

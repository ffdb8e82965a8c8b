// Sound objects and the clip table.
#include "platform/audio/AudioSource.h"

#include <map>

#include "platform/core/Log.h"

namespace velk {
namespace {
// Keeps one process-wide table from clip names to ids, built on first use, and plays sound objects
// through it. Play does nothing until a device is set, and looks its name up afresh on each call.
std::map<std::string, ClipId>& Clips() {
    static std::map<std::string, ClipId> clips;
    return clips;
}
}  // namespace

void AudioSource::OnEnable() {
    if (playOnEnable) Play();
}

void AudioSource::Play() {
    if (!s_device) return;
    ClipId id = FindClip(clip);
    if (!id) {
        LogWarning("no sound clip named \"" + clip + "\"");
        return;
    }
    s_device->Play(id, volume);
}

void AudioSource::AddClip(const std::string& name, ClipId id) { Clips()[name] = id; }

ClipId AudioSource::FindClip(const std::string& name) {
    auto it = Clips().find(name);
    return it == Clips().end() ? ClipId{} : it->second;
}

// Ids mean something only to the device that made them, so a new device needs the table cleared
// and refilled.
void AudioSource::ClearClips() { Clips().clear(); }

}  // namespace velk

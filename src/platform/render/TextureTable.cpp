// Slots of a device's textures.
#include "platform/render/TextureTable.h"

namespace velk {

TextureId TextureTable::Add(const TextureInfo& info) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.front();
        free_.pop_front();
    } else {
        slot = uint32_t(slots_.size());
        slots_.push_back({});
    }
    Slot& s = slots_[slot];
    // Generation 0 is never handed out, so a zeroed id with a valid index is still dead.
    s.generation = uint16_t(s.generation + 1);
    if (s.generation == 0) s.generation = 1;
    s.info = info;
    s.alive = true;
    ++live_;
    return TextureId{slot + 1, s.generation};
}

int TextureTable::SlotOf(TextureId id) const {
    if (id.index == 0 || id.index > slots_.size()) return -1;
    const Slot& s = slots_[id.index - 1];
    if (!s.alive || s.generation != id.generation) return -1;
    return int(id.index - 1);
}

const TextureInfo* TextureTable::Find(TextureId id) const {
    const int slot = SlotOf(id);
    return slot < 0 ? nullptr : &slots_[slot].info;
}

bool TextureTable::Remove(TextureId id) {
    const int slot = SlotOf(id);
    if (slot < 0) return false;
    slots_[slot].alive = false;
    free_.push_back(uint32_t(slot));
    --live_;
    return true;
}

}  // namespace velk

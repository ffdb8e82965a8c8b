// Slots of a device's textures.
#include "platform/render/TextureTable.h"

namespace velk {

TextureId TextureTable::Add(const TextureInfo& info) {
    uint32_t slot;
    if (!m_free.empty()) {
        slot = m_free.front();
        m_free.pop_front();
    } else {
        slot = uint32_t(m_slots.size());
        m_slots.push_back({});
    }
    Slot& s = m_slots[slot];
    // Generation 0 is never handed out, so a zeroed id with a valid index is still dead.
    s.generation = uint16_t(s.generation + 1);
    if (s.generation == 0) s.generation = 1;
    s.info = info;
    s.alive = true;
    ++m_live;
    return TextureId{slot + 1, s.generation};
}

int TextureTable::SlotOf(TextureId id) const {
    if (id.index == 0 || id.index > m_slots.size()) return -1;
    const Slot& s = m_slots[id.index - 1];
    if (!s.alive || s.generation != id.generation) return -1;
    return int(id.index - 1);
}

const TextureInfo* TextureTable::Find(TextureId id) const {
    const int slot = SlotOf(id);
    return slot < 0 ? nullptr : &m_slots[slot].info;
}

bool TextureTable::Remove(TextureId id) {
    const int slot = SlotOf(id);
    if (slot < 0) return false;
    m_slots[slot].alive = false;
    m_free.push_back(uint32_t(slot));
    --m_live;
    return true;
}

}  // namespace velk

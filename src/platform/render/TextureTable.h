// Slots of a device's textures: hands out generation-checked ids and tells live ids from dead ones.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/render/RenderDevice.h"

namespace velk {

struct TextureInfo {
    int width = 0;
    int height = 0;
    bool repeat = false;
};

class TextureTable {
public:
    // Reuses the oldest freed slot under a new generation, so ids of freed textures never come back.
    TextureId Add(const TextureInfo& info);
    // Null for a dead or unknown id.
    const TextureInfo* Find(TextureId id) const;
    // False when the id was already dead.
    bool Remove(TextureId id);
    // Slot number 0.. of a live id, for back ends that keep their own per-slot data; -1 when dead.
    int SlotOf(TextureId id) const;
    // Number of slots ever made (live and free), the size a back end's per-slot array needs.
    int SlotCount() const { return int(m_slots.size()); }
    int LiveCount() const { return m_live; }

private:
    struct Slot {
        TextureInfo info;
        uint16_t generation = 0;
        bool alive = false;
    };
    std::vector<Slot> m_slots;
    std::deque<uint32_t> m_free;  // slot numbers, oldest first
    int m_live = 0;
};

}  // namespace velk

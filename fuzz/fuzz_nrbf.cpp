// Fuzzes the record file reader: any bytes are refused with a reason or read into a record that
// writes and reads back unchanged, and that the start-up brings to the current version.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "persistence/SaveDataManager.h"
#include "persistence/UnitData.h"
#include "persistence/UnitDataJson.h"
#include "platform/core/WallClock.h"
#include "platform/io/Nrbf.h"

namespace {
using namespace velk;

bool SameMember(const NrbfMember& a, const NrbfMember& b) {
    return a.name == b.name && a.type == b.type && a.value == b.value && a.text == b.text &&
           std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);

    NrbfDecodeResult decoded = NrbfDecode(bytes);
    if (!decoded.ok) {
        if (decoded.error.empty() || decoded.errorOffset > size) std::abort();
    } else {
        // What the decoder accepts, the encoder writes back to the same members.
        NrbfDecodeResult again = NrbfDecode(NrbfEncode(decoded.object));
        if (!again.ok || again.object.className != decoded.object.className ||
            again.object.libraryName != decoded.object.libraryName ||
            again.object.members.size() != decoded.object.members.size()) {
            std::abort();
        }
        for (size_t i = 0; i < decoded.object.members.size(); ++i) {
            if (!SameMember(decoded.object.members[i], again.object.members[i])) std::abort();
        }
    }

    UnitDataReadResult record = UnitData::FromBytes(bytes);
    if (!record.ok) {
        if (record.error.empty()) std::abort();
        return 0;
    }
    UnitDataReadResult back = UnitData::FromBytes(record.data.ToBytes());
    if (!back.ok || !(back.data == record.data)) std::abort();
    UnitDataReadResult text = UnitDataFromJson(UnitDataToJson(record.data), UnitData{});
    if (!text.ok || !(text.data == record.data)) std::abort();

    // What the start-up does with a record of any version, and the save after it.
    UnitData upgraded = record.data;
    SaveDataManager::Upgrade(upgraded, WallClock::kVirtualStart, 2);
    if (upgraded.m_Version != SaveDataManager::m_Version) std::abort();
    if (record.data.m_Version <= 14 && upgraded.m_GamePlaySpeedUp) std::abort();
    if (record.data.m_Version > SaveDataManager::m_Version) {
        UnitData relabelled = record.data;
        relabelled.m_Version = SaveDataManager::m_Version;
        if (!(upgraded == relabelled)) std::abort();
    }
    UnitDataReadResult saved = UnitData::FromBytes(upgraded.ToBytes());
    if (!saved.ok || !(saved.data == upgraded)) std::abort();
    return 0;
}

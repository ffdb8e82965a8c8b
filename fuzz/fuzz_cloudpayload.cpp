// Fuzzes the cloud copy's reader: any payload is refused with a reason or read into a record whose
// own payload (twice as many bytes as its text has characters) reads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "persistence/UnitData.h"
#include "persistence/UnitDataJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velk;
    const UnitData base = UnitData::NewRecord(637000000000000000, 2);
    UnitDataReadResult read = UnitDataFromCloudPayload(std::span<const uint8_t>(data, size), base);
    if (!read.ok) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const std::vector<uint8_t> payload = UnitDataToCloudPayload(read.data);
    if (payload.size() != 2 * UnitDataToJson(read.data).size()) std::abort();
    UnitDataReadResult back = UnitDataFromCloudPayload(payload, UnitData{});
    if (!back.ok || !(back.data == read.data) || back.present.count() != kUnitDataMemberCount) std::abort();
    return 0;
}

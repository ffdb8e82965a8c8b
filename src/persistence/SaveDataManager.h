// The player record's controller: loads or creates the record when it is created, upgrades older
// versions, and writes the whole record back whenever a caller saves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "persistence/UnitData.h"
#include "platform/core/Component.h"

namespace velk {

class SaveDataManager : public Behaviour<SaveDataManager> {
public:
    static constexpr int32_t m_Version = 15;
    static UnitData m_UnitData;
    static SaveDataManager* Instance() { return _Instance; }

    std::string filePath;

    void Awake() override;
    void OnDestroy() override;

    // Writes m_UnitData to the record file now; false (logged) when it could not be written.
    bool SaveData();
    // Writes the record atomically; the old file stays when the write fails.
    static bool BinarySerialize(const UnitData& data, const std::string& path);
    // Reads one stream; the reason is logged when the file cannot be decoded.
    static UnitDataReadResult BinaryDeserialize(const std::string& path);

    // The local clock in .NET ticks; tests fix it.
    static std::function<int64_t()> s_nowTicks;
    static int64_t NowLocalTicks();
    // The record's language for the system language of this run.
    static int32_t SystemLanguageValue();
    // Brings a record of another version to the current one, in the design's order of steps.
    static void Upgrade(UnitData& data, int64_t nowTicks, int32_t systemLanguage);

    // "yyyyMMdd-HHmmss" of a local time in ticks: the name of a damaged record kept aside.
    static std::string TicksStamp(int64_t ticks);

    static void WriteRecord(StateWriter& out, const UnitData& data);
    static void ResetStatics();

private:
    // Renames a record file that cannot be decoded, so the next save does not destroy it.
    void KeepDamagedFileAside(const std::string& reason);
    static inline SaveDataManager* _Instance = nullptr;
};

// The player record every controller reads and changes.
inline UnitData& Record() { return SaveDataManager::m_UnitData; }
// Writes the record now, through its controller; false when there is none (before the scene has
// one) or the write failed.
bool SaveRecord();

}  // namespace velk

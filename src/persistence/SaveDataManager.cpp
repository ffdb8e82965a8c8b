// The record's start-up, upgrades and saves.
#include "persistence/SaveDataManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/WallClock.h"
#include "platform/io/AtomicFile.h"
#include "platform/services/AppServices.h"

namespace velk {

UnitData SaveDataManager::m_UnitData;
std::function<int64_t()> SaveDataManager::s_nowTicks;

void SaveDataManager::ResetStatics() {
    m_UnitData = UnitData{};
    s_nowTicks = nullptr;
    s_saveFailing = false;
    _Instance = nullptr;
}

int64_t SaveDataManager::NowLocalTicks() { return s_nowTicks ? s_nowTicks() : WallClock::NowLocalTicks(); }

int32_t SaveDataManager::SystemLanguageValue() {
    AppServices* s = AppServices::Current();
    return UnitData::LanguageFromSystem(s ? s->GetSystemLanguage() : SystemLanguage::English);
}

void SaveDataManager::Upgrade(UnitData& d, int64_t now, int32_t language) {
    int v = d.m_Version;
    if (v == m_Version) return;
    if (v <= 0) d.m_Gold = 0;
    if (v <= 1) d.m_BallData = 1;
    if (v <= 2) d.m_GameGuild = false;
    if (v <= 3) d.m_GameReview = false;
    if (v <= 4) d.m_MainAdsShowResetTime = now;
    if (v <= 7) {
        d.m_GoogleLogin = 0;
        d.m_GoogleSaveScore = 0;
    }
    if (v <= 10) {
        d.m_MaxScore = 0;
        d.m_GoogleSaveScore = 0;
        d.m_SelectBall = 0;
    }
    if (v <= 11) d.m_FaceBookScore = 0;
    if (v <= 12) d.m_MaxStage = 0;
    if (v <= 13) d.m_SelectLanguage = language;
    if (v <= 14) d.m_GamePlaySpeedUp = false;
    d.m_Version = m_Version;
}

void SaveDataManager::Awake() {
    _Instance = this;
    AppServices* services = AppServices::Current();
    filePath = (services ? services->DataFolder() : std::string(".")) + "/Data.bin";
    int64_t now = NowLocalTicks();
    int32_t language = SystemLanguageValue();
    m_UnitData = UnitData::NewRecord(now, language);
    struct stat st;
    const bool there = ::stat(filePath.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
        // A folder, a device or a pipe (or a link to one) is no record, and a save would replace
        // it: it is not ours to touch.
        m_recordNotOpened = true;
        const char* kind = S_ISDIR(st.st_mode)                             ? "a folder"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                           : S_ISFIFO(st.st_mode)                          ? "a pipe"
                                                                           : "not a regular file";
        LogError("the player record " + filePath + " is " + kind +
                 "; it is left as it is, this run starts from a new record and saves none of it");
        return;
    }
    if (there && st.st_size > kMaxRecordBytes) {
        KeepDamagedFileAside("it is " + std::to_string(st.st_size) + " bytes; a record is never more than " +
                             std::to_string(kMaxRecordBytes));
        return;
    }
    if (FileExists(filePath)) {
        std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(filePath);
        if (!bytes) {
            // Not damage: the bytes may be fine. Nothing is set aside and nothing saved over them.
            m_recordNotOpened = true;
            LogError("the player record " + filePath + " cannot be opened (" + std::strerror(errno) +
                     "); it is left as it is, this run starts from a new record and saves none of it");
            return;
        }
        UnitDataReadResult read = UnitData::FromBytes(*bytes);
        if (!read.ok) {
            // The defaults stay in use; the damaged file is kept for a person to look at.
            KeepDamagedFileAside(read.error);
            return;
        }
        m_UnitData = read.data;
        if (m_UnitData.m_Gold < 0) {
            LogWarning("the player record " + filePath + " holds " + std::to_string(m_UnitData.m_Gold) +
                       " gold; it counts as 0");
            m_UnitData.m_Gold = 0;
        }
    } else {
        m_UnitData = UnitData::NewRecord(now, language);
        SaveData();
    }
    if (m_UnitData.m_Version != m_Version) {
        Upgrade(m_UnitData, now, language);
        SaveData();
    }
}

void SaveDataManager::OnDestroy() {
    if (_Instance == this) _Instance = nullptr;
}

bool SaveDataManager::SaveData() {
    if (m_recordNotOpened) return false;  // said at the start: the file there is not ours to replace
    return BinarySerialize(m_UnitData, filePath);
}

bool SaveRecord() {
    SaveDataManager* save = SaveDataManager::Instance();
    return save && save->SaveData();
}

bool SaveDataManager::BinarySerialize(const UnitData& data, const std::string& path) {
    if (!WriteFileAtomic(path, data.ToBytes())) {
        // Once until a save works again: a full disk fails every save, and the log must stay readable.
        if (!s_saveFailing) {
            LogError("the player record was not saved to " + path +
                     (FileExists(path) ? "; the previous file is kept" : "; there is no earlier file") +
                     "; the game goes on and saves again at the next chance");
        }
        s_saveFailing = true;
        return false;
    }
    s_saveFailing = false;
    return true;
}

UnitDataReadResult SaveDataManager::BinaryDeserialize(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        UnitDataReadResult r;
        r.error = "cannot read the file";
        return r;
    }
    return UnitData::FromBytes(*bytes);
}

std::string SaveDataManager::TicksStamp(int64_t ticks) {
    constexpr int64_t kTicksPerSecond = 10000000;
    constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
    const int64_t seconds = ticks / kTicksPerSecond - kUnixEpochTicks / kTicksPerSecond;
    // Floor division: ticks before 1970 still give a date.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return stamp;
}

void SaveDataManager::KeepDamagedFileAside(const std::string& reason) {
    const std::string stamp = TicksStamp(NowLocalTicks());
    std::string aside = filePath + ".damaged-" + stamp;
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
        aside = filePath + ".damaged-" + stamp + "-" + std::to_string(n);
    }
    std::filesystem::rename(filePath, aside, ec);
    if (ec) {
        LogError("the player record " + filePath + " cannot be read (" + reason +
                 ") and could not be kept aside: " + ec.message());
    } else {
        LogError("the player record " + filePath + " cannot be read (" + reason + "); kept as " + aside +
                 "; starting with a new record");
    }
}

void SaveDataManager::WriteRecord(StateWriter& out, const UnitData& d) {
    out.Field("m_Version", d.m_Version);
    out.Field("m_MaxStage", d.m_MaxStage);
    out.Field("m_MaxScore", d.m_MaxScore);
    out.Field("m_Gold", d.m_Gold);
    out.Field("m_OptionGameSound", d.m_OptionGameSound);
    out.Field("m_OptionGameGuild", d.m_OptionGameGuild);
    out.Field("m_GameGuild", d.m_GameGuild);
    out.Field("m_GameReview", d.m_GameReview);
    out.Field("m_MainAdsShowResetTime", d.m_MainAdsShowResetTime);
    out.Field("m_BallData", d.m_BallData);
    out.Field("m_GoogleLogin", d.m_GoogleLogin);
    out.Field("m_GoogleSaveScore", d.m_GoogleSaveScore);
    out.Field("m_SelectBall", d.m_SelectBall);
    out.Field("m_FaceBookScore", d.m_FaceBookScore);
    out.Field("m_SelectLanguage", d.m_SelectLanguage);
    out.Field("m_GamePlaySpeedUp", d.m_GamePlaySpeedUp);
}

}  // namespace velk

// Sign-in, the leaderboard, and the cloud copy of the record. The service's callbacks come back on
// later frames, possibly after a scene reload, so none of them leans on this component.
#include "online/GPSManager.h"

#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "persistence/UnitDataJson.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/services/Settings.h"
#include "gamecore/FN.h"

namespace velk {
namespace {

void LogStatus(const char* prefix, SavedGameRequestStatus status) {
    LogInfo(std::string(prefix) + std::string(StatusName(status)));
}

void SaveGame(const SavedGameMetadata& game);
void LoadGame(const SavedGameMetadata& game);

// The steps of GoogleSaveMyData, reachable from callbacks that outlive a controller.
void SaveMyData() {
    LogInfo("GoogleSaveMyData");
    GameService* service = GameService::Current();
    if (!service || !service->IsSignedIn()) return;
    service->OpenWithAutomaticConflictResolution(
        GPSManager::FILE_NAME, DataSource::ReadCacheOrNetwork, ConflictResolutionStrategy::UseLongestPlaytime,
        [](SavedGameRequestStatus status, const SavedGameMetadata& game) {
            LogStatus("OnSavedGameOpened : ", status);
            if (status == SavedGameRequestStatus::Success) SaveGame(game);
        });
}

void SaveGame(const SavedGameMetadata& game) {
    GameService* service = GameService::Current();
    if (!service) return;
    const SavedGameMetadataUpdate update;  // the metadata is never changed
    const std::string json = UnitDataToJson(Record());
    std::vector<uint8_t> payload = UnitDataToCloudPayload(Record());
    LogInfo("strSaveData:" + json);
    service->CommitUpdate(game, update, std::move(payload), [](SavedGameRequestStatus status, const SavedGameMetadata&) {
        LogStatus("OnSavedGameDataWrittenComplete : ", status);
    });
}

void LoadGame(const SavedGameMetadata& game) {
    GameService* service = GameService::Current();
    if (!service) return;
    service->ReadBinaryData(game, [](SavedGameRequestStatus status, const std::vector<uint8_t>& data) {
        if (GPSManager* gps = GPSManager::Instance()) {
            gps->OnSavedGameDataReadComplete(status, data);
        } else {
            LogWarning("OnSavedGameDataReadComplete: no online-services controller; the read is dropped");
        }
    });
}

void GoogleLoadOK() {
    if (UIManager* ui = UIManager::Instance()) ui->GoogleLoadOK();
}

// A load that ends without restarting the game says so, or the press would seem to do nothing.
void LoadNote(int textNumber, const char* english) {
    if (UIManager* ui = UIManager::Instance()) ui->ShowCloudLoadNote(textNumber, english);
}
constexpr const char* kLoadFailed = "Could not load from the cloud. Your progress here is unchanged.";

}  // namespace

const std::string& GPGSIds::leaderboard_rank() { return Settings::Get("service.leaderboard"); }
const std::string& GPGSIds::leaderboard_ranking() { return Settings::Get("service.leaderboardRanking"); }
const std::string& GPGSIds::achievement___level_1() { return Settings::Get("service.achievementLevel1"); }
const std::string& GPGSIds::achievement___level_2() { return Settings::Get("service.achievementLevel2"); }
const std::string& GPGSIds::achievement___level_3() { return Settings::Get("service.achievementLevel3"); }
const std::string& GPGSIds::achievement___level_4() { return Settings::Get("service.achievementLevel4"); }
const std::string& GPGSIds::achievement___level_5() { return Settings::Get("service.achievementLevel5"); }

const std::string& GPSManager::LEADERBOARD_ID() { return GPGSIds::leaderboard_rank(); }

void GPSManager::ResetStatics() { inst = nullptr; }

void GPSManager::Awake() {
    inst = this;
    m_SaveDataName = FILE_NAME;
}

void GPSManager::OnDestroy() {
    if (inst == this) inst = nullptr;
}

void GPSManager::Start() {
    GameService* service = GameService::Current();
    if (!service) {
        FN::Log("login Error");
        return;
    }
    GameServiceConfiguration config;
    config.savedGamesEnabled = true;
    service->Initialize(config);
    service->SetDebugLogEnabled(true);
    service->Activate();
    // The result changes nothing on screen, and there is no retry.
    service->Authenticate([](bool success) { FN::Log(success ? "login" : "login Error"); });
}

void GPSManager::Update() {
    const GameService* service = GameService::Current();
    const int signedIn = service && service->IsSignedIn() ? 1 : 0;
    if (signedIn == m_shownSignedIn) return;
    UIManager* ui = UIManager::Instance();
    if (!ui) return;
    ui->UpdateGoogleGameServiceState(signedIn == 1);
    m_shownSignedIn = signedIn;
}

void GPSManager::UpdateScore(int score, GameProof proof) {
    GameService* service = GameService::Current();
    if (!service || !service->HasLocalUser()) return;
    // Signed in or not; the result is ignored.
    service->ReportScore(static_cast<int64_t>(score), LEADERBOARD_ID(), [](bool) {}, std::move(proof));
}

void GPSManager::OnShowLeaderBoard() {
    if (GameService* service = GameService::Current()) service->ShowLeaderboardUI(LEADERBOARD_ID());
}

void GPSManager::GoogleSaveMyData() { SaveMyData(); }

void GPSManager::LoadSavedGames() {
    GameService* service = GameService::Current();
    if (!service || !service->IsSignedIn()) return;
    service->OpenWithAutomaticConflictResolution(
        FILE_NAME, DataSource::ReadCacheOrNetwork, ConflictResolutionStrategy::UseLongestPlaytime,
        [](SavedGameRequestStatus status, const SavedGameMetadata& game) {
            LogStatus("OnSavedGameOpened : ", status);
            if (status == SavedGameRequestStatus::Success) LoadGame(game);
        });
}

void GPSManager::OnSavedGameDataReadComplete(SavedGameRequestStatus status, const std::vector<uint8_t>& data) {
    LogInfo("OnSavedGameDataReadComplete" + std::string(StatusName(status)) + " " + std::to_string(data.size()));
    GoogleLoadOK();
    if (status != SavedGameRequestStatus::Success) {
        LoadNote(74, kLoadFailed);
        return;
    }
    if (data.empty()) {
        // The cloud holds nothing yet: the current record goes there.
        GoogleSaveMyData();
        LoadNote(75, "Nothing was in the cloud yet, so your progress was saved there.");
        return;
    }
    std::string text, error;
    if (!DecodeCloudPayload(data, &text, &error)) {
        LogError("OnSavedGameDataReadComplete: the cloud copy is not a valid record (" + error +
                 "); the record is kept");
        LoadNote(74, kLoadFailed);
        return;
    }
    if (text.empty()) {
        LoadNote(74, kLoadFailed);
        return;
    }
    LogInfo(text);
    ApplyPayloadText(text);
}

void GPSManager::GoogleLoadData(const std::string& text) {
    LogInfo("GoogleLoadData: " + text);
    if (text.empty()) {
        GoogleSaveMyData();
        return;
    }
    ApplyPayloadText(text);
}

void GPSManager::ApplyPayloadText(const std::string& text) {
    // Members the text lacks keep a new record's values; the reload brings an old version up to date.
    const UnitData base = UnitData::NewRecord(SaveDataManager::NowLocalTicks(), SaveDataManager::SystemLanguageValue());
    UnitDataReadResult read = UnitDataFromJson(text, base);
    if (!read.ok) {
        LogError("GoogleLoadData: the cloud copy is not a valid record (" + read.error + "); the record is kept");
        LoadNote(74, kLoadFailed);
        return;
    }
    Record() = read.data;
    Record().m_Gold = UnitData::GoldWithin(read.data.m_Gold);
    SaveRecord();
    FN::ObjectListClear();
    if (Scene* scene = gameObject() ? gameObject()->scene() : Scene::Current()) scene->RequestReload();
}

void GPSManager::WriteState(StateWriter& out) const {
    out.Field("m_SaveDataName", m_SaveDataName);
    out.Field("LEADERBOARD_ID", LEADERBOARD_ID());
}

}  // namespace velk

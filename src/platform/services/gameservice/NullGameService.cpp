// The absent service: failures, answered on a later frame like a real one's.
#include "platform/services/gameservice/NullGameService.h"

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace velk {

void NullGameService::Post(std::function<void()> fire) { m_pending.push_back({Time::frameCount(), std::move(fire)}); }

void NullGameService::Tick() {
    const long frame = Time::frameCount();
    std::vector<Pending> due, later;
    for (Pending& p : m_pending) (p.frame < frame ? due : later).push_back(std::move(p));
    m_pending = std::move(later);
    for (Pending& p : due) p.fire();
}

void NullGameService::Authenticate(std::function<void(bool)> callback) {
    Post([callback = std::move(callback)] {
        if (callback) callback(false);
    });
}

void NullGameService::ReportScore(int64_t, const std::string&, std::function<void(bool)> callback, GameProof) {
    Post([callback = std::move(callback)] {
        if (callback) callback(false);
    });
}

void NullGameService::ShowLeaderboardUI(const std::string&) {
    LogInfo("game service: none configured; there is no leaderboard to show");
}

void NullGameService::OpenWithAutomaticConflictResolution(
    const std::string&, DataSource, ConflictResolutionStrategy,
    std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) {
    Post([callback = std::move(callback)] {
        if (callback) callback(SavedGameRequestStatus::AuthenticationError, {});
    });
}

void NullGameService::CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate&, std::vector<uint8_t>,
                                   std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) {
    Post([game, callback = std::move(callback)] {
        if (callback) callback(SavedGameRequestStatus::AuthenticationError, game);
    });
}

void NullGameService::ReadBinaryData(const SavedGameMetadata&,
                                     std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)> callback) {
    Post([callback = std::move(callback)] {
        if (callback) callback(SavedGameRequestStatus::AuthenticationError, {});
    });
}

void NullGameService::WriteState(StateWriter& out) const {
    out.Field("backend", "none");
    out.Field("player", "");
    out.Field("signedIn", false);
    out.Field("leaderboardShown", false);
}

}  // namespace velk

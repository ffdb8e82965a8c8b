// A game service that is not there (service.backend "none"): no local user, sign-in fails, and
// every request is answered, on a later frame, with a failure. The game plays on without it.
#pragma once

#include <functional>
#include <vector>

#include "platform/services/gameservice/GameService.h"

namespace velk {

class NullGameService : public GameService {
public:
    void Initialize(const GameServiceConfiguration&) override {}
    void SetDebugLogEnabled(bool) override {}
    bool HasLocalUser() const override { return false; }
    bool IsSignedIn() const override { return false; }
    void Authenticate(std::function<void(bool)> callback) override;
    void ReportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback,
                     GameProof proof = {}) override;
    void ShowLeaderboardUI(const std::string& leaderboardId) override;
    void OpenWithAutomaticConflictResolution(
        const std::string& name, DataSource source, ConflictResolutionStrategy strategy,
        std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) override;
    void CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update, std::vector<uint8_t> data,
                      std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) override;
    void ReadBinaryData(const SavedGameMetadata& game,
                        std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)> callback) override;
    void Tick() override;
    bool LeaderboardShown() const override { return false; }
    void WriteState(StateWriter& out) const override;

private:
    void Post(std::function<void()> fire);
    struct Pending {
        long frame;
        std::function<void()> fire;
    };
    std::vector<Pending> m_pending;
};

}  // namespace velk

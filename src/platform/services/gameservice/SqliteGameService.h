// The game service on a local SQLite file. One worker thread owns the connection; every request
// is a job for it, and its answer comes back as a callback on the main thread on a later frame.
// The frame never waits on the database, except where runs must repeat exactly (headless): there
// the frame after a call waits for its answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/services/gameservice/GameService.h"
#include "platform/services/gameservice/ServiceWorker.h"

namespace velk {

class LeaderboardPanel;
class ServiceDatabase;

struct SqliteGameServiceConfig {
    std::string dbPath;
    std::string player;           // the local user; empty: there is none
    bool waitForResults = false;  // headless: answers arrive exactly one frame after the call
    // Milliseconds since 1970 for the rows written; called on the worker. Unset: the system clock.
    std::function<int64_t()> nowMs;
    // The frame number calls are stamped with (main thread). Unset: the engine's frame count.
    std::function<long()> frameNow;
};

class SqliteGameService : public GameService {
public:
    explicit SqliteGameService(SqliteGameServiceConfig config);
    // Finishes the jobs already asked for (a commit under way is written), then stops the worker.
    ~SqliteGameService() override;
    SqliteGameService(const SqliteGameService&) = delete;
    SqliteGameService& operator=(const SqliteGameService&) = delete;

    void Initialize(const GameServiceConfiguration& config) override;
    void SetDebugLogEnabled(bool on) override { m_debugLog = on; }
    bool HasLocalUser() const override { return !m_config.player.empty(); }
    bool IsSignedIn() const override { return m_signedIn; }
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
    bool LeaderboardShown() const override;
    void WriteState(StateWriter& out) const override;

    const std::string& player() const { return m_config.player; }
    const std::string& dbPath() const { return m_config.dbPath; }
    LeaderboardPanel* leaderboardPanel() const;
    // Answers asked for but not yet delivered.
    size_t pendingCount() const { return m_queue->pendingCount(); }

private:
    struct Worker;
    using Continuation = std::function<void()>;
    // Runs on the worker with the connection; returns what the main thread does with the answer.
    using Job = std::function<Continuation(Worker&)>;

    void Submit(Job job);
    // Saved-game requests need a player signed in when they are asked: otherwise submits the
    // AuthenticationError answer (with `answer`), takes the callback and returns true.
    template <class Value>
    bool RefusedSignedOut(std::function<void(SavedGameRequestStatus, const Value&)>& callback,
                          const Value& answer);
    void DebugLog(const std::string& line) const;

    SqliteGameServiceConfig m_config;
    bool m_savedGamesEnabled = false;
    bool m_debugLog = false;
    bool m_signedIn = false;

    std::unique_ptr<Worker> m_worker;  // the connection; touched on the worker thread only
    std::unique_ptr<ServiceWorker> m_queue;  // after m_worker: stopped before the connection closes

    ObjectRef m_panel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velk

// The game service on a shared velk-server, over HTTP on the service worker's thread. Signs in
// with the account kept in the data folder (made on first use), or with a link code from another
// device; keeps scores it could not send on disk until they reach the board; saves by revision
// and settles a stale write by the handle's conflict strategy. Answers come on a later frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/services/gameservice/GameService.h"

namespace velk {

class HttpServiceClient;
class LeaderboardPanel;
class ServiceWorker;

struct HttpGameServiceConfig {
    std::string url;         // http://host:port or https://...
    std::string dataFolder;  // the account and the queued scores live here
    std::string playerName;  // the name a new account is made with
    std::string linkCode;    // when set, the first sign-in spends it instead
    long timeoutMs = 5000;
    // A score with its replay is answered once the server has played the replay through.
    long verifyTimeoutMs = 75000;
    bool waitForResults = false;  // headless: answers arrive exactly one frame after the call
    int leaderboardTop = 50;
    std::function<long()> frameNow;  // unset: the engine's frame count
    std::function<double()> clockNow;  // seconds, for retries; unset: the engine's real time
    // Plays a finished game's replay from its ticket before it is sent, on the service's thread:
    // empty when it plays to `score`, else why not. Unset: the replay goes as it is.
    std::function<std::string(int64_t score, const GameProof& proof)> checkReplay;
};

class HttpGameService : public GameService {
public:
    static constexpr const char* kAccountFile = "service-account.json";
    static constexpr const char* kPendingScoresFile = "service-pending-scores.json";

    explicit HttpGameService(HttpGameServiceConfig config);
    ~HttpGameService() override;
    HttpGameService(const HttpGameService&) = delete;
    HttpGameService& operator=(const HttpGameService&) = delete;

    void Initialize(const GameServiceConfiguration& config) override;
    void SetDebugLogEnabled(bool on) override { m_debugLog = on; }
    bool HasLocalUser() const override { return true; }
    bool IsSignedIn() const override { return m_signedIn; }
    void Authenticate(std::function<void(bool)> callback) override;
    void ReportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback,
                     GameProof proof = {}) override;
    void WantTicket(const std::string& board, int stage, int balls) override;
    std::optional<GameTicket> TakeTicket(const std::string& board, int stage, int balls) override;
    void ShowLeaderboardUI(const std::string& leaderboardId) override;
    void OpenWithAutomaticConflictResolution(
        const std::string& name, DataSource source, ConflictResolutionStrategy strategy,
        std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) override;
    void CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update, std::vector<uint8_t> data,
                      std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) override;
    void ReadBinaryData(const SavedGameMetadata& game,
                        std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)> callback) override;
    bool OffersLinkCodes() const override { return true; }
    void RequestLinkCode(std::function<void(bool, const std::string&)> callback) override;
    void SignInWithLinkCode(const std::string& code, std::function<void(bool)> callback) override;
    void Tick() override;
    bool LeaderboardShown() const override;
    void WriteState(StateWriter& out) const override;

    const std::string& url() const { return m_config.url; }
    int64_t playerId() const { return m_playerId; }
    LeaderboardPanel* leaderboardPanel() const;
    size_t pendingCount() const;

    // The state the worker keeps: the account, the queued scores, the connection.
    struct Link;

private:
    void Submit(std::function<std::function<void()>(Link&)> job);
    // What an answer says of the queue: how many wait, and in how many seconds to try them again.
    void QueueAnswered(int queued, int retryIn);
    void RetryQueued();
    void DebugLog(const std::string& line) const;

    HttpGameServiceConfig m_config;
    bool m_savedGamesEnabled = false;
    bool m_debugLog = false;
    bool m_signedIn = false;   // main thread
    int64_t m_playerId = 0;    // main thread
    int m_queuedScores = 0;    // main thread, as of the last answer
    double m_retryAt = 0;      // main thread: when the queue is tried again; 0 not planned
    // Game tickets, main thread: the starts the next game may have, the tickets ready for them,
    // the ones being fetched, and those the server will not issue this run.
    struct TicketWish {
        std::string board;
        int stage = 0, balls = 0;
        bool operator==(const TicketWish&) const = default;
    };
    void FetchWantedTickets();
    std::vector<TicketWish> m_wishes, m_fetching, m_refusedWishes;
    std::vector<GameTicket> m_tickets;
    double m_ticketRetryAt = 0;
    std::unique_ptr<Link> m_link;  // touched on the worker only
    std::unique_ptr<ServiceWorker> m_worker;
    ObjectRef m_panel;
};

}  // namespace velk

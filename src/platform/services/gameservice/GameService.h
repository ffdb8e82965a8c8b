// What the game asks of an online game service: set-up, the local user and sign-in, one score
// per report to a leaderboard, the service's own leaderboard screen, and saved games opened by
// name, committed and read. Every answer comes back on the main thread on a later frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/gameservice/GameTicket.h"

namespace velk {

class StateWriter;

enum class SavedGameRequestStatus { Success, TimeoutError, InternalError, AuthenticationError, BadInputError };
// "Success", "TimeoutError", "InternalError", "AuthenticationError", "BadInputError": the log's names.
std::string_view StatusName(SavedGameRequestStatus status);

enum class DataSource { ReadCacheOrNetwork, ReadNetworkOnly };

// How a commit from a handle that is no longer current is settled.
enum class ConflictResolutionStrategy {
    UseLongestPlaytime,    // the longer played time wins; on a tie, the later commit
    UseMostRecentlySaved,  // the later commit wins
};

// An opened saved game: what the open read. `revision` 0: there was nothing saved under the name.
struct SavedGameMetadata {
    bool isOpen = false;
    std::string name;
    std::string description;
    int64_t playedTimeMs = 0;
    int64_t lastModifiedMs = 0;  // milliseconds since 1970
    int64_t revision = 0;
    ConflictResolutionStrategy strategy = ConflictResolutionStrategy::UseLongestPlaytime;
};

// A change of the metadata; nothing set alters nothing.
struct SavedGameMetadataUpdate {
    std::optional<std::string> description;
    std::optional<int64_t> playedTimeMs;
    bool IsEmpty() const { return !description && !playedTimeMs; }
};

struct GameServiceConfiguration {
    bool savedGamesEnabled = false;
};

class GameService {
public:
    virtual ~GameService() = default;

    // The one service of the app; null before the app sets it.
    static GameService* Current();
    static void SetCurrent(GameService* service);

    virtual void Initialize(const GameServiceConfiguration& config) = 0;
    virtual void SetDebugLogEnabled(bool on) = 0;
    // Makes this the service the game's social calls go to.
    void Activate() { SetCurrent(this); }

    virtual bool HasLocalUser() const = 0;
    virtual bool IsSignedIn() const = 0;
    virtual void Authenticate(std::function<void(bool success)> callback) = 0;

    // A score, with its game's proof when the game has one (a back end that verifies nothing
    // ignores the proof): the finished game hands both over in this one call.
    virtual void ReportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback,
                             GameProof proof = {}) = 0;
    // Game tickets: a back end that verifies scores keeps one ready for each start the game may
    // ask for. `WantTicket` says which start the next game may have; `TakeTicket` hands over a
    // ready one that fits exactly, at most once. One that verifies nothing never has any.
    virtual void WantTicket(const std::string& /*board*/, int /*stage*/, int /*balls*/) {}
    virtual std::optional<GameTicket> TakeTicket(const std::string& /*board*/, int /*stage*/, int /*balls*/) {
        return std::nullopt;
    }
    virtual void ShowLeaderboardUI(const std::string& leaderboardId) = 0;

    virtual void OpenWithAutomaticConflictResolution(
        const std::string& name, DataSource source, ConflictResolutionStrategy strategy,
        std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) = 0;
    virtual void CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                              std::vector<uint8_t> data,
                              std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) = 0;
    virtual void ReadBinaryData(const SavedGameMetadata& game,
                                std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)> callback) = 0;

    // Signing in on a second device as the same player: a one-time code shown here, typed in
    // there. A back end without shared accounts offers none, and refuses both calls at once.
    virtual bool OffersLinkCodes() const { return false; }
    virtual void RequestLinkCode(std::function<void(bool ok, const std::string& code)> callback);
    virtual void SignInWithLinkCode(const std::string& code, std::function<void(bool ok)> callback);

    // Engine side: delivers finished answers, once per frame on the main thread.
    virtual void Tick() = 0;
    virtual bool LeaderboardShown() const = 0;
    // The dump's "gameService" section.
    virtual void WriteState(StateWriter& out) const = 0;
};

}  // namespace velk

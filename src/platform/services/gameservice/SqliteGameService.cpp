// The SQLite service: the worker's job queue, the answers handed back in Tick, and the panel.
#include "platform/services/gameservice/SqliteGameService.h"

#include <algorithm>
#include <chrono>

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/services/gameservice/LeaderboardPanel.h"
#include "platform/services/gameservice/ServiceDatabase.h"
#include "platform/ui/UISystem.h"

namespace velk {

struct SqliteGameService::Worker {
    explicit Worker(const SqliteGameServiceConfig& c) : db(c.dbPath), player(c.player) {}

    // Opens the file on first use, and again after a failure (a lock may have gone meanwhile).
    DbStatus EnsureOpen() { return db.Open(); }
    // The local player's id, made when absent only when `create`.
    DbStatus Player(bool create, int64_t* id) {
        if (player.empty()) return {DbCode::BadInput, "there is no local user"};
        if (playerId != 0) {
            *id = playerId;
            return DbStatus::Ok();
        }
        DbStatus st = db.FindPlayer(player, create, id);
        if (st.ok() && *id != 0) playerId = *id;
        return st;
    }
    // The start of every saved-game request: the file, and the row of the player signed in.
    DbStatus SavedGamePlayer(int64_t* id) {
        DbStatus st = EnsureOpen();
        if (st.ok()) st = Player(false, id);
        if (st.ok() && *id == 0) st = {DbCode::BadInput, "the player has no row"};
        return st;
    }
    // The same for a request on a game opened before.
    DbStatus OpenedGamePlayer(const SavedGameMetadata& game, int64_t* id) {
        if (!game.isOpen) return {DbCode::BadInput, "the saved game was never opened"};
        return SavedGamePlayer(id);
    }

    ServiceDatabase db;
    std::string player;
    int64_t playerId = 0;
};

namespace {

SavedGameRequestStatus StatusOf(const DbStatus& st) {
    switch (st.code) {
        case DbCode::Ok: return SavedGameRequestStatus::Success;
        case DbCode::Busy: return SavedGameRequestStatus::TimeoutError;
        case DbCode::BadInput: return SavedGameRequestStatus::BadInputError;
        default: return SavedGameRequestStatus::InternalError;
    }
}

int64_t SystemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SqliteGameService::SqliteGameService(SqliteGameServiceConfig config) : m_config(std::move(config)) {
    if (!m_config.nowMs) m_config.nowMs = SystemNowMs;
    if (!m_config.frameNow) m_config.frameNow = [] { return Time::frameCount(); };
    m_worker = std::make_unique<Worker>(m_config);
    m_queue = std::make_unique<ServiceWorker>(m_config.waitForResults, m_config.frameNow);
}

SqliteGameService::~SqliteGameService() {
    // Every job asked for still runs (a commit under way is not lost), then the connection closes.
    m_queue.reset();
    m_alive.reset();
}

void SqliteGameService::Submit(Job job) {
    m_queue->Submit([this, job = std::move(job)] { return job(*m_worker); });
}

void SqliteGameService::Tick() { m_queue->Tick(); }

void SqliteGameService::DebugLog(const std::string& line) const {
    if (m_debugLog) LogInfo("game service: " + line);
}

void SqliteGameService::Initialize(const GameServiceConfiguration& config) {
    m_savedGamesEnabled = config.savedGamesEnabled;
    DebugLog("initialised on " + m_config.dbPath + (m_savedGamesEnabled ? " with saved games" : ""));
}

void SqliteGameService::Authenticate(std::function<void(bool)> callback) {
    Submit([this, callback = std::move(callback)](Worker& w) -> Continuation {
        DbStatus st = w.EnsureOpen();
        int64_t id = 0;
        if (st.ok()) st = w.Player(true, &id);
        return [this, st, callback] {
            m_signedIn = st.ok();
            if (st.ok()) {
                DebugLog("signed in as " + m_config.player);
            } else {
                LogWarning("game service: sign-in failed: " + st.message);
            }
            if (callback) callback(st.ok());
        };
    });
}

void SqliteGameService::ReportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback,
                                    GameProof) {
    // The time of the call, read here on the main thread: a run's clock may be its own.
    const int64_t now = m_config.nowMs();
    Submit([this, score, leaderboardId, now, callback = std::move(callback)](Worker& w) -> Continuation {
        // Signed in or not: whenever the file can be reached, the score is kept.
        DbStatus st = w.EnsureOpen();
        int64_t id = 0;
        if (st.ok()) st = w.Player(true, &id);
        if (st.ok()) st = w.db.AddScore(id, leaderboardId, score, now);
        return [this, st, score, leaderboardId, callback] {
            if (st.ok()) {
                DebugLog("score " + std::to_string(score) + " reported to " + leaderboardId);
            } else {
                LogWarning("game service: the score " + std::to_string(score) + " was not kept: " + st.message);
            }
            if (callback) callback(st.ok());
        };
    });
}

LeaderboardPanel* SqliteGameService::leaderboardPanel() const { return LeaderboardPanel::Of(m_panel); }

bool SqliteGameService::LeaderboardShown() const {
    LeaderboardPanel* p = leaderboardPanel();
    return p && p->gameObject()->activeInHierarchy();
}

void SqliteGameService::ShowLeaderboardUI(const std::string& leaderboardId) {
    if (!LeaderboardPanel::OpenKept(m_panel, leaderboardId)) return;
    Submit([this, leaderboardId](Worker& w) -> Continuation {
        std::vector<LeaderboardRow> rows;
        DbStatus st = w.EnsureOpen();
        int64_t local = 0;
        if (st.ok() && !w.player.empty()) st = w.Player(false, &local);
        if (st.ok()) st = w.db.Leaderboard(leaderboardId, local, &rows);
        return [this, st, rows = std::move(rows)]() mutable {
            LeaderboardPanel* p = leaderboardPanel();
            if (!st.ok()) LogWarning("game service: cannot read the leaderboard: " + st.message);
            if (!p || !p->shown()) return;
            if (st.ok()) {
                p->ShowRows(std::move(rows));
            } else {
                p->ShowFailure("The leaderboard cannot be reached right now.\nPlease try again later.");
            }
        };
    });
}

template <class Value>
bool SqliteGameService::RefusedSignedOut(std::function<void(SavedGameRequestStatus, const Value&)>& callback,
                                         const Value& answer) {
    if (m_signedIn) return false;
    // Answered on a later frame, in turn with the requests before it, as any other answer.
    Submit([callback = std::move(callback), answer](Worker&) -> Continuation {
        return [callback, answer] {
            if (callback) callback(SavedGameRequestStatus::AuthenticationError, answer);
        };
    });
    return true;
}

void SqliteGameService::OpenWithAutomaticConflictResolution(
    const std::string& name, DataSource, ConflictResolutionStrategy strategy,
    std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) {
    // Saved games switched off is the configuration's fault, whoever is signed in.
    const bool enabled = m_savedGamesEnabled;
    if (enabled && RefusedSignedOut(callback, SavedGameMetadata{})) return;
    // Both data sources read the file: there is no cache apart from it.
    Submit([this, name, strategy, enabled, callback = std::move(callback)](Worker& w) -> Continuation {
        SavedGameMetadata meta;
        int64_t id = 0;
        DbStatus st = enabled ? w.SavedGamePlayer(&id)
                              : DbStatus{DbCode::Error, "saved games are not enabled in the configuration"};
        if (st.ok()) st = w.db.OpenSavedGame(id, name, strategy, &meta);
        return [this, st, meta, name, callback] {
            if (!st.ok()) LogWarning("game service: cannot open the saved game " + name + ": " + st.message);
            else DebugLog("opened " + name + " at revision " + std::to_string(meta.revision));
            if (callback) callback(StatusOf(st), meta);
        };
    });
}

void SqliteGameService::CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                                     std::vector<uint8_t> data,
                                     std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) {
    if (RefusedSignedOut(callback, game)) return;
    const int64_t now = m_config.nowMs();
    Submit([this, game, update, now, data = std::move(data),
            callback = std::move(callback)](Worker& w) -> Continuation {
        SavedGameMetadata out = game;
        int64_t id = 0;
        DbStatus st = w.OpenedGamePlayer(game, &id);
        if (st.ok()) st = w.db.CommitSavedGame(id, game, update, data, now, &out);
        const size_t bytes = data.size();
        return [this, st, out, bytes, callback] {
            if (!st.ok()) LogWarning("game service: cannot write the saved game " + out.name + ": " + st.message);
            else DebugLog("wrote " + std::to_string(bytes) + " bytes to " + out.name + ", revision " +
                          std::to_string(out.revision));
            if (callback) callback(StatusOf(st), out);
        };
    });
}

void SqliteGameService::ReadBinaryData(const SavedGameMetadata& game,
                                       std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)> callback) {
    if (RefusedSignedOut(callback, std::vector<uint8_t>{})) return;
    Submit([this, game, callback = std::move(callback)](Worker& w) -> Continuation {
        std::vector<uint8_t> data;
        int64_t id = 0;
        DbStatus st = w.OpenedGamePlayer(game, &id);
        if (st.ok()) st = w.db.ReadSavedGame(id, game.name, &data);
        return [this, st, name = game.name, data = std::move(data), callback] {
            if (!st.ok()) LogWarning("game service: cannot read the saved game " + name + ": " + st.message);
            else DebugLog("read " + std::to_string(data.size()) + " bytes of " + name);
            if (callback) callback(StatusOf(st), data);
        };
    });
}

void SqliteGameService::WriteState(StateWriter& out) const {
    out.Field("backend", "sqlite");
    out.Field("player", m_config.player);
    out.Field("signedIn", m_signedIn);
    out.Field("leaderboardShown", LeaderboardShown());
}

}  // namespace velk

// The game service's file: players, scores, saved games and the payloads they replaced, in one
// SQLite database of a fixed schema that several players (and copies of the game) may share.
// Synchronous; the service runs it on its worker thread. Statements are prepared once and take
// every value as a bound parameter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/gameservice/GameService.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velk {

enum class DbCode {
    Ok,
    CannotOpen,    // the folder is missing, the file unreadable, ...
    NotADatabase,  // the file holds something else; it is left exactly as it was
    Busy,          // another connection held a lock past the busy timeout
    Damaged,       // a database, but not one of ours or not whole
    Newer,         // made by a later version of the schema; left alone
    BadInput,
    Error,
};

struct DbStatus {
    DbCode code = DbCode::Ok;
    std::string message;
    bool ok() const { return code == DbCode::Ok; }
    static DbStatus Ok() { return {}; }
};

struct LeaderboardRow {
    int rank = 0;  // equal scores share a rank
    std::string player;
    int64_t score = 0;
    bool local = false;
    bool verified = false;  // the service played the score's replay through to it
};

struct SavedGameHistoryEntry {
    std::vector<uint8_t> data;
    int64_t revision = 0;
    int64_t replacedAtMs = 0;
};

class ServiceDatabase {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kBusyTimeoutMs = 2000;
    static constexpr int kHistoryPerGame = 10;

    explicit ServiceDatabase(std::string path);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    // Opens the file, creating it and the schema when absent. A file that is not a database, or is
    // someone else's, is refused untouched.
    DbStatus Open();
    void Close();

    // The player's id; with `create`, the row is made when absent (else *id is 0).
    DbStatus FindPlayer(const std::string& name, bool create, int64_t* id);
    DbStatus AddScore(int64_t player, const std::string& leaderboard, int64_t score, int64_t nowMs);
    // Each player's best score, best first.
    DbStatus Leaderboard(const std::string& leaderboard, int64_t localPlayer, std::vector<LeaderboardRow>* rows);

    DbStatus OpenSavedGame(int64_t player, const std::string& name, ConflictResolutionStrategy strategy,
                           SavedGameMetadata* out);
    // One transaction: the metadata change and the bytes. A handle whose revision is no longer the
    // stored one is settled by its strategy; a payload that is replaced, or that loses, is kept in
    // the history (the last ten per saved game).
    DbStatus CommitSavedGame(int64_t player, const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                             const std::vector<uint8_t>& data, int64_t nowMs, SavedGameMetadata* out);
    // Empty when nothing is saved under the name.
    DbStatus ReadSavedGame(int64_t player, const std::string& name, std::vector<uint8_t>* data);
    // Newest first.
    DbStatus History(int64_t player, const std::string& name, std::vector<SavedGameHistoryEntry>* out);

    static bool IsValidSavedGameName(const std::string& name);

private:
    enum Stmt {
        kFindPlayer,
        kInsertPlayer,
        kInsertScore,
        kLeaderboard,
        kFindSave,
        kReadSave,
        kInsertSave,
        kUpdateSave,
        kInsertHistory,
        kTrimHistory,
        kListHistory,
        kBegin,
        kCommit,
        kRollback,
        kStmtCount,
    };

    DbStatus Fail(int rc, const std::string& what);
    DbStatus CheckAndCreateSchema();
    DbStatus PrepareAll();
    DbStatus RunOnce(const char* sql, int* intResult = nullptr);
    sqlite3_stmt* Use(Stmt s);
    DbStatus Step(Stmt s, const std::string& what, bool* row = nullptr);
    DbStatus KeepInHistory(int64_t player, const std::string& name, const std::vector<uint8_t>& data, int64_t revision,
                           int64_t nowMs);

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::array<sqlite3_stmt*, kStmtCount> m_stmts{};
};

}  // namespace velk

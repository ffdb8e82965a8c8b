// The service's SQLite file: opening without ever harming a file that is not ours, the fixed
// schema, and the queries behind sign-in, scores, the leaderboard and saved games.
#include "platform/services/gameservice/ServiceDatabase.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace velk {
namespace {

const char* const kSql[] = {
    /* kFindPlayer */ "SELECT id FROM players WHERE name = ?1",
    /* kInsertPlayer */ "INSERT INTO players(name) VALUES (?1)",
    /* kInsertScore */ "INSERT INTO scores(leaderboard, player, score, reported_at) VALUES (?1, ?2, ?3, ?4)",
    /* kLeaderboard */
    "SELECT p.id, p.name, MAX(s.score) AS best FROM scores s JOIN players p ON p.id = s.player "
    "WHERE s.leaderboard = ?1 GROUP BY p.id ORDER BY best DESC, p.name ASC LIMIT 1000",
    /* kFindSave */
    "SELECT played_ms, description, modified_at, revision FROM saved_games WHERE player = ?1 AND name = ?2",
    /* kReadSave */ "SELECT data FROM saved_games WHERE player = ?1 AND name = ?2",
    /* kInsertSave */
    "INSERT INTO saved_games(player, name, data, played_ms, description, modified_at, revision) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    /* kUpdateSave */
    "UPDATE saved_games SET data = ?3, played_ms = ?4, description = ?5, modified_at = ?6, revision = ?7 "
    "WHERE player = ?1 AND name = ?2",
    /* kInsertHistory */
    "INSERT INTO saved_game_history(player, name, data, revision, replaced_at) VALUES (?1, ?2, ?3, ?4, ?5)",
    /* kTrimHistory */
    "DELETE FROM saved_game_history WHERE player = ?1 AND name = ?2 AND rowid NOT IN "
    "(SELECT rowid FROM saved_game_history WHERE player = ?1 AND name = ?2 ORDER BY rowid DESC LIMIT ?3)",
    /* kListHistory */
    "SELECT data, revision, replaced_at FROM saved_game_history WHERE player = ?1 AND name = ?2 ORDER BY rowid DESC",
    /* kBegin */ "BEGIN IMMEDIATE",
    /* kCommit */ "COMMIT",
    /* kRollback */ "ROLLBACK",
};

// The fixed schema: other copies of the game and a later server read the same file.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS scores(id INTEGER PRIMARY KEY, leaderboard TEXT NOT NULL, "
    "player INTEGER NOT NULL REFERENCES players(id), score INTEGER NOT NULL, reported_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS saved_games(player INTEGER NOT NULL REFERENCES players(id), name TEXT NOT NULL, "
    "data BLOB NOT NULL, played_ms INTEGER NOT NULL, description TEXT NOT NULL, modified_at INTEGER NOT NULL, "
    "revision INTEGER NOT NULL, PRIMARY KEY (player, name))",
    "CREATE TABLE IF NOT EXISTS saved_game_history(player INTEGER NOT NULL, name TEXT NOT NULL, data BLOB NOT NULL, "
    "revision INTEGER NOT NULL, replaced_at INTEGER NOT NULL)",
};
const char* const kTables[] = {"players", "scores", "saved_games", "saved_game_history"};

DbCode CodeOf(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return DbCode::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return DbCode::Busy;
        case SQLITE_NOTADB: return DbCode::NotADatabase;
        case SQLITE_CORRUPT: return DbCode::Damaged;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_IOERR: return DbCode::CannotOpen;
        default: return DbCode::Error;
    }
}

void BindText(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* s, int i, const std::vector<uint8_t>& data) {
    // A zero-length blob bound by pointer would be NULL; the column wants an empty blob.
    if (data.empty()) {
        sqlite3_bind_zeroblob(s, i, 0);
    } else {
        sqlite3_bind_blob(s, i, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    }
}

std::vector<uint8_t> ColumnBlob(sqlite3_stmt* s, int i) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, i));
    const int n = sqlite3_column_bytes(s, i);
    return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}

std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// A file that exists must start like a database before SQLite may touch it: SQLite would take a
// short or empty file for a new database and write to it.
DbStatus CheckHeader(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return DbStatus::Ok();
    if (!std::filesystem::is_regular_file(path, ec)) return {DbCode::CannotOpen, path + " is not a file"};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {DbCode::CannotOpen, "cannot read the size of " + path + ": " + ec.message()};
    if (size == 0) return DbStatus::Ok();
    std::ifstream in(path, std::ios::binary);
    if (!in) return {DbCode::CannotOpen, "cannot read " + path};
    char header[16] = {};
    in.read(header, sizeof header);
    static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    if (in.gcount() != 16 || std::memcmp(header, kMagic, 16) != 0) {
        return {DbCode::NotADatabase, path + " is not a database; it is left as it is"};
    }
    return DbStatus::Ok();
}

}  // namespace

ServiceDatabase::ServiceDatabase(std::string path) : m_path(std::move(path)) {}

ServiceDatabase::~ServiceDatabase() { Close(); }

void ServiceDatabase::Close() {
    for (auto*& s : m_stmts) {
        if (s) sqlite3_finalize(s);
        s = nullptr;
    }
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

DbStatus ServiceDatabase::Fail(int rc, const std::string& what) {
    DbStatus st{CodeOf(rc), what + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc))};
    if (st.code == DbCode::Ok) st.code = DbCode::Error;
    if (st.code == DbCode::NotADatabase) st.message = m_path + " is not a database; it is left as it is";
    return st;
}

DbStatus ServiceDatabase::RunOnce(const char* sql, int* intResult) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, std::string("cannot prepare \"") + sql + "\"");
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (intResult) *intResult = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return Fail(rc, std::string("\"") + sql + "\" failed");
    return DbStatus::Ok();
}

DbStatus ServiceDatabase::Open() {
    if (m_db) return DbStatus::Ok();
    if (m_path.empty()) return {DbCode::BadInput, "no service database file is set"};
    if (DbStatus st = CheckHeader(m_path); !st.ok()) return st;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        DbStatus st = Fail(rc, "cannot open " + m_path);
        if (st.code == DbCode::Error) st.code = DbCode::CannotOpen;
        Close();
        return st;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    DbStatus st = CheckAndCreateSchema();
    if (st.ok()) st = PrepareAll();
    if (!st.ok()) Close();
    return st;
}

DbStatus ServiceDatabase::CheckAndCreateSchema() {
    int version = 0;
    // The first read: a file that is not a database fails here, before anything is written.
    if (DbStatus st = RunOnce("PRAGMA user_version", &version); !st.ok()) return st;
    if (version > kSchemaVersion) {
        return {DbCode::Newer, m_path + " was made by a later version (schema " + std::to_string(version) +
                                   "); it is left as it is"};
    }
    std::set<std::string> tables;
    {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr);
        if (rc != SQLITE_OK) return Fail(rc, "cannot list the tables of " + m_path);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) tables.insert(ColumnText(s, 0));
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return Fail(rc, "cannot list the tables of " + m_path);
    }
    auto ours = [](const std::string& t) {
        for (const char* name : kTables) {
            if (t == name) return true;
        }
        return false;
    };
    if (version == kSchemaVersion) {
        for (const char* name : kTables) {
            if (!tables.count(name)) {
                return {DbCode::Damaged, m_path + " lacks the table " + std::string(name) + "; it is left as it is"};
            }
        }
    } else {
        for (const std::string& t : tables) {
            if (!ours(t)) {
                return {DbCode::Damaged,
                        m_path + " is another program's database (it has a table " + t + "); it is left as it is"};
            }
        }
    }
    // Readers and one writer at a time, across processes sharing the file.
    int ignored = 0;
    {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode = WAL", -1, &s, nullptr);
        if (rc != SQLITE_OK) return Fail(rc, "cannot ask for the write-ahead log");
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++ignored;
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return Fail(rc, "cannot switch " + m_path + " to the write-ahead log");
    }
    if (DbStatus st = RunOnce("PRAGMA foreign_keys = ON"); !st.ok()) return st;
    if (version == kSchemaVersion) return DbStatus::Ok();

    if (DbStatus st = RunOnce("BEGIN IMMEDIATE"); !st.ok()) return st;
    DbStatus st = RunOnce("PRAGMA user_version", &version);
    // Another copy may have made it while we waited for the lock.
    if (st.ok() && version == 0) {
        for (const char* sql : kSchema) {
            st = RunOnce(sql);
            if (!st.ok()) break;
        }
        if (st.ok()) st = RunOnce("PRAGMA user_version = 1");
    }
    if (st.ok()) st = RunOnce("COMMIT");
    if (!st.ok()) RunOnce("ROLLBACK");
    return st;
}

DbStatus ServiceDatabase::PrepareAll() {
    for (int i = 0; i < kStmtCount; ++i) {
        int rc = sqlite3_prepare_v3(m_db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &m_stmts[i], nullptr);
        if (rc != SQLITE_OK) return Fail(rc, std::string("cannot prepare \"") + kSql[i] + "\"");
    }
    return DbStatus::Ok();
}

sqlite3_stmt* ServiceDatabase::Use(Stmt s) {
    sqlite3_stmt* st = m_stmts[s];
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
}

DbStatus ServiceDatabase::Step(Stmt s, const std::string& what, bool* row) {
    int rc = sqlite3_step(m_stmts[s]);
    if (rc == SQLITE_ROW) {
        if (row) *row = true;
        return DbStatus::Ok();
    }
    if (row) *row = false;
    if (rc == SQLITE_DONE) return DbStatus::Ok();
    DbStatus st = Fail(rc, what);
    sqlite3_reset(m_stmts[s]);
    return st;
}

DbStatus ServiceDatabase::FindPlayer(const std::string& name, bool create, int64_t* id) {
    *id = 0;
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    if (name.empty()) return {DbCode::BadInput, "no player name"};
    sqlite3_stmt* s = Use(kFindPlayer);
    BindText(s, 1, name);
    bool row = false;
    if (DbStatus st = Step(kFindPlayer, "cannot look up the player", &row); !st.ok()) return st;
    if (row) {
        *id = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return DbStatus::Ok();
    }
    sqlite3_reset(s);
    if (!create) return DbStatus::Ok();
    sqlite3_stmt* ins = Use(kInsertPlayer);
    BindText(ins, 1, name);
    if (DbStatus st = Step(kInsertPlayer, "cannot add the player"); !st.ok()) return st;
    *id = sqlite3_last_insert_rowid(m_db);
    sqlite3_reset(ins);
    return DbStatus::Ok();
}

DbStatus ServiceDatabase::AddScore(int64_t player, const std::string& leaderboard, int64_t score, int64_t nowMs) {
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    if (leaderboard.empty()) return {DbCode::BadInput, "no leaderboard identifier"};
    sqlite3_stmt* s = Use(kInsertScore);
    BindText(s, 1, leaderboard);
    sqlite3_bind_int64(s, 2, player);
    sqlite3_bind_int64(s, 3, score);
    sqlite3_bind_int64(s, 4, nowMs);
    DbStatus st = Step(kInsertScore, "cannot add the score");
    sqlite3_reset(s);
    return st;
}

DbStatus ServiceDatabase::Leaderboard(const std::string& leaderboard, int64_t localPlayer,
                                      std::vector<LeaderboardRow>* rows) {
    rows->clear();
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    sqlite3_stmt* s = Use(kLeaderboard);
    BindText(s, 1, leaderboard);
    for (;;) {
        bool row = false;
        if (DbStatus st = Step(kLeaderboard, "cannot read the leaderboard", &row); !st.ok()) return st;
        if (!row) break;
        LeaderboardRow r;
        r.local = localPlayer != 0 && sqlite3_column_int64(s, 0) == localPlayer;
        r.player = ColumnText(s, 1);
        r.score = sqlite3_column_int64(s, 2);
        r.rank = (!rows->empty() && rows->back().score == r.score) ? rows->back().rank
                                                                    : static_cast<int>(rows->size()) + 1;
        rows->push_back(std::move(r));
    }
    sqlite3_reset(s);
    return DbStatus::Ok();
}

bool ServiceDatabase::IsValidSavedGameName(const std::string& name) {
    if (name.empty() || name.size() > 100) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

DbStatus ServiceDatabase::OpenSavedGame(int64_t player, const std::string& name, ConflictResolutionStrategy strategy,
                                        SavedGameMetadata* out) {
    *out = {};
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    if (!IsValidSavedGameName(name)) return {DbCode::BadInput, "a saved game's name is 1 to 100 of A-Z a-z 0-9 - . _ ~"};
    sqlite3_stmt* s = Use(kFindSave);
    sqlite3_bind_int64(s, 1, player);
    BindText(s, 2, name);
    bool row = false;
    if (DbStatus st = Step(kFindSave, "cannot open the saved game", &row); !st.ok()) return st;
    out->isOpen = true;
    out->name = name;
    out->strategy = strategy;
    if (row) {
        out->playedTimeMs = sqlite3_column_int64(s, 0);
        out->description = ColumnText(s, 1);
        out->lastModifiedMs = sqlite3_column_int64(s, 2);
        out->revision = sqlite3_column_int64(s, 3);
    }
    sqlite3_reset(s);
    return DbStatus::Ok();
}

DbStatus ServiceDatabase::ReadSavedGame(int64_t player, const std::string& name, std::vector<uint8_t>* data) {
    data->clear();
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    sqlite3_stmt* s = Use(kReadSave);
    sqlite3_bind_int64(s, 1, player);
    BindText(s, 2, name);
    bool row = false;
    if (DbStatus st = Step(kReadSave, "cannot read the saved game", &row); !st.ok()) return st;
    if (row) *data = ColumnBlob(s, 0);
    sqlite3_reset(s);
    return DbStatus::Ok();
}

DbStatus ServiceDatabase::KeepInHistory(int64_t player, const std::string& name, const std::vector<uint8_t>& data,
                                        int64_t revision, int64_t nowMs) {
    sqlite3_stmt* h = Use(kInsertHistory);
    sqlite3_bind_int64(h, 1, player);
    BindText(h, 2, name);
    BindBlob(h, 3, data);
    sqlite3_bind_int64(h, 4, revision);
    sqlite3_bind_int64(h, 5, nowMs);
    if (DbStatus st = Step(kInsertHistory, "cannot keep the replaced payload"); !st.ok()) return st;
    sqlite3_reset(h);
    sqlite3_stmt* t = Use(kTrimHistory);
    sqlite3_bind_int64(t, 1, player);
    BindText(t, 2, name);
    sqlite3_bind_int(t, 3, kHistoryPerGame);
    DbStatus st = Step(kTrimHistory, "cannot trim the history");
    sqlite3_reset(t);
    return st;
}

DbStatus ServiceDatabase::CommitSavedGame(int64_t player, const SavedGameMetadata& game,
                                          const SavedGameMetadataUpdate& update, const std::vector<uint8_t>& data,
                                          int64_t nowMs, SavedGameMetadata* out) {
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    if (!game.isOpen || !IsValidSavedGameName(game.name)) return {DbCode::BadInput, "the saved game is not open"};
    if (data.size() > 3 * 1024 * 1024) return {DbCode::BadInput, "a saved game holds at most 3 MiB"};
    Use(kBegin);
    if (DbStatus st = Step(kBegin, "cannot start writing the saved game"); !st.ok()) return st;

    auto work = [&]() -> DbStatus {
        sqlite3_stmt* f = Use(kFindSave);
        sqlite3_bind_int64(f, 1, player);
        BindText(f, 2, game.name);
        bool row = false;
        if (DbStatus st = Step(kFindSave, "cannot read the saved game", &row); !st.ok()) return st;
        SavedGameMetadata stored = game;
        if (row) {
            stored.playedTimeMs = sqlite3_column_int64(f, 0);
            stored.description = ColumnText(f, 1);
            stored.lastModifiedMs = sqlite3_column_int64(f, 2);
            stored.revision = sqlite3_column_int64(f, 3);
        } else {
            stored.revision = 0;
        }
        sqlite3_reset(f);

        // The version this commit makes: what the handle opened, changed by the update.
        SavedGameMetadata mine = game;
        if (update.description) mine.description = *update.description;
        if (update.playedTimeMs) mine.playedTimeMs = *update.playedTimeMs;

        bool wins = true;
        if (row && stored.revision != game.revision) {
            wins = game.strategy == ConflictResolutionStrategy::UseMostRecentlySaved ||
                   mine.playedTimeMs >= stored.playedTimeMs;
        }
        if (!wins) {
            // The stored version stays; this payload is kept where nothing saved is lost.
            if (DbStatus st = KeepInHistory(player, game.name, data, game.revision, nowMs); !st.ok()) return st;
            *out = stored;
            out->isOpen = true;
            return DbStatus::Ok();
        }
        mine.lastModifiedMs = nowMs;
        mine.revision = stored.revision + 1;
        mine.isOpen = true;
        if (row) {
            std::vector<uint8_t> old;
            sqlite3_stmt* r = Use(kReadSave);
            sqlite3_bind_int64(r, 1, player);
            BindText(r, 2, game.name);
            bool got = false;
            if (DbStatus st = Step(kReadSave, "cannot read the saved game", &got); !st.ok()) return st;
            if (got) old = ColumnBlob(r, 0);
            sqlite3_reset(r);
            // Writing the same bytes again replaces nothing worth a slot of the history.
            if (old != data) {
                if (DbStatus st = KeepInHistory(player, game.name, old, stored.revision, nowMs); !st.ok()) return st;
            }
        }
        const Stmt which = row ? kUpdateSave : kInsertSave;
        sqlite3_stmt* w = Use(which);
        sqlite3_bind_int64(w, 1, player);
        BindText(w, 2, game.name);
        BindBlob(w, 3, data);
        sqlite3_bind_int64(w, 4, mine.playedTimeMs);
        BindText(w, 5, mine.description);
        sqlite3_bind_int64(w, 6, mine.lastModifiedMs);
        sqlite3_bind_int64(w, 7, mine.revision);
        if (DbStatus st = Step(which, "cannot write the saved game"); !st.ok()) return st;
        sqlite3_reset(w);
        *out = mine;
        return DbStatus::Ok();
    };
    DbStatus st = work();
    if (st.ok()) {
        Use(kCommit);
        st = Step(kCommit, "cannot finish writing the saved game");
    }
    if (!st.ok()) {
        Use(kRollback);
        Step(kRollback, "cannot roll back");
    }
    return st;
}

DbStatus ServiceDatabase::History(int64_t player, const std::string& name, std::vector<SavedGameHistoryEntry>* out) {
    out->clear();
    if (!m_db) return {DbCode::Error, "the service database is not open"};
    sqlite3_stmt* s = Use(kListHistory);
    sqlite3_bind_int64(s, 1, player);
    BindText(s, 2, name);
    for (;;) {
        bool row = false;
        if (DbStatus st = Step(kListHistory, "cannot read the history", &row); !st.ok()) return st;
        if (!row) break;
        out->push_back({ColumnBlob(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)});
    }
    sqlite3_reset(s);
    return DbStatus::Ok();
}

}  // namespace velk

// The SQLite back end: one file in WAL mode, a small pool of connections each with its prepared
// statements, writes in BEGIN IMMEDIATE transactions so two processes on one file stay whole.
#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "server/ConnectionQueue.h"
#include "server/ServerLog.h"
#include "server/Store.h"
#include "server/StoreSchema.h"

namespace velk::server {
namespace {

// Stores players, tokens, scores, replays, tickets, waiting scores and saved games, and answers
// rank queries over them. SqliteStore's methods take a Lease on a pooled Connection and run
// constant SQL through Query; a write also opens a Transaction, which holds the shared m_writers
// mutex until it ends. A held score enters by AddPendingScore, may be claimed under a lease, and
// leaves by SettlePendingScore or ReleasePendingScore. A new best goes through Keep and Move,
// which keep the bucket counts that RankOf adds up. A background thread, woken by the WAL hook,
// copies the log back into the main file.
class Connection {
public:
    explicit Connection(const std::string& path) {
        // NOMUTEX turns off SQLite's own lock on the connection, so two threads must not use one
        // connection at the same time.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close. SQLite gives
            // back a handle even for most failed opens, and it has to be closed here because a
            // constructor that throws gets no destructor call.
            std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw StoreError("cannot open " + path + ": " + why);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 5000);
        Exec("PRAGMA journal_mode = WAL");
        // In WAL mode NORMAL survives the process dying at any point; only a power cut can lose
        // the last commits.
        Exec("PRAGMA synchronous = NORMAL");
        // SQLite keeps this setting per connection, not in the file, so it has to be switched on
        // for each one opened.
        Exec("PRAGMA foreign_keys = ON");
    }
    ~Connection() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, stmt] : m_stmts) sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Only for fixed text of ours: pragmas, the schema, transaction control.
    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied and then given back with sqlite3_free,
            // which accepts null.
            std::string why = err ? err : sqlite3_errmsg(m_db);
            sqlite3_free(err);
            throw StoreError(std::string("\"") + sql + "\" failed: " + why);
        }
    }

    // Hands out one cached statement per SQL constant, reset and with its old bindings cleared.
    // Two Query objects alive at once on the same connection and the same constant would share
    // that statement, and the second would wipe the first's row. The key is the pointer, so the
    // text must outlive the connection and must not be built at run time.
    sqlite3_stmt* Prepare(const char* sql) {
        auto it = m_stmts.find(sql);
        if (it != m_stmts.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("cannot prepare \"") + sql + "\": " + sqlite3_errmsg(m_db));
        }
        m_stmts.emplace(sql, stmt);
        return stmt;
    }

    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::map<const char*, sqlite3_stmt*> m_stmts;  // keyed by the address of our constant text
};

// One statement's use: binds by position, steps, reads columns, resets when done.
class Query {
public:
    Query(Connection& c, const char* sql) : m_conn(c), m_stmt(c.Prepare(sql)), m_sql(sql) {}
    // A statement left on a row keeps its read open, which can hold back a checkpoint and pins an
    // old view of the file. The result of the reset is ignored because it merely repeats an error
    // Step has already thrown.
    ~Query() { sqlite3_reset(m_stmt); }
    Query& Bind(int64_t v) {
        sqlite3_bind_int64(m_stmt, ++m_arg, v);
        return *this;
    }
    Query& Bind(const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound and
        // gone before Step runs.
        sqlite3_bind_text(m_stmt, ++m_arg, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Empty text binds as NULL.
    Query& BindOrNull(const std::string& v) {
        // Some columns are tested with IS NULL, as holder is when a claim is sought, and an empty
        // string would not match there.
        if (v.empty()) {
            sqlite3_bind_null(m_stmt, ++m_arg);
            return *this;
        }
        return Bind(v);
    }
    Query& BindNull() {
        sqlite3_bind_null(m_stmt, ++m_arg);
        return *this;
    }
    Query& Bind(const std::vector<uint8_t>& v) {
        // An empty vector may have a null data pointer, which sqlite3_bind_blob would store as
        // NULL. A zero-length zeroblob keeps it an empty blob.
        if (v.empty()) {
            sqlite3_bind_zeroblob(m_stmt, ++m_arg, 0);
        } else {
            sqlite3_bind_blob(m_stmt, ++m_arg, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("\"") + m_sql + "\" failed: " + sqlite3_errmsg(m_conn.db()));
    }
    int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    // Int reads NULL as 0, so a column where the two differ, such as a token's expiry, has to be
    // asked here first.
    bool IsNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        // The text is fetched before its length, because fetching it may convert the value and
        // change the byte count. NULL reads back as an empty string, the reverse of BindOrNull.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }
    std::vector<uint8_t> Blob(int col) const {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, col));
        const int n = sqlite3_column_bytes(m_stmt, col);
        // SQLite returns a null pointer for a zero-length blob, so an empty blob and NULL both
        // come back as an empty vector.
        return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
    }

private:
    Connection& m_conn;
    sqlite3_stmt* m_stmt;
    const char* m_sql;
    // Raised before each bind, so the first value goes to ?1 and the next to ?2. The order of the
    // Bind calls must therefore follow the numbers in the SQL.
    int m_arg = 0;
};

// Rolls back unless committed, so a thrown error leaves nothing half written. The file takes one
// writer at a time: writers of this process queue on a mutex rather than in SQLite's busy handler,
// which sleeps in steps far longer than a write takes.
class Transaction {
public:
    // The mutex is not recursive, so a thread must not open a second Transaction while it has one.
    // If BEGIN throws, the destructor body does not run, but the lock already taken is still
    // released.
    Transaction(Connection& c, std::mutex& writers) : m_lock(writers), m_conn(c) { m_conn.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // A COMMIT that throws leaves m_done false, so it ends here too. The result is ignored
        // because SQLite may already have rolled back by itself after some errors, and a
        // destructor must not throw.
        if (!m_done) sqlite3_exec(m_conn.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        m_conn.Exec("COMMIT");
        m_done = true;
    }

private:
    // Declared first, so the mutex is taken before BEGIN IMMEDIATE and released after the ROLLBACK
    // in the destructor body. The next writer of this process then never meets this one's file
    // lock.
    std::lock_guard<std::mutex> m_lock;
    Connection& m_conn;
    bool m_done = false;
};

constexpr const char* kSchemaVersionSql = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
constexpr const char* kRecordMigration = "INSERT INTO schema_migrations(version, applied_ms) VALUES (?1, ?2)";
constexpr const char* kInsertPlayer = "INSERT INTO players(name, created_ms) VALUES (?1, ?2)";
constexpr const char* kInsertToken =
    "INSERT INTO tokens(hash, player, created_ms, expires_ms) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kPlayerByToken =
    "SELECT p.id, p.name, t.hash, t.expires_ms FROM tokens t JOIN players p ON p.id = t.player WHERE t.hash = ?1";
constexpr const char* kRenewToken = "UPDATE tokens SET expires_ms = ?2 WHERE hash = ?1";
constexpr const char* kDeleteToken = "DELETE FROM tokens WHERE hash = ?1";
constexpr const char* kInsertLinkCode = "INSERT INTO link_codes(hash, player, expires_ms) VALUES (?1, ?2, ?3)";
constexpr const char* kFindLinkCode = "SELECT player, expires_ms FROM link_codes WHERE hash = ?1";
constexpr const char* kDeleteLinkCode = "DELETE FROM link_codes WHERE hash = ?1";
constexpr const char* kDeleteExpiredCodes = "DELETE FROM link_codes WHERE expires_ms <= ?1";
constexpr const char* kFindScore = "SELECT score, verified FROM scores WHERE board = ?1 AND player = ?2";
constexpr const char* kInsertScore =
    "INSERT INTO scores(board, player, score, updated_ms, verified, stage, balls) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// Overwrites without comparing: Keep has already found the new score to be higher, in the same
// transaction.
constexpr const char* kRaiseScore =
    "UPDATE scores SET score = ?3, updated_ms = ?4, verified = ?5, stage = ?6, balls = ?7 "
    "WHERE board = ?1 AND player = ?2";
constexpr const char* kMarkVerified =
    "UPDATE scores SET verified = 1, stage = ?3, balls = ?4 WHERE board = ?1 AND player = ?2";
constexpr const char* kFindReplay = "SELECT score FROM replays WHERE board = ?1 AND player = ?2";
constexpr const char* kPutReplay =
    "INSERT OR REPLACE INTO replays(board, player, score, created_ms, data) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kReadReplay = "SELECT data FROM replays WHERE board = ?1 AND player = ?2";
constexpr const char* kInsertPending =
    "INSERT INTO pending_scores(board, player, score, created_ms, replay, ticket, holder, lease_until_ms, attempts, "
    "background) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
constexpr const char* kReadPending =
    "SELECT player, board, score, replay, ticket, attempts, background FROM pending_scores WHERE id = ?1";
constexpr const char* kCountPending =
    "SELECT COUNT(*), COUNT(*) FILTER (WHERE player = ?1) FROM pending_scores";
// Nobody's, or a lease that has ended, and its back-off over.
constexpr const char* kNextClaimable =
    "SELECT id FROM pending_scores WHERE (holder IS NULL OR lease_until_ms <= ?1) AND not_before_ms <= ?1 "
    "ORDER BY background, id LIMIT 1";
// Attempts count claims, not failures, so a claim whose holder vanished and let the lease run out
// is counted as well.
constexpr const char* kClaim =
    "UPDATE pending_scores SET holder = ?2, lease_until_ms = ?3, attempts = attempts + 1 WHERE id = ?1";
// Extends all rows under this holder, even one whose lease has run out, provided nobody else has
// claimed it meanwhile.
constexpr const char* kRenewClaims = "UPDATE pending_scores SET lease_until_ms = ?2 WHERE holder = ?1";
// The holder test keeps a late caller from giving up a row that another holder has claimed since
// its lease ended. In that case no row matches and nothing changes.
constexpr const char* kUnclaim =
    "UPDATE pending_scores SET holder = NULL, lease_until_ms = NULL, not_before_ms = ?3 WHERE id = ?1 AND holder = ?2";
// The FILTER repeats the condition of kNextClaimable. The two must change together, or the count
// of claimable rows will not match what a claim can find.
constexpr const char* kQueueCounts =
    "SELECT COUNT(*), COUNT(*) FILTER (WHERE (holder IS NULL OR lease_until_ms <= ?1) AND not_before_ms <= ?1) "
    "FROM pending_scores";
constexpr const char* kPendingIds = "SELECT id FROM pending_scores ORDER BY id";
constexpr const char* kDropPending = "DELETE FROM pending_scores WHERE id = ?1";
constexpr const char* kInsertTicket =
    "INSERT INTO tickets(id, player, board, seed, stage, balls, issued_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kReadTicket =
    "SELECT player, board, seed, stage, balls, issued_ms, state, score, replay_hash, verified, refused, reason "
    "FROM tickets WHERE id = ?1";
// The state test makes a ticket usable once: a second attempt matches no row, which
// AddPendingScore sees as zero changes.
constexpr const char* kHoldTicket =
    "UPDATE tickets SET state = 'held', score = ?2, replay_hash = ?3 WHERE id = ?1 AND state = 'issued'";
constexpr const char* kIssueAgain =
    "UPDATE tickets SET state = 'issued', score = NULL, replay_hash = NULL WHERE id = ?1 AND state = 'held'";
constexpr const char* kScoreTicket =
    "UPDATE tickets SET state = 'scored', verified = ?2, refused = ?3, reason = ?4 WHERE id = ?1";
constexpr const char* kTicketStart = "SELECT stage, balls FROM tickets WHERE id = ?1";
constexpr const char* kReachedStage = "SELECT reached_stage FROM players WHERE id = ?1";
constexpr const char* kRaiseReached = "UPDATE players SET reached_stage = MAX(reached_stage, ?2) WHERE id = ?1";
// ?4 is 1 when a player enters a bucket and -1 when one leaves. The conflict clause needs a unique
// index on board, level and bucket, or SQLite will not prepare the statement.
constexpr const char* kBumpBucket =
    "INSERT INTO score_buckets(board, level, bucket, players) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(board, level, bucket) DO UPDATE SET players = players + ?4";
// A player is counted once at level 1 and again at level 2, so a sum over both would count
// everyone twice.
constexpr const char* kPlayerCount =
    "SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = ?1 AND level = 1";
// One plus the players above, added from coarse to fine: higher level 1 buckets, higher level 2
// buckets up to ?4, then single rows above the score up to ?6. With 40, 6 and 2 players in these,
// the rank is 1 + 40 + 6 + 2 = 49. The three ranges must meet without gap or overlap. Equal scores
// get the same rank, since the comparison is strict.
constexpr const char* kRankOf =
    "SELECT 1 + (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = ?1 AND level = 1 AND bucket > ?2) "
    "+ (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = ?1 AND level = 2 AND bucket > ?3 "
    "AND bucket <= ?4) + (SELECT COUNT(*) FROM scores WHERE board = ?1 AND score > ?5 AND score <= ?6)";
// Among equal scores the higher player id stands first. kTop, kAbove and kBelow follow the same
// order, and Window's places are right only while all four agree.
constexpr const char* kTiesBefore = "SELECT COUNT(*) FROM scores WHERE board = ?1 AND score = ?2 AND player > ?3";
constexpr const char* kTop =
    "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
    "WHERE s.board = ?1 "
    "ORDER BY s.score DESC, s.player DESC LIMIT ?2";
// Sorted upward so that LIMIT keeps the rows nearest to the player rather than the top of the
// board. Window turns them round afterwards.
constexpr const char* kAbove =
    "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
    "WHERE s.board = ?1 "
    "AND (s.score > ?2 OR (s.score = ?2 AND s.player > ?3)) ORDER BY s.score ASC, s.player ASC LIMIT ?4";
constexpr const char* kBelow =
    "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
    "WHERE s.board = ?1 "
    "AND (s.score < ?2 OR (s.score = ?2 AND s.player < ?3)) ORDER BY s.score DESC, s.player DESC LIMIT ?4";
constexpr const char* kMe =
    "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
    "WHERE s.board = ?1 "
    "AND s.player = ?2";
constexpr const char* kReadSave =
    "SELECT revision, played_ms, modified_ms, data FROM saved_games WHERE player = ?1 AND name = ?2";
constexpr const char* kInsertSave =
    "INSERT INTO saved_games(player, name, revision, played_ms, modified_ms, data) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kUpdateSave =
    "UPDATE saved_games SET revision = ?3, played_ms = ?4, modified_ms = ?5, data = ?6 "
    "WHERE player = ?1 AND name = ?2";
constexpr const char* kInsertHistory =
    "INSERT INTO saved_game_history(player, name, revision, played_ms, replaced_ms, data) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// Keeps the newest ?3 entries by id and deletes the rest for this one save.
constexpr const char* kTrimHistory =
    "DELETE FROM saved_game_history WHERE player = ?1 AND name = ?2 AND id NOT IN "
    "(SELECT id FROM saved_game_history WHERE player = ?1 AND name = ?2 ORDER BY id DESC LIMIT ?3)";
constexpr const char* kSaveNames = "SELECT COUNT(*) FROM saved_games WHERE player = ?1";
constexpr const char* kSaveBytes =
    "SELECT (SELECT COALESCE(SUM(length(data)), 0) FROM saved_games WHERE player = ?1) + "
    "(SELECT COALESCE(SUM(length(data)), 0) FROM saved_game_history WHERE player = ?1)";
constexpr const char* kListHistory =
    "SELECT revision, played_ms, replaced_ms FROM saved_game_history WHERE player = ?1 AND name = ?2 "
    "ORDER BY id DESC LIMIT ?3";

// Reads by position, so kTop, kAbove, kBelow and kMe must list their columns in this same order.
// The leading 0 stands until AssignRanks has run over the rows.
BoardRow RowOf(const Query& q) {
    return {0, q.Int(0), q.Text(1), q.Int(2), q.Int(3) != 0, static_cast<int>(q.Int(4)), static_cast<int>(q.Int(5))};
}

class SqliteStore : public Store {
public:
    SqliteStore(std::string path, int connections) : m_path(std::move(path)) {
        // A count of zero or less still opens one connection.
        for (int i = 0; i < std::max(1, connections); ++i) {
            auto c = std::make_unique<Connection>(m_path);
            // Registering a hook replaces SQLite's automatic checkpoint on that connection. The
            // hook is given this store's address, so the store must stay where it is while the
            // connections live.
            sqlite3_wal_hook(c->db(), &SqliteStore::WalGrew, this);
            m_connections.Add(std::move(c));
        }
        // Runs before anyone else can reach the store, so it needs no Lease. A large migration may
        // already trigger WalGrew; the flag that sets is kept, and the thread started below sees
        // it before its first sleep.
        Migrate(m_connections.Front());
        m_checkpointConn = std::make_unique<Connection>(m_path);
        // Started last, because the thread uses m_checkpointConn and the finished schema from its
        // first round.
        m_checkpointer = std::thread([this] { Checkpoints(); });
    }
    ~SqliteStore() override {
        {
            // Set under the mutex, so the thread cannot miss it between testing its condition and
            // going to sleep. The join then waits out a running checkpoint before any member is
            // destroyed; one that is merely due is skipped.
            std::lock_guard lock(m_checkpointMutex);
            m_stopping = true;
        }
        m_checkpointWanted.notify_one();
        m_checkpointer.join();
    }
    const char* kind() const override { return "sqlite"; }

    int64_t CreatePlayer(const std::string& name, const std::string& tokenHash, int64_t nowMs,
                         int64_t tokenExpiresMs) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        Query(*c, kInsertPlayer).Bind(name).Bind(nowMs).Step();
        // Read before the token is inserted, as a later insert on this connection can replace the
        // value.
        const int64_t id = sqlite3_last_insert_rowid(c->db());
        Query(*c, kInsertToken).Bind(tokenHash).Bind(id).Bind(nowMs).Bind(tokenExpiresMs).Step();
        tx.Commit();
        return id;
    }

    std::optional<PlayerInfo> PlayerByToken(const std::string& tokenHash, int64_t nowMs,
                                            int64_t lifetimeMs) override {
        Lease c(m_connections);
        return TokenPlayer(*c, tokenHash, nowMs, lifetimeMs);
    }

    bool RevokeToken(const std::string& tokenHash) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        Query(*c, kDeleteToken).Bind(tokenHash).Step();
        const bool known = sqlite3_changes(c->db()) > 0;
        tx.Commit();
        return known;
    }

    void AddLinkCode(int64_t player, const std::string& codeHash, int64_t expiresMs) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        // Subtracting the lifetime gives back the current time: an expiry of 1,600,000 ms means
        // now is 1,000,000, and codes that ended by then are removed. The caller must use the same
        // ten minutes, since a longer lifetime would put this moment in the future and delete live
        // codes.
        Query(*c, kDeleteExpiredCodes).Bind(expiresMs - kLinkCodeLifetime).Step();
        Query(*c, kInsertLinkCode).Bind(codeHash).Bind(player).Bind(expiresMs).Step();
        tx.Commit();
    }

    std::optional<int64_t> SpendLinkCode(const std::string& codeHash, const std::string& tokenHash,
                                         int64_t nowMs, int64_t tokenExpiresMs) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        int64_t player = 0, expires = 0;
        {
            Query q(*c, kFindLinkCode);
            q.Bind(codeHash);
            if (!q.Step()) return std::nullopt;
            player = q.Int(0);
            expires = q.Int(1);
        }
        // Spent or expired alike, a code works once at most.
        Query(*c, kDeleteLinkCode).Bind(codeHash).Step();
        if (expires <= nowMs) {
            // The commit is what makes the deletion of an expired code last; returning without it
            // would roll the code back into the table.
            tx.Commit();
            return std::nullopt;
        }
        Query(*c, kInsertToken).Bind(tokenHash).Bind(player).Bind(nowMs).Bind(tokenExpiresMs).Step();
        tx.Commit();
        return player;
    }

    ScoreResult SubmitScore(int64_t player, const std::string& board, int64_t score, int64_t nowMs) override {
        Lease c(m_connections);
        int64_t best = 0;
        {
            // The transaction ends before the rank is worked out, so other writers do not wait for
            // that. The rank can therefore already include scores that arrived just after this
            // one.
            Transaction tx(*c, m_writers);
            best = Keep(*c, board, player, score, false, 0, 0, nowMs);
            tx.Commit();
        }
        return {best, RankOf(*c, board, best)};
    }

    std::optional<ScoreResult> BestScore(int64_t player, const std::string& board) override {
        Lease c(m_connections);
        // The best score and its rank are two statements, and this makes them read the same state.
        // It is declared before the Query, so the statement is reset before the transaction ends.
        ReadTransaction read(*c);
        Query q(*c, kFindScore);
        q.Bind(board).Bind(player);
        if (!q.Step()) return std::nullopt;
        const int64_t best = q.Int(0);
        return ScoreResult{best, RankOf(*c, board, best)};
    }

    std::optional<std::vector<uint8_t>> ReadReplay(const std::string& board, int64_t player) override {
        Lease c(m_connections);
        Query q(*c, kReadReplay);
        q.Bind(board).Bind(player);
        if (!q.Step()) return std::nullopt;
        return q.Blob(0);
    }

    void AddTicket(const Ticket& t) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        // SQLite integers are signed, so a seed with its top bit set is stored as a negative
        // number: the largest 64-bit seed becomes -1. ReadTicket casts it back to the same bits.
        Query(*c, kInsertTicket)
            .Bind(t.id).Bind(t.player).Bind(t.board).Bind(static_cast<int64_t>(t.seed)).Bind(int64_t{t.stage})
            .Bind(int64_t{t.balls}).Bind(t.issuedMs).Step();
        tx.Commit();
    }

    std::optional<Ticket> ReadTicket(const std::string& id) override {
        Lease c(m_connections);
        Query q(*c, kReadTicket);
        q.Bind(id);
        if (!q.Step()) return std::nullopt;
        Ticket t;
        t.id = id;
        t.player = q.Int(0);
        t.board = q.Text(1);
        t.seed = static_cast<uint64_t>(q.Int(2));
        t.stage = static_cast<int>(q.Int(3));
        t.balls = static_cast<int>(q.Int(4));
        t.issuedMs = q.Int(5);
        const std::optional<Ticket::State> state = TicketStateOf(q.Text(6));
        if (!state) throw StoreError("the ticket " + id + " is in no known state");
        t.state = *state;
        // A ticket still in the issued state has NULL score and replay hash, which read here as 0
        // and an empty string. The state, not these fields, tells whether a score was sent.
        t.score = q.Int(7);
        t.replayHash = q.Text(8);
        t.verified = q.Int(9) != 0;
        t.refused = q.Int(10) != 0;
        t.reason = q.Text(11);
        return t;
    }

    int64_t ReachedStage(int64_t player) override {
        Lease c(m_connections);
        Query q(*c, kReachedStage);
        q.Bind(player);
        return q.Step() ? q.Int(0) : 0;
    }

    HoldResult AddPendingScore(const PendingScore& p, const std::string& replayHash, int64_t nowMs,
                               const HoldTerms& terms) override {
        using Outcome = HoldResult::Outcome;
        Lease c(m_connections);
        // One writer at a time on the file: the count and the insert see the same queue.
        Transaction tx(*c, m_writers);
        // A limit of 0 means none. With maxQueued at 100, the hundredth score still gets in and
        // the next is refused. The early returns in this method leave without Commit, so whatever
        // was changed up to then is undone.
        if (terms.maxQueued > 0 || terms.maxPerPlayer > 0) {
            Query q(*c, kCountPending);
            q.Bind(p.player).Step();
            if (terms.maxQueued > 0 && q.Int(0) >= terms.maxQueued) return {Outcome::QueueFull, 0};
            if (terms.maxPerPlayer > 0 && q.Int(1) >= terms.maxPerPlayer) return {Outcome::PlayerFull, 0};
        }
        if (!p.ticket.empty()) {
            Query(*c, kHoldTicket).Bind(p.ticket).Bind(p.score).Bind(replayHash).Step();
            // No row changed means the ticket was not in the issued state or does not exist; both
            // are reported as TicketSpent.
            if (sqlite3_changes(c->db()) == 0) return {Outcome::TicketSpent, 0};
        }
        Query insert(*c, kInsertPending);
        insert.Bind(p.board).Bind(p.player).Bind(p.score).Bind(nowMs).Bind(p.replay).BindOrNull(p.ticket)
            .BindOrNull(terms.holder);
        // With a holder, the row is stored as though already claimed: it has a lease and one
        // attempt, so nobody else picks it up until the lease ends. Without one it starts with no
        // lease and zero attempts.
        if (terms.holder.empty()) {
            insert.BindNull().Bind(int64_t{0});
        } else {
            insert.Bind(terms.leaseUntilMs).Bind(int64_t{1});
        }
        insert.Bind(int64_t{terms.background}).Step();
        const int64_t id = sqlite3_last_insert_rowid(c->db());
        tx.Commit();
        return {Outcome::Held, id};
    }

    std::optional<PendingScore> ClaimPendingScore(const std::string& holder, int64_t nowMs,
                                                  int64_t leaseUntilMs) override {
        Lease c(m_connections);
        // BEGIN IMMEDIATE takes the file's write lock first: of the processes on one file, one
        // claims at a time, and each finds what the one before took.
        Transaction tx(*c, m_writers);
        int64_t id = 0;
        {
            Query q(*c, kNextClaimable);
            q.Bind(nowMs);
            if (!q.Step()) return std::nullopt;
            id = q.Int(0);
        }
        Query(*c, kClaim).Bind(id).Bind(holder).Bind(leaseUntilMs).Step();
        // Read after the update, so the attempts returned include this claim.
        std::optional<PendingScore> held = ReadPending(*c, id);
        tx.Commit();
        return held;
    }

    int64_t RenewClaims(const std::string& holder, int64_t leaseUntilMs) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        Query(*c, kRenewClaims).Bind(holder).Bind(leaseUntilMs).Step();
        const int64_t n = sqlite3_changes(c->db());
        tx.Commit();
        return n;
    }

    void Unclaim(int64_t id, const std::string& holder, int64_t notBeforeMs) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        Query(*c, kUnclaim).Bind(id).Bind(holder).Bind(notBeforeMs).Step();
        tx.Commit();
    }

    QueueCounts CountPending(int64_t nowMs) override {
        Lease c(m_connections);
        Query q(*c, kQueueCounts);
        // An aggregate without GROUP BY yields one row even for an empty table, so the result of
        // Step need not be checked.
        q.Bind(nowMs).Step();
        return {q.Int(0), q.Int(1)};
    }

    std::optional<PendingScore> ReadPendingScore(int64_t id) override {
        Lease c(m_connections);
        return ReadPending(*c, id);
    }

    std::vector<int64_t> PendingScoreIds() override {
        Lease c(m_connections);
        std::vector<int64_t> ids;
        Query q(*c, kPendingIds);
        while (q.Step()) ids.push_back(q.Int(0));
        return ids;
    }

    // Takes a held score out without keeping it and puts its ticket back to issued, so the player
    // can send that ticket again. A second call finds no row and changes nothing.
    void ReleasePendingScore(int64_t id) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        std::optional<PendingScore> held = ReadPending(*c, id);
        if (!held) return;
        Query(*c, kDropPending).Bind(id).Step();
        if (!held->ticket.empty()) Query(*c, kIssueAgain).Bind(held->ticket).Step();
        tx.Commit();
    }

    std::optional<VerifiedResult> SettlePendingScore(int64_t id, const Settlement& settlement,
                                                     int64_t nowMs) override {
        using Kind = Settlement::Kind;
        Lease c(m_connections);
        std::optional<PendingScore> held;
        const bool verified = settlement.kind == Kind::Verified;
        int64_t best = 0, bestVerified = 0;
        {
            Transaction tx(*c, m_writers);
            held = ReadPending(*c, id);
            // The row is deleted in this same transaction, so a score is settled once: a later
            // call for the same id finds nothing and returns empty.
            if (!held) return std::nullopt;
            Query(*c, kDropPending).Bind(id).Step();
            // The start comes from the ticket. A score held without one keeps 0 for both.
            int64_t stage = 0, balls = 0;
            if (!held->ticket.empty()) {
                {
                    Query q(*c, kTicketStart);
                    q.Bind(held->ticket);
                    if (q.Step()) stage = q.Int(0), balls = q.Int(1);
                }
                Query(*c, kScoreTicket)
                    .Bind(held->ticket).Bind(int64_t{verified}).Bind(int64_t{settlement.kind == Kind::Refused})
                    .BindOrNull(verified ? std::string() : settlement.reason).Step();
            }
            if (verified) {
                // The two bests can differ. If the main board holds an unverified 900 and a
                // verified 700 arrives, the main board stays at 900 while the verified board takes
                // 700.
                best = Keep(*c, held->board, held->player, held->score, true, stage, balls, nowMs);
                bestVerified = Keep(*c, VerifiedBoard(held->board), held->player, held->score, true, stage, balls,
                                    nowMs);
                // Compared with the score of the stored replay, not with the board's best, which
                // may be unverified and have no replay. With a best of 900, a stored replay of 600
                // and a new verified 700, the replay is replaced. An equal score keeps the older
                // replay.
                bool better = true;
                {
                    Query q(*c, kFindReplay);
                    q.Bind(held->board).Bind(held->player);
                    if (q.Step()) better = q.Int(0) < held->score;
                }
                if (better) {
                    Query(*c, kPutReplay).Bind(held->board).Bind(held->player).Bind(held->score).Bind(nowMs)
                        .Bind(held->replay).Step();
                }
                Query(*c, kRaiseReached).Bind(held->player).Bind(ReachedStageOf(settlement.turns)).Step();
            } else if (settlement.kind == Kind::Unverified) {
                best = Keep(*c, held->board, held->player, held->score, false, 0, 0, nowMs);
            }
            tx.Commit();
        }
        VerifiedResult out;
        // A refused score touched no board, so both results stay at their defaults. The ranks are
        // read after the commit, once other writers may go on.
        if (settlement.kind != Kind::Refused) out.all = {best, RankOf(*c, held->board, best)};
        if (verified) out.verified = {bestVerified, RankOf(*c, VerifiedBoard(held->board), bestVerified)};
        return out;
    }

    std::vector<BoardRow> Top(const std::string& board, int count) override {
        Lease c(m_connections);
        std::vector<BoardRow> rows;
        Query q(*c, kTop);
        q.Bind(board).Bind(int64_t{count});
        while (q.Step()) rows.push_back(RowOf(q));
        // The list starts at the top of the board, so its first row has rank 1 and no rows before
        // it. The rows come from a single statement, which sees one state of the file by itself.
        AssignRanks(rows, 1, 0);
        return rows;
    }

    std::vector<BoardRow> Around(const std::string& board, int64_t player, int radius) override {
        Lease c(m_connections);
        ReadTransaction read(*c);
        return Window(*c, board, player, radius);
    }

    std::optional<AroundView> AroundForToken(const std::string& tokenHash, const std::string& board,
                                             int radius, int64_t nowMs, int64_t lifetimeMs) override {
        Lease c(m_connections);
        // Has to come before the read transaction: renewing the token opens a transaction of its
        // own, and SQLite refuses a BEGIN inside another.
        std::optional<PlayerInfo> me = TokenPlayer(*c, tokenHash, nowMs, lifetimeMs);
        if (!me) return std::nullopt;
        ReadTransaction read(*c);
        AroundView view;
        view.player = *me;
        view.rows = Window(*c, board, view.player.id, radius);
        view.total = Count(*c, board);
        return view;
    }

    int64_t PlayerCount(const std::string& board) override {
        Lease c(m_connections);
        return Count(*c, board);
    }

    std::optional<SavedGame> ReadSave(int64_t player, const std::string& name) override {
        Lease c(m_connections);
        return Read(*c, player, name);
    }

    PutResult WriteSave(int64_t player, const std::string& name, int64_t expectedRevision, int64_t playedTimeMs,
                        const std::vector<uint8_t>& data, int64_t nowMs, const SaveQuota& quota) override {
        Lease c(m_connections);
        Transaction tx(*c, m_writers);
        std::optional<SavedGame> stored = Read(*c, player, name);
        const int64_t current = stored ? stored->revision : 0;
        // The caller names the revision it last saw, 0 for a save that does not exist yet. With
        // revision 4 stored, a write expecting 4 becomes 5 and moves 4 into the history, while one
        // expecting 3 is refused and gets the stored save back.
        if (expectedRevision != current) return {false, PutResult::Refusal::StaleRevision, current, std::move(stored)};
        // Checked for a new name alone, so a player at the limit can still update existing saves.
        if (!stored && quota.maxNames > 0) {
            Query q(*c, kSaveNames);
            q.Bind(player).Step();
            if (q.Int(0) >= quota.maxNames) return {false, PutResult::Refusal::TooManyNames, 0, std::nullopt};
        }
        const int64_t next = current + 1;
        if (stored) {
            Query(*c, kInsertHistory)
                .Bind(player).Bind(name).Bind(stored->revision).Bind(stored->playedTimeMs).Bind(nowMs)
                .Bind(stored->data).Step();
            Query(*c, kTrimHistory).Bind(player).Bind(name).Bind(int64_t{kHistoryLength}).Step();
            Query(*c, kUpdateSave).Bind(player).Bind(name).Bind(next).Bind(playedTimeMs).Bind(nowMs).Bind(data).Step();
        } else {
            Query(*c, kInsertSave).Bind(player).Bind(name).Bind(next).Bind(playedTimeMs).Bind(nowMs).Bind(data).Step();
        }
        // Counted as written, history trimmed: a refusal rolls all of it back.
        if (quota.maxBytes > 0) {
            Query q(*c, kSaveBytes);
            q.Bind(player).Step();
            // Old versions count as well: replacing a 100-byte save with 120 bytes raises the
            // total by 120 until the trim drops older entries. A total exactly at the limit
            // passes.
            if (q.Int(0) > quota.maxBytes) return {false, PutResult::Refusal::TooManyBytes, current, std::nullopt};
        }
        tx.Commit();
        return {true, PutResult::Refusal::None, next, std::nullopt};
    }

    std::vector<HistoryEntry> History(int64_t player, const std::string& name) override {
        Lease c(m_connections);
        std::vector<HistoryEntry> out;
        Query q(*c, kListHistory);
        q.Bind(player).Bind(name).Bind(int64_t{kHistoryLength});
        while (q.Step()) out.push_back({q.Int(0), q.Int(1), q.Int(2)});
        return out;
    }

private:
    using Lease = ConnectionQueue<Connection>::Lease;

    // Keeps `score` as the player's best on `board` when it is one (a verified score equal to the
    // best marks it verified); the best after. A verified row keeps the start its ticket granted.
    static int64_t Keep(Connection& c, const std::string& board, int64_t player, int64_t score, bool verified,
                        int64_t stage, int64_t balls, int64_t nowMs) {
        // Must run inside the caller's Transaction, because the score row and the bucket counts
        // changed by Move have to be saved together. If they drift apart, RankOf gives wrong
        // ranks.
        const int64_t mark = verified ? 1 : 0;
        if (!verified) stage = balls = 0;
        Query find(c, kFindScore);
        find.Bind(board).Bind(player);
        if (!find.Step()) {
            Query(c, kInsertScore).Bind(board).Bind(player).Bind(score).Bind(nowMs).Bind(mark).Bind(stage).Bind(balls)
                .Step();
            Move(c, board, std::nullopt, score);
            return score;
        }
        const int64_t old = find.Int(0);
        // A higher score replaces the mark along with the value: an unverified 600 over a verified
        // 500 leaves the row unverified. The 500 stays on the verified board, which is a board of
        // its own.
        if (old < score) {
            Query(c, kRaiseScore).Bind(board).Bind(player).Bind(score).Bind(nowMs).Bind(mark).Bind(stage).Bind(balls)
                .Step();
            Move(c, board, old, score);
            return score;
        }
        // The score itself is unchanged, so no bucket moves and the row keeps its old update time.
        if (old == score && verified && find.Int(1) == 0) {
            Query(c, kMarkVerified).Bind(board).Bind(player).Bind(stage).Bind(balls).Step();
        }
        return old;
    }

    static std::optional<PendingScore> ReadPending(Connection& c, int64_t id) {
        Query q(c, kReadPending);
        q.Bind(id);
        if (!q.Step()) return std::nullopt;
        return PendingScore{id,        q.Int(0), q.Text(1), q.Int(2), q.Blob(3), q.Text(4), static_cast<int>(q.Int(5)),
                            q.Int(6) != 0};
    }

    // The token's player while it lives; renewed once its end has moved on by a step.
    std::optional<PlayerInfo> TokenPlayer(Connection& c, const std::string& tokenHash, int64_t nowMs,
                                          int64_t lifetimeMs) {
        std::optional<PlayerInfo> me;
        std::optional<int64_t> expires;
        {
            Query q(c, kPlayerByToken);
            q.Bind(tokenHash);
            if (!q.Step() || !HashesEqual(q.Text(2), tokenHash)) return std::nullopt;
            me = PlayerInfo{q.Int(0), q.Text(1)};
            // A NULL expiry stays an empty optional, kept apart from an expiry of 0.
            if (!q.IsNull(3)) expires = q.Int(3);
        }
        if (!TokenLives(expires, nowMs)) return std::nullopt;
        // The lookup's block has closed, so its read is over before BEGIN IMMEDIATE asks for the
        // write lock. A token that is not yet due for renewal costs no write. Because a write is
        // possible here, the caller must hold no transaction on this connection.
        if (TokenRenewDue(expires, nowMs, lifetimeMs)) {
            Transaction tx(c, m_writers);
            Query(c, kRenewToken).Bind(tokenHash).Bind(nowMs + lifetimeMs).Step();
            tx.Commit();
        }
        return me;
    }

    // A player's best moves from `from` (none: a first score) to `to`: both levels' counts follow.
    static void Move(Connection& c, const std::string& board, std::optional<int64_t> from, int64_t to) {
        for (const int64_t level : {1, 2}) {
            const int bits = level == 1 ? kCoarseBits : kFineBits;
            // Nothing changes at a level where both scores share a bucket. Going from coarse
            // bucket 3, fine 50 to coarse 3, fine 52 skips level 1, then takes one from fine 50
            // and adds one to fine 52. A first score has no old bucket and adds one at both
            // levels.
            if (from && ScoreBucket(*from, bits) == ScoreBucket(to, bits)) continue;
            if (from) Query(c, kBumpBucket).Bind(board).Bind(level).Bind(ScoreBucket(*from, bits)).Bind(int64_t{-1}).Step();
            Query(c, kBumpBucket).Bind(board).Bind(level).Bind(ScoreBucket(to, bits)).Bind(int64_t{1}).Step();
        }
    }

    // One read transaction: a window and its counts see the same board.
    class ReadTransaction {
    public:
        // A plain BEGIN takes no write lock, so it does not queue on m_writers; the view of the
        // file is fixed by the first read that follows. Queries must be declared after this object
        // so that they are reset before its COMMIT.
        explicit ReadTransaction(Connection& c) : m_conn(c) { m_conn.Exec("BEGIN"); }
        ~ReadTransaction() { sqlite3_exec(m_conn.db(), "COMMIT", nullptr, nullptr, nullptr); }

    private:
        Connection& m_conn;
    };

    // Gives up to radius rows on either side of the player, or an empty list if the player has no
    // score on the board. It runs several statements, so the caller opens a ReadTransaction first;
    // otherwise rows and ranks could come from different states.
    static std::vector<BoardRow> Window(Connection& c, const std::string& board, int64_t player, int radius) {
        BoardRow me;
        {
            Query q(c, kMe);
            q.Bind(board).Bind(player);
            if (!q.Step()) return {};
            me = RowOf(q);
        }
        std::vector<BoardRow> rows;
        {
            Query q(c, kAbove);
            q.Bind(board).Bind(me.score).Bind(player).Bind(int64_t{radius});
            while (q.Step()) rows.push_back(RowOf(q));
            // The rows arrived nearest first; reversed, they run from the highest down to the
            // player.
            std::reverse(rows.begin(), rows.end());
        }
        const auto above = static_cast<int64_t>(rows.size());
        rows.push_back(me);
        {
            Query q(c, kBelow);
            q.Bind(board).Bind(me.score).Bind(player).Bind(int64_t{radius});
            while (q.Step()) rows.push_back(RowOf(q));
        }
        Query ties(c, kTiesBefore);
        ties.Bind(board).Bind(me.score).Bind(player).Step();
        // The number of rows ahead of the player: those with a higher score, plus equal ones that
        // sort earlier. At rank 12 with 2 such ties the place is 13. With 3 rows shown above, 10
        // rows come before the window, and that is the offset passed on.
        const int64_t place = RankOf(c, board, me.score) - 1 + ties.Int(0);
        AssignRanks(rows, RankOf(c, board, rows.front().score), place - above);
        return rows;
    }

    static int64_t Count(Connection& c, const std::string& board) {
        Query q(c, kPlayerCount);
        q.Bind(board);
        return q.Step() ? q.Int(0) : 0;
    }

    // The score need not be on the board; the result is the rank it would have there, and 1 on an
    // empty board.
    static int64_t RankOf(Connection& c, const std::string& board, int64_t score) {
        const RankBuckets b = RankBucketsOf(score);
        Query q(c, kRankOf);
        q.Bind(board).Bind(b.coarse).Bind(b.fine).Bind(b.fineEnd).Bind(score).Bind(b.fineTop).Step();
        return q.Int(0);
    }

    static std::optional<SavedGame> Read(Connection& c, int64_t player, const std::string& name) {
        Query q(c, kReadSave);
        q.Bind(player).Bind(name);
        if (!q.Step()) return std::nullopt;
        return SavedGame{q.Int(0), q.Int(1), q.Int(2), q.Blob(3)};
    }

    void Migrate(Connection& c) {
        const std::vector<Migration>& steps = SqliteMigrations();
        // One transaction covers the version check and all steps. If two processes start on the
        // same file, the second waits and then reads the version the first has recorded. A step
        // that fails undoes those before it too.
        Transaction tx(c, m_writers);
        c.Exec("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied_ms INTEGER NOT NULL)");
        int64_t version = 0;
        {
            Query q(c, kSchemaVersionSql);
            q.Step();
            version = q.Int(0);
        }
        // The number of steps serves as the newest version, so migrations must be numbered from 1
        // without gaps and listed in order. With 5 steps, a file at version 7 is refused before
        // any step runs.
        if (version > static_cast<int64_t>(steps.size())) {
            throw StoreError(m_path + " has schema " + std::to_string(version) + ", newer than this build's " +
                             std::to_string(steps.size()) + "; it is left as it is");
        }
        for (const Migration& m : steps) {
            if (m.version <= version) continue;
            for (const char* sql : m.statements) c.Exec(sql);
            Query(c, kRecordMigration).Bind(int64_t{m.version}).Bind(NowMs()).Step();
        }
        tx.Commit();
    }

    // SQLite's own checkpoint runs inside the commit that crosses its threshold, while that
    // writer holds the write lock: every writer queued behind it waits for pages to be copied and
    // synced. Here a thread of its own checkpoints passively instead, beside readers and writers.
    static int WalGrew(void* self, sqlite3* db, const char*, int pages) {
        // A checkpointer starved of CPU must not let the WAL grow without end: past a hard mark
        // the writer copies the frames itself, as SQLite's own checkpoint would.
        if (pages >= kCheckpointHardPages) {
            // The hook runs on the writer's own thread just after its commit. The result is
            // ignored because the data is already committed, and an error returned from here would
            // make that commit look failed.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return SQLITE_OK;
        }
        if (pages >= kCheckpointPages) {
            auto* store = static_cast<SqliteStore*>(self);
            {
                // This thread usually still holds m_writers, so the lock order is m_writers first,
                // then m_checkpointMutex. Code that takes both the other way round could deadlock.
                std::lock_guard lock(store->m_checkpointMutex);
                store->m_checkpointDue = true;
            }
            store->m_checkpointWanted.notify_one();
        }
        return SQLITE_OK;
    }

    void Checkpoints() {
        std::unique_lock lock(m_checkpointMutex);
        while (true) {
            m_checkpointWanted.wait(lock, [&] { return m_checkpointDue || m_stopping; });
            if (m_stopping) return;
            // Cleared before the copying starts, so a request that comes in meanwhile sets it
            // again and brings another round.
            m_checkpointDue = false;
            // Released so that writers can raise the flag while pages are copied. It must also be
            // free before m_writers is taken below, since WalGrew takes the two in the opposite
            // order.
            lock.unlock();
            // The bulk of the copying goes on beside the writers. The WAL starts again from its
            // beginning only after a checkpoint that copied every frame, which writers appending
            // meanwhile would never let happen: the few frames they added are copied while they
            // wait, and the next write restarts the WAL instead of growing it without end.
            Checkpoint();
            {
                std::lock_guard writers(m_writers);
                Checkpoint();
            }
            lock.lock();
        }
    }

    void Checkpoint() {
        sqlite3* db = m_checkpointConn->db();
        // Passive mode copies what it can without waiting for readers or writers. Being busy is
        // not logged, as a later round can carry on. Other failures are logged rather than thrown,
        // because an exception leaving the thread would end the process.
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK &&
            sqlite3_errcode(db) != SQLITE_BUSY) {
            ServerLog::Warning("a checkpoint of the SQLite file failed", {{"reason", sqlite3_errmsg(db)}});
        }
    }

    // Ten minutes in milliseconds. AddLinkCode works back from an expiry with it, so it has to
    // match the lifetime its caller grants.
    static constexpr int64_t kLinkCodeLifetime = 10 * 60 * 1000;
    static constexpr int kHistoryLength = 10;
    static constexpr int kCheckpointPages = 1000;  // SQLite's own default threshold
    // From 1000 pages the thread is woken; from 4000 the writer copies pages itself.
    static constexpr int kCheckpointHardPages = 4 * kCheckpointPages;

    std::string m_path;
    // Held by anything in this process that writes to the file: Transaction, the probe in Ready,
    // and the second pass of Checkpoints, which needs the writers to pause.
    std::mutex m_writers;
    ConnectionQueue<Connection> m_connections;

    // Belongs to the checkpoint thread once that has started. It is not in the pool, so a
    // checkpoint does not use up a connection that requests wait for.
    std::unique_ptr<Connection> m_checkpointConn;
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWanted;
    bool m_checkpointDue = false, m_stopping = false;
    std::thread m_checkpointer;

public:
    // A write begun and rolled back (a read-only file or a lock held too long fails it), and room on
    // the file's disk for the next commits.
    bool Ready(std::string* why) override {
        Lease c(m_connections);
        sqlite3* db = c->db();
        if (sqlite3_db_readonly(db, "main") == 1) {
            *why = "the SQLite file is read-only";
            return false;
        }
        {
            // Taken by hand because the probe does not go through Transaction; without it, the
            // probe could collide with a writer of this process and sit in SQLite's busy wait.
            std::lock_guard writers(m_writers);
            char* error = nullptr;
            int rc = sqlite3_exec(db, "BEGIN IMMEDIATE; CREATE TABLE velk_ready_probe(x);", nullptr, nullptr, &error);
            // Copied before the message is freed. When SQLite gave no message, the text for the
            // result code stands in.
            const std::string reason = rc == SQLITE_OK ? std::string() : (error ? error : sqlite3_errstr(rc));
            sqlite3_free(error);
            // Autocommit is off only while a transaction is open. If BEGIN itself failed there is
            // nothing to roll back; if it worked, the probe table is undone whether or not
            // creating it succeeded.
            if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                *why = "the SQLite file takes no write: " + reason;
                return false;
            }
        }
        struct statvfs disk {};
        // Free blocks times the fragment size gives bytes: with 4096-byte fragments, 2048 free
        // ones are exactly 8 MiB and pass, while 2047 do not. If statvfs fails, the disk check is
        // skipped and does not make the store unready.
        if (statvfs(m_path.c_str(), &disk) == 0 &&
            static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < kReadyFreeBytes) {
            *why = "the SQLite file's disk is full";
            return false;
        }
        return true;
    }
    static constexpr uint64_t kReadyFreeBytes = 8u << 20;
};

}  // namespace

// Does not return null: a file that cannot be opened, or whose schema is newer than this build
// knows, ends in a StoreError from the constructor.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections) {
    return std::make_unique<SqliteStore>(path, connections);
}

}  // namespace velk::server

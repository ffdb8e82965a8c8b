// The PostgreSQL back end through libpqxx: a pool of connections, each with every statement
// prepared once; upserts and row locks keep concurrent processes on one database in agreement.
#include <pqxx/pqxx>

#include <algorithm>
#include <type_traits>

#include "server/ConnectionQueue.h"
#include "server/Store.h"
#include "server/StoreSchema.h"

namespace velk::server {
namespace {

struct Statement {
    const char* name;
    const char* sql;
};

const Statement kStatements[] = {
    {"insert_player", "INSERT INTO players(name, created_ms) VALUES ($1, $2) RETURNING id"},
    {"insert_token", "INSERT INTO tokens(hash, player, created_ms, expires_ms) VALUES ($1, $2, $3, $4)"},
    {"player_by_token",
     "SELECT p.id, p.name, t.hash, t.expires_ms FROM tokens t JOIN players p ON p.id = t.player WHERE t.hash = $1"},
    {"renew_token", "UPDATE tokens SET expires_ms = $2 WHERE hash = $1"},
    {"delete_token", "DELETE FROM tokens WHERE hash = $1"},
    {"insert_link_code", "INSERT INTO link_codes(hash, player, expires_ms) VALUES ($1, $2, $3)"},
    {"delete_expired_codes", "DELETE FROM link_codes WHERE expires_ms <= $1"},
    {"spend_link_code", "DELETE FROM link_codes WHERE hash = $1 RETURNING player, expires_ms"},
    {"insert_score",
     "INSERT INTO scores(board, player, score, updated_ms, verified, stage, balls) VALUES ($1, $2, $3, $4, $5, $6, $7) "
     "ON CONFLICT (board, player) DO NOTHING RETURNING 1"},
    {"raise_score",
     "UPDATE scores SET score = $3, updated_ms = $4, verified = $5, stage = $6, balls = $7 "
     "WHERE board = $1 AND player = $2"},
    {"mark_verified", "UPDATE scores SET verified = TRUE, stage = $3, balls = $4 WHERE board = $1 AND player = $2"},
    {"put_replay",
     "INSERT INTO replays(board, player, score, created_ms, data) VALUES ($1, $2, $3, $4, $5) "
     "ON CONFLICT (board, player) DO UPDATE SET score = EXCLUDED.score, created_ms = EXCLUDED.created_ms, "
     "data = EXCLUDED.data WHERE replays.score < EXCLUDED.score"},
    {"read_replay", "SELECT data FROM replays WHERE board = $1 AND player = $2"},
    {"insert_pending",
     "INSERT INTO pending_scores(board, player, score, created_ms, replay, ticket, holder, lease_until_ms, attempts, "
     "background) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id"},
    {"read_pending",
     "SELECT player, board, score, replay, ticket, attempts, background FROM pending_scores WHERE id = $1"},
    // Holds are counted one at a time (an advisory lock of the transaction), so that processes
    // holding at once cannot overfill the queue.
    {"lock_queue", "SELECT pg_advisory_xact_lock(7631087235)"},
    {"count_pending", "SELECT COUNT(*), COUNT(*) FILTER (WHERE player = $1) FROM pending_scores"},
    // Nobody's, or a lease that has ended, and its back-off over; a row another process is
    // claiming this moment is passed over rather than waited for.
    {"claim_pending",
     "UPDATE pending_scores SET holder = $2, lease_until_ms = $3, attempts = attempts + 1 WHERE id = "
     "(SELECT id FROM pending_scores WHERE (holder IS NULL OR lease_until_ms <= $1) AND not_before_ms <= $1 "
     "ORDER BY background, id LIMIT 1 FOR UPDATE SKIP LOCKED) "
     "RETURNING id, player, board, score, replay, ticket, attempts, background"},
    {"renew_claims", "UPDATE pending_scores SET lease_until_ms = $2 WHERE holder = $1"},
    {"unclaim",
     "UPDATE pending_scores SET holder = NULL, lease_until_ms = NULL, not_before_ms = $3 WHERE id = $1 AND holder = $2"},
    {"queue_counts",
     "SELECT COUNT(*), COUNT(*) FILTER (WHERE (holder IS NULL OR lease_until_ms <= $1) AND not_before_ms <= $1) "
     "FROM pending_scores"},
    {"pending_ids", "SELECT id FROM pending_scores ORDER BY id"},
    // The delete is the claim: of two processes settling one held score, one gets the row.
    {"take_pending",
     "DELETE FROM pending_scores WHERE id = $1 RETURNING player, board, score, replay, ticket, attempts, background"},
    {"insert_ticket",
     "INSERT INTO tickets(id, player, board, seed, stage, balls, issued_ms) VALUES ($1, $2, $3, $4, $5, $6, $7)"},
    {"read_ticket",
     "SELECT player, board, seed, stage, balls, issued_ms, state, score, replay_hash, verified, refused, reason "
     "FROM tickets WHERE id = $1"},
    {"hold_ticket",
     "UPDATE tickets SET state = 'held', score = $2, replay_hash = $3 WHERE id = $1 AND state = 'issued'"},
    {"issue_again",
     "UPDATE tickets SET state = 'issued', score = NULL, replay_hash = NULL WHERE id = $1 AND state = 'held'"},
    {"score_ticket",
     "UPDATE tickets SET state = 'scored', verified = $2, refused = $3, reason = $4 WHERE id = $1 "
     "RETURNING stage, balls"},
    {"reached_stage", "SELECT reached_stage FROM players WHERE id = $1"},
    {"raise_reached", "UPDATE players SET reached_stage = GREATEST(reached_stage, $2) WHERE id = $1"},
    {"best_score", "SELECT score FROM scores WHERE board = $1 AND player = $2"},
    {"bump_bucket",
     "INSERT INTO score_buckets(board, level, bucket, players) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT (board, level, bucket) DO UPDATE SET players = score_buckets.players + EXCLUDED.players"},
    {"player_count", "SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 1"},
    {"rank_of",
     "SELECT 1 + (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 1 AND bucket > $2) "
     "+ (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 2 AND bucket > $3 "
     "AND bucket <= $4) + (SELECT COUNT(*) FROM scores WHERE board = $1 AND score > $5 AND score <= $6)"},
    {"me",
     "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
     "WHERE s.board = $1 AND s.player = $2"},
    {"above",
     "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
     "WHERE s.board = $1 "
     "AND (s.score, s.player) > ($2, $3) ORDER BY s.score ASC, s.player ASC LIMIT $4"},
    {"below",
     "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
     "WHERE s.board = $1 "
     "AND (s.score, s.player) < ($2, $3) ORDER BY s.score DESC, s.player DESC LIMIT $4"},
    // The ranks of the window's first row and of the player, and how many share the player's score
    // ahead of it, in one round trip.
    {"two_ranks",
     "SELECT 1 + (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 1 AND bucket > $2) "
     "+ (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 2 AND bucket > $3 "
     "AND bucket <= $4) + (SELECT COUNT(*) FROM scores WHERE board = $1 AND score > $5 AND score <= $6), "
     "1 + (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 1 AND bucket > $7) "
     "+ (SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE board = $1 AND level = 2 AND bucket > $8 "
     "AND bucket <= $9) + (SELECT COUNT(*) FROM scores WHERE board = $1 AND score > $10 AND score <= $11), "
     "(SELECT COUNT(*) FROM scores WHERE board = $1 AND score = $10 AND player > $12)"},
    {"around_for_token",
     "SELECT a.*, t.expires_ms FROM velk_around($1, $2, $3) a JOIN tokens t ON t.hash = a.o_hash"},
    {"old_score", "SELECT score, verified FROM scores WHERE board = $1 AND player = $2 FOR UPDATE"},
    {"top",
     "SELECT s.player, p.name, s.score, s.verified, s.stage, s.balls FROM scores s JOIN players p ON p.id = s.player "
     "WHERE s.board = $1 "
     "ORDER BY s.score DESC, s.player DESC LIMIT $2"},
    {"read_save", "SELECT revision, played_ms, modified_ms, data FROM saved_games WHERE player = $1 AND name = $2"},
    {"lock_save",
     "SELECT revision, played_ms, modified_ms, data FROM saved_games WHERE player = $1 AND name = $2 FOR UPDATE"},
    {"insert_save",
     "INSERT INTO saved_games(player, name, revision, played_ms, modified_ms, data) VALUES ($1, $2, 1, $3, $4, $5) "
     "ON CONFLICT (player, name) DO NOTHING"},
    {"update_save",
     "UPDATE saved_games SET revision = $3, played_ms = $4, modified_ms = $5, data = $6 WHERE player = $1 AND name = $2"},
    {"insert_history",
     "INSERT INTO saved_game_history(player, name, revision, played_ms, replaced_ms, data) "
     "VALUES ($1, $2, $3, $4, $5, $6)"},
    {"trim_history",
     "DELETE FROM saved_game_history WHERE player = $1 AND name = $2 AND id NOT IN "
     "(SELECT id FROM saved_game_history WHERE player = $1 AND name = $2 ORDER BY id DESC LIMIT $3)"},
    {"lock_player", "SELECT id FROM players WHERE id = $1 FOR NO KEY UPDATE"},
    {"save_names", "SELECT COUNT(*) FROM saved_games WHERE player = $1"},
    {"save_bytes",
     "SELECT (SELECT COALESCE(SUM(length(data)), 0) FROM saved_games WHERE player = $1) + "
     "(SELECT COALESCE(SUM(length(data)), 0) FROM saved_game_history WHERE player = $1)"},
    {"list_history",
     "SELECT revision, played_ms, replaced_ms FROM saved_game_history WHERE player = $1 AND name = $2 "
     "ORDER BY id DESC LIMIT $3"},
};

constexpr int kHistoryLength = 10;
constexpr int64_t kLinkCodeLifetime = 10 * 60 * 1000;
// Any fixed number: only our own processes take it, to migrate one at a time.
constexpr int64_t kMigrationLock = 0x76656c6b;

std::vector<uint8_t> BytesOf(const pqxx::field& f);

BoardRow RowOf(const pqxx::row& r) {
    return {0, r[0].as<int64_t>(), r[1].as<std::string>(), r[2].as<int64_t>(), r[3].as<bool>(), r[4].as<int>(),
            r[5].as<int>()};
}

// From player, board, score, replay, ticket, attempts, background at `first` on.
PendingScore PendingOf(int64_t id, const pqxx::row& r, int first = 0) {
    return {id,
            r[first].as<int64_t>(),
            r[first + 1].as<std::string>(),
            r[first + 2].as<int64_t>(),
            BytesOf(r[first + 3]),
            r[first + 4].is_null() ? std::string() : r[first + 4].as<std::string>(),
            r[first + 5].as<int>(),
            r[first + 6].as<bool>()};
}

// NULL for empty text.
const char* TextOrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

std::vector<uint8_t> BytesOf(const pqxx::field& f) {
    pqxx::binarystring bytes(f);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    return std::vector<uint8_t>(p, p + bytes.size());
}

SavedGame SaveOf(const pqxx::row& r) {
    pqxx::binarystring bytes(r[3]);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    return {r[0].as<int64_t>(), r[1].as<int64_t>(), r[2].as<int64_t>(), std::vector<uint8_t>(p, p + bytes.size())};
}

pqxx::binarystring Bytes(const std::vector<uint8_t>& v) { return pqxx::binarystring(v.data(), v.size()); }

class PostgresStore : public Store {
public:
    PostgresStore(const std::string& url, int connections) {
        try {
            auto first = std::make_unique<pqxx::connection>(url);
            Migrate(*first);
            Prepare(*first);
            m_connections.Add(std::move(first));
            for (int i = 1; i < std::max(1, connections); ++i) {
                auto c = std::make_unique<pqxx::connection>(url);
                Prepare(*c);
                m_connections.Add(std::move(c));
            }
        } catch (const StoreError&) {
            throw;
        } catch (const std::exception& e) {
            throw StoreError(std::string("cannot open the PostgreSQL database: ") + e.what());
        }
        m_url = url;
    }
    const char* kind() const override { return "postgresql"; }

    int64_t CreatePlayer(const std::string& name, const std::string& tokenHash, int64_t nowMs,
                         int64_t tokenExpiresMs) override {
        return Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            const int64_t id = w.exec_prepared1("insert_player", name, nowMs)[0].as<int64_t>();
            w.exec_prepared0("insert_token", tokenHash, id, nowMs, tokenExpiresMs);
            w.commit();
            return id;
        });
    }

    std::optional<PlayerInfo> PlayerByToken(const std::string& tokenHash, int64_t nowMs,
                                            int64_t lifetimeMs) override {
        return Run([&](pqxx::connection& c) -> std::optional<PlayerInfo> {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("player_by_token", tokenHash);
            if (r.empty() || !HashesEqual(r[0][2].as<std::string>(), tokenHash)) return std::nullopt;
            if (!Lives(w, tokenHash, r[0][3], nowMs, lifetimeMs)) return std::nullopt;
            return PlayerInfo{r[0][0].as<int64_t>(), r[0][1].as<std::string>()};
        });
    }

    bool RevokeToken(const std::string& tokenHash) override {
        return Run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            return w.exec_prepared("delete_token", tokenHash).affected_rows() > 0;
        });
    }

    // Whether the token with the end `expires` lives; renewed once its end has moved on by a step.
    static bool Lives(pqxx::nontransaction& w, const std::string& tokenHash, const pqxx::field& expires,
                      int64_t nowMs, int64_t lifetimeMs) {
        const std::optional<int64_t> end = expires.is_null() ? std::nullopt : std::optional(expires.as<int64_t>());
        if (!TokenLives(end, nowMs)) return false;
        if (TokenRenewDue(end, nowMs, lifetimeMs)) w.exec_prepared0("renew_token", tokenHash, nowMs + lifetimeMs);
        return true;
    }

    void AddLinkCode(int64_t player, const std::string& codeHash, int64_t expiresMs) override {
        Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec_prepared0("delete_expired_codes", expiresMs - kLinkCodeLifetime);
            w.exec_prepared0("insert_link_code", codeHash, player, expiresMs);
            w.commit();
            return 0;
        });
    }

    std::optional<int64_t> SpendLinkCode(const std::string& codeHash, const std::string& tokenHash,
                                         int64_t nowMs, int64_t tokenExpiresMs) override {
        return Run([&](pqxx::connection& c) -> std::optional<int64_t> {
            pqxx::work w(c);
            // The delete is the claim: of two processes spending one code, one gets the row.
            pqxx::result r = w.exec_prepared("spend_link_code", codeHash);
            if (r.empty()) return std::nullopt;
            const int64_t player = r[0][0].as<int64_t>();
            if (r[0][1].as<int64_t>() <= nowMs) {
                w.commit();
                return std::nullopt;
            }
            w.exec_prepared0("insert_token", tokenHash, player, nowMs, tokenExpiresMs);
            w.commit();
            return player;
        });
    }

    ScoreResult SubmitScore(int64_t player, const std::string& board, int64_t score, int64_t nowMs) override {
        return Run([&](pqxx::connection& c) {
            int64_t best = 0;
            {
                pqxx::work w(c);
                best = Keep(w, board, player, score, false, 0, 0, nowMs);
                w.commit();
            }
            pqxx::nontransaction w(c);
            return ScoreResult{best, RankOf(w, board, best)};
        });
    }

    std::optional<ScoreResult> BestScore(int64_t player, const std::string& board) override {
        return Run([&](pqxx::connection& c) -> std::optional<ScoreResult> {
            pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(c);
            pqxx::result r = w.exec_prepared("best_score", board, player);
            if (r.empty()) return std::nullopt;
            const int64_t best = r[0][0].as<int64_t>();
            return ScoreResult{best, RankOf(w, board, best)};
        });
    }

    std::optional<std::vector<uint8_t>> ReadReplay(const std::string& board, int64_t player) override {
        return Run([&](pqxx::connection& c) -> std::optional<std::vector<uint8_t>> {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("read_replay", board, player);
            if (r.empty()) return std::nullopt;
            return BytesOf(r[0][0]);
        });
    }

    void AddTicket(const Ticket& t) override {
        Run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            w.exec_prepared0("insert_ticket", t.id, t.player, t.board, static_cast<int64_t>(t.seed), t.stage, t.balls,
                             t.issuedMs);
            return 0;
        });
    }

    std::optional<Ticket> ReadTicket(const std::string& id) override {
        return Run([&](pqxx::connection& c) -> std::optional<Ticket> {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("read_ticket", id);
            if (r.empty()) return std::nullopt;
            const pqxx::row& row = r[0];
            Ticket t;
            t.id = id;
            t.player = row[0].as<int64_t>();
            t.board = row[1].as<std::string>();
            t.seed = static_cast<uint64_t>(row[2].as<int64_t>());
            t.stage = row[3].as<int>();
            t.balls = row[4].as<int>();
            t.issuedMs = row[5].as<int64_t>();
            const std::optional<Ticket::State> state = TicketStateOf(row[6].as<std::string>());
            if (!state) throw StoreError("the ticket " + id + " is in no known state");
            t.state = *state;
            t.score = row[7].is_null() ? 0 : row[7].as<int64_t>();
            t.replayHash = row[8].is_null() ? std::string() : row[8].as<std::string>();
            t.verified = row[9].as<bool>();
            t.refused = row[10].as<bool>();
            t.reason = row[11].is_null() ? std::string() : row[11].as<std::string>();
            return t;
        });
    }

    int64_t ReachedStage(int64_t player) override {
        return Run([&](pqxx::connection& c) -> int64_t {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("reached_stage", player);
            return r.empty() ? 0 : r[0][0].as<int64_t>();
        });
    }

    HoldResult AddPendingScore(const PendingScore& p, const std::string& replayHash, int64_t nowMs,
                               const HoldTerms& terms) override {
        using Outcome = HoldResult::Outcome;
        return Run([&](pqxx::connection& c) -> HoldResult {
            pqxx::work w(c);
            if (terms.maxQueued > 0 || terms.maxPerPlayer > 0) {
                w.exec_prepared("lock_queue");
                const pqxx::row n = w.exec_prepared1("count_pending", p.player);
                if (terms.maxQueued > 0 && n[0].as<int64_t>() >= terms.maxQueued) return {Outcome::QueueFull, 0};
                if (terms.maxPerPlayer > 0 && n[1].as<int64_t>() >= terms.maxPerPlayer) return {Outcome::PlayerFull, 0};
            }
            // The update is the claim: of two holds of one ticket, one finds it issued.
            if (!p.ticket.empty() && w.exec_prepared("hold_ticket", p.ticket, p.score, replayHash).affected_rows() == 0) {
                return {Outcome::TicketSpent, 0};
            }
            const bool claimed = !terms.holder.empty();
            const std::string lease = claimed ? std::to_string(terms.leaseUntilMs) : std::string();
            const int64_t id = w.exec_prepared1("insert_pending", p.board, p.player, p.score, nowMs, Bytes(p.replay),
                                                TextOrNull(p.ticket), TextOrNull(terms.holder), TextOrNull(lease),
                                                claimed ? 1 : 0, terms.background)[0]
                                   .as<int64_t>();
            w.commit();
            return {Outcome::Held, id};
        });
    }

    std::optional<PendingScore> ClaimPendingScore(const std::string& holder, int64_t nowMs,
                                                  int64_t leaseUntilMs) override {
        return Run([&](pqxx::connection& c) -> std::optional<PendingScore> {
            pqxx::work w(c);
            pqxx::result r = w.exec_prepared("claim_pending", nowMs, holder, leaseUntilMs);
            w.commit();
            if (r.empty()) return std::nullopt;
            return PendingOf(r[0][0].as<int64_t>(), r[0], 1);
        });
    }

    int64_t RenewClaims(const std::string& holder, int64_t leaseUntilMs) override {
        return Run([&](pqxx::connection& c) -> int64_t {
            pqxx::nontransaction w(c);
            return w.exec_prepared("renew_claims", holder, leaseUntilMs).affected_rows();
        });
    }

    void Unclaim(int64_t id, const std::string& holder, int64_t notBeforeMs) override {
        Run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            w.exec_prepared0("unclaim", id, holder, notBeforeMs);
            return 0;
        });
    }

    QueueCounts CountPending(int64_t nowMs) override {
        return Run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            const pqxx::row n = w.exec_prepared1("queue_counts", nowMs);
            return QueueCounts{n[0].as<int64_t>(), n[1].as<int64_t>()};
        });
    }

    std::optional<PendingScore> ReadPendingScore(int64_t id) override {
        return Run([&](pqxx::connection& c) -> std::optional<PendingScore> {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("read_pending", id);
            if (r.empty()) return std::nullopt;
            return PendingOf(id, r[0]);
        });
    }

    std::vector<int64_t> PendingScoreIds() override {
        return Run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            std::vector<int64_t> ids;
            for (const pqxx::row& r : w.exec_prepared("pending_ids")) ids.push_back(r[0].as<int64_t>());
            return ids;
        });
    }

    void ReleasePendingScore(int64_t id) override {
        Run([&](pqxx::connection& c) {
            pqxx::work w(c);
            pqxx::result r = w.exec_prepared("take_pending", id);
            if (!r.empty() && !r[0][4].is_null()) w.exec_prepared0("issue_again", r[0][4].as<std::string>());
            w.commit();
            return 0;
        });
    }

    std::optional<VerifiedResult> SettlePendingScore(int64_t id, const Settlement& settlement,
                                                     int64_t nowMs) override {
        using Kind = Settlement::Kind;
        return Run([&](pqxx::connection& c) -> std::optional<VerifiedResult> {
            const bool verified = settlement.kind == Kind::Verified;
            PendingScore held;
            int64_t best = 0, bestVerified = 0;
            {
                pqxx::work w(c);
                pqxx::result taken = w.exec_prepared("take_pending", id);
                if (taken.empty()) return std::nullopt;
                held = PendingOf(id, taken[0]);
                int stage = 0, balls = 0;
                if (!held.ticket.empty()) {
                    pqxx::result start = w.exec_prepared("score_ticket", held.ticket, verified,
                                                         settlement.kind == Kind::Refused,
                                                         TextOrNull(verified ? std::string() : settlement.reason));
                    if (!start.empty()) stage = start[0][0].as<int>(), balls = start[0][1].as<int>();
                }
                // The board's rows before the verified board's, in every writer: no two deadlock.
                if (verified) {
                    best = Keep(w, held.board, held.player, held.score, true, stage, balls, nowMs);
                    bestVerified =
                        Keep(w, VerifiedBoard(held.board), held.player, held.score, true, stage, balls, nowMs);
                    w.exec_prepared0("put_replay", held.board, held.player, held.score, nowMs, Bytes(held.replay));
                    w.exec_prepared0("raise_reached", held.player, ReachedStageOf(settlement.turns));
                } else if (settlement.kind == Kind::Unverified) {
                    best = Keep(w, held.board, held.player, held.score, false, 0, 0, nowMs);
                }
                w.commit();
            }
            pqxx::nontransaction w(c);
            VerifiedResult out;
            if (settlement.kind != Kind::Refused) out.all = {best, RankOf(w, held.board, best)};
            if (verified) out.verified = {bestVerified, RankOf(w, VerifiedBoard(held.board), bestVerified)};
            return out;
        });
    }

    // Keeps `score` as the player's best on `board` when it is one (a verified score equal to the
    // best marks it verified); the best after. A verified row keeps the start its ticket granted.
    static int64_t Keep(pqxx::work& w, const std::string& board, int64_t player, int64_t score, bool verified,
                        int stage, int balls, int64_t nowMs) {
        if (!verified) stage = balls = 0;
        if (!w.exec_prepared("insert_score", board, player, score, nowMs, verified, stage, balls).empty()) {
            Move(w, board, std::nullopt, score);
            return score;
        }
        // The row lock orders two submissions of one player, and shows the latest best.
        const pqxx::row old = w.exec_prepared1("old_score", board, player);
        const int64_t oldScore = old[0].as<int64_t>();
        if (oldScore < score) {
            w.exec_prepared0("raise_score", board, player, score, nowMs, verified, stage, balls);
            Move(w, board, oldScore, score);
            return score;
        }
        if (oldScore == score && verified && !old[1].as<bool>()) {
            w.exec_prepared0("mark_verified", board, player, stage, balls);
        }
        return oldScore;
    }

    // A player's best moves from `from` (none: a first score) to `to`. Rows are taken in key order
    // (level, then bucket, lower first), the same for every writer, so no two deadlock.
    static void Move(pqxx::work& w, const std::string& board, std::optional<int64_t> from, int64_t to) {
        for (const int level : {1, 2}) {
            const int bits = level == 1 ? kCoarseBits : kFineBits;
            if (from && ScoreBucket(*from, bits) == ScoreBucket(to, bits)) continue;
            if (from) w.exec_prepared0("bump_bucket", board, level, ScoreBucket(*from, bits), -1);
            w.exec_prepared0("bump_bucket", board, level, ScoreBucket(to, bits), 1);
        }
    }

    template <typename Tx>
    static int64_t RankOf(Tx& w, const std::string& board, int64_t score) {
        const RankBuckets b = RankBucketsOf(score);
        return w.exec_prepared1("rank_of", board, b.coarse, b.fine, b.fineEnd, score, b.fineTop)[0]
            .template as<int64_t>();
    }

    std::vector<BoardRow> Top(const std::string& board, int count) override {
        return Run([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            std::vector<BoardRow> rows;
            for (const pqxx::row& r : w.exec_prepared("top", board, count)) rows.push_back(RowOf(r));
            AssignRanks(rows, 1, 0);
            return rows;
        });
    }

    std::vector<BoardRow> Around(const std::string& board, int64_t player, int radius) override {
        return Run([&](pqxx::connection& c) {
            // Repeatable read: the window and its counts see one snapshot of the board.
            pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(c);
            std::vector<BoardRow> rows;
            pqxx::result meRow = w.exec_prepared("me", board, player);
            if (meRow.empty()) return rows;
            const BoardRow me = RowOf(meRow[0]);
            for (const pqxx::row& r : w.exec_prepared("above", board, me.score, player, radius)) rows.push_back(RowOf(r));
            std::reverse(rows.begin(), rows.end());
            const auto aboveCount = static_cast<int64_t>(rows.size());
            rows.push_back(me);
            for (const pqxx::row& r : w.exec_prepared("below", board, me.score, player, radius)) rows.push_back(RowOf(r));
            const int64_t meScore = rows[static_cast<size_t>(aboveCount)].score;
            const RankBuckets f = RankBucketsOf(rows.front().score), m = RankBucketsOf(meScore);
            pqxx::row ranks = w.exec_prepared1("two_ranks", board, f.coarse, f.fine, f.fineEnd, rows.front().score,
                                               f.fineTop, m.coarse, m.fine, m.fineEnd, meScore, m.fineTop, player);
            const int64_t place = ranks[1].as<int64_t>() - 1 + ranks[2].as<int64_t>();
            AssignRanks(rows, ranks[0].as<int64_t>(), place - aboveCount);
            return rows;
        });
    }

    std::optional<AroundView> AroundForToken(const std::string& tokenHash, const std::string& board,
                                             int radius, int64_t nowMs, int64_t lifetimeMs) override {
        return Run([&](pqxx::connection& c) -> std::optional<AroundView> {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("around_for_token", tokenHash, board, radius);
            if (r.empty() || !HashesEqual(r[0][2].as<std::string>(), tokenHash)) return std::nullopt;
            if (!Lives(w, tokenHash, r[0][12], nowMs, lifetimeMs)) return std::nullopt;
            AroundView view;
            view.player = {r[0][0].as<int64_t>(), r[0][1].as<std::string>()};
            view.total = r[0][3].as<int64_t>();
            if (r[0][4].is_null()) return view;
            for (const pqxx::row& row : r) {
                view.rows.push_back({0, row[4].as<int64_t>(), row[5].as<std::string>(), row[6].as<int64_t>(),
                                     row[9].as<bool>(), row[10].as<int>(), row[11].as<int>()});
            }
            AssignRanks(view.rows, r[0][7].as<int64_t>(), r[0][8].as<int64_t>());
            return view;
        });
    }

    int64_t PlayerCount(const std::string& board) override {
        return Run([&](pqxx::connection& c) -> int64_t {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("player_count", board);
            return r.empty() ? 0 : r[0][0].as<int64_t>();
        });
    }

    std::optional<SavedGame> ReadSave(int64_t player, const std::string& name) override {
        return Run([&](pqxx::connection& c) -> std::optional<SavedGame> {
            pqxx::nontransaction w(c);
            pqxx::result r = w.exec_prepared("read_save", player, name);
            if (r.empty()) return std::nullopt;
            return SaveOf(r[0]);
        });
    }

    PutResult WriteSave(int64_t player, const std::string& name, int64_t expectedRevision, int64_t playedTimeMs,
                        const std::vector<uint8_t>& data, int64_t nowMs, const SaveQuota& quota) override {
        using Refusal = PutResult::Refusal;
        return Run([&](pqxx::connection& c) -> PutResult {
            pqxx::work w(c);
            // One write of a player's at a time counts what the player keeps.
            if (quota.maxNames > 0 || quota.maxBytes > 0) w.exec_prepared("lock_player", player);
            pqxx::result r = w.exec_prepared("lock_save", player, name);
            int64_t next = 1;
            if (r.empty()) {
                if (expectedRevision != 0) return {false, Refusal::StaleRevision, 0, std::nullopt};
                if (quota.maxNames > 0 && w.exec_prepared1("save_names", player)[0].as<int64_t>() >= quota.maxNames) {
                    return {false, Refusal::TooManyNames, 0, std::nullopt};
                }
                // Two first writes at once: the one that inserts wins, the other is stale.
                if (w.exec_prepared("insert_save", player, name, playedTimeMs, nowMs, Bytes(data)).affected_rows() == 0) {
                    w.abort();
                    pqxx::read_transaction again(c);
                    pqxx::result now = again.exec_prepared("read_save", player, name);
                    if (now.empty()) return {false, Refusal::StaleRevision, 0, std::nullopt};
                    SavedGame stored = SaveOf(now[0]);
                    return {false, Refusal::StaleRevision, stored.revision, std::move(stored)};
                }
            } else {
                SavedGame stored = SaveOf(r[0]);
                if (stored.revision != expectedRevision) {
                    return {false, Refusal::StaleRevision, stored.revision, std::move(stored)};
                }
                next = stored.revision + 1;
                w.exec_prepared0("insert_history", player, name, stored.revision, stored.playedTimeMs, nowMs,
                                 Bytes(stored.data));
                w.exec_prepared0("trim_history", player, name, kHistoryLength);
                w.exec_prepared0("update_save", player, name, next, playedTimeMs, nowMs, Bytes(data));
            }
            // Counted as written, history trimmed: a refusal rolls all of it back.
            if (quota.maxBytes > 0 && w.exec_prepared1("save_bytes", player)[0].as<int64_t>() > quota.maxBytes) {
                w.abort();
                return {false, Refusal::TooManyBytes, next - 1, std::nullopt};
            }
            w.commit();
            return {true, Refusal::None, next, std::nullopt};
        });
    }

    std::vector<HistoryEntry> History(int64_t player, const std::string& name) override {
        return Run([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            std::vector<HistoryEntry> out;
            for (const pqxx::row& r : w.exec_prepared("list_history", player, name, kHistoryLength)) {
                out.push_back({r[0].as<int64_t>(), r[1].as<int64_t>(), r[2].as<int64_t>()});
            }
            return out;
        });
    }

private:
    // Borrows a connection for `work`, in turn; a broken connection is replaced once, and every database
    // error becomes a StoreError.
    template <typename Work>
    auto Run(Work&& work) -> std::invoke_result_t<Work&, pqxx::connection&> {
        ConnectionQueue<pqxx::connection>::Lease lease(m_connections);
        std::unique_ptr<pqxx::connection>& c = lease.slot();
        try {
            if (!c->is_open()) Reconnect(c);
            return work(*c);
        } catch (const pqxx::broken_connection&) {
            try {
                Reconnect(c);
                return work(*c);
            } catch (const std::exception& e) {
                throw StoreError(std::string("the PostgreSQL connection broke: ") + e.what());
            }
        } catch (const StoreError&) {
            throw;
        } catch (const std::exception& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    void Reconnect(std::unique_ptr<pqxx::connection>& c) {
        auto fresh = std::make_unique<pqxx::connection>(m_url);
        Prepare(*fresh);
        c = std::move(fresh);
    }

    static void Prepare(pqxx::connection& c) {
        for (const Statement& s : kStatements) c.prepare(s.name, s.sql);
    }

    static void Migrate(pqxx::connection& c) {
        const std::vector<Migration>& steps = PostgresMigrations();
        pqxx::work w(c);
        w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
        w.exec("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        const int64_t version = w.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<int64_t>();
        if (version > static_cast<int64_t>(steps.size())) {
            throw StoreError("the database has schema " + std::to_string(version) + ", newer than this build's " +
                             std::to_string(steps.size()) + "; it is left as it is");
        }
        for (const Migration& m : steps) {
            if (m.version <= version) continue;
            for (const char* sql : m.statements) w.exec(sql);
            w.exec_params("INSERT INTO schema_migrations(version, applied_ms) VALUES ($1, $2)", m.version, NowMs());
        }
        w.commit();
    }

    std::string m_url;
    ConnectionQueue<pqxx::connection> m_connections;

public:
    // A transaction that takes a transaction id, then rolls back: a server that is down, a standby
    // or a read-only database fails it.
    bool Ready(std::string* why) override {
        try {
            return Run([](pqxx::connection& c) {
                // A connection the server dropped is found by reading what is waiting on it, not by a
                // statement: libpqxx 6.4 leaks the result of one that fails that way.
                c.get_notifs();
                pqxx::work w(c);
                w.exec("SET LOCAL statement_timeout = 2000");
                w.exec("SELECT txid_current()");
                w.abort();
                return true;
            });
        } catch (const std::exception& e) {
            *why = e.what();
            return false;
        }
    }
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections) {
    return std::make_unique<PostgresStore>(url, connections);
}

}  // namespace velk::server

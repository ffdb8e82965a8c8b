// The schema's migrations in both dialects, opening a store by its URL, and board ranks.
#include "server/StoreSchema.h"

#include <openssl/crypto.h>

#include <chrono>

namespace velk::server {

const std::vector<Migration>& SqliteMigrations() {
    static const std::vector<Migration> steps = {
        {1,
         {"CREATE TABLE players(id INTEGER PRIMARY KEY, name TEXT NOT NULL, created_ms INTEGER NOT NULL)",
          "CREATE TABLE tokens(hash TEXT PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id), "
          "created_ms INTEGER NOT NULL)",
          "CREATE TABLE link_codes(hash TEXT PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id), "
          "expires_ms INTEGER NOT NULL)",
          "CREATE TABLE scores(board TEXT NOT NULL, player INTEGER NOT NULL REFERENCES players(id), "
          "score INTEGER NOT NULL, updated_ms INTEGER NOT NULL, PRIMARY KEY(board, player))",
          "CREATE INDEX scores_by_rank ON scores(board, score, player)",
          "CREATE TABLE score_buckets(board TEXT NOT NULL, level INTEGER NOT NULL, bucket INTEGER NOT NULL, "
          "players INTEGER NOT NULL, PRIMARY KEY(board, level, bucket))",
          "CREATE TABLE saved_games(player INTEGER NOT NULL REFERENCES players(id), name TEXT NOT NULL, "
          "revision INTEGER NOT NULL, played_ms INTEGER NOT NULL, modified_ms INTEGER NOT NULL, data BLOB NOT NULL, "
          "PRIMARY KEY(player, name))",
          "CREATE TABLE saved_game_history(id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id), "
          "name TEXT NOT NULL, revision INTEGER NOT NULL, played_ms INTEGER NOT NULL, replaced_ms INTEGER NOT NULL, "
          "data BLOB NOT NULL)",
          "CREATE INDEX history_by_game ON saved_game_history(player, name, id)"}},
        // The window around a player is one server-side function on PostgreSQL; SQLite runs the
        // same queries in-process, so its schema does not change.
        {2, {}},
        {3,
         {"ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0",
          "CREATE TABLE replays(board TEXT NOT NULL, player INTEGER NOT NULL REFERENCES players(id), "
          "score INTEGER NOT NULL, created_ms INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(board, player))",
          "CREATE TABLE pending_scores(id INTEGER PRIMARY KEY, board TEXT NOT NULL, "
          "player INTEGER NOT NULL REFERENCES players(id), score INTEGER NOT NULL, created_ms INTEGER NOT NULL, "
          "replay BLOB NOT NULL)"}},
        // PostgreSQL's window function got cheaper; SQLite's queries are unchanged.
        {4, {}},
        // Game tickets; a held score keeps the one its game was played from, a verified row the
        // start its ticket granted, a player the highest stage a verified game of theirs reached.
        {5,
         {"CREATE TABLE tickets(id TEXT PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id), "
          "board TEXT NOT NULL, seed INTEGER NOT NULL, stage INTEGER NOT NULL, balls INTEGER NOT NULL, "
          "issued_ms INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'issued' "
          "CHECK (state IN ('issued', 'held', 'scored')), score INTEGER, replay_hash TEXT, "
          "verified INTEGER NOT NULL DEFAULT 0, refused INTEGER NOT NULL DEFAULT 0, reason TEXT)",
          "ALTER TABLE pending_scores ADD COLUMN ticket TEXT REFERENCES tickets(id)",
          "ALTER TABLE scores ADD COLUMN stage INTEGER NOT NULL DEFAULT 0",
          "ALTER TABLE scores ADD COLUMN balls INTEGER NOT NULL DEFAULT 0",
          "ALTER TABLE players ADD COLUMN reached_stage INTEGER NOT NULL DEFAULT 0"}},
    };
    return steps;
}

const std::vector<Migration>& PostgresMigrations() {
    static const std::vector<Migration> steps = {
        {1,
         {"CREATE TABLE players(id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, created_ms BIGINT NOT NULL)",
          "CREATE TABLE tokens(hash TEXT PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id), "
          "created_ms BIGINT NOT NULL)",
          "CREATE TABLE link_codes(hash TEXT PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id), "
          "expires_ms BIGINT NOT NULL)",
          "CREATE TABLE scores(board TEXT NOT NULL, player BIGINT NOT NULL REFERENCES players(id), "
          "score BIGINT NOT NULL, updated_ms BIGINT NOT NULL, PRIMARY KEY(board, player))",
          "CREATE INDEX scores_by_rank ON scores(board, score, player)",
          "CREATE TABLE score_buckets(board TEXT NOT NULL, level INTEGER NOT NULL, bucket BIGINT NOT NULL, "
          "players BIGINT NOT NULL, PRIMARY KEY(board, level, bucket))",
          "CREATE TABLE saved_games(player BIGINT NOT NULL REFERENCES players(id), name TEXT NOT NULL, "
          "revision BIGINT NOT NULL, played_ms BIGINT NOT NULL, modified_ms BIGINT NOT NULL, data BYTEA NOT NULL, "
          "PRIMARY KEY(player, name))",
          "CREATE TABLE saved_game_history(id BIGSERIAL PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id), "
          "name TEXT NOT NULL, revision BIGINT NOT NULL, played_ms BIGINT NOT NULL, replaced_ms BIGINT NOT NULL, "
          "data BYTEA NOT NULL)",
          "CREATE INDEX history_by_game ON saved_game_history(player, name, id)"}},
        // Rank-around-me in one round trip: the token, the player's window, both ranks and the
        // board's total in one statement. STABLE, so every query inside sees the statement's
        // snapshot. The bucket arithmetic is ScoreBucket and BucketTop of StoreSchema.h.
        {2,
         {"CREATE FUNCTION velk_bucket(score BIGINT, bits INT) RETURNS BIGINT LANGUAGE sql IMMUTABLE STRICT AS $$ "
          "SELECT CASE WHEN score < (1::BIGINT << (bits - 1)) THEN score ELSE "
          "(((65 - position('1' IN score::BIT(64)::TEXT)) - bits + 1)::BIGINT << (bits - 1)) | "
          "((score >> ((65 - position('1' IN score::BIT(64)::TEXT)) - bits)) & ((1::BIGINT << (bits - 1)) - 1)) "
          "END $$",
          "CREATE FUNCTION velk_bucket_top(bucket BIGINT, bits INT) RETURNS BIGINT LANGUAGE sql IMMUTABLE STRICT AS $$ "
          "SELECT CASE WHEN bucket < (1::BIGINT << (bits - 1)) THEN bucket "
          "WHEN ((bucket >> (bits - 1)) - 1) + bits >= 63 AND "
          "((1::BIGINT << (bits - 1)) | (bucket & ((1::BIGINT << (bits - 1)) - 1))) = (1::BIGINT << bits) - 1 "
          "THEN 9223372036854775807 "
          "ELSE ((((1::BIGINT << (bits - 1)) | (bucket & ((1::BIGINT << (bits - 1)) - 1))) + 1) "
          "<< ((bucket >> (bits - 1))::INT - 1)) - 1 END $$",
          // What a rank adds up below the coarse level: players in the fine buckets above the
          // score inside its coarse one, and the scores above it inside its fine one. plpgsql
          // keeps each query's plan for the session; a SQL function would plan it on every call.
          "CREATE FUNCTION velk_rank_within(p_board TEXT, p_score BIGINT) RETURNS BIGINT LANGUAGE plpgsql STABLE "
          "STRICT AS $$ "
          "DECLARE v_fine BIGINT := velk_bucket(p_score, 13); "
          "v_fine_end BIGINT := velk_bucket(velk_bucket_top(velk_bucket(p_score, 8), 8), 13); "
          "v_fine_top BIGINT := velk_bucket_top(velk_bucket(p_score, 13), 13); "
          "BEGIN RETURN "
          "(SELECT COALESCE(SUM(b.players), 0) FROM score_buckets b WHERE b.board = p_board AND b.level = 2 "
          "AND b.bucket > v_fine AND b.bucket <= v_fine_end)::BIGINT "
          "+ (SELECT COUNT(*) FROM scores s WHERE s.board = p_board AND s.score > p_score AND s.score <= v_fine_top); "
          "END $$"}},
        {3,
         {"ALTER TABLE scores ADD COLUMN verified BOOLEAN NOT NULL DEFAULT FALSE",
          "CREATE TABLE replays(board TEXT NOT NULL, player BIGINT NOT NULL REFERENCES players(id), "
          "score BIGINT NOT NULL, created_ms BIGINT NOT NULL, data BYTEA NOT NULL, PRIMARY KEY(board, player))",
          "CREATE TABLE pending_scores(id BIGSERIAL PRIMARY KEY, board TEXT NOT NULL, "
          "player BIGINT NOT NULL REFERENCES players(id), score BIGINT NOT NULL, created_ms BIGINT NOT NULL, "
          "replay BYTEA NOT NULL)",
          // The window around a player gains the mark (a development store may hold an older one).
          "DROP FUNCTION IF EXISTS velk_around(TEXT, TEXT, INT)",
          // No row: the token is unknown. One row with o_player NULL: the player has no score.
          // Otherwise the window in board order; o_first_rank and o_first_place are the first
          // row's rank and 0-based place, from which the client ranks the rest (AssignRanks).
          // One pass over the coarse buckets gives the total and the coarse part of both ranks.
          "CREATE FUNCTION velk_around(p_token TEXT, p_board TEXT, p_radius INT) RETURNS TABLE("
          "o_me BIGINT, o_me_name TEXT, o_hash TEXT, o_total BIGINT, o_player BIGINT, o_name TEXT, o_score BIGINT, "
          "o_first_rank BIGINT, o_first_place BIGINT, o_verified BOOLEAN) LANGUAGE plpgsql STABLE AS $$ "
          "DECLARE v_me BIGINT; v_name TEXT; v_hash TEXT; v_total BIGINT; v_score BIGINT; v_above BIGINT; "
          "v_top BIGINT; v_ties BIGINT; v_me_bucket BIGINT; v_top_bucket BIGINT; v_me_coarse BIGINT; "
          "v_top_coarse BIGINT; v_first_rank BIGINT; v_place BIGINT; v_verified BOOLEAN; "
          "BEGIN "
          "SELECT p.id, p.name, t.hash INTO v_me, v_name, v_hash FROM tokens t JOIN players p ON p.id = t.player "
          "WHERE t.hash = p_token; "
          "IF NOT FOUND THEN RETURN; END IF; "
          "SELECT s.score, s.verified INTO v_score, v_verified FROM scores s WHERE s.board = p_board "
          "AND s.player = v_me; "
          "IF NOT FOUND THEN "
          "SELECT COALESCE(SUM(b.players), 0)::BIGINT INTO v_total FROM score_buckets b "
          "WHERE b.board = p_board AND b.level = 1; "
          "RETURN QUERY SELECT v_me, v_name, v_hash, v_total, NULL::BIGINT, NULL::TEXT, NULL::BIGINT, NULL::BIGINT, "
          "NULL::BIGINT, NULL::BOOLEAN; RETURN; END IF; "
          "SELECT COUNT(*), COALESCE(MAX(a.sc), v_score) INTO v_above, v_top FROM (SELECT s.score AS sc FROM scores s "
          "WHERE s.board = p_board AND (s.score, s.player) > (v_score, v_me) "
          "ORDER BY s.score ASC, s.player ASC LIMIT p_radius) a; "
          "v_me_bucket := velk_bucket(v_score, 8); v_top_bucket := velk_bucket(v_top, 8); "
          "SELECT COALESCE(SUM(b.players), 0)::BIGINT, "
          "COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_me_bucket), 0)::BIGINT, "
          "COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_top_bucket), 0)::BIGINT "
          "INTO v_total, v_me_coarse, v_top_coarse FROM score_buckets b WHERE b.board = p_board AND b.level = 1; "
          "SELECT COUNT(*) INTO v_ties FROM scores s WHERE s.board = p_board AND s.score = v_score AND s.player > v_me; "
          "v_place := v_me_coarse + velk_rank_within(p_board, v_score) + v_ties - v_above; "
          "v_first_rank := 1 + v_top_coarse + velk_rank_within(p_board, v_top); "
          "RETURN QUERY WITH "
          "above AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board "
          "AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius), "
          "below AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board "
          "AND (s.score, s.player) < (v_score, v_me) ORDER BY s.score DESC, s.player DESC LIMIT p_radius), "
          "win AS (SELECT * FROM above UNION ALL SELECT v_me, v_score, v_verified UNION ALL SELECT * FROM below) "
          "SELECT v_me, v_name, v_hash, v_total, w.id, p.name, w.sc, v_first_rank, v_place, w.ok "
          "FROM win w JOIN players p ON p.id = w.id ORDER BY w.sc DESC, w.id DESC; "
          "END $$"}},
        // The same window for less. What it cost was mostly overhead, not reading: the bucket
        // arithmetic as SQL functions was parsed and planned again in every transaction, so it is
        // plpgsql now; statements were planned afresh on every call, so the window keeps generic
        // plans (the player names are looked up row by row, so no generic plan scans players) and
        // never JIT-compiles (a generic LIMIT looks costly enough to trigger it). The first row's
        // rank comes from the player's own place and the ties ahead of that row (its rank is 1 +
        // players scoring more; its place is those + equal scores ahead of it), so the buckets
        // are summed once, not twice.
        {4,
         {"CREATE OR REPLACE FUNCTION velk_bucket(score BIGINT, bits INT) RETURNS BIGINT LANGUAGE plpgsql IMMUTABLE "
          "STRICT AS $$ "
          "DECLARE len INT; half BIGINT := 1::BIGINT << (bits - 1); "
          "BEGIN "
          "IF score < half THEN RETURN score; END IF; "
          "len := 65 - position('1' IN score::BIT(64)::TEXT); "
          "RETURN ((len - bits + 1)::BIGINT << (bits - 1)) | ((score >> (len - bits)) & (half - 1)); "
          "END $$",
          "CREATE OR REPLACE FUNCTION velk_bucket_top(bucket BIGINT, bits INT) RETURNS BIGINT LANGUAGE plpgsql "
          "IMMUTABLE STRICT AS $$ "
          "DECLARE half BIGINT := 1::BIGINT << (bits - 1); top BIGINT; shift INT; "
          "BEGIN "
          "IF bucket < half THEN RETURN bucket; END IF; "
          "shift := (bucket >> (bits - 1))::INT - 1; "
          "top := half | (bucket & (half - 1)); "
          "IF shift + bits >= 63 AND top = 2 * half - 1 THEN RETURN 9223372036854775807; END IF; "
          "RETURN ((top + 1) << shift) - 1; "
          "END $$",
          "CREATE OR REPLACE FUNCTION velk_around(p_token TEXT, p_board TEXT, p_radius INT) RETURNS TABLE("
          "o_me BIGINT, o_me_name TEXT, o_hash TEXT, o_total BIGINT, o_player BIGINT, o_name TEXT, o_score BIGINT, "
          "o_first_rank BIGINT, o_first_place BIGINT, o_verified BOOLEAN) LANGUAGE plpgsql STABLE "
          "SET plan_cache_mode = force_generic_plan SET jit = off AS $$ "
          "DECLARE v_me BIGINT; v_name TEXT; v_hash TEXT; v_total BIGINT; v_score BIGINT; v_above BIGINT := 0; "
          "v_top BIGINT; v_top_id BIGINT; v_ties BIGINT; v_top_ties BIGINT; v_coarse BIGINT; v_fine BIGINT; "
          "v_fine_end BIGINT; v_fine_top BIGINT; v_ahead BIGINT; v_place BIGINT; v_verified BOOLEAN; r RECORD; "
          "BEGIN "
          "SELECT p.id, p.name, t.hash INTO v_me, v_name, v_hash FROM tokens t JOIN players p ON p.id = t.player "
          "WHERE t.hash = p_token; "
          "IF NOT FOUND THEN RETURN; END IF; "
          "SELECT s.score, s.verified INTO v_score, v_verified FROM scores s WHERE s.board = p_board "
          "AND s.player = v_me; "
          "IF NOT FOUND THEN "
          "SELECT COALESCE(SUM(b.players), 0)::BIGINT INTO v_total FROM score_buckets b "
          "WHERE b.board = p_board AND b.level = 1; "
          "RETURN QUERY SELECT v_me, v_name, v_hash, v_total, NULL::BIGINT, NULL::TEXT, NULL::BIGINT, NULL::BIGINT, "
          "NULL::BIGINT, NULL::BOOLEAN; RETURN; END IF; "
          "v_top := v_score; v_top_id := v_me; "
          "FOR r IN SELECT s.score AS sc, s.player AS id FROM scores s WHERE s.board = p_board "
          "AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius LOOP "
          "v_above := v_above + 1; v_top := r.sc; v_top_id := r.id; END LOOP; "
          // Players scoring more: whole coarse buckets above, fine buckets above within its
          // coarse one, scores above within its fine one (RankBucketsOf of StoreSchema.h).
          "v_coarse := velk_bucket(v_score, 8); v_fine := velk_bucket(v_score, 13); "
          "v_fine_end := velk_bucket(velk_bucket_top(v_coarse, 8), 13); v_fine_top := velk_bucket_top(v_fine, 13); "
          "SELECT COALESCE(SUM(b.players), 0)::BIGINT, "
          "COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_coarse), 0)::BIGINT "
          "INTO v_total, v_ahead FROM score_buckets b WHERE b.board = p_board AND b.level = 1; "
          "v_ahead := v_ahead + (SELECT COALESCE(SUM(b.players), 0) FROM score_buckets b WHERE b.board = p_board "
          "AND b.level = 2 AND b.bucket > v_fine AND b.bucket <= v_fine_end)::BIGINT "
          "+ (SELECT COUNT(*) FROM scores s WHERE s.board = p_board AND s.score > v_score "
          "AND s.score <= v_fine_top); "
          "SELECT COUNT(*) INTO v_ties FROM scores s WHERE s.board = p_board AND s.score = v_score AND s.player > v_me; "
          "IF v_above = 0 THEN v_top_ties := v_ties; ELSE "
          "SELECT COUNT(*) INTO v_top_ties FROM scores s WHERE s.board = p_board AND s.score = v_top "
          "AND s.player > v_top_id; END IF; "
          "v_place := v_ahead + v_ties - v_above; "
          "RETURN QUERY WITH "
          "above AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board "
          "AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius), "
          "below AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board "
          "AND (s.score, s.player) < (v_score, v_me) ORDER BY s.score DESC, s.player DESC LIMIT p_radius), "
          "win AS (SELECT * FROM above UNION ALL SELECT v_me, v_score, v_verified UNION ALL SELECT * FROM below) "
          "SELECT v_me, v_name, v_hash, v_total, w.id, (SELECT p.name FROM players p WHERE p.id = w.id), w.sc, "
          "1 + v_place - v_top_ties, v_place, w.ok FROM win w ORDER BY w.sc DESC, w.id DESC; "
          "END $$",
          "DROP FUNCTION IF EXISTS velk_rank_within(TEXT, BIGINT)"}},
        // Game tickets; a held score keeps the one its game was played from, a verified row the
        // start its ticket granted, a player the highest stage a verified game of theirs reached.
        // The window around a player gains each row's start (a new result type: dropped, made again).
        {5,
         {"CREATE TABLE tickets(id TEXT PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id), "
          "board TEXT NOT NULL, seed BIGINT NOT NULL, stage INTEGER NOT NULL, balls INTEGER NOT NULL, "
          "issued_ms BIGINT NOT NULL, state TEXT NOT NULL DEFAULT 'issued' "
          "CHECK (state IN ('issued', 'held', 'scored')), score BIGINT, replay_hash TEXT, "
          "verified BOOLEAN NOT NULL DEFAULT FALSE, refused BOOLEAN NOT NULL DEFAULT FALSE, reason TEXT)",
          "ALTER TABLE pending_scores ADD COLUMN ticket TEXT REFERENCES tickets(id)",
          "ALTER TABLE scores ADD COLUMN stage INTEGER NOT NULL DEFAULT 0, ADD COLUMN balls INTEGER NOT NULL DEFAULT 0",
          "ALTER TABLE players ADD COLUMN reached_stage BIGINT NOT NULL DEFAULT 0",
          "DROP FUNCTION velk_around(TEXT, TEXT, INT)",
          "CREATE FUNCTION velk_around(p_token TEXT, p_board TEXT, p_radius INT) RETURNS TABLE("
          "o_me BIGINT, o_me_name TEXT, o_hash TEXT, o_total BIGINT, o_player BIGINT, o_name TEXT, o_score BIGINT, "
          "o_first_rank BIGINT, o_first_place BIGINT, o_verified BOOLEAN, o_stage INTEGER, o_balls INTEGER) "
          "LANGUAGE plpgsql STABLE "
          "SET plan_cache_mode = force_generic_plan SET jit = off AS $$ "
          "DECLARE v_me BIGINT; v_name TEXT; v_hash TEXT; v_total BIGINT; v_score BIGINT; v_above BIGINT := 0; "
          "v_top BIGINT; v_top_id BIGINT; v_ties BIGINT; v_top_ties BIGINT; v_coarse BIGINT; v_fine BIGINT; "
          "v_fine_end BIGINT; v_fine_top BIGINT; v_ahead BIGINT; v_place BIGINT; v_verified BOOLEAN; v_stage INTEGER; "
          "v_balls INTEGER; r RECORD; "
          "BEGIN "
          "SELECT p.id, p.name, t.hash INTO v_me, v_name, v_hash FROM tokens t JOIN players p ON p.id = t.player "
          "WHERE t.hash = p_token; "
          "IF NOT FOUND THEN RETURN; END IF; "
          "SELECT s.score, s.verified, s.stage, s.balls INTO v_score, v_verified, v_stage, v_balls FROM scores s "
          "WHERE s.board = p_board "
          "AND s.player = v_me; "
          "IF NOT FOUND THEN "
          "SELECT COALESCE(SUM(b.players), 0)::BIGINT INTO v_total FROM score_buckets b "
          "WHERE b.board = p_board AND b.level = 1; "
          "RETURN QUERY SELECT v_me, v_name, v_hash, v_total, NULL::BIGINT, NULL::TEXT, NULL::BIGINT, NULL::BIGINT, "
          "NULL::BIGINT, NULL::BOOLEAN, NULL::INTEGER, NULL::INTEGER; RETURN; END IF; "
          "v_top := v_score; v_top_id := v_me; "
          "FOR r IN SELECT s.score AS sc, s.player AS id FROM scores s WHERE s.board = p_board "
          "AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius LOOP "
          "v_above := v_above + 1; v_top := r.sc; v_top_id := r.id; END LOOP; "
          // Players scoring more: whole coarse buckets above, fine buckets above within its
          // coarse one, scores above within its fine one (RankBucketsOf of StoreSchema.h).
          "v_coarse := velk_bucket(v_score, 8); v_fine := velk_bucket(v_score, 13); "
          "v_fine_end := velk_bucket(velk_bucket_top(v_coarse, 8), 13); v_fine_top := velk_bucket_top(v_fine, 13); "
          "SELECT COALESCE(SUM(b.players), 0)::BIGINT, "
          "COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_coarse), 0)::BIGINT "
          "INTO v_total, v_ahead FROM score_buckets b WHERE b.board = p_board AND b.level = 1; "
          "v_ahead := v_ahead + (SELECT COALESCE(SUM(b.players), 0) FROM score_buckets b WHERE b.board = p_board "
          "AND b.level = 2 AND b.bucket > v_fine AND b.bucket <= v_fine_end)::BIGINT "
          "+ (SELECT COUNT(*) FROM scores s WHERE s.board = p_board AND s.score > v_score "
          "AND s.score <= v_fine_top); "
          "SELECT COUNT(*) INTO v_ties FROM scores s WHERE s.board = p_board AND s.score = v_score AND s.player > v_me; "
          "IF v_above = 0 THEN v_top_ties := v_ties; ELSE "
          "SELECT COUNT(*) INTO v_top_ties FROM scores s WHERE s.board = p_board AND s.score = v_top "
          "AND s.player > v_top_id; END IF; "
          "v_place := v_ahead + v_ties - v_above; "
          "RETURN QUERY WITH "
          "above AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok, s.stage AS st, s.balls AS bl FROM scores s "
          "WHERE s.board = p_board "
          "AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius), "
          "below AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok, s.stage AS st, s.balls AS bl FROM scores s "
          "WHERE s.board = p_board "
          "AND (s.score, s.player) < (v_score, v_me) ORDER BY s.score DESC, s.player DESC LIMIT p_radius), "
          "win AS (SELECT * FROM above UNION ALL SELECT v_me, v_score, v_verified, v_stage, v_balls "
          "UNION ALL SELECT * FROM below) "
          "SELECT v_me, v_name, v_hash, v_total, w.id, (SELECT p.name FROM players p WHERE p.id = w.id), w.sc, "
          "1 + v_place - v_top_ties, v_place, w.ok, w.st, w.bl FROM win w ORDER BY w.sc DESC, w.id DESC; "
          "END $$"}},
    };
    return steps;
}

std::unique_ptr<Store> OpenStore(const std::string& url, int connections) {
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string path = url.substr(7);
        if (path.empty()) throw StoreError("sqlite: needs a file, as in sqlite:velk-service.db");
        return OpenSqliteStore(path, connections);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return OpenPostgresStore(url, connections);
    }
    throw StoreError("a database is sqlite:FILE or postgresql://...; not understood: " +
                     url.substr(0, url.find(':')));
}

std::string VerifiedBoard(const std::string& board) { return "verified:" + board; }

void AssignRanks(std::vector<BoardRow>& rows, int64_t firstRank, int64_t firstPlace) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0) {
            rows[i].rank = firstRank;
        } else if (rows[i].score == rows[i - 1].score) {
            rows[i].rank = rows[i - 1].rank;
        } else {
            rows[i].rank = firstPlace + static_cast<int64_t>(i) + 1;
        }
    }
}

int64_t ScoreBucket(int64_t score, int bits) {
    const int64_t half = int64_t{1} << (bits - 1);
    if (score < half) return score;
    const int length = 64 - __builtin_clzll(static_cast<unsigned long long>(score));
    const int shift = length - bits;  // keeps the leading bit and the bits - 1 after it
    return (static_cast<int64_t>(shift + 1) << (bits - 1)) | ((score >> shift) & (half - 1));
}

int64_t BucketTop(int64_t bucket, int bits) {
    const int64_t half = int64_t{1} << (bits - 1);
    if (bucket < half) return bucket;
    const int shift = static_cast<int>(bucket >> (bits - 1)) - 1;
    const int64_t top = half | (bucket & (half - 1));
    // The bucket's last score; the very last bucket ends at the largest score there is.
    if (shift + bits >= 63 && top == 2 * half - 1) return INT64_MAX;
    return ((top + 1) << shift) - 1;
}

RankBuckets RankBucketsOf(int64_t score) {
    RankBuckets b;
    b.coarse = ScoreBucket(score, kCoarseBits);
    b.fine = ScoreBucket(score, kFineBits);
    b.fineEnd = ScoreBucket(BucketTop(b.coarse, kCoarseBits), kFineBits);
    b.fineTop = BucketTop(b.fine, kFineBits);
    return b;
}

const char* TicketStateName(Ticket::State state) {
    switch (state) {
        case Ticket::State::Issued: return "issued";
        case Ticket::State::Held: return "held";
        case Ticket::State::Scored: return "scored";
    }
    return "issued";
}

std::optional<Ticket::State> TicketStateOf(const std::string& name) {
    for (Ticket::State s : {Ticket::State::Issued, Ticket::State::Held, Ticket::State::Scored}) {
        if (name == TicketStateName(s)) return s;
    }
    return std::nullopt;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool HashesEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velk::server

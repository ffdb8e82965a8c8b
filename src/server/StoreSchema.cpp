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

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool HashesEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velk::server

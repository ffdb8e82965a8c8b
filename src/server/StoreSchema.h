// The numbered migrations of both back ends (one schema, two dialects) and what the back ends share.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Store.h"

namespace velk::server {

struct Migration {
    int version;
    std::vector<const char*> statements;
};

// Version N is element N-1; a migration once released is never edited, only followed by another.
// Each is a file, src/server/sql/DIALECT-NNN-what.sql, that psql (or sqlite3) runs as it is; the
// build embeds it (cmake/EmbedSql.cmake), each statement as one line.
const std::vector<Migration>& SqliteMigrations();
const std::vector<Migration>& PostgresMigrations();

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections);

// A board's ranks come from counts of players by bucket of scores, on two levels. A bucket of
// `bits` is a score's leading `bits` bits and their place: small scores have one each, larger ones
// share one per 2^(1-bits) of their size. Coarse buckets (8 bits) are few, so summing those above a
// score is quick; fine ones (13 bits) nest inside them, so only a few dozen rows are ever counted.
constexpr int kCoarseBits = 8, kFineBits = 13;
int64_t ScoreBucket(int64_t score, int bits = kCoarseBits);
// The highest score in the bucket.
int64_t BucketTop(int64_t bucket, int bits = kCoarseBits);

// What a rank query needs: players in coarse buckets above `coarse`, in fine buckets in
// (fine, fineEnd], and scores in (score, fineTop].
struct RankBuckets {
    int64_t coarse, fine, fineEnd, fineTop;
};
RankBuckets RankBucketsOf(int64_t score);

// A ticket's state as both back ends keep it: 'issued', 'held' or 'scored'.
const char* TicketStateName(Ticket::State state);
std::optional<Ticket::State> TicketStateOf(const std::string& name);
// The stage a verified game that ended on `turns` counts as reached.
inline int64_t ReachedStageOf(int64_t turns) { return turns - 10; }

int64_t NowMs();

// A token lives until its end; one without an end (made before tokens had one) lives until used.
inline bool TokenLives(std::optional<int64_t> expiresMs, int64_t nowMs) { return !expiresMs || *expiresMs > nowMs; }
// A use moves a token's end only once it would move by a tenth of the lifetime (an hour at most),
// so that a player's every request is not a write.
inline bool TokenRenewDue(std::optional<int64_t> expiresMs, int64_t nowMs, int64_t lifetimeMs) {
    const int64_t step = std::min<int64_t>(lifetimeMs / 10, 3'600'000);
    return !expiresMs || *expiresMs < nowMs + lifetimeMs - step;
}
// Constant time in the length of the hashes, whatever their content.
bool HashesEqual(const std::string& a, const std::string& b);

}  // namespace velk::server

// Opening a store by its URL, board ranks, and what else both back ends share; the migrations are
// src/server/sql/, embedded by the build.
#include "server/StoreSchema.h"

#include <openssl/crypto.h>

#include <chrono>

namespace velk::server {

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

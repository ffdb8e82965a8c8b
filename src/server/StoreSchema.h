// The numbered migrations of both back ends (one schema, two dialects) and what the back ends share.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/Store.h"

namespace velk::server {

struct Migration {
    int version;
    std::vector<const char*> statements;
};

// Version N is element N-1; a migration once released is never edited, only followed by another.
const std::vector<Migration>& SqliteMigrations();
const std::vector<Migration>& PostgresMigrations();

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int connections);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections);

// A board's ranks come from counts by bucket of scores: a bucket is a score's leading eight bits
// and their place, so 0 to 127 have one each and larger scores share one per 1/128 of their size.
// The rank of a score sums the buckets above it and counts only within its own.
int64_t ScoreBucket(int64_t score);
// The highest score in the bucket.
int64_t BucketTop(int64_t bucket);

int64_t NowMs();
// Constant time in the length of the hashes, whatever their content.
bool HashesEqual(const std::string& a, const std::string& b);

}  // namespace velk::server

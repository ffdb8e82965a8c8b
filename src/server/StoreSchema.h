// The numbered migrations of both back ends (one schema, two dialects) and what the back ends share.
#pragma once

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

int64_t NowMs();
// Constant time in the length of the hashes, whatever their content.
bool HashesEqual(const std::string& a, const std::string& b);

}  // namespace velk::server

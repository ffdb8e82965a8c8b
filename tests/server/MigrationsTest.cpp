// The schema's migrations, src/server/sql/, as the build embeds them: a released version keeps the
// very text databases have applied, and each file, run as it is by SQLite or psql, makes the schema
// the server's own migrations make.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "server/StoreSchema.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

// FNV-1a over each statement and a zero after it: the text and where it splits into statements.
uint64_t Fingerprint(const server::Migration& m) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const char* statement : m.statements) {
        const std::string text = std::string(statement) + '\0';
        for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    }
    return h;
}

TEST(Migrations, ReleasedVersionsKeepTheirText) {
    struct Released {
        bool postgres;
        int version;
        uint64_t fingerprint;
    };
    // What each release ran. A change to the schema is the next version's file, never an edit here.
    const Released released[] = {
        {false, 1, 0x6fc0cb18bf36e1ffULL}, {false, 2, 0xcbf29ce484222325ULL}, {false, 3, 0x01d9e0e19cc663f7ULL},
        {false, 4, 0xcbf29ce484222325ULL}, {false, 5, 0xa45cf039940483d8ULL}, {true, 1, 0x9ffa775587785c93ULL},
        {true, 2, 0xc94b847ee1451101ULL},  {true, 3, 0xc2a081a7d3ab16c1ULL},  {true, 4, 0x33aedd325e869418ULL},
        {true, 5, 0xd1a39b2f534f198bULL},
    };
    for (const Released& r : released) {
        SCOPED_TRACE(std::string(r.postgres ? "postgres " : "sqlite ") + std::to_string(r.version));
        const std::vector<server::Migration>& steps = r.postgres ? server::PostgresMigrations() : server::SqliteMigrations();
        ASSERT_GE(steps.size(), static_cast<size_t>(r.version));
        EXPECT_EQ(steps[r.version - 1].version, r.version);
        EXPECT_EQ(Fingerprint(steps[r.version - 1]), r.fingerprint)
            << "a released migration was edited: databases have run its old text";
    }
}

// The dialect's files in version order.
std::vector<std::string> MigrationFiles(const std::string& dialect) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELK_SOURCE_DIR) + "/src/server/sql")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(dialect + "-", 0) == 0 && entry.path().extension() == ".sql") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every run of blanks as one space, none at the ends: a file's lines against the server's one line.
std::string Collapsed(const std::string& text) {
    const std::string one = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    const size_t first = one.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : one.substr(first, one.find_last_not_of(' ') - first + 1);
}

// The schema of a SQLite file: each table's and index's definition as SQLite keeps it.
std::vector<std::string> SqliteSchema(const std::string& path) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(),
                                 "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master "
                                 "WHERE tbl_name <> 'schema_migrations' ORDER BY type, name",
                                 -1, &q, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(q) == SQLITE_ROW) rows.push_back(Collapsed(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
    sqlite3_finalize(q);
    return rows;
}

TEST(Migrations, SqliteRunsTheFilesToTheServersSchema) {
    TempFolder folder;
    const std::vector<std::string> files = MigrationFiles("sqlite");
    ASSERT_EQ(files.size(), server::SqliteMigrations().size());
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "by-hand.db").c_str(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
        for (const std::string& file : files) {
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(db.get(), ReadWholeFile(file).c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << file << ": " << (error ? error : "");
            sqlite3_free(error);
        }
    }
    server::OpenStore("sqlite:" + folder / "by-server.db", 1).reset();
    const std::vector<std::string> byHand = SqliteSchema(folder / "by-hand.db");
    EXPECT_GT(byHand.size(), 8u);
    EXPECT_EQ(byHand, SqliteSchema(folder / "by-server.db"));
}

TEST(Migrations, PsqlRunsTheFilesToTheServersSchema) {
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.started()) << cluster.error();
    const std::string psql = "/usr/lib/postgresql/15/bin/psql";
    const std::string byHand = cluster.NewDatabase("by_hand"), byServer = cluster.NewDatabase("by_server");
    ASSERT_FALSE(byHand.empty());
    ASSERT_FALSE(byServer.empty());
    TempFolder logs;
    const std::vector<std::string> files = MigrationFiles("postgres");
    ASSERT_EQ(files.size(), server::PostgresMigrations().size());
    for (const std::string& file : files) {
        EXPECT_EQ(RunToEnd({psql, "-q", "-X", "-v", "ON_ERROR_STOP=1", "-f", file, byHand}, logs / "run.log"), 0)
            << file << ": " << ReadWholeFile(logs / "run.log");
    }
    server::OpenStore(byServer, 1).reset();
    // Columns, indexes, constraints and functions (their bodies with blanks collapsed, as a file
    // spreads over lines what the server runs as one).
    const std::string catalog =
        "SELECT 'column ' || table_name || '.' || column_name || ' ' || data_type || ' ' || is_nullable || ' ' || "
        "COALESCE(column_default, '') FROM information_schema.columns WHERE table_schema = 'public' "
        "AND table_name <> 'schema_migrations' "
        "UNION ALL SELECT 'index ' || indexdef FROM pg_indexes WHERE schemaname = 'public' "
        "AND tablename <> 'schema_migrations' "
        "UNION ALL SELECT 'constraint ' || conrelid::regclass || ' ' || pg_get_constraintdef(oid) FROM pg_constraint "
        "WHERE connamespace = 'public'::regnamespace AND conrelid::regclass::text <> 'schema_migrations' "
        "UNION ALL SELECT 'function ' || p.oid::regprocedure || ' ' || pg_get_function_result(p.oid) || ' ' || "
        "p.provolatile::text || ' ' || COALESCE(array_to_string(p.proconfig, ','), '') || ' ' || "
        "btrim(regexp_replace(p.prosrc, '\\s+', ' ', 'g')) FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace "
        "ORDER BY 1";
    auto schema = [&](const std::string& url, const std::string& out) {
        EXPECT_EQ(RunToEnd({psql, "-X", "-At", "-v", "ON_ERROR_STOP=1", "-c", catalog, url}, out), 0) << ReadWholeFile(out);
        return ReadWholeFile(out);
    };
    const std::string hand = schema(byHand, logs / "by-hand.txt");
    EXPECT_NE(hand.find("function velk_around(text,text,integer)"), std::string::npos) << hand;
    EXPECT_EQ(hand, schema(byServer, logs / "by-server.txt"));
}

}  // namespace
}  // namespace velk::test

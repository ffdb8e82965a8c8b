// The API suite on the SQLite back end, one fresh file per case; and what only SQLite shows:
// the file itself holds no token, a schema newer than the build is refused untouched, and a file
// from before game tickets migrates with what it held.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "ApiSuite.h"
#include "server/Secrets.h"
#include "server/StoreSchema.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

class SqliteApi : public ::testing::TestWithParam<ApiCase> {};

TEST_P(SqliteApi, Case) {
    TempFolder folder;
    ApiHarness h(server::OpenStore("sqlite:" + (folder / "service.db"), 2), GetParam().limits);
    GetParam().run(h);
}

INSTANTIATE_TEST_SUITE_P(Api, SqliteApi, ::testing::ValuesIn(ApiCases()),
                         [](const ::testing::TestParamInfo<ApiCase>& info) { return std::string(info.param.name); });

// Checkpoints run beside the writers; the WAL must still start over rather than grow with every
// write the file has ever taken.
TEST(SqliteStore, TheWalStaysSmallUnderSteadyWrites) {
    TempFolder folder;
    const std::string path = folder / "service.db";
    auto store = server::OpenStore("sqlite:" + path, 4);
    std::vector<int64_t> players;
    for (int i = 0; i < 400; ++i) players.push_back(store->CreatePlayer("P" + std::to_string(i), "h" + std::to_string(i), 0, 1));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                store->SubmitScore(players[static_cast<size_t>((i * 7 + t) % 400)], "main", int64_t{i} * 4 + t, i);
            }
        });
    }
    for (std::thread& w : writers) w.join();
    const auto wal = std::filesystem::file_size(path + "-wal");
    // Twelve thousand raised scores write well over 100 MiB of pages; a WAL that starts over
    // holds a few thousand of them at most.
    EXPECT_LT(wal, 32u << 20) << "the WAL has grown to " << (wal >> 20) << " MiB";
}

TEST(SqliteStore, KeepsTokensAndLinkCodesOnlyAsHashes) {
    TempFolder folder;
    const std::string path = folder / "service.db";
    std::string token, code;
    {
        ApiHarness h(server::OpenStore("sqlite:" + path, 1));
        token = h.SignUp("Ann").second;
        code = h.Call("POST", "/v1/link-codes", "{}", token).body["code"];
    }
    ASSERT_EQ(token.size(), 64u);
    for (const char* file : {"service.db", "service.db-wal"}) {
        const std::string bytes = ReadWholeFile(folder / file);
        EXPECT_EQ(bytes.find(token), std::string::npos) << file;
        EXPECT_EQ(bytes.find(code), std::string::npos) << file;
    }
    // Reopened, the same token still signs in: the hash is all it takes.
    ApiHarness again(server::OpenStore("sqlite:" + path, 1));
    EXPECT_EQ(again.Call("GET", "/v1/me", "", token).body["name"], "Ann");
}

TEST(SqliteStore, ReopeningKeepsDataAndANewerSchemaIsRefused) {
    TempFolder folder;
    const std::string path = folder / "service.db";
    std::string token;
    {
        ApiHarness h(server::OpenStore("sqlite:" + path, 1));
        token = h.SignUp("Ann").second;
        h.Score(token, 42);
    }
    {
        ApiHarness h(server::OpenStore("sqlite:" + path, 1));
        EXPECT_EQ(h.Score(token, 1).body["best"], 42) << "the migrations ran once; the data stayed";
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_migrations(version, applied_ms) VALUES (99, 0)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THROW(server::OpenStore("sqlite:" + path, 1), server::StoreError);
}

// A file of the schema before game tickets, with a board and a held score on it: the next start
// migrates it whole, and the score held without a ticket is kept, unverified.
TEST(SqliteStore, AFileFromBeforeTicketsMigratesWithWhatItHeld) {
    TempFolder folder;
    const std::string path = folder / "service.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto exec = [&](const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    };
    exec("CREATE TABLE schema_migrations(version INTEGER PRIMARY KEY, applied_ms INTEGER NOT NULL)");
    for (const server::Migration& m : server::SqliteMigrations()) {
        if (m.version > 4) break;
        for (const char* sql : m.statements) exec(sql);
        exec("INSERT INTO schema_migrations VALUES (" + std::to_string(m.version) + ", 0)");
    }
    exec("INSERT INTO players(id, name, created_ms) VALUES (1, 'Ann', 0), (2, 'Bob', 0)");
    // A token of the shape the server makes; from before tokens had an end, so it lives on.
    const std::string ann(64, 'a');
    exec("INSERT INTO tokens(hash, player, created_ms) VALUES ('" + server::HashSecret(ann) + "', 1, 0)");
    exec("INSERT INTO scores(board, player, score, updated_ms, verified) VALUES ('main', 1, 500, 0, 1)");
    exec("INSERT INTO score_buckets VALUES ('main', 1, " + std::to_string(server::ScoreBucket(500)) + ", 1), ('main', 2, " +
         std::to_string(server::ScoreBucket(500, server::kFineBits)) + ", 1)");
    exec("INSERT INTO pending_scores(board, player, score, created_ms, replay) VALUES ('main', 2, 300, 0, x'706c6179')");
    sqlite3_close(db);

    server::VerifierSettings verifier;
    verifier.program = VELK_VERIFIER_STANDIN;
    verifier.workers = 1;
    verifier.tempRoot = folder.path();
    ApiHarness h(server::OpenStore("sqlite:" + path, 1), ApiHarness::Unlimited(), verifier);
    h.queue()->Drain();
    ApiReply top = h.Call("GET", "/v1/leaderboards/main", "", ann);
    ASSERT_EQ(top.status, 200) << top.body.dump();
    EXPECT_EQ(top.body["total"], 2);
    EXPECT_EQ(top.body["rows"][0], (nlohmann::json{{"rank", 1}, {"name", "Ann"}, {"score", 500}, {"me", true},
                                                   {"verified", true}, {"stage", 0}, {"balls", 0}}));
    EXPECT_EQ(top.body["rows"][1]["verified"], false);
    EXPECT_TRUE(h.store().PendingScoreIds().empty());
    EXPECT_EQ(h.Call("POST", "/v1/games", "{\"board\":\"main\"}", ann).status, 201);
}

TEST(StoreUrl, OnlyKnownKindsOpen) {
    for (const char* url : {"", "sqlite:", "mysql://x", "file.db", "SQLITE:x"}) {
        EXPECT_THROW(server::OpenStore(url, 1), server::StoreError) << url;
    }
}

TEST(BoardRanks, EqualScoresShareARankAndTheNextCountsEveryRowAbove) {
    std::vector<server::BoardRow> rows;
    for (int64_t s : {90, 90, 80, 70, 70, 70, 60}) rows.push_back({0, 0, "", s});
    // The window starts at place 4 (0-based) of the board, in a tie that began at place 3.
    server::AssignRanks(rows, 4, 4);
    std::vector<int64_t> ranks;
    for (const auto& r : rows) ranks.push_back(r.rank);
    EXPECT_EQ(ranks, (std::vector<int64_t>{4, 4, 7, 8, 8, 8, 11}));
}

TEST(BoardRanks, ScoreBucketsAreInOrderAndCoverEveryScore) {
    std::vector<int64_t> scores = {0, 1, 127, 128, 129, 255, 256, 257, 511, 512, 1000, 65535, 65536,
                                   123456789, (int64_t(1) << 62) - 1, int64_t(1) << 62, INT64_MAX - 1, INT64_MAX};
    for (int bits : {server::kCoarseBits, server::kFineBits}) {
        for (int64_t s : scores) {
            SCOPED_TRACE(std::to_string(s) + " in buckets of " + std::to_string(bits) + " bits");
            const int64_t b = server::ScoreBucket(s, bits);
            EXPECT_GE(server::BucketTop(b, bits), s) << "the score lies in its bucket";
            if (b > 0) {
                EXPECT_LT(server::BucketTop(b - 1, bits), s) << "and not in the one below";
            }
            if (s > 0) {
                EXPECT_LE(server::ScoreBucket(s - 1, bits), b) << "buckets never go down";
            }
        }
    }
    // Fine buckets nest in coarse ones: a coarse bucket's last score ends a fine bucket too.
    for (int64_t s : scores) {
        const server::RankBuckets r = server::RankBucketsOf(s);
        EXPECT_EQ(server::BucketTop(r.fineEnd, server::kFineBits), server::BucketTop(r.coarse)) << s;
        EXPECT_LE(r.fine, r.fineEnd) << s;
    }
    EXPECT_EQ(server::ScoreBucket(100), 100);
    EXPECT_EQ(server::BucketTop(server::ScoreBucket(INT64_MAX)), INT64_MAX);
    // A bucket of large scores holds 1/128 of their size.
    EXPECT_EQ(server::BucketTop(server::ScoreBucket(1 << 20)) - (1 << 20) + 1, (1 << 20) / 128);
}

}  // namespace
}  // namespace velk::test

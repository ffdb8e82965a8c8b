// velk-server under load, run by hand: seeds a board of many players straight into the database,
// then drives a running server with N keep-alive connections and prints submissions a second and
// the p50/p99 latency of score submission and of rank-around-me. See README.md.
//
//   velk_server_load seed DB PLAYERS
//   velk_server_load run URL PLAYERS CONNECTIONS SECONDS submit|around|mixed
#include <httplib.h>
#include <pqxx/pqxx>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Secrets.h"
#include "server/Store.h"
#include "server/StoreSchema.h"

namespace {

constexpr const char* kBoard = "velk_leaderboard_rank";

// Player i (1-based) signs in with this token; the database holds its hash.
std::string TokenOf(int64_t i) { return "benchtoken-" + std::to_string(i); }

int64_t ScoreOf(int64_t i) { return (i * 7919) % 1000003; }

// The seeded board's counts by (level, bucket), as the stores keep them.
std::map<std::pair<int, int64_t>, int64_t> Buckets(int64_t players) {
    std::map<std::pair<int, int64_t>, int64_t> out;
    for (int64_t i = 1; i <= players; ++i) {
        ++out[{1, velk::server::ScoreBucket(ScoreOf(i), velk::server::kCoarseBits)}];
        ++out[{2, velk::server::ScoreBucket(ScoreOf(i), velk::server::kFineBits)}];
    }
    return out;
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void SeedSqlite(const std::string& path, int64_t players) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *p, *t, *s;
    sqlite3_prepare_v2(db, "INSERT INTO players(id, name, created_ms) VALUES (?1, ?2, 0)", -1, &p, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tokens(hash, player, created_ms) VALUES (?1, ?2, 0)", -1, &t, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO scores(board, player, score, updated_ms) VALUES (?1, ?2, ?3, 0)", -1, &s, nullptr);
    for (int64_t i = 1; i <= players; ++i) {
        const std::string name = "Player " + std::to_string(i);
        const std::string hash = velk::server::HashSecret(TokenOf(i));
        sqlite3_bind_int64(p, 1, i);
        sqlite3_bind_text(p, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(p), db, "player");
        sqlite3_reset(p);
        sqlite3_bind_text(t, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(t, 2, i);
        Check(sqlite3_step(t), db, "token");
        sqlite3_reset(t);
        sqlite3_bind_text(s, 1, kBoard, -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, i);
        sqlite3_bind_int64(s, 3, ScoreOf(i));
        Check(sqlite3_step(s), db, "score");
        sqlite3_reset(s);
    }
    sqlite3_finalize(p);
    sqlite3_finalize(t);
    sqlite3_finalize(s);
    sqlite3_stmt* b;
    sqlite3_prepare_v2(db, "INSERT INTO score_buckets(board, level, bucket, players) VALUES (?1, ?2, ?3, ?4)", -1, &b,
                       nullptr);
    for (const auto& [key, n] : Buckets(players)) {
        sqlite3_bind_text(b, 1, kBoard, -1, SQLITE_STATIC);
        sqlite3_bind_int64(b, 2, key.first);
        sqlite3_bind_int64(b, 3, key.second);
        sqlite3_bind_int64(b, 4, n);
        Check(sqlite3_step(b), db, "bucket");
        sqlite3_reset(b);
    }
    sqlite3_finalize(b);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void SeedPostgres(const std::string& url, int64_t players) {
    pqxx::connection c(url);
    pqxx::work w(c);
    // The same rows as the SQLite seed, made by the database itself.
    w.exec_params("INSERT INTO players(id, name, created_ms) SELECT g, 'Player ' || g, 0 FROM generate_series(1, $1) g",
                  players);
    w.exec_params("INSERT INTO tokens(hash, player, created_ms) SELECT encode(sha256(('benchtoken-' || g)::bytea), "
                  "'hex'), g, 0 FROM generate_series(1, $1) g",
                  players);
    w.exec_params("INSERT INTO scores(board, player, score, updated_ms) SELECT $1, g, (g::bigint * 7919) % 1000003, 0 "
                  "FROM generate_series(1, $2) g",
                  kBoard, players);
    for (const auto& [key, n] : Buckets(players)) {
        w.exec_params("INSERT INTO score_buckets(board, level, bucket, players) VALUES ($1, $2, $3, $4)", kBoard,
                      key.first, key.second, n);
    }
    w.exec("SELECT setval('players_id_seq', (SELECT MAX(id) FROM players))");
    w.commit();
    pqxx::nontransaction n(c);
    n.exec("VACUUM ANALYZE");
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One request that did not answer 200: when, on which connection, and what came back instead.
struct Failure {
    double atSeconds;
    int connection;
    bool submit;
    std::string what;  // "HTTP 503 unavailable: ..." or the client's error ("Read", "Connection")
};

std::string WhatFailed(const httplib::Result& r) {
    if (!r) return "no answer: " + httplib::to_string(r.error());
    std::string what = "HTTP " + std::to_string(r->status);
    // The service's errors are {"error": CODE, "message": TEXT}: the code and the start of the text.
    const std::string& body = r->body;
    for (const char* key : {"\"error\"", "\"message\""}) {
        const size_t at = body.find(key);
        if (at == std::string::npos) continue;
        const size_t open = body.find('"', body.find(':', at) + 1);
        const size_t close = open == std::string::npos ? open : body.find('"', open + 1);
        if (close != std::string::npos) what += " " + body.substr(open + 1, std::min<size_t>(close - open - 1, 120));
    }
    return what;
}

// The kernel's TCP counters that name a connection refused while it was being set up (a full
// listen queue, a SYN cookie no longer valid), from /proc/net/netstat; empty where there is none.
std::map<std::string, int64_t> ListenCounters() {
    std::map<std::string, int64_t> out;
    std::ifstream in("/proc/net/netstat");
    std::string names, values;
    // Pairs of lines: "TcpExt: Name Name ..." and "TcpExt: 12 0 ...".
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("TcpExt:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        n >> name;
        v >> value;
        while (n >> name && v >> value) {
            if (name == "ListenOverflows" || name == "ListenDrops" || name == "SyncookiesFailed") out[name] = std::stoll(value);
        }
    }
    return out;
}

int Run(const std::string& url, int64_t players, int connections, int seconds, const std::string& mode) {
    const std::map<std::string, int64_t> countersBefore = ListenCounters();
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> submit(connections), around(connections);
    std::vector<std::vector<Failure>> failures(connections);
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client(url);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10);
            std::mt19937_64 rng(static_cast<uint64_t>(c) * 1000003 + 17);
            std::uniform_int_distribution<int64_t> who(1, players);
            std::uniform_int_distribution<int64_t> score(0, 1200000);
            bool doSubmit = mode != "around";
            while (!stop) {
                const int64_t i = who(rng);
                httplib::Headers auth = {{"Authorization", "Bearer " + TokenOf(i)}};
                const auto start = std::chrono::steady_clock::now();
                httplib::Result r = doSubmit
                    ? client.Post("/v1/leaderboards/velk_leaderboard_rank/scores", auth,
                                  "{\"score\":" + std::to_string(score(rng)) + "}", "application/json")
                    : client.Get("/v1/leaderboards/velk_leaderboard_rank?around=me&radius=5", auth);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (!r || r->status != 200) {
                    failures[c].push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
                                           c, doSubmit, WhatFailed(r)});
                } else {
                    (doSubmit ? submit : around)[c].push_back(ms);
                }
                if (mode == "mixed") doSubmit = !doSubmit;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    std::vector<double> s, a;
    std::vector<Failure> failed;
    for (int c = 0; c < connections; ++c) {
        s.insert(s.end(), submit[c].begin(), submit[c].end());
        a.insert(a.end(), around[c].begin(), around[c].end());
        failed.insert(failed.end(), failures[c].begin(), failures[c].end());
    }
    std::sort(failed.begin(), failed.end(), [](const Failure& x, const Failure& y) { return x.atSeconds < y.atSeconds; });
    std::printf("mode=%s connections=%d seconds=%d players=%lld\n", mode.c_str(), connections, seconds,
                static_cast<long long>(players));
    std::printf("  submit: %zu ok, %.0f/s, p50 %.2f ms, p99 %.2f ms\n", s.size(), s.size() / double(seconds),
                Percentile(s, 0.5), Percentile(s, 0.99));
    std::printf("  around: %zu ok, %.0f/s, p50 %.2f ms, p99 %.2f ms\n", a.size(), a.size() / double(seconds),
                Percentile(a, 0.5), Percentile(a, 0.99));
    std::printf("  failed: %zu\n", failed.size());
    // Each failure (the first 200 of a bad run), then how many of each kind.
    std::map<std::string, int64_t> kinds;
    for (size_t i = 0; i < failed.size(); ++i) {
        const Failure& f = failed[i];
        ++kinds[std::string(f.submit ? "submit " : "around ") + f.what];
        if (i < 200) {
            std::printf("    %8.3f s  connection %2d  %s  %s\n", f.atSeconds, f.connection, f.submit ? "submit" : "around",
                        f.what.c_str());
        }
    }
    if (failed.size() > 200) std::printf("    ... and %zu more\n", failed.size() - 200);
    for (const auto& [kind, n] : kinds) std::printf("    %lld x %s\n", static_cast<long long>(n), kind.c_str());
    // Whether the machine itself turned connections away while the run opened them.
    const std::map<std::string, int64_t> countersAfter = ListenCounters();
    if (!countersAfter.empty()) {
        std::printf("  kernel, during the run:");
        for (const auto& [name, n] : countersAfter) {
            const auto before = countersBefore.find(name);
            std::printf(" %s %lld", name.c_str(),
                        static_cast<long long>(n - (before == countersBefore.end() ? 0 : before->second)));
        }
        std::printf("\n");
    }
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "seed" && argc == 4) {
        const std::string db = argv[2];
        const int64_t players = std::stoll(argv[3]);
        // Opening the store makes the schema through its migrations.
        velk::server::OpenStore(db, 1).reset();
        if (db.rfind("sqlite:", 0) == 0) SeedSqlite(db.substr(7), players);
        else SeedPostgres(db, players);
        return 0;
    }
    if (what == "run" && argc == 7) {
        return Run(argv[2], std::stoll(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]), argv[6]);
    }
    std::fprintf(stderr,
                 "usage: velk_server_load seed DB PLAYERS\n"
                 "       velk_server_load run URL PLAYERS CONNECTIONS SECONDS submit|around|mixed\n");
    return 2;
}

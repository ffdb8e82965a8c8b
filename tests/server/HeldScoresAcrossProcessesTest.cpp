// Held scores live in the database, each claimed by one process for a lease it renews: three real
// velk-server processes on one database (a SQLite file, whose writers take turns, and a throwaway
// PostgreSQL), one killed with SIGKILL mid-verification. Its verifiers die with it, the two left
// settle its scores once its leases end, each verified once, and the next start sweeps the work
// folders it left.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/services/gameservice/HttpWire.h"
#include "support/ServerClient.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kLeaseSeconds = 2;

// Held scores take their verifiers' time to answer.
Reply SendAndWait(const std::string& url, const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& token = "") {
    return Send(url, method, path, body, token, 20);
}

// The servers' verifiers make their folders under $TMPDIR: one of the test's own.
class ScopedTmpdir {
  public:
    explicit ScopedTmpdir(const std::string& path) {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (m_old) setenv("TMPDIR", m_old->c_str(), 1);
        else unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> m_old;
};

std::vector<std::string> Verifying(int verifiers) {
    return {"--verifier", VELK_VERIFIER_STANDIN, "--verifiers", std::to_string(verifiers), "--verifier-lease",
            std::to_string(kLeaseSeconds), "--quiet"};
}

// The stand-in's log: for each game, the pids of the runs that began it and of those that finished it.
struct Runs {
    std::map<std::string, std::vector<int>> started, done;
};

Runs ReadRuns(const std::string& path) {
    Runs runs;
    std::istringstream in(ReadWholeFile(path));
    std::string what, name;
    int pid = 0;
    while (in >> what >> name >> pid) (what == "start" ? runs.started : runs.done)[name].push_back(pid);
    return runs;
}

bool Alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

int WorkFolders(const std::string& root) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root)) {
        n += e.path().filename().string().rfind("velk-verify-", 0) == 0;
    }
    return n;
}

template <typename Done>
bool WaitFor(Done done, double seconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void AKilledProcessesHeldScoresSettleOnTheOthers(const std::string& db, TempFolder& folder) {
    const std::string work = folder / "tmp";
    std::filesystem::create_directory(work);
    const ScopedTmpdir tmpdir(work);
    const std::string log = folder / "runs.log", gate = folder / "gate";
    auto doomed = std::make_unique<ServerProcess>(VELK_SERVER_BINARY, db, folder / "a.log", Verifying(2));
    ServerProcess b(VELK_SERVER_BINARY, db, folder / "b.log", Verifying(1));
    ServerProcess c(VELK_SERVER_BINARY, db, folder / "c.log", Verifying(1));
    ASSERT_TRUE(doomed->running() && b.running() && c.running()) << ReadWholeFile(folder / "a.log");
    const std::string url = doomed->url();

    // Two players' games, each begun at once by one of the doomed process's two verifiers.
    struct Game {
        std::string name, token, body;
        int64_t score;
    };
    std::vector<Game> games;
    for (int i = 0; i < 2; ++i) {
        Game g{"G" + std::to_string(i), "", "", 500 + i};
        Reply made = SendAndWait(url, "POST", "/v1/players", json{{"name", g.name}}.dump());
        ASSERT_EQ(made.status, 201);
        g.token = made.body["token"].get<std::string>();
        Reply ticket = SendAndWait(url, "POST", "/v1/games", json{{"board", "main"}}.dump(), g.token);
        ASSERT_EQ(ticket.status, 201) << ticket.body.dump();
        const std::string replay = "log " + log + " " + gate + " " + g.name + " " + std::to_string(g.score) + " 20";
        g.body = json{{"score", g.score},
                      {"replay", wire::Base64Encode(std::vector<uint8_t>(replay.begin(), replay.end()))},
                      {"ticket", ticket.body["ticket"]}}
                     .dump();
        games.push_back(g);
    }
    std::vector<std::thread> senders;
    for (const Game& g : games) {
        senders.emplace_back([&, g] { SendAndWait(url, "POST", "/v1/leaderboards/main/scores", g.body, g.token); });
    }
    ASSERT_TRUE(WaitFor([&] { return ReadRuns(log).started.size() == 2; }, 10)) << ReadWholeFile(log);

    // While their process lives, its renewed leases keep both games its own, for longer than a lease.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLeaseSeconds * 1500));
    Runs before = ReadRuns(log);
    for (const Game& g : games) EXPECT_EQ(before.started[g.name].size(), 1u) << g.name << " was taken from a live process";

    const auto killed = Clock::now();
    kill(doomed->pid(), SIGKILL);
    doomed->Stop();
    for (const Game& g : games) {
        const int pid = before.started[g.name][0];
        EXPECT_TRUE(WaitFor([&] { return !Alive(pid); }, 2)) << "the verifier of " << g.name << " outlived its server";
    }
    std::ofstream(gate) << "open";
    for (std::thread& t : senders) t.join();

    // The two left take both once the leases end, and settle them as verified.
    auto settled = [&] {
        Reply top = SendAndWait(b.url(), "GET", "/v1/leaderboards/main?top=10", "", games[0].token);
        if (top.status != 200 || top.body["total"] != 2) return false;
        for (const json& row : top.body["rows"]) {
            if (row["verified"] != true) return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitFor(settled, 20)) << ReadWholeFile(log) << ReadWholeFile(folder / "b.log");
    const double took = std::chrono::duration<double>(Clock::now() - killed).count();
    // A lease, one look at the table, and a run that finishes at once.
    EXPECT_LE(took, kLeaseSeconds + 2.5);

    // Each game: the run its process died with, and one more, by another process, that finished.
    const Runs after = ReadRuns(log);
    for (const Game& g : games) {
        SCOPED_TRACE(g.name);
        ASSERT_EQ(after.started.at(g.name).size(), 2u) << ReadWholeFile(log);
        ASSERT_EQ(after.done.count(g.name), 1u) << ReadWholeFile(log);
        EXPECT_EQ(after.done.at(g.name), std::vector<int>{after.started.at(g.name)[1]});
        // Sent again, the same score answers as settled, from either process.
        Reply again = SendAndWait(c.url(), "POST", "/v1/leaderboards/main/scores", g.body, g.token);
        EXPECT_EQ(again.status, 200) << again.body.dump();
        EXPECT_EQ(again.body["verified"], true);
    }

    // The killed process's runs left their folders; the next start removes them, and nothing else.
    EXPECT_EQ(WorkFolders(work), 2);
    std::filesystem::create_directory(work + "/velk-verifying-not");
    ServerProcess next(VELK_SERVER_BINARY, db, folder / "next.log", Verifying(1));
    ASSERT_TRUE(next.running());
    EXPECT_EQ(WorkFolders(work), 0);
    EXPECT_TRUE(std::filesystem::exists(work + "/velk-verifying-not"));
}

TEST(HeldScoresAcrossProcesses, OnOneSqliteFile) {
    TempFolder folder;
    AKilledProcessesHeldScoresSettleOnTheOthers("sqlite:" + (folder / "service.db"), folder);
}

TEST(HeldScoresAcrossProcesses, OnOnePostgresDatabase) {
    TempFolder folder;
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.started()) << cluster.error();
    AKilledProcessesHeldScoresSettleOnTheOthers(cluster.NewDatabase("velk"), folder);
}

}  // namespace
}  // namespace velk::test

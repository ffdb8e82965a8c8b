// Replay verification by hand (see README.md): how many replays a second the verifier pool gets
// through, and what a burst of scores with replays does to the server's queue.
//   velk_verify_load throughput VELK WORKERS SECONDS REPLAY...
//   velk_verify_load burst VELK WORKERS QUEUE SCORES REPLAY SCORE
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/io/Compression.h"
#include "platform/services/gameservice/HttpWire.h"
#include "server/Api.h"
#include "server/ServerLog.h"

using namespace velk;
using namespace velk::server;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Aimed releases (drags) in a replay: about one a turn, a few more where an aim was let go on
// nothing; the game's own turns come from the verdict.
int DragsIn(const std::vector<uint8_t>& replay) {
    constexpr size_t kHeader = 9;  // magic and format
    if (replay.size() <= kHeader) return 0;
    auto text = Inflate(std::string_view(reinterpret_cast<const char*>(replay.data()) + kHeader, replay.size() - kHeader),
                        64u << 20);
    if (!text) return 0;
    std::stringstream in(*text);
    int drags = 0;
    bool moved = false;
    for (std::string line; std::getline(in, line);) {
        std::stringstream words(line);
        std::string frame, action;
        words >> frame >> action;
        if (action == "move") moved = true;
        if (action == "up" && moved) ++drags;
        if (action == "down" || action == "up") moved = false;
    }
    return drags;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double CpuSecondsOfChildren() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

VerifierSettings Settings(const std::string& velk, int workers, int queue, const std::string& temp) {
    VerifierSettings s;
    s.program = velk;
    s.workers = workers;
    s.queue = queue;
    s.tempRoot = temp;
    return s;
}

int Throughput(const std::string& velk, int workers, int seconds, const std::vector<std::string>& replays,
               const std::string& temp) {
    VerifierPool pool(Settings(velk, workers, 0, temp));
    for (const std::string& path : replays) {
        const std::vector<uint8_t> replay = ReadFile(path);
        std::vector<std::vector<double>> took(static_cast<size_t>(workers));
        std::atomic<int> refused{0};
        const double cpuBefore = CpuSecondsOfChildren();
        const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        std::string verdict;
        std::mutex verdictMutex;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                while (Clock::now() < end) {
                    const auto t0 = Clock::now();
                    const Verdict v = pool.Verify(replay);
                    took[static_cast<size_t>(w)].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                    if (v.outcome != Verdict::Outcome::Verified) ++refused;
                    std::lock_guard lock(verdictMutex);
                    verdict = v.outcome == Verdict::Outcome::Verified
                                  ? "score " + std::to_string(v.score) + ", " + std::to_string(v.turns) + " turns"
                                  : "not verified: " + v.reason;
                }
            });
        }
        for (std::thread& t : threads) t.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSecondsOfChildren() - cpuBefore;
        std::vector<double> all;
        for (const auto& v : took) all.insert(all.end(), v.begin(), v.end());
        // Only verified games count: a run cut off at the CPU limit proves nothing.
        const double verified = static_cast<double>(all.size()) - refused.load();
        std::printf("%s: %zu bytes, %d drags; %s\n", std::filesystem::path(path).filename().c_str(),
                    replay.size(), DragsIn(replay), verdict.c_str());
        std::printf("  %d workers, %.0f s: %.0f verified (%d not), %.2f/s, %.3f/s per CPU second, "
                    "%.2f CPU s each, p50 %.3f s, p99 %.3f s\n",
                    workers, wall, verified, refused.load(), verified / wall, cpu > 0 ? verified / cpu : 0.0,
                    all.empty() ? 0.0 : cpu / static_cast<double>(all.size()), Percentile(all, 0.5),
                    Percentile(all, 0.99));
    }
    return 0;
}

// A burst of players each submitting the same replay at once, through the API on a SQLite file.
int Burst(const std::string& velk, int workers, int queue, int scores, const std::string& replayPath, int64_t score,
          const std::string& temp) {
    auto store = OpenStore("sqlite:" + temp + "/burst.db", 8);
    VerifierPool pool(Settings(velk, workers, queue, temp));
    ReplayQueue held(*store, pool);
    held.Start();
    ApiLimits limits{0, 0, 0, 0};
    limits.boards = {"main"};
    Api api(*store, limits, {}, {&pool, &held, false});
    std::vector<std::string> tokens;
    for (int i = 0; i < scores; ++i) {
        ApiRequest r{"POST", "/v1/players", {}, "", nlohmann::json{{"name", "B" + std::to_string(i)}}.dump(), "127.0.0.1"};
        tokens.push_back(nlohmann::json::parse(api.Handle(r).body)["token"]);
    }
    const std::string body =
        nlohmann::json{{"score", score}, {"replay", wire::Base64Encode(ReadFile(replayPath))}}.dump();
    std::map<int, int> statuses;
    std::mutex m;
    std::vector<double> answered;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < scores; ++i) {
        threads.emplace_back([&, i] {
            ApiRequest r{"POST", "/v1/leaderboards/main/scores", {}, "Bearer " + tokens[static_cast<size_t>(i)], body,
                         "127.0.0.1"};
            const int status = api.Handle(r).status;
            std::lock_guard lock(m);
            ++statuses[status];
            answered.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        });
    }
    // The queue as the burst goes through it, every 0.5 s.
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            const size_t pending = store->PendingScoreIds().size();
            std::printf("  %5.1f s: %zu held\n", std::chrono::duration<double>(Clock::now() - start).count(), pending);
            std::fflush(stdout);
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (std::thread& t : threads) t.join();
    const double allAnswered = std::chrono::duration<double>(Clock::now() - start).count();
    held.Drain();
    const double settled = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    watch.join();
    std::printf("burst of %d scores, %d verifiers, queue %d:", scores, workers, queue);
    for (const auto& [status, n] : statuses) std::printf(" %d x%d", status, n);
    std::printf("\n  every request answered after %.2f s (p50 %.2f s), every held score settled after %.2f s\n",
                allAnswered, Percentile(answered, 0.5), settled);
    ApiRequest top{"GET", "/v1/leaderboards/main", {{"top", "1"}}, "Bearer " + tokens[0], "", "127.0.0.1"};
    std::printf("  board total %lld\n",
                static_cast<long long>(nlohmann::json::parse(api.Handle(top).body)["total"].get<int64_t>()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ServerLog::SetQuiet(true);
    const std::vector<std::string> a(argv + 1, argv + argc);
    char pattern[] = "/tmp/velk-verify-bench-XXXXXX";
    const std::string temp = mkdtemp(pattern) ? pattern : "/tmp";
    int code = 2;
    if (a.size() >= 5 && a[0] == "throughput") {
        code = Throughput(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()), {a.begin() + 4, a.end()}, temp);
    } else if (a.size() == 7 && a[0] == "burst") {
        code = Burst(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()), std::atoi(a[4].c_str()), a[5],
                     std::atoll(a[6].c_str()), temp);
    } else {
        std::fprintf(stderr,
                     "usage: velk_verify_load throughput VELK WORKERS SECONDS REPLAY...\n"
                     "       velk_verify_load burst VELK WORKERS QUEUE SCORES REPLAY SCORE\n");
    }
    std::error_code ec;
    if (temp != "/tmp") std::filesystem::remove_all(temp, ec);
    return code;
}

// The replay verifiers on their own, with the stand-in verifier: what a run is given and what it
// is kept from, the budget a replay's length earns it, the caps that end a runaway one, how
// strictly its answer is read, and how many run at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "StandInReplay.h"
#include "platform/io/Compression.h"
#include "server/ServerLog.h"
#include "server/VerifierPool.h"
#include "support/ServiceHarness.h"

namespace velk::test {
namespace {

using server::Verdict;
using Outcome = server::Verdict::Outcome;

// The comma operator runs SetQuiet while this file's globals are initialised, so the setting is in
// place before main starts the first test; the bool itself just gives the call somewhere to live.
const bool g_quiet = (server::ServerLog::SetQuiet(true), true);

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Most pool tests start from these settings and change a field or two before building a pool,
// since the pool takes them at construction. With no length to go by, a run is sized from the 5 s
// base; 40000 frames at 0.25 ms add 10 s and make it 15.
server::VerifierSettings StandIn(const std::string& tempRoot) {
    server::VerifierSettings s;
    s.program = VELK_VERIFIER_STANDIN;
    s.workers = 2;
    s.cpuSeconds = 5;
    s.cpuPerFrameMs = 0.25;  // a dear frame: short stand-in games stand for long ones
    // The int64_t makes the shift 64-bit, so a larger cap can be put here without overflowing int;
    // this one is 256 MiB, the figure the "hog" run is measured against.
    s.memoryBytes = int64_t{256} << 20;
    s.wallSeconds = 10;
    s.tempRoot = tempRoot;
    return s;
}

// Reads steady_clock, so a change of the system time during a run cannot bend the lower and upper
// time bounds the tests check.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The outcome needs both halves to agree: a verified object with exit 0, or a refusal with exit 3.
// A well-formed answer with the other's code is Failed, and so is a missing, extra or wrongly
// typed field, a second object or a leading blank line, while a missing final newline is accepted.
// The score 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer, and must fail and
// not wrap to -1.
TEST(VerifierAnswer, OnlyTheContractsTwoShapesWithTheirExitCodesAreVerdicts) {
    struct Case {
        const char* output;
        int exit;
        Outcome outcome;
    };
    const Case cases[] = {
        {"{\"verified\":true,\"score\":1234,\"turns\":20}\n", 0, Outcome::Verified},
        {"{\"verified\":true,\"score\":0,\"turns\":0}", 0, Outcome::Verified},
        {"{\"verified\":false,\"reason\":\"the game does not end\"}\n", 3, Outcome::Refused},
        {"{\"verified\":true,\"score\":1234,\"turns\":20}\n", 3, Outcome::Failed},
        {"{\"verified\":false,\"reason\":\"x\"}\n", 0, Outcome::Failed},
        {"{\"verified\":false,\"reason\":\"x\"}\n", 2, Outcome::Failed},
        {"{\"verified\":true,\"score\":1,\"turns\":1}\n{\"verified\":true,\"score\":1,\"turns\":1}\n", 0,
         Outcome::Failed},
        {"\n{\"verified\":true,\"score\":1,\"turns\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":true,\"score\":1,\"turns\":1,\"bonus\":5}\n", 0, Outcome::Failed},
        {"{\"verified\":true,\"score\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":true,\"score\":-1,\"turns\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":true,\"score\":1.5,\"turns\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":true,\"score\":\"1\",\"turns\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":true,\"score\":18446744073709551615,\"turns\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":1,\"score\":1,\"turns\":1}\n", 0, Outcome::Failed},
        {"{\"verified\":false,\"reason\":7}\n", 3, Outcome::Failed},
        {"{\"verified\":false,\"reason\":\"old\",\"otherVersion\":true}\n", 3, Outcome::Refused},
        {"{\"verified\":false,\"reason\":\"old\",\"otherVersion\":1}\n", 3, Outcome::Failed},
        {"{\"verified\":true,\"score\":1,\"turns\":1,\"otherVersion\":true}\n", 0, Outcome::Failed},
        {"{\"verified\":false}\n", 3, Outcome::Failed},
        {"[true]\n", 0, Outcome::Failed},
        {"verified\n", 0, Outcome::Failed},
        {"", 0, Outcome::Failed},
        {"", 3, Outcome::Failed},
    };
    for (const Case& c : cases) {
        const Verdict v = server::ParseVerdict(c.output, c.exit);
        // The loop has no trace of its own, so the message carries the output and exit code that
        // identify the failing row.
        EXPECT_EQ(v.outcome, c.outcome) << c.output << " exit " << c.exit;
    }
    // The table checks outcomes alone; these calls check that the fields are carried over too, and
    // that otherVersion stays false when a refusal leaves it out.
    const Verdict ok = server::ParseVerdict("{\"verified\":true,\"score\":1234,\"turns\":20}\n", 0);
    EXPECT_EQ(ok.score, 1234);
    EXPECT_EQ(ok.turns, 20);
    EXPECT_EQ(server::ParseVerdict("{\"verified\":false,\"reason\":\"late\"}", 3).reason, "late");
    EXPECT_FALSE(server::ParseVerdict("{\"verified\":false,\"reason\":\"late\"}", 3).otherVersion);
    EXPECT_TRUE(server::ParseVerdict("{\"verified\":false,\"reason\":\"old\",\"otherVersion\":true}", 3).otherVersion);
    EXPECT_LE(server::ParseVerdict("{\"verified\":false,\"reason\":\"" + std::string(5000, 'r') + "\"}", 3)
                  .reason.size(),
              200u)
        << "a reason is cut before it reaches a client";
}

// Builds a replay file: the eight bytes VELKRPLY, one format byte, then the deflated text. The
// format is appended as a raw byte of value 1, not the digit '1'. The std::string around the
// literal matters: a bare literal plus a char would be pointer arithmetic.
std::vector<uint8_t> ReplayFile(const std::string& text, char format = 1) {
    return Bytes(std::string("VELKRPLY") + format + Deflate(text));
}

// Writes two lowercase digits for each byte, high half first, so 0x5a becomes "5a". The budget
// test uses it to embed one whole replay file in the "setup resumes" line of another.
std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The rows follow one sum: base CPU seconds plus frames times the cost per frame, rounded up and
// capped by the ceiling, with a wall clock of twice that plus 10. So 3000 frames cost 0.75 s,
// giving 31 and 72. At 120000 frames the game's share equals the 30 s base and the run stays in
// the foreground; one frame more gives 61, 132 and the background. A replay whose length cannot be
// read gets the bare base, 30 and 70, and is not put in the background.
TEST(VerifierBudget, AReplaysGameLengthSizesItsRunAndALongGameGoesToTheBackground) {
    server::VerifierSettings s;  // 30 s and 600 s at most, here with 0.25 ms a frame
    s.cpuPerFrameMs = 0.25;
    const std::string seed = "0 setup version 1.0.0\n0 setup seed 7\n";
    std::vector<uint8_t> damaged = ReplayFile(seed + "0 setup game 0 240000\n");
    // XOR with a non-zero value is certain to change the byte, and the middle lies past the nine
    // header bytes, so the header still matches and it is the deflated stream that is broken.
    damaged[damaged.size() / 2] ^= 0x5a;
    struct Case {
        const char* what;
        std::vector<uint8_t> replay;
        std::optional<int64_t> frames;
        int cpu, wall;
        bool background;
    };
    // Lengths are end minus start, summed over a resumed game's parts: 100061 - 61 plus 20020 - 20
    // is 120000. If the earlier part cannot be read, the whole length is unknown; counting just
    // the later 20000 frames would have given 35 s of CPU where the row expects 30.
    const Case cases[] = {
        {"a short game", ReplayFile(seed + "0 setup game 600 3600\n10 down 1 2\n"), 3000, 31, 72, false},
        {"as long as the base allows", ReplayFile(seed + "0 setup game 0 120000\n"), 120000, 60, 130, false},
        {"a frame longer", ReplayFile(seed + "0 setup game 0 120001\n"), 120001, 61, 132, true},
        {"four times as long", ReplayFile(seed + "0 setup game 0 480000\n"), 480000, 150, 310, true},
        {"longer than the ceiling", ReplayFile(seed + "0 setup game 0 10000000\n"), 10000000, 600, 1210, true},
        {"in the stand-in's form", Bytes(ReplayOfFrames(480000, "play 1 1")), 480000, 150, 310, true},
        {"a resumed game: both parts", ReplayFile(seed + "0 setup resumes " + HexOf(ReplayFile(seed + "0 setup game 61 100061\n")) +
                                                   " 00000000000000ab\n0 setup game 20 20020\n"),
         120000, 60, 130, false},
        {"a resumed game whose earlier part is damaged",
         ReplayFile(seed + "0 setup resumes " + HexOf(damaged) + " 1\n0 setup game 0 20000\n"), std::nullopt, 30, 70, false},
        {"a resumed game whose earlier part is not hex", ReplayFile(seed + "0 setup resumes 5g 1\n0 setup game 0 20000\n"),
         std::nullopt, 30, 70, false},
        {"no game line", ReplayFile(seed + "10 down 1 2\n"), std::nullopt, 30, 70, false},
        {"its end before its start", ReplayFile("0 setup game 500 400\n"), std::nullopt, 30, 70, false},
        {"two game lines", ReplayFile("0 setup game 0 10\n0 setup game 0 480000\n"), std::nullopt, 30, 70, false},
        {"three frames", ReplayFile("0 setup game 0 10 480000\n"), std::nullopt, 30, 70, false},
        {"not whole frames", ReplayFile("0 setup game 0 4.8e5\n"), std::nullopt, 30, 70, false},
        {"a line at a later frame", ReplayFile("5 setup game 0 480000\n"), std::nullopt, 30, 70, false},
        {"plain text", Bytes("0 setup game 0 480000\n"), std::nullopt, 30, 70, false},
        {"another format", ReplayFile("0 setup game 0 480000\n", 2), std::nullopt, 30, 70, false},
        {"a damaged stream", damaged, std::nullopt, 30, 70, false},
        {"past 16 MiB inflated", ReplayFile("0 setup game 0 480000\n" + std::string(17 << 20, ' ')), std::nullopt,
         30, 70, false},
        {"nothing", {}, std::nullopt, 30, 70, false},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, since the replay bytes would say little in a
        // message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(server::ReplayGameFrames(c.replay), c.frames);
        const server::VerifierJob job = server::JobFor(s, c.replay);
        EXPECT_EQ(job.cpuSeconds, c.cpu);
        EXPECT_EQ(job.wallSeconds, c.wall);
        EXPECT_EQ(job.background, c.background);
    }
    // The operator's own settings: a per-frame cost, a ceiling, one wall clock for every run.
    s.cpuPerFrameMs = 1;
    s.cpuCeilingSeconds = 100;
    // A wall clock set here replaces the derived one, even when it is shorter than the CPU budget:
    // the run below gets 30 + 50 = 80 CPU seconds but 45 of wall clock, not 170.
    s.wallSeconds = 45;
    const server::VerifierJob job = server::JobFor(s, ReplayFile("0 setup game 0 50000\n"), server::TicketStart{9, 99, 3});
    EXPECT_EQ(job.cpuSeconds, 80);
    EXPECT_EQ(job.wallSeconds, 45);
    EXPECT_TRUE(job.background);
    ASSERT_TRUE(job.start.has_value());
    EXPECT_EQ(job.start->seed, 9u);
    // One million frames at 1 ms would come to 1030 s, so the ceiling of 100 decides.
    EXPECT_EQ(server::JobFor(s, ReplayFile("0 setup game 0 1000000\n")).cpuSeconds, 100);
}

TEST(VerifierPool, ARunIsGivenItsTicketsStartItsBudgetAndForALongGameTheLowestPriority) {
    TempFolder root;
    server::VerifierPool pool(StandIn(root.path()));
    server::VerifierJob job;
    // The seed is 2^53 - 1, large enough that a detour through a 32-bit integer would show in the
    // digits that come back.
    job.start = server::TicketStart{9007199254740991u, 99, 2047};
    job.cpuSeconds = 3;
    job.wallSeconds = 10;
    job.background = true;
    EXPECT_EQ(pool.Verify(Bytes("limits"), job).reason, "cpu=3 nice=19 ticket=9007199254740991/99/2047");
    // With neither a start nor the background flag, the run must report no ticket and keep this
    // process's own nice value, which getpriority reads because the tests may themselves run
    // niced.
    server::VerifierJob plain;
    plain.cpuSeconds = 4;
    plain.wallSeconds = 10;
    EXPECT_EQ(pool.Verify(Bytes("limits"), plain).reason,
              "cpu=4 nice=" + std::to_string(getpriority(PRIO_PROCESS, 0)) + " ticket=none");
    // A replay alone is sized by its length.
    EXPECT_EQ(pool.Verify(Bytes(ReplayOfFrames(40000, "limits"))).reason.substr(0, 6), "cpu=15");
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

TEST(VerifierPool, ARunGetsAFreshFolderAndNoStdinEnvironmentNetworkOrOtherFiles) {
    TempFolder root;
    // A listening socket the verifier could reach if it shared our network.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one at bind; getsockname
    // then reads it back into addr for the replay text.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // No accept is needed: the kernel completes connections into the backlog by itself, so a
    // verifier sharing this network would get through.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
    const int port = ntohs(addr.sin_port);
    // Set in this process before the run starts, so a child that simply inherited the environment
    // would carry both variables.
    setenv("VELK_SERVICE_URL", "http://127.0.0.1:9", 1);
    setenv("https_proxy", "http://127.0.0.1:9", 1);

    server::VerifierPool pool(StandIn(root.path()));
    const Verdict v = pool.Verify(Bytes("probe " + std::to_string(port)));
    // The clean-up comes before the first ASSERT, which returns from the test on failure and would
    // otherwise leave the variables to later tests and the socket open.
    unsetenv("VELK_SERVICE_URL");
    unsetenv("https_proxy");
    close(listener);
    ASSERT_EQ(v.outcome, Outcome::Refused) << v.reason;
    for (const char* word : {"stdin=empty", "env=clean", "data=writable", "cwd=parent", "fds=0"}) {
        EXPECT_NE(v.reason.find(word), std::string::npos) << word << " in " << v.reason;
    }
    // Whether a network namespace can be had depends on the kernel and its settings, so the pool
    // is asked, and the check is skipped with a printed note where there is none.
    if (pool.networkIsolated()) {
        EXPECT_NE(v.reason.find("net=none"), std::string::npos) << v.reason;
    } else {
        std::printf("this kernel gives no network namespace: the network check is skipped (%s)\n",
                    v.reason.c_str());
    }
    EXPECT_TRUE(std::filesystem::is_empty(root.path())) << "the run's folder is removed afterwards";
}

// Each of three replays runs into a different cap: "spin" the CPU limit, "hog" the address space
// and "sleep" the wall clock. All of them must end as Refused, not Failed, with a reason that
// tells the caps apart.
TEST(VerifierPool, CapsEndARunawayVerifierAndSayWhich) {
    TempFolder root;
    // The wall clock far beyond the CPU limit: on a loaded machine a second of CPU can take many
    // seconds to get, and the verdict must still name the CPU limit.
    server::VerifierSettings s = StandIn(root.path());
    s.cpuSeconds = 1;
    s.wallSeconds = 120;
    server::VerifierPool pool(s);

    const Verdict spin = pool.Verify(Bytes("spin"));
    EXPECT_EQ(spin.outcome, Outcome::Refused);
    EXPECT_NE(spin.reason.find("CPU"), std::string::npos) << "the CPU limit, not the wall clock, ended it: "
                                                           << spin.reason;

    const Verdict hog = pool.Verify(Bytes("hog"));
    ASSERT_EQ(hog.outcome, Outcome::Refused) << hog.reason;
    // The number after this word is how far the hog got before it was stopped. The check for npos
    // must come first: npos + 6 wraps round to 5, and stoll would then read from the wrong place.
    const size_t at = hog.reason.find("after ");
    ASSERT_NE(at, std::string::npos) << hog.reason;
    EXPECT_LT(std::stoll(hog.reason.substr(at + 6)), 256)
        << "the address-space cap stopped it: " << hog.reason;

    // A run that sleeps spends no CPU: only the wall clock ends it.
    s.wallSeconds = 2;
    server::VerifierPool sleepy(s);
    const auto start = std::chrono::steady_clock::now();
    const Verdict sleeper = sleepy.Verify(Bytes("sleep"));
    EXPECT_EQ(sleeper.outcome, Outcome::Refused);
    EXPECT_NE(sleeper.reason.find("within 2 s"), std::string::npos) << sleeper.reason;
    // The bound sits a little under the 2 s limit to leave room for timer rounding, while still
    // catching a run that ended early for another reason.
    EXPECT_GE(SecondsSince(start), 1.9) << "not before its time";
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

// Refused is a verdict on the replay, Failed says that no verdict was reached. An answer that
// breaks the contract and a program that cannot be started both belong to the second, so a fault
// on the verifier's side does not count against the replay.
TEST(VerifierPool, AnAnswerOutsideTheContractOrNoProgramIsAFailureNotARefusal) {
    TempFolder root;
    server::VerifierPool pool(StandIn(root.path()));
    EXPECT_EQ(pool.Verify(Bytes("play 1200 20")).outcome, Outcome::Verified);
    EXPECT_EQ(pool.Verify(Bytes("refuse the seed is not one of ours")).reason, "the seed is not one of ours");
    EXPECT_EQ(pool.Verify(Bytes("chatter")).outcome, Outcome::Failed);
    EXPECT_EQ(pool.Verify(Bytes("lie")).outcome, Outcome::Failed);

    server::VerifierSettings missing = StandIn(root.path());
    // The pool is still built with a program that does not exist; the fault shows in the run's
    // outcome, and the run must leave no folder behind either.
    missing.program = root / "no-such-verifier";
    EXPECT_EQ(server::VerifierPool(missing).Verify(Bytes("play 1 1")).outcome, Outcome::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

// Gate files make the order certain without guessed delays: a "wait" run announces itself with a
// ".started" file and finishes once its own gate exists. Two such runs fill the pool, one gate is
// opened to free a place, and the other stays shut so that its run is still going when Cancel
// comes.
TEST(VerifierPool, NoMoreRunAtOnceThanItHasVerifiersAndCancelEndsThemAll) {
    TempFolder root;
    server::VerifierSettings s = StandIn(root.path());  // two verifiers
    s.wallSeconds = 120;  // so only the cancel can end the second run soon
    server::VerifierPool pool(s);
    const std::string gate = root / "gate";
    const std::string gateFolder = root / "gates";
    std::filesystem::create_directory(gateFolder);
    auto held = [&](int i) {
        // launch::async is needed, as a deferred call would not start until get() and neither
        // verifier would ever be busy. Verify blocks its caller, hence a thread for each run.
        return std::async(std::launch::async, [&pool, gateFolder, i] {
            return pool.Verify(Bytes("wait " + gateFolder + "/g" + std::to_string(i) + " 10 1"));
        });
    };
    // The futures are declared after the pool on purpose: a future from std::async waits for its
    // thread when destroyed, and locals go in reverse order, so the pool outlives the runs that
    // refer to it.
    auto first = held(1), second = held(2);
    // Waits for both runs to have started, 500 steps of 10 ms or about 5 s at most; without it
    // TryVerify could find a place still free.
    for (int i = 0; i < 500 && !(std::filesystem::exists(gateFolder + "/g1.started") &&
                                 std::filesystem::exists(gateFolder + "/g2.started"));
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(pool.TryVerify(Bytes("play 1 1")).has_value()) << "both verifiers are busy";
    std::ofstream(gateFolder + "/g1") << "open";
    // get() returns after Verify has, so the place must already be given back by then, or the
    // TryVerify that follows would find the pool full.
    EXPECT_EQ(first.get().outcome, Outcome::Verified);
    auto third = pool.TryVerify(Bytes("play 7 1"));
    ASSERT_TRUE(third.has_value()) << "one is free again";
    EXPECT_EQ(third->score, 7);

    const auto start = std::chrono::steady_clock::now();
    pool.Cancel();
    EXPECT_EQ(second.get().outcome, Outcome::Failed) << "a cancelled run is no verdict on its replay";
    // The limit is generous for a loaded machine yet far below the 120 s wall clock, so the two
    // ways of ending cannot be confused.
    EXPECT_LT(SecondsSince(start), 20.0) << "ended by the cancel, not by the wall clock";
    EXPECT_EQ(pool.Verify(Bytes("play 1 1")).outcome, Outcome::Failed) << "and none starts after";
    // The gates live inside the root, so they have to go before the check that the runs left
    // nothing there.
    std::filesystem::remove_all(gateFolder);
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

// A pool sweeps the folders of runs whose server died: old, unlocked, ours. A folder whose server
// still holds its lock, one just made, and anything not named as a run's stay.
TEST(VerifierPool, AtStartItRemovesOnlyTheFoldersOfRunsWhoseServerDied) {
    TempFolder root;
    auto make = [&](const std::string& name, bool old) {
        const std::string path = root / name;
        std::filesystem::create_directories(path + "/data");
        std::ofstream(path + "/replay.bin") << "play 1 1";
        // The time is set back by a minute as the last step, because creating data and replay.bin
        // inside the folder renews its modification time.
        if (old) {
            const timeval then[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
            EXPECT_EQ(utimes(path.c_str(), then), 0);
        }
        return path;
    };
    // Each of the other three differs from this one in a single respect: live is locked, fresh is
    // new, and other has a name that parts from "velk-verify-" at the y.
    const std::string dead = make("velk-verify-dead01", true);
    const std::string live = make("velk-verify-live01", true);
    const std::string fresh = make("velk-verify-new001", false);
    const std::string other = make("velk-verified-not", true);
    // An flock belongs to the open file description, so this lock also stands against a separate
    // open of the folder within the same process, which lets the test play the other server.
    const int lock = open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    // Building the pool is what sweeps the root, with no run needed, so the folders and the lock
    // must all be in place before this line.
    server::VerifierPool pool(StandIn(root.path()));
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live + "/replay.bin")) << "its server still runs it";
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "another server may not have locked it yet";
    EXPECT_TRUE(std::filesystem::exists(other));
    close(lock);
}

}  // namespace
}  // namespace velk::test

// velk-server's command line: the verifiers' budget flags, and those for boards, quotas, tokens,
// link codes and the shared queue, reach their settings; a value that cannot be one stops the
// server before it starts.
#include <gtest/gtest.h>

#include "server/ServerOptions.h"

namespace velk::test {
namespace {

// The parser wants a C style argv, so the strings are copied in and pointed at. The result is
// empty when the command line is refused, with the reason in `error`; the help flag is required by
// the call but not passed on.
std::optional<server::ServerOptions> Parse(std::vector<std::string> args, std::string* error) {
    args.insert(args.begin(), "velk-server");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bool help = false;
    return server::ParseServerOptions(static_cast<int>(argv.size()), argv.data(), error, &help);
}

TEST(ServerOptions, TheVerifiersBudgetFlagsSetItsSettings) {
    std::string error;
    auto defaults = Parse({}, &error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->verifier.cpuSeconds, 30);
    EXPECT_EQ(defaults->verifier.cpuPerFrameMs, 0.06);
    EXPECT_EQ(defaults->verifier.cpuCeilingSeconds, 600);
    EXPECT_EQ(defaults->verifier.wallSeconds, 0) << "the wall clock follows each run's budget";

    // The ceiling has to stay above the base budget, as 900 is above 20 here; the refused rows
    // below try the opposite.
    auto set = Parse({"--verifier-cpu", "20", "--verifier-cpu-per-frame-ms", "0.5", "--verifier-cpu-ceiling", "900",
                      "--verifier-timeout", "99"},
                     &error);
    ASSERT_TRUE(set) << error;
    EXPECT_EQ(set->verifier.cpuSeconds, 20);
    // 0.5, like the 0.0 and 2.0 below, has an exact binary form, so comparing for equality is
    // sound.
    EXPECT_EQ(set->verifier.cpuPerFrameMs, 0.5);
    EXPECT_EQ(set->verifier.cpuCeilingSeconds, 900);
    EXPECT_EQ(set->verifier.wallSeconds, 99);
    // Zero is a valid value: the lower bound is inclusive, and only negative numbers are refused.
    EXPECT_EQ(Parse({"--verifier-cpu-per-frame-ms", "0"}, &error)->verifier.cpuPerFrameMs, 0.0);
    EXPECT_EQ(Parse({"--verifier-cpu-per-frame-ms", "2"}, &error)->verifier.cpuPerFrameMs, 2.0);

    // Some rows are wrong only against a default: a ceiling of 20 is below the default budget of
    // 30 seconds, and a budget of 700 is above the default ceiling of 600. 1e3 and nan are refused
    // although strtod would read both, so only plain decimal notation passes.
    const std::vector<std::vector<std::string>> bad = {
        {"--verifier-cpu-per-frame-ms", "-1"},   {"--verifier-cpu-per-frame-ms", "abc"},
        {"--verifier-cpu-per-frame-ms", "1e3"},  {"--verifier-cpu-per-frame-ms", "0.2.5"},
        {"--verifier-cpu-per-frame-ms", ""},     {"--verifier-cpu-per-frame-ms", "."},
        {"--verifier-cpu-per-frame-ms", "1001"}, {"--verifier-cpu-per-frame-ms", "nan"},
        {"--verifier-cpu-per-frame-ms"},         {"--verifier-cpu-ceiling", "0"},
        {"--verifier-cpu-ceiling", "x"},         {"--verifier-cpu-ceiling", "20"},
        {"--verifier-cpu", "700"},
    };
    for (const auto& args : bad) {
        // `error` is shared by the rows, so it is emptied first; otherwise an old message would
        // pass for a new one.
        error.clear();
        EXPECT_FALSE(Parse(args, &error).has_value()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty());
    }
    const std::string usage = server::ServerUsage();
    // The space after --verifier-cpu matters: without it the search would also match
    // --verifier-cpu-per-frame-ms, and the shorter flag could vanish from the usage text
    // unnoticed.
    for (const char* flag : {"--verifier-cpu ", "--verifier-cpu-per-frame-ms", "--verifier-cpu-ceiling",
                             "--verifier-timeout"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
}

TEST(ServerOptions, TheFrontsFlagsAndTrustedProxies) {
    std::string error;
    auto defaults = Parse({}, &error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_TRUE(defaults->trustedProxies.empty()) << "no proxy is trusted unless named";
    // One --trusted-proxy takes the arguments up to the next flag and splits each at its commas,
    // and a second one adds to the list. Two arguments give three entries here, and the last flag
    // gives the fourth.
    auto set = Parse({"--trusted-proxy", "10.0.0.0/8", "::1,192.168.0.1", "--keep-alive", "7",
                      "--connections-per-address", "3", "--max-connections", "99", "--drain-seconds", "0",
                      "--trusted-proxy", "fd00::/8"},
                     &error);
    ASSERT_TRUE(set) << error;
    // Entries keep the order of the command line and the form they were written in: ::1 gains no
    // prefix length.
    EXPECT_EQ(set->trustedProxies, (std::vector<std::string>{"10.0.0.0/8", "::1", "192.168.0.1", "fd00::/8"}));
    EXPECT_EQ(set->keepAliveSeconds, 7);
    EXPECT_EQ(set->connectionsPerAddress, 3);
    EXPECT_EQ(set->maxConnections, 99);
    // Zero is allowed for the drain, while a keep-alive of 0 is among the refused values below.
    EXPECT_EQ(set->drainSeconds, 0);
    // What an installed configuration says: a proxy on this machine, and only there.
    auto old = Parse({"--behind-proxy"}, &error);
    ASSERT_TRUE(old) << error;
    // The flag stands for the loopback ranges of both families: a whole /8 in IPv4, the single
    // address ::1 in IPv6.
    EXPECT_EQ(old->trustedProxies, (std::vector<std::string>{"127.0.0.0/8", "::1/128"}));

    // A flag is not swallowed as an address, an IPv4 prefix ends at 32 bits, a trailing comma
    // leaves an empty entry, and a host name is no address.
    const std::vector<std::vector<std::string>> bad = {
        {"--trusted-proxy"}, {"--trusted-proxy", "--quiet"}, {"--trusted-proxy", "10.0.0.0/33"},
        {"--trusted-proxy", "10.0.0.1,"}, {"--trusted-proxy", "proxy.example"}, {"--keep-alive", "0"},
        {"--connections-per-address", "x"}, {"--drain-seconds", "-1"}, {"--max-connections"},
    };
    for (const auto& args : bad) {
        error.clear();
        EXPECT_FALSE(Parse(args, &error).has_value()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

// Boards, quotas, tokens, link codes and the shared queue.
TEST(QuotaOptions, TheFlagsSetTheLimitsAndTheDefaultsHold) {
    std::string error;
    auto defaults = Parse({}, &error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->limits.boards, std::vector<std::string>{"velk_leaderboard_rank"}) << "the game's own board";
    EXPECT_EQ(defaults->limits.saves.maxNames, 8);
    // Kibibytes become bytes by the shift: 4096 << 10 is 4,194,304.
    EXPECT_EQ(defaults->limits.saves.maxBytes, int64_t{4096} << 10);
    EXPECT_EQ(defaults->limits.tokenLifetimeMs, int64_t{90} * 24 * 3600 * 1000);
    EXPECT_EQ(defaults->verifier.leaseSeconds, 60);
    EXPECT_EQ(defaults->verifier.queuePerPlayer, 4);

    auto set = Parse({"--board", "main", "--board", "velk_leaderboard_rank", "--save-names", "2", "--save-kib", "64",
                      "--token-days", "7", "--link-code-rate", "3", "--verifier-lease", "5",
                      "--verifier-queue-per-player", "1"},
                     &error);
    ASSERT_TRUE(set) << error;
    EXPECT_EQ(set->limits.boards, (std::vector<std::string>{"main", "velk_leaderboard_rank"}))
        << "named boards replace the default";
    EXPECT_EQ(set->limits.saves.maxNames, 2);
    EXPECT_EQ(set->limits.saves.maxBytes, 64 * 1024);
    // Seven days are 604,800,000 ms; the flag counts in days and the setting in milliseconds.
    EXPECT_EQ(set->limits.tokenLifetimeMs, int64_t{7} * 24 * 3600 * 1000);
    EXPECT_EQ(set->limits.linkCodeTriesPerSecond, 3);
    EXPECT_EQ(set->verifier.leaseSeconds, 5);
    EXPECT_EQ(set->verifier.queuePerPlayer, 1);

    // A board's name is a segment of the path /v1/leaderboards/{board}/scores, where a slash would
    // split it. The lease takes whole seconds from 1 up, so both 0 and 1.5 are refused.
    const std::vector<std::vector<std::string>> bad = {
        {"--board", "a/b"},       {"--board", ""},          {"--board", "main", "--board", "main"},
        {"--board", "a:b"},       {"--save-names", "0"},    {"--save-kib", "-1"},
        {"--token-days", "0"},    {"--verifier-lease", "0"}, {"--verifier-lease", "1.5"},
        {"--link-code-rate", "x"}, {"--board"},
    };
    for (const auto& args : bad) {
        // Declared inside the loop, so it starts empty for every row.
        std::string why;
        EXPECT_FALSE(Parse(args, &why)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace velk::test

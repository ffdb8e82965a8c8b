// velk-server's flags for boards, quotas, tokens, link codes and the shared queue reach the API's
// limits and the verifiers' settings; a value that cannot be one stops the server before it starts.
#include <gtest/gtest.h>

#include "server/ServerOptions.h"

namespace velk::test {
namespace {

// Takes `args` by value so that argv can point at writable strings that live through the call. The
// program name goes in before the pointers are taken, since an insertion afterwards could move the
// strings they point to.
std::optional<server::ServerOptions> Parse(std::vector<std::string> args, std::string* error) {
    args.insert(args.begin(), "velk-server");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bool help = false;
    return server::ParseServerOptions(static_cast<int>(argv.size()), argv.data(), error, &help);
}

TEST(QuotaOptions, TheFlagsSetTheLimitsAndTheDefaultsHold) {
    std::string error;
    auto defaults = Parse({}, &error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->limits.boards, std::vector<std::string>{"velk_leaderboard_rank"}) << "the game's own board";
    EXPECT_EQ(defaults->limits.saves.maxNames, 8);
    EXPECT_EQ(defaults->limits.saves.maxBytes, int64_t{4096} << 10);
    // 90 days are 7,776,000,000 ms, more than 32 bits hold, so the product starts as int64_t.
    EXPECT_EQ(defaults->limits.tokenLifetimeMs, int64_t{90} * 24 * 3600 * 1000);
    EXPECT_EQ(defaults->verifier.leaseSeconds, 60);
    EXPECT_EQ(defaults->verifier.queuePerPlayer, 4);

    auto set = Parse({"--board", "main", "--board", "velk_leaderboard_rank", "--save-names", "2", "--save-kib", "64",
                      "--token-days", "7", "--link-code-rate", "3", "--verifier-lease", "5",
                      "--verifier-queue-per-player", "1"},
                     &error);
    ASSERT_TRUE(set) << error;
    // The default board is in this list because the command line names it, and the order is the
    // order of the flags.
    EXPECT_EQ(set->limits.boards, (std::vector<std::string>{"main", "velk_leaderboard_rank"}))
        << "named boards replace the default";
    EXPECT_EQ(set->limits.saves.maxNames, 2);
    EXPECT_EQ(set->limits.saves.maxBytes, 64 * 1024);
    EXPECT_EQ(set->limits.tokenLifetimeMs, int64_t{7} * 24 * 3600 * 1000);
    EXPECT_EQ(set->limits.linkCodeTriesPerSecond, 3);
    EXPECT_EQ(set->verifier.leaseSeconds, 5);
    EXPECT_EQ(set->verifier.queuePerPlayer, 1);

    // Each row is a whole command line: the one that names main twice tests a duplicate, and the
    // bare --board tests a flag at the end with no value after it.
    const std::vector<std::vector<std::string>> bad = {
        {"--board", "a/b"},       {"--board", ""},          {"--board", "main", "--board", "main"},
        {"--board", "a:b"},       {"--save-names", "0"},    {"--save-kib", "-1"},
        {"--token-days", "0"},    {"--verifier-lease", "0"}, {"--verifier-lease", "1.5"},
        {"--link-code-rate", "x"}, {"--board"},
    };
    for (const auto& args : bad) {
        // A fresh string for each row, so a reason left by an earlier row cannot satisfy the check
        // below.
        std::string why;
        EXPECT_FALSE(Parse(args, &why)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace velk::test

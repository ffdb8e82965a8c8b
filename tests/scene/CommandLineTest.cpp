// The executable's own words: --version, --help, and a usage with exit code 2 for a bad flag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HeadlessApp.h"
#include "app/Options.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

struct ProcessRun {
    int code;
    std::string out, err;
};

ProcessRun RunVelk(const std::string& args) {
    const std::string dir = test::TempDataDir("cli");
    std::string cmd = VELK_BINARY;
    for (const std::string& part : {std::string(" "), args, std::string(" >"), dir,
                                    std::string("/out.txt 2>"), dir, std::string("/err.txt")}) {
        cmd += part;
    }
    const int rc = std::system(cmd.c_str());
    return {WEXITSTATUS(rc), ReadFileText(dir + "/out.txt").value_or(""),
            ReadFileText(dir + "/err.txt").value_or("")};
}

TEST(CommandLine, VersionHelpAndBadFlagsAnswerWithoutStarting) {
    const ProcessRun version = RunVelk("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("velk ") + VELK_VERSION + "\n");

    const ProcessRun help = RunVelk("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* word : {"usage: velk", "--assets DIR", "--version", "Space or Enter fires", "Gamepad"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }

    struct Bad {
        const char* args;
        const char* says;
    } cases[] = {{"--no-such-flag", "unknown option '--no-such-flag'"},
                 {"--seed", "--seed needs a value"},
                 {"--size 10x10", "--size takes WIDTHxHEIGHT"}};
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.args);
        const ProcessRun r = RunVelk(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: velk"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// The bot's look-ahead options: what each good line sets, and the words of each refusal.
TEST(CommandLine, AutoplayLookaheadOptionsAreCheckedAsTheyParse) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: the line is good
        int lookahead = 0, jobs = 0, until = -1;
        long games = -1;
    } cases[] = {
        {{"--headless", "--autoplay-lookahead", "8"}, "", 8},
        {{"--headless", "--autoplay-lookahead", "3", "--autoplay-jobs", "2", "--autoplay-until", "100",
          "--autoplay-games", "1"},
         "", 3, 2, 100, 1},
        {{"--headless", "--autoplay-lookahead", "1", "--autoplay-until", "0"}, "", 1, 0, 0},
        {{"--headless", "--autoplay", "--autoplay-games", "2"}, "", 0, 0, -1, 2},
        {{"--autoplay-lookahead", "8"}, "--autoplay-lookahead runs only with --headless"},
        {{"--headless", "--autoplay-lookahead", "0"}, "--autoplay-lookahead takes a whole number from 1 to 256, not '0'"},
        {{"--headless", "--autoplay-lookahead", "257"}, "not '257'"},
        {{"--headless", "--autoplay-lookahead", "-3"}, "not '-3'"},
        {{"--headless", "--autoplay-lookahead", "4x"}, "not '4x'"},
        {{"--headless", "--autoplay-lookahead"}, "--autoplay-lookahead needs a value"},
        {{"--headless", "--autoplay-lookahead", "--autoplay"}, "needs a value, not the option '--autoplay'"},
        {{"--headless", "--autoplay-lookahead", "4", "--autoplay-jobs", "0"}, "--autoplay-jobs takes a whole number from 1"},
        {{"--headless", "--autoplay-lookahead", "4", "--autoplay-until", "-1"}, "--autoplay-until takes a whole number from 0"},
        {{"--headless", "--autoplay", "--autoplay-games", "0"}, "--autoplay-games takes a whole number from 1"},
        {{"--headless", "--autoplay", "--autoplay-jobs", "4"}, "--autoplay-jobs goes with --autoplay-lookahead N"},
        {{"--headless", "--autoplay", "--autoplay-until", "50"}, "--autoplay-until goes with --autoplay-lookahead N"},
        {{"--headless", "--autoplay-games", "1"}, "--autoplay-games goes with --autoplay or --autoplay-lookahead N"},
        {{"--headless", "--autoplay-lookahead", "4", "--replay", "game.velkreplay"}, "a replay is played alone"},
        {{"--headless", "--autoplay-lookahead", "4", "--verify-replay", "game.velkreplay", "--data-dir", "d"},
         "a replay is played alone"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const OptionsResult r = ParseOptions(c.args);
        if (*c.error) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            continue;
        }
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.autoplayLookahead, c.lookahead);
        EXPECT_EQ(r.options.autoplayJobs, c.jobs);
        EXPECT_EQ(r.options.autoplayUntil, c.until);
        EXPECT_EQ(r.options.autoplayGames, c.games);
        EXPECT_TRUE(r.options.autoplay) << "looking ahead is the bot's";
    }
    // And the executable refuses a window's look-ahead the way it refuses every bad line.
    const ProcessRun windowed = RunVelk("--autoplay-lookahead 4");
    EXPECT_EQ(windowed.code, 2);
    EXPECT_NE(windowed.err.find("--autoplay-lookahead runs only with --headless"), std::string::npos) << windowed.err;
}

}  // namespace
}  // namespace velk

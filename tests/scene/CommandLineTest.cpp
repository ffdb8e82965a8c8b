// The executable's own words: --version, --help, and a usage with exit code 2 for a bad flag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HeadlessApp.h"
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

}  // namespace
}  // namespace velk

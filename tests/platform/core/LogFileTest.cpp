// The log file: rotated whenever it passes its limit, not only at launch, and never through a link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Points the global log at a file in a new temporary directory, writes to it and then examines
// what is on disk. SetUp and TearDown also change the stderr level and put it back, and the
// directory is removed with all it holds.
class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velk-log-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own writable
        // buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        SetLogStderrLevel(LogLevel::Error);
    }
    void TearDown() override {
        SetLogFile("");
        SetLogStderrLevel(LogLevel::Info);
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(LogFileTest, ALogPastItsLimitRotatesWhileTheGameRuns) {
    const fs::path log = root / "velk.log";
    SetLogFile(log.string(), 4096);
    const std::string line(100, 'x');
    // Some 20,000 bytes against a limit of 4096, so the file must rotate several times within one
    // run.
    for (int i = 0; i < 200; ++i) LogInfo(line + std::to_string(i));
    LogInfo("the last line");
    SetLogFile("");
    ASSERT_TRUE(fs::exists(root / "velk.log.1"));
    // The spare 200 bytes leave room for one line that carries a file past its limit.
    EXPECT_LE(fs::file_size(log), 4096u + 200u);
    EXPECT_LE(fs::file_size(root / "velk.log.1"), 4096u + 200u);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("the last line"), std::string::npos);
}

TEST_F(LogFileTest, ALinkInPlaceOfTheLogIsNotWrittenThrough) {
    const fs::path target = root / "precious";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, root / "velk.log");
    SetLogFile((root / "velk.log").string(), 4096);
    LogInfo("must not land in the target");
    SetLogFile("");
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing the whole text catches a target that was emptied as well as one that was appended
    // to.
    EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace velk

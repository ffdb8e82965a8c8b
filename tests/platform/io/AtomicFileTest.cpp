// Whole-file writes that replace the old file in one step, and reads that fail as values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/io/AtomicFile.h"
#include "support/TempFiles.h"

namespace velk {
namespace {

// Checks that a whole-file write either replaces the target completely or leaves it as it was, and
// that reads report failure through an empty result. Each test works in its own temporary folder,
// named after the process and the test, which is emptied before and removed after. Writes go
// through WriteFileAtomic and are judged by reading the file back or listing the folder.
class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("velk-atomic-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

TEST_F(AtomicFileTest, WritesAndReadsBackEveryByte) {
    // The pattern i * 7 + 3 runs through all 256 byte values, because 7 is odd, and 70000 bytes go
    // past 64 KiB.
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    bytes[10] = 0;  // zeros are data, not ends
    const std::string path = PathOf("Data.bin");
    ASSERT_TRUE(WriteFileAtomic(path, bytes));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadFileBytes(path), bytes);

    ASSERT_TRUE(WriteFileAtomic(path, std::string("short")));
    EXPECT_EQ(ReadFileText(path), "short") << "a shorter write leaves no tail of the old file";
    ASSERT_TRUE(WriteFileAtomic(path, std::vector<uint8_t>{}));
    // The result compares equal only if it holds a value, so a missing file would not pass as an
    // empty one.
    EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>{}) << "an empty file is empty, not missing";
}

TEST_F(AtomicFileTest, LeavesNoTemporaryFileBehind) {
    ASSERT_TRUE(WriteFileAtomic(PathOf("gamedata001.bin"), std::vector<uint8_t>(320, 1)));
    // The second write covers replacing an existing file, the first covers creating one.
    ASSERT_TRUE(WriteFileAtomic(PathOf("gamedata001.bin"), std::vector<uint8_t>(320, 2)));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"gamedata001.bin"});
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFile) {
    const std::string path = PathOf("Data.bin");
    ASSERT_TRUE(WriteFileAtomic(path, std::string("old")));
    {
        // A disk that takes no more bytes makes the write fail before the rename.
        test::WritesFail full;
        // The failure lasts only for this block, so the checks after it run with writes working
        // again.
        EXPECT_FALSE(WriteFileAtomic(path, std::string("new")));
    }
    EXPECT_EQ(ReadFileText(path), "old");
    EXPECT_FALSE(test::HasTempFileOf(path));

    // A missing parent folder is an error; the write does not create it.
    EXPECT_FALSE(WriteFileAtomic(PathOf("missing-folder/Data.bin"), std::string("x")));
    EXPECT_FALSE(FileExists(PathOf("missing-folder/Data.bin")));
}

// A look-ahead copy of the game shares the real game's folder: while writes are off, nothing
// there changes, whatever is written, and the writer still sees success so it carries on alike.
TEST_F(AtomicFileTest, WritesWhileDisabledLeaveTheFolderUntouched) {
    const std::string record = PathOf("Data.bin"), leftover = PathOf("gamedata001.bin.tmp-abcdef");
    ASSERT_TRUE(WriteFileAtomic(record, std::string("old")));
    ASSERT_TRUE(WriteFileAtomic(leftover, std::string("a killed write's")));
    auto listing = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.emplace_back(entry.path().filename(), ReadFileText(entry.path()).value_or("?"));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = listing();

    SetFileWritesDisabled(true);
    EXPECT_TRUE(FileWritesDisabled());
    EXPECT_TRUE(WriteFileAtomic(record, std::string("new")));
    EXPECT_TRUE(WriteFileAtomic(PathOf("replays/000001.velkreplay"), std::string("a replay")));
    EXPECT_TRUE(WriteFileAtomic(PathOf("gameservice.sqlite"), std::vector<uint8_t>(4096, 7)));
    EXPECT_EQ(RemoveLeftoverTempFiles(folder.string()), 0);
    const auto during = listing();
    SetFileWritesDisabled(false);
    EXPECT_EQ(during, before);

    // Switched back on, writes reach the disk again.
    EXPECT_FALSE(FileWritesDisabled());
    ASSERT_TRUE(WriteFileAtomic(record, std::string("new")));
    EXPECT_EQ(ReadFileText(record), "new");
    EXPECT_EQ(RemoveLeftoverTempFiles(folder.string()), 1);
}

TEST_F(AtomicFileTest, ReadsOfWhatIsNoFileFailAsValues) {
    EXPECT_FALSE(ReadFileBytes(PathOf("none.bin")).has_value());
    EXPECT_FALSE(ReadFileText(PathOf("none.bin")).has_value());
    EXPECT_FALSE(FileExists(PathOf("none.bin")));

    // A folder with the file's name: a stream-based read would throw here.
    std::filesystem::create_directory(PathOf("Data.bin"));
    EXPECT_FALSE(ReadFileBytes(PathOf("Data.bin")).has_value());
    EXPECT_FALSE(FileExists(PathOf("Data.bin")));

    // A FIFO must not block the reader.
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test. Mode 0600 lets the owner read it, so permissions are not the cause
    // of the refusal.
    EXPECT_FALSE(ReadFileBytes(fifo).has_value());
}

}  // namespace
}  // namespace velk

// The integer settings' file: its exact form, many keys, and files too large to read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/services/AppServices.h"
#include "platform/services/IntSettingsFile.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(IntSettingsFile, WritesKeysInOrderInTheFormOlderFilesHave) {
    IntSettingsMap values{{"b", -1}, {"a", 2147483647}, {"B", 0}};
    EXPECT_EQ(FormatIntSettings(values), "{\n  \"B\": 0,\n  \"a\": 2147483647,\n  \"b\": -1\n}\n");
    EXPECT_EQ(FormatIntSettings({}), "{}\n");
    IntSettingsReadResult back = ParseIntSettings(FormatIntSettings(values));
    ASSERT_TRUE(back.ok()) << back.problem;
    EXPECT_EQ(back.values, values);
}

TEST(IntSettingsFile, ManyKeysWriteAndReadBackInOnePass) {
    // Each key used to be looked up among all before it: this many took minutes to save.
    IntSettingsMap values;
    for (int i = 0; i < 50000; ++i) values.emplace("key" + std::to_string(i), i - 25000);
    const std::string text = FormatIntSettings(values);
    ASSERT_LE(text.size(), kMaxIntSettingsFileBytes);
    IntSettingsReadResult back = ParseIntSettings(text);
    ASSERT_TRUE(back.ok()) << back.problem;
    EXPECT_EQ(back.values, values);
}

TEST(IntSettingsFile, TextPastTheLimitIsRefusedUnparsed) {
    std::string text = "{\"a\": 1" + std::string(kMaxIntSettingsFileBytes, ' ') + "}";
    IntSettingsReadResult read = ParseIntSettings(text);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.problem.find("bytes"), std::string::npos) << read.problem;
    EXPECT_TRUE(read.values.empty());
}

TEST(IntSettingsFile, DeepNestingIsRefusedWhileParsing) {
    // The problem line shows the bad value: printing this one would take the stack.
    const std::string deep = "{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    ASSERT_LE(deep.size(), kMaxIntSettingsFileBytes);
    IntSettingsReadResult read = ParseIntSettings(deep);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.problem.find("nests deeper than 64 levels"), std::string::npos) << read.problem;
    IntSettingsReadResult shallow = ParseIntSettings("{\"a\": [[1]]}");
    EXPECT_NE(shallow.problem.find("not a 32-bit integer"), std::string::npos) << shallow.problem;
}

TEST(IntSettingsFile, AppRefusesAFileTooLargeWithOneLineAndKeepsItAside) {
    std::string pattern = (fs::temp_directory_path() / "velk-intsettings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "data");
    const std::string path = (root / "data" / "settings-int.json").string();
    {
        std::ofstream out(path);
        out << "{";
        for (int i = 0; i < 100000; ++i) out << (i ? ",\"k" : "\"k") << i << "\":1";
        out << "}";
    }
    const auto size = fs::file_size(path);
    ASSERT_GT(size, kMaxIntSettingsFileBytes);

    std::vector<std::string> lines;
    SetLogStderrLevel(LogLevel::Error);
    SetLogSink([&](LogLevel level, std::string_view text) {
        if (level != LogLevel::Info) lines.emplace_back(text);
    });
    {
        AppServicesConfig config;
        config.dataDir = (root / "data").string();
        config.language = "en";
        config.logToFile = false;
        AppServices services(config);
        EXPECT_FALSE(services.HasKey("k0"));
        services.SetInt("GamePlay", 1);
    }
    SetLogSink(nullptr);
    SetLogStderrLevel(LogLevel::Info);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(size) + " bytes"), std::string::npos) << lines[0];
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(root / "data")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("settings-int.json.damaged-", 0) == 0) keptAside = fs::file_size(entry.path()) == size;
    }
    EXPECT_TRUE(keptAside);
    EXPECT_EQ(ReadFileText(path).value_or(""), "{\n  \"GamePlay\": 1\n}\n");
    fs::remove_all(root);
}

}  // namespace
}  // namespace velk

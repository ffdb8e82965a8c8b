// settings.json against the table: bad, huge and wrongly typed files cost one log line and no default.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/Settings.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings::Reset();
        Settings::Define("ads.fill", "fail", Settings::OneOf({"ok", "fail"}));
        Settings::Define("ads.seconds", "5", Settings::IntRange(1, 120));
        Settings::Define("name", "player");
        SetLogStderrLevel(LogLevel::Error);
        SetLogSink([this](LogLevel level, std::string_view text) {
            if (level != LogLevel::Info) lines.emplace_back(text);
        });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        SetLogStderrLevel(LogLevel::Info);
        Settings::Reset();
    }
    std::vector<std::string> lines;
};

TEST_F(SettingsFileTest, EachBadFileCostsOneLineAndKeepsWhatIsGood) {
    struct Case {
        const char* name;
        std::string text;
        const char* fill;     // ads.fill after loading
        const char* seconds;  // ads.seconds after loading
        const char* inLine;   // part of the one line logged; null: nothing logged
    };
    std::string manyUnknown = "{";
    for (int i = 0; i < 20000; ++i) manyUnknown += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    manyUnknown += ", \"ads.fill\": \"ok\"}";
    // Under the size cap, and far deeper than any walk of the tree could go on the stack.
    const std::string deep = "{\"name\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    const Case cases[] = {
        {"good", R"({"ads.fill": "ok", "ads.seconds": 30, "name": "x"})", "ok", "30", nullptr},
        {"malformed", R"({"ads.fill": "ok")", "fail", "5", "not one JSON object"},
        {"not an object", "[1, 2, 3]", "fail", "5", "not one JSON object"},
        {"wrong types", R"({"ads.fill": [1], "ads.seconds": true, "name": null})", "fail", "5", "and 2 more"},
        {"bad value", R"({"ads.fill": "sometimes", "ads.seconds": 9})", "fail", "9", "bad value 'sometimes'"},
        {"number out of range", R"({"ads.seconds": 18446744073709551615})", "fail", "5", "18446744073709551615"},
        {"control bytes", "{\"ads.fill\": \"\\u001b[31mred\"}", "fail", "5", "\\x1b[31mred"},
        {"many unknown keys", manyUnknown, "ok", "5", "and 19999 more"},
        {"nested 200,000 deep", deep, "fail", "5", "nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        Settings::Set("ads.fill", "fail");
        Settings::Set("ads.seconds", "5");
        lines.clear();
        Settings::LoadText(c.text, "settings.json");
        EXPECT_EQ(Settings::Get("ads.fill"), c.fill);
        EXPECT_EQ(Settings::Get("ads.seconds"), c.seconds);
        if (!c.inLine) {
            EXPECT_TRUE(lines.empty()) << lines[0];
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.inLine), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
        EXPECT_LT(lines[0].size(), 400u);
    }
}

TEST_F(SettingsFileTest, FileTooLargeIsRefusedBeforeItIsRead) {
    std::string pattern = (fs::temp_directory_path() / "velk-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path path = fs::path(pattern) / "settings.json";
    {
        std::ofstream out(path);
        out << R"({"ads.fill": "ok", "name": ")" << std::string(Settings::kMaxFileBytes, 'x') << "\"}";
    }
    Settings::LoadFile(path.string());
    EXPECT_EQ(Settings::Get("ads.fill"), "fail");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(fs::file_size(path)) + " bytes"), std::string::npos) << lines[0];

    lines.clear();
    Settings::LoadFile((fs::path(pattern) / "absent.json").string());
    EXPECT_TRUE(lines.empty());
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace velk

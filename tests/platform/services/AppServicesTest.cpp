// App services: locale, data folder, stored ints, links, reachability, log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test and the log lines it produced; the settings the services read, as a
// game's table would define them.
class AppServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings::Reset();
        Settings::Define("app.dataFolder", "velk");
        Settings::Define("app.packageId", "com.velk.game");
        std::string pattern = (fs::temp_directory_path() / "velk-services-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        SetLogStderrLevel(LogLevel::Error);
        SetLogSink([this](LogLevel level, std::string_view text) {
            logs.push_back({level, std::string(text)});
        });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        SetLogStderrLevel(LogLevel::Info);
        SetLogFile("");
        fs::remove_all(root);
        Settings::Reset();
    }

    AppServicesConfig Config(const std::string& folder = "data") const {
        AppServicesConfig config;
        config.dataDir = (root / folder).string();
        config.language = "en";
        return config;
    }
    bool Logged(LogLevel level, const std::string& part) const {
        for (const auto& [l, text] : logs) {
            if (l == level && text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& prefix) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
        }
        return found;
    }

    fs::path root;
    std::vector<std::pair<LogLevel, std::string>> logs;
};

// Sets environment variables for one test and puts them back after it.
class ScopedEnv {
  public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(SystemLanguage, LocaleNamesGiveLanguageCodes) {
    struct Case {
        const char* locale;
        const char* code;
    };
    const Case cases[] = {
        {"ko_KR.UTF-8", "ko"},
        {"ko", "ko"},
        {"en_US.UTF-8", "en"},
        {"en_GB", "en"},
        {"zh_TW", "zh-Hant"},
        {"zh_TW.Big5", "zh-Hant"},
        {"zh_HK.UTF-8", "zh-Hant"},
        {"zh_MO", "zh-Hant"},
        {"zh_Hant", "zh-Hant"},
        {"zh-Hant-TW", "zh-Hant"},
        {"zh_CN.GBK", "zh-Hans"},
        {"zh_SG", "zh-Hans"},
        {"zh_Hans", "zh-Hans"},
        {"zh_Hans_HK", "zh-Hans"},
        {"zh", "zh"},
        {"zh.UTF-8", "zh"},
        {"zh_US", "zh"},
        {"pt_BR.UTF-8", "pt"},
        {"pt_PT", "pt"},
        {"ru_RU.KOI8-R", "ru"},
        {"tr_TR", "tr"},
        {"vi_VN", "vi"},
        {"de_DE@euro", "de"},
        {"sr_RS@latin", "sr"},
        {"KO_kr", "ko"},
        {"C", "en"},
        {"C.UTF-8", "en"},
        {"POSIX", "en"},
        {"", "en"},
        {"x", "en"},
        {"12_34", "en"},
        {"english_US", "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageCodeFromLocale(c.locale), c.code) << "locale '" << c.locale << "'";
    }
}

TEST(SystemLanguage, CodesMapToTheGamesLanguages) {
    struct Case {
        const char* code;
        SystemLanguage language;
    };
    const Case cases[] = {
        {"ko", SystemLanguage::Korean},
        {"en", SystemLanguage::English},
        {"zh-Hant", SystemLanguage::ChineseTraditional},
        {"zh-Hans", SystemLanguage::ChineseSimplified},
        {"zh", SystemLanguage::Chinese},
        {"ru", SystemLanguage::Russian},
        {"tr", SystemLanguage::Turkish},
        {"pt", SystemLanguage::Portuguese},
        {"vi", SystemLanguage::Vietnamese},
        {"de", SystemLanguage::Other},
        {"", SystemLanguage::Other},
        {"KO", SystemLanguage::Other},
        {"ko_KR", SystemLanguage::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemLanguageFromCode(c.code), c.language) << "code '" << c.code << "'";
    }
}

TEST(SystemLanguage, EnvironmentIsReadInPosixOrder) {
    ScopedEnv env;
    env.Set("LC_ALL", "ko_KR.UTF-8");
    env.Set("LC_MESSAGES", "ru_RU");
    env.Set("LANG", "zh_TW");
    EXPECT_EQ(LanguageCodeFromEnvironment(), "ko");
    env.Set("LC_ALL", "");  // set but empty counts as unset
    EXPECT_EQ(LanguageCodeFromEnvironment(), "ru");
    env.Set("LC_MESSAGES", nullptr);
    EXPECT_EQ(LanguageCodeFromEnvironment(), "zh-Hant");
    env.Set("LANG", nullptr);
    EXPECT_EQ(LanguageCodeFromEnvironment(), "en");
}

TEST_F(AppServicesTest, LanguageComesFromTheLocaleUnlessGivenOnTheCommandLine) {
    ScopedEnv env;
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "zh_CN.UTF-8");
    AppServicesConfig config = Config();
    config.language.clear();
    {
        AppServices services(config);
        EXPECT_EQ(services.SystemLanguageCode(), "zh-Hans");
        EXPECT_EQ(services.GetSystemLanguage(), SystemLanguage::ChineseSimplified);
    }
    config.language = "pt";
    AppServices services(config);
    EXPECT_EQ(services.SystemLanguageCode(), "pt");
    EXPECT_EQ(services.GetSystemLanguage(), SystemLanguage::Portuguese);
}

TEST(DataFolder, DefaultFollowsXdg) {
    EXPECT_EQ(DefaultDataFolder("/x/share", "/home/u", "velk"), "/x/share/velk");
    EXPECT_EQ(DefaultDataFolder("/x/share/", "/home/u", "velk"), "/x/share/velk");
    EXPECT_EQ(DefaultDataFolder("", "/home/u", "velk"), "/home/u/.local/share/velk");
    EXPECT_EQ(DefaultDataFolder("relative/share", "/home/u", "velk"), "/home/u/.local/share/velk");
    EXPECT_EQ(DefaultDataFolder("", "/home/u/", "velk"), "/home/u/.local/share/velk");
    EXPECT_EQ(DefaultDataFolder("", "", "velk"), "");
    // No name: no folder, rather than the share folder itself.
    EXPECT_EQ(DefaultDataFolder("/x/share", "/home/u", ""), "");
}

TEST_F(AppServicesTest, DefaultDataFolderIsCreatedWithItsParents) {
    ScopedEnv env;
    std::string xdg = (root / "deep" / "share").string();
    env.Set("XDG_DATA_HOME", xdg.c_str());
    AppServicesConfig config = Config();
    config.dataDir.clear();
    AppServices services(config);
    EXPECT_EQ(services.DataFolder(), xdg + "/velk");
    EXPECT_TRUE(services.DataFolderReady());
    EXPECT_TRUE(fs::is_directory(xdg + "/velk"));
}

TEST_F(AppServicesTest, DefaultDataFolderIsNamedByTheSetting) {
    ScopedEnv env;
    std::string xdg = (root / "share").string();
    env.Set("XDG_DATA_HOME", xdg.c_str());
    AppServicesConfig config = Config();
    config.dataDir.clear();
    ASSERT_TRUE(Settings::Set("app.dataFolder", "other"));
    {
        AppServices services(config);
        EXPECT_EQ(services.DataFolder(), xdg + "/other");
        EXPECT_TRUE(fs::is_directory(xdg + "/other"));
    }
    // A table without the setting: an error, and a folder in the working folder, not in the shared one.
    Settings::Reset();
    const fs::path workingFolder = fs::current_path();
    fs::current_path(root);
    {
        AppServices unnamed(config);
        EXPECT_EQ(unnamed.DataFolder(), "data");
        EXPECT_TRUE(unnamed.DataFolderReady());
    }
    fs::current_path(workingFolder);
    EXPECT_TRUE(Logged(LogLevel::Error, "app.dataFolder"));
    EXPECT_TRUE(fs::is_directory(root / "data"));
    EXPECT_EQ(std::vector<fs::path>{xdg + "/other"}, FilesIn(xdg, ""));
}

TEST_F(AppServicesTest, PackageIdFollowsTheSettingUntilOneIsGiven) {
    AppServices services(Config());
    EXPECT_EQ(services.PackageId(), "com.velk.game");
    // settings.json and --set are read after the services start.
    ASSERT_TRUE(Settings::Set("app.packageId", "com.example.later"));
    EXPECT_EQ(services.PackageId(), "com.example.later");
    services.SetPackageId("com.example.given");
    ASSERT_TRUE(Settings::Set("app.packageId", "com.example.ignored"));
    EXPECT_EQ(services.PackageId(), "com.example.given");
    Settings::Reset();
    EXPECT_EQ(AppServices(Config("x")).PackageId(), "");
}

TEST_F(AppServicesTest, DataDirOverrideIsCreatedAndHasNoTrailingSlash) {
    AppServicesConfig config = Config();
    config.dataDir = (root / "a" / "b").string() + "//";
    AppServices services(config);
    EXPECT_EQ(services.DataFolder(), (root / "a" / "b").string());
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
    // The record file the game writes lands inside it.
    EXPECT_TRUE(WriteFileAtomic(services.DataFolder() + "/Data.bin", std::string("x")));
    EXPECT_TRUE(fs::exists(root / "a" / "b" / "Data.bin"));
}

TEST_F(AppServicesTest, DataFolderThatIsAFileIsReportedNotReady) {
    std::ofstream(root / "taken") << "a file";
    AppServices services(Config("taken"));
    EXPECT_FALSE(services.DataFolderReady());
    EXPECT_TRUE(Logged(LogLevel::Error, (root / "taken").string()));
    EXPECT_EQ(services.GetInt("GamePlay", 7), 7);
}

TEST_F(AppServicesTest, LogFileIsWrittenInTheDataFolderAndRotatedWhenLarge) {
    fs::create_directories(root / "data");
    std::string big(1100 * 1024, 'x');
    std::ofstream(root / "data" / "velk.log") << big;
    {
        AppServices services(Config());
        LogInfo("marker line 42");
    }
    LogInfo("after the services are gone");
    std::string log = ReadFileText((root / "data" / "velk.log").string()).value_or("");
    EXPECT_NE(log.find("marker line 42"), std::string::npos);
    EXPECT_EQ(log.find("after the services are gone"), std::string::npos);
    EXPECT_LT(log.size(), 10000u);
    EXPECT_EQ(fs::file_size(root / "data" / "velk.log.1"), big.size());
}

TEST_F(AppServicesTest, IntSettingsSurviveARestartAndAreWrittenAtOnce) {
    AppServices first(Config());
    EXPECT_FALSE(first.HasKey("GamePlay"));
    EXPECT_EQ(first.GetInt("GamePlay"), 0);
    EXPECT_EQ(first.GetInt("GamePlay", 5), 5);
    first.SetInt("GamePlay", 2);
    first.SetInt("Min", INT_MIN);
    first.SetInt("Max", INT_MAX);
    first.SetInt("Gone", 1);
    first.DeleteKey("Gone");

    // Read while the first is still alive: nothing waits for a later Save().
    AppServices second(Config());
    EXPECT_TRUE(second.HasKey("GamePlay"));
    EXPECT_EQ(second.GetInt("GamePlay", 5), 2);
    EXPECT_EQ(second.GetInt("Min"), INT_MIN);
    EXPECT_EQ(second.GetInt("Max"), INT_MAX);
    EXPECT_FALSE(second.HasKey("Gone"));
    EXPECT_TRUE(FilesIn(root / "data", "settings-int.json.damaged").empty());
}

TEST_F(AppServicesTest, DamagedSettingsFileIsKeptAsideAndDefaultsUsed) {
    const char* damaged[] = {
        "",
        "{\"GamePlay\": 2",
        "not json",
        "[1, 2]",
        "{\"GamePlay\": 1.5}",
        "{\"GamePlay\": \"2\"}",
        "{\"GamePlay\": 3000000000}",
        "{\"GamePlay\": -3000000000}",
        "{\"GamePlay\": null}",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(std::string("settings file: ") + text);
        fs::remove_all(root / "data");
        fs::create_directories(root / "data");
        std::string path = (root / "data" / "settings-int.json").string();
        std::ofstream(path) << text;
        logs.clear();

        AppServices services(Config());
        EXPECT_FALSE(services.HasKey("GamePlay"));
        EXPECT_EQ(services.GetInt("GamePlay", 9), 9);
        EXPECT_TRUE(Logged(LogLevel::Error, path));

        std::vector<fs::path> aside = FilesIn(root / "data", "settings-int.json.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFileText(aside[0].string()).value_or("?"), text);
        EXPECT_FALSE(fs::exists(path));

        // The next write makes a good file again, and the damaged one is still there.
        services.SetInt("GamePlay", 1);
        AppServices again(Config());
        EXPECT_EQ(again.GetInt("GamePlay"), 1);
        EXPECT_EQ(FilesIn(root / "data", "settings-int.json.damaged-").size(), 1u);
    }
}

TEST_F(AppServicesTest, SecondDamagedFileDoesNotOverwriteTheFirstKeptAside) {
    fs::create_directories(root / "data");
    std::string path = (root / "data" / "settings-int.json").string();
    std::ofstream(path) << "first";
    { AppServices services(Config()); }
    std::ofstream(path) << "second";
    { AppServices services(Config()); }
    std::vector<fs::path> aside = FilesIn(root / "data", "settings-int.json.damaged-");
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& p : aside) texts.push_back(ReadFileText(p.string()).value_or(""));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AppServicesTest, LinksAreCheckedBeforeTheyAreOpened) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/page?x=1", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"market://details?id=com.velk.game", true},
        {"mailto:team@example.com", true},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {"intent://scan/#Intent;end", false},
        {"example.com", false},
        {"//example.com", false},
        {"-https://example.com", false},
        {"https:example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"market:details?id=x", false},
        {"mailto:", false},
        {"https://exa mple.com", false},
        {"https://example.com\n", false},
        {"https://example.com\r\nX: y", false},
        {"https://example.com/\ttab", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/\xc2\xa0nbsp", false},
        {"https://example.com/\xe2\x80\xa8sep", false},
        {"https://example.com/\xe3\x80\x80wide", false},
    };
    AppServices services(Config());
    services.SetOpensStoreLinks(true);  // as a phone would; the desktop's mapping is tested on its own
    std::vector<std::string> handed;
    services.SetLinkOpener([&](const std::string& url) { handed.push_back(url); });
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        logs.clear();
        EXPECT_EQ(services.OpenLink(c.url), c.allowed) << "link '" << c.url << "'";
        EXPECT_EQ(WhyLinkRefused(c.url).empty(), c.allowed) << "link '" << c.url << "'";
        if (c.allowed) {
            expected.push_back(c.url);
        } else {
            bool named = false;
            for (const auto& [level, text] : logs) {
                named = named || (level == LogLevel::Warning &&
                                  text.find("refused to open link") != std::string::npos);
            }
            EXPECT_TRUE(named) << "no refusal logged for '" << c.url << "'";
        }
    }
    EXPECT_EQ(services.OpenedLinks(), expected);
    EXPECT_EQ(handed, expected);
}

TEST_F(AppServicesTest, RefusedLinkIsNamedInTheLogWithControlCharactersEscaped) {
    AppServices services(Config());
    EXPECT_FALSE(services.OpenLink("ftp://host/file"));
    EXPECT_TRUE(Logged(LogLevel::Warning, "\"ftp://host/file\""));
    logs.clear();
    EXPECT_FALSE(services.OpenLink("https://x\n[error] forged"));
    EXPECT_TRUE(Logged(LogLevel::Warning, "https://x\\x0a[error] forged"));
    for (const auto& [level, text] : logs) EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(AppServicesTest, ReachabilityCanBeForced) {
    AppServicesConfig config = Config();
    config.reachability = Reachability::NotReachable;
    AppServices services(config);
    EXPECT_EQ(services.GetReachability(), Reachability::NotReachable);
    services.SetReachabilityOverride(Reachability::ViaCarrierData);
    EXPECT_EQ(services.GetReachability(), Reachability::ViaCarrierData);
    // Without the override the interfaces decide, as for any other instance.
    services.SetReachabilityOverride(std::nullopt);
    AppServices unforced(Config("other"));
    EXPECT_EQ(services.GetReachability(), unforced.GetReachability());
    EXPECT_NE(services.GetReachability(), Reachability::ViaCarrierData);
}

TEST_F(AppServicesTest, PlainStateAndTheCurrentInstance) {
    AppServicesConfig config = Config();
    config.packageId = "com.example.other";
    {
        AppServices services(config);
        EXPECT_EQ(services.GetPlatformKind(), PlatformKind::Desktop);
        EXPECT_EQ(services.PackageId(), "com.example.other");
        EXPECT_FALSE(services.QuitRequested());
        services.Quit();
        EXPECT_TRUE(services.QuitRequested());
        services.KeepScreenAwake(true);
        services.TargetFrameRate(60);
        EXPECT_TRUE(services.KeepScreenAwake());
        EXPECT_EQ(services.TargetFrameRate(), 60);

        AppServices::SetCurrent(&services);
        EXPECT_EQ(AppServices::Current(), &services);
    }
    // A destroyed instance is not left behind as the current one.
    EXPECT_EQ(AppServices::Current(), nullptr);
    EXPECT_EQ(AppServices(Config("x")).PackageId(), "com.velk.game");
}

}  // namespace
}  // namespace velk

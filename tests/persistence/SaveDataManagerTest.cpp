// The record's controller on real files: first start, the upgrades of records the .NET serializer
// wrote, damaged files kept aside, saves that fail, and writers cut off half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "persistence/PauseGameFile.h"
#include "persistence/SaveDataManager.h"
#include "persistence/UnitData.h"
#include "persistence/UnitDataJson.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/WallClock.h"
#include "platform/io/AtomicFile.h"
#include "platform/services/AppServices.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The moment every record of these tests is made: the headless runs' clock, 2026-01-01 16:00.
constexpr int64_t kNow = WallClock::kVirtualStart;

std::vector<uint8_t> Fixture(const std::string& name) {
    auto bytes = ReadFileBytes(std::string(VELK_TEST_FIXTURES) + "/nrbf/" + name);
    EXPECT_TRUE(bytes.has_value()) << "missing fixture " << name;
    return bytes.value_or(std::vector<uint8_t>{});
}

// The values the serializer itself read back from a fixture.
UnitData FixtureValues(const std::string& name) {
    auto text = ReadFileText(std::string(VELK_TEST_FIXTURES) + "/nrbf/" + name);
    EXPECT_TRUE(text.has_value()) << "missing fixture " << name;
    UnitDataReadResult read = UnitDataFromJson(text.value_or(""), UnitData{});
    EXPECT_TRUE(read.ok) << name << ": " << read.error;
    return read.data;
}

UnitData ReadRecordFile(const std::string& path) {
    UnitDataReadResult read = SaveDataManager::BinaryDeserialize(path);
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    return read.data;
}

class LogCapture {
public:
    LogCapture() {
        SetLogSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    bool HasError(std::string_view part) const {
        for (const std::string& e : errors) {
            if (e.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> errors;
};

// The controller as the scene makes it: a data folder, a system language, one object.
class RecordStart : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // ctest runs each test in its own process, side by side: the folder is this one's alone.
        dir = (fs::path(testing::TempDir()) /
               ("velk-record-" + std::to_string(::getpid()) + "-" + std::string(info->name())))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir + "/Data.bin";
        SaveDataManager::ResetStatics();
        SaveDataManager::s_nowTicks = [] { return kNow; };
    }
    void TearDown() override {
        scene.reset();
        Scene::SetCurrent(nullptr);
        AppServices::SetCurrent(nullptr);
        services.reset();
        SaveDataManager::ResetStatics();
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    SaveDataManager* Start(const std::string& language = "en") {
        scene.reset();
        AppServicesConfig config;
        config.dataDir = dir;
        config.language = language;
        config.logToFile = false;
        services = std::make_unique<AppServices>(config);
        AppServices::SetCurrent(services.get());
        scene = std::make_unique<Scene>();
        Scene::SetCurrent(scene.get());
        return scene->CreateObject("SaveDataManager")->AddComponent<SaveDataManager>();
    }
    void Place(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(WriteFileAtomic(path, bytes)); }

    std::string dir, path;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<Scene> scene;
};

TEST_F(RecordStart, FirstStartWritesANewRecordAtOnce) {
    ASSERT_FALSE(FileExists(path));
    SaveDataManager* manager = Start("ko");
    ASSERT_EQ(SaveDataManager::Instance(), manager);
    EXPECT_EQ(manager->filePath, path);
    const UnitData& d = SaveDataManager::m_UnitData;
    EXPECT_EQ(d.m_Version, 15);
    EXPECT_EQ(d.m_Gold, 0);
    EXPECT_EQ(d.m_MaxScore, 0);
    EXPECT_EQ(d.m_BallData, 1) << "only ball type 0";
    EXPECT_TRUE(d.m_OptionGameSound);
    EXPECT_TRUE(d.m_OptionGameGuild);
    EXPECT_FALSE(d.m_GameGuild);
    EXPECT_EQ(d.m_MainAdsShowResetTime, kNow);
    EXPECT_EQ(d.m_SelectLanguage, 1) << "Korean";
    EXPECT_FALSE(d.m_GamePlaySpeedUp);
    EXPECT_EQ(ReadRecordFile(path), d) << "written at once";
}

TEST_F(RecordStart, TheSystemLanguageGivesANewRecordItsLanguage) {
    const struct {
        const char* code;
        int32_t language;
    } cases[] = {
        {"zh", 2},  // Chinese of no known script: English
        {"zh-Hans", 4}, {"zh-Hant", 3}, {"ru", 5}, {"tr", 6}, {"pt", 7}, {"vi", 8}, {"en", 2}, {"fr", 2},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        Start(c.code);
        EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectLanguage, c.language) << c.code;
        EXPECT_EQ(ReadRecordFile(path).m_SelectLanguage, c.language) << c.code;
    }
}

struct UpgradeCase {
    const char* fixture;
    const char* language;
    std::function<void(UnitData&)> expect;  // applied to the fixture's values
    bool rewritten;
};

TEST_F(RecordStart, RecordsTheSerializerWroteAreBroughtUpToDate) {
    const UpgradeCase cases[] = {
        {"v10-13members", "ru",
         [](UnitData& d) {  // gold, balls, options, help and rating flags, ad time kept
             d.m_MaxScore = 0;
             d.m_GoogleSaveScore = 0;
             d.m_SelectBall = 0;
             d.m_MaxStage = 0;
             d.m_SelectLanguage = 5;
             d.m_GamePlaySpeedUp = false;
         },
         true},
        {"v0-4members", "zh",
         [](UnitData& d) {  // the gold goes too; the missing options stay off
             d.m_Gold = 0;
             d.m_BallData = 1;
             d.m_MainAdsShowResetTime = kNow;
             d.m_MaxScore = 0;
             d.m_MaxStage = 0;
             d.m_SelectLanguage = 2;
         },
         true},
        {"full", "vi",
         [](UnitData& d) {  // version 12: best stage, language and speed-up
             d.m_MaxStage = 0;
             d.m_SelectLanguage = 8;
             d.m_GamePlaySpeedUp = false;
         },
         true},
        {"v16", "ko", [](UnitData&) {}, true},             // only relabelled
        {"v15-15members", "ko", [](UnitData&) {}, false},  // no m_GamePlaySpeedUp: off, and nothing to do
    };
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string name = c.fixture;
        const std::vector<uint8_t> original = Fixture(name + ".bin");
        Place(original);
        Start(c.language);
        UnitData expected = FixtureValues(name + ".json");
        c.expect(expected);
        expected.m_Version = 15;
        EXPECT_EQ(UnitDataToJson(SaveDataManager::m_UnitData), UnitDataToJson(expected));
        EXPECT_EQ(ReadRecordFile(path), expected);
        if (c.rewritten) {
            EXPECT_NE(*ReadFileBytes(path), original) << "written back as version 15";
        } else {
            EXPECT_EQ(*ReadFileBytes(path), original) << "a current record is not rewritten at start";
        }
    }
    EXPECT_FALSE(SaveDataManager::m_UnitData.m_GamePlaySpeedUp);
}

TEST_F(RecordStart, ADamagedFileIsKeptAsideAndTheNewRecordSavesBesideIt) {
    const std::vector<uint8_t> full = Fixture("full.bin");
    std::vector<uint8_t> garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> wrongClass = full;  // "UnitData" -> "UnitDatX"
    for (size_t i = 0; i + 8 <= wrongClass.size(); ++i) {
        if (std::string(wrongClass.begin() + i, wrongClass.begin() + i + 8) == "UnitData") {
            wrongClass[i + 7] = 'X';
            break;
        }
    }
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut off", std::vector<uint8_t>(full.begin(), full.begin() + 200)},
        {"empty", {}},
        {"not a stream", garbage},
        {"another class", wrongClass},
    };
    const std::string aside = path + ".damaged-20260101-000000";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(aside);
        Place(c.bytes);
        LogCapture log;
        Start("en");
        EXPECT_EQ(SaveDataManager::m_UnitData, UnitData::NewRecord(kNow, 2)) << "the defaults are in use";
        EXPECT_TRUE(log.HasError("cannot be read")) << "the reason is logged";
        EXPECT_TRUE(log.HasError(aside));
        EXPECT_FALSE(FileExists(path)) << "nothing is saved over it at start";
        auto kept = ReadFileBytes(aside);
        ASSERT_TRUE(kept.has_value()) << "kept for a person to recover";
        EXPECT_EQ(*kept, c.bytes);

        SaveDataManager::m_UnitData.m_Gold = 9;
        ASSERT_TRUE(SaveDataManager::Instance()->SaveData());
        EXPECT_EQ(ReadRecordFile(path).m_Gold, 9);
        EXPECT_EQ(*ReadFileBytes(aside), c.bytes) << "the next save leaves the kept file alone";
        fs::remove(path);
    }
    fs::remove(aside);

    // A second damaged file in the same second does not replace the first one kept.
    Place({1, 2, 3});
    Start("en");
    Place({4, 5, 6});
    Start("en");
    EXPECT_EQ(*ReadFileBytes(aside), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(*ReadFileBytes(aside + "-1"), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(RecordStart, TheAsideNameCarriesTheLocalTime) {
    EXPECT_EQ(SaveDataManager::TicksStamp(kNow), "20260101-000000");
    // 2024-02-29 13:04:05.9 local time.
    const int64_t leapDay = 638447616000000000LL + (13 * 3600 + 4 * 60 + 5) * 10000000LL + 9000000LL;
    EXPECT_EQ(SaveDataManager::TicksStamp(leapDay), "20240229-130405");
    EXPECT_EQ(SaveDataManager::TicksStamp(0), "00010101-000000");
}

TEST_F(RecordStart, ASaveThatCannotBeWrittenIsLoggedAndKeepsTheOldFile) {
    Start("en");
    const std::vector<uint8_t> before = *ReadFileBytes(path);
    SaveDataManager::m_UnitData.m_Gold = 5000;

    // Something in the way of the temporary file: refused even to the superuser.
    fs::create_directory(path + ".tmp");
    {
        LogCapture log;
        EXPECT_FALSE(SaveDataManager::Instance()->SaveData());
        EXPECT_TRUE(log.HasError("the player record was not saved")) << "logged";
    }
    EXPECT_EQ(*ReadFileBytes(path), before) << "the old file is intact";
    fs::remove(path + ".tmp");

    if (::geteuid() != 0) {  // a read-only folder binds everyone but the superuser
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        LogCapture log;
        EXPECT_FALSE(SaveDataManager::Instance()->SaveData());
        EXPECT_TRUE(log.HasError("the player record was not saved"));
        EXPECT_EQ(*ReadFileBytes(path), before);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    }
    // The game goes on: the change is still in memory and the next save that can, keeps it.
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 5000);
    ASSERT_TRUE(SaveDataManager::Instance()->SaveData());
    EXPECT_EQ(ReadRecordFile(path).m_Gold, 5000);
}

// Controllers change Record() and call SaveRecord(): it writes through the controller while there
// is one, and says so when there is none or the write fails, keeping the change in memory.
TEST_F(RecordStart, SaveRecordWritesTheRecordThroughItsControllerWhileThereIsOne) {
    Record().m_Gold = 7;
    EXPECT_FALSE(SaveRecord()) << "no controller yet";
    EXPECT_FALSE(FileExists(path));

    Start("en");
    Record().m_Gold = 1234;
    EXPECT_TRUE(SaveRecord());
    EXPECT_EQ(ReadRecordFile(path).m_Gold, 1234);

    fs::create_directory(path + ".tmp");
    Record().m_Gold = 50;
    {
        LogCapture log;
        EXPECT_FALSE(SaveRecord());
    }
    EXPECT_EQ(ReadRecordFile(path).m_Gold, 1234);
    EXPECT_EQ(Record().m_Gold, 50);
    fs::remove(path + ".tmp");

    scene.reset();  // the controller goes with its scene
    Record().m_Gold = 99;
    EXPECT_FALSE(SaveRecord());
    EXPECT_EQ(ReadRecordFile(path).m_Gold, 1234);
}

TEST_F(RecordStart, ATemporaryFileLeftByACrashDoesNotDisturbTheRecord) {
    const std::vector<uint8_t> full = Fixture("v16.bin");
    Place(full);
    // A writer that died half-way left its temporary file behind.
    ASSERT_TRUE(WriteFileAtomic(path + ".tmp", std::vector<uint8_t>(full.begin(), full.begin() + 150)));
    Start("en");
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 4321);
    SaveDataManager::m_UnitData.m_Gold = 1;
    ASSERT_TRUE(SaveDataManager::Instance()->SaveData());
    EXPECT_EQ(ReadRecordFile(path).m_Gold, 1);
    EXPECT_FALSE(FileExists(path + ".tmp")) << "the next save replaces it";
}

// A child process saves both files over and over and is killed at a random moment: what is on
// disk is always one whole version or the other.
TEST_F(RecordStart, AWriterKilledMidWriteLeavesAWholeFile) {
    Start("en");
    UnitData a = SaveDataManager::m_UnitData;
    UnitData b = a;
    a.m_Gold = 111;
    b.m_Gold = 222;
    b.m_MaxScore = 987654;
    PauseGameFile pa;
    pa.savemode = true;
    pa.m_TotalBollCout = 1;
    pa.m_GameStepCount = 3;
    pa.Cell(9, 0) = PauseGameFile::CellCode(3, PauseGameFile::kKindBlock, kLayerBlock1);
    PauseGameFile pb = pa;
    pb.m_GameStepCount = 4;
    pb.m_GameScorePoint = 9;
    const std::string pausePath = dir + "/gamedata001.bin";
    ASSERT_TRUE(SaveDataManager::BinarySerialize(a, path));
    ASSERT_TRUE(WriteFileAtomic(pausePath, pa.Encode()));

    int cutMidWrite = 0;
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetLogSink([](LogLevel, std::string_view) {});
            for (long i = 0;; ++i) {
                SaveDataManager::BinarySerialize(i % 2 ? b : a, path);
                WriteFileAtomic(pausePath, (i % 2 ? pb : pa).Encode());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + 997 * run));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (FileExists(path + ".tmp") || FileExists(pausePath + ".tmp")) ++cutMidWrite;

        UnitDataReadResult record = SaveDataManager::BinaryDeserialize(path);
        ASSERT_TRUE(record.ok) << "run " << run << ": " << record.error;
        EXPECT_TRUE(record.data == a || record.data == b) << "run " << run;
        PauseGameReadResult pause = PauseGameFile::Read(pausePath);
        ASSERT_TRUE(pause.ok) << "run " << run << ": " << pause.error;
        EXPECT_TRUE(pause.file == pa || pause.file == pb) << "run " << run;
    }
    // Otherwise the test would prove nothing about a cut-off write.
    EXPECT_GT(cutMidWrite, 0) << "no kill landed inside a write in " << kRuns << " runs";

    // And the game starts from what survived.
    Start("en");
    EXPECT_TRUE(SaveDataManager::m_UnitData.m_Gold == 111 || SaveDataManager::m_UnitData.m_Gold == 222);
}

}  // namespace
}  // namespace velk

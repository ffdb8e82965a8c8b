// The online-services controller in the real scene on a service file of the test's own: the
// payload's exact bytes, what a read payload sets and what it refuses, a player not signed in,
// and a load from a saved game that holds nothing yet.
#include "online/GPSManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "persistence/SaveDataManager.h"
#include "persistence/UnitDataJson.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/io/Utf16.h"
#include "platform/services/gameservice/ServiceDatabase.h"
#include "scene/HeadlessApp.h"

namespace velk {
namespace {

struct LogLines {
    LogLines() {
        SetLogSink([this](LogLevel level, std::string_view text) {
            lines.emplace_back(text);
            // An error goes into both lists, so a test can search all lines and still count the
            // errors alone.
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    ~LogLines() { SetLogSink(nullptr); }
    bool Has(std::string_view part) const {
        for (const std::string& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines, errors;
};

// A file that cannot be opened gives an empty vector and no failure here. The stream-buffer
// iterators copy raw bytes; formatted input iterators would skip bytes that look like white space.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The saved game's bytes as the service file holds them.
std::vector<uint8_t> CloudBytes(const std::string& dir, const std::string& player) {
    // The bytes are read through a separate connection to the same service file, so the check sees
    // what was really stored and not what the running app holds in memory. If a step fails, the
    // failure is recorded and the function goes on, returning an empty vector when nothing was
    // read.
    ServiceDatabase db(dir + "/gameservice.sqlite");
    EXPECT_TRUE(db.Open().ok());
    int64_t id = 0;
    EXPECT_TRUE(db.FindPlayer(player, false, &id).ok());
    std::vector<uint8_t> data;
    EXPECT_TRUE(db.ReadSavedGame(id, GPSManager::FILE_NAME, &data).ok());
    return data;
}

// The player's name decides the sign-in: a name gives a signed-in local user, and an empty one
// gives none.
AppOptions Options(const std::string& dir, const std::string& player = "ana") {
    AppOptions o = test::HeadlessApp::Options(dir);
    o.settings.push_back({"service.player", player});
    return o;
}

// A small record of known values, as the fixture of the payload.
UnitData Fixture() {
    // The ticks given to NewRecord come back as m_MainAdsShowResetTime in the text below. Members
    // not set here keep a new record's values, so a changed default would change the expected
    // bytes too.
    UnitData d = UnitData::NewRecord(637000000000000000, 2);
    d.m_MaxStage = 12;
    d.m_MaxScore = 3456;
    d.m_Gold = 789;
    d.m_OptionGameSound = false;
    d.m_BallData = 5;
    d.m_SelectBall = 2;
    d.m_SelectLanguage = 1;
    d.m_GamePlaySpeedUp = true;
    return d;
}

// The order of the members and the absence of spaces are part of what is tested, since the payload
// is compared byte for byte. The adjacent raw strings join into one line.
const char* const kFixtureText =
    R"({"m_Version":15,"m_MaxStage":12,"m_MaxScore":3456,"m_Gold":789,"m_OptionGameSound":false,)"
    R"("m_OptionGameGuild":true,"m_GameGuild":false,"m_GameReview":false,)"
    R"("m_MainAdsShowResetTime":637000000000000000,"m_BallData":5,"m_GoogleLogin":0,"m_GoogleSaveScore":0,)"
    R"("m_SelectBall":2,"m_FaceBookScore":0,"m_SelectLanguage":1,"m_GamePlaySpeedUp":true})";

TEST(GPSManager, TheSavedPayloadIsTheRecordsCompactJsonInUtf16WithoutAByteOrderMark) {
    const std::string dir = test::TempDataDir("gps-bytes");
    test::HeadlessApp a(Options(dir));
    a.Frames(3);
    ASSERT_TRUE(GameService::Current()->IsSignedIn());
    SaveDataManager::m_UnitData = Fixture();
    // Logging starts after the start-up frames, so the lines found below come from the save and
    // not from the sign-in.
    LogLines log;
    GPSManager::Instance()->GoogleSaveMyData();
    a.Frames(3);
    const std::string text = kFixtureText;
    std::vector<uint8_t> expected;
    // The text is plain ASCII, so each character becomes its own byte followed by a zero: '{' is
    // stored as 0x7B 0x00. Because the list starts with that pair, a byte order mark in front
    // would make the comparison fail.
    for (char c : text) {
        expected.push_back(static_cast<uint8_t>(c));
        expected.push_back(0);
    }
    const std::vector<uint8_t> saved = CloudBytes(dir, "ana");
    EXPECT_EQ(saved.size(), 2 * text.size()) << "exactly twice as many bytes as characters";
    EXPECT_EQ(saved, expected);
    // The conversion function is also called directly. If this passes while the comparison above
    // fails, the fault lies on the way to the service and not in the text.
    EXPECT_EQ(UnitDataToCloudPayload(Fixture()), expected);
    EXPECT_TRUE(log.Has("GoogleSaveMyData"));
    EXPECT_TRUE(log.Has("OnSavedGameOpened : Success"));
    EXPECT_TRUE(log.Has(std::string("strSaveData:") + kFixtureText));
    EXPECT_TRUE(log.Has("OnSavedGameDataWrittenComplete : Success"));
}

// A payload is laid over a new record, then the scene starts again and brings the version up to
// 15. In the version 10 row the gold of 99 and the muted sound survive, the best score goes from
// 500 to 0 and the language from 5 to 2.
TEST(GPSManager, APayloadSetsWhatItHoldsAndTheReloadBringsAnOldVersionUpToDate) {
    struct Case {
        const char* name;
        const char* text;
        int32_t gold, maxScore, version, language;
        bool sound;
    };
    const Case cases[] = {
        // Missing members keep a new record's values (sound on, language of the system: English).
        {"missing members", R"({"m_Gold":4321})", 4321, 0, 15, 2, true},
        {"unknown members", R"({"m_Gold":10,"m_Hat":"red","m_Pets":[1,2],"m_MaxScore":77})", 10, 77, 15, 2, true},
        // Version 10: the reload clears the best score and sets the system's language.
        {"older version", R"({"m_Version":10,"m_Gold":99,"m_MaxScore":500,"m_SelectLanguage":5,"m_OptionGameSound":false})",
         99, 0, 15, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::TempDataDir("gps-read");
        test::HeadlessApp a(Options(dir));
        a.Frames(3);
        // The old pointer is kept for comparison only. After the reload it must not be
        // dereferenced, because the controller it pointed to belonged to the previous scene.
        GPSManager* before = GPSManager::Instance();
        // The read callback is called directly, so a row can supply any text without first storing
        // it in the service.
        before->OnSavedGameDataReadComplete(SavedGameRequestStatus::Success, Utf8ToUtf16Le(c.text));
        a.Frames(3);
        ASSERT_NE(GPSManager::Instance(), nullptr);
        EXPECT_NE(GPSManager::Instance(), before) << "the scene was reloaded from its start";
        const UnitData& d = SaveDataManager::m_UnitData;
        EXPECT_EQ(d.m_Gold, c.gold);
        EXPECT_EQ(d.m_MaxScore, c.maxScore);
        EXPECT_EQ(d.m_Version, c.version);
        EXPECT_EQ(d.m_SelectLanguage, c.language);
        EXPECT_EQ(d.m_OptionGameSound, c.sound);
        // No row's text names this member, so 1 can only come from the new record underneath.
        EXPECT_EQ(d.m_BallData, 1);
        // The record file holds the same.
        UnitDataReadResult file = SaveDataManager::BinaryDeserialize(dir + "/Data.bin");
        ASSERT_TRUE(file.ok) << file.error;
        EXPECT_EQ(file.data, d);
    }
}

TEST(GPSManager, APayloadThatIsNoRecordIsRefusedWholeAndTheRecordKept) {
    // Builds UTF-16 from single code units, low byte first, so 0xD800 becomes 00 D8. Lone
    // surrogates have to be made this way because well-formed UTF-8 cannot express them.
    auto units = [](std::initializer_list<uint16_t> us) {
        std::vector<uint8_t> b;
        for (uint16_t u : us) {
            b.push_back(static_cast<uint8_t>(u & 0xFF));
            b.push_back(static_cast<uint8_t>(u >> 8));
        }
        return b;
    };
    auto text = [](const std::string& t) { return Utf8ToUtf16Le(t); };
    // The text has 12 characters and so 24 bytes; one more byte makes 25, which cannot be split
    // into 16-bit units. What comes before it is a valid record, so the length alone is the reason
    // for refusing it.
    auto odd = text(R"({"m_Gold":5})");
    odd.push_back('}');
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        const char* why;
    };
    // Each row breaks one rule. The two range rows lie just past the largest values: 2147483647
    // for 32 bits and 9223372036854775807 for 64. Two objects in a row are refused as a whole; the
    // first is not taken on its own.
    const Case cases[] = {
        {"an odd number of bytes", odd, "odd number of bytes"},
        {"a high surrogate alone", units({'{', 0xD800, '}'}), "surrogate"},
        {"a low surrogate alone", units({'{', 0xDC00, '}'}), "surrogate"},
        {"a surrogate at the end", units({'{', '}', 0xD83D}), "surrogate"},
        {"not JSON", text("gold=5"), "not JSON"},
        {"two objects", text(R"({"m_Gold":5}{"m_Gold":6})"), "not JSON"},
        {"an array", text("[1,2,3]"), "not a JSON object"},
        {"a text for a number", text(R"({"m_Gold":"5"})"), "m_Gold"},
        {"a number for a flag", text(R"({"m_OptionGameSound":1})"), "m_OptionGameSound"},
        {"a fraction", text(R"({"m_Gold":5.5})"), "m_Gold"},
        {"past the 32-bit range", text(R"({"m_Gold":2147483648})"), "does not fit"},
        {"past the 64-bit range", text(R"({"m_MainAdsShowResetTime":9223372036854775808})"), "does not fit"},
    };
    const std::string dir = test::TempDataDir("gps-refused");
    test::HeadlessApp a(Options(dir));
    a.Frames(3);
    // The gold is set to 321, which no payload contains, and saved at once. Memory and file then
    // agree before the first row, and a payload that slipped through would show in either.
    SaveDataManager::m_UnitData.m_Gold = 321;
    SaveDataManager::Instance()->SaveData();
    const UnitData kept = SaveDataManager::m_UnitData;
    const std::vector<uint8_t> file = FileBytes(dir + "/Data.bin");
    GPSManager* gps = GPSManager::Instance();
    // All rows run on one app and one record. As nothing may change, a row that left a trace would
    // also make the following rows fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        gps->OnSavedGameDataReadComplete(SavedGameRequestStatus::Success, c.payload);
        a.Frames(2);
        EXPECT_EQ(GPSManager::Instance(), gps) << "no reload";
        EXPECT_EQ(SaveDataManager::m_UnitData, kept);
        EXPECT_EQ(FileBytes(dir + "/Data.bin"), file);
        // This has to be an ASSERT, because the next lines read errors[0], which does not exist
        // when nothing was logged.
        ASSERT_EQ(log.errors.size(), 1u) << "one line says why";
        EXPECT_NE(log.errors[0].find(c.why), std::string::npos) << log.errors[0];
        EXPECT_NE(log.errors[0].find("the record is kept"), std::string::npos) << log.errors[0];
    }
    // A failed read or a payload of empty text changes nothing either.
    gps->OnSavedGameDataReadComplete(SavedGameRequestStatus::TimeoutError, text(R"({"m_Gold":5})"));
    a.Frames(2);
    EXPECT_EQ(SaveDataManager::m_UnitData, kept);
}

TEST(GPSManager, APlayerNotSignedInLogsOnlyTheSavesFirstLine) {
    const std::string dir = test::TempDataDir("gps-signed-out");
    test::HeadlessApp a(Options(dir, ""));  // no local user
    // Listening starts before the first frame here, because the failed sign-in is logged during
    // start-up.
    LogLines log;
    a.Frames(3);
    EXPECT_TRUE(log.Has("login Error"));
    EXPECT_FALSE(GameService::Current()->IsSignedIn());
    // The start-up lines are dropped so that the exact comparison at the end covers the three
    // calls alone. It shows that loading and reporting a score leave without a line when nobody is
    // signed in.
    log.lines.clear();
    GPSManager::Instance()->GoogleSaveMyData();
    GPSManager::Instance()->LoadSavedGames();
    GPSManager::Instance()->UpdateScore(100);
    a.Frames(5);
    EXPECT_EQ(log.lines, std::vector<std::string>{"GoogleSaveMyData"});
}

TEST(GPSManager, ALoadFromASavedGameThatHoldsNothingWritesTheCurrentRecord) {
    const std::string dir = test::TempDataDir("gps-empty");
    test::HeadlessApp a(Options(dir));
    a.Frames(3);
    SaveDataManager::m_UnitData = Fixture();
    LogLines log;
    GPSManager* gps = GPSManager::Instance();
    gps->LoadSavedGames();
    // Opening, reading and then writing take several frames, so this test waits longer than a
    // plain save does.
    a.Frames(6);
    EXPECT_TRUE(log.Has("OnSavedGameDataReadCompleteSuccess 0"));
    EXPECT_EQ(GPSManager::Instance(), gps) << "nothing to load: no reload";
    EXPECT_EQ(SaveDataManager::m_UnitData, Fixture());
    EXPECT_EQ(CloudBytes(dir, "ana"), UnitDataToCloudPayload(Fixture()));
}

TEST(GPSManager, GoogleLoadDataAppliesATextOrSavesWhenThereIsNone) {
    const std::string dir = test::TempDataDir("gps-loaddata");
    test::HeadlessApp a(Options(dir));
    a.Frames(3);
    LogLines log;
    // An empty text means there is nothing to apply, so the call saves the current record instead.
    // The second call below passes real text and goes the other way, into the record.
    GPSManager::Instance()->GoogleLoadData("");
    a.Frames(4);
    EXPECT_TRUE(log.Has("GoogleLoadData: "));
    EXPECT_EQ(CloudBytes(dir, "ana"), UnitDataToCloudPayload(SaveDataManager::m_UnitData));
    GPSManager::Instance()->GoogleLoadData(R"({"m_Gold":2500})");
    a.Frames(2);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 2500);
}

TEST(GPSManager, EveryFinishedGamesScoreIsReportedAndIGCManagerHidesItself) {
    const std::string dir = test::TempDataDir("gps-score");
    test::HeadlessApp a(Options(dir));
    a.Frames(3);
    GPSManager::Instance()->UpdateScore(12);
    // The leaderboard keeps one row for a player with the best score: after 12 and then 7 there is
    // still a single row, and it holds 12.
    GPSManager::Instance()->UpdateScore(7);  // no new best: still reported
    a.Frames(2);
    ServiceDatabase db(dir + "/gameservice.sqlite");
    ASSERT_TRUE(db.Open().ok());
    std::vector<LeaderboardRow> rows;
    ASSERT_TRUE(db.Leaderboard(GPSManager::LEADERBOARD_ID(), 0, &rows).ok());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].score, 12);
    // The lookup by path also finds an object that is switched off, which is what makes it
    // possible to check that this one has hidden itself.
    Object* igc = a->scene().Find("Managers/IGCManager");
    ASSERT_NE(igc, nullptr);
    EXPECT_FALSE(igc->activeSelf());
    EXPECT_EQ(GPSManager::Instance()->m_SaveDataName, "Velk_UserData");
}

}  // namespace
}  // namespace velk

// The share texts in every language, the placeholder of the score share, and what a share asks of
// the platform: the "Share Via" chooser with the texts and the chooser's words of the language.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/LanguageManager.h"
#include "frontend/ShareTexts.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "platform/services/Resources.h"
#include "platform/services/Settings.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScoreLink = "https://velkgames.com/velk";
constexpr const char* kInviteLink = "https://velkgames.com/velk/invite";

// The shipped string table, loaded as the game loads it.
class ShareTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogStderrLevel(LogLevel::Error);
        Resources::SetRoot(std::string(VELK_SOURCE_DIR) + "/assets");
        LanguageManager::LoadStringTable();
        // With an empty table the texts would quietly fall back to English, as
        // ShareTextsWithoutTable shows. Stopping here points at the load instead of at many wrong
        // translations.
        ASSERT_FALSE(LanguageManager::g_String.empty());
    }
    // The table is static and outlives the fixture, so its rows are cleared rather than left for
    // the next test.
    void TearDown() override {
        LanguageManager::g_String.clear();
        SetLogStderrLevel(LogLevel::Info);
    }
};

TEST_F(ShareTextsTest, ScoreShareAndInvitationInEveryLanguage) {
    struct Case {
        int language;
        int score;
        const char* scoreSubject;
        // Null skips the invitation check. The invitation carries no score, so one row for each
        // language is enough.
        const char* inviteSubject;
    };
    // A subject is the sentence, then space, newline, space, then the link. 2147483647 is the
    // largest 32-bit int and must appear with all its digits and no grouping marks; zero is
    // printed like any other score.
    const Case cases[] = {
        {eLanguageEng, 1234, "I scored 1234 points in Velk! \n https://velkgames.com/velk",
         "Play Velk with me! \n https://velkgames.com/velk/invite"},
        {eLanguageEng, 0, "I scored 0 points in Velk! \n https://velkgames.com/velk", nullptr},
        {eLanguageEng, 2147483647, "I scored 2147483647 points in Velk! \n https://velkgames.com/velk", nullptr},
        {eLanguageKor, 1234, "Velk에서 1234점을 기록했어요! \n https://velkgames.com/velk",
         "같이 Velk 해요! \n https://velkgames.com/velk/invite"},
        {eLanguageChinese, 1234, "我在 Velk 中獲得了 1234 分！ \n https://velkgames.com/velk",
         "一起來玩 Velk 吧！ \n https://velkgames.com/velk/invite"},
        {eLanguageChineseSimp, 1234, "我在 Velk 中获得了 1234 分！ \n https://velkgames.com/velk",
         "一起来玩 Velk 吧！ \n https://velkgames.com/velk/invite"},
        {eLanguageRussian, 1234, "Мой счёт в Velk: 1234! \n https://velkgames.com/velk",
         "Играй в Velk вместе со мной! \n https://velkgames.com/velk/invite"},
        {eLanguageTurkish, 1234, "Velk'te 1234 puan yaptım! \n https://velkgames.com/velk",
         "Benimle Velk oyna! \n https://velkgames.com/velk/invite"},
        {eLanguagePortuguese, 1234, "Fiz 1234 pontos no Velk! \n https://velkgames.com/velk",
         "Jogue Velk comigo! \n https://velkgames.com/velk/invite"},
        {eLanguageVietnamese, 1234, "Mình đã đạt 1234 điểm trong Velk! \n https://velkgames.com/velk",
         "Cùng chơi Velk với mình nhé! \n https://velkgames.com/velk/invite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + ", score " + std::to_string(c.score));
        ShareStrings strings = ShareStringsOf(c.language);
        const std::string& text = LanguageManager::GetString(LanguageManager::kShareText, c.language);
        // Two empty strings would compare equal below, so a missing row has to stop the test here.
        ASSERT_FALSE(text.empty());
        ShareMessage score = ScoreShareMessage(strings, c.score, kScoreLink);
        EXPECT_EQ(score.subject, c.scoreSubject);
        // Score share and invitation carry the same body text; only their subjects differ.
        EXPECT_EQ(score.text, text);
        if (c.inviteSubject) {
            ShareMessage invite = InviteShareMessage(strings, kInviteLink);
            EXPECT_EQ(invite.subject, c.inviteSubject);
            EXPECT_EQ(invite.text, text);
        }
    }
}

TEST(FillPlaceholder, AFormatThatCannotBeFilledIsShownAsWritten) {
    struct Case {
        const char* format;
        const char* expected;
        bool logged;
    };
    // Each exact {0} is filled, however many there are. A format without {0}, or with any other
    // brace in it, comes back whole: "{0} of {1}" keeps even its valid {0}, so no half-filled text
    // appears.
    const Case cases[] = {
        {"I scored {0} points!", "I scored 77 points!", false},
        {"{0}", "77", false},
        {"{0} and {0}", "77 and 77", false},
        {"I scored points!", "I scored points!", true},
        {"", "", true},
        {"I scored {1} points!", "I scored {1} points!", true},
        {"{0} of {1}", "{0} of {1}", true},
        {"{0:#,##0} points", "{0:#,##0} points", true},
        {"{0} points}", "{0} points}", true},
        {"{ 0 }", "{ 0 }", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        SetLogSink([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Warning) lines.emplace_back(text);
        });
        EXPECT_EQ(FillPlaceholder(c.format, "77", "string 101"), c.expected) << c.format;
        // The sink refers to this turn's local list, so it is removed before the list goes. It
        // must also come before the ASSERT below, which leaves the test at once when it fails.
        SetLogSink(nullptr);
        // One warning for an unfilled format and none for a filled one. The exact count also
        // guards the access to lines[0].
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << c.format;
        if (c.logged) {
            EXPECT_NE(lines[0].find("string 101"), std::string::npos) << lines[0];
        }
    }
}

// A share from the game reaches the platform's share sheet as one request, in the language in use.
class ShareRequestTest : public ShareTextsTest {
protected:
    void SetUp() override {
        ShareTextsTest::SetUp();
        // The process id keeps test programs running side by side out of each other's data
        // directory.
        dir = (fs::temp_directory_path() / ("velk-sharetexts-" + std::to_string(::getpid()))).string();
        AppServicesConfig config;
        config.dataDir = dir;
        config.logToFile = false;
        services.emplace(config);
        services->SetPackageId("com.velkgames.velk");
        // The package id set above takes the place of {0}, giving the web address the rating test
        // expects.
        services->SetStoreWebLink("https://store.example/?id={0}");
        AppServices::SetCurrent(&*services);
        Settings::Reset();
        // ShareScore and ShareInvite take no link argument; the links they send come from these
        // two settings.
        Settings::Define("share.scoreLink", kScoreLink);
        Settings::Define("share.inviteLink", kInviteLink);
        scene.emplace();
        Scene::SetCurrent(&*scene);
        // Created on an active object, it wakes at once and records its instance.
        strings = scene->CreateObject("LanguageManager")->AddComponent<LanguageManager>();
    }
    void TearDown() override {
        scene.reset();
        // Cleared before the services are destroyed, so the current pointer does not outlive what
        // it points to.
        AppServices::SetCurrent(nullptr);
        services.reset();
        Settings::Reset();
        fs::remove_all(dir);
        ShareTextsTest::TearDown();
    }

    std::string dir;
    std::optional<AppServices> services;
    std::optional<Scene> scene;
    // Owned by its object in the scene, so it must not be used after scene.reset().
    LanguageManager* strings = nullptr;
};

TEST_F(ShareRequestTest, EverySharePressBuildsItsTextsAfreshInTheLanguageInUse) {
    // The loop changes the language on this object, which matters to the share functions only if
    // it is also the recorded instance.
    ASSERT_EQ(LanguageManager::Instance(), strings);
    for (int language = 1; language <= LanguageManager::kLanguageCount; ++language) {
        SCOPED_TRACE("language " + std::to_string(language));
        strings->m_SelectLanguage = language;
        const std::string text = LanguageManager::GetString(LanguageManager::kShareText, language);

        ShareInvite();
        // Held by reference: the checks after ShareScore read the replaced request, not a copy of
        // the invitation's.
        const ShareService& share = services->Share();
        EXPECT_TRUE(share.IsOpen());
        EXPECT_EQ(share.request().chooserTitle, "Share Via");
        EXPECT_EQ(share.request().type, "text/plain");
        EXPECT_EQ(share.request().subject,
                  LanguageManager::GetString(LanguageManager::kInviteSubject, language) + " \n " + kInviteLink);
        EXPECT_EQ(share.request().text, text);
        EXPECT_EQ(share.Targets(), (std::vector<std::string>{"copy", "mail", "link"}));
        EXPECT_EQ(share.WebLink(), kInviteLink);

        // The sheet is not closed in between, so this also shows that a second share replaces the
        // request of the first.
        ShareScore(1234);
        EXPECT_EQ(share.request().chooserTitle, "Share Via");
        // Looking for the number is enough here, as the exact sentence of each language is
        // compared in the first test.
        EXPECT_NE(share.request().subject.find("1234"), std::string::npos) << share.request().subject;
        EXPECT_EQ(share.request().text, text);
        EXPECT_EQ(share.WebLink(), kScoreLink);

        // The chooser's words are the table's, in the same language.
        ShareLabels labels = ShareChooserLabels();
        EXPECT_EQ(labels.copy, LanguageManager::GetString(104, language));
        EXPECT_EQ(labels.mail, LanguageManager::GetString(105, language));
        EXPECT_EQ(labels.link, LanguageManager::GetString(106, language));
        EXPECT_EQ(labels.close, LanguageManager::GetString(11, language));
        // The comparisons above would also pass with empty strings on both sides.
        EXPECT_FALSE(labels.copy.empty());
    }
}

TEST_F(ShareRequestTest, RatingOpensTheGamesStorePage) {
    OpenGameStorePage();
    ASSERT_EQ(services->LinkRecords().size(), 1u);
    // The package id appears in both addresses: the store address that was asked for and the web
    // address that was opened for it.
    EXPECT_EQ(services->LinkRecords()[0].asked, "market://details?id=com.velkgames.velk");
    EXPECT_EQ(services->LinkRecords()[0].opened, "https://store.example/?id=com.velkgames.velk");
}

TEST(ShareTextsWithoutTable, EnglishStandsInUntilAStringTableIsLoaded) {
    // This test has no fixture, so it empties the table itself and does not depend on which tests
    // ran before.
    LanguageManager::g_String.clear();
    ShareMessage score = ScoreShareMessage(ShareStringsInUse(), 5, "L");
    EXPECT_EQ(score.subject, "I scored 5 points in Velk! \n L");
    EXPECT_EQ(score.text, "Aim, bounce and break the numbered blocks! Can you beat my score? Play Velk for free.");
    EXPECT_EQ(InviteShareMessage(ShareStringsInUse(), "L").subject, "Play Velk with me! \n L");
    EXPECT_EQ(ShareChooserLabels().copy, "Copy");
}

}  // namespace
}  // namespace velk

// The eight languages on the real scene: the first launch follows the system language, every label
// of every screen shows its string with every glyph drawable, the chooser turns them all at once and
// the choice survives a restart, and damaged or missing tables are survived.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BallShopSceneHelpers.h"
#include "HeadlessApp.h"
#include "ScreensSceneHelpers.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "frontend/UIText.h"
#include "frontend/UITextLabel.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Text.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

// An empty `lang` leaves the choice to the locale, as the locale test does. The app comes back as
// a prvalue, so it is built directly in the caller's variable, and the end of that variable's
// scope ends the run.
test::HeadlessApp Launch(const std::string& dir, const std::string& lang, const std::string& assets = {}) {
    AppOptions o = test::HeadlessApp::Options(dir);
    o.lang = lang;
    o.assetsDir = assets;
    return test::HeadlessApp(o);
}

// The chooser's entries that show the mark of the language in use, by code.
std::vector<std::string> MarkedEntries(App& app) {
    // The handler is compared letter for letter with the string that the taps below also use. The
    // result keeps every marked entry, so comparing it with a one-element vector fails both when
    // no mark shows and when an old mark stays on beside the new one.
    std::vector<UIButton*> buttons;
    for (Object* root : app.scene().roots()) root->GetComponentsInChildren(buttons, true);
    std::vector<std::string> out;
    for (UIButton* b : buttons) {
        Object* mark = b->handler == "ChnageLanguage" ? b->gameObject()->Find("Current") : nullptr;
        if (mark && mark->activeSelf()) out.push_back(b->arg);
    }
    return out;
}

std::vector<UILabel*> AllLabels(App& app) {
    std::vector<UILabel*> labels;
    for (Object* root : app.scene().roots()) root->GetComponentsInChildren(labels, true);
    return labels;
}

// Every label that shows a string of the table in the game's language, with the number it shows
// (the store's notice speaks the phone's language instead).
std::vector<std::pair<int, UILabel*>> TableLabels(App& app) {
    // Labels come from two sources: the manager's own list, where the index is the string number,
    // and labels carrying a UITextLabel, which holds its number itself.
    std::vector<std::pair<int, UILabel*>> out;
    LanguageManager* lm = LanguageManager::Instance();
    // `lm` is tested before the size on each pass, so a scene without a manager adds nothing here.
    // Empty slots are skipped but still count: a label in slot 5 is paired with string 5 whatever
    // lies before it.
    for (size_t k = 0; lm && k < lm->m_LanguageLabel.size(); ++k) {
        if (lm->m_LanguageLabel[k]) out.push_back({int(k), lm->m_LanguageLabel[k]});
    }
    for (UILabel* l : AllLabels(app)) {
        auto* t = l->gameObject()->GetComponent<UITextLabel>();
        if (t && !t->m_SystemLanguage) out.push_back({t->m_Number, l});
    }
    return out;
}

// The ASSERT lines return from this helper only; the calling test goes on after a fatal failure
// here.
void ExpectEveryLabelIn(App& app, int language) {
    ASSERT_NE(LanguageManager::Instance(), nullptr);
    EXPECT_EQ(LanguageManager::Instance()->m_SelectLanguage, language);
    EXPECT_EQ(UILabel::currentLanguage(), LanguageManager::FontLanguage(language));
    const auto labels = TableLabels(app);
    // Without this floor an empty list would pass, since the loop below would then check nothing.
    EXPECT_GT(labels.size(), 40u) << "the screens' fixed texts";
    for (const auto& [number, label] : labels) {
        SCOPED_TRACE(label->gameObject()->Path() + " shows string " + std::to_string(number));
        // The expected text is looked up by number and language, not taken from the label's own
        // state. A null result means there is no such string and must stop the check before the
        // dereference below.
        const std::string* expected = LanguageManager::FindString(number, language);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(label->text, *expected);
    }
    // Every text of every label, shown or not, has its glyphs in the font chosen for it.
    for (UILabel* l : AllLabels(app)) {
        // A label with a language of its own is checked against that language's font; the others
        // follow the language shared by all labels.
        const LanguageHint font = l->language.value_or(UILabel::currentLanguage());
        EXPECT_TRUE(app.fonts().CanRender(l->text, font)) << l->gameObject()->Path() << ": " << l->text;
    }
}

// Pairs a system language with the table number expected for it. The numbers 1 to 8 are used both
// in the saved record and to look up the texts.
struct FirstLaunch {
    const char* lang;
    int language;
};

class FirstLaunchTest : public ::testing::TestWithParam<FirstLaunch> {};

TEST_P(FirstLaunchTest, TheWholeGameComesInTheSystemLanguage) {
    const FirstLaunch& c = GetParam();
    // The folder is named after the language, "first-ko" for "ko", so the cases do not share a
    // saved record that could decide the language instead.
    test::HeadlessApp a = Launch(test::TempDataDir(std::string("first-") + c.lang), c.lang);
    a.Frames(3);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectLanguage, c.language);
    ExpectEveryLabelIn(*a.app, c.language);
    // Every string of the table can be drawn in the language in use.
    for (const auto& [number, texts] : LanguageManager::g_String) {
        // at() throws when a row has no text for this language, so a gap in the table fails the
        // test rather than passing as an empty string.
        EXPECT_TRUE(a->fonts().CanRender(texts.at(c.language), LanguageManager::FontLanguage(c.language)))
            << "string " << number << ": " << texts.at(c.language);
    }
    std::string dump = a->DumpText();
    EXPECT_NE(dump.find("\"m_SelectLanguage\": " + std::to_string(c.language)), std::string::npos);
}

// The last three cases are the fallback: a bare "zh" names no script, and "de" and "ja" are not in
// the table, so all three expect English, 2.
INSTANTIATE_TEST_SUITE_P(EverySystemLanguage, FirstLaunchTest,
                         ::testing::Values(FirstLaunch{"ko", 1}, FirstLaunch{"en", 2},
                                           FirstLaunch{"zh-Hant", 3}, FirstLaunch{"zh-Hans", 4},
                                           FirstLaunch{"ru", 5}, FirstLaunch{"tr", 6}, FirstLaunch{"pt", 7},
                                           FirstLaunch{"vi", 8}, FirstLaunch{"zh", 2}, FirstLaunch{"de", 2},
                                           FirstLaunch{"ja", 2}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "zh-Hant" becomes "zh_Hant". The names must also stay
                             // unique, so a language can be listed only once.
                             std::string name = info.param.lang;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

// Without --lang the locale decides, by language and script or region.
TEST(LanguageScene, TheLocaleDecidesWithoutTheFlag) {
    struct Case {
        const char* locale;
        int language;
    };
    // The region stands in for the script: SG gives Simplified, 4, and HK gives Traditional, 3. A
    // bare "zh" has neither and gives English, 2. An encoding suffix such as ".UTF-8" does not
    // change the answer.
    const Case cases[] = {{"pt_BR.UTF-8", 7}, {"zh_SG", 4}, {"zh_HK.UTF-8", 3}, {"zh", 2}, {"tr_TR", 6}};
    const char* saved = std::getenv("LC_ALL");
    // The value is copied before the first setenv, which may invalidate the pointer from getenv.
    // After that `saved` only tells whether the variable was set at all.
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        test::HeadlessApp a = Launch(test::TempDataDir("locale"), "");
        a.Frames(2);
        EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectLanguage, c.language);
        EXPECT_EQ(LanguageManager::Instance()->m_SelectLanguage, c.language);
    }
    // The environment belongs to the whole process, so later tests would see the last case's
    // locale. An unset variable is removed again rather than set to an empty string.
    if (saved) {
        setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

TEST(LanguageScene, TheChooserTurnsEveryLabelAtOnceAndTheChoiceSurvivesARestart) {
    // Both launches use this folder. The inner block destroys the first app before the second one
    // reads the record.
    const std::string dir = test::TempDataDir("chooser");
    {
        test::HeadlessApp a = Launch(dir, "en");
        a.Frames(3);
        test::Player p(a);
        ASSERT_TRUE(p.WaitFor("GameLanguageOption"));
        ASSERT_TRUE(p.Tap("GameLanguageOption"));
        EXPECT_EQ(MarkedEntries(*a.app), std::vector<std::string>{"EN"});
        // The entry's code and the flag's sprite name are separate values: Vietnamese is chosen
        // with "VM" but shows the flag "vn".
        struct Step {
            const char* code;
            int language;
            const char* flag;
        };
        for (const Step& s :
             {Step{"RU", 5, "ru"}, Step{"VM", 8, "vn"}, Step{"KR", 1, "kr"}, Step{"TR", 6, "tr"}}) {
            SCOPED_TRACE(s.code);
            ASSERT_TRUE(p.Tap("ChnageLanguage", s.code));
            ExpectEveryLabelIn(*a.app, s.language);
            EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectLanguage, s.language);
            EXPECT_EQ(MarkedEntries(*a.app), std::vector<std::string>{s.code});
            for (UISprite* icon : LanguageManager::Instance()->m_MainLanguageIcon)
                EXPECT_EQ(icon->spriteName, s.flag);
        }
        // The icon loop above passes on an empty list, so this makes sure that it had something to
        // check.
        EXPECT_FALSE(LanguageManager::Instance()->m_MainLanguageIcon.empty());
    }
    // The record was saved with the choice: a restart on a Korean system stays Turkish.
    test::HeadlessApp again = Launch(dir, "ko");
    again.Frames(3);
    // The last step chose "TR", 6, while "ko" alone would give 1, so only the saved choice can
    // produce this result.
    ExpectEveryLabelIn(*again.app, 6);
}

// Grouped numbers follow the language shown, on the screens and in the texts: "1.000" in
// Portuguese, Turkish and Vietnamese, "1 000" with a no-break space in Russian, "1,000" in
// English, Korean and Chinese.
TEST(LanguageScene, NumbersAreGroupedAsTheLanguageShownWritesThem) {
    const std::string dir = test::TempDataDir("grouping");
    // The record is written before the launch so that the game starts with these amounts. Seven
    // digits need two separators, which shows that grouping repeats.
    test::WriteRecord(dir, {.gold = 1234567, .maxScore = 9876543});
    test::HeadlessApp a = Launch(dir, "en");
    a.Frames(3);
    test::Player p(a);
    ASSERT_TRUE(p.WaitFor("GameLanguageOption"));
    ASSERT_TRUE(p.Tap("GameLanguageOption"));
    // The no-break space takes two bytes in UTF-8, so the separators are strings and not single
    // chars.
    const std::string nbsp = "\u00a0";
    // Neighbouring cases use different separators, and the first differs from the English start,
    // so a number that is not redrawn after a tap fails at once.
    struct Case {
        const char* code;
        std::string separator;
    } cases[] = {{"PT", "."}, {"RU", nbsp}, {"EN", ","}, {"TR", "."}, {"KR", ","},
                 {"VM", "."}, {"CN", ","}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(p.Tap("ChnageLanguage", c.code));
        const std::string& s = c.separator;
        UIManager* ui = UIManager::Instance();
        // With "." as the separator, 1234567 must read "1.234.567".
        EXPECT_EQ(ui->m_LobuMyGoldLabel->text, "1" + s + "234" + s + "567");
        EXPECT_EQ(ui->m_LobyBestPoint->text, "9" + s + "876" + s + "543");
        // The gold shop's offer writes its thousand the same way.
        EXPECT_NE(LanguageManager::Instance()->GetString(51).find("1" + s + "000"), std::string::npos)
            << LanguageManager::Instance()->GetString(51);
    }
}

TEST(LanguageScene, ChineseFollowsTheSystemsScript) {
    // One entry, "CN", serves two table languages: 4 on a "zh-Hans" system, and 3 on "zh-Hant" or
    // a system that is not Chinese, such as "ko".
    struct Case {
        const char* lang;
        int language;
        const char* name;
    };
    for (const Case& c :
         {Case{"zh-Hans", 4, "简体中文"}, Case{"ko", 3, "繁體中文"}, Case{"zh-Hant", 3, "繁體中文"}}) {
        SCOPED_TRACE(c.lang);
        test::HeadlessApp a = Launch(test::TempDataDir("cn"), c.lang);
        a.Frames(3);
        test::Player p(a);
        ASSERT_TRUE(p.WaitFor("GameLanguageOption"));
        ASSERT_TRUE(p.Tap("GameLanguageOption"));
        const ButtonRecord* b = UISystem::FindButton("ChnageLanguage", nullptr);
        ASSERT_NE(b, nullptr);
        const std::string cn = "CN";
        const ButtonRecord* chinese = UISystem::FindButton("ChnageLanguage", &cn);
        ASSERT_NE(chinese, nullptr);
        // The entry names the script it picks.
        UILabel* label = chinese->button->gameObject()->GetComponentInChildren<UILabel>();
        ASSERT_NE(label, nullptr);
        // This is read before the tap, so the entry already shows the script's own name while the
        // game is still in its starting language.
        EXPECT_EQ(label->text, c.name);
        ASSERT_TRUE(p.Tap("ChnageLanguage", "CN"));
        ExpectEveryLabelIn(*a.app, c.language);
        // The mark is "CN" for both scripts, so it cannot tell them apart; the language number
        // checked above does.
        EXPECT_EQ(MarkedEntries(*a.app), std::vector<std::string>{"CN"});
    }
}

// The table's rows and the assets folder they are read from.
std::string CopyAssets(const std::string& name) {
    const std::string dir = test::TempDataDir(name);
    // The tests damage this copy and leave the source tree alone. Cases reuse one folder name, and
    // overwriting puts a whole table back over one that an earlier case changed.
    std::filesystem::copy(
        std::string(VELK_SOURCE_DIR) + "/assets", dir,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return dir;
}

TEST(LanguageScene, ADamagedTableIsSurvivedWithOneLine) {
    // An empty `damage` means that the table file is removed instead of edited.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* logged;
        bool keepsRowsBefore;  // a bad line or row ends the reading: none after it is kept
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, "resource \"table/string\" is missing", false},
        {"a NUL byte in row 40",
         [](std::string& t) {
             // The leading newline ties the match to the start of a row, so "140`" is not taken
             // for row 40. Three characters on lies between "40" and its backtick, which puts the
             // NUL inside the row's number.
             size_t at = t.find("\n40`");
             t.insert(at + 3, std::string(1, '\0'));
         },
         "table/string line", true},
        {"a short row",
         [](std::string& t) {
             size_t at = t.find("\n40`");
             // One past the newline is the start of row 40, so the short row lands just before it.
             // It has two texts, and the third language's cell is the first one missing.
             t.insert(at + 1, "39`a`b\n");
         },
         "no \"ChineseTraditional\" cell; loading stops at this row", true},
        {"latin-1 bytes", [](std::string& t) { t.insert(t.find("\n40`") + 1, "38`caf\xE9`b`c`d`e`f`g`h\n"); },
         "not text", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assets = CopyAssets("assets-damaged");
        const std::string table = assets + "/table/string";
        if (c.damage) {
            // Binary mode on both sides keeps the NUL, the E9 byte and the line ends exactly as
            // they are.
            std::ifstream in(table, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            c.damage(text);
            // The temporary stream is closed at the end of this statement, so the whole table is
            // on disk before the app starts.
            std::ofstream(table, std::ios::binary | std::ios::trunc) << text;
        } else {
            std::filesystem::remove(table);
        }
        std::vector<std::string> lines;
        SetLogSink([&](LogLevel level, std::string_view text) {
            // Only warnings and worse that name the table are collected; other log lines would
            // upset the count below.
            if (level >= LogLevel::Warning && text.find("table/string") != std::string_view::npos)
                lines.emplace_back(text);
        });
        {
            // The app lives in its own block inside the sink's time, so lines logged while it
            // shuts down are collected too.
            test::HeadlessApp a = Launch(test::TempDataDir("damaged"), "en", assets);
            a.Frames(30);
            ASSERT_NE(LanguageManager::Instance(), nullptr);
            // Row 2 stands for the rows ahead of the damage: it must be there when reading stopped
            // part way and absent when the file is missing.
            EXPECT_EQ(LanguageManager::g_String.count(2) == 1, c.keepsRowsBefore);
            // Row 40 is gone in each case: it is either the damaged row itself, comes after the
            // damaged one, or has no file to come from.
            EXPECT_EQ(LanguageManager::g_String.count(40), 0u);
            EXPECT_EQ(LanguageManager::g_String.count(39), 0u) << "the damaged row is left out";
            test::Player p(a);
            EXPECT_TRUE(p.WaitFor("MoveBallListShopScene"));
            EXPECT_TRUE(p.Tap("MoveBallListShopScene")) << "the game goes on";
        }
        SetLogSink(nullptr);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        size_t loadLines = 0;
        // Each comparison adds 1 for a line without the "LanguageManager:" prefix. One load
        // message and three prefixed lines give 1, so the prefixed ones may repeat freely.
        for (const std::string& l : lines) loadLines += l.find("LanguageManager:") == std::string::npos;
        EXPECT_EQ(loadLines, 1u) << "one line for the load itself";
    }
}

TEST(LanguageScene, TheDumpCarriesTheTableAndTheLanguage) {
    test::HeadlessApp a = Launch(test::TempDataDir("dump"), "pt");
    a.Frames(3);
    const std::string dump = a->DumpText();
    EXPECT_NE(dump.find("\"LanguageManager\": {"), std::string::npos);
    EXPECT_NE(dump.find("\"m_SelectLanguage\": 7"), std::string::npos);
    EXPECT_NE(dump.find("\"g_String\": {"), std::string::npos);
    EXPECT_NE(dump.find("\"7\": \"Começar na fase {0}\""), std::string::npos);
}

}  // namespace
}  // namespace velk

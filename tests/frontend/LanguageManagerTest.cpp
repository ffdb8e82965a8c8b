// The string table in memory, its lookup, the chooser's codes, the flags, the labels that follow a
// language change, the shared "{0}" filling, and the table the game ships.
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frontend/CSVReader.h"
#include "frontend/LanguageManager.h"
#include "frontend/NumberText.h"
#include "frontend/UIText.h"
#include "persistence/SaveDataManager.h"
#include "persistence/UnitData.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Text.h"
#include "platform/services/AppServices.h"
#include "platform/services/Resources.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {

using test::LogCapture;

const std::string kHeader = "index`korean`English`ChineseTraditional`ChineseSimplified`Ru`TK`PU`Vietnam\n";

std::string Row(const std::string& index, const std::string& text) {
    std::string row = index;
    for (int k = 0; k < 8; ++k) row += "`" + text + std::to_string(k + 1);
    return row + "\n";
}

std::optional<std::string> ReadSourceFile(const std::string& relative) {
    std::ifstream in(std::string(VELK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LanguageManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LanguageManager::ResetStatics();
        SaveDataManager::ResetStatics();
    }
    void TearDown() override {
        LanguageManager::ResetStatics();
        SaveDataManager::ResetStatics();
    }
};

// ---- Loading the table --------------------------------------------------------------------------

TEST_F(LanguageManagerTest, LoadingCases) {
    struct Case {
        const char* name;
        std::string text;
        std::map<int, std::string> english;  // number -> the English text (language 2)
        const char* logged;                  // part of the one log line, or "" for none
    };
    const std::vector<Case> cases = {
        {"two rows", kHeader + Row("1", "a") + Row("2", "b"), {{1, "a2"}, {2, "b2"}}, ""},
        {"final line break and comments",
         kHeader + "`what string 5 is for\n" + Row("5", "x") + "\n",
         {{5, "x2"}},
         ""},
        {"a repeated number: the later row wins",
         kHeader + Row("3", "old") + Row("3", "new"),
         {{3, "new2"}},
         ""},
        {"five cells under nine columns: the loading stops at that row, keeping those before",
         kHeader + Row("1", "a") + "2`a`b`c`d\n" + Row("3", "c"),
         {{1, "a2"}},
         "table/string line 3: no \"Ru\" cell; loading stops at this row"},
        {"a tenth column no row fills: every row loads",
         kHeader.substr(0, kHeader.size() - 1) + "`note\n" + Row("1", "a") + Row("2", "b") + "3`x`y`z`w`v`u`t`s`a note\n",
         {{1, "a2"}, {2, "b2"}, {3, "y"}},
         ""},
        {"a header without a language column stops the loading",
         "index`korean`English`ChineseTraditional`ChineseSimplified`Ru`TK`PU\n1`a`b`c`d`e`f`g\n",
         {},
         "table/string line 2: no \"Vietnam\" cell; loading stops at this row"},
        {"an index that is not a number stops the loading",
         kHeader + Row("1", "a") + Row("one", "b"),
         {{1, "a2"}},
         "table/string line 3: \"index\" is \"one\", not an integer"},
        {"a fractional index stops the loading",
         kHeader + Row("4.5", "b"),
         {},
         "\"index\" is \"4.5\", not an integer"},
        {"a whole float index reads as that number", kHeader + Row("7.0", "b"), {{7, "b2"}}, ""},
        {"columns in another order",
         "English`index`korean`ChineseTraditional`ChineseSimplified`Ru`TK`PU`Vietnam\nen`6`ko`t`s`r`k`p`v\n",
         {{6, "en"}},
         ""},
        {"a header only", kHeader, {}, ""},
        {"a NUL byte stops the loading",
         kHeader + Row("1", "a") + std::string("2`a\0", 4) + "\n",
         {{1, "a2"}},
         "table/string line 3: not text, NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        LanguageManager::LoadStringTable(std::string_view(c.text), "table/string");
        std::map<int, std::string> english;
        for (const auto& [number, texts] : LanguageManager::g_String) {
            EXPECT_EQ(texts.size(), 8u);
            english[number] = texts.at(eLanguageEng);
        }
        EXPECT_EQ(english, c.english);
        if (*c.logged) {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].text.find(c.logged), std::string::npos) << log.lines[0].text;
        } else {
            EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
        }
    }
}

TEST_F(LanguageManagerTest, CellsComeBackInTheirTextForm) {
    LanguageManager::LoadStringTable(kHeader + "1`007`1.50`-3`\"quoted\"`a \"b\" c`one\\ntwo`  8 `x\n", "t");
    const std::map<int, std::string>& texts = LanguageManager::g_String.at(1);
    EXPECT_EQ(texts.at(1), "7");
    EXPECT_EQ(texts.at(2), "1.5");
    EXPECT_EQ(texts.at(3), "-3");
    EXPECT_EQ(texts.at(4), "quoted");
    EXPECT_EQ(texts.at(5), "a \"b\" c");
    EXPECT_EQ(texts.at(6), "one\ntwo");
    EXPECT_EQ(texts.at(7), "8");
    EXPECT_EQ(texts.at(8), "x");
}

TEST_F(LanguageManagerTest, ALoadReplacesTheEarlierTable) {
    LanguageManager::LoadStringTable(kHeader + Row("1", "a") + Row("2", "b"), "t");
    LanguageManager::LoadStringTable(kHeader + Row("3", "c"), "t");
    EXPECT_EQ(LanguageManager::g_String.size(), 1u);
    EXPECT_EQ(LanguageManager::g_String.count(3), 1u);
}

TEST_F(LanguageManagerTest, AMissingResourceLeavesAnEmptyTableAndOneLine) {
    LanguageManager::LoadStringTable(kHeader + Row("1", "a"), "t");
    LogCapture log;
    LanguageManager::LoadStringTable(std::nullopt, "table/string");
    EXPECT_TRUE(LanguageManager::g_String.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("table/string"), std::string::npos);
}

// The numbers of the table read and come back the same under a locale whose decimal point is ",":
// such a locale is built for the test when the system has none installed (glibc reads LOCPATH).
TEST_F(LanguageManagerTest, NumbersIgnoreACommaDecimalLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C";
    const char* oldLocPath = std::getenv("LOCPATH");
    const std::string savedLocPath = oldLocPath ? oldLocPath : "";
    bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!switched) {
        const std::string dir = testing::TempDir() + "/velk-locales";
        std::filesystem::create_directories(dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!switched) GTEST_SKIP() << "no comma-decimal locale could be made";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    EXPECT_STREQ(printed, "1,5") << "the locale is in force";

    LanguageManager::LoadStringTable(kHeader + "1`007`1.50`-3`1,000`1e5`2.5e-1` 8 `0.1\n", "t");
    const std::map<int, std::string>& texts = LanguageManager::g_String.at(1);
    EXPECT_EQ(texts.at(1), "7");
    EXPECT_EQ(texts.at(2), "1.5");
    EXPECT_EQ(texts.at(3), "-3");
    EXPECT_EQ(texts.at(4), "1000");
    EXPECT_EQ(texts.at(5), "1e+05");  // the shortest form that reads back the same
    EXPECT_EQ(texts.at(6), "0.25");
    EXPECT_EQ(texts.at(7), "8");
    EXPECT_EQ(texts.at(8), "0.1");  // the line break is a blank around the number
    EXPECT_EQ(ParseDecimalFloat("1,5"), 15.0f) << "\",\" only groups digits";
    EXPECT_EQ(FormatGrouped(1234567), "1,234,567");

    std::setlocale(LC_ALL, saved.c_str());
    if (oldLocPath) {
        setenv("LOCPATH", savedLocPath.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

// ---- Lookups ------------------------------------------------------------------------------------

TEST_F(LanguageManagerTest, GetStringGivesTheLanguageInUse) {
    Scene scene;
    Scene::SetCurrent(&scene);
    auto* lm = scene.CreateObject("LanguageManager")->AddComponent<LanguageManager>();
    LanguageManager::LoadStringTable(kHeader + Row("1", "s"), "t");
    for (int language = 1; language <= 8; ++language) {
        lm->m_SelectLanguage = language;
        EXPECT_EQ(lm->GetString(1), "s" + std::to_string(language));
    }
    Scene::SetCurrent(nullptr);
}

TEST_F(LanguageManagerTest, ALookupWithoutATextIsEmptyAndLoggedOnce) {
    LanguageManager::LoadStringTable(kHeader + Row("1", "s"), "t");
    struct Case {
        const char* name;
        int number;
        int language;
        const char* logged;
    };
    const Case cases[] = {
        {"a number not in the table", 77, eLanguageEng, "string 77 is not in table/string"},
        {"language 0", 1, eNone, "language value 0 names no language"},
        {"language 9", 1, 9, "language value 9 names no language"},
        {"a negative language", 1, -4, "language value -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(LanguageManager::GetString(c.number, c.language), "");
        EXPECT_EQ(LanguageManager::GetString(c.number, c.language), "");
        ASSERT_EQ(log.lines.size(), 1u) << "logged once, not on every lookup";
        EXPECT_NE(log.lines[0].text.find(c.logged), std::string::npos) << log.lines[0].text;
    }
}

// ---- The chooser's codes and the flags ----------------------------------------------------------

TEST_F(LanguageManagerTest, ChooserCodes) {
    struct Case {
        const char* code;
        SystemLanguage system;
        int language;
    };
    const Case cases[] = {
        {"KR", SystemLanguage::English, eLanguageKor},
        {"kr", SystemLanguage::Korean, eLanguageEng},  // letter case counts
        {"CN", SystemLanguage::ChineseSimplified, eLanguageChineseSimp},
        {"CN", SystemLanguage::ChineseTraditional, eLanguageChinese},
        {"CN", SystemLanguage::Chinese, eLanguageChinese},
        {"CN", SystemLanguage::English, eLanguageChinese},
        {"cn", SystemLanguage::ChineseSimplified, eLanguageEng},
        {"RU", SystemLanguage::Other, eLanguageRussian},
        {"TR", SystemLanguage::Other, eLanguageTurkish},
        {"PT", SystemLanguage::Other, eLanguagePortuguese},
        {"VM", SystemLanguage::Other, eLanguageVietnamese},
        {"VN", SystemLanguage::Vietnamese, eLanguageEng},
        {"EN", SystemLanguage::Korean, eLanguageEng},
        {"", SystemLanguage::Korean, eLanguageEng},
        {" KR", SystemLanguage::Korean, eLanguageEng},
        {"KR ", SystemLanguage::Korean, eLanguageEng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.code + "\" on system " + std::to_string(int(c.system)));
        EXPECT_EQ(LanguageManager::LanguageFromCode(c.code, c.system), c.language);
    }
}

TEST_F(LanguageManagerTest, FlagsAndFontsByLanguage) {
    struct Case {
        int language;
        const char* flag;
        LanguageHint font;
    };
    const Case cases[] = {
        {eNone, "um", LanguageHint::English},
        {eLanguageKor, "kr", LanguageHint::Korean},
        {eLanguageEng, "um", LanguageHint::English},
        {eLanguageChinese, "cn", LanguageHint::ChineseTraditional},
        {eLanguageChineseSimp, "cn", LanguageHint::ChineseSimplified},
        {eLanguageRussian, "ru", LanguageHint::Russian},
        {eLanguageTurkish, "tr", LanguageHint::Turkish},
        {eLanguagePortuguese, "pt", LanguageHint::Portuguese},
        {eLanguageVietnamese, "vn", LanguageHint::Vietnamese},
        {9, "um", LanguageHint::English},
        {-1, "um", LanguageHint::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_STREQ(LanguageManager::FlagSprite(c.language), c.flag);
        EXPECT_EQ(LanguageManager::FontLanguage(c.language), c.font);
    }
}

// ---- Labels that follow the language ------------------------------------------------------------

class LanguageLabelsTest : public LanguageManagerTest {
  protected:
    void SetUp() override {
        LanguageManagerTest::SetUp();
        Scene::SetCurrent(&scene);
        Resources::SetRoot(std::string(VELK_SOURCE_DIR) + "/assets");
        SaveDataManager::m_UnitData = UnitData::NewRecord(0, eLanguageKor);
        Object* root = scene.CreateObject("LanguageManager");
        lm = root->AddComponent<LanguageManager>();  // loads the shipped table
        LanguageManager::LoadStringTable(
            kHeader + Row("0", "zero") + Row("2", "two") + Row("9", "name") + Row("12", "twelve"), "t");
        for (int k : {0, 2, 12}) {
            labels[k] = scene.CreateObject("Label" + std::to_string(k), root)->AddComponent<UILabel>();
            EXPECT_TRUE(lm->AddLanguageLabel(k, labels[k]));
        }
        setLabel = scene.CreateObject("SetLabel", root)->AddComponent<UILabel>();
        lm->m_LanguageSetLabel = {setLabel};
        for (int k = 0; k < 2; ++k) {
            icons.push_back(scene.CreateObject("Icon", root)->AddComponent<UISprite>());
        }
        lm->m_MainLanguageIcon = icons;
    }
    void TearDown() override {
        Scene::SetCurrent(nullptr);
        Resources::SetRoot("assets");
        LanguageManagerTest::TearDown();
    }
    void Frame() {
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunEndOfFrame();
    }
    Scene scene;
    LanguageManager* lm = nullptr;
    std::map<int, UILabel*> labels;
    UILabel* setLabel = nullptr;
    std::vector<UISprite*> icons;
};

TEST_F(LanguageLabelsTest, StartShowsTheRecordsLanguageEverywhere) {
    Frame();
    EXPECT_EQ(lm->m_SelectLanguage, eLanguageKor);
    EXPECT_EQ(labels[0]->text, "zero1");
    EXPECT_EQ(labels[2]->text, "two1");
    EXPECT_EQ(labels[12]->text, "twelve1");
    EXPECT_EQ(setLabel->text, "name1");
    for (UISprite* icon : icons) EXPECT_EQ(icon->spriteName, "kr");
    EXPECT_EQ(UILabel::currentLanguage(), LanguageHint::Korean);
    EXPECT_EQ(lm->m_LanguageLabel.size(), 13u);
    EXPECT_EQ(lm->m_LanguageLabel[5], nullptr) << "entries without a label stay empty and are skipped";
}

TEST_F(LanguageLabelsTest, AChangeTurnsEveryLabelAtOnceAndKeepsTheChoice) {
    Frame();
    struct Case {
        const char* code;
        int language;
        const char* flag;
    };
    const Case cases[] = {
        {"RU", 5, "ru"}, {"VM", 8, "vn"}, {"kr", 2, "um"}, {"CN", 3, "cn"}, {"KR", 1, "kr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(lm->CallHandler("ChnageLanguage", c.code));
        const std::string n = std::to_string(c.language);
        EXPECT_EQ(lm->m_SelectLanguage, c.language);
        EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectLanguage, c.language);
        EXPECT_EQ(labels[0]->text, "zero" + n);
        EXPECT_EQ(labels[2]->text, "two" + n);
        EXPECT_EQ(labels[12]->text, "twelve" + n);
        EXPECT_EQ(setLabel->text, "name" + n);
        for (UISprite* icon : icons) EXPECT_EQ(icon->spriteName, c.flag);
        EXPECT_EQ(UILabel::currentLanguage(), LanguageManager::FontLanguage(c.language));
    }
}

TEST_F(LanguageLabelsTest, LanguageZeroShowsTheEnglishFlagAndEmptyTexts) {
    Frame();
    LogCapture log;
    lm->m_SelectLanguage = eNone;
    lm->UpdateLanguage();
    for (UISprite* icon : icons) EXPECT_EQ(icon->spriteName, "um");
    EXPECT_EQ(labels[2]->text, "");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(LanguageLabelsTest, ARecordLanguageThatNamesNoLanguageShowsEnglish) {
    SaveDataManager::m_UnitData.m_SelectLanguage = 42;
    LogCapture log;
    Frame();
    EXPECT_EQ(lm->m_SelectLanguage, eLanguageEng);
    EXPECT_EQ(labels[2]->text, "two2");
    EXPECT_TRUE(log.Has("the record's language 42 names no language")) << log.lines.size();
    EXPECT_EQ(SaveDataManager::m_UnitData.m_SelectLanguage, 42) << "the record is not rewritten for it";
}

TEST_F(LanguageLabelsTest, AnEntryShowsOneLabel) {
    UILabel* other = scene.CreateObject("Other")->AddComponent<UILabel>();
    LogCapture log;
    EXPECT_FALSE(lm->AddLanguageLabel(2, other));
    EXPECT_EQ(lm->m_LanguageLabel[2], labels[2]);
    EXPECT_TRUE(log.Has("string 2 is already shown by"));
    EXPECT_TRUE(lm->AddLanguageLabel(2, labels[2])) << "the same label again is fine";
    EXPECT_FALSE(lm->AddLanguageLabel(-1, other));
    EXPECT_FALSE(lm->AddLanguageLabel(3, nullptr));
}

TEST_F(LanguageLabelsTest, UITextReadsTheTableOfTheLanguageInUse) {
    Frame();
    EXPECT_EQ(UIText(12, "fallback"), "twelve1");
    lm->ChnageLanguage("TR");
    EXPECT_EQ(UIText(12, "fallback"), "twelve6");
    LogCapture log;
    EXPECT_EQ(UIText(99, "fallback"), "fallback");
    EXPECT_TRUE(log.Has("string 99 is not in"));
}

TEST_F(LanguageManagerTest, UITextWithoutAStringTableGivesTheEnglishGiven) {
    EXPECT_EQ(LanguageManager::Instance(), nullptr);
    EXPECT_EQ(UIText(1, "Start at stage {0}"), "Start at stage {0}");
}

// ---- Filling a format ---------------------------------------------------------------------------

TEST(FormatText, Cases) {
    struct Case {
        const char* format;
        const char* value;
        const char* shown;
        bool logged;
    };
    const Case cases[] = {
        {"Start at stage {0}", "100", "Start at stage 100", false},
        {"{0}. bölümden başla", "200", "200. bölümden başla", false},
        {"+{0}", "9", "+9", false},
        {"{0} and {0}", "x", "x and x", false},
        {"{0}", "", "", false},
        {"braces {{{0}}}", "1", "braces {1}", false},
        {"value {0}", "{1}", "value {1}", false},  // the value is never read as a format
        {"no placeholder", "5", "no placeholder", true},
        {"", "5", "", true},
        {"wrong {1} one", "5", "wrong {1} one", true},
        {"open {0", "5", "open {0", true},
        {"close 0}", "5", "close 0}", true},
        {"{0} stray }", "5", "{0} stray }", true},
        {"{ 0}", "5", "{ 0}", true},
        {"{0:#,##0}", "5", "{0:#,##0}", true},
        {"{{0}}", "5", "{{0}}", true},  // escaped braces around a 0: no placeholder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        LogCapture log;
        EXPECT_EQ(FormatText(c.format, c.value), c.shown);
        EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u);
        if (c.logged && !log.lines.empty()) {
            EXPECT_NE(log.lines[0].text.find("shown as written"), std::string::npos) << log.lines[0].text;
        }
    }
}

// ---- First launch: the system language decides the record's language ----------------------------

TEST(FirstLaunchLanguage, LocalesAndCodes) {
    struct Case {
        const char* locale;
        int language;
    };
    const Case cases[] = {
        {"ko_KR.UTF-8", eLanguageKor},
        {"ko", eLanguageKor},
        {"en_US.UTF-8", eLanguageEng},
        {"zh_TW.UTF-8", eLanguageChinese},
        {"zh_HK", eLanguageChinese},
        {"zh_MO", eLanguageChinese},
        {"zh-Hant", eLanguageChinese},
        {"zh_CN.UTF-8", eLanguageChineseSimp},
        {"zh_SG", eLanguageChineseSimp},
        {"zh-Hans", eLanguageChineseSimp},
        {"zh", eLanguageEng},  // no script: English
        {"zh.UTF-8", eLanguageEng},
        {"ru_RU.UTF-8", eLanguageRussian},
        {"tr_TR", eLanguageTurkish},
        {"pt_BR.UTF-8", eLanguagePortuguese},
        {"pt_PT@euro", eLanguagePortuguese},
        {"vi_VN", eLanguageVietnamese},
        {"de_DE.UTF-8", eLanguageEng},
        {"ja_JP", eLanguageEng},
        {"C", eLanguageEng},
        {"POSIX", eLanguageEng},
        {"", eLanguageEng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string code = LanguageCodeFromLocale(c.locale);
        EXPECT_EQ(UnitData::LanguageFromSystem(SystemLanguageFromCode(code)), c.language) << code;
    }
}

// ---- The table the game ships -------------------------------------------------------------------

class ShippedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        text = ReadSourceFile("assets/table/string");
        ASSERT_TRUE(text) << "assets/table/string missing";
        LogCapture log;
        rows = CSVReader::Read(*text, "table/string");
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
        LanguageManager::LoadStringTable(*text, "table/string");
    }
    void TearDown() override { LanguageManager::ResetStatics(); }
    std::optional<std::string> text;
    std::vector<CsvRow> rows;
};

TEST_F(ShippedTable, EveryRowCarriesTheNineColumnsAndReadsBackAsWritten) {
    // Each data line split by hand: what the table holds must be exactly what was written.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        lines.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kHeader.substr(0, kHeader.size() - 1));
    size_t dataRows = 0;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '`') continue;  // comments
        SCOPED_TRACE("line " + std::to_string(n + 1) + ": " + line.substr(0, 40));
        EXPECT_EQ(line.find('\r'), std::string::npos) << "LF line ends only";
        std::vector<std::string> cells;
        size_t from = 0;
        for (;;) {
            size_t at = line.find('`', from);
            cells.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
        ASSERT_EQ(cells.size(), 9u);
        const int number = std::stoi(cells[0]);
        ASSERT_EQ(LanguageManager::g_String.count(number), 1u);
        for (int language = 1; language <= 8; ++language) {
            std::string written = cells[size_t(language)];
            EXPECT_FALSE(written.empty());
            EXPECT_EQ(written.find('"'), std::string::npos) << "quotes at the ends would be stripped";
            std::string expected;
            for (size_t i = 0; i < written.size(); ++i) {
                if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == 'n') {
                    expected += '\n';
                    ++i;
                } else {
                    expected += written[i];
                }
            }
            EXPECT_EQ(LanguageManager::g_String[number][language], expected)
                << "column " << LanguageManager::kLanguageColumns[language - 1];
        }
        ++dataRows;
    }
    EXPECT_EQ(dataRows, rows.size());
    EXPECT_EQ(dataRows, LanguageManager::g_String.size()) << "no number twice";
}

TEST_F(ShippedTable, NoColumnIsACopyOfEnglish) {
    for (int language = 1; language <= 8; ++language) {
        if (language == eLanguageEng) continue;
        SCOPED_TRACE(LanguageManager::kLanguageColumns[language - 1]);
        int same = 0, total = 0;
        for (const auto& [number, texts] : LanguageManager::g_String) {
            ++total;
            same += texts.at(language) == texts.at(eLanguageEng);
        }
        // A few words are the same in some languages ("Menu", "OK"); a copied column is not.
        EXPECT_LT(same * 10, total) << same << " of " << total << " texts equal the English";
    }
    // The two Chinese columns are each written in their own script.
    int sameChinese = 0;
    for (const auto& [number, texts] : LanguageManager::g_String) {
        sameChinese += texts.at(eLanguageChinese) == texts.at(eLanguageChineseSimp);
    }
    EXPECT_LT(sameChinese * 2, int(LanguageManager::g_String.size()));
}

TEST_F(ShippedTable, FormatsCarryTheirPlaceholderAndOthersNoBrace) {
    const std::set<int> formats = {LanguageManager::kStageStartOffer, LanguageManager::kShareScoreSubject};
    for (const auto& [number, texts] : LanguageManager::g_String) {
        for (const auto& [language, s] : texts) {
            SCOPED_TRACE("string " + std::to_string(number) + " language " + std::to_string(language));
            LogCapture log;
            const std::string filled = FormatText(s, "12,345");
            if (formats.count(number)) {
                EXPECT_NE(filled.find("12,345"), std::string::npos) << s;
                EXPECT_TRUE(log.lines.empty()) << s;
            }
            EXPECT_EQ(s.find_first_of("{}") != std::string::npos, formats.count(number) > 0) << s;
        }
    }
}

// Every number the code asks for by number, in every language: the constants of LanguageManager
// and every literal number handed to UIText in the sources.
TEST_F(ShippedTable, HoldsEveryNumberTheCodeAsksFor) {
    std::set<int> asked = {LanguageManager::kStageStartOffer, LanguageManager::kLanguageName,
                           LanguageManager::kShareText, LanguageManager::kShareScoreSubject,
                           LanguageManager::kInviteSubject};
    const std::regex call(R"((?:UIText|GetString|AddLanguageLabel|LangLabel)\(\s*(\d+)\s*,?)");
    for (const char* file : {"src/frontend/UIManager.cpp", "src/app/ScreensScene.cpp",
                             "src/app/BallShopScene.cpp", "src/app/ServicesScene.cpp"}) {
        std::optional<std::string> source = ReadSourceFile(file);
        if (!source) continue;
        for (auto it = std::sregex_iterator(source->begin(), source->end(), call);
             it != std::sregex_iterator(); ++it) {
            asked.insert(std::stoi((*it)[1].str()));
        }
    }
    for (int number : asked) {
        SCOPED_TRACE("string " + std::to_string(number));
        for (int language = 1; language <= 8; ++language) {
            const std::string* s = LanguageManager::FindString(number, language);
            ASSERT_NE(s, nullptr) << "language " << language;
            EXPECT_FALSE(s->empty()) << "language " << language;
        }
    }
}

// Every character of every text has a glyph in a font the renderer picks for that language.
TEST_F(ShippedTable, EveryTextRendersInItsLanguage) {
    FontLibrary fonts;
    for (int language = 1; language <= 8; ++language) {
        const LanguageHint hint = LanguageManager::FontLanguage(language);
        ASSERT_FALSE(fonts.FontFamily(hint).empty()) << "no font for language " << language;
        for (const auto& [number, texts] : LanguageManager::g_String) {
            EXPECT_TRUE(fonts.CanRender(texts.at(language), hint))
                << "string " << number << " language " << language << ": " << texts.at(language);
        }
        // The chooser shows every language's name in its own font, whatever the language in use.
        EXPECT_TRUE(fonts.CanRender(LanguageManager::g_String.at(9).at(language), hint));
    }
}

}  // namespace
}  // namespace velk

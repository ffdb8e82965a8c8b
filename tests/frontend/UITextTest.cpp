// The one text lookup, its placeholder, labels that follow the language, and the stage-start
// offer's arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "frontend/UIText.h"
#include "frontend/UITextLabel.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {

TEST(UITextFormat, EveryPlaceholderTakesTheValue) {
    struct Case {
        const char* format;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"Start at stage {0}", "200", "Start at stage 200"},
        {"{0}. bölümden başla", "100", "100. bölümden başla"},
        {"{0} / {0}", "7", "7 / 7"},
        {"no placeholder", "5", "no placeholder"},
        {"", "5", ""},
        {"{1} stays", "5", "{1} stays"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, c.value), c.expected) << c.format;
}

TEST(StageStartOffer, OfferedStageAndStartingTurnByBestStage) {
    struct Case {
        int maxStage;
        int offered;  // 0: no offer
        int startCounter;
    };
    // The offer is the best stage rounded down to a full hundred, and the starting turn is one
    // less: 257 gives 200 and 199. The pairs 99 and 100, and 100 and 199, lie at the edges of a
    // step.
    const Case cases[] = {{0, 0, -1},     {99, 0, -1},     {100, 100, 99},
                          {199, 100, 99}, {257, 200, 199}, {1000, 1000, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxStage);
        EXPECT_EQ(UIManager::OfferedStage(c.maxStage), c.offered);
        // Without an offer there is no starting turn to compare, so the -1 in those rows is not
        // read.
        if (c.offered) {
            EXPECT_EQ(UIManager::UserStartStage(c.maxStage), c.startCounter);
        }
    }
}

class UITextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLogStderrLevel(LogLevel::Error);
        Time::Reset();
        Scene::SetCurrent(&scene);
        SaveDataManager::ResetStatics();
        LanguageManager::ResetStatics();
    }
    void TearDown() override {
        LanguageManager::ResetStatics();
        // The scene is a member and is destroyed only after TearDown, so the current pointer is
        // cleared while its target still exists.
        Scene::SetCurrent(nullptr);
    }
    void Frame() {
        Time::BeginFrame(1.0 / 60);
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunLateUpdate();
        scene.RunEndOfFrame();
    }
    // A string manager with a two-row table of its own, in `language`.
    LanguageManager* Strings(int language) {
        auto* lm = scene.CreateObject("LanguageManager")->AddComponent<LanguageManager>();
        // Backquotes separate the columns and the first row names them. Only rows 11 and 14 exist,
        // which lets a test ask for 12 as a missing number.
        LanguageManager::LoadStringTable(
            "index`korean`English`ChineseTraditional`ChineseSimplified`Ru`TK`PU`Vietnam\n"
            "11`닫기`Close`關閉`关闭`Закрыть`Kapat`Fechar`Đóng\n"
            "14`다음`Next`下一頁`下一页`Далее`İleri`Próximo`Tiếp\n",
            "test table");
        lm->m_SelectLanguage = language;
        return lm;
    }
    Scene scene;
};

TEST_F(UITextTest, EnglishStandsUntilATableHoldsTheString) {
    EXPECT_EQ(UIText(11, "Close"), "Close");  // no string manager at all
    LanguageManager* lm = Strings(eLanguageRussian);
    EXPECT_EQ(UIText(11, "Close"), "Закрыть");
    EXPECT_EQ(UIText(12, "Menu"), "Menu");  // a number the table lacks
    lm->m_SelectLanguage = eNone;
    EXPECT_EQ(UIText(11, "Close"), "Close");  // no language chosen yet
}

TEST_F(UITextTest, ManyLabelsOfOneStringFollowALanguageChange) {
    LanguageManager* lm = Strings(eLanguageEng);
    UILabel* labels[2];
    // The loop variable is a reference to the pointer, so assigning to it fills the array that the
    // checks below read.
    for (UILabel*& l : labels) {
        Object* o = scene.CreateObject("Label");
        l = o->AddComponent<UILabel>();
        auto* t = o->AddComponent<UITextLabel>();
        t->m_Number = 11;
        t->m_English = "Close";
    }
    // The string manager's own start takes the record's language; set ours after it.
    Frame();
    lm->m_SelectLanguage = eLanguageEng;
    Frame();
    EXPECT_EQ(labels[0]->text, "Close");
    lm->m_SelectLanguage = eLanguageKor;
    Frame();
    EXPECT_EQ(labels[0]->text, "닫기");
    EXPECT_EQ(labels[1]->text, "닫기");
    // A hidden label catches up when it is shown again.
    labels[1]->gameObject()->SetActive(false);
    lm->m_SelectLanguage = eLanguageTurkish;
    Frame();
    EXPECT_EQ(labels[0]->text, "Kapat");
    // Still the Korean word, because the last frame ran while this label's object was inactive.
    EXPECT_EQ(labels[1]->text, "닫기");
    labels[1]->gameObject()->SetActive(true);
    Frame();
    EXPECT_EQ(labels[1]->text, "Kapat");
}

}  // namespace
}  // namespace velk

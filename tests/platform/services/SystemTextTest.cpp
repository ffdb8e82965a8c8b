// The platform panels' own words: every text in every language the device may report, and the
// leaderboard's count line with each language's order and plural.
#include "platform/services/SystemText.h"

#include <gtest/gtest.h>

#include <set>

namespace velk {
namespace {

const SystemLanguage kLanguages[] = {SystemLanguage::Korean,           SystemLanguage::English,
                                     SystemLanguage::ChineseTraditional, SystemLanguage::ChineseSimplified,
                                     SystemLanguage::Russian,          SystemLanguage::Turkish,
                                     SystemLanguage::Portuguese,       SystemLanguage::Vietnamese};

TEST(SystemText, EveryTextIsWrittenInEveryLanguageAndOnlyEnglishReadsEnglish) {
    for (int id = 0; id <= static_cast<int>(SystemTextId::Close); ++id) {
        const auto text = static_cast<SystemTextId>(id);
        const std::string& english = SystemText(text, SystemLanguage::English);
        for (SystemLanguage l : kLanguages) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(SystemText(text, l).empty());
            if (l != SystemLanguage::English && text != SystemTextId::You) {
                EXPECT_NE(SystemText(text, l), english) << "an untranslated text";
            }
        }
        // A language the panels do not know reads English, as does Chinese without a script.
        EXPECT_EQ(SystemText(text, SystemLanguage::Other), english);
        EXPECT_EQ(SystemText(text, SystemLanguage::Chinese), SystemText(text, SystemLanguage::ChineseSimplified));
    }
    // The countdown keeps its seconds in every language.
    for (SystemLanguage l : kLanguages) {
        EXPECT_NE(SystemText(SystemTextId::RewardIn, l).find("{0}"), std::string::npos);
    }
}

TEST(SystemText, TheLeaderboardCountTakesEachLanguagesOrderAndPlural) {
    struct Case {
        SystemLanguage language;
        int first, last, total;
        const char* text;
    };
    const Case cases[] = {
        {SystemLanguage::English, 1, 1, 1, "1\u20131 of 1 player"},
        {SystemLanguage::English, 1, 9, 24, "1\u20139 of 24 players"},
        {SystemLanguage::Other, 3, 11, 12, "3\u201311 of 12 players"},
        {SystemLanguage::Russian, 1, 1, 1, "1\u20131 из 1 игрока"},
        {SystemLanguage::Russian, 1, 9, 21, "1\u20139 из 21 игрока"},
        {SystemLanguage::Russian, 1, 9, 11, "1\u20139 из 11 игроков"},
        {SystemLanguage::Russian, 1, 5, 5, "1\u20135 из 5 игроков"},
        {SystemLanguage::Korean, 1, 9, 24, "24명 중 1\u20139"},
        {SystemLanguage::ChineseTraditional, 1, 9, 24, "第 1\u20139 名，共 24 名玩家"},
        {SystemLanguage::Turkish, 1, 9, 24, "24 oyuncudan 1\u20139"},
        {SystemLanguage::Portuguese, 1, 1, 1, "1\u20131 de 1 jogador"},
        {SystemLanguage::Portuguese, 1, 2, 2, "1\u20132 de 2 jogadores"},
        {SystemLanguage::Vietnamese, 1, 9, 24, "1\u20139 trong 24 người chơi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeaderboardCountText(c.first, c.last, c.total, c.language), c.text);
    }
}

}  // namespace
}  // namespace velk

// The other-games page: reading its table without the game itself, the rows' places and the switch
// to scrolling, the launch counter, and a row's tap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frontend/GamelistItem.h"
#include "frontend/LumerfoldGames.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "platform/services/Resources.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSelf = "com.velkgames.velk";
constexpr const char* kHeader = "index`name`icon`android`ios\n";

std::string Row(int index, const std::string& name) {
    return std::to_string(index) + "`" + name + "`icon_" + name + "`com.velkgames." + name + "`17000000" +
           std::to_string(10 + index) + "\n";
}

// A table of `count` games plus the game's own row at the front.
std::string TableOf(int count) {
    std::string text = std::string(kHeader) + "1`Velk`icon_velk`" + kSelf + "`1700000001\n";
    for (int i = 0; i < count; ++i) text += Row(i + 2, "game" + std::to_string(i));
    return text;
}

std::vector<std::string> Names(const std::vector<LUMERFOLD_GAMES_DATA>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

TEST(LumerfoldGamesTable, ReadsRowsInFileOrderWithoutTheGameItself) {
    std::vector<std::string> errors, warnings;
    SetLogSink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) errors.emplace_back(text);
        if (level == LogLevel::Warning) warnings.emplace_back(text);
    });
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        std::vector<int> idx;
        bool logged;       // one error: the loading stopped
        int warnedAt = 0;  // the line of the one warning for a cut row, or 0
    };
    const Case cases[] = {
        {"only the game itself", std::string(kHeader) + "1`Velk`icon_velk`" + kSelf + "`1\n", {}, {}, false},
        {"self in the middle, order kept", std::string(kHeader) + "9`B`b`p.b`2\n1`Velk`v`" + kSelf + "`1\n3`A`a`p.a`3\n",
         {"B", "A"}, {9, 3}, false},
        {"index not a number", std::string(kHeader) + "first`A`a`p.a`1\n2.5`B`b`p.b`2\n007`C`c`p.c`3\n",
         {"A", "B", "C"}, {0, 0, 7}, false},
        {"a row without its \"ios\" cell stops the loading there", std::string(kHeader) + "1`A`a`p.a`1\n2`B`b`p.b\n3`C`c`p.c`3\n",
         {"A"}, {1}, true},
        {"a column no loader reads, which no row fills", "index`name`icon`android`ios`note\n1`A`a`p.a`1\n3`C`c`p.c`3`x\n",
         {"A", "C"}, {1, 3}, false},
        {"a header without \"ios\" stops the loading", "index`name`icon`android\n1`A`a`p.a\n2`B`b`p.b\n",
         {}, {}, true},
        {"header only", std::string(kHeader), {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        warnings.clear();
        auto entries = LumerfoldGames::ReadGamesTable(c.text, "table/LumerfoldGames", kSelf);
        EXPECT_EQ(Names(entries), c.names);
        std::vector<int> idx;
        for (const auto& e : entries) idx.push_back(e.idx);
        EXPECT_EQ(idx, c.idx);
        EXPECT_EQ(errors.size(), c.logged ? 1u : 0u);
        if (c.warnedAt) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("table/LumerfoldGames line " + std::to_string(c.warnedAt) + ": ", 0), 0u)
                << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
    }
    SetLogSink(nullptr);
    auto entries = LumerfoldGames::ReadGamesTable(std::string(kHeader) + "4`Fernhop`icon_fernhop`com.velkgames.fernhop`1700000002\n",
                                                  "t", kSelf);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].iconName, "icon_fernhop");
    EXPECT_EQ(entries[0].andUrl, "com.velkgames.fernhop");
    EXPECT_EQ(entries[0].iosUrl, "1700000002");
}

TEST(LumerfoldGamesTable, ShippedTableListsMoreThanNineGamesWithTheSiblingsAndWithoutVelk) {
    Resources::SetRoot(std::string(VELK_SOURCE_DIR) + "/assets");
    std::optional<std::string> text = Resources::LoadText(LumerfoldGames::kTable);
    ASSERT_TRUE(text);
    auto all = LumerfoldGames::ReadGamesTable(*text, LumerfoldGames::kTable, "");
    auto listed = LumerfoldGames::ReadGamesTable(*text, LumerfoldGames::kTable, kSelf);
    EXPECT_EQ(listed.size() + 1, all.size()) << "Velk's own row is in the table and left out";
    EXPECT_GT(listed.size(), 9u);
    std::vector<std::string> packages;
    for (const auto& e : listed) packages.push_back(e.andUrl);
    for (const char* sibling : {"com.velkgames.fernhop", "com.velkgames.dashmoor"}) {
        EXPECT_NE(std::find(packages.begin(), packages.end(), sibling), packages.end()) << sibling;
    }
}

TEST(LumerfoldGamesLaunch, CounterOpensThePageAtMultiplesOfThree) {
    struct Case {
        int stored, draw;
        bool opens;
        int next;
    };
    const Case cases[] = {
        {1, 2, true, 0},  {1, 1, false, 2}, {0, 1, false, 1}, {0, 2, false, 2},   {2, 1, true, 0},
        {4, 2, true, 0},  {5, 2, false, 7}, {-5, 1, false, 1}, {INT_MAX, 2, true, 0}, {INT_MAX, 1, false, 2},
    };
    for (const Case& c : cases) {
        int next = -99;
        EXPECT_EQ(LumerfoldGames::CountLaunch(c.stored, c.draw, &next), c.opens) << c.stored << "+" << c.draw;
        EXPECT_EQ(next, c.next) << c.stored << "+" << c.draw;
    }
}

TEST(LumerfoldGamesLayout, ThreeToALineFromTheTopDown) {
    EXPECT_EQ(LumerfoldGames::RowPosition(0), (Vector3{-200, 300, 0}));
    EXPECT_EQ(LumerfoldGames::RowPosition(2), (Vector3{200, 300, 0}));
    EXPECT_EQ(LumerfoldGames::RowPosition(4), (Vector3{0, 70, 0}));
    EXPECT_EQ(LumerfoldGames::RowPosition(8), (Vector3{200, -160, 0}));
    EXPECT_EQ(LumerfoldGames::RowPosition(9), (Vector3{-200, -390, 0}));
}

// The page on a small scene of its own, its table in a folder of the test's.
class LumerfoldGamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogStderrLevel(LogLevel::Error);
        dir = (fs::temp_directory_path() / ("velk-games-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir + "/assets/table");
        Resources::SetRoot(dir + "/assets");
        AppServicesConfig config;
        config.dataDir = dir + "/data";
        config.logToFile = false;
        config.packageId = kSelf;
        services.emplace(config);
        services->SetStoreWebLink("https://store.example/?id={0}");
        AppServices::SetCurrent(&*services);
        LumerfoldGames::ResetStatics();
        scene.emplace();
        Scene::SetCurrent(&*scene);
    }
    void TearDown() override {
        scene.reset();
        AppServices::SetCurrent(nullptr);
        services.reset();
        LumerfoldGames::ResetStatics();
        Resources::SetRoot("assets");
        SetLogStderrLevel(LogLevel::Info);
        fs::remove_all(dir);
    }

    // Writes the table, then builds the page as a scene's author would and lets it wake.
    LumerfoldGames* Build(const std::string& table) {
        std::ofstream(dir + "/assets/table/LumerfoldGames") << table;
        Object* controller = scene->CreateObject("LumerfoldGames");
        controller->SetActive(false);
        auto* games = controller->AddComponent<LumerfoldGames>();
        Object* page = scene->CreateObject("Page", controller);
        Object* view = scene->CreateObject("View", page);
        Object* panel = scene->CreateObject("Panel", view);
        auto* scroll = view->AddComponent<UIScrollView>();
        scroll->axis = UIScrollView::Axis::Vertical;
        scroll->size = {640, 670};
        scroll->content = panel;
        scroll->SetEnabled(false);
        Object* row = scene->CreateTemplate("Row");
        row->AddComponent<UISprite>()->size = {184, 210};
        row->AddComponent<UIButton>()->handler = "OnClick";
        auto* item = row->AddComponent<GamelistItem>();
        item->m_NameLabel = scene->CreateObject("Name", row)->AddComponent<UILabel>();
        item->m_Icon = scene->CreateObject("Icon", row)->AddComponent<UISprite>();
        games->m_GameListPage = page;
        games->m_GameListPanel = panel;
        games->m_GameListItem = row;
        games->m_GameListItemScrollView = scroll;
        controller->SetActive(true);
        return games;
    }
    std::vector<Object*> Rows(LumerfoldGames* games) { return games->m_GameListPanel->children(); }

    std::string dir;
    std::optional<AppServices> services;
    std::optional<Scene> scene;
};

TEST_F(LumerfoldGamesTest, RowsStandThreeToALineAndTheTenthSwitchesScrollingOn) {
    struct Case {
        int games;
        bool scrolls;
    };
    for (const Case& c : {Case{0, false}, Case{9, false}, Case{10, true}, Case{14, true}}) {
        SCOPED_TRACE(std::to_string(c.games) + " games");
        LumerfoldGames::ResetStatics();
        scene.emplace();
        Scene::SetCurrent(&*scene);
        LumerfoldGames* games = Build(TableOf(c.games));
        ASSERT_EQ(LumerfoldGames::Instance(), games);
        EXPECT_FALSE(games->m_GameListPage->activeSelf()) << "hidden until the launch counter opens it";
        ASSERT_EQ(games->m_GameListTableData.size(), static_cast<size_t>(c.games));
        std::vector<Object*> rows = Rows(games);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.games));
        for (int i = 0; i < c.games; ++i) {
            EXPECT_EQ(rows[i]->localPosition(), LumerfoldGames::RowPosition(i)) << i;
            EXPECT_EQ(rows[i]->localScale(), (Vector3{1, 1, 1}));
            auto* item = rows[i]->GetComponent<GamelistItem>();
            EXPECT_EQ(item->m_nIndex, i);
            EXPECT_EQ(item->m_NameLabel->text, "game" + std::to_string(i));
            EXPECT_EQ(item->m_Icon->spriteName, "icon_game" + std::to_string(i));
            EXPECT_EQ(rows[i]->GetComponent<UIButton>()->arg, std::to_string(i));
        }
        if (c.games >= 10) {
            EXPECT_EQ(rows[9]->localPosition(), (Vector3{-200, -390, 0}));
        }
        games->ShowPage(true);
        EXPECT_TRUE(games->m_GameListPage->activeSelf());
        EXPECT_EQ(games->m_GameListItemScrollView->enabled(), c.scrolls);
        games->Close();
        EXPECT_FALSE(games->m_GameListPage->activeSelf());
        games->ShowPage(true);
        EXPECT_TRUE(games->CallHandler("GameStart", ""));
        EXPECT_FALSE(games->m_GameListPage->activeSelf());
    }
}

TEST_F(LumerfoldGamesTest, GetGamesDataGivesNoneOutsideTheList) {
    LumerfoldGames* games = Build(TableOf(3));
    EXPECT_EQ(games->GetGamesData(0)->name, "game0");
    EXPECT_EQ(games->GetGamesData(2)->name, "game2");
    EXPECT_EQ(games->GetGamesData(3), nullptr);
    EXPECT_EQ(games->GetGamesData(-1), nullptr);
    EXPECT_EQ(games->GetGamesData(INT_MIN), nullptr);
    // A row bound to an index outside the list shows nothing and opens nothing.
    auto* item = Rows(games)[0]->GetComponent<GamelistItem>();
    item->InitData(-1);
    EXPECT_EQ(item->m_NameLabel->text, "");
    item->OnClick();
    EXPECT_TRUE(services->LinkRecords().empty());
}

TEST_F(LumerfoldGamesTest, ATapOpensTheGamesStorePageAndAShownRowShowsItsEntryAgain) {
    LumerfoldGames* games = Build(TableOf(4));
    Object* row = Rows(games)[2];
    games->ShowPage(true);
    EXPECT_TRUE(row->GetComponent<UIButton>()->Click());
    ASSERT_EQ(services->LinkRecords().size(), 1u);
    EXPECT_EQ(services->LinkRecords()[0].asked, "market://details?id=com.velkgames.game2");
    EXPECT_EQ(services->LinkRecords()[0].opened, "https://store.example/?id=com.velkgames.game2");

    auto* item = row->GetComponent<GamelistItem>();
    item->m_NameLabel->text = "changed";
    row->SetActive(false);
    row->SetActive(true);
    EXPECT_EQ(item->m_NameLabel->text, "game2");
}

TEST_F(LumerfoldGamesTest, LaunchCounterDrawsOneOrTwoAtTheFirstFrame) {
    // Seeds whose first draw of 1 or 2 is the one each case needs.
    auto seedDrawing = [](int draw) {
        for (uint64_t seed = 1; seed < 1000; ++seed) {
            Random::Seed(seed);
            if (Random::RangeInt(1, 3) == draw) return seed;
        }
        return uint64_t{0};
    };
    struct Case {
        int stored, draw;
        bool opens;
        int next;
    };
    for (const Case& c : {Case{1, 2, true, 0}, Case{1, 1, false, 2}, Case{0, 2, false, 2}}) {
        SCOPED_TRACE(std::to_string(c.stored) + " + " + std::to_string(c.draw));
        uint64_t seed = seedDrawing(c.draw);
        ASSERT_NE(seed, 0u);
        services->SetInt(LumerfoldGames::kLaunchCounterKey, c.stored);
        LumerfoldGames::ResetStatics();
        scene.emplace();
        Scene::SetCurrent(&*scene);
        LumerfoldGames* games = Build(TableOf(12));
        Random::Seed(seed);
        scene->RunStarts();
        EXPECT_EQ(games->m_GameListPage->activeSelf(), c.opens);
        EXPECT_EQ(services->GetInt(LumerfoldGames::kLaunchCounterKey, -1), c.next);
        if (c.opens) {
            EXPECT_TRUE(games->m_GameListItemScrollView->enabled());
        }
    }
}

}  // namespace
}  // namespace velk

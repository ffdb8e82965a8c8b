// The other-games page in the real scene: it opens by the launch counter, lists the maker's games
// without Velk, scrolls, and a tap opens the game's store page on the web.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "platform/core/Object.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

using nlohmann::json;

json Dump(test::HeadlessApp& a) { return json::parse(a->DumpText()); }

// A data folder whose stored launch counter already holds `count`.
std::string FolderWithCounter(const std::string& name, int count) {
    std::string dir = test::TempDataDir(name);
    std::ofstream(dir + "/settings-int.json") << "{\"GamePlay\": " << count << "}\n";
    return dir;
}

TEST(GamesListScene, OpensAtAboutOneLaunchInThreeAndNeverTwiceInARow) {
    std::string dir = test::TempDataDir("games-launches");
    int opened = 0;
    bool last = false;
    constexpr int kLaunches = 12;
    for (int launch = 0; launch < kLaunches; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        test::HeadlessApp a(test::HeadlessApp::Options(dir, 100 + launch));
        a.Frames(2);
        json d = Dump(a);
        bool open = d["state"]["LumerfoldGames"]["m_GameListPage"].get<bool>();
        int counter = d["settings"]["GamePlay"].get<int>();
        EXPECT_FALSE(open && last) << "opened twice in a row";
        if (open) {
            EXPECT_EQ(counter, 0);
        }
        if (!open) {
            EXPECT_NE(counter % 3, 0);
        }
        opened += open ? 1 : 0;
        last = open;
    }
    // The seeds are fixed, so this is exact for them; about a third.
    EXPECT_GE(opened, 2);
    EXPECT_LE(opened, 6);
}

TEST(GamesListScene, PageListsTheMakersGamesWithoutVelkScrollsAndATapOpensTheStorePage) {
    // Seed 1 draws 2 first: a stored 1 makes 3 and the page opens.
    test::HeadlessApp a(test::HeadlessApp::Options(FolderWithCounter("games-page", 1), 1));
    a.Frames(3);
    json d = Dump(a);
    const json& games = d["state"]["LumerfoldGames"];
    ASSERT_TRUE(games["m_GameListPage"].get<bool>());
    EXPECT_TRUE(games["m_GameListItemScrollView"].get<bool>());
    ASSERT_GT(games["m_GameListTableData"].size(), 9u);
    std::string own = Settings::Get("app.packageId");
    for (const json& e : games["m_GameListTableData"]) {
        EXPECT_NE(e["andUrl"].get<std::string>(), own);
        for (const char* key : {"idx", "name", "iconName", "andUrl", "iosUrl"}) EXPECT_TRUE(e.contains(key)) << key;
    }
    EXPECT_EQ(d["settings"]["GamePlay"].get<int>(), 0);

    // The last line is below the view: not tappable until the list is dragged up.
    size_t last = games["m_GameListTableData"].size() - 1;
    std::string lastArg = std::to_string(last);
    EXPECT_EQ(UISystem::FindButton("OnClick", &lastArg), nullptr);
    std::string first = "0";
    const ButtonRecord* row = UISystem::FindButton("OnClick", &first);
    ASSERT_NE(row, nullptr);
    test::Drag(a, row->rect.Center().x, row->rect.Center().y, -400, 8);
    a.Frames(30);
    EXPECT_TRUE(Dump(a)["links"].empty()) << "a drag is not a tap";
    const ButtonRecord* lastRow = UISystem::FindButton("OnClick", &lastArg);
    ASSERT_NE(lastRow, nullptr) << "dragged into view";

    test::Press(a, lastRow->rect.Center().x, lastRow->rect.Center().y);
    json links = Dump(a)["links"];
    ASSERT_EQ(links.size(), 1u);
    std::string package = games["m_GameListTableData"][last]["andUrl"].get<std::string>();
    EXPECT_EQ(links[0]["asked"], "market://details?id=" + package);
    std::string web = Settings::Get("store.webLink");
    EXPECT_EQ(links[0]["opened"], web.replace(web.find("{0}"), 3, package));

    ASSERT_TRUE(test::Tap(a, "Close"));
    EXPECT_FALSE(Dump(a)["state"]["LumerfoldGames"]["m_GameListPage"].get<bool>());
}

TEST(GamesListScene, LobbyPanelShowsEveryOtherGameAndATapOpensItsStorePage) {
    // A stored 0 and a draw of 1 or 2 never make a multiple of 3: the page stays shut.
    test::HeadlessApp a(test::HeadlessApp::Options(FolderWithCounter("games-panel", 0), 5));
    a.Frames(60);  // the launch curtain has lifted
    ASSERT_TRUE(test::Tap(a, "LobyMenuShow"));
    a.Frames(20);  // the menu slides in
    ASSERT_TRUE(test::Tap(a, "ShowLumerfold"));
    a.Frames(2);
    json d = Dump(a);
    const json& table = d["state"]["LumerfoldGames"]["m_GameListTableData"];
    ASSERT_GT(table.size(), 9u);
    const std::string own = Settings::Get("app.packageId");
    EXPECT_EQ(UISystem::FindButton("OnClick", &own), nullptr) << "the game itself is not listed";
    // Every listed game has its card; each card shows an icon and a name.
    int shown = 0;
    for (const json& e : table) {
        const std::string package = e["andUrl"].get<std::string>();
        const ButtonRecord* card = UISystem::FindButton("OnClick", &package);
        if (!card) continue;  // below the fold
        ++shown;
        Object* o = card->button->gameObject();
        auto* name = o->Find("Name") ? o->Find("Name")->GetComponent<UILabel>() : nullptr;
        auto* icon = o->Find("Icon") ? o->Find("Icon")->GetComponent<UISprite>() : nullptr;
        ASSERT_NE(name, nullptr);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(name->text, e["name"].get<std::string>());
        EXPECT_EQ(icon->spriteName, e["iconName"].get<std::string>());
        EXPECT_TRUE(SpriteLibrary::Has(icon->spriteName)) << icon->spriteName;
    }
    EXPECT_GE(shown, 9);

    const std::string package = table[1]["andUrl"].get<std::string>();
    ASSERT_TRUE(test::Tap(a, "OnClick", &package));
    json links = Dump(a)["links"];
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["asked"], "market://details?id=" + package);
    ASSERT_TRUE(test::Tap(a, "CloseLumerfold"));
    a.Frames(2);
    EXPECT_EQ(UISystem::FindButton("OnClick", &package), nullptr);
}

}  // namespace
}  // namespace velk

// Ads in the real scene: the top banner, the gold shop's rewarded ad paying 1000 gold once and
// nothing when closed early, the interstitial on every result screen, overlays that keep the back
// key from the game, and headless runs that show no ad unless asked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "online/AdMobManager.h"
#include "online/GoldAddADSCheck.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIButton.h"
#include "platform/render/Camera.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

using nlohmann::json;

AppOptions AdsOptions(const std::string& name, const char* fill = "ok") {
    AppOptions o = test::HeadlessApp::Options(test::TempDataDir(name));
    o.settings.push_back({"ads.fill", fill});
    o.settings.push_back({"service.player", "ana"});
    return o;
}

json Dump(test::HeadlessApp& a) { return json::parse(a->DumpText()); }
int Gold() { return SaveDataManager::m_UnitData.m_Gold; }
int FileGold(test::HeadlessApp& a) {
    UnitDataReadResult r = SaveDataManager::BinaryDeserialize(a->services().DataFolder() + "/Data.bin");
    return r.ok ? r.data.m_Gold : -1;
}

// A house ad speaks one language, the phone's: its line comes from the game's table in that
// language, and its "Ad" mark is as wide as the word, never set smaller to squeeze in.
TEST(AdsScene, AHouseAdsLineAndMarkAreInThePhonesLanguageAndTheMarkFitsItsWord) {
    struct Case {
        const char* lang;
        int language;
    } cases[] = {{"pt", eLanguagePortuguese}, {"ru", eLanguageRussian}, {"tr", eLanguageTurkish},
                 {"ko", eLanguageKor}, {"en", eLanguageEng}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        AppOptions o = AdsOptions(std::string("ads-language-") + c.lang);
        o.lang = c.lang;
        test::HeadlessApp a(o);
        a.Frames(60);
        const ButtonRecord* shown = UISystem::FindButton("AdOpenStore", nullptr);
        ASSERT_NE(shown, nullptr) << "no banner";
        Object* banner = shown->button->gameObject();
        const std::string line = banner->Find("Tagline")->GetComponent<UILabel>()->text;
        bool inTable = false, english = false;
        for (int number = 127; number <= 135; ++number) {
            const std::string* own = LanguageManager::FindString(number, c.language);
            const std::string* en = LanguageManager::FindString(number, eLanguageEng);
            inTable = inTable || (own && *own == line);
            english = english || (en && *en == line);
        }
        EXPECT_TRUE(inTable) << line;
        if (c.language != eLanguageEng) {
            EXPECT_FALSE(english) << line;
        }
        Object* badge = banner->Find("AdBadge");
        ASSERT_NE(badge, nullptr);
        UILabel* word = badge->Find("Text")->GetComponent<UILabel>();
        const float natural = float(word->fontSize) * UISystem::camera()->PixelsPerUnit();
        EXPECT_GE(word->FittedPixelSize(), natural - 1) << "\"" << word->text << "\" was squeezed";
        Rect mark;
        ASSERT_TRUE(UISystem::WidgetRect(badge, &mark));
        const Rect ink = word->textRect();
        EXPECT_GE(ink.x, mark.x);
        EXPECT_LE(ink.x + ink.width, mark.x + mark.width);
    }
}

TEST(AdsScene, TheTopBannerShowsAndTheBottomOneWaitsHidden) {
    test::HeadlessApp a(AdsOptions("ads-banners"));
    a.Frames(60);
    json d = Dump(a);
    EXPECT_EQ(d["ads"]["fill"], "ok");
    EXPECT_TRUE(d["ads"]["showing"].is_null());
    ASSERT_EQ(d["ads"]["banners"].size(), 2u);
    EXPECT_EQ(d["ads"]["banners"][0], json({{"size", "banner"}, {"position", "top"}, {"loaded", true}, {"visible", true}}));
    EXPECT_EQ(d["ads"]["banners"][1],
              json({{"size", "mediumRectangle"}, {"position", "bottom"}, {"loaded", true}, {"visible", false}}));
    json s = d["state"]["AdMobManager"];
    EXPECT_TRUE(s["bannerLoad1"].get<bool>());
    EXPECT_TRUE(s["bannerLoad2"].get<bool>());
    EXPECT_FALSE(s["m_centerBannerShow"].get<bool>());
    EXPECT_TRUE(s["interstitial"].get<bool>());
    EXPECT_TRUE(s["rewardedAd"].get<bool>());
    EXPECT_TRUE(s["VIDEO_LOAD"].get<bool>());
}

TEST(AdsScene, HeadlessRunsShowNoAdUnlessAsked) {
    AppOptions o = test::HeadlessApp::Options(test::TempDataDir("ads-default"));
    test::HeadlessApp a(o);
    a.Frames(120);
    json d = Dump(a);
    EXPECT_EQ(d["ads"]["fill"], "fail");
    EXPECT_FALSE(d["state"]["AdMobManager"]["bannerLoad1"].get<bool>());
    EXPECT_FALSE(d["state"]["AdMobManager"]["VIDEO_LOAD"].get<bool>());
    EXPECT_FALSE(UISystem::OverlayShown());
}

TEST(AdsScene, TheGoldShopsRewardedAdPaysOnceWhenWatchedAndNothingWhenClosedEarly) {
    struct Case {
        const char* name;
        int watchFrames;  // frames of the view before the player closes it
        bool backKey;     // closed with the back key rather than the close button
        int paid;
    };
    const Case cases[] = {
        {"watched to the end", 5 * 60 + 10, false, 1000},
        {"closed early with the back key", 2 * 60, true, 0},
        {"closed early with the close button", 3 * 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeadlessApp a(AdsOptions("ads-rewarded"));
        a.Frames(60);
        UIManager* ui = UIManager::Instance();
        ASSERT_NE(ui, nullptr);
        ui->ShowGoldShop();
        a.Frames(2);
        json entry = Dump(a)["state"]["GoldAddADSCheck"];
        ASSERT_TRUE(entry["m_GoldShopAdsPlayButton"].get<bool>()) << "an ad is ready: the play button shows";
        const int before = Gold();
        AdMobManager::Instance()->ShowRewardedVideoAd();
        a.Frames(2);
        ASSERT_EQ(Dump(a)["ads"]["showing"], "rewarded");
        // Game time stopped (a pause, say) does not stop the countdown.
        Time::SetTimeScale(0);
        a.Frames(c.watchFrames);
        if (c.backKey) {
            test::BackKey(a);
        } else {
            ASSERT_TRUE(test::Tap(a, "AdClose"));
        }
        EXPECT_FALSE(a->services().QuitRequested()) << "the back key never reached the lobby";
        EXPECT_TRUE(ui->m_GoldShop->activeSelf()) << "nor closed the gold shop under the ad";
        Time::SetTimeScale(1.25f);
        a.Frames(20 * 60);  // the three reloads that follow, and more
        EXPECT_TRUE(Dump(a)["ads"]["showing"].is_null());
        EXPECT_EQ(Gold(), before + c.paid);
        EXPECT_EQ(FileGold(a), before + c.paid) << "the record is saved";
        EXPECT_TRUE(AdMobManager::VIDEO_LOAD) << "a new ad was requested";
    }
}

TEST(AdsScene, AnInterstitialOnTwoResultScreensInARow) {
    test::HeadlessApp a(AdsOptions("ads-interstitial"));
    a.Frames(60);
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ui->GameEnding(100 + round, 3);
        a.Frames(2);
        ASSERT_EQ(Dump(a)["ads"]["showing"], "interstitial");
        EXPECT_EQ(ui->m_CurrentScene, eGameResultScene);
        ASSERT_TRUE(test::Tap(a, "AdClose"));
        a.Frames(2);
        EXPECT_TRUE(Dump(a)["ads"]["showing"].is_null());
        a.Frames(60);  // the next one loads
    }
}

TEST(AdsScene, ATapOnTheAdvertisedGameOpensItsStorePage) {
    test::HeadlessApp a(AdsOptions("ads-click"));
    a.Frames(60);
    AdMobManager::Instance()->ShowInterstitial();
    a.Frames(2);
    ASSERT_TRUE(test::Tap(a, "AdOpenStore"));
    const auto& records = a->services().LinkRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().asked.rfind("market://details?id=com.velkgames.", 0), 0u) << records.back().asked;
    EXPECT_EQ(records.back().asked.find("com.velkgames.velk"), std::string::npos) << "never an ad for itself";
    EXPECT_EQ(Dump(a)["ads"]["showing"], "interstitial") << "a click does not close the ad";
}

TEST(AdsScene, RunsWithAdsAreTheSameEveryTime) {
    auto run = [] {
        test::HeadlessApp a(AdsOptions("ads-same"));
        a.Frames(60);
        AdMobManager::Instance()->ShowRewardedVideoAd();
        a.Frames(400);
        json d = Dump(a);
        return d["ads"].dump() + d["state"]["AdMobManager"].dump() + d["record"].dump() + d["objects"].dump();
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace velk

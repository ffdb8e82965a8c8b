// The house-ad network on a bare scene: loads end once, on a later frame, after the fill delay
// of real time; full-screen units report their events, take the back key, count down on real
// time and pay once; banners show themselves when loaded and go when dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Screen.h"
#include "platform/services/ads/LocalAdNetwork.h"
#include "platform/services/ads/NullAdNetwork.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"
#include "platform/services/ads/AdViews.h"

namespace velk {
namespace {

constexpr const char* kUnit = "pub-test/1234567890";

class AdNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        UISystem::Reset();
        Screen::SetSize(720, 1280);
        Scene::SetCurrent(&scene);
        uiRoot = scene.CreateObject("UI Root");
        uiRoot->SetLayer(kLayerUI);
        overlay = scene.CreateObject("Overlay Root");
        overlay->SetLayer(kLayerUI);
        UISystem::SetRoot(uiRoot, nullptr);
        UISystem::SetOverlayRoot(overlay);
    }
    void TearDown() override {
        network.reset();
        UISystem::Reset();
        Scene::SetCurrent(nullptr);
    }

    LocalAdNetwork& Make(AdFill fill, double rewardedSeconds = 5) {
        LocalAdNetworkConfig c;
        c.fill = fill;
        c.rewardedSeconds = rewardedSeconds;
        c.houseAds = {{"Fernhop", "Hop.", "com.example.fernhop", "icon", "hero", {0.3f, 0.8f, 0.4f, 1}},
                      {"Dashmoor", "Dash.", "com.example.dashmoor", "icon", "hero", {0.8f, 0.4f, 0.3f, 1}}};
        c.reward = {"coins", 7.5};
        c.openLink = [this](const std::string& url) {
            links.push_back(url);
            return true;
        };
        network = std::make_unique<LocalAdNetwork>(std::move(c));
        return *network;
    }

    // One frame of the engine, with the network's delivery where the pump gives it.
    void Frame() {
        Time::BeginFrame(1.0 / 60);
        scene.RunStarts();
        scene.RunUpdate();
        if (network) network->Tick();
        scene.RunRoutines();
        scene.RunEndOfFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Frames until `seconds` of real time have passed.
    void Seconds(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

    // The on-screen view's button bound to `handler`, pressed.
    void Press(const char* handler) {
        Object* view = network->fullScreenView();
        ASSERT_NE(view, nullptr);
        std::vector<UIButton*> buttons;
        view->GetComponentsInChildren(buttons);
        for (UIButton* b : buttons) {
            if (b->handler == handler) {
                b->Click();
                return;
            }
        }
        FAIL() << "no button " << handler;
    }
    void Back() {
        Object* view = network->fullScreenView();
        ASSERT_NE(view, nullptr);
        view->GetComponent<UIBackHandler>()->onBack();
    }

    Scene scene;
    Object* uiRoot = nullptr;
    Object* overlay = nullptr;
    std::unique_ptr<LocalAdNetwork> network;
    std::vector<std::string> links;
};

// Records every event of a full-screen unit in order.
template <class Ad>
void Record(Ad& ad, std::vector<std::string>& events) {
    ad.OnAdFullScreenContentOpened.Add([&] { events.push_back("opened"); });
    ad.OnAdImpressionRecorded.Add([&] { events.push_back("impression"); });
    ad.OnAdPaid.Add([&](const AdValue& v) { events.push_back("paid " + std::to_string(v.value) + " " + v.currencyCode); });
    ad.OnAdClicked.Add([&] { events.push_back("clicked"); });
    ad.OnAdFullScreenContentClosed.Add([&] { events.push_back("closed"); });
    ad.OnAdFullScreenContentFailed.Add([&](const AdError& e) { events.push_back("failed " + std::to_string(e.code)); });
}

TEST_F(AdNetworkTest, EveryLoadEndsOnceOnALaterFrameAfterItsFillTime) {
    struct Case {
        const char* name;
        AdFill fill;
        const char* unit;
        double seconds;  // real time until the answer
        std::optional<int> error;
    };
    const Case cases[] = {
        {"ok", AdFill::Ok, kUnit, 0.5, std::nullopt},
        {"slow", AdFill::Slow, kUnit, 10, std::nullopt},
        {"fail", AdFill::Fail, kUnit, 0.5, kAdErrorNoFill},
        {"malformed unit", AdFill::Ok, "pub-test/12345", 1.0 / 60, kAdErrorInvalidRequest},
        {"no publisher", AdFill::Ok, "/1234567890", 1.0 / 60, kAdErrorInvalidRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Time::Reset();
        Make(c.fill);
        int interstitials = 0, rewardeds = 0, bannerEvents = 0;
        std::vector<int> errors;
        network->LoadInterstitialAd(c.unit, AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, const AdError* e) {
            ++interstitials;
            EXPECT_EQ(ad == nullptr, e != nullptr) << "either the unit or the error";
            if (e) errors.push_back(e->code);
        });
        network->LoadRewardedAd(c.unit, AdRequest().AddKeyword("game"),
                                [&](std::shared_ptr<RewardedAd> ad, const AdError* e) {
                                    ++rewardeds;
                                    EXPECT_EQ(ad == nullptr, e != nullptr);
                                    if (e) errors.push_back(e->code);
                                });
        std::unique_ptr<BannerView> banner = network->CreateBannerView(c.unit, AdSize::Banner, AdPosition::Top);
        banner->OnBannerAdLoaded.Add([&] { ++bannerEvents; });
        banner->OnBannerAdLoadFailed.Add([&](const AdError& e) {
            ++bannerEvents;
            errors.push_back(e.code);
        });
        banner->LoadAd(AdRequest{});
        network->Tick();  // the same frame: nothing, never inside the call that asked
        EXPECT_EQ(interstitials + rewardeds + bannerEvents, 0);
        const int frames = static_cast<int>(std::lround(c.seconds * 60));
        Frames(frames - 1);
        EXPECT_EQ(interstitials + rewardeds + bannerEvents, 0) << "not before its time";
        Frame();
        EXPECT_EQ(interstitials, 1);
        EXPECT_EQ(rewardeds, 1);
        EXPECT_EQ(bannerEvents, 1);
        Seconds(12);
        EXPECT_EQ(interstitials + rewardeds + bannerEvents, 3) << "exactly one answer each";
        if (c.error) {
            EXPECT_EQ(errors, std::vector<int>(3, *c.error));
        } else {
            EXPECT_TRUE(errors.empty());
        }
        banner.reset();
        Frame();
    }
}

TEST_F(AdNetworkTest, AnInterstitialOpensPaysTakesClicksAndClosesWithTheBackKey) {
    Make(AdFill::Ok);
    std::shared_ptr<InterstitialAd> ad;
    network->LoadInterstitialAd(kUnit, AdRequest{}, [&](std::shared_ptr<InterstitialAd> a, const AdError*) { ad = a; });
    Seconds(0.5);
    ASSERT_TRUE(ad);
    EXPECT_TRUE(ad->CanShowAd());
    EXPECT_NE(ad->GetResponseInfo().ToString().find("Response ID"), std::string::npos);
    std::vector<std::string> events;
    Record(*ad, events);
    ad->Show();
    EXPECT_FALSE(ad->CanShowAd()) << "a unit is shown once";
    EXPECT_EQ(network->showing(), nullptr) << "it appears on the next frame";
    Frame();
    EXPECT_STREQ(network->showing(), "interstitial");
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 0 USD"}));
    ASSERT_NE(network->fullScreenView(), nullptr);
    EXPECT_EQ(network->fullScreenView()->parent(), overlay) << "over everything, taking every press";
    EXPECT_TRUE(UISystem::OverlayShown());

    Press("AdOpenStore");
    Frame();
    EXPECT_EQ(events.back(), "clicked");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].rfind("market://details?id=com.example.", 0), 0u) << links[0];

    ad->Show();  // twice: refused on a later frame, the view stays
    Frame();
    EXPECT_EQ(events.back(), "failed " + std::to_string(kAdErrorAlreadyShown));
    EXPECT_STREQ(network->showing(), "interstitial");

    Back();
    Frame();
    EXPECT_EQ(events.back(), "closed");
    EXPECT_EQ(network->showing(), nullptr);
    Frame();
    EXPECT_FALSE(UISystem::OverlayShown()) << "the view is gone";
}

TEST_F(AdNetworkTest, ARewardedViewCountsDownOnRealTimeAndPaysOnceBeforeItCloses) {
    struct Case {
        const char* name;
        double closeAfter;    // seconds after it opened; the close button or the back key
        bool destroyFirst;    // the game drops its handle while the view is up
        bool paid;
    };
    const Case cases[] = {
        {"watched to the end", 6, false, true},
        {"closed early", 2, false, false},
        {"destroyed while on screen", 6, true, true},
        {"destroyed and closed early", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Time::Reset();
        Make(AdFill::Ok, 5);
        std::shared_ptr<RewardedAd> ad;
        network->LoadRewardedAd(kUnit, AdRequest{}, [&](std::shared_ptr<RewardedAd> a, const AdError*) { ad = a; });
        Seconds(0.5);
        ASSERT_TRUE(ad);
        std::vector<std::string> events;
        Record(*ad, events);
        int rewards = 0;
        ad->Show([&](const Reward& r) {
            ++rewards;
            events.push_back("reward " + r.type);
            EXPECT_DOUBLE_EQ(r.amount, 7.5) << "the unit's own reward";
        });
        Frame();
        ASSERT_STREQ(network->showing(), "rewarded");
        // The game's clock stops; the countdown does not.
        Time::SetTimeScale(0);
        if (c.destroyFirst) {
            ad->Destroy();
            ad.reset();
        }
        Object* status = network->fullScreenView()->Find("Status");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->GetComponent<UILabel>()->text, "Reward in 5");
        Seconds(c.closeAfter - 1);
        if (c.closeAfter > 5) {
            EXPECT_EQ(status->GetComponent<UILabel>()->text, "Reward earned");
            Object* done = network->fullScreenView()->Find("Card/Done");
            EXPECT_TRUE(done->activeSelf()) << "the reward earned, its close button is offered";
            Press("AdClose");
        } else {
            EXPECT_EQ(rewards, 0);
            Back();
        }
        Seconds(6);
        EXPECT_EQ(rewards, c.paid ? 1 : 0);
        std::vector<std::string> expected = {"opened", "impression", "paid 0 USD"};
        if (c.paid) expected.push_back("reward coins");
        expected.push_back("closed");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(network->showing(), nullptr);
        Time::SetTimeScale(1);
    }
}

TEST_F(AdNetworkTest, OneFullScreenUnitAtATime) {
    Make(AdFill::Ok);
    std::shared_ptr<InterstitialAd> a, b;
    network->LoadInterstitialAd(kUnit, AdRequest{}, [&](std::shared_ptr<InterstitialAd> x, const AdError*) { a = x; });
    network->LoadInterstitialAd(kUnit, AdRequest{}, [&](std::shared_ptr<InterstitialAd> x, const AdError*) { b = x; });
    Seconds(0.5);
    ASSERT_TRUE(a && b);
    std::vector<std::string> ea, eb;
    Record(*a, ea);
    Record(*b, eb);
    a->Show();
    Frame();
    b->Show();
    Frame();
    EXPECT_EQ(eb, (std::vector<std::string>{"failed " + std::to_string(kAdErrorAnotherAdShowing)}));
    EXPECT_EQ(ea.size(), 3u);

    std::shared_ptr<InterstitialAd> c;
    network->LoadInterstitialAd(kUnit, AdRequest{}, [&](std::shared_ptr<InterstitialAd> x, const AdError*) { c = x; });
    Seconds(0.5);
    ASSERT_TRUE(c);
    c->Destroy();
    EXPECT_FALSE(c->CanShowAd()) << "a destroyed handle cannot be shown";
}

TEST_F(AdNetworkTest, ALoadedBannerShowsItselfUntilHiddenAndGoesWhenDropped) {
    Make(AdFill::Ok);
    std::unique_ptr<BannerView> top = network->CreateBannerView(kUnit, AdSize::Banner, AdPosition::Top);
    std::unique_ptr<BannerView> bottom = network->CreateBannerView(kUnit, AdSize::MediumRectangle, AdPosition::Bottom);
    top->LoadAd(AdRequest{});
    bottom->LoadAd(AdRequest{});
    int loaded = 0;
    bottom->OnBannerAdLoaded.Add([&] {
        ++loaded;
        bottom->Hide();  // in its handler: never drawn
    });
    EXPECT_EQ(uiRoot->childCount(), 0) << "nothing before a load";
    Seconds(0.5);
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(uiRoot->childCount(), 2);
    Object* strip = uiRoot->GetChild(0);
    Object* rect = uiRoot->GetChild(1);
    EXPECT_TRUE(strip->activeSelf());
    EXPECT_FALSE(rect->activeSelf());
    EXPECT_FLOAT_EQ(strip->localPosition().y, 640 - kBannerHeight / 2) << "at the top edge";
    EXPECT_LT(rect->localPosition().y, 0) << "at the bottom";
    EXPECT_NE(top->ToString().find("\"Loaded\": true"), std::string::npos);

    // A later load of a hidden view keeps it hidden; Show shows it.
    bottom->LoadAd(AdRequest{});
    Seconds(0.5);
    EXPECT_FALSE(rect->activeSelf());
    bottom->Show();
    Frame();
    EXPECT_TRUE(rect->activeSelf());

    // A tap on a banner opens the advertised game.
    strip->GetComponent<UIButton>()->Click();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].rfind("market://details?id=", 0), 0u);

    // Dropped, with a load under way: gone from the screen, and the load reports to nobody.
    top->LoadAd(AdRequest{});
    top.reset();
    Seconds(1);
    EXPECT_EQ(uiRoot->childCount(), 1);
}

TEST_F(AdNetworkTest, TheNullNetworkAnswersEveryLoadWithNoFillOnALaterFrame) {
    NullAdNetwork none;
    int answers = 0;
    none.Initialize([&](const AdInitializationStatus& s) {
        ++answers;
        EXPECT_FALSE(s.ready);
    });
    none.LoadRewardedAd(kUnit, AdRequest{}, [&](std::shared_ptr<RewardedAd> ad, const AdError* e) {
        ++answers;
        EXPECT_FALSE(ad);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->code, kAdErrorNoFill);
    });
    auto banner = none.CreateBannerView(kUnit, AdSize::Banner, AdPosition::Top);
    banner->OnBannerAdLoadFailed.Add([&](const AdError&) { ++answers; });
    banner->LoadAd(AdRequest{});
    none.Tick();
    EXPECT_EQ(answers, 0);
    Time::BeginFrame(1.0 / 60);
    none.Tick();
    EXPECT_EQ(answers, 3);
}

TEST(AdUnitId, APublisherAndATenDigitUnitJoinedByASlash) {
    EXPECT_TRUE(IsValidAdUnitId("pub-velkgames/3000000001"));
    for (const char* bad : {"", "pub-velkgames", "pub-velkgames/300000000", "pub-velkgames/30000000011",
                            "/3000000001", "pub velk/3000000001", "pub-velkgames/30000000a1", "a/b/3000000001"}) {
        EXPECT_FALSE(IsValidAdUnitId(bad)) << bad;
    }
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

TEST(AdViews, InstallReadsOnItsAccentAndAFullScreenViewHidesWhatIsUnderIt) {
    Scene scene;
    Scene::SetCurrent(&scene);
    Object* overlay = scene.CreateObject("Overlay");
    struct Case {
        const char* name;
        Color accent;
    };
    const Case cases[] = {
        {"bright yellow", {1.0f, 0.84f, 0.3f, 1}},
        {"dark violet", {0.3f, 0.1f, 0.5f, 1}},
        {"mid green", {0.32f, 0.74f, 0.34f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HouseAd ad{"Game", "Line", "pkg", "icon", "hero", c.accent};
        Object* view = BuildFullScreenView(scene, overlay, false, 720, ad);
        Object* text = view->Find("Card/Install/Text");
        ASSERT_NE(text, nullptr);
        const Color ink = text->GetComponent<UILabel>()->color;
        // Text and fill far apart in brightness.
        EXPECT_GT(std::fabs(Luma(ink) - Luma(c.accent)), 0.4f);
        EXPECT_EQ(view->Find("Backdrop")->GetComponent<UISprite>()->color.a, 1.0f) << "no banner shows through";
        DestroyAdView(view);
        scene.RunEndOfFrame();
    }
    Scene::SetCurrent(nullptr);
}

}  // namespace
}  // namespace velk

// The ads controller on a bare scene: the rewarded unit's states with the gold after each and the
// reloads that follow a view, the interstitial after every close, and the banners' one-shot
// handlers in every order, with the top banner's single retry.
#include "online/AdMobManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsTable.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Screen.h"
#include "platform/services/AppServices.h"
#include "platform/services/ads/LocalAdNetwork.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

// Every log line, to count the flow's steps by their lines.
struct LogLines {
    LogLines() {
        // The sink keeps a pointer to this object, so a LogLines must not be copied or moved while
        // it listens. Each text is copied into a string because a string_view need not outlive the
        // call.
        SetLogSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    // The sink is taken away in the destructor's body, which runs before the vector is destroyed,
    // so a late log line cannot reach a dead object.
    ~LogLines() { SetLogSink(nullptr); }
    // Counts lines equal to the whole text, adding each comparison as 0 or 1. A line with anything
    // before or after the text does not count; Has is the one that accepts a part.
    int Count(std::string_view text) const {
        int n = 0;
        for (const std::string& l : lines) n += l == text;
        return n;
    }
    bool Has(std::string_view part) const {
        for (const std::string& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// A network whose answers the test gives: for the banners' orders.
class ScriptedNetwork : public AdNetwork {
public:
    // LoadAd counts and answers nothing, so a load stays under way until the test invokes
    // OnBannerAdLoaded or OnBannerAdLoadFailed on the banner itself.
    struct Banner : BannerView {
        AdSize size;
        int loads = 0;
        bool hidden = false;
        void LoadAd(const AdRequest&) override { ++loads; }
        void Show() override { hidden = false; }
        void Hide() override { hidden = true; }
        std::string ToString() const override { return size == AdSize::Banner ? "top" : "bottom"; }
    };
    // The callback is kept instead of called, which lets StartScripted choose the moment at which
    // the network reports that it is ready.
    void Initialize(std::function<void(const AdInitializationStatus&)> cb) override { onInit = std::move(cb); }
    // Ownership goes to the caller while the raw pointer stays in the list, so the entries are
    // valid only as long as the controller holds its banners. The order of creation matters too:
    // the tests take index 0 as the top banner and index 1 as the bottom one.
    std::unique_ptr<BannerView> CreateBannerView(std::string, AdSize size, AdPosition) override {
        auto b = std::make_unique<Banner>();
        b->size = size;
        banners.push_back(b.get());
        return b;
    }
    // The load callback is dropped without a call, so under this network an interstitial request
    // neither succeeds nor fails. The rewarded request below behaves the same way, and keeps the
    // keywords of the latest request for a test to read.
    void LoadInterstitialAd(std::string, const AdRequest&, InterstitialLoadCallback) override { ++interstitialLoads; }
    void LoadRewardedAd(std::string, const AdRequest& r, RewardedLoadCallback) override {
        ++rewardedLoads;
        keywords = r.keywords;
    }
    void Tick() override {}
    void WriteState(StateWriter&) const override {}

    std::function<void(const AdInitializationStatus&)> onInit;
    std::vector<Banner*> banners;
    int interstitialLoads = 0, rewardedLoads = 0;
    std::vector<std::string> keywords;
};

// The controller, the record, the current scene and the current network are reached through
// statics, so every test needs them reset around it. The table tests also call TearDown and SetUp
// by hand, to give each row the same fresh start that a separate test would get.
class AdMobManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        UISystem::Reset();
        Screen::SetSize(720, 1280);
        DefineSettings(true);
        AdMobManager::ResetStatics();
        SaveDataManager::ResetStatics();
        SaveDataManager::m_UnitData = UnitData::NewRecord(0, 2);
        Scene::SetCurrent(&scene);
        Object* ui = scene.CreateObject("UI Root");
        ui->SetLayer(kLayerUI);
        overlay = scene.CreateObject("Overlay Root");
        overlay->SetLayer(kLayerUI);
        UISystem::SetRoot(ui, nullptr);
        UISystem::SetOverlayRoot(overlay);
    }
    // The loop walks a copy of the root list, so destroying a root cannot disturb the iteration.
    // The end of the frame runs while the network still exists, because the destroyed objects may
    // hold its ads, and the current network is cleared before its owner lets go of it.
    void TearDown() override {
        for (Object* r : std::vector<Object*>(scene.roots())) scene.Destroy(r);
        scene.RunEndOfFrame();
        AdNetwork::SetCurrent(nullptr);
        network.reset();
        scripted.reset();
        UISystem::Reset();
        Scene::SetCurrent(nullptr);
    }

    AdMobManager& Start(AdFill fill) {
        LocalAdNetworkConfig c;
        c.fill = fill;
        // A rewarded view counts as watched after five seconds. That is why the table closes one
        // view at 2 s, which pays nothing, and another at 6 s, which pays.
        c.rewardedSeconds = 5;
        c.houseAds = {{"Fernhop", "Hop.", "com.example.fernhop", "i", "h", {1, 1, 1, 1}}};
        c.reward = {"coins", 7.5};  // whatever it reports, the game pays 1000
        c.openLink = [](const std::string&) { return true; };
        network = std::make_unique<LocalAdNetwork>(std::move(c));
        AdNetwork::SetCurrent(network.get());
        return Add();
    }
    // The first frame runs the controller's start, which hands over the initialization callback;
    // calling onInit before that frame would call an empty function. The banner count is checked
    // with EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    AdMobManager& StartScripted() {
        scripted = std::make_unique<ScriptedNetwork>();
        AdNetwork::SetCurrent(scripted.get());
        AdMobManager& ads = Add();
        Frame();
        scripted->onInit({true, ""});
        Frames(3);  // the banners are made two frame ends after the start
        EXPECT_EQ(scripted->banners.size(), 2u);
        return ads;
    }
    // Adding the component does not yet run its start: that happens in RunStarts of the next
    // Frame. A test can therefore still set things up between this call and its first frame.
    AdMobManager& Add() {
        manager = scene.CreateObject("AdMobManager")->AddComponent<AdMobManager>();
        return *manager;
    }

    // One frame at 60 per second, in a fixed order: clock, starts, updates, network, routines, end
    // of frame. The network ticks before the routines, so an answer it gives in a frame is there
    // for a routine that resumes in the same frame. The scripted network is not ticked, as its
    // Tick does nothing.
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
    // Time is turned into whole frames by rounding, so a product that falls just under a whole
    // number does not lose a frame. Half a second gives 30 frames.
    void Seconds(double s) { Frames(static_cast<int>(std::lround(s * 60))); }
    int Gold() const { return SaveDataManager::m_UnitData.m_Gold; }

    Scene scene;
    Object* overlay = nullptr;
    std::unique_ptr<LocalAdNetwork> network;
    std::unique_ptr<ScriptedNetwork> scripted;
    AdMobManager* manager = nullptr;
};

// The rows differ in the fill, in when the tap comes and in how long the view stays open. Closing
// at 2 s leaves the gold at 0 with two reloads; closing at 6 s gives 1000 gold and one reload
// more.
TEST_F(AdMobManagerTest, TheRewardedUnitsStatesAndTheGoldAfterEach) {
    struct Case {
        const char* name;
        AdFill fill;
        bool showBeforeReady;  // the tap comes while the load is under way
        double closeAfter;     // seconds after the view opened; 0: never shown
        int gold;
        int reloads;           // calls of LoadRewardedVideoAd that follow
        bool readyAfter;       // a new unit is ready at the end
    };
    const Case cases[] = {
        {"load failed", AdFill::Fail, false, 0, 0, 0, false},
        {"shown before it was ready", AdFill::Ok, true, 0, 0, 0, true},
        {"cancelled", AdFill::Ok, false, 2, 0, 2, true},
        {"completed", AdFill::Ok, false, 6, 1000, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each row starts the counts at zero; otherwise the reloads of one row would
        // be added to those of the next.
        LogLines log;
        // The fixture has already been set up when the first row begins, so each row first tears
        // down what is there and then builds its own. The last row is cleaned up by the
        // framework's own TearDown.
        TearDown();
        SetUp();
        AdMobManager& ads = Start(c.fill);
        Frames(2);  // start-up: the network reports its completion on a later frame
        if (c.showBeforeReady) {
            ads.ShowRewardedVideoAd();
            // A tap before the unit is ready is dropped, not kept for later: nothing opens now,
            // and the row ends with the unit loaded, no gold and no reload.
            EXPECT_EQ(network->showing(), nullptr);
        }
        Seconds(1);
        EXPECT_EQ(AdMobManager::VIDEO_LOAD, c.fill == AdFill::Ok);
        EXPECT_EQ(ads.rewardedAd != nullptr, c.fill == AdFill::Ok);
        // With no fill the flow must come to rest. Ten seconds after a tap there is neither a view
        // nor a request under way, so a failed load does not start a chain of new ones.
        if (c.fill == AdFill::Fail) {
            EXPECT_TRUE(log.Has("Rewarded ad failed to load an ad with error : "));
            ads.ShowRewardedVideoAd();
            Seconds(10);
            EXPECT_EQ(network->showing(), nullptr);
            EXPECT_EQ(network->pendingCount(), 0u) << "no new request follows";
        }
        if (c.closeAfter > 0) {
            // Holding a second reference keeps the old unit's memory in use, so a new unit cannot
            // get the same address and the comparison below stays meaningful.
            std::shared_ptr<RewardedAd> shown = ads.rewardedAd;
            ads.ShowRewardedVideoAd();
            // The ready flag falls inside the show call itself, a frame before the view is seen,
            // so other code that reads it stops offering this unit at once.
            EXPECT_FALSE(AdMobManager::VIDEO_LOAD);
            Frame();
            ASSERT_STREQ(network->showing(), "rewarded");
            EXPECT_TRUE(log.Has("Rewarded ad full screen content opened."));
            Frames(3);
            // Two frame ends after it opened the flow destroys the held unit: it stays on screen.
            EXPECT_NE(ads.rewardedAd, shown);
            // The test's own reference is given up before the wait, so that the view has to stay
            // on screen without any help from it.
            shown.reset();
            // Four frames have passed since the show call, one to open and three to let the unit
            // go, and they are taken off the wait. For a close at 2 s this leaves 116 of 120
            // frames.
            Seconds(c.closeAfter - 4.0 / 60);
            Object* view = network->fullScreenView();
            ASSERT_NE(view, nullptr);
            // The view is closed through its back handler, called directly and without an input
            // event. The network takes the view down within the next frame.
            view->GetComponent<UIBackHandler>()->onBack();
            Frame();
            EXPECT_EQ(network->showing(), nullptr);
        }
        Seconds(12);  // long enough for the reload five seconds after the close
        EXPECT_EQ(Gold(), c.gold);
        EXPECT_EQ(log.Count("LoadRewardedVideoAd -------"), c.reloads);
        EXPECT_EQ(AdMobManager::VIDEO_LOAD, c.readyAfter);
        if (c.gold > 0) {
            // The line repeats the type and amount from the network's configuration, 7.5 coins,
            // while the record gains 1000. Seeing it once also shows that a single view pays a
            // single time.
            EXPECT_EQ(log.Count("aaaRewarded ad rewarded the user. Type: coins, amount: 7.5."), 1);
            EXPECT_EQ(log.Count("Rewarded ad paid 0 USD."), 1);
        }
    }
}

TEST_F(AdMobManagerTest, TheInterstitialShowsOnEveryResultScreenAndIsRequestedAfterEachClose) {
    LogLines log;
    AdMobManager& ads = Start(AdFill::Ok);
    Seconds(1);
    ASSERT_TRUE(ads.interstitial);
    // The second round can only pass if the unit requested after the first close has really loaded
    // and can be shown in its turn.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ads.ShowInterstitial();
        Frame();
        ASSERT_STREQ(network->showing(), "interstitial");
        network->fullScreenView()->GetComponent<UIBackHandler>()->onBack();
        Frame();
        EXPECT_EQ(network->showing(), nullptr);
        EXPECT_FALSE(ads.interstitial) << "closed: dropped and requested again";
        // Half a second, or 30 frames, is enough for the local network to answer the new request.
        Seconds(0.5);
        EXPECT_TRUE(ads.interstitial);
    }
    EXPECT_EQ(log.Count("Showing interstitial ad."), 2);
    EXPECT_EQ(log.Count("Interstitial ad full screen content closed."), 2);
}

// Two conditions are set here: a unit that is held but can no longer be shown, and whether the
// device reports a network. Only with a network does the controller let the old unit go and ask
// for another.
TEST_F(AdMobManagerTest, AnInterstitialNotReadyIsRequestedAgainOnlyWithANetwork) {
    for (bool reachable : {false, true}) {
        SCOPED_TRACE(reachable);
        LogLines log;
        TearDown();
        SetUp();
        AppServicesConfig sc;
        sc.dataDir = testing::TempDir() + "/velk-ads-reach";
        sc.logToFile = false;
        sc.reachability = reachable ? Reachability::ViaLocalAreaNetwork : Reachability::NotReachable;
        AppServices services(sc);
        AppServices::SetCurrent(&services);
        AdMobManager& ads = Start(AdFill::Ok);
        Seconds(1);
        // Destroying the unit while the controller still points to it produces the held but
        // unusable state. Resetting the pointer would test the other case, in which nothing is
        // held.
        ads.interstitial->Destroy();  // can no longer be shown
        std::shared_ptr<InterstitialAd> held = ads.interstitial;
        ads.ShowInterstitial();
        EXPECT_TRUE(log.Has("Interstitial ad is not ready yet."));
        // Checked before any frame runs, so the old unit is dropped within the call itself when
        // there is a network, and kept when there is none.
        EXPECT_EQ(ads.interstitial == held, !reachable);
        Seconds(1);
        EXPECT_EQ(ads.interstitial != held && ads.interstitial != nullptr, reachable);
        // The services object lives on the stack of this loop pass, so the global pointer has to
        // be cleared before the object goes out of scope.
        AppServices::SetCurrent(nullptr);
    }
}

TEST_F(AdMobManagerTest, WithNoFillEveryLoadFailsAndTheTopBannerTriesOnceMore) {
    LogLines log;
    AdMobManager& ads = Start(AdFill::Fail);
    Seconds(1);
    EXPECT_TRUE(log.Has("interstitial ad failed to load an ad with error : "));
    EXPECT_TRUE(log.Has("HandleOnAdFailedToLoadBanner1 event received with message: "));
    EXPECT_TRUE(log.Has("HandleFailedToReceiveAd event received with message: "));
    EXPECT_FALSE(ads.bannerLoad1);
    // Ten seconds reach well past the top banner's retry at three seconds. A retry that kept
    // repeating would be likely to show up as a pending request.
    Seconds(10);
    EXPECT_EQ(network->pendingCount(), 0u);
    ads.ShowInterstitial();  // nothing held: nothing shown, nothing requested
    Frame();
    EXPECT_EQ(network->showing(), nullptr);
    EXPECT_EQ(network->pendingCount(), 0u);
}

TEST_F(AdMobManagerTest, TheBannersHandlersInEveryOrder) {
    struct Case {
        const char* name;
        // Steps on the two banners: 'L' loaded, 'F' failed; top (1) or bottom (2).
        std::vector<std::pair<int, char>> events;
        // Both load counts include the request made at start-up, so 1 means that nothing was asked
        // again.
        int topLoads, bottomLoads;
        bool load1, load2, bottomHidden;
    };
    // When the top banner loads, the bottom one is requested again unless it has already loaded: 2
    // loads in the first row, 1 in the second. A failed top banner goes from 1 load to 2, and a
    // second failure leaves it at 2. In the last row the bottom count stays at 2, so the second
    // loaded event asked for nothing.
    const Case cases[] = {
        // The bottom banner's first load is still under way when the top one loads: asked again.
        {"top then bottom", {{1, 'L'}, {2, 'L'}}, 1, 2, true, true, true},
        {"bottom before top", {{2, 'L'}, {1, 'L'}}, 1, 1, true, true, true},
        {"bottom fails, then the top loads", {{2, 'F'}, {1, 'L'}}, 1, 2, true, false, false},
        {"top fails: one retry 3 s later", {{1, 'F'}}, 2, 1, false, false, false},
        {"top fails twice: no third try", {{1, 'F'}, {1, 'F'}}, 2, 1, false, false, false},
        {"a second loaded event reaches no handler", {{1, 'L'}, {1, 'L'}}, 1, 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Object* placeholder = scene.CreateObject("CIBanner");
        AdMobManager& ads = StartScripted();
        // The placeholder is handed over after the start but before any banner has loaded, which
        // is early enough for the loaded handler to find and hide it.
        ads.m_CIBanner = placeholder;
        auto* top = scripted->banners[0];
        auto* bottom = scripted->banners[1];
        EXPECT_EQ(top->size, AdSize::Banner);
        EXPECT_EQ(bottom->size, AdSize::MediumRectangle);
        EXPECT_EQ(top->loads, 1);
        EXPECT_EQ(bottom->loads, 1);
        for (auto [which, what] : c.events) {
            auto* b = which == 1 ? top : bottom;
            if (what == 'L') {
                // Invoking the event reaches whichever handlers are still attached at that moment,
                // which is how a repeated event shows that a handler was used up by the first one.
                b->OnBannerAdLoaded.Invoke();
            } else {
                b->OnBannerAdLoadFailed.Invoke(AdError{3, "test", "No fill."});
            }
            Seconds(4);  // past two frame ends and the 3 s retry
        }
        EXPECT_EQ(top->loads, c.topLoads);
        EXPECT_EQ(bottom->loads, c.bottomLoads);
        EXPECT_EQ(ads.bannerLoad1, c.load1);
        EXPECT_EQ(ads.bannerLoad2, c.load2);
        EXPECT_EQ(bottom->hidden, c.bottomHidden) << "the bottom banner is hidden the moment it loads";
        EXPECT_FALSE(ads.m_centerBannerShow);
        EXPECT_EQ(placeholder->activeSelf(), !c.load1) << "the placeholder goes when the top banner loads";
    }
}

TEST_F(AdMobManagerTest, TheCenterBannerOperations) {
    AdMobManager& ads = StartScripted();
    auto* top = scripted->banners[0];
    auto* bottom = scripted->banners[1];
    // The hide calls report whether there was a loaded banner to hide. Before any load both answer
    // false, and a show request is ignored and not remembered.
    EXPECT_FALSE(ads.BannerHide()) << "nothing loaded";
    EXPECT_FALSE(ads.CenterBannerHide());
    ads.CenterBannerShow();
    EXPECT_FALSE(ads.m_centerBannerShow);
    top->OnBannerAdLoaded.Invoke();
    bottom->OnBannerAdLoaded.Invoke();
    // The handlers need frames to finish. The bottom banner is hidden once it has loaded, so the
    // show call after this wait is what brings it onto the screen.
    Frames(3);
    ads.CenterBannerShow();
    EXPECT_TRUE(ads.m_centerBannerShow);
    EXPECT_FALSE(bottom->hidden);
    EXPECT_TRUE(ads.CenterBannerHide());
    EXPECT_FALSE(ads.m_centerBannerShow);
    EXPECT_TRUE(bottom->hidden);
    EXPECT_TRUE(ads.BannerHide());
    EXPECT_TRUE(top->hidden);
    EXPECT_EQ(scripted->keywords, std::vector<std::string>{"game"}) << "the rewarded request's one keyword";
}

}  // namespace
}  // namespace velk

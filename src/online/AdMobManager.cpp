// The ads' flow: start-up after the network's completion, the rewarded unit's three reloads, the
// interstitial's request after every close, and the banners' one-shot handlers with the top
// banner's single retry.
#include "online/AdMobManager.h"

#include <charconv>

#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/services/Settings.h"
#include "gamecore/FN.h"

namespace velk {
namespace {

// A double as its shortest text that reads back the same: 10 gives "10", 1.5 gives "1.5".
std::string AmountText(double amount) {
    // The shortest form of a double needs at most 24 characters, so 64 leave ample room.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(amount);
}

// The unit names are read from the settings at each request, not kept here.
const std::string& RewardedUnit() { return Settings::Get("ads.rewardedUnit"); }
const std::string& InterstitialUnit() { return Settings::Get("ads.interstitialUnit"); }
const std::string& BannerUnit() { return Settings::Get("ads.bannerUnit"); }

}  // namespace

void AdMobManager::ResetStatics() {
    VIDEO_LOAD = false;
    _Instance = nullptr;
}

void AdMobManager::Awake() {
    _Instance = this;
    // Only the lifetime of this value counts, never its number: callbacks hold it weakly and see
    // it expire once OnDestroy resets it.
    m_life = std::make_shared<int>(0);
}

void AdMobManager::OnDestroy() {
    // A newer controller may already have put itself here in its Awake, and it must stay.
    if (_Instance == this) _Instance = nullptr;
    // Late answers of the network find nobody; dropping the banner views takes them off the screen.
    m_life.reset();
    bannerView1.reset();
    bannerView2.reset();
}

void AdMobManager::OnCopied(const CopyMap& map) { m_CIBanner = map.Map(m_CIBanner); }

void AdMobManager::Start() {
    AdNetwork* network = AdNetwork::Current();
    if (!network) {
        LogError("AdMobManager: there is no ad network; no ads this run");
        return;
    }
    // Whatever the status, the units are requested; each fails on its own if it must.
    network->Initialize(Guarded([this](const AdInitializationStatus&) {
        // The three kinds load independently: the interstitial is requested at once, while the
        // banners and the rewarded ad first wait for frame ends in their routines.
        RequestInterstitial();
        StartRoutine(RequestBannerLoadEvent());
        RequestReward();
    }));
}

// --- Rewarded ---

void AdMobManager::RequestReward() {
    // VIDEO_LOAD stays false from here until OnRewardedLoaded has a new ad in hand.
    VIDEO_LOAD = false;
    StartRoutine(RequestRewardLoadEvent());
}

Routine AdMobManager::RequestRewardLoadEvent() {
    // The wait moves the old ad's destruction out of the call that asked for the reload, which may
    // be one of that ad's own callbacks.
    co_await WaitEndOfFrame{};
    AdRequest request;
    request.AddKeyword("game");
    if (rewardedAd) {
        rewardedAd->Destroy();
        rewardedAd.reset();
    }
    if (AdNetwork* network = AdNetwork::Current()) {
        network->LoadRewardedAd(RewardedUnit(), request,
                                Guarded([this](std::shared_ptr<RewardedAd> ad, const AdError* error) {
                                    OnRewardedLoaded(std::move(ad), error);
                                }));
    }
}

void AdMobManager::OnRewardedLoaded(std::shared_ptr<RewardedAd> ad, const AdError* error) {
    // An error counts as a failure even if an ad came with it. VIDEO_LOAD then keeps the false
    // that RequestReward gave it.
    if (!ad || error) {
        LogError("Rewarded ad failed to load an ad with error : " + (error ? error->ToString() : std::string("null")));
        return;
    }
    VIDEO_LOAD = true;
    // The response is read before the next line moves the ad away.
    LogInfo("Rewarded ad loaded with response : " + ad->GetResponseInfo().ToString());
    rewardedAd = std::move(ad);
    RegisterRewardedHandlers(*rewardedAd);
}

void AdMobManager::RegisterRewardedHandlers(RewardedAd& ad) {
    ad.OnAdPaid.Add(Guarded([](const AdValue& v) {
        LogInfo("Rewarded ad paid " + std::to_string(v.value) + " " + v.currencyCode + ".");
    }));
    ad.OnAdImpressionRecorded.Add(Guarded([] { LogInfo("Rewarded ad recorded an impression."); }));
    ad.OnAdClicked.Add(Guarded([] { LogInfo("Rewarded ad was clicked."); }));
    ad.OnAdFullScreenContentOpened.Add(Guarded([this] {
        VIDEO_LOAD = false;
        // The first of three ways to a reload is the opening, after two frame ends. The others are
        // the reward, also after two frame ends, and the closing, after 5 seconds.
        StartRoutine(HandleRewardedAdClosedEvent());
        LogInfo("Rewarded ad full screen content opened.");
    }));
    ad.OnAdFullScreenContentClosed.Add(Guarded([this] {
        VIDEO_LOAD = false;
        // The name is the key by which LoadRewardedVideoAd cancels this timer.
        Invoke("LoadRewardedVideoAd", 5, [this] { LoadRewardedVideoAd(); });
    }));
    ad.OnAdFullScreenContentFailed.Add(Guarded([](const AdError& e) {
        LogError("Rewarded ad failed to open full screen content with error : " + e.ToString());
    }));
}

void AdMobManager::ShowRewardedVideoAd() {
    LogInfo("ShowRewardedVideoAd");
    VIDEO_LOAD = false;
    if (!rewardedAd || !rewardedAd->CanShowAd()) return;
    // The callback can run after this controller is gone, so it tests the weak copy before it uses
    // the captured pointer.
    std::weak_ptr<int> life = m_life;
    rewardedAd->Show([this, life](const Reward& reward) {
        // A view outlives a reload of the scene; its reward goes to whichever controller is there.
        AdMobManager* to = !life.expired() ? this : Instance();
        if (to) {
            to->OnUserEarnedReward(reward);
            return;
        }
        LogError("AdMobManager: a reward arrived with no controller; paying it at once");
        // With no controller there is nothing to run the delayed payment on, so the gold goes
        // straight into the record and is saved here.
        Record().m_Gold += kRewardGold;
        SaveRecord();
    });
}

void AdMobManager::OnUserEarnedReward(const Reward& reward) {
    LogInfo("aaaRewarded ad rewarded the user. Type: " + reward.type + ", amount: " + AmountText(reward.amount) + ".");
    // The payment is made in a routine two frame ends later, not inside the network's callback.
    StartRoutine(HandleUserEarnedRewardEvent());
}

Routine AdMobManager::HandleUserEarnedRewardEvent() {
    co_await WaitEndOfFrame{};
    co_await WaitEndOfFrame{};
    // The payment is fixed; the amount the network reported is only logged.
    if (UIManager* ui = UIManager::Instance()) {
        ui->AddGold(kRewardGold);
    } else {
        Record().m_Gold += kRewardGold;
    }
    // Saving follows both branches, so the gold is in the record before it is written.
    SaveRecord();
    LoadRewardedVideoAd();
}

Routine AdMobManager::HandleRewardedAdClosedEvent() {
    co_await WaitEndOfFrame{};
    co_await WaitEndOfFrame{};
    LoadRewardedVideoAd();
}

void AdMobManager::LoadRewardedVideoAd() {
    LogInfo("LoadRewardedVideoAd -------");
    // A reload by another way makes the pending one redundant. If the reward comes 1 second after
    // the closing, its reload drops the timer that still had about 4 seconds to run.
    CancelInvoke("LoadRewardedVideoAd");
    RequestReward();
}

// --- Interstitial ---

void AdMobManager::RequestInterstitial() {
    // From here until the new ad arrives the pointer is empty, and ShowInterstitial does nothing.
    if (interstitial) {
        interstitial->Destroy();
        interstitial.reset();
    }
    AdRequest request;
    if (AdNetwork* network = AdNetwork::Current()) {
        network->LoadInterstitialAd(InterstitialUnit(), request,
                                    Guarded([this](std::shared_ptr<InterstitialAd> ad, const AdError* error) {
                                        OnInterstitialLoaded(std::move(ad), error);
                                    }));
    }
}

void AdMobManager::OnInterstitialLoaded(std::shared_ptr<InterstitialAd> ad, const AdError* error) {
    if (!ad || error) {
        LogError("interstitial ad failed to load an ad with error : " +
                 (error ? error->ToString() : std::string("null")));
        return;
    }
    LogInfo("Interstitial ad loaded with response : " + ad->GetResponseInfo().ToString());
    // The ad is stored first, and the handlers are then attached to the stored object.
    interstitial = std::move(ad);
    RegisterInterstitialHandlers(*interstitial);
}

void AdMobManager::RegisterInterstitialHandlers(InterstitialAd& ad) {
    ad.OnAdPaid.Add(Guarded([](const AdValue& v) {
        LogInfo("Interstitial ad paid " + std::to_string(v.value) + " " + v.currencyCode + ".");
    }));
    ad.OnAdImpressionRecorded.Add(Guarded([] { LogInfo("Interstitial ad recorded an impression."); }));
    ad.OnAdClicked.Add(Guarded([] { LogInfo("Interstitial ad was clicked."); }));
    ad.OnAdFullScreenContentOpened.Add(Guarded([] { LogInfo("Interstitial ad full screen content opened."); }));
    ad.OnAdFullScreenContentClosed.Add(Guarded([this] {
        LogInfo("Interstitial ad full screen content closed.");
        // A closed ad and one that failed to open both lead to a new request, so each showing ends
        // with the next ad on its way.
        RequestInterstitial();
    }));
    ad.OnAdFullScreenContentFailed.Add(Guarded([this](const AdError& e) {
        LogError("Interstitial ad failed to open full screen content with error : " + e.ToString());
        RequestInterstitial();
    }));
}

void AdMobManager::ShowInterstitial() {
    if (!interstitial) return;
    if (interstitial->CanShowAd()) {
        LogInfo("Showing interstitial ad.");
        interstitial->Show();
        return;
    }
    LogError("Interstitial ad is not ready yet.");
    // RequestInterstitial destroys the present ad first, so without a network the ad is kept
    // rather than given up for a request that cannot be answered.
    if (FN::InternetCheck()) RequestInterstitial();
}

// --- Banners ---

Routine AdMobManager::RequestBannerLoadEvent() {
    co_await WaitEndOfFrame{};
    co_await WaitEndOfFrame{};
    // The network is fetched anew after the waits, since it may have gone in the meantime.
    AdNetwork* network = AdNetwork::Current();
    if (!network) co_return;
    bannerView1 = network->CreateBannerView(BannerUnit(), AdSize::Banner, AdPosition::Top);
    bannerView2 = network->CreateBannerView(BannerUnit(), AdSize::MediumRectangle, AdPosition::Bottom);
    bannerView1->LoadAd(AdRequest{});
    // The returned handles are kept so that each handler can remove itself on its first call. The
    // success and failure handlers go separately: one that has not fired yet stays attached.
    m_loaded1 = bannerView1->OnBannerAdLoaded.Add(Guarded([this] { HandleOnAdLoadedBanner1(); }));
    m_failed1 = bannerView1->OnBannerAdLoadFailed.Add(
        Guarded([this](const AdError& e) { HandleOnAdFailedToLoadBanner1(e); }));
    bannerView2->LoadAd(AdRequest{});
    m_loaded2 = bannerView2->OnBannerAdLoaded.Add(Guarded([this] { HandleOnAdLoadedBanner2(); }));
    m_failed2 = bannerView2->OnBannerAdLoadFailed.Add(
        Guarded([this](const AdError& e) { HandleOnAdFailedToLoadBanner2(e); }));
}

void AdMobManager::HandleOnAdLoadedBanner1() {
    if (bannerView1) bannerView1->OnBannerAdLoaded.Remove(m_loaded1);
    bannerLoad1 = true;
    // The real banner has arrived, so the object shown in the scene is put away.
    if (m_CIBanner && m_CIBanner->activeSelf()) m_CIBanner->SetActive(false);
    StartRoutine(LoadBannerEvent());
}

void AdMobManager::HandleOnAdFailedToLoadBanner1(const AdError& error) {
    // With this handler gone, a second failure starts no further timer, which limits the retries
    // to one. The success handler is still attached and takes a retry that works.
    if (bannerView1) bannerView1->OnBannerAdLoadFailed.Remove(m_failed1);
    bannerLoad1 = false;
    LogInfo("HandleOnAdFailedToLoadBanner1 event received with message: " + error.ToString());
    Invoke("BannerLoad", 3, [this] { BannerLoad(); });
}

void AdMobManager::BannerLoad() {
    // The retry uses the same view, so handlers still attached to it hear the answer.
    if (bannerView1) bannerView1->LoadAd(AdRequest{});
}

Routine AdMobManager::LoadBannerEvent() {
    co_await WaitEndOfFrame{};
    co_await WaitEndOfFrame{};
    LogInfo("HandleOnAdLoadedBanner1 event received");
    // Also while the second banner's first load is still under way.
    if (!bannerLoad2 && bannerView2) bannerView2->LoadAd(AdRequest{});
}

void AdMobManager::HandleOnAdLoadedBanner2() {
    if (bannerView2) bannerView2->OnBannerAdLoaded.Remove(m_loaded2);
    bannerLoad2 = true;
    // A loaded second banner stays out of sight until CenterBannerShow asks for it.
    if (bannerView2) bannerView2->Hide();
    StartRoutine(LoadBanner2Event());
    LogInfo("OnBannerLoadedAction :" + (bannerView2 ? bannerView2->ToString() : std::string()));
}

Routine AdMobManager::LoadBanner2Event() {
    co_await WaitEndOfFrame{};
    co_await WaitEndOfFrame{};
    m_centerBannerShow = false;
    LogInfo("OnBannerLoadedAction :" + (bannerView2 ? bannerView2->ToString() : std::string()));
}

void AdMobManager::HandleOnAdFailedToLoadBanner2(const AdError& error) {
    // No timer is started here. If the top banner loads later, LoadBannerEvent asks this view once
    // more, and the success handler still attached takes the answer.
    if (bannerView2) bannerView2->OnBannerAdLoadFailed.Remove(m_failed2);
    bannerLoad2 = false;
    LogInfo("HandleFailedToReceiveAd event received with message: " + error.ToString());
}

// Repeated calls are cheap, since m_centerBannerShow lets Show through only on a change. If the
// banner is no longer marked as loaded while the flag is set, the call hides it instead.
void AdMobManager::CenterBannerShow() {
    if (bannerView2 && bannerLoad2) {
        if (!m_centerBannerShow) {
            bannerView2->Show();
            m_centerBannerShow = true;
        }
    } else if (m_centerBannerShow) {
        if (bannerView2) bannerView2->Hide();
        m_centerBannerShow = false;
    }
}

bool AdMobManager::CenterBannerHide() {
    // The result says whether there was a loaded banner to hide, not whether it was visible.
    if (!bannerView2 || !bannerLoad2) return false;
    bannerView2->Hide();
    m_centerBannerShow = false;
    return true;
}

bool AdMobManager::BannerHide() {
    // False means the top banner has not loaded, or that its latest handled load failed, and
    // nothing was hidden.
    if (!bannerLoad1) return false;
    if (bannerView1) bannerView1->Hide();
    return true;
}

void AdMobManager::WriteState(StateWriter& out) const {
    out.Field("VIDEO_LOAD", VIDEO_LOAD);
    out.Field("bannerLoad1", bannerLoad1);
    out.Field("bannerLoad2", bannerLoad2);
    out.Field("m_centerBannerShow", m_centerBannerShow);
    // The ads are written as present or absent; a present one may still be unable to show.
    out.Field("interstitial", interstitial != nullptr);
    out.Field("rewardedAd", rewardedAd != nullptr);
}

}  // namespace velk

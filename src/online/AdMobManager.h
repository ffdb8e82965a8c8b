// The advertising controller: starts the ad network, requests, holds, shows and re-requests the
// two banners, the interstitial of the result screen and the rewarded unit of the gold shop, and
// pays the rewarded unit's 1000 gold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/services/ads/AdNetwork.h"

namespace velk {

class Object;

class AdMobManager : public Behaviour<AdMobManager> {
public:
    static constexpr int kRewardGold = 1000;

    static AdMobManager* Instance() { return _Instance; }
    static void ResetStatics();

    // A rewarded unit has loaded and has not been shown, opened or closed since.
    static inline bool VIDEO_LOAD = false;

    // --- Scene fields ---
    Object* m_CIBanner = nullptr;  // hidden once the top banner has loaded; may be absent

    // --- State, in the design's order ---
    std::shared_ptr<BannerView> bannerView1;  // standard banner, top
    std::shared_ptr<BannerView> bannerView2;  // medium rectangle, bottom
    bool bannerLoad1 = false;
    bool bannerLoad2 = false;
    std::shared_ptr<InterstitialAd> interstitial;
    std::shared_ptr<RewardedAd> rewardedAd;
    bool m_centerBannerShow = false;

    // --- Called by other parts ---
    void ShowInterstitial();
    void ShowRewardedVideoAd();
    bool BannerHide();
    void CenterBannerShow();
    bool CenterBannerHide();

    // --- The flow (public so that tests can drive each step) ---
    void RequestReward();
    void LoadRewardedVideoAd();
    void RequestInterstitial();
    void BannerLoad();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;
    const char* StateName() const override { return "AdMobManager"; }
    void WriteState(StateWriter& out) const override;

private:
    Routine RequestRewardLoadEvent();
    Routine HandleUserEarnedRewardEvent();
    Routine HandleRewardedAdClosedEvent();
    Routine RequestBannerLoadEvent();
    Routine LoadBannerEvent();
    Routine LoadBanner2Event();

    void OnRewardedLoaded(std::shared_ptr<RewardedAd> ad, const AdError* error);
    void RegisterRewardedHandlers(RewardedAd& ad);
    void OnUserEarnedReward(const Reward& reward);
    void OnInterstitialLoaded(std::shared_ptr<InterstitialAd> ad, const AdError* error);
    void RegisterInterstitialHandlers(InterstitialAd& ad);
    void HandleOnAdLoadedBanner1();
    void HandleOnAdFailedToLoadBanner1(const AdError& error);
    void HandleOnAdLoadedBanner2();
    void HandleOnAdFailedToLoadBanner2(const AdError& error);

    // Wraps a handler so that it does nothing once this controller is gone (the network may
    // answer after a scene reload).
    template <class F>
    auto Guarded(F f) {
        return [life = std::weak_ptr<int>(m_life), f](auto&&... args) {
            if (!life.expired()) f(std::forward<decltype(args)>(args)...);
        };
    }

    std::shared_ptr<int> m_life;
    AdEvent<>::Id m_loaded1 = 0, m_loaded2 = 0;
    AdEvent<const AdError&>::Id m_failed1 = 0, m_failed2 = 0;

    static inline AdMobManager* _Instance = nullptr;
};

}  // namespace velk

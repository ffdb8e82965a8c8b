// An ad network with nothing to show: every load ends, on a later frame, in a no-fill error, so a
// game written for real ads runs unchanged where there are none.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/services/ads/AdNetwork.h"

namespace velk {

class NullAdNetwork : public AdNetwork {
public:
    NullAdNetwork();
    ~NullAdNetwork() override;

    void Initialize(std::function<void(const AdInitializationStatus&)> onComplete) override;
    std::unique_ptr<BannerView> CreateBannerView(std::string unitId, AdSize size, AdPosition position) override;
    void LoadInterstitialAd(std::string unitId, const AdRequest& request, InterstitialLoadCallback callback) override;
    void LoadRewardedAd(std::string unitId, const AdRequest& request, RewardedLoadCallback callback) override;
    void Tick() override;
    void WriteState(StateWriter& out) const override;

    void Post(std::function<void()> fire);

private:
    struct Pending {
        long frame;
        std::function<void()> fire;
    };
    std::vector<Pending> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velk

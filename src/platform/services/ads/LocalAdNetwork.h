// The desktop's ad network: house ads for the maker's own games, drawn by the program. It behaves
// like a phone SDK: loads end on a later frame after a fill delay of real time, a banner shows
// itself once loaded, full-screen units take all input while open and report their events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/render/Color.h"
#include "platform/services/ads/AdNetwork.h"

namespace velk {

// One of the maker's games, as its house ad shows it.
struct HouseAd {
    std::string name;
    std::string tagline;
    std::string package;     // store package identifier: the ad links to market://details?id=<package>
    std::string iconSprite;  // square art
    std::string heroSprite;  // wide art for the full-screen and medium-rectangle units
    Color accent{0.3f, 0.7f, 0.4f, 1};
};

// ok fills after 0.5 s of real time, slow after 10 s, fail reports no fill after 0.5 s.
enum class AdFill { Ok, Slow, Fail };
std::optional<AdFill> AdFillFromName(std::string_view name);
std::string_view AdFillName(AdFill fill);

struct LocalAdNetworkConfig {
    AdFill fill = AdFill::Ok;
    double rewardedSeconds = 5;  // real time a rewarded view runs before it pays
    std::vector<HouseAd> houseAds;
    Reward reward{"coins", 10};  // what a rewarded unit reports
    // Opens a store link; unset: the app's link service.
    std::function<bool(const std::string& url)> openLink;
};

class LocalAdNetwork : public AdNetwork {
public:
    static constexpr double kFillSeconds = 0.5;
    static constexpr double kSlowFillSeconds = 10;

    explicit LocalAdNetwork(LocalAdNetworkConfig config);
    ~LocalAdNetwork() override;
    LocalAdNetwork(const LocalAdNetwork&) = delete;
    LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

    void Initialize(std::function<void(const AdInitializationStatus&)> onComplete) override;
    std::unique_ptr<BannerView> CreateBannerView(std::string unitId, AdSize size, AdPosition position) override;
    void LoadInterstitialAd(std::string unitId, const AdRequest& request, InterstitialLoadCallback callback) override;
    void LoadRewardedAd(std::string unitId, const AdRequest& request, RewardedLoadCallback callback) override;
    void Tick() override;
    void WriteState(StateWriter& out) const override;

    AdFill fill() const { return m_config.fill; }
    void SetFill(AdFill fill) { m_config.fill = fill; }
    // "interstitial" or "rewarded" while a full-screen unit is on screen, else null.
    const char* showing() const;
    // The on-screen full-screen view's root object, if any.
    Object* fullScreenView() const;
    size_t pendingCount() const { return m_pending.size(); }

    // Internal: the handles and views talk back through these.
    struct BannerState;
    struct UnitState;
    void ShowUnit(const std::shared_ptr<UnitState>& unit, std::shared_ptr<FullScreenAd> ad,
                  std::function<void(const Reward&)> onReward);
    void BannerLoad(const std::shared_ptr<BannerState>& banner);

private:
    struct Pending {
        uint64_t seq;
        long frame;  // the frame that asked; delivery waits for a later one
        double due;  // real time
        std::function<void()> fire;
    };
    struct Screen;

    void Post(double delay, std::function<void()> fire);
    // The error a load ends with, or none when it fills; also picks the house ad.
    std::optional<AdError> LoadOutcome(const std::string& unitId, int* houseIndex);
    double FillDelay(const std::string& unitId) const;
    std::shared_ptr<UnitState> NewUnit(bool rewarded, std::string unitId, int houseIndex);
    // Both full-screen loads: after the fill delay, the callback gets a unit of type Ad or the error.
    template <class Ad, class Callback>
    void LoadFullScreen(std::string unitId, Callback callback);
    void OpenScreen(const std::shared_ptr<UnitState>& unit);
    void UpdateScreen();
    void UpdateBanners();
    void OnViewAction(uint64_t viewId, std::string_view action);
    void OpenStore(int houseIndex);
    const HouseAd* House(int index) const;

    LocalAdNetworkConfig m_config;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<Pending> m_pending;
    uint64_t m_seq = 0;
    uint64_t m_nextId = 0;
    int m_nextHouse = 0;
    std::vector<std::shared_ptr<BannerState>> m_banners;
    std::unique_ptr<Screen> m_screen;
};

}  // namespace velk

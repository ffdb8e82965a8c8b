// The network of no ads: the same promises as a real one (one answer per load, never in the call).
#include "platform/services/ads/NullAdNetwork.h"

#include "platform/automation/StateWriter.h"
#include "platform/core/Time.h"

namespace velk {
namespace {

// Requests become closures that Post queues with the number of the frame that asked, and Tick runs
// those from earlier frames. A load's closure hands back the no-fill error built here;
// Initialize's reports a status that is not ready. Banner views keep a raw pointer to the network
// beside a weak reference to its alive flag, so a view can outlive the network. No answer arrives
// unless Tick keeps being called as frames advance.
AdError NoAds() { return {kAdErrorNoFill, "com.velk.ads.none", "No ad network: no fill."}; }

class NullBannerView : public BannerView {
public:
    NullBannerView(NullAdNetwork* network, std::weak_ptr<bool> alive, std::string unitId, AdSize size, AdPosition pos)
        : m_network(network), m_alive(std::move(alive)), m_unitId(std::move(unitId)), m_size(size), m_pos(pos),
          m_token(std::make_shared<bool>(true)) {}

    void LoadAd(const AdRequest&) override {
        // Once the network is destroyed m_network dangles, so a load asked for after that returns
        // without posting and gets no answer.
        if (m_alive.expired()) return;
        // The queued closure holds a raw this. The weak token lets it notice that the view was
        // destroyed before Tick ran, and then it must not touch the event.
        std::weak_ptr<bool> self = m_token;
        m_network->Post([this, self] {
            if (!self.expired()) OnBannerAdLoadFailed.Invoke(NoAds());
        });
    }
    void Show() override {}
    void Hide() override {}
    std::string ToString() const override {
        return "BannerView { \"Ad Unit ID\": \"" + m_unitId + "\", \"Size\": \"" + std::string(AdSizeName(m_size)) +
               "\", \"Position\": \"" + std::string(AdPositionName(m_pos)) + "\", \"Loaded\": false }";
    }

private:
    NullAdNetwork* m_network;
    std::weak_ptr<bool> m_alive;
    std::string m_unitId;
    AdSize m_size;
    AdPosition m_pos;
    std::shared_ptr<bool> m_token;  // gone with the view: a late answer finds nobody
};

}  // namespace

NullAdNetwork::NullAdNetwork() = default;
NullAdNetwork::~NullAdNetwork() { m_alive.reset(); }

void NullAdNetwork::Post(std::function<void()> fire) { m_pending.push_back({Time::frameCount(), std::move(fire)}); }

void NullAdNetwork::Initialize(std::function<void(const AdInitializationStatus&)> onComplete) {
    Post([onComplete = std::move(onComplete)] {
        if (onComplete) onComplete({false, "no ad network"});
    });
}

std::unique_ptr<BannerView> NullAdNetwork::CreateBannerView(std::string unitId, AdSize size, AdPosition position) {
    return std::make_unique<NullBannerView>(this, m_alive, std::move(unitId), size, position);
}

void NullAdNetwork::LoadInterstitialAd(std::string, const AdRequest&, InterstitialLoadCallback callback) {
    Post([callback = std::move(callback)] {
        AdError e = NoAds();
        if (callback) callback(nullptr, &e);
    });
}

void NullAdNetwork::LoadRewardedAd(std::string, const AdRequest&, RewardedLoadCallback callback) {
    Post([callback = std::move(callback)] {
        AdError e = NoAds();
        if (callback) callback(nullptr, &e);
    });
}

void NullAdNetwork::Tick() {
    const long frame = Time::frameCount();
    std::vector<Pending> due, later;
    // Strictly earlier frames only: a load posted in frame 7 stays in later during frame 7 and
    // fires in the Tick of frame 8.
    for (Pending& p : m_pending) (p.frame < frame ? due : later).push_back(std::move(p));
    // Stored back before any callback runs. A callback that asks for another load then appends to
    // m_pending, not to the list being walked, and that load waits for a later frame.
    m_pending = std::move(later);
    for (Pending& p : due) p.fire();
}

void NullAdNetwork::WriteState(StateWriter& out) const {
    out.Field("fill", "none");
    out.Null("showing");
    out.Array("banners");
}

}  // namespace velk

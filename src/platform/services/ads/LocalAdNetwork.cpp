// The house-ad network: a queue of deliveries on real time, banner views under the UI, and one
// full-screen view at a time under the overlay root.
#include "platform/services/ads/LocalAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Screen.h"
#include "platform/services/ads/AdViews.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UISystem.h"

namespace velk {

// What the network knows of a banner view; the handle the game holds points here.
struct LocalAdNetwork::BannerState {
    uint64_t id = 0;
    std::string unitId;
    AdSize size = AdSize::Banner;
    AdPosition position = AdPosition::Top;
    BannerView* handle = nullptr;  // null once the game dropped the view
    // Set by the first successful load and not cleared by a later failure, so the earlier ad stays
    // up.
    bool loaded = false;
    bool hidden = false;  // by the game; a loaded view shows itself until hidden
    // Index into the configured house ads; -1 until a load succeeds, for which House returns null.
    int houseIndex = -1;
    // Empty until UpdateBanners builds the view. If the scene loses the object, the next pass
    // builds it again.
    ObjectRef object;
};

// One loaded full-screen unit.
struct LocalAdNetwork::UnitState {
    uint64_t id = 0;
    bool rewarded = false;
    std::string unitId;
    int houseIndex = 0;
    bool shown = false;      // Show was called: a unit is shown once
    bool destroyed = false;  // the handle is gone
};

// The full-screen view now open. `m_screen` owns it, and a null `m_screen` means that none is
// showing.
struct LocalAdNetwork::Screen {
    std::shared_ptr<FullScreenAd> ad;  // keeps a destroyed unit's events alive until it closes
    std::shared_ptr<UnitState> unit;
    // Empty for an interstitial.
    std::function<void(const Reward&)> onReward;
    ObjectRef view;
    // Real time at opening; the reward countdown is measured from here.
    double openedAt = 0;
    bool rewardPaid = false;
    // The buttons just leave a note here and in `clicks`; UpdateScreen acts on both during Tick.
    bool closeRequested = false;
    int clicks = 0;
};

namespace {

AdError MakeError(int code, std::string message) { return {code, "com.velk.ads.house", std::move(message)}; }

// The handles the game holds. They only forward to the network, which may be gone first.
class LocalBannerView : public BannerView {
public:
    // The state is shared with the network's list and with pending loads, so it can outlive this
    // handle. `handle` is the way back for events.
    LocalBannerView(LocalAdNetwork* network, std::weak_ptr<bool> alive, std::shared_ptr<LocalAdNetwork::BannerState> state)
        : m_network(network), m_alive(std::move(alive)), m_state(std::move(state)) {
        m_state->handle = this;
    }
    // Touches the shared state alone, so it works after the network is gone. UpdateBanners sees
    // the null and removes the view on its next pass.
    ~LocalBannerView() override { m_state->handle = nullptr; }

    void LoadAd(const AdRequest&) override {
        // `m_alive` expires in the network's destructor; after that the raw pointer must not be
        // used, and the call does nothing.
        if (!m_alive.expired()) m_network->BannerLoad(m_state);
    }
    // Just a flag: the object on screen follows at the next UpdateBanners.
    void Show() override { m_state->hidden = false; }
    void Hide() override { m_state->hidden = true; }
    std::string ToString() const override {
        return "BannerView { \"Ad Unit ID\": \"" + m_state->unitId + "\", \"Size\": \"" +
               std::string(AdSizeName(m_state->size)) + "\", \"Position\": \"" +
               std::string(AdPositionName(m_state->position)) + "\", \"Loaded\": " +
               (m_state->loaded ? "true" : "false") + " }";
    }

private:
    LocalAdNetwork* m_network;
    std::weak_ptr<bool> m_alive;
    std::shared_ptr<LocalAdNetwork::BannerState> m_state;
};

// Common part of both full-screen handles. Objects must be owned by a shared_ptr, as
// LoadFullScreen makes them, because DoShow calls shared_from_this.
template <class Base>
class LocalFullScreenAd : public Base, public std::enable_shared_from_this<LocalFullScreenAd<Base>> {
public:
    LocalFullScreenAd(LocalAdNetwork* network, std::weak_ptr<bool> alive, std::shared_ptr<LocalAdNetwork::UnitState> unit,
                      Reward reward)
        : m_network(network), m_alive(std::move(alive)), m_unit(std::move(unit)), m_reward(std::move(reward)) {}

    bool CanShowAd() const override { return !m_unit->shown && !m_unit->destroyed && !m_alive.expired(); }
    void Destroy() override { m_unit->destroyed = true; }
    ResponseInfo GetResponseInfo() const override {
        return {"house-" + std::to_string(m_unit->id), "HouseAdAdapter", "Velk house ads"};
    }
    // Not an override here, since InterstitialAd has no such method; LocalRewarded overrides the
    // interface's and forwards to this one.
    Reward GetRewardItem() const { return m_reward; }

protected:
    void DoShow(std::function<void(const Reward&)> onReward) {
        // Hands over a shared pointer to itself, which keeps the ad alive while it waits in the
        // queue and while it is on screen.
        if (!m_alive.expired()) m_network->ShowUnit(m_unit, this->shared_from_this(), std::move(onReward));
    }

private:
    LocalAdNetwork* m_network;
    std::weak_ptr<bool> m_alive;
    std::shared_ptr<LocalAdNetwork::UnitState> m_unit;
    Reward m_reward;
};

class LocalInterstitial : public LocalFullScreenAd<InterstitialAd> {
public:
    using LocalFullScreenAd::LocalFullScreenAd;
    void Show() override { DoShow({}); }
};

class LocalRewarded : public LocalFullScreenAd<RewardedAd> {
public:
    using LocalFullScreenAd::LocalFullScreenAd;
    void Show(std::function<void(const Reward&)> onUserEarnedReward) override {
        // Without a callback a rewarded view would pay nobody; it still shows, as the SDK does.
        DoShow(onUserEarnedReward ? std::move(onUserEarnedReward) : [](const Reward&) {});
    }
    Reward GetRewardItem() const override { return LocalFullScreenAd::GetRewardItem(); }
};

// Scales the window to the UI's fixed height of 1280: 1080 x 1920 pixels give 720 units. A height
// of 0 falls back to 720 instead of dividing by it.
float ScreenWidthUnits() {
    const int h = velk::Screen::height();
    return h > 0 ? 1280.0f * static_cast<float>(velk::Screen::width()) / static_cast<float>(h) : 720.0f;
}

}  // namespace

std::optional<AdFill> AdFillFromName(std::string_view name) {
    if (name == "ok") return AdFill::Ok;
    if (name == "slow") return AdFill::Slow;
    if (name == "fail") return AdFill::Fail;
    return std::nullopt;
}

std::string_view AdFillName(AdFill fill) {
    switch (fill) {
        case AdFill::Ok: return "ok";
        case AdFill::Slow: return "slow";
        case AdFill::Fail: return "fail";
    }
    return "ok";
}

LocalAdNetwork::LocalAdNetwork(LocalAdNetworkConfig config) : m_config(std::move(config)) {
    // The default applies when the config brings no opener. It looks up the services at each call,
    // so they may be set after the network is made; without them it returns false.
    if (!m_config.openLink) {
        m_config.openLink = [](const std::string& url) {
            AppServices* services = AppServices::Current();
            return services && services->OpenLink(url);
        };
    }
}

LocalAdNetwork::~LocalAdNetwork() {
    // The views belong to the scene, which may already be gone: touch no object here.
    m_alive.reset();
}

// Records the current frame as well as the due time, since Tick fires an entry only on a later
// frame. A delay of 0 therefore still never calls back from inside the request.
void LocalAdNetwork::Post(double delay, std::function<void()> fire) {
    m_pending.push_back({++m_seq, Time::frameCount(), Time::realtimeAsDouble() + delay, std::move(fire)});
}

const HouseAd* LocalAdNetwork::House(int index) const {
    if (index < 0 || index >= static_cast<int>(m_config.houseAds.size())) return nullptr;
    return &m_config.houseAds[static_cast<size_t>(index)];
}

double LocalAdNetwork::FillDelay(const std::string& unitId) const {
    if (!IsValidAdUnitId(unitId)) return 0;  // refused at once, on the next frame
    // A network set to fail waits the normal time too before it reports no fill.
    return m_config.fill == AdFill::Slow ? kSlowFillSeconds : kFillSeconds;
}

// An empty result means success, and `houseIndex` is written in that case alone. It runs when the
// load falls due, so the fill setting of that moment decides the outcome.
std::optional<AdError> LocalAdNetwork::LoadOutcome(const std::string& unitId, int* houseIndex) {
    if (!IsValidAdUnitId(unitId)) {
        return MakeError(kAdErrorInvalidRequest, "Invalid ad unit ID '" + unitId +
                                                     "': expected a publisher identifier and a ten-digit unit number "
                                                     "joined by a slash.");
    }
    if (m_config.fill == AdFill::Fail || m_config.houseAds.empty()) return MakeError(kAdErrorNoFill, "No fill.");
    // The house ads take turns; the game's random source is never drawn from here.
    *houseIndex = m_nextHouse % static_cast<int>(m_config.houseAds.size());
    ++m_nextHouse;
    return std::nullopt;
}

std::shared_ptr<LocalAdNetwork::UnitState> LocalAdNetwork::NewUnit(bool rewarded, std::string unitId, int houseIndex) {
    auto unit = std::make_shared<UnitState>();
    // Drawn from the same counter as banner ids, so no two ads share one.
    unit->id = ++m_nextId;
    unit->rewarded = rewarded;
    unit->unitId = std::move(unitId);
    unit->houseIndex = houseIndex;
    return unit;
}

void LocalAdNetwork::Initialize(std::function<void(const AdInitializationStatus&)> onComplete) {
    Post(0, [onComplete = std::move(onComplete)] {
        if (onComplete) onComplete({true, "house ads ready"});
    });
}

std::unique_ptr<BannerView> LocalAdNetwork::CreateBannerView(std::string unitId, AdSize size, AdPosition position) {
    auto state = std::make_shared<BannerState>();
    state->id = ++m_nextId;
    state->unitId = std::move(unitId);
    state->size = size;
    state->position = position;
    // The network keeps the state while the game owns the handle. Nothing appears until a load
    // succeeds.
    m_banners.push_back(state);
    return std::make_unique<LocalBannerView>(this, m_alive, state);
}

void LocalAdNetwork::BannerLoad(const std::shared_ptr<BannerState>& banner) {
    const std::string unitId = banner->unitId;
    // The closure shares the state, so it stays valid if the view is dropped while the load waits.
    // The raw `this` is sound because the network owns the queue.
    Post(FillDelay(unitId), [this, banner] {
        // A view dropped meanwhile reports to nobody.
        if (!banner->handle) return;
        int house = -1;
        std::optional<AdError> error = LoadOutcome(banner->unitId, &house);
        if (error) {
            banner->handle->OnBannerAdLoadFailed.Invoke(*error);
            return;
        }
        banner->loaded = true;
        banner->houseIndex = house;
        // A banner already on screen changes its content in place; otherwise UpdateBanners builds
        // the view below.
        if (Object* o = banner->object.Get()) {
            if (const HouseAd* ad = House(house)) SetBannerContent(o, *ad);
        }
        // Runs before the event, so a handler finds the view already built and placed if there is
        // a UI root and a scene.
        UpdateBanners();
        banner->handle->OnBannerAdLoaded.Invoke();
    });
}

template <class Ad, class Callback>
void LocalAdNetwork::LoadFullScreen(std::string unitId, Callback callback) {
    // Worked out first, because the next statement moves `unitId` into the closure.
    const double delay = FillDelay(unitId);
    Post(delay, [this, unitId = std::move(unitId), callback = std::move(callback)] {
        int house = 0;
        if (std::optional<AdError> error = LoadOutcome(unitId, &house)) {
            // The error lives on this stack frame, so the pointer is valid only during the
            // callback; a caller that needs it later must copy it.
            if (callback) callback(nullptr, &*error);
            return;
        }
        constexpr bool rewarded = std::is_base_of_v<RewardedAd, Ad>;
        // The network keeps no reference of its own, so a unit that the callback does not store is
        // gone at once.
        auto ad = std::make_shared<Ad>(this, m_alive, NewUnit(rewarded, unitId, house), m_config.reward);
        if (callback) callback(ad, nullptr);
    });
}

void LocalAdNetwork::LoadInterstitialAd(std::string unitId, const AdRequest&, InterstitialLoadCallback callback) {
    LoadFullScreen<LocalInterstitial>(std::move(unitId), std::move(callback));
}

void LocalAdNetwork::LoadRewardedAd(std::string unitId, const AdRequest&, RewardedLoadCallback callback) {
    LoadFullScreen<LocalRewarded>(std::move(unitId), std::move(callback));
}

void LocalAdNetwork::ShowUnit(const std::shared_ptr<UnitState>& unit, std::shared_ptr<FullScreenAd> keep,
                              std::function<void(const Reward&)> onReward) {
    // `keep` holds the ad while it is on screen, so its events outlive the game's handle.
    const bool usable = !unit->shown && !unit->destroyed;
    // Both answers are taken before the flag is set, otherwise the first Show would look like a
    // second one. The flag is set now and not at delivery, so CanShowAd turns false at once. A
    // Show that then fails, for instance because another ad is up, has used up the unit as well.
    const bool wasShown = unit->shown;
    unit->shown = true;
    Post(0, [this, unit, keep, onReward = std::move(onReward), usable, wasShown]() mutable {
        std::optional<AdError> error;
        if (!usable) {
            error = wasShown ? MakeError(kAdErrorAlreadyShown, "The ad has already been shown.")
                             : MakeError(kAdErrorNotReady, "The ad was destroyed.");
        } else if (m_screen) {
            // Checked at delivery, not at the call: of two units shown in the same frame the first
            // opens and the second ends here.
            error = MakeError(kAdErrorAnotherAdShowing, "Another full-screen ad is showing.");
        } else if (!UISystem::overlayRoot() || !Scene::Current()) {
            error = MakeError(kAdErrorInternal, "There is no screen to show the ad on.");
        }
        if (error) {
            keep->OnAdFullScreenContentFailed.Invoke(*error);
            return;
        }
        // Must be filled before OpenScreen, which stores the view and the opening time in it.
        m_screen = std::make_unique<Screen>();
        m_screen->ad = keep;
        m_screen->unit = unit;
        m_screen->onReward = std::move(onReward);
        OpenScreen(unit);
    });
}

void LocalAdNetwork::OpenScreen(const std::shared_ptr<UnitState>& unit) {
    // Stands in when the index names no house ad, so the builder always gets one.
    const HouseAd fallback{"", "", "", "", "", {0.4f, 0.5f, 0.9f, 1}};
    const HouseAd* ad = House(unit->houseIndex);
    Object* view = BuildFullScreenView(*Scene::Current(), UISystem::overlayRoot(), unit->rewarded, ScreenWidthUnits(),
                                       ad ? *ad : fallback);
    const uint64_t viewId = unit->id;
    std::weak_ptr<bool> alive = m_alive;
    // The view belongs to the scene and may outlive the network, hence the `alive` check. The id
    // lets OnViewAction ignore a press from a view that is no longer the open one.
    auto act = [this, alive, viewId](std::string_view action) {
        if (!alive.expired()) OnViewAction(viewId, action);
    };
    view->GetComponent<AdViewControl>()->onAction = act;
    // The back key takes the same route as the close button.
    view->AddComponent<UIBackHandler>()->onBack = [act] { act("close"); };
    m_screen->view = view->ref();
    m_screen->openedAt = Time::realtimeAsDouble();
    // Fills the status line at once, so the view does not open with an empty one.
    if (unit->rewarded) SetRewardCountdown(view, static_cast<int>(std::ceil(m_config.rewardedSeconds)), 0);
    // Holds the ad through the three events, whatever their handlers do to the screen.
    std::shared_ptr<FullScreenAd> keep = m_screen->ad;
    keep->OnAdFullScreenContentOpened.Invoke();
    keep->OnAdImpressionRecorded.Invoke();
    keep->OnAdPaid.Invoke(AdValue{0, "USD"});
}

void LocalAdNetwork::OnViewAction(uint64_t viewId, std::string_view action) {
    // Drops actions that arrive after the view closed or that come from an earlier view.
    if (!m_screen || m_screen->unit->id != viewId) return;
    // Closing waits for UpdateScreen, so the view is not destroyed from inside its own button's
    // handler.
    if (action == "close") m_screen->closeRequested = true;
    if (action == "click") ++m_screen->clicks;
}

void LocalAdNetwork::OpenStore(int houseIndex) {
    const HouseAd* ad = House(houseIndex);
    if (!ad || ad->package.empty()) {
        LogWarning("house ad: no store package to open");
        return;
    }
    // The market scheme leads to the package's page in the store app of an Android device.
    m_config.openLink("market://details?id=" + ad->package);
}

void LocalAdNetwork::UpdateScreen() {
    if (!m_screen) return;
    Screen& s = *m_screen;
    Object* view = s.view.Get();
    // Needed because the reset below drops the screen's own reference before the closed event
    // runs.
    std::shared_ptr<FullScreenAd> keep = s.ad;
    while (s.clicks > 0) {
        --s.clicks;
        keep->OnAdClicked.Invoke();
        // `s` refers into `m_screen`, so after each call into game code the screen is checked
        // again before `s` is used.
        if (!m_screen) return;
        OpenStore(s.unit->houseIndex);
    }
    if (s.unit->rewarded && !s.rewardPaid) {
        // Real time: a time scale of 0 does not hold the countdown.
        const double watched = Time::realtimeAsDouble() - s.openedAt;
        const double left = m_config.rewardedSeconds - watched;
        // An ad with a length of 0 always ends up in this branch, so the division further down
        // never sees a zero.
        if (left <= 1e-6) {
            // Set before the callback runs, so the reward cannot be paid a second time.
            s.rewardPaid = true;
            if (view) SetRewardEarned(view);
            Reward reward = m_config.reward;
            // A copy, so the function stays valid while it runs even if the screen goes away under
            // it.
            auto pay = s.onReward;
            if (pay) pay(reward);
            if (!m_screen) return;
        } else if (view) {
            // Rounds up: with 5 seconds in total and 1.3 watched, 3.7 are left, the label says 4
            // and the bar stands at 0.26. The small tolerance keeps a remainder a hair above 3
            // from showing as 4.
            SetRewardCountdown(view, static_cast<int>(std::ceil(left - 1e-6)),
                               static_cast<float>(watched / m_config.rewardedSeconds));
        }
    }
    // A view the scene lost (it is kept across reloads, so only a teardown does this) counts as closed.
    if (m_screen->closeRequested || !view) {
        DestroyAdView(view);
        // Cleared before the event, so a handler already sees no ad showing and may ask for the
        // next one.
        m_screen.reset();
        keep->OnAdFullScreenContentClosed.Invoke();
    }
}

void LocalAdNetwork::UpdateBanners() {
    Object* uiRoot = UISystem::root();
    Scene* scene = Scene::Current();
    const float screenW = ScreenWidthUnits();
    for (auto it = m_banners.begin(); it != m_banners.end();) {
        BannerState& b = **it;
        Object* o = b.object.Get();
        if (!b.handle) {
            // Dropping a view takes it off the screen.
            DestroyAdView(o);
            it = m_banners.erase(it);
            continue;
        }
        const bool strip = b.size == AdSize::Banner;
        // A narrow screen keeps a margin at both sides: no card runs from edge to edge.
        const float w = std::min(strip ? kBannerWidth : kMediumRectangleWidth, screenW - (strip ? 16 : 20));
        const float h = strip ? kBannerHeight : kMediumRectangleHeight;
        // Building waits for a loaded ad, a UI root and a scene; until all three are there the
        // banner is tried again at each pass.
        if (!o && b.loaded && uiRoot && scene) {
            const HouseAd fallback{"", "", "", "", "", {0.4f, 0.5f, 0.9f, 1}};
            const HouseAd* ad = House(b.houseIndex);
            o = BuildBannerView(*scene, uiRoot, b.size, w, ad ? *ad : fallback);
            // The position joins the name, as in "Ad Banner (top)", which tells apart two banners
            // of the same size.
            o->SetName(std::string(o->name()) + " (" + std::string(AdPositionName(b.position)) + ")");
            std::weak_ptr<bool> alive = m_alive;
            // A weak reference, so the view's callback does not keep the state alive after the
            // network has dropped it.
            std::weak_ptr<BannerState> weak = *it;
            o->GetComponent<AdViewControl>()->onAction = [this, alive, weak](std::string_view action) {
                auto state = weak.lock();
                if (alive.expired() || !state || action != "click") return;
                OpenStore(state->houseIndex);
            };
            b.object = o->ref();
        }
        if (o) {
            // A top strip sits at 640 - 50 = 590 and a bottom one at -590. A medium rectangle at
            // the bottom keeps 10 units off the edge: -640 + 250 + 10 = -380.
            const float y = b.position == AdPosition::Top ? 640 - h / 2 : -640 + h / 2 + (strip ? 0 : 10);
            o->SetLocalPosition({0, y, 0});
            // Applied at each pass, which is how Show and Hide reach the screen.
            o->SetActive(b.loaded && !b.hidden);
        }
        ++it;
    }
}

void LocalAdNetwork::Tick() {
    const long frame = Time::frameCount();
    const double now = Time::realtimeAsDouble();
    std::vector<Pending> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->frame < frame && it->due <= now + 1e-9) {
            // Due entries leave the queue before any of them fires. A fired function may call
            // Post, which could invalidate the iterators of this loop.
            due.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // Earlier due times go first, and equal ones keep the order in which they were posted.
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (Pending& p : due) p.fire();
    // Runs after the deliveries, so an ad opened in this tick gets its first update in the same
    // tick, and the banners are placed last.
    UpdateScreen();
    UpdateBanners();
}

const char* LocalAdNetwork::showing() const {
    if (!m_screen) return nullptr;
    return m_screen->unit->rewarded ? "rewarded" : "interstitial";
}

// Also null when an ad is open but the scene has lost its view; the next UpdateScreen then closes
// it.
Object* LocalAdNetwork::fullScreenView() const { return m_screen ? m_screen->view.Get() : nullptr; }

void LocalAdNetwork::WriteState(StateWriter& out) const {
    out.Field("fill", AdFillName(m_config.fill));
    if (const char* s = showing()) {
        out.Field("showing", s);
    } else {
        out.Null("showing");
    }
    ArrayWriter banners = out.Array("banners");
    for (const auto& b : m_banners) {
        // A dropped view waits in the list until the next UpdateBanners and is left out of the
        // dump.
        if (!b->handle) continue;
        StateWriter w = banners.AddObject();
        w.Field("size", AdSizeName(b->size));
        w.Field("position", AdPositionName(b->position));
        w.Field("loaded", b->loaded);
        Object* o = b->object.Get();
        // Tells what is really on screen: a banner that is loaded but hidden gives false, and so
        // does one not built yet.
        w.Field("visible", o != nullptr && o->activeInHierarchy());
    }
}

}  // namespace velk

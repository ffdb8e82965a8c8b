// What the game asks of an advertising SDK: start-up, requests, banner views, interstitial and
// rewarded units with their events, and text forms of errors and responses for the log. Every load
// ends in exactly one callback or one event, delivered on the main thread on a later frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

class StateWriter;

// Handlers subscribed to one event of an ad. Removing a handler while the event runs is allowed
// (a handler may remove itself); it is not called again.
template <class... Args>
class AdEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Id = uint64_t;

    Id Add(Handler handler) {
        m_handlers.push_back({++m_lastId, std::make_shared<Handler>(std::move(handler))});
        return m_lastId;
    }
    void Remove(Id id) {
        std::erase_if(m_handlers, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { m_handlers.clear(); }
    size_t count() const { return m_handlers.size(); }
    bool Has(Id id) const {
        for (const Entry& e : m_handlers) {
            if (e.id == id) return true;
        }
        return false;
    }

    void Invoke(Args... args) const {
        // A copy: handlers may add or remove handlers while we walk.
        std::vector<Entry> now = m_handlers;
        for (const Entry& e : now) {
            if (Has(e.id) && *e.fn) (*e.fn)(args...);
        }
    }

private:
    struct Entry {
        Id id;
        std::shared_ptr<Handler> fn;
    };
    std::vector<Entry> m_handlers;
    Id m_lastId = 0;
};

struct AdError {
    int code = 0;
    std::string domain;
    std::string message;
    // {"Code": 3, "Domain": "...", "Message": "..."}
    std::string ToString() const;
};

// Well-known error codes of the network.
enum AdErrorCode : int {
    kAdErrorInternal = 0,
    kAdErrorInvalidRequest = 1,  // a malformed unit identifier among others
    kAdErrorNetwork = 2,
    kAdErrorNoFill = 3,
    kAdErrorAlreadyShown = 4,
    kAdErrorNotReady = 5,
    kAdErrorAnotherAdShowing = 6,
};

struct ResponseInfo {
    std::string responseId;
    std::string adapterClass;
    std::string adSource;
    std::string ToString() const;
};

// A paid event's value: micros of the currency (0 for a house ad) and an ISO currency code.
struct AdValue {
    int64_t value = 0;
    std::string currencyCode;
};

struct Reward {
    std::string type;
    double amount = 0;
};

class AdRequest {
public:
    AdRequest& AddKeyword(std::string keyword) {
        keywords.push_back(std::move(keyword));
        return *this;
    }
    std::vector<std::string> keywords;
};

enum class AdSize { Banner, MediumRectangle };
enum class AdPosition { Top, Bottom };
std::string_view AdSizeName(AdSize size);          // "banner", "mediumRectangle"
std::string_view AdPositionName(AdPosition pos);   // "top", "bottom"

// A banner view's own size in UI units (the UI is 1280 units high): the strip the scene keeps
// free of buttons for the top banner is kBannerHeight high.
inline constexpr float kBannerWidth = 640, kBannerHeight = 100;
inline constexpr float kMediumRectangleWidth = 600, kMediumRectangleHeight = 500;

// Shows itself as soon as a load succeeds and stays until hidden. Dropping the view takes it off
// the screen.
class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual std::string ToString() const = 0;

    AdEvent<> OnBannerAdLoaded;
    AdEvent<const AdError&> OnBannerAdLoadFailed;
};

// The part interstitial and rewarded units share. A unit can be shown once. Destroy drops the
// handle: the unit can no longer be shown, but one that is on screen stays there until it is
// closed, and its events (and reward) still arrive.
class FullScreenAd {
public:
    virtual ~FullScreenAd() = default;
    virtual bool CanShowAd() const = 0;
    virtual void Destroy() = 0;
    virtual ResponseInfo GetResponseInfo() const = 0;

    AdEvent<const AdValue&> OnAdPaid;
    AdEvent<> OnAdImpressionRecorded;
    AdEvent<> OnAdClicked;
    AdEvent<> OnAdFullScreenContentOpened;
    AdEvent<> OnAdFullScreenContentClosed;
    AdEvent<const AdError&> OnAdFullScreenContentFailed;
};

class InterstitialAd : public FullScreenAd {
public:
    virtual void Show() = 0;
};

class RewardedAd : public FullScreenAd {
public:
    // The reward callback runs once, when the view has been watched to its end, before the close.
    virtual void Show(std::function<void(const Reward&)> onUserEarnedReward) = 0;
    virtual Reward GetRewardItem() const = 0;
};

// Either the unit or the error, never both.
using InterstitialLoadCallback = std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)>;
using RewardedLoadCallback = std::function<void(std::shared_ptr<RewardedAd>, const AdError*)>;

struct AdInitializationStatus {
    bool ready = false;
    std::string description;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // The one network of the app; null before the app sets it.
    static AdNetwork* Current();
    static void SetCurrent(AdNetwork* network);

    // The completion callback runs on a later frame.
    virtual void Initialize(std::function<void(const AdInitializationStatus&)> onComplete) = 0;
    virtual std::unique_ptr<BannerView> CreateBannerView(std::string unitId, AdSize size, AdPosition position) = 0;
    virtual void LoadInterstitialAd(std::string unitId, const AdRequest& request, InterstitialLoadCallback callback) = 0;
    virtual void LoadRewardedAd(std::string unitId, const AdRequest& request, RewardedLoadCallback callback) = 0;

    // Engine side: delivers what is due, once per frame on the main thread.
    virtual void Tick() = 0;
    // The dump's "ads" section.
    virtual void WriteState(StateWriter& out) const = 0;
};

// A unit identifier: a publisher identifier and a ten-digit unit number joined by a slash.
bool IsValidAdUnitId(std::string_view unitId);

}  // namespace velk

// The house ads' widgets: the banner strip, the medium rectangle, and the full-screen interstitial
// and rewarded views with their close buttons. Layout only; the network drives them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/services/ads/AdNetwork.h"

namespace velk {

class Object;
class Scene;
struct HouseAd;

// On the root of every ad view: its buttons ("AdClose", "AdOpenStore") reach the network here.
class AdViewControl : public Behaviour<AdViewControl> {
public:
    // "close" or "click".
    std::function<void(std::string_view action)> onAction;
    bool CallHandler(std::string_view handler, const std::string& arg) override;
};

// `width` is the view's width in UI units (the screen may be narrower than the standard size).
Object* BuildBannerView(Scene& scene, Object* parent, AdSize size, float width, const HouseAd& ad);
void SetBannerContent(Object* view, const HouseAd& ad);

// Full screen over `screenWidth` UI units; a rewarded view has a countdown and a progress bar.
Object* BuildFullScreenView(Scene& scene, Object* parent, bool rewarded, float screenWidth, const HouseAd& ad);
// Takes a view off the screen for good. Deepest objects are marked first, so that the end of the
// frame looks at every child before it frees any parent.
void DestroyAdView(Object* view);

// secondsLeft above 0: "Reward in N"; fraction of the view watched, 0..1.
void SetRewardCountdown(Object* view, int secondsLeft, float fraction);
void SetRewardEarned(Object* view);

}  // namespace velk

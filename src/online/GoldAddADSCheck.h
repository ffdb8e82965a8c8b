// The gold shop's advertisement entry: every frame it shows the play button when a rewarded ad is
// ready, or a wait label counting down to the record's reset time while the clock is before it,
// or else a notice that no video is available.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"

namespace velk {

class Object;
class UILabel;

class GoldAddADSCheck : public Behaviour<GoldAddADSCheck> {
public:
    UILabel* m_GoldShopAdsWaitButton = nullptr;  // its object is shown and hidden; its text is the countdown
    Object* m_GoldShopAdsPlayButton = nullptr;   // bound to ShowADS of UIManager
    // Shown while neither of the two is: there is no video to offer, and the shop says so.
    Object* m_GoldShopAdsNoVideo = nullptr;

    void Update() override;
    void OnCopied(const CopyMap& map) override;
    const char* StateName() const override { return "GoldAddADSCheck"; }
    void WriteState(StateWriter& out) const override;

    // "{0:D2} : {1:D2}": the minutes and seconds components of the time left (hours not shown).
    static std::string WaitText(int64_t remainingTicks);
};

}  // namespace velk

// The entry's per-frame choice between the wait label and the play button.
#include "online/GoldAddADSCheck.h"

#include <cstdio>

#include "online/AdMobManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Object.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {
// Each frame compares the local clock with the record's reset time and, once that has passed,
// looks at AdMobManager::VIDEO_LOAD, so a running wait outranks a loaded ad. The objects' own
// active flags serve as the memory between frames, and the notice is settled last from what the
// earlier choice left visible. Times are in ticks of 100 nanoseconds.
constexpr int64_t kTicksPerSecond = 10'000'000;
}  // namespace

std::string GoldAddADSCheck::WaitText(int64_t remainingTicks) {
    // Whole seconds are kept and the fraction dropped, so the last partial second reads "00 : 00".
    // For example, 37,250,000,000 ticks are 3725 seconds, or 62 minutes and 5 seconds; the minutes
    // wrap at 60 and the text is "02 : 05".
    const int64_t totalSeconds = remainingTicks / kTicksPerSecond;
    const int minutes = static_cast<int>((totalSeconds / 60) % 60);
    const int seconds = static_cast<int>(totalSeconds % 60);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d : %02d", minutes, seconds);
    return buf;
}

void GoldAddADSCheck::Update() {
    const int64_t now = SaveDataManager::NowLocalTicks();
    const int64_t reset = Record().m_MainAdsShowResetTime;
    // Any of the bound fields may be null, and a missing play button counts as not shown.
    Object* wait = m_GoldShopAdsWaitButton ? m_GoldShopAdsWaitButton->gameObject() : nullptr;
    Object* play = m_GoldShopAdsPlayButton;
    const bool playShown = play && play->activeSelf();
    if (now < reset) {
        if (playShown) {
            if (wait) wait->SetActive(true);
            play->SetActive(false);
        }
        if (m_GoldShopAdsWaitButton) m_GoldShopAdsWaitButton->text = WaitText(reset - now);
    } else if (AdMobManager::VIDEO_LOAD) {
        if (play && !playShown) {
            if (wait) wait->SetActive(false);
            play->SetActive(true);
        }
    } else if (playShown) {
        play->SetActive(false);
    }
    if (m_GoldShopAdsNoVideo) {
        // The active flags are read afresh because the branches above may just have changed them;
        // playShown still holds the state from the start of the frame.
        const bool none = !(play && play->activeSelf()) && !(wait && wait->activeSelf());
        if (m_GoldShopAdsNoVideo->activeSelf() != none) m_GoldShopAdsNoVideo->SetActive(none);
    }
}

void GoldAddADSCheck::OnCopied(const CopyMap& map) {
    // A copied entry still points at the original's objects until these are mapped to their
    // counterparts in the copy. The label is a component, so it goes through MapComponent.
    m_GoldShopAdsWaitButton = map.MapComponent(m_GoldShopAdsWaitButton);
    m_GoldShopAdsPlayButton = map.Map(m_GoldShopAdsPlayButton);
    m_GoldShopAdsNoVideo = map.Map(m_GoldShopAdsNoVideo);
}

void GoldAddADSCheck::WriteState(StateWriter& out) const {
    WriteLabel(out, "m_GoldShopAdsWaitButton", m_GoldShopAdsWaitButton);
    out.Field("m_GoldShopAdsPlayButton", m_GoldShopAdsPlayButton && m_GoldShopAdsPlayButton->activeSelf());
}

}  // namespace velk

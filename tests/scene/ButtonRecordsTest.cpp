// The visible-button list that automation and the bot read between frames never speaks of a
// button that is gone: an ad closed by the back key is destroyed at the end of that frame, and the
// next frame's script or bot looks buttons up before the list is made again.
#include <gtest/gtest.h>

#include <string>

#include "HeadlessApp.h"
#include "SceneInput.h"
#include "online/AdMobManager.h"
#include "platform/core/Object.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/UIWidget.h"

namespace velk {
namespace {

void ExpectEveryRecordAlive() {
    for (const ButtonRecord& r : UISystem::VisibleButtons()) {
        ASSERT_NE(r.button, nullptr);
        // Reading the record's object must be safe: under AddressSanitizer a freed one stops here.
        EXPECT_FALSE(r.button->gameObject()->destroyed()) << r.handler;
        if (r.widget) {
            EXPECT_FALSE(r.widget->gameObject()->destroyed()) << r.handler;
        }
    }
}

TEST(ButtonRecords, AnAdClosedByTheBackKeyLeavesNoRecordBehind) {
    struct Case {
        const char* name;
        bool interstitial;
        bool backKey;
    };
    const Case cases[] = {
        {"interstitial, back key", true, true},
        {"interstitial, close button", true, false},
        {"rewarded, back key", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppOptions o = test::HeadlessApp::Options(test::TempDataDir("records"));
        o.settings.push_back({"ads.fill", "ok"});
        test::HeadlessApp a(o);
        a.Frames(60);
        if (c.interstitial) {
            AdMobManager::Instance()->ShowInterstitial();
        } else {
            AdMobManager::Instance()->ShowRewardedVideoAd();
        }
        a.Frames(2);
        ASSERT_NE(UISystem::FindButton("AdClose", nullptr), nullptr);
        if (c.backKey) {
            test::BackKey(a);
        } else {
            ASSERT_TRUE(test::Tap(a, "AdClose"));
        }
        // Between frames, as the next frame's script and bot see it.
        EXPECT_EQ(UISystem::FindButton("AdClose", nullptr), nullptr);
        EXPECT_EQ(UISystem::FindButton("AdOpenStore", nullptr), nullptr);
        ExpectEveryRecordAlive();
        a.Frames(1);
        EXPECT_EQ(UISystem::FindButton("AdClose", nullptr), nullptr);
        ExpectEveryRecordAlive();
    }
}

}  // namespace
}  // namespace velk

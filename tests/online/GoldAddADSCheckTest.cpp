// The gold shop's ad entry: the wait label's minutes and seconds, and which of the label and the
// play button shows for the clock against the record's reset time and a ready ad.
#include "online/GoldAddADSCheck.h"

#include <gtest/gtest.h>

#include "online/AdMobManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {

// Times are counted in ticks of 100 nanoseconds, so one second is ten million of them.
constexpr int64_t kSecond = 10'000'000;

TEST(GoldAddADSCheck, TheWaitLabelShowsMinutesAndSecondsOnly) {
    struct Case {
        int64_t remaining;
        const char* text;
    };
    // Parts of a second are cut, not rounded: 59.5 s shows 59, and one tick less than a second
    // shows 0. Minutes are taken modulo 60, so 25 hours and 10 minutes is 1510 minutes and shows
    // as 10.
    const Case cases[] = {
        {(3600 + 2 * 60 + 5) * kSecond, "02 : 05"},  // the hours are not shown
        {59 * kSecond + kSecond / 2, "00 : 59"},
        {(59 * 60 + 59) * kSecond, "59 : 59"},
        {kSecond - 1, "00 : 00"},
        {(25 * 3600 + 10 * 60) * kSecond, "10 : 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(GoldAddADSCheck::WaitText(c.remaining), c.text) << c.remaining;
}

class GoldAddADSCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Scene::SetCurrent(&scene);
        SaveDataManager::ResetStatics();
        AdMobManager::ResetStatics();
        // The clock reads the fixture's member at every call, so a test moves time by changing
        // now. It holds a pointer to the fixture and must not be called after the fixture is gone.
        SaveDataManager::s_nowTicks = [this] { return now; };
        Object* entry = scene.CreateObject("Ads");
        wait = scene.CreateObject("Wait", entry)->AddComponent<UILabel>();
        // This start text differs from any countdown, so finding it again proves that the label
        // was not written.
        wait->text = "Next video in";
        play = scene.CreateObject("PlayButton", entry);
        // The component's fields are filled in after it is added but before the first Frame runs
        // its start.
        check = entry->AddComponent<GoldAddADSCheck>();
        check->m_GoldShopAdsWaitButton = wait;
        check->m_GoldShopAdsPlayButton = play;
        notice = scene.CreateObject("NoVideo", entry);
        check->m_GoldShopAdsNoVideo = notice;
    }
    void TearDown() override {
        SaveDataManager::ResetStatics();
        AdMobManager::ResetStatics();
        Scene::SetCurrent(nullptr);
    }
    void Frame() {
        Time::BeginFrame(1.0 / 60);
        scene.RunStarts();
        scene.RunUpdate();
        scene.RunEndOfFrame();
    }

    Scene scene;
    int64_t now = 639000000000000000;
    UILabel* wait = nullptr;
    Object* play = nullptr;
    Object* notice = nullptr;
    GoldAddADSCheck* check = nullptr;
};

TEST_F(GoldAddADSCheckTest, TheButtonOrTheLabelForTheClockAndTheAd) {
    struct Case {
        const char* name;
        int64_t resetFromNow;  // the record's reset time minus the clock
        bool ready;            // VIDEO_LOAD
        bool playBefore, waitBefore;
        bool playAfter, waitAfter;
        const char* text;
        bool noticeAfter;  // neither shown: "no video" instead of an offer without a button
    };
    // The state beforehand matters as much as the clock. With the button showing, 3725 s left
    // swaps it for the label, which reads 02 : 05. With the button already hidden, 65 s left
    // writes 01 : 05 but does not bring the label up, so the notice appears instead.
    const Case cases[] = {
        {"ready, past the reset", -kSecond, true, false, true, true, false, "Next video in", false},
        {"ready, but the clock is before the reset", 3725 * kSecond, true, true, false, false, true, "02 : 05", false},
        {"before the reset with the button already hidden", 65 * kSecond, true, false, false, false, false, "01 : 05", true},
        {"not ready: the button hides, the label keeps its state", -kSecond, false, true, false, false, false,
         "Next video in", true},
        {"not ready, label shown", -kSecond, false, false, true, false, true, "Next video in", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDataManager::m_UnitData.m_MainAdsShowResetTime = now + c.resetFromNow;
        AdMobManager::VIDEO_LOAD = c.ready;
        play->SetActive(c.playBefore);
        wait->gameObject()->SetActive(c.waitBefore);
        wait->text = "Next video in";
        Frame();
        // The second frame starts from the state that the first one left, so it shows that the
        // result holds and does not flip back.
        Frame();
        EXPECT_EQ(play->activeSelf(), c.playAfter);
        EXPECT_EQ(wait->gameObject()->activeSelf(), c.waitAfter);
        EXPECT_EQ(wait->text, c.text);
        EXPECT_EQ(notice->activeSelf(), c.noticeAfter);
    }
}

TEST_F(GoldAddADSCheckTest, TheCountdownFollowsTheClock) {
    SaveDataManager::m_UnitData.m_MainAdsShowResetTime = now + 90 * kSecond;
    AdMobManager::VIDEO_LOAD = true;
    Frame();
    EXPECT_EQ(wait->text, "01 : 30");
    EXPECT_FALSE(play->activeSelf());
    // From 90 s the clock moves on 31 s, leaving 59. The next step of 60 s puts it one second past
    // the reset, where the button returns.
    now += 31 * kSecond;
    Frame();
    EXPECT_EQ(wait->text, "00 : 59");
    now += 60 * kSecond;  // past the reset: the ready ad's button comes back
    Frame();
    EXPECT_TRUE(play->activeSelf());
    EXPECT_FALSE(wait->gameObject()->activeSelf());
}

}  // namespace
}  // namespace velk

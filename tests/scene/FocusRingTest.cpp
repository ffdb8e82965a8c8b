// The focus ring on the real scene: every dialog of the tour opened and closed without a pointer.
#include <SDL.h>
#include <gtest/gtest.h>

#include "PlayfieldSceneHelpers.h"
#include "frontend/BallListShopManager.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIScrollView.h"

namespace velk {
namespace {

void TapKey(test::PlayfieldRun& run, int key) {
    run.InputFrame([=](App& a) { a.Key(key, true); });
    run.InputFrame([=](App& a) { a.Key(key, false); });
}
void TapPad(test::PlayfieldRun& run, int button) {
    run.InputFrame([=](App& a) { a.PadButton(button, true); });
    run.InputFrame([=](App& a) { a.PadButton(button, false); });
}

bool FocusedOn(const char* handler, const char* arg) {
    const ButtonRecord* f = UIFocus::Focused();
    return f && f->handler == handler && (!arg || f->arg == arg);
}

// Tabs round until the ring is on the button, then presses Enter; false when the cycle never
// came to it.
bool FocusAndPress(test::PlayfieldRun& run, const char* handler, const char* arg = nullptr) {
    for (int i = 0; i < 60 && !FocusedOn(handler, arg); ++i) TapKey(run, SDLK_TAB);
    if (!FocusedOn(handler, arg)) return false;
    TapKey(run, SDLK_RETURN);
    run.Frames(20);  // dialogs fade in
    return true;
}

bool Visible(const char* handler) { return UISystem::FindButton(handler, nullptr) != nullptr; }

TEST(FocusRing, HiddenUntilAKeyAsksThenAPointerPressHidesItAgain) {
    test::PlayfieldRun run("ring");
    ASSERT_TRUE(run.Until([] { return Visible("GameStartFirst"); }, 600));
    run.Frames(30);
    EXPECT_FALSE(UIFocus::Shown());
    TapKey(run, SDLK_DOWN);
    ASSERT_TRUE(UIFocus::Shown());
    // The first key only shows the ring, on the first button in reading order.
    const ButtonRecord* first = UIFocus::Focused();
    ASSERT_NE(first, nullptr);
    for (const ButtonRecord& b : UISystem::VisibleButtons())
        EXPECT_LE(first->rect.Center().y, b.rect.Center().y + 1);
    run.InputFrame([](App& a) { a.PointerDown(5, 5); });
    run.InputFrame([](App& a) { a.PointerUp(5, 5); });
    EXPECT_FALSE(UIFocus::Shown());
}

TEST(FocusRing, WalksEveryDialogOfTheLobbyAndThePlayScreen) {
    test::PlayfieldRun run("walk");
    ASSERT_TRUE(run.Until([] { return Visible("GameStartFirst"); }, 600));
    run.Frames(30);
    struct Step {
        const char* press;
        const char* arg;
        const char* then;  // a button the press must bring up
    } steps[] = {
        {"LobyMenuShow", nullptr, "LobyMenuHide"},
        {"GoogleOptionShow", nullptr, "GoogleOptionHide"},
        {"GoogleSaveShow", nullptr, "GoogleSavehide"},
        {"GoogleSavehide", nullptr, "GoogleLoadShow"},
        {"GoogleLoadShow", nullptr, "GoogleLoadhide"},
        {"GoogleLoadhide", nullptr, "GoogleOptionHide"},
        {"GoogleOptionHide", nullptr, "LobyMenuHide"},
        {"ShowLumerfold", nullptr, "CloseLumerfold"},
        {"CloseLumerfold", nullptr, "LobyMenuHide"},
        {"Invite", nullptr, "ShareClose"},
        {"ShareClose", nullptr, "LobyMenuHide"},
        {"LobyMenuHide", nullptr, "ShowGoldShop"},
        {"ShowGoldShop", nullptr, "CloseGoldShop"},
        {"CloseGoldShop", nullptr, "GameLanguageOption"},
        {"GameLanguageOption", nullptr, "GameLanguageOptionClose"},
        {"ChnageLanguage", "KR", "GameLanguageOptionClose"},
        {"ChnageLanguage", "EN", "GameLanguageOptionClose"},
        {"GameLanguageOptionClose", nullptr, "ShowHelpPage"},
        {"ShowHelpPage", nullptr, "HelpNextPage"},
        {"HelpNextPage", nullptr, "HelpNextPage"},
        {"HelpNextPage", nullptr, "HelpNextPage"},
        {"HelpNextPage", nullptr, "HelpNextPage"},
        {"HelpNextPage", nullptr, "MoveBallListShopScene"},
        {"MoveBallListShopScene", nullptr, "GoRoby"},
        {"GoRoby", nullptr, "GameStartFirst"},
        {"GameStartFirst", nullptr, "GamePlayExitCheck"},
        {"GamePlayExitCheck", nullptr, "GamePlayExitCancel"},
        {"GamePlayOption", nullptr, "GamePlayOptionClose"},
        {"GamePlayOptionClose", nullptr, "GamePlayExitCancel"},
        {"GamePlayExitCancel", nullptr, "GamePlayExitCheck"},
        {"GamePlayExitCheck", nullptr, "GamePlayExit"},
        {"GamePlayExit", nullptr, "GameStartFirst"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.press) + (s.arg ? std::string(" ") + s.arg : ""));
        ASSERT_TRUE(FocusAndPress(run, s.press, s.arg)) << "the ring never came to it";
        ASSERT_TRUE(run.Until([&] { return Visible(s.then); }, 120)) << s.then << " did not come up";
    }
}

TEST(FocusRing, TheDpadWalksAListInOrderAndAPressesLikeATap) {
    test::PlayfieldRun run("dpad");
    ASSERT_TRUE(run.Until([] { return Visible("LobyMenuShow"); }, 600));
    run.Frames(30);
    ASSERT_TRUE(run.Tap("LobyMenuShow"));
    run.Frames(20);
    TapPad(run, SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // brings the ring up
    std::vector<float> ys;
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(UIFocus::Focused(), nullptr);
        ys.push_back(UIFocus::Focused()->rect.Center().y);
        TapPad(run, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    }
    // Down and down again: never back up the list, and it reaches the bottom and stays.
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i], ys[i - 1]);
    EXPECT_GT(ys.back(), ys.front());
    for (int i = 0; i < 8 && !FocusedOn("GoogleOptionShow", nullptr); ++i)
        TapPad(run, SDL_CONTROLLER_BUTTON_DPAD_UP);
    ASSERT_TRUE(FocusedOn("GoogleOptionShow", nullptr));
    TapPad(run, SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(run.Until([] { return Visible("GoogleOptionHide"); }, 60));
    // B is the back key: the page closes and the menu is back, with the ring on what opened it.
    TapPad(run, SDL_CONTROLLER_BUTTON_B);
    ASSERT_TRUE(run.Until([] { return Visible("LobyMenuHide") && !Visible("GoogleOptionHide"); }, 60));
    run.Frames(2);
    EXPECT_TRUE(FocusedOn("GoogleOptionShow", nullptr));
}

TEST(FocusRing, OnTheBallShopsCarouselTheArrowsBrowseTheBalls) {
    test::PlayfieldRun run("carousel");
    ASSERT_TRUE(run.Until([] { return Visible("MoveBallListShopScene"); }, 600));
    run.Frames(30);
    ASSERT_TRUE(FocusAndPress(run, "MoveBallListShopScene"));
    ASSERT_TRUE(run.Until([] { return Visible("GoRoby"); }, 120));
    run.Frames(30);
    const BallListShopManager* shop = BallListShopManager::Instance();
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(shop->m_strCenter, "0");
    for (int i = 0; i < 20 && !UIFocus::FocusedScrollView(); ++i) TapKey(run, SDLK_TAB);
    ASSERT_NE(UIFocus::FocusedScrollView(), nullptr) << "Tab never came to the carousel";
    for (const char* want : {"1", "2", "3"}) {
        TapKey(run, SDLK_RIGHT);
        run.Frames(30);
        EXPECT_EQ(shop->m_strCenter, want);
    }
    TapKey(run, SDLK_LEFT);
    run.Frames(30);
    EXPECT_EQ(shop->m_strCenter, "2");
    // At the first ball Left leaves the carousel for the button beside it, if any, and never wraps.
    for (int i = 0; i < 12; ++i) TapKey(run, SDLK_LEFT);
    run.Frames(30);
    EXPECT_EQ(shop->m_strCenter, "0");
}

}  // namespace
}  // namespace velk

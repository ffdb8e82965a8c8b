// The focus ring on the real scene: every dialog of the tour opened and closed without a pointer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>

#include "PlayfieldSceneHelpers.h"
#include "frontend/BallListShopManager.h"
#include "frontend/UIManager.h"
#include "gamecore/FN.h"
#include "playfield/BlockBox.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UIButton.h"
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
    // The first key only shows the ring, on the screen's primary button.
    EXPECT_TRUE(FocusedOn("GameStartFirst", nullptr));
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

// Every screen and dialog walked with the keys alone, with the house ads showing: the ring starts
// on what opened, stays inside it, never stands on an ad, and no key press opens a link unless
// the ring is on that link's own button.
class KeyWalk {
  public:
    explicit KeyWalk(const std::string& name, int width, int height) : m_app(Options(name, width, height)) {}
    App& app() { return *m_app.app; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_app.Frames(1);
            CheckRing();
        }
    }
    void InputFrame(std::function<void(App&)> action) {
        app().autoplay = [action = std::move(action), given = false](App& a) mutable {
            if (!given) action(a);
            given = true;
        };
        Frames(1);
        app().autoplay = nullptr;
    }
    bool Until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) Frames(1);
        return done();
    }
    void Key(int key) {
        const ButtonRecord* on = UIFocus::Focused();
        const std::string handler = on ? std::string(on->handler) : std::string("(no button)");
        const size_t asked = app().services().LinkRecords().size();
        InputFrame([=](App& a) { a.Key(key, true); });
        InputFrame([=](App& a) { a.Key(key, false); });
        const size_t now = app().services().LinkRecords().size();
        if (now > asked) {
            ++m_links;
            EXPECT_TRUE(IsLinkButton(handler)) << "a key opened " << app().services().LinkRecords().back().asked
                                               << " with the ring on " << handler;
        }
    }
    // Tabs round to the button and presses it with Enter or Space.
    bool Press(const char* handler, const char* arg, int key) {
        for (int i = 0; i < 60 && !FocusedOn(handler, arg); ++i) Key(SDLK_TAB);
        if (!FocusedOn(handler, arg)) return false;
        Key(key);
        return true;
    }
    int links() const { return m_links; }

  private:
    static bool IsLinkButton(const std::string& handler) {
        for (const char* h : {"OnClick", "GoStoreFernhop", "GoStoreDashmoor", "Review", "ReviewMessageYes"})
            if (handler == h) return true;
        return false;
    }
    static void CheckRing() {
        if (const ButtonRecord* f = UIFocus::Focused()) {
            ASSERT_NE(f->handler, "AdOpenStore") << "the ring stands on an ad";
        }
    }
    static AppOptions Options(const std::string& name, int width, int height) {
        // Seed 1 with a stored launch counter of 1 opens the other-games page at the launch.
        std::string dir = test::TempDataDir("walk-" + name);
        std::ofstream(dir + "/settings-int.json") << "{\"GamePlay\": 1}\n";
        AppOptions o = test::HeadlessApp::Options(dir, 1);
        o.width = width;
        o.height = height;
        o.settings.push_back({"ads.fill", "ok"});
        return o;
    }
    test::HeadlessApp m_app;
    int m_links = 0;
};

bool Within(const ButtonRecord* b, const char* group) {
    for (const Object* o = b ? b->button->gameObject() : nullptr; o; o = o->parent()) {
        if (o->name() == group) return true;
    }
    return false;
}

TEST(FocusRing, KeysWalkEveryScreenAndDialogPastTheAdsAndOpenLinksOnlyFromTheirOwnButtons) {
    for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2400}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        KeyWalk walk("every", w, h);
        ASSERT_TRUE(walk.Until([] { return Visible("OnClick"); }, 600)) << "the other-games page did not open";
        walk.Frames(30);
        ASSERT_TRUE(walk.app().services().LinkRecords().empty());
        struct Step {
            const char* press;
            const char* arg;
            int key;
            const char* group;  // where the ring must be after the press: the topmost screen or dialog
            const char* start;  // and the button it must be on, when the press opened that place
        } steps[] = {
            // The other-games page first: a game of its list opens its store page, from its own button.
            {"OnClick", "0", SDLK_RETURN, "GameListPage", "OnClick"},
            {"Close", nullptr, SDLK_SPACE, "LobyScene", "GameStartFirst"},
            {"LobyMenuShow", nullptr, SDLK_RETURN, "LobyMenu", nullptr},
            {"GoogleOptionShow", nullptr, SDLK_SPACE, "GoogleOption", nullptr},
            {"GoogleSaveShow", nullptr, SDLK_RETURN, "SaveGoogleData", "GoogleSave"},
            {"GoogleSavehide", nullptr, SDLK_SPACE, "GoogleOption", "GoogleSaveShow"},
            {"GoogleLoadShow", nullptr, SDLK_RETURN, "LoadGoogleData", "GoogleLoad"},
            {"GoogleLoadhide", nullptr, SDLK_SPACE, "GoogleOption", "GoogleLoadShow"},
            {"GoogleOptionHide", nullptr, SDLK_RETURN, "LobyMenu", "GoogleOptionShow"},
            {"ShowLumerfold", nullptr, SDLK_SPACE, "Lumerfold", nullptr},
            {"OnClick", nullptr, SDLK_RETURN, "Lumerfold", "OnClick"},
            {"CloseLumerfold", nullptr, SDLK_SPACE, "LobyMenu", "ShowLumerfold"},
            {"Review", nullptr, SDLK_SPACE, "LobyMenu", "Review"},
            {"Invite", nullptr, SDLK_RETURN, nullptr, nullptr},
            {"ShareClose", nullptr, SDLK_SPACE, "LobyMenu", "Invite"},
            {"LobyMenuHide", nullptr, SDLK_RETURN, "LobyScene", "LobyMenuShow"},
            {"ShowGoldShop", nullptr, SDLK_RETURN, "GoldShop", "ShowADS"},
            {"ShowADS", nullptr, SDLK_SPACE, "Rewarded Ad", "AdClose"},
            {"AdClose", nullptr, SDLK_RETURN, "GoldShop", nullptr},
            {"CloseGoldShop", nullptr, SDLK_SPACE, "LobyScene", "ShowGoldShop"},
            {"GameLanguageOption", nullptr, SDLK_RETURN, "GamePlayLanguageOption", nullptr},
            {"ChnageLanguage", "PT", SDLK_SPACE, "GamePlayLanguageOption", nullptr},
            {"ChnageLanguage", "EN", SDLK_RETURN, "GamePlayLanguageOption", nullptr},
            {"GameLanguageOptionClose", nullptr, SDLK_SPACE, "LobyScene", "GameLanguageOption"},
            {"ShowHelpPage", nullptr, SDLK_RETURN, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_SPACE, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_RETURN, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_SPACE, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_RETURN, "LobyScene", "ShowHelpPage"},
            {"MoveBallListShopScene", nullptr, SDLK_RETURN, "BallListShopScene", "GameStart"},
            {"GoRoby", nullptr, SDLK_SPACE, "LobyScene", nullptr},
            // A first game opens with the help over the board; its last page gives the keys to play.
            {"GameStartFirst", nullptr, SDLK_RETURN, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_SPACE, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_RETURN, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_SPACE, "HelpPage", "HelpNextPage"},
            {"HelpNextPage", nullptr, SDLK_RETURN, nullptr, nullptr},
            {"GamePlayExitCheck", nullptr, SDLK_SPACE, "GamePlayExitMessageBox", "GamePlayExitCancel"},
            {"GamePlayOption", nullptr, SDLK_RETURN, "GamePlayOptionMessageBox", "GamePlayOptionClose"},
            {"GamePlayOptionClose", nullptr, SDLK_SPACE, "GamePlayExitMessageBox", "GamePlayOption"},
            {"GamePlayExitCancel", nullptr, SDLK_RETURN, nullptr, nullptr},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(std::to_string(&s - steps) + ": " + s.press + (s.arg ? std::string(" ") + s.arg : ""));
            ASSERT_TRUE(walk.Press(s.press, s.arg, s.key)) << "the ring never came to it";
            walk.Frames(30);  // dialogs fade in
            if (!s.group) continue;
            const ButtonRecord* f = UIFocus::Focused();
            ASSERT_NE(f, nullptr) << "the ring went away";
            EXPECT_TRUE(Within(f, s.group)) << "the ring is on " << f->handler << ", outside " << s.group;
            if (s.start) {
                EXPECT_EQ(f->handler, s.start);
            }
        }
        // Fired with Space to the end of a game: the result screen's ring starts on Play again.
        GameManager* gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        ASSERT_TRUE(walk.Until([&] { return !gm->m_ShotMode && gm->m_fBlockMove == 0 &&
                                            gm->m_ShortDirectionObject->activeInHierarchy(); }, 3000));
        Object* o = FN::CreateGameObject(gm->gameObject(), gm->m_BlockObject[0], {-12.5f, 4.5f, 0}, {0, 0, 0},
                                         {1, 1, 1}, false);
        o->SetName("Block");
        o->SetActive(true);
        o->GetComponent<BlockBox>()->InitBlock(900);
        o->GetComponent<BlockBox>()->SetPos({-12.5f, 4.5f, 0});
        gm->AddBoardObject(o);
        walk.Key(SDLK_SPACE);
        ASSERT_TRUE(walk.Until([] { return UIManager::Instance()->m_CurrentScene == eGameResultScene; }, 3000));
        walk.Frames(90);
        walk.Key(SDLK_SPACE);
        const ButtonRecord* f = UIFocus::Focused();
        ASSERT_NE(f, nullptr);
        // The result's full-screen ad first, on its close button; closing it leaves the result.
        EXPECT_TRUE(Within(f, "Interstitial Ad")) << f->handler;
        EXPECT_EQ(f->handler, "AdClose");
        walk.Key(SDLK_SPACE);
        walk.Frames(30);
        f = UIFocus::Focused();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(Within(f, "GameResultScene")) << f->handler;
        EXPECT_EQ(f->handler, "GameStart");
        // Space again plays again, as a tap on it would.
        walk.Key(SDLK_SPACE);
        walk.Frames(30);
        EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eGameScene);
        EXPECT_EQ(walk.links(), 3) << "a game of the page, one of the menu's list, and the rating";
    }
}

}  // namespace
}  // namespace velk

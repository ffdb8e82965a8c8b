// The ball shop on the real scene headless: opening it, swiping through the balls (drag, fling,
// snap, centre-on), buying one with exactly its price, playing with it at once, and its state in
// the dump.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BallShopSceneHelpers.h"
#include "HeadlessApp.h"
#include "app/App.h"
#include "frontend/BallListShopManager.h"
#include "frontend/LanguageManager.h"
#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/Text.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

class BallShopScene : public ::testing::Test {
  protected:
    // A player with `gold`, owning `owned` (bits), whose chosen ball is `chosen`; the shop opened.
    void Open(int gold = 0, int owned = 1, int chosen = 0, const std::string& dir = {}) {
        m_dir = dir.empty() ? test::TempDataDir("ballshop") : dir;
        app = std::make_unique<test::HeadlessApp>(test::HeadlessApp::Options(m_dir));
        app->Frames(3);
        SaveDataManager::m_UnitData.m_Gold = gold;
        SaveDataManager::m_UnitData.m_BallData = owned;
        SaveDataManager::m_UnitData.m_SelectBall = chosen;
        player = std::make_unique<test::Player>(*app);
        ASSERT_TRUE(player->WaitFor("MoveBallListShopScene"));
        ASSERT_TRUE(player->Tap("MoveBallListShopScene"));
        shop = BallListShopManager::Instance();
        ASSERT_NE(shop, nullptr);
        app->Frames(60);
    }
    void TearDown() override {
        player.reset();
        app.reset();
    }
    // The centred ball's number, as the shop reports it.
    int Centred() const { return std::stoi(shop->m_strCenter); }
    // Screen pixels between two neighbouring balls, and the y of the row.
    float Spacing() const {
        return test::RectOf(shop->m_BallSprite[1]->gameObject()).x -
               test::RectOf(shop->m_BallSprite[0]->gameObject()).x;
    }
    float RowY() const {
        Rect r = test::RectOf(shop->m_BallSprite[size_t(Centred())]->gameObject());
        return r.y + r.height / 2;
    }
    float CentreX() const {
        Rect r = test::RectOf(shop->m_BallSprite[size_t(Centred())]->gameObject());
        return r.x + r.width / 2;
    }

    std::string m_dir;
    std::unique_ptr<test::HeadlessApp> app;
    std::unique_ptr<test::Player> player;
    BallListShopManager* shop = nullptr;
};

TEST_F(BallShopScene, OpensOnTheChosenBallWithItsBonuses) {
    Open(350, (1 << 0) | (1 << 3) | (1 << 10), 3);
    EXPECT_EQ(shop->m_strCenter, "3");
    EXPECT_TRUE(shop->m_SelectBall);
    EXPECT_TRUE(shop->m_BallPlayButton->activeSelf());
    EXPECT_FALSE(shop->m_BallBuyButton->activeSelf());
    EXPECT_EQ(shop->m_LineBlockRateLabel->text, "+9");
    EXPECT_EQ(shop->m_PlusBlockRateLabel->text, "+8");
    EXPECT_EQ(GameManager::m_SelectBallType, 3);
    // It glided there and rests with ball 3 in the middle of the screen.
    EXPECT_NEAR(CentreX(), 720 / 2.0f, 1.0f);
    // Prices: owned balls show none, the others red below the gold and white from it on.
    EXPECT_FALSE(shop->m_BallPriceListLabel[3]->gameObject()->activeSelf());
    EXPECT_TRUE(shop->m_BallPriceListLabel[1]->gameObject()->activeSelf());
    EXPECT_EQ(shop->m_BallPriceListLabel[1]->color, BallListShopManager::kPriceColor);
    EXPECT_EQ(shop->m_BallPriceListLabel[2]->color, BallListShopManager::kPriceShortColor);
}

TEST_F(BallShopScene, DraggingByNBallsAndLettingGoAtRestCentresTheBallNOn) {
    Open(0, 1, 0);
    const float spacing = Spacing();
    ASSERT_GT(spacing, 100);
    struct Case {
        float balls;  // the drag, in ball spacings (to the left: later balls)
        int expected;
    };
    const Case cases[] = {{1, 1}, {2, 3}, {3.3f, 6}, {-1, 5}, {0.4f, 5}, {0.6f, 6}, {-9, 0}, {20, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balls);
        const float x0 = 360 + spacing * 0.2f;
        player->Drag(x0, x0 - c.balls * spacing, RowY(), 12, 15);
        app->Frames(45);
        EXPECT_EQ(Centred(), c.expected);
        EXPECT_NEAR(CentreX(), 360, 1.0f) << "eased to the centre";
    }
}

TEST_F(BallShopScene, AFlingCarriesOnAndSlowsDown) {
    Open(0, 1, 0);
    const float spacing = Spacing();
    // One spacing in four frames, let go while moving: the view carries on past where it was let go.
    player->Drag(500, 500 - spacing, RowY(), 4, 0);
    app->Frames(60);
    EXPECT_GT(Centred(), 1);
    EXPECT_NEAR(CentreX(), 360, 1.0f);
    const int after = Centred();
    // A slow drag of the same length stays at one.
    player->Drag(500, 500 - spacing, RowY(), 40, 15);
    app->Frames(60);
    EXPECT_EQ(Centred(), after + 1);
}

TEST_F(BallShopScene, DragsAreNotTapsAndTheViewKeepsWorkingWhileGameTimeStands) {
    Open(100000, 1, 0);
    Time::SetTimeScale(0);  // as after leaving a game through the pause prompt
    const Color held = shop->m_BallSprite[0]->color;
    const float spacing = Spacing();
    player->Drag(360, 360 - spacing, RowY(), 10, 15);
    app->Frames(40);
    EXPECT_EQ(Centred(), 1);
    EXPECT_EQ(shop->m_BallSprite[0]->color, held) << "game time stood: the old ball kept its colour";
    const Color centred = shop->m_BallSprite[1]->color;
    app->Frames(90);
    EXPECT_EQ(shop->m_BallSprite[1]->color, centred) << "no new colour while game time stands";
    // From a ball onto the buy button: the press belongs to the view, nothing is bought.
    ASSERT_TRUE(shop->m_BallBuyButton->activeSelf());
    const Rect buy = test::RectOf(shop->m_BallBuyButton);
    player->DragTo(360, RowY(), buy.x + buy.width / 2, buy.y + buy.height / 2, 10, 0);
    app->Frames(10);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_BallData, 1)
        << "a release over the buy button is not a tap on it";
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 100000);
}

TEST_F(BallShopScene, BuyingWithExactlyThePriceThenPlayingWithIt) {
    const std::string dir = test::TempDataDir("ballshop-buy");
    const int price = BallListShopManager::DefaultPrices()[2];
    Open(price, 1, 0, dir);
    player->Drag(400, 400 - 2 * Spacing(), RowY(), 12, 15);
    app->Frames(45);
    ASSERT_EQ(Centred(), 2);
    EXPECT_TRUE(shop->m_BallBuyButton->activeSelf());
    EXPECT_EQ(GameManager::m_SelectBallType, 0) << "a ball not owned is not played with";
    ASSERT_TRUE(player->Tap("BuyBall"));
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_BallData, 0b101);
    EXPECT_FALSE(shop->m_BallPriceListLabel[2]->gameObject()->activeSelf());
    EXPECT_TRUE(shop->m_BallPlayButton->activeSelf());
    EXPECT_EQ(shop->m_LineBlockRateLabel->text, "+1");
    EXPECT_EQ(shop->m_PlusBlockRateLabel->text, "+1");
    EXPECT_EQ(shop->m_MyGoldLabel->text, "0");
    const std::string dump = app->app->DumpText();
    EXPECT_NE(dump.find("\"BallListShopManager\": {"), std::string::npos);
    EXPECT_NE(dump.find("\"m_strCenter\": \"2\""), std::string::npos);

    ASSERT_TRUE(player->Tap("GameStart"));
    app->Frames(10);
    ASSERT_NE(UIManager::Instance(), nullptr);
    EXPECT_EQ(UIManager::Instance()->m_CurrentScene, eGameScene);
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(GameManager::m_SelectBallType, 2);
    ASSERT_NE(gm->m_BollObject, nullptr);
    EXPECT_EQ(gm->m_BollObject->GetComponent<SpriteRenderer>()->sprite, "ball_2");
    // The rows of this game are made with the owned balls' bonuses, the numbers the shop showed.
    EXPECT_EQ(gm->m_AddLineBlockRate, 1);
    EXPECT_EQ(gm->m_AddPlusBlockRate, 1);

    // The purchase was saved.
    player.reset();
    app.reset();
    test::HeadlessApp again(test::HeadlessApp::Options(dir));
    again.Frames(2);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_BallData, 0b101);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0);
}

TEST_F(BallShopScene, TooLittleGoldOpensTheGoldShop) {
    Open(10, 1, 0);
    player->Drag(400, 400 - Spacing(), RowY(), 12, 15);
    app->Frames(45);
    ASSERT_EQ(Centred(), 1);
    ASSERT_TRUE(player->Tap("BuyBall"));
    EXPECT_TRUE(UIManager::Instance()->m_GoldShop->activeSelf());
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 10);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_BallData, 1);
    ASSERT_NE(shop->m_MyGoldShopLabel, nullptr);
    EXPECT_EQ(shop->m_MyGoldShopLabel->text, "10");
}

// The gold shop opened before the ball shop was ever shown creates the shop's controller, and gold
// paid in refreshes it.
// The glyphs of a one-line label as drawn: its text's measured width (shrunk to the box when the
// label shrinks to fit), placed in its box by its alignment.
Rect GlyphRect(App& app, const UILabel* l) {
    const Rect box = test::RectOf(l->gameObject());
    const float ppu = UISystem::camera()->PixelsPerUnit() * std::fabs(l->gameObject()->lossyScale().y);
    const int px = int(std::lround(float(l->fontSize) * l->textScale * ppu));
    TextImage img = UILabel::fonts()->RenderText(app.device(), l->text, px,
                                                 l->language.value_or(UILabel::currentLanguage()));
    float w = float(img.width), h = float(img.height);
    if (l->shrinkToFit && w > box.width) {
        h *= box.width / w;
        w = box.width;
    }
    float x = box.x + (box.width - w) / 2;
    if (l->alignment == TextAlign::Left) x = box.x;
    if (l->alignment == TextAlign::Right) x = box.x + box.width - w;
    return {x, box.y + (box.height - h) / 2, w, h};
}

bool Overlap(const Rect& a, const Rect& b) {
    Rect both = IntersectRects(a, b);
    return both.width > 0.5f && both.height > 0.5f;
}

TEST_F(BallShopScene, TitleGoldAndEveryPriceStandClearOfEachOtherInEveryLanguage) {
    Open(0);
    Object* screen = UIManager::Instance()->m_BallListShopScene;
    auto* title = screen->Find("Title")->GetComponent<UILabel>();
    const Rect gold = test::RectOf(screen->Find("Gold"));
    const Rect back = test::RectOf(screen->Find("BackButton"));
    for (const char* code : {"KR", "EN", "CN", "RU", "TR", "PT", "VM"}) {
        SCOPED_TRACE(code);
        LanguageManager::Instance()->ChnageLanguage(code);
        app->Frames(2);
        ASSERT_FALSE(title->text.empty());
        const Rect glyphs = GlyphRect(*app->app, title);
        EXPECT_FALSE(Overlap(glyphs, gold)) << title->text << " under the gold";
        EXPECT_FALSE(Overlap(glyphs, back)) << title->text << " under the back button";
        EXPECT_GE(glyphs.x, 0.0f);
        EXPECT_LE(glyphs.x + glyphs.width, float(Screen::width()));
    }
    // Every price, one to five digits, beside its coin and under its ball.
    for (size_t i = 1; i < shop->m_BallPriceListLabel.size(); ++i) {
        UILabel* price = shop->m_BallPriceListLabel[i];
        SCOPED_TRACE(price->text);
        Object* ball = shop->m_BallSprite[i]->gameObject();
        // Scrolled off screen the rectangles are still laid out; centre each in turn to be sure.
        shop->m_CenteronChild->CenterOn(ball, true);
        app->Frames(2);
        const Rect text = GlyphRect(*app->app, price);
        const Rect coin = test::RectOf(price->gameObject()->Find("Coin"));
        const Rect ballRect = test::RectOf(ball);
        EXPECT_FALSE(Overlap(text, coin));
        EXPECT_LE(coin.x + coin.width, text.x + 0.5f);
        const float pairCentre = (coin.x + text.x + text.width) / 2;
        EXPECT_NEAR(pairCentre, ballRect.x + ballRect.width / 2, ballRect.width * 0.15f)
            << "the price stands under its ball";
    }
}

TEST(BallShopSceneGold, TheGoldShopCreatesAndRefreshesTheShop) {
    test::HeadlessApp a(test::HeadlessApp::Options(test::TempDataDir("goldshop")));
    a.Frames(3);
    test::Player p(a);
    ASSERT_TRUE(p.WaitFor("ShowGoldShop"));
    SaveDataManager::m_UnitData.m_Gold = 4321;
    ASSERT_EQ(BallListShopManager::Instance(), nullptr);
    EXPECT_EQ(a->DumpText().find("\"BallListShopManager\""), std::string::npos)
        << "not in the dump before it exists";
    ASSERT_TRUE(p.Tap("ShowGoldShop"));
    EXPECT_NE(a->DumpText().find("\"BallListShopManager\": {"), std::string::npos);
    BallListShopManager* shop = BallListShopManager::Instance();
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(UIManager::Instance()->m_BallListShopScene->activeSelf()) << "shown and hidden at once";
    EXPECT_EQ(shop->m_MyGoldShopLabel->text, "4,321");
    UIManager::Instance()->AddGold(1000);
    EXPECT_EQ(shop->m_MyGoldShopLabel->text, "5,321");
    // The shop's own AddGold hands out gold for nothing: no button of the scene is bound to it.
    for (const ButtonRecord& b : UISystem::VisibleButtons()) EXPECT_NE(b.handler, "AddGold");
}

}  // namespace
}  // namespace velk

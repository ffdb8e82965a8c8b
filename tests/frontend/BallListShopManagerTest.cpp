// The ball shop on a small scene of its own: bonuses, price labels, buying, the centred ball and
// its colour, and the handlers' refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/BallListShopManager.h"
#include "persistence/SaveDataManager.h"
#include "persistence/UnitData.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"

namespace velk {
namespace {

// Collects log lines in order for as long as it lives. The sink holds a pointer to this object, so
// the destructor must take it out again, and a capture must be neither copied nor moved while it
// is installed.
class LogCapture {
  public:
    LogCapture() {
        SetLogSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    std::vector<std::string> lines;
};

// A reference into the static record, so a test's assignment changes the very data the shop reads.
UnitData& Record() { return SaveDataManager::m_UnitData; }

// Builds an ownership mask with one bit per ball type: {0, 3, 10} gives 1 + 8 + 1024 = 1033.
// Naming a type twice changes nothing, because the bits are or-ed.
int Bits(std::initializer_list<int> types) {
    int bits = 0;
    for (int t : types) bits |= 1 << t;
    return bits;
}

// A test usually edits the record, calls Build() to make the hidden shop, Open() to show it, and
// Frames() to let the view centre an item and the shop react. Changes made to the record after
// that reach the labels through RebuildUI() or a handler.
class BallShopTest : public ::testing::Test {
  protected:
    // The managers keep their state in statics that outlive a test, so each test starts by
    // resetting them. The new record is assigned after the save data reset, so the reset cannot
    // undo it.
    void SetUp() override {
        Time::Reset();
        Random::Seed(7);
        SaveDataManager::ResetStatics();
        BallListShopManager::ResetStatics();
        GameManager::ResetStatics();
        Record() = UnitData::NewRecord(0, 2);
        Scene::SetCurrent(&scene);
    }
    // The scene is a member of the fixture, so the current-scene pointer is cleared before that
    // member is destroyed. The statics are reset again so that nothing leaks into the next test.
    void TearDown() override {
        Scene::SetCurrent(nullptr);
        Time::Reset();
        SaveDataManager::ResetStatics();
        BallListShopManager::ResetStatics();
        GameManager::ResetStatics();
    }
    // The shop as the scene authors it: eleven items named by number in a snapping view.
    void Build() {
        Object* screen = scene.CreateObject("BallListShopScene");
        // Hidden before the component is added, so the shop does not come up while its fields are
        // still empty; Open() shows it once everything is wired.
        screen->SetActive(false);
        shop = screen->AddComponent<BallListShopManager>();
        Object* view = scene.CreateObject("View", screen);
        scroll = view->AddComponent<UIScrollView>();
        scroll->snapToCenter = true;
        scroll->size = {720, 400};
        Object* items = scene.CreateObject("Items", view);
        scroll->content = items;
        shop->m_CenteronChild = scroll;
        shop->m_BallPriceList = BallListShopManager::DefaultPrices();
        for (int i = 0; i < 11; ++i) {
            // The name matters: the tests expect m_strCenter to hold the centred item's name,
            // which is the ball's number.
            Object* item = scene.CreateObject(std::to_string(i), items);
            // Items stand 250 apart, so centring ball i puts the scroll position at -250 * i, for
            // instance -1250 for ball 5.
            item->SetLocalPosition({float(i) * 250, 0, 0});
            shop->m_BallSprite.push_back(item->AddComponent<UISprite>());
            shop->m_BallPriceListLabel.push_back(scene.CreateObject("Price", item)->AddComponent<UILabel>());
        }
        shop->m_BallBuyButton = scene.CreateObject("Buy", screen);
        shop->m_BallPlayButton = scene.CreateObject("Play", screen);
        shop->m_MyGoldLabel = scene.CreateObject("Gold", screen)->AddComponent<UILabel>();
        shop->m_MyGoldShopLabel = scene.CreateObject("GoldShop", screen)->AddComponent<UILabel>();
        shop->m_LineBlockRateLabel = scene.CreateObject("Line", screen)->AddComponent<UILabel>();
        shop->m_PlusBlockRateLabel = scene.CreateObject("Plus", screen)->AddComponent<UILabel>();
    }
    void Open() { shop->gameObject()->SetActive(true); }
    // Runs whole frames in a fixed order: the clock first, then starts, updates, routines and the
    // end of frame. At the default step, 60 frames are one second before time scaling.
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            Time::BeginFrame(dt);
            scene.RunStarts();
            scene.RunUpdate();
            scene.RunRoutines();
            scene.RunEndOfFrame();
        }
    }
    Object* Item(int i) { return shop->m_BallSprite[size_t(i)]->gameObject(); }
    // Reads the button's own flag, whatever the state of its parents.
    bool BuyShown() { return shop->m_BallBuyButton->activeSelf(); }
    bool PlayShown() { return shop->m_BallPlayButton->activeSelf(); }

    Scene scene;
    BallListShopManager* shop = nullptr;
    UIScrollView* scroll = nullptr;
};

TEST_F(BallShopTest, BonusesAreTheSumsOverOwnedBalls) {
    struct Case {
        int owned;
        const char* line;
        const char* plus;
    };
    // Each bonus is a sum over the owned balls. The full set gives the totals of +40 and +32, and
    // an empty mask must give zero, not an error.
    const Case cases[] = {
        {Bits({0}), "+0", "+0"},       {Bits({0, 3, 10}), "+9", "+8"},
        {Bits({1}), "+1", "+0"},       {Bits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "+40", "+32"},
        {Bits({5, 9}), "+10", "+9"},   {0, "+0", "+0"},
        {int(0x7FFFF800), "+0", "+0"},  // bits past the eleven balls are no balls
    };
    Build();
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owned);
        // The record changes behind the shop's back, so the labels follow only after RebuildUI().
        Record().m_BallData = c.owned;
        shop->RebuildUI();
        EXPECT_EQ(shop->m_LineBlockRateLabel->text, c.line);
        EXPECT_EQ(shop->m_PlusBlockRateLabel->text, c.plus);
        // The very numbers the rows of play are made with.
        EXPECT_EQ(shop->m_LineBlockRateLabel->text,
                  "+" + std::to_string(GameManager::LineRateOfOwned(c.owned & 0x7FF)));
        EXPECT_EQ(shop->m_PlusBlockRateLabel->text,
                  "+" + std::to_string(GameManager::PlusRateOfOwned(c.owned & 0x7FF)));
    }
}

TEST_F(BallShopTest, PriceLabelsShowWhatCanBeBought) {
    Build();
    Open();
    Frames(1);
    EXPECT_EQ(shop->m_BallPriceListLabel[10]->text, "10,000");
    struct Case {
        int gold;
        bool red;
    };
    const int price = shop->m_BallPriceList[3];
    // The edge lies at the price itself: one gold less shows the short colour, the exact price
    // already shows the normal one.
    for (const Case& c : {Case{0, true}, Case{price - 1, true}, Case{price, false}, Case{price + 1, false}}) {
        SCOPED_TRACE(c.gold);
        Record().m_Gold = c.gold;
        shop->RebuildUI();
        UILabel* label = shop->m_BallPriceListLabel[3];
        EXPECT_TRUE(label->gameObject()->activeSelf());
        EXPECT_EQ(label->color,
                  c.red ? BallListShopManager::kPriceShortColor : BallListShopManager::kPriceColor);
    }
    Record().m_BallData = Bits({0, 3});
    shop->RebuildUI();
    EXPECT_FALSE(shop->m_BallPriceListLabel[0]->gameObject()->activeSelf()) << "owned balls show no price";
    EXPECT_FALSE(shop->m_BallPriceListLabel[3]->gameObject()->activeSelf());
    EXPECT_TRUE(shop->m_BallPriceListLabel[4]->gameObject()->activeSelf());
    Record().m_Gold = 1234567;
    shop->RebuildUI();
    EXPECT_EQ(shop->m_MyGoldLabel->text, "1,234,567");
    EXPECT_EQ(shop->m_MyGoldShopLabel->text, "1,234,567");
}

// Covers the default path: a new record owns ball 0 and has it chosen, so the opening centring
// selects it without any scroll by the player.
TEST_F(BallShopTest, ANewRecordCentresBallZeroWithThePlayButton) {
    Build();
    Open();
    Frames(2);
    EXPECT_EQ(shop->m_strCenter, "0");
    EXPECT_TRUE(shop->m_SelectBall);
    EXPECT_TRUE(PlayShown());
    EXPECT_FALSE(BuyShown());
    EXPECT_EQ(shop->m_LineBlockRateLabel->text, "+0");
    EXPECT_EQ(shop->m_PlusBlockRateLabel->text, "+0");
}

TEST_F(BallShopTest, BuyingWithExactlyThePrice) {
    Build();
    Open();
    Frames(2);
    scroll->CenterOn(Item(4));
    Frames(1);
    ASSERT_EQ(shop->m_strCenter, "4");
    EXPECT_TRUE(BuyShown());
    // Exactly the price, so the purchase must go through and leave 0; a strict comparison in the
    // shop would fail here.
    Record().m_Gold = shop->m_BallPriceList[4];
    // Goes through the handler's name, as a button of the scene would, rather than calling the
    // method directly.
    shop->CallHandler("BuyBall", "");
    EXPECT_EQ(Record().m_Gold, 0);
    EXPECT_TRUE(BallListShopManager::Owned(4));
    EXPECT_FALSE(shop->m_BallPriceListLabel[4]->gameObject()->activeSelf());
    EXPECT_TRUE(PlayShown());
    EXPECT_FALSE(BuyShown());
    EXPECT_EQ(GameManager::m_SelectBallType, 4) << "a bought ball is the ball for play at once";
    EXPECT_EQ(Record().m_SelectBall, 0) << "the chosen ball follows only on the next scroll";
    EXPECT_EQ(shop->m_LineBlockRateLabel->text, "+3");
    EXPECT_EQ(shop->m_PlusBlockRateLabel->text, "+2");
}

// Refused purchases must leave both gold and ownership as they were. The owned cases hold enough
// gold to pay, so only ownership can be what stops them.
TEST_F(BallShopTest, BuyingRefusals) {
    Build();
    Open();
    Frames(2);
    struct Case {
        const char* name;
        int ball;
        int owned;
        int gold;
        int goldAfter;
        int ownedAfter;
    };
    const int price = BallListShopManager::DefaultPrices()[6];
    const Case cases[] = {
        {"one gold short", 6, Bits({0}), price - 1, price - 1, Bits({0})},
        {"already owned: no gold taken", 6, Bits({0, 6}), price * 3, price * 3, Bits({0, 6})},
        {"ball 0 owned from the start", 0, Bits({0}), 5000, 5000, Bits({0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record().m_BallData = c.owned;
        Record().m_Gold = c.gold;
        scroll->CenterOn(Item(c.ball));
        Frames(1);
        shop->BuyBall();
        EXPECT_EQ(Record().m_Gold, c.goldAfter);
        EXPECT_EQ(Record().m_BallData, c.ownedAfter);
        // Moves to another ball so that the next case's centring is a real change; the first two
        // cases both use ball 6, and ball 0 steps aside to 1.
        scroll->CenterOn(Item(c.ball == 0 ? 1 : 0));
        Frames(1);
    }
}

// The screen is built but never opened and no frame runs, so there is no centred ball to act on.
// Each handler must leave the record alone, and the two calls together log two lines.
TEST_F(BallShopTest, HandlersDoNothingBeforeAnythingIsCentred) {
    Build();
    Record().m_Gold = 100000;
    LogCapture log;
    shop->CallHandler("BuyBall", "");
    shop->CallHandler("GameStart", "");
    EXPECT_EQ(Record().m_Gold, 100000);
    EXPECT_EQ(Record().m_BallData, 1);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(BallShopTest, ScrollingOntoABallNotOwnedKeepsTheBallForPlay) {
    // Set before the shop is built and opened, so it starts with ball 2 already owned.
    Record().m_BallData = Bits({0, 2});
    Build();
    Open();
    Frames(2);
    scroll->CenterOn(Item(2));
    Frames(1);
    EXPECT_EQ(GameManager::m_SelectBallType, 2);
    EXPECT_EQ(Record().m_SelectBall, 2);
    EXPECT_TRUE(PlayShown());
    // Ball 7 is not owned: it becomes the centred ball and offers the buy button, while both the
    // ball for play and the saved choice stay at 2.
    scroll->CenterOn(Item(7));
    Frames(1);
    EXPECT_EQ(shop->m_strCenter, "7");
    EXPECT_TRUE(BuyShown());
    EXPECT_FALSE(PlayShown());
    EXPECT_EQ(GameManager::m_SelectBallType, 2);
    EXPECT_EQ(Record().m_SelectBall, 2);
    EXPECT_EQ(shop->m_CenterSprite, shop->m_BallSprite[7]);
}

TEST_F(BallShopTest, TheFirstCentringGoesToTheChosenBallAndSelectsNothingOnTheWay) {
    Record().m_BallData = Bits({0, 5});
    Record().m_SelectBall = 5;
    Build();
    Open();
    std::vector<float> positions;
    // Checks after every single frame, because a ball selected briefly during the glide would be
    // gone by the end. Only the initial 0 and the target 5 are allowed.
    for (int f = 0; f < 40; ++f) {
        Frames(1);
        positions.push_back(scroll->scrollPosition());
        EXPECT_TRUE(GameManager::m_SelectBallType == 0 || GameManager::m_SelectBallType == 5);
        EXPECT_NE(shop->m_strCenter, "1");
    }
    EXPECT_EQ(shop->m_strCenter, "5");
    EXPECT_TRUE(shop->m_SelectBall);
    EXPECT_EQ(GameManager::m_SelectBallType, 5);
    EXPECT_NEAR(scroll->scrollPosition(), -5 * 250, 0.5f);
    // The view glided there: it passed the balls in between.
    EXPECT_GT(positions.front(), -5 * 250 + 100);
    // Later centrings select at once, the first is never repeated.
    scroll->CenterOn(Item(0));
    Frames(1);
    EXPECT_EQ(GameManager::m_SelectBallType, 0);
    EXPECT_EQ(Record().m_SelectBall, 0);
}

TEST_F(BallShopTest, AChosenBallThatIsNoBallCountsAsBallZero) {
    // Takes the first number past the last ball, one further out, a negative one, and one far too
    // large to be used as a bit or list index here.
    for (int bad : {11, 42, -1, 1 << 30}) {
        SCOPED_TRACE(bad);
        // Runs the fixture's own reset between values, so each one meets fresh statics and a new
        // record within the same test.
        TearDown();
        SetUp();
        Record().m_BallData = Bits({0, 3});
        Record().m_SelectBall = bad;
        Build();
        // Installed after Build() and before Open(), so the count covers just the opening and the
        // frames that follow.
        LogCapture log;
        Open();
        Frames(20);
        EXPECT_EQ(shop->m_strCenter, "0");
        EXPECT_TRUE(shop->m_SelectBall);
        EXPECT_EQ(log.lines.size(), 1u) << "logged once, not every frame";
        // The view is not pinned: the player can scroll on.
        scroll->CenterOn(Item(3));
        Frames(30);
        EXPECT_EQ(shop->m_strCenter, "3");
        EXPECT_EQ(Record().m_SelectBall, 3);
        EXPECT_NEAR(scroll->scrollPosition(), -3 * 250, 0.5f);
    }
}

TEST_F(BallShopTest, TheCentredBallTakesANewColourEveryHalfSecondOfGameTime) {
    Build();
    Open();
    Time::SetTimeScale(1);
    Frames(1);
    UISprite* centred = shop->m_BallSprite[0];
    ASSERT_EQ(shop->m_CenterSprite, centred);
    const Color before = centred->color;
    // The draw comes from the one random source, in order: replay it.
    Random::Seed(99);
    Frames(1);
    EXPECT_NE(centred->color, before) << "the frame after the centring";
    Random::Seed(99);
    const float hue = Random::RangeFloat(0, 1);
    // Full saturation at half lightness gives a pure hue, so a single random number decides the
    // whole colour.
    Vector3 rgb = FN::HSLToRGB({hue, 1, 0.5f});
    EXPECT_EQ(centred->color, (Color{rgb.x, rgb.y, rgb.z, 1}));
    const Color first = centred->color;
    Frames(20);  // a third of a second
    EXPECT_EQ(centred->color, first);
    // 20 + 15 frames are about 0.58 seconds since the colour was drawn, past the half second,
    // whereas 20 alone were only 0.33.
    Frames(15);
    EXPECT_NE(centred->color, first);

    // Game time stopped (the shop after leaving a game through the pause prompt): colour held.
    Time::SetTimeScale(0);
    const Color held = centred->color;
    // Two seconds of real frames, enough for several changes if the timer ran on unscaled time.
    Frames(120);
    EXPECT_EQ(centred->color, held);
    Time::SetTimeScale(1.25f);
    // 40 frames at scale 1.25 are about 0.83 seconds of game time, so a change is due again.
    Frames(40);
    EXPECT_NE(centred->color, held);
}

TEST_F(BallShopTest, AddGoldPaysAThousandAndRefreshes) {
    Build();
    Open();
    Frames(1);
    Record().m_Gold = 5;
    shop->CallHandler("AddGold", "");
    EXPECT_EQ(Record().m_Gold, 1005);
    EXPECT_EQ(shop->m_MyGoldLabel->text, "1,005");
    // Adding 1000 would give 2147484000, beyond the largest 32-bit int, so the sum must stop at
    // 2147483647.
    Record().m_Gold = 2147483000;
    shop->AddGold();
    EXPECT_EQ(Record().m_Gold, 2147483647) << "no overflow into negative gold";
}

// Showing the screen is what registers the instance and fills the labels. The second showing, with
// 778 gold, proves that the refresh belongs to each opening and not just to the first.
TEST_F(BallShopTest, TheControllerComesWithItsScreen) {
    Build();
    EXPECT_EQ(BallListShopManager::Instance(), nullptr) << "the shop screen was never shown";
    Record().m_Gold = 777;
    Open();
    EXPECT_EQ(BallListShopManager::Instance(), shop);
    EXPECT_EQ(shop->m_MyGoldShopLabel->text, "777") << "shown once: the labels are refreshed";
    shop->gameObject()->SetActive(false);
    Record().m_Gold = 778;
    shop->gameObject()->SetActive(true);
    EXPECT_EQ(shop->m_MyGoldLabel->text, "778");
}

}  // namespace
}  // namespace velk

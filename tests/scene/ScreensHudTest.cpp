// The HUD on the real scene: the play items with every rule of their purchase, the number formats,
// the result screen, gold payments, and that every button bound to the screen controller reaches a
// handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreensSceneHelpers.h"
#include "frontend/SfxAddPointLabel.h"
#include "persistence/PauseGameFile.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

namespace velk {
namespace {

using test::RecordSetup;
using test::ScreensRun;
using test::Shown;
using test::Steps;

// A game started and its first turn open (the launcher waits for an aim).
Steps GameAtFirstTurn() {
    Steps s;
    s.next = 50;
    s.Tap("GameStartFirst").Wait(50);
    return s;
}

TEST(ScreensPlayItems, NinetyNineGoldHidesBothItemsAtTheTurnStart) {
    Steps steps = GameAtFirstTurn();
    ScreensRun run("items-99", RecordSetup{.gold = 99}, steps);
    run.To(steps.next);
    ASSERT_NE(GameManager::Instance(), nullptr);
    ASSERT_FALSE(GameManager::Instance()->m_ShotMode);
    EXPECT_FALSE(Shown(run.ui().m_BallDamageUp));
    EXPECT_FALSE(Shown(run.ui().m_NextBlockChange));
}

TEST(ScreensPlayItems, ExactlyAHundredBuysOneItemAndTheOtherThenOpensTheGoldShop) {
    Steps steps = GameAtFirstTurn();
    steps.Tap("BallDamageUP");
    const long bought = steps.next;
    steps.Tap("GameBlockChage");
    ScreensRun run("items-100", RecordSetup{.gold = 100}, steps);
    run.To(bought);
    UIManager& ui = run.ui();
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0);
    EXPECT_EQ(ui.m_MyGoldLabel->text, "0");
    EXPECT_FALSE(Shown(ui.m_BallDamageUp));
    EXPECT_TRUE(Shown(ui.m_NextBlockChange));  // the refresh ran before the price was taken
    EXPECT_TRUE(Shown(ui.m_BallDamageUpActive)) << "the bought item's place shows its boost";
    EXPECT_FALSE(Shown(ui.m_NextBlockChangeActive));
    EXPECT_EQ(UnitCollision::m_BallDamage, 2);
    EXPECT_TRUE(UnitCollision::m_DamageUpMode);
    run.To(steps.next);
    EXPECT_TRUE(Shown(ui.m_GoldShop));
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 0);
    EXPECT_EQ(ui.m_arrItemUse, (std::array<bool, 2>{true, false}));
    run.ExpectScriptOk();
}

TEST(ScreensPlayItems, BothItemsInOneTurnDoubleTheDamageOnceAndSurviveARestart) {
    Steps steps = GameAtFirstTurn();
    steps.Tap("BallDamageUP").Tap("GameBlockChage");
    ScreensRun run("items-both", RecordSetup{.gold = 1000}, steps);
    const int phaseBefore = [&] {
        run.To(steps.next - 12);
        return UnitCollision::m_BallType;
    }();
    run.To(steps.next);
    UIManager& ui = run.ui();
    EXPECT_EQ(UnitCollision::m_BallDamage, 2);
    EXPECT_EQ(UnitCollision::m_BallType, (phaseBefore + 1) % 4);  // the row change moved the colour on
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 800);
    EXPECT_FALSE(Shown(ui.m_BallDamageUp));
    EXPECT_FALSE(Shown(ui.m_NextBlockChange));
    EXPECT_TRUE(Shown(ui.m_BallDamageUpActive));
    EXPECT_TRUE(Shown(ui.m_NextBlockChangeActive));
    // Each purchase rewrote the suspended game with the items in use.
    auto bytes = ReadFileBytes(run.dir() + "/gamedata001.bin");
    ASSERT_TRUE(bytes.has_value());
    PauseGameDecodeResult file = PauseGameFile::Decode(*bytes);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_TRUE(file.file.savemode);
    EXPECT_EQ(file.file.m_arrItemUse, (std::array<bool, 2>{true, true}));
    run.ExpectScriptOk();
}

TEST(ScreensPlayItems, PressedDuringAVolleyNothingHappensAndTheNextTurnOffersThemAgain) {
    Steps steps = GameAtFirstTurn();
    // Aim up the middle of the band and let go: the volley starts.
    steps.Add("down 360 700").Add("move 330 600").Add("up 330 600");
    const long fired = steps.next;
    ScreensRun run("items-volley", RecordSetup{.gold = 1000}, steps);
    run.To(fired);
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->m_ShotMode);
    UIManager& ui = run.ui();
    EXPECT_FALSE(Shown(ui.m_BallDamageUp));  // hidden from the release on
    EXPECT_FALSE(Shown(ui.m_NextBlockChange));
    const int damage = UnitCollision::m_BallDamage;
    const int phase = UnitCollision::m_BallType;
    ui.BallDamageUP();
    ui.GameBlockChage();
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 1000);
    EXPECT_EQ(ui.m_arrItemUse, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(UnitCollision::m_BallDamage, damage);
    EXPECT_EQ(UnitCollision::m_BallType, phase);
    // The volley comes home, the board moves, the next turn opens with both items on offer.
    for (int i = 0; i < 1500 && gm->m_ShotMode; ++i) run.Frames(1);
    ASSERT_FALSE(gm->m_ShotMode);
    run.Frames(5);
    EXPECT_TRUE(Shown(ui.m_BallDamageUp));
    EXPECT_TRUE(Shown(ui.m_NextBlockChange));
    EXPECT_FALSE(Shown(ui.m_BallDamageUpActive));
    EXPECT_FALSE(Shown(ui.m_NextBlockChangeActive));
}

TEST(ScreensPlayItems, ABoostBoughtStaysShownThroughItsVolleyAndGoesAtTheNextTurn) {
    Steps steps = GameAtFirstTurn();
    steps.Tap("BallDamageUP");
    steps.Add("down 360 700").Add("move 330 600").Add("up 330 600");
    const long fired = steps.next;
    ScreensRun run("items-boost-volley", RecordSetup{.gold = 1000}, steps);
    run.To(fired);
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->m_ShotMode);
    UIManager& ui = run.ui();
    EXPECT_TRUE(Shown(ui.m_BallDamageUpActive));
    EXPECT_FALSE(Shown(ui.m_NextBlockChangeActive));
    for (int i = 0; i < 1500 && gm->m_ShotMode; ++i) run.Frames(1);
    ASSERT_FALSE(gm->m_ShotMode);
    run.Frames(5);
    EXPECT_FALSE(Shown(ui.m_BallDamageUpActive));
    EXPECT_TRUE(Shown(ui.m_BallDamageUp));
}

TEST(ScreensHud, NumbersShowInTheirFormats) {
    ScreensRun run("formats", RecordSetup{.gold = 1234567, .maxScore = 500}, Steps{});
    run.To(3);
    UIManager& ui = run.ui();
    EXPECT_EQ(ui.m_MyGoldLabel->text, "1,234,567");
    EXPECT_EQ(ui.m_LobuMyGoldLabel->text, "1,234,567");
    EXPECT_EQ(ui.m_GameBestPoint->text, "500");
    struct Case {
        int score;
        const char* shown;
        const char* best;
    };
    const Case cases[] = {
        {0, "0", "500"}, {400, "400", "500"}, {501, "501", "501"}, {1234567, "1,234,567", "1,234,567"}};
    for (const Case& c : cases) {
        ui.UpdateScore(c.score);
        EXPECT_EQ(ui.m_GamePlayPoint->text, c.shown);
        EXPECT_EQ(ui.m_GameBestPoint->text, c.best);  // follows a score that beats it
    }
    EXPECT_EQ(SaveDataManager::m_UnitData.m_MaxScore, 500);  // the record waits for the game's end
    ui.UpdateBallCount(3, 40);
    EXPECT_EQ(ui.m_BallCountLabel->text, "40");
    EXPECT_TRUE(Shown(ui.m_BallCountLabel->gameObject()) || !Shown(ui.m_GameScene));
    EXPECT_TRUE(ui.m_BallCountLabel->gameObject()->activeSelf());
}

TEST(ScreensHud, ResultShowsScoreAndGoldAndGoldPaidLandsInBothLabels) {
    Steps steps;
    steps.next = 50;
    steps.Tap("GameStartFirst").Wait(30);
    ScreensRun run("result", RecordSetup{.gold = 10}, steps);
    run.To(steps.next);
    UIManager& ui = run.ui();
    ui.GameEnding(12345, 37);
    EXPECT_EQ(ui.m_GameResultPoint->text, "12,345");
    EXPECT_EQ(ui.m_GameClearStage->text, "37");
    EXPECT_EQ(ui.m_CurrentScene, eGameResultScene);
    EXPECT_TRUE(Shown(ui.m_GameResultScene));
    EXPECT_TRUE(Shown(ui.m_GameEventManager));  // the board stays behind the result
    // Gold from a rewarded video before the ball shop was ever opened.
    ui.AddGold(1000);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 1010);
    EXPECT_EQ(ui.m_MyGoldLabel->text, "1,010");
    EXPECT_EQ(ui.m_LobuMyGoldLabel->text, "1,010");
    UnitDataReadResult stored = SaveDataManager::BinaryDeserialize(run.dir() + "/Data.bin");
    ASSERT_TRUE(stored.ok);
    EXPECT_EQ(stored.data.m_Gold, 1010);
}

TEST(ScreensHud, TheResultShowsTheBestScoreAndMarksANewBestOnlyWhenThisGameSetIt) {
    struct Case {
        const char* name;
        int bestBefore, score;
        const char* bestShown;
        bool newBest;
    };
    const Case cases[] = {
        {"beaten", 100, 150, "150", true},
        {"tied", 100, 100, "100", false},
        {"short of it", 1234, 50, "1,234", false},
        {"a first game of no points", 0, 0, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps steps;
        steps.next = 50;
        steps.Tap("GameStartFirst").Wait(30);
        ScreensRun run(std::string("result-best-") + std::to_string(&c - cases), RecordSetup{.maxScore = c.bestBefore},
                       steps);
        run.To(steps.next);
        UIManager& ui = run.ui();
        // As the play field does at the game over: the best is recorded first.
        if (c.score > SaveDataManager::m_UnitData.m_MaxScore) SaveDataManager::m_UnitData.m_MaxScore = c.score;
        ui.GameEnding(c.score, 0);
        ASSERT_NE(ui.m_GameResultBestPoint, nullptr);
        EXPECT_EQ(ui.m_GameResultBestPoint->text, c.bestShown);
        EXPECT_EQ(Shown(ui.m_GameResultNewBest), c.newBest);
    }
}

TEST(ScreensHud, FloatingLabelsAppearWhereTheBallWasAndRise) {
    Steps steps;
    steps.next = 50;
    steps.Tap("GameStartFirst").Wait(30);
    ScreensRun run("floating", RecordSetup{}, steps);
    run.To(steps.next);
    UIManager& ui = run.ui();
    ui.AddPointEffectLabel({0, 15, 0}, 1);  // the main camera's centre: the middle of the screen
    std::vector<UILabel*> all, labels;
    ui.m_uiGameRoot->GetComponentsInChildren(all);  // the blocks' numbers live there too
    for (UILabel* l : all) {
        if (l->gameObject()->GetComponent<SfxAddPointLabel>()) labels.push_back(l);
    }
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text, "+1");
    const Vector3 at = labels[0]->gameObject()->localPosition();
    EXPECT_NEAR(at.x, 1280.0f * 720 / 1280 / 2, 1.0f);
    EXPECT_NEAR(at.y, 640, 1.0f);
    run.Frames(10);
    EXPECT_GT(labels[0]->gameObject()->localPosition().y, at.y);
    run.Frames(60);
    EXPECT_FALSE(labels[0]->gameObject()->activeSelf());  // back in the pool
    UILabel* point = ui.NewPointLabel();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->gameObject()->parent(), ui.m_uiGameRoot);
}

// Every block carries its tier's symbol and every ball the symbol of the tier it passes through (its
// layer's) exactly when `aid` is on; dimmed numbers are brighter with it than without.
void ExpectColourAid(bool aid) {
    SCOPED_TRACE(aid ? "colour aid on" : "colour aid off");
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    int blocks = 0;
    for (const GameManager::BoardObject& entry : gm->m_ObjectList) {
        if (!entry.Get()) continue;
        BlockBox* box = entry.box;
        if (!box->m_IsBlock) continue;  // items carry none
        ASSERT_NE(box->m_TierSymbol, nullptr);
        ++blocks;
        const int tier = box->Tier();
        EXPECT_EQ(box->m_TierSymbol->enabled(), aid);
        EXPECT_EQ(box->m_TierSymbol->sprite, "pf_symbol_" + std::to_string(tier + 1));
        const bool isDimmed = box->m_SpriteSfx && !box->m_SpriteSfx->enabled();
        if (isDimmed && box->m_PointLabel && box->m_CrushTime == 0) {
            const Color want = BlockBox::NumberColorOfTier(tier, true);
            EXPECT_NEAR(box->m_PointLabel->color.r, want.r, 1e-4) << box->m_PointLabel->color.a;
            EXPECT_NEAR(box->m_PointLabel->color.a, want.a, 1e-4) << box->m_PointLabel->color.r;
        }
    }
    EXPECT_GT(blocks, 0);
    // Whichever tier is dimmed, its numbers take the dimmed colour, brighter with the aid.
    for (const GameManager::BoardObject& entry : gm->m_ObjectList) {
        BlockBox* box = entry.box;
        if (!entry.Get() || !box->m_IsBlock || !box->m_PointLabel) continue;
        const int phase = UnitCollision::m_BallType;
        UnitCollision::m_BallType = box->Tier();
        gm->ApplyColourAid();
        const Color want = BlockBox::NumberColorOfTier(box->Tier(), true);
        EXPECT_NEAR(box->m_PointLabel->color.r, want.r, 1e-4);
        EXPECT_NEAR(box->m_PointLabel->color.a, want.a, 1e-4);
        GameManager::m_OptionColourAid = !aid;
        const Color other = BlockBox::NumberColorOfTier(box->Tier(), true);
        GameManager::m_OptionColourAid = aid;
        EXPECT_EQ(want.g > other.g, aid) << "the aid brightens dimmed numbers";
        UnitCollision::m_BallType = phase;
        gm->ApplyColourAid();
        break;
    }
    for (const GameManager::BallObject& entry : gm->m_BallObjectList) {
        UnitCollision* ball = entry.Get();
        ASSERT_NE(ball, nullptr);
        ASSERT_NE(ball->m_TierSymbol, nullptr);
        EXPECT_EQ(ball->m_TierSymbol->enabled(), aid);
        const int tier = ball->gameObject()->layer() - kLayerBoll1;
        if (aid) {
            EXPECT_EQ(ball->m_TierSymbol->sprite, "pf_symbol_" + std::to_string(tier + 1));
        }
    }
}

TEST(ScreensOptions, ColourAidMarksEveryTierIsKeptInTheSettingsAndComesBackAfterARestart) {
    Steps steps = GameAtFirstTurn();
    const long before = steps.next;
    steps.Tap("GamePlayExitCheck").Tap("GamePlayOption").Tap("ColourAidOn");
    steps.Tap("GamePlayOptionClose").Tap("GamePlayExitCancel").Wait(10);
    const long on = steps.next;
    std::string dir;
    {
        ScreensRun run("colour-aid", RecordSetup{}, steps);
        run.To(before);
        ExpectColourAid(false);
        run.To(on);
        run.ExpectScriptOk();
        ExpectColourAid(true);
        EXPECT_EQ(run.app().services().GetInt(UIManager::kColourAidSetting), 1);
        dir = run.dir();
    }
    // A new launch reads it back, resuming the game left; switched off, the board is as before.
    Steps again;
    again.next = 60;
    const long started = again.next;
    again.Tap("GamePlayExitCheck").Tap("GamePlayOption").Tap("ColourAidOff");
    again.Tap("GamePlayOptionClose").Tap("GamePlayExitCancel").Wait(10);
    ScreensRun run("colour-aid-again", RecordSetup{}, again, 720, 1280, dir);
    run.To(started);
    ExpectColourAid(true);
    run.To(again.next);
    run.ExpectScriptOk();
    ExpectColourAid(false);
    EXPECT_EQ(run.app().services().GetInt(UIManager::kColourAidSetting, 7), 0);
}

TEST(ScreensButtons, EveryButtonOfTheScreensReachesAHandler) {
    ScreensRun run("buttons", RecordSetup{}, Steps{});
    run.To(2);
    Object* target = run.ui().gameObject();
    std::vector<UIButton*> buttons;
    for (Object* root : run.app().scene().roots()) root->GetComponentsInChildren(buttons, true);
    int bound = 0;
    for (UIButton* b : buttons) {
        if (b->target.Get() != target) continue;
        ++bound;
        EXPECT_TRUE(UIManager::HasHandler(b->handler)) << b->gameObject()->Path() << " -> " << b->handler;
    }
    EXPECT_GT(bound, 40);
    EXPECT_FALSE(UIManager::HasHandler("NoSuchHandler"));
}

}  // namespace
}  // namespace velk

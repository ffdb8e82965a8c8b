// The play field in the real scene, with the screens: the bot plays whole games and on, a seed gives
// the same run twice, hit-point labels follow their blocks, the next tier blinks, and a block at the
// floor line ends the game on the result screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PlayfieldSceneHelpers.h"
#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/core/Layers.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"
#include "gamecore/FN.h"
#include "playfield/BlockBox.h"
#include "playfield/SfxBlockHit.h"

namespace velk {
namespace {

using test::HeadlessApp;
using test::PlayfieldRun;

AppOptions AutoplayOptions(const std::string& name, uint64_t seed) {
    std::string dir = test::TempDataDir("playfield-" + name);
    test::WriteRecord(dir, {});
    AppOptions o = HeadlessApp::Options(dir, seed);
    o.autoplay = true;
    return o;
}

TEST(PlayfieldScene, AutoplayPlaysGamesToTheirEndAndStartsTheNext) {
    HeadlessApp app(AutoplayOptions("autoplay", 3));
    int gameOvers = 0, newGames = 0;
    bool resultShown = false, wasOver = false;
    for (int frame = 0; frame < 30000 && newGames < 2; ++frame) {
        app.Frames(1);
        const bool over = GameManager::m_ReStartGame;
        if (over && !wasOver) ++gameOvers;
        if (!over && wasOver) ++newGames;
        if (UIManager* ui = UIManager::Instance(); ui && ui->m_CurrentScene == eGameResultScene)
            resultShown = true;
        wasOver = over;
    }
    EXPECT_GE(gameOvers, 2);
    EXPECT_EQ(newGames, 2);
    EXPECT_TRUE(resultShown);
    ASSERT_NE(GameManager::Instance(), nullptr);
    EXPECT_GT(SaveDataManager::m_UnitData.m_MaxScore, 0);
    EXPECT_GT(SaveDataManager::m_UnitData.m_Gold, 0);  // a block broken pays one gold at the game over
}

TEST(PlayfieldScene, TheSameSeedPlaysTheSameRunTwice) {
    std::string first, second;
    for (std::string* dump : {&first, &second}) {
        HeadlessApp app(AutoplayOptions("replay", 9));
        app.Frames(4000);
        *dump = app->DumpText();
        ASSERT_NE(GameManager::Instance(), nullptr);
        EXPECT_GT(GameManager::Instance()->m_GameStepCount + GameManager::Instance()->m_GameScorePoint, 3);
    }
    EXPECT_EQ(first, second);
}

// The UI point over a world point, as the labels are placed: main camera viewport to the UI camera.
Vector2 ViewportOfLabel(const UILabel* label) {
    Camera* ui = UISystem::camera();
    Vector3 world = label->gameObject()->position();
    Vector3 v = ui->WorldToViewportPoint(world);
    return {v.x, v.y};
}

TEST(PlayfieldScene, TheBreakBurstStaysInsideItsBlocksCellAtItsLargest) {
    PlayfieldRun run("burst");
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    for (Object* block : gm.m_BlockObject) {
        ASSERT_NE(block, nullptr);
        Object* burst = block->GetComponent<BlockBox>()->m_CrushEffect;
        ASSERT_NE(burst, nullptr);
        auto* sfx = burst->GetComponent<SfxBlockHit>();
        ASSERT_NE(sfx, nullptr);
        ASSERT_FALSE(sfx->m_Sprite.empty());
        // The burst grows to twice its size as it fades: a cell is 5 x 3 units.
        for (SpriteRenderer* sprite : sfx->m_Sprite) {
            ASSERT_NE(sprite, nullptr);
            const Vector3 at = sprite->gameObject()->localPosition();
            EXPECT_LE(2 * (std::fabs(at.x) + sprite->size.x / 2), 5.0f) << sprite->gameObject()->name();
            EXPECT_LE(2 * (std::fabs(at.y) + sprite->size.y / 2), 3.0f) << sprite->gameObject()->name();
        }
    }
}

TEST(PlayfieldScene, HitPointLabelsSitOnTheirBlocksAndCountDown) {
    PlayfieldRun run("labels");
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    int blocks = 0;
    for (const auto& e : gm.m_ObjectList) {
        if (!e.Get() || !e.box->m_IsBlock) continue;
        ++blocks;
        UILabel* label = e.box->Label();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->gameObject()->activeInHierarchy());
        EXPECT_EQ(label->text, std::to_string(e.box->m_HP));
        EXPECT_EQ(label->fontSize, 30);
        Vector3 v = Camera::main()->WorldToViewportPoint(e.Get()->position());
        Vector2 at = ViewportOfLabel(label);
        EXPECT_NEAR(at.x, v.x, 1e-3f);
        EXPECT_NEAR(at.y, v.y, 1e-3f);
    }
    EXPECT_GE(blocks, 3);
    // Hits count the label down; the one that breaks the block takes the label away, never showing 0.
    BlockBox* box = nullptr;
    for (const auto& e : gm.m_ObjectList) {
        if (e.Get() && e.box->m_IsBlock) box = e.box;
    }
    ASSERT_NE(box, nullptr);
    box->m_HP = 2;
    box->SetHP(2);
    UILabel* label = box->Label();
    UnitCollision::m_BallDamage = 1;
    gm.CrushBlock(box->gameObject());
    EXPECT_EQ(label->text, "1");
    run.Frames(1);
    EXPECT_EQ(label->fontSize, 45);  // the flash enlarges it
    gm.CrushBlock(box->gameObject());
    EXPECT_EQ(box->Label(), nullptr);
    EXPECT_FALSE(label->gameObject()->activeSelf());
    EXPECT_NE(label->text, "0");
}

TEST(PlayfieldScene, PhaseTierNumbersAreDimmedButReadableAndStaySoAfterAHit) {
    PlayfieldRun run("phase-labels");
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    // During the aim the stored phase is the blinking tier; the dimmed tier is the one before it.
    const int dimmedTier = (UnitCollision::m_BallType + 3) % 4;
    BlockBox* dimmed = nullptr;
    for (const auto& e : gm.m_ObjectList) {
        Object* o = e.Get();
        if (!o || !e.box->m_IsBlock) continue;
        o->SetLayer(kLayerBlock1 + dimmedTier);
        e.box->m_BoxColor = BlockBox::BoxColorOfTier(dimmedTier);
        dimmed = e.box;
        break;
    }
    ASSERT_NE(dimmed, nullptr);
    UnitCollision::m_BallType = dimmedTier;  // as at the advance: dimming for this phase
    dimmed->ChangeBlock();
    // Opaque and darker than a plain number of its tier: dimmed, not hidden.
    const Color faint = BlockBox::NumberColorOfTier(dimmedTier, true);
    const Color plain = BlockBox::NumberColorOfTier(dimmedTier, false);
    EXPECT_EQ(dimmed->Label()->color, faint);
    EXPECT_EQ(faint.a, 1.0f);
    auto luminance = [](Color c) {
        auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
    };
    EXPECT_LT(luminance(faint), 0.7f * luminance(plain));
    EXPECT_GT(luminance(faint), 0.2f);
    dimmed->m_HP = 50;
    gm.CrushBlock(dimmed->gameObject());
    run.Frames(1);
    EXPECT_GT(dimmed->Label()->color.r + dimmed->Label()->color.g, faint.r + faint.g);  // flashing white
    run.Frames(30);  // the flash is over
    Color c = dimmed->Label()->color;
    EXPECT_NEAR(c.r, faint.r, 1e-4f);
    EXPECT_NEAR(c.g, faint.g, 1e-4f);
    EXPECT_NEAR(c.b, faint.b, 1e-4f);
    EXPECT_NEAR(c.a, 1.0f, 1e-4f);
}

TEST(PlayfieldScene, NextTierLabelsBlinkOnceASecond) {
    PlayfieldRun run("blink");
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    // Make every block the next tier of the current phase and let the board apply it.
    const int next = (UnitCollision::m_BallType + 1) % 4;
    UnitCollision::m_BallType = (next + 3) % 4;
    for (const auto& e : gm.m_ObjectList) {
        if (!e.Get() || !e.box->m_IsBlock) continue;
        e.Get()->SetLayer(kLayerBlock1 + next);
        e.box->m_BoxColor = BlockBox::BoxColorOfTier(next);
        e.box->ChangeBlock();
        EXPECT_TRUE(e.box->m_NextBlock);
    }
    BlockBox* box = nullptr;
    for (const auto& e : gm.m_ObjectList) {
        if (e.Get() && e.box->m_IsBlock) box = e.box;
    }
    ASSERT_NE(box, nullptr);
    float low = 10, high = -10;
    const float until = Time::time() + 1.0f;
    while (Time::time() < until) {
        run.Frames(1);
        low = std::min(low, box->Label()->color.g);
        high = std::max(high, box->Label()->color.g);
    }
    // From the plain number's colour up toward white: never darker than a number that does not blink.
    const float g = BlockBox::NumberColorOfTier(next, false).g;
    EXPECT_NEAR(low, g, 0.03f);
    EXPECT_GT(high, g + 0.5f * (1 - g));
}

TEST(PlayfieldScene, ABlockReachingTheFloorLineEndsTheGameOnTheResultScreen) {
    PlayfieldRun run("gameover", 7, {.gold = 10, .maxScore = 0});
    ASSERT_TRUE(run.StartGame());
    GameManager& gm = *run.gm();
    gm.m_GameScorePoint = 1234;
    gm.m_CrushBlockCount = 37;
    // A block resting at y = 4.5: the next advance slides it below the floor line.
    Object* o = FN::CreateGameObject(gm.gameObject(), gm.m_BlockObject[0], {-12.5f, 4.5f, 0}, {0, 0, 0},
                                     {1, 1, 1}, false);
    o->SetName("Block");
    o->SetActive(true);
    BlockBox* low = o->GetComponent<BlockBox>();
    low->InitBlock(9);
    low->SetPos({-12.5f, 4.5f, 0});
    gm.AddBoardObject(o);
    gm.CreateBoxItem();
    EXPECT_TRUE(GameManager::m_ReStartGame);
    UIManager& ui = *UIManager::Instance();
    // The game-over moment first, then the result.
    ASSERT_TRUE(run.Until([&] { return ui.m_CurrentScene == eGameResultScene; }, 120));
    run.Frames(2);
    EXPECT_EQ(ui.m_GameResultPoint->text, "1,234");
    EXPECT_EQ(ui.m_GameClearStage->text, "37");
    EXPECT_EQ(SaveDataManager::m_UnitData.m_Gold, 47);
    EXPECT_EQ(SaveDataManager::m_UnitData.m_MaxScore, 1234);
    // The screens' way back into play starts a new game.
    ASSERT_TRUE(run.Tap("GameStart"));
    ASSERT_TRUE(run.UntilTurnOpen());
    EXPECT_EQ(run.gm()->m_GameScorePoint, 0);
    EXPECT_EQ(run.gm()->m_GameStepCount, 1);
}

TEST(PlayfieldScene, TheBoardFitsTheScreenWidthOnNarrowScreens) {
    struct Case {
        int width, height;
    };
    for (Case c : {Case{720, 1280}, {1080, 2400}, {600, 1400}}) {
        PlayfieldRun run("fit-" + std::to_string(c.width), 7, {}, c.width, c.height);
        ASSERT_TRUE(run.StartGame());
        Camera* camera = Camera::main();
        const float halfWidth = camera->orthographicSize * camera->aspect();
        // The side walls' faces are on screen, and at 9:16 they are its edges.
        EXPECT_GE(halfWidth, GameManager::RIGHT_WALL_POSX - 1e-3f) << c.width << "x" << c.height;
        EXPECT_LE(halfWidth, GameManager::RIGHT_WALL_POSX * 1.05f) << c.width << "x" << c.height;
        EXPECT_GE(camera->orthographicSize, 26.75f);
    }
}

}  // namespace
}  // namespace velk

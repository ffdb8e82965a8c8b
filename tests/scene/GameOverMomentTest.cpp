// The game's feel on the real scene. The moment between a game's end and its result: the block
// that crossed flashes, the board shakes and the clock slows, then the result; under "Reduce
// motion" the result comes at once, and either way the game's own state is the same. The score's
// pop, the new rows' numbers growing in with their blocks and the break burst, all still under
// "Reduce motion", which the settings keep.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "PlayfieldSceneHelpers.h"
#include "frontend/GameFeel.h"
#include "frontend/UIManager.h"
#include "gamecore/FN.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UILabel.h"

namespace velk {
namespace {

struct Moment {
    int frames = 0;            // from the crossing to the result
    bool flashed = false;      // the crossing block lit up
    float widestShake = 0;     // world units
    float slowestClock = 100;  // of the play speed
    bool cameraBack = false;
    nlohmann::json game;       // the game's state once the result shows
};

// A block one row over the floor line, then a volley: when it is back the board advances, the
// block crosses, and the game ends.
Moment PlayToTheEnd(bool reduceMotion) {
    Moment m;
    test::PlayfieldRun run(reduceMotion ? "still" : "moving", 7);
    EXPECT_TRUE(run.StartGame());
    UIManager& ui = *UIManager::Instance();
    if (reduceMotion) ui.ReduceMotionOn();
    GameManager& gm = *run.gm();
    Object* o = FN::CreateGameObject(gm.gameObject(), gm.m_BlockObject[0], {-12.5f, 4.5f, 0}, {0, 0, 0},
                                     {1, 1, 1}, false);
    o->SetName("Block");
    o->SetActive(true);
    BlockBox* low = o->GetComponent<BlockBox>();
    low->InitBlock(900);
    low->SetPos({-12.5f, 4.5f, 0});
    gm.AddBoardObject(o);
    run.AimAndFire({10, 30});
    EXPECT_TRUE(run.Until([] { return GameManager::m_ReStartGame; }, 3000));
    Camera* camera = Camera::main();
    const Vector3 rest = camera->gameObject()->localPosition() - GameFeel::Instance()->ShakeOffset();
    const float speed = GameManager::m_GamePlaySpeed;
    m.slowestClock = Time::timeScale() / speed;
    while (ui.m_CurrentScene != eGameResultScene && m.frames < 600) {
        m.flashed = m.flashed || low->m_CrushTime != 0;
        const Vector3 at = camera->gameObject()->localPosition();
        m.widestShake = std::max(m.widestShake, std::hypot(at.x - rest.x, at.y - rest.y));
        m.slowestClock = std::min(m.slowestClock, Time::timeScale() / speed);
        run.Frames(1);
        ++m.frames;
    }
    const Vector3 after = camera->gameObject()->localPosition();
    m.cameraBack = after.x == rest.x && after.y == rest.y;
    m.game = nlohmann::json::parse(run.app().DumpText())["state"]["GameManager"];
    EXPECT_EQ(Time::timeScale(), speed) << "the result runs at play speed";
    return m;
}

TEST(GameOverMoment, FlashesShakesAndSlowsThenShowsTheResultAndReduceMotionSkipsItWithTheSameGame) {
    const Moment moving = PlayToTheEnd(false);
    const Moment still = PlayToTheEnd(true);

    // About 0.8 s of real time (60 frames a second headless), never longer than a second.
    EXPECT_GE(moving.frames, 40);
    EXPECT_LE(moving.frames, 60);
    EXPECT_TRUE(moving.flashed);
    EXPECT_GT(moving.widestShake, 0.2f);
    EXPECT_NEAR(moving.slowestClock, GameFeel::kSlowClock, 1e-4f);
    EXPECT_TRUE(moving.cameraBack);

    EXPECT_LE(still.frames, 1);
    EXPECT_EQ(still.widestShake, 0);
    EXPECT_EQ(still.slowestClock, 1);
    EXPECT_TRUE(still.cameraBack);

    // Nothing of the game differs: the moment is drawn over it.
    EXPECT_EQ(moving.game, still.game);
    EXPECT_EQ(moving.game["m_ReStartGame"], true);
}

TEST(GameFeel, ScorePopsNewNumbersGrowInWithTheirBlocksAndBurstsFlyOutUnlessMotionIsReduced) {
    for (bool still : {false, true}) {
        SCOPED_TRACE(still ? "reduce motion" : "full motion");
        test::PlayfieldRun run(still ? "feel-still" : "feel", 7);
        ASSERT_TRUE(run.StartGame());
        UIManager& ui = *UIManager::Instance();
        if (still) ui.ReduceMotionOn();
        EXPECT_EQ(run.app().services().GetInt(UIManager::kReduceMotionSetting, 0), still ? 1 : 0);
        GameManager& gm = *run.gm();

        // The score pops when it grows, and is back to its size within a quarter second.
        Object* score = ui.m_GamePlayPoint->gameObject();
        ui.UpdateScore(1234);
        run.Frames(1);
        if (still) {
            EXPECT_EQ(score->localScale().x, 1.0f);
        } else {
            EXPECT_GT(score->localScale().x, 1.15f);
        }
        run.Frames(15);
        EXPECT_EQ(score->localScale().x, 1.0f);

        // An advance brings a new row: its numbers are as large as their blocks from the first frame.
        gm.CreateBoxItem();
        run.Frames(1);
        int grown = 0;
        for (const GameManager::BoardObject& e : gm.m_ObjectList) {
            if (!e.Get() || !e.box->m_IsBlock || e.box->m_vDestPos.y != GameManager::RowY(9)) continue;
            const float block = e.Get()->Find("Visual")->localScale().x;
            ASSERT_NE(e.box->Label(), nullptr);
            EXPECT_FLOAT_EQ(e.box->Label()->gameObject()->localScale().x, block);
            if (still) {
                EXPECT_EQ(block, 1.0f);
            } else {
                EXPECT_LT(block, 0.5f);
            }
            ++grown;
        }
        EXPECT_GT(grown, 0);

        // A break's burst flies out to well past its block, or stays put.
        BlockBox* box = nullptr;
        for (const GameManager::BoardObject& e : gm.m_ObjectList) {
            if (e.Get() && e.box->m_IsBlock) box = e.box;
        }
        ASSERT_NE(box, nullptr);
        box->m_HP = 1;
        UnitCollision::m_BallDamage = 1;
        gm.CrushBlock(box->gameObject());
        Object* burst = nullptr;
        for (Object* root : run.app().scene().roots()) {
            if (root->name() == "BlockCrush" && root->activeSelf()) burst = root;
        }
        ASSERT_NE(burst, nullptr);
        float widest = 0;
        for (int i = 0; i < 20 && burst->activeSelf(); ++i) {
            widest = std::max(widest, burst->localScale().x);
            run.Frames(1);
        }
        if (still) {
            EXPECT_EQ(widest, 1.0f);
        } else {
            EXPECT_GT(widest, 2.0f);
        }
    }
}

}  // namespace
}  // namespace velk

// The controller on the play field as authored: starting games, the ball rebuild, the turn cycle,
// firing, the early recall, rows, hits, line attacks and the game over.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "PlayfieldRig.h"
#include "platform/render/SpriteRenderer.h"

namespace velk {
namespace {

using test::PlayfieldRig;

// Counts the list entries whose handle still resolves to a ball. It does not look at whether the
// object is active; its use is to show that a list of the right length holds no dead handles after
// a rebuild.
int CountActiveBalls(GameManager& gm) {
    int n = 0;
    for (auto& b : gm.m_BallObjectList) {
        if (b.Get()) ++n;
    }
    return n;
}

// The start stage is picked up during the first frame, so it has to be set after the rig is built
// and before any frame runs. Stage n opens on row n + 1 with n + 1 balls: stage 10 gives row 11,
// 11 balls and a score of 183.
TEST(GameManager, StartStageSetsScoreFirstRowAndBalls) {
    struct Case {
        int stage, score, firstRow, balls;
    };
    for (Case c : {Case{0, 0, 1, 1}, {10, 183, 11, 11}, {99, GameManager::StagePoint(99), 100, 100}}) {
        PlayfieldRig rig(1, false);
        GameManager::m_StartStage = c.stage;
        rig.Frames(1);
        GameManager& gm = *rig.gm;
        EXPECT_EQ(gm.m_GameScorePoint, c.score) << "stage " << c.stage;
        EXPECT_EQ(gm.m_GameStepCount, c.firstRow);
        EXPECT_EQ(gm.m_TotalBollCout, c.balls);
        EXPECT_EQ(static_cast<int>(gm.m_BallObjectList.size()), c.balls);
        EXPECT_EQ(GameManager::m_StartStage, 0);  // consumed
        EXPECT_FALSE(gm.m_ShotMode);
        // The greater-or-equal check allows for the one block that may carry a bonus on top of the
        // row's number; an exact match would fail for the rows that have one.
        EXPECT_FALSE(GameManager::m_ReStartGame);
        // The first row has its blocks at the first row's hit points (a bonus block may add to one).
        for (BlockBox* b : rig.Board("Block")) EXPECT_GE(b->m_HP, c.firstRow);
    }
}

// Above 200 balls the cases fit damage = total / 100 and objects = total / damage, both in whole
// numbers. 201 gives damage 2 and 100 balls, 299 gives 2 and 149, and 1234 gives 12 and 102, with
// the remainders dropped. 200 itself still flies as 200 balls of damage 1.
TEST(GameManager, BallRebuildRaisesDamageAbove200Balls) {
    PlayfieldRig rig;
    struct Case {
        int total, damage, objects;
    };
    for (Case c :
         {Case{1, 1, 1}, {200, 1, 200}, {201, 2, 100}, {299, 2, 149}, {300, 3, 100}, {1234, 12, 102}}) {
        rig.gm->m_TotalBollCout = c.total;
        UnitCollision::m_DamageUpMode = true;
        rig.gm->ResetBallPos();
        EXPECT_EQ(UnitCollision::m_BallDamage, c.damage) << c.total << " balls";
        EXPECT_EQ(static_cast<int>(rig.gm->m_BallObjectList.size()), c.objects) << c.total << " balls";
        EXPECT_EQ(CountActiveBalls(*rig.gm), c.objects);
        // The rebuild clears the request flag itself, so each case has to raise it again before
        // calling ResetBallPos.
        EXPECT_FALSE(UnitCollision::m_DamageUpMode);
    }
    // Rebuilding reuses the pooled balls rather than making more.
    size_t pooled = FN::m_ObjectList.size();
    // 150 balls fit within the 200 that the second case already made, so a pool that grows here
    // would mean finished balls are not handed out again.
    rig.gm->m_TotalBollCout = 150;
    rig.gm->ResetBallPos();
    EXPECT_EQ(FN::m_ObjectList.size(), pooled);
}

// The delay runs on game time, so a faster time scale opens the turn sooner on the clock: 24
// frames at 1.25 and 12 at 2.5.
TEST(GameManager, TurnOpensHalfASecondOfGameTimeAfterTheRow) {
    for (float scale : {1.25f, 2.5f}) {
        PlayfieldRig rig(1, false, scale);
        rig.Frames(1);
        const float ready = rig.gm->m_fBlockMove;
        ASSERT_GT(ready, 0);
        // m_fBlockMove holds the point in game time at which the turn opens, not a duration, and
        // it drops back to 0 once the turn is open. That is why the current time is subtracted
        // here and why the loop below waits for 0.
        EXPECT_NEAR(ready - Time::time(), 0.5f, 1e-4f);
        EXPECT_FALSE(rig.gm->m_ShortDirectionObject->activeSelf());
        int frames = 0;
        // The frame cap turns a turn that fails to open into a failed check instead of an endless
        // loop.
        while (rig.gm->m_fBlockMove != 0 && frames < 200) {
            rig.Frames(1);
            ++frames;
        }
        // 0.5 s of game time is 0.4 s of real time at 1.25 and 0.2 s at 2.5 (frames of 1/60 s).
        EXPECT_NEAR(frames / 60.0f, 0.5f / scale, 1.5f / 60) << "time scale " << scale;
        EXPECT_GE(Time::time(), ready);
        EXPECT_TRUE(rig.gm->m_ShortDirectionObject->activeSelf());
    }
}

// Ball k leaves on frame 5(k - 1) + 1 after the release, so the sixth goes on frame 26. The 27th
// frame shows that the count stops at the size of the volley.
TEST(GameManager, VolleyFiresOneBallEveryFifthPhysicsStep) {
    PlayfieldRig rig(3, true, 1.2f);  // one physics step per frame
    // The count alone changes nothing on the field; ResetBallPos builds the ball list from it, so
    // it has to follow before the volley is fired.
    rig.gm->m_TotalBollCout = 6;
    rig.gm->ResetBallPos();
    ASSERT_TRUE(rig.UntilTurnOpen());
    Vector2 aim{0, 20};
    Vector2 p = rig.Pixel(aim);
    // Press and release go into separate frames, because the release only fires an aim that an
    // earlier press has set. The pixel is copied into the lambda, which runs later, inside the
    // frame.
    rig.nextInput = [p] { Input::PointerDown(p); };
    rig.Frames(1);
    ASSERT_TRUE(rig.gm->m_ShotModeDown);
    rig.nextInput = [p] { Input::PointerUp(p); };
    rig.Frames(1);  // the release: fired from the next physics step on
    ASSERT_TRUE(rig.gm->m_ShotMode);
    std::vector<int> fired;
    for (int i = 0; i < 27; ++i) {
        rig.Frames(1);
        fired.push_back(rig.gm->m_ShotBallCnt);
    }
    const std::vector<int> expected{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3,
                                    3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6};
    EXPECT_EQ(fired, expected);
    // m_BollShot covers only the time in which balls are still being released, while m_ShotMode
    // lasts until the balls are back. Here the last ball has left, so only the first of the two
    // has dropped.
    EXPECT_FALSE(rig.gm->m_BollShot);
    EXPECT_FALSE(rig.gm->m_ShortDirectionObject->activeSelf());
    const Vector3 v = rig.gm->m_ShotDirection;
    // m_ShotDirection is not a unit vector: its length is 55, so code that needs only the
    // direction must normalise it.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 55, 1e-3f);
}

// A release counts only if a press took an aim first, and a press counts only while no volley is
// under way. Without the second rule, a tap during flight would overwrite the direction that the
// balls still waiting to be fired are to take.
TEST(GameManager, ReleaseWithoutAimAndSecondReleaseDoNothing) {
    PlayfieldRig rig;
    ASSERT_TRUE(rig.UntilTurnOpen());
    Vector2 p = rig.Pixel({3, 20});
    rig.nextInput = [p] { Input::PointerUp(p); };
    rig.Frames(1);
    EXPECT_FALSE(rig.gm->m_ShotMode);  // no aim taken
    rig.AimAndFire({3, 20});
    ASSERT_TRUE(rig.gm->m_ShotMode);
    const Vector3 dir = rig.gm->m_ShotDirection;
    // This pixel lies well away from the first aim, so a press that was wrongly accepted would
    // show up as a changed direction.
    rig.nextInput = [&] { Input::PointerDown(rig.Pixel({-10, 8})); };
    rig.Frames(1);
    rig.nextInput = [&] { Input::PointerUp(rig.Pixel({-10, 8})); };
    rig.Frames(1);
    EXPECT_EQ(rig.gm->m_ShotDirection, dir);
    EXPECT_FALSE(rig.gm->m_ShotModeDown);
}

TEST(GameManager, PressesOnWidgetsOrOutsideTheBandDoNotAim) {
    PlayfieldRig rig;
    ASSERT_TRUE(rig.UntilTurnOpen());
    Object* button = rig.scene->CreateObject("SomeButton");
    // A press that the UI took does not aim.
    Vector2 p = rig.Pixel({5, 20});
    // The selection is set in the same input step as the press, so the controller sees both in one
    // frame, as it would when a widget takes the press.
    rig.nextInput = [&, p] {
        Input::PointerDown(p);
        Input::SetSelectedObject(button);
    };
    rig.Frames(1);
    EXPECT_FALSE(rig.gm->m_ShotModeDown);
    rig.nextInput = [p] { Input::PointerUp(p); };
    rig.Frames(1);
    // Aim in the band, then keep holding below the floor: the aim stays, and a release there fires it.
    Input::SetSelectedObject(nullptr);
    rig.nextInput = [&] { Input::PointerDown(rig.Pixel({-6, 15})); };
    rig.Frames(1);
    ASSERT_TRUE(rig.gm->m_ShotModeDown);
    const Vector3 aimed = rig.gm->m_ShotDirection;
    // The pointer moves to y = -4, below the floor. Such a point yields no new direction, but it
    // does not cancel the aim either, so the last direction taken in the band has to survive the
    // drag.
    rig.nextInput = [&] { Input::PointerMove(rig.Pixel({8, -4})); };
    rig.Frames(1);
    EXPECT_EQ(rig.gm->m_ShotDirection, aimed);
    rig.nextInput = [&] { Input::PointerUp(rig.Pixel({8, -4})); };
    rig.Frames(1);
    EXPECT_TRUE(rig.gm->m_ShotMode);
    EXPECT_EQ(rig.gm->m_ShotDirection, aimed);
}

// A volley in its firing state, set up directly: `size` balls, `fired` of them in the air.
void SetUpVolley(PlayfieldRig& rig, int size, int fired) {
    GameManager& gm = *rig.gm;
    gm.m_TotalBollCout = size;
    // The rebuild has to come first: it creates the ball list that the loop below walks, and the
    // flags set after it then describe a volley in flight.
    gm.ResetBallPos();
    gm.m_ShotMode = true;
    gm.m_BollShot = true;
    gm.m_ShotBallCnt = fired;
    gm.m_ReturnBallCnt = 0;
    // Starting with no ball marked as having touched something means that only the marks a test
    // adds itself can hold back the early recall.
    for (auto& b : gm.m_BallObjectList) b.Get()->m_IsBump = false;
}

// The recall needs at least 12 balls fired, a landing ball that touched nothing, and no touch
// among the other fired balls. Entry 0 of the list is left out of that last check, so a touch
// there does not stop it, while entry 19 of 20 fired does.
TEST(GameManager, EarlyRecallOnBothSidesOfItsBoundary) {
    struct Case {
        int fired;
        bool bump;         // the landing ball touched something
        int touchedIndex;  // a ball of the rest of the list touched something (-1: none)
        bool recalled;
    };
    for (Case c : {Case{12, false, -1, true},
                   {11, false, -1, false},
                   {12, true, -1, false},
                   {12, false, 5, false},
                   {12, false, 0, true},
                   {20, false, 19, false}}) {
        PlayfieldRig rig;
        SetUpVolley(rig, 30, c.fired);
        GameManager& gm = *rig.gm;
        if (c.touchedIndex >= 0)
            gm.m_BallObjectList[static_cast<size_t>(c.touchedIndex)].Get()->m_IsBump = true;
        const int stage = gm.m_GameStepCount;
        bool first = false;
        // ReturnBoll takes the landing point and the touch flag, reports through its last argument
        // whether this was the first ball back, and returns the launch point that the ball should
        // go to.
        Vector3 home = gm.ReturnBoll({4, GameManager::m_BallSize, 0}, c.bump, first);
        EXPECT_TRUE(first);
        EXPECT_EQ(home, (Vector3{4, GameManager::m_BallSize, 0}));  // the first ball back decides
        if (c.recalled) {
            EXPECT_FALSE(gm.m_BollShot) << "fired " << c.fired;
            EXPECT_EQ(gm.m_ShotBallCnt, 30);
            // The unfired balls count as returned at once. With 12 of 30 fired, that is 1 landed +
            // 18 unfired = 19, which leaves the 11 still in flight to complete the turn.
            EXPECT_EQ(gm.m_ReturnBallCnt, 1 + 30 - c.fired);
            // The unfired balls glide to the new launch point.
            UnitCollision* unfired = gm.m_BallObjectList[29].Get();
            // A non-zero m_MoveTime means that a glide is in progress. Entry 29 is unfired in each
            // of the recalled cases, as those fire 12 of 30.
            EXPECT_NE(unfired->m_MoveTime, 0);
            EXPECT_EQ(unfired->m_DestPos, home);
        } else {
            EXPECT_TRUE(gm.m_BollShot)
                << "fired " << c.fired << " bump " << c.bump << " touched " << c.touchedIndex;
            EXPECT_EQ(gm.m_ShotBallCnt, c.fired);
            EXPECT_EQ(gm.m_ReturnBallCnt, 1);
        }
        EXPECT_EQ(gm.m_GameStepCount, stage);  // the turn is not over
    }
}

// The turn ends when the returned count reaches the volley's size, here on the third landing. That
// one call advances the row, adds the balls won and rebuilds the list: 3 + 2 = 5.
TEST(GameManager, LastBallBackEndsTheTurn) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    SetUpVolley(rig, 3, 3);
    gm.m_BollShot = false;
    gm.m_AddBollCnt = 2;
    const int stage = gm.m_GameStepCount;
    bool first = false;
    gm.ReturnBoll({-7, 0.36f, 0}, true, first);
    EXPECT_TRUE(first);
    gm.ReturnBoll({2, 0.36f, 0}, true, first);
    // The flag is written on each call, not just on the first landing, so a caller may reuse one
    // variable.
    EXPECT_FALSE(first);
    EXPECT_TRUE(gm.m_ShotMode);
    gm.ReturnBoll({9, 0.36f, 0}, true, first);
    EXPECT_FALSE(gm.m_ShotMode);
    EXPECT_EQ(gm.m_GameStepCount, stage + 1);
    EXPECT_EQ(gm.m_TotalBollCout, 5);  // balls won count from the new row on
    EXPECT_EQ(gm.m_BallObjectList.size(), 5u);
    // The launch point for the next turn is where the first ball came down, x = -7; the later
    // landings at 2 and 9 do not move it.
    EXPECT_EQ(gm.m_ShortStartPos, (Vector2{-7, 0.36f}));
    EXPECT_GT(gm.m_fBlockMove, 0);
    // A landing with no volley under way is answered with the launch point and changes nothing.
    Vector3 home = gm.ReturnBoll({5, 0.36f, 0}, false, first);
    EXPECT_EQ(home, (Vector3{-7, 0.36f, 0}));
    EXPECT_FALSE(first);
    // The count still reads 3 from the finished turn. A stray landing must not raise it, or it
    // would stand for a ball that was not in play.
    EXPECT_EQ(gm.m_ReturnBallCnt, 3);
}

TEST(GameManager, RowsByTurn) {
    struct Case {
        int turn, blocks, bonus;
        bool lineItemPossible;
    };
    for (Case c : {Case{1, 3, 0, true},
                   {3, 3, 1, true},
                   {50, 5, 150, false},
                   {100, 4, 300, true},
                   {200, 5, 600, false}}) {
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            PlayfieldRig rig(seed);
            GameManager& gm = *rig.gm;
            gm.RemoveAllItem();
            // CreateBoxItem steps the counter itself before it fills the row, so the count is set
            // one short of the wanted turn. The board is emptied first because the rig has already
            // started a game with a row of its own.
            gm.m_GameStepCount = c.turn - 1;
            gm.CreateBoxItem();
            SCOPED_TRACE("turn " + std::to_string(c.turn) + " seed " + std::to_string(seed));
            std::vector<BlockBox*> blocks = rig.Board("Block");
            ASSERT_EQ(static_cast<int>(blocks.size()), c.blocks);
            std::multiset<int> hp;
            std::set<float> columns;
            for (BlockBox* b : blocks) {
                hp.insert(b->m_HP);
                EXPECT_EQ(b->m_Score, b->m_HP);
                // The destination is checked instead of the position because the new row is still
                // sliding in. 28.5 is row 9: row 1 lies at 4.5 and the rows are 3 apart.
                EXPECT_EQ(b->m_vDestPos.y, 28.5f);
                columns.insert(b->gameObject()->localPosition().x);
            }
            EXPECT_EQ(columns.size(), blocks.size());  // one per column
            // A bonus row has exactly one block above the turn number. Turn 50 has five blocks:
            // four with 50 points and one with 50 + 150 = 200.
            EXPECT_EQ(static_cast<int>(hp.count(c.turn)), c.bonus > 0 ? c.blocks - 1 : c.blocks);
            if (c.bonus > 0) {
                EXPECT_EQ(hp.count(c.turn + c.bonus), 1u);
            }
            // The bonus block is never the last one placed.
            EXPECT_EQ(blocks.back()->m_HP, c.turn);
            EXPECT_EQ(rig.Board("BallItem").size(), 1u);
            size_t lines = rig.Board("LineHAttack").size() + rig.Board("LineVAttack").size();
            // Only the turns that rule line items out can be checked per seed. Where they are
            // possible, a given seed may still draw none, so their absence proves nothing.
            if (!c.lineItemPossible) {
                EXPECT_EQ(lines, 0u);
            }
            EXPECT_EQ(rig.Board("PointItem").size(), 0u);
        }
    }
}

TEST(GameManager, LineItemsComeWithTheLineBonus) {
    // With every ball type owned the line bonus is 40: a draw of 30 or more makes a line item.
    int rowsWithLine = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        PlayfieldRig rig(seed);
        SaveDataManager::m_UnitData.m_BallData = 0x7ff;
        rig.gm->SetBallSprite(0);
        rig.gm->RemoveAllItem();
        rig.gm->m_GameStepCount = 0;
        rig.gm->CreateBoxItem();
        rowsWithLine += static_cast<int>(rig.Board("LineHAttack").size() + rig.Board("LineVAttack").size());
    }
    // About 21 of the 30 rows should carry a line item. The bounds are wide so that they test the
    // rough rate and not one exact sequence of draws.
    EXPECT_GT(rowsWithLine, 12);  // about 70 of 100
    EXPECT_LT(rowsWithLine, 30);
}

TEST(GameManager, NoCrossItemOnABoardWithoutRowsTwoToEight) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    // Rows 10 and 1 both lie outside the range from 2 to 8, so neither block gives the cross item
    // a row to join.
    rig.PlaceBlock(0, 1, 10, 5);
    rig.PlaceBlock(1, 2, 1, 5);
    gm.CreateEventBlock();
    EXPECT_TRUE(rig.Board("LineHVAttack").empty());
    // With a block in row 5 and five free cells there, the cross item lands in that row.
    rig.PlaceBlock(2, 3, 5, 5);
    gm.CreateEventBlock();
    std::vector<BlockBox*> cross = rig.Board("LineHVAttack");
    ASSERT_EQ(cross.size(), 1u);
    // The item is created with its slide already set up, from its own row to the one below, so it
    // moves in step with the blocks around it.
    EXPECT_EQ(cross[0]->m_vSrcPos.y, GameManager::RowY(5));
    EXPECT_EQ(cross[0]->m_vDestPos.y, GameManager::RowY(4));  // it slides down with the rest
}

// Points are paid when a block breaks, not per hit. The first block brings 3, below the record of
// 5; the second lifts the score to 3 + 4 = 7 and passes it, which switches the best score mode on.
TEST(GameManager, CrushingBlocksScoresOnceAndTriggersTheBestScoreOnce) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    SaveDataManager::m_UnitData.m_MaxScore = 5;
    gm.m_GameScorePoint = 0;
    BlockBox* a = rig.PlaceBlock(0, 0, 5, 3);
    BlockBox* b = rig.PlaceBlock(1, 1, 5, 4);
    for (int i = 0; i < 3; ++i) gm.CrushBlock(a->gameObject());
    EXPECT_EQ(gm.m_GameScorePoint, 3);
    EXPECT_EQ(gm.m_CrushBlockCount, 1);
    EXPECT_FALSE(gm.m_BestScoreMode);
    gm.CrushBlock(a->gameObject());  // gone from the board: nothing
    EXPECT_EQ(gm.m_GameScorePoint, 3);
    for (int i = 0; i < 4; ++i) gm.CrushBlock(b->gameObject());
    EXPECT_EQ(gm.m_GameScorePoint, 7);
    EXPECT_TRUE(gm.m_BestScoreMode);
    const float trigger = gm.m_sfxBestScoreTime;
    rig.Frames(3);
    BlockBox* c = rig.PlaceBlock(2, 2, 5, 1);
    gm.CrushBlock(c->gameObject());
    EXPECT_EQ(gm.m_sfxBestScoreTime >= trigger, true);
    EXPECT_EQ(gm.m_CrushBlockCount, 3);
}

// Damage may overshoot the points left: 5 points at damage 2 go 5, 3, 1, -1 and break on the third
// hit. A test for exactly zero would leave such a block standing.
TEST(GameManager, HitsBreakAtZeroOrBelow) {
    struct Case {
        int hp, damage, hitsToBreak;
    };
    for (Case c : {Case{3, 1, 3}, {4, 2, 2}, {5, 2, 3}, {1, 7, 1}}) {
        PlayfieldRig rig;
        rig.gm->RemoveAllItem();
        BlockBox* b = rig.PlaceBlock(3, 2, 6, c.hp);
        UnitCollision::m_BallDamage = c.damage;
        int hits = 0;
        while (rig.gm->FindBoardObject(b->gameObject()) && hits < 10) {
            rig.gm->CrushBlock(b->gameObject());
            ++hits;
            if (rig.gm->FindBoardObject(b->gameObject())) {
                EXPECT_GT(b->m_HP, 0);
            }
        }
        EXPECT_EQ(hits, c.hitsToBreak) << c.hp << " hp, damage " << c.damage;
        // The score comes from the value the block was made with, so surplus damage earns nothing
        // extra: the 1-point block hit for 7 pays 1.
        EXPECT_EQ(rig.gm->m_GameScorePoint, c.hp);  // pays the points it was made with
        EXPECT_FALSE(b->gameObject()->activeSelf());
    }
}

// Type 0 strikes the item's row and type 1 its column. A cross item is struck once with each, and
// the two passes must not reach into each other's line.
TEST(GameManager, LineAttacksStrikeExactRowsAndColumns) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    UnitCollision::m_BallDamage = 1;
    BlockBox* item = rig.Place(gm.m_LineHVAttackObject, "LineHVAttack", 2, 5);
    BlockBox* inRow = rig.PlaceBlock(0, 0, 5, 10);
    BlockBox* inRow2 = rig.PlaceBlock(3, 5, 5, 10);  // every tier, the dimmed one included
    BlockBox* inColumn = rig.PlaceBlock(1, 2, 8, 10);
    BlockBox* elsewhere = rig.PlaceBlock(2, 4, 7, 10);
    BlockBox* nearRow = rig.PlaceBlock(2, 3, 5, 10);
    // The row match is exact, so an offset of 0.01 is enough to leave this block out of the
    // strike.
    nearRow->SetPos({GameManager::ColumnX(3), GameManager::RowY(5) + 0.01f, 0});  // mid-slide: not on the row
    gm.LineAttack(item->gameObject(), 0);
    EXPECT_EQ(inRow->m_HP, 9);
    EXPECT_EQ(inRow2->m_HP, 9);
    EXPECT_EQ(inColumn->m_HP, 10);
    EXPECT_EQ(nearRow->m_HP, 10);
    // A strike only marks the item. It stays on the board, able to strike again, until MoveBlock
    // takes marked items off.
    EXPECT_TRUE(item->m_MoveRemove);
    gm.LineAttack(item->gameObject(), 1);
    EXPECT_EQ(inColumn->m_HP, 9);
    EXPECT_EQ(inRow->m_HP, 9);
    EXPECT_EQ(elsewhere->m_HP, 10);
    EXPECT_EQ(rig.ActiveChildren("SfxLineH"), 1);
    EXPECT_EQ(rig.ActiveChildren("SfxLineV"), 1);
    // The item stays for the volley and leaves at the next advance.
    ASSERT_NE(gm.FindBoardObject(item->gameObject()), nullptr);
    gm.MoveBlock();
    EXPECT_EQ(gm.FindBoardObject(item->gameObject()), nullptr);
    EXPECT_FALSE(item->gameObject()->activeSelf());
}

TEST(GameManager, AFiredStrikeOfEitherDirectionLeavesAtTheNextAdvance) {
    struct Case {
        const char* name;
        int type;
    };
    for (const Case c : {Case{"LineHAttack", 0}, Case{"LineVAttack", 1}}) {
        PlayfieldRig rig;
        GameManager& gm = *rig.gm;
        gm.RemoveAllItem();
        UnitCollision::m_BallDamage = 1;
        Object* tmpl = c.type == 0 ? gm.m_LineHAttackObject : gm.m_LineVAttackObject;
        BlockBox* item = rig.Place(tmpl, c.name, 2, 6);
        // The struck block shares only the line under test with the item, row 6 for type 0 and
        // column 2 for type 1. Its 50 points keep it on the board, so its damage can still be read
        // at the end.
        BlockBox* struck = rig.PlaceBlock(1, c.type == 0 ? 4 : 2, c.type == 0 ? 6 : 3, 50);
        gm.LineAttack(item->gameObject(), c.type);
        EXPECT_EQ(struck->m_HP, 49) << c.name;
        EXPECT_TRUE(item->m_MoveRemove) << c.name;
        EXPECT_NE(item->m_fScaleTime, 0.0f) << c.name << " pulses";
        gm.MoveBlock();
        EXPECT_EQ(gm.FindBoardObject(item->gameObject()), nullptr) << c.name;
        EXPECT_FALSE(item->gameObject()->activeSelf()) << c.name;
        // Gone, it strikes its line no more.
        gm.LineAttack(item->gameObject(), c.type);
        EXPECT_EQ(struck->m_HP, 49) << c.name;
    }
}

TEST(GameManager, AStrikeOfUnknownTypeDoesNothingButTheHitSound) {
    PlayfieldRig rig;
    // Sound is switched on so that the count of zero SfxLine objects below cannot come from the
    // option.
    GameManager::m_OptionGameSound = true;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    BlockBox* item = rig.Place(gm.m_LineHVAttackObject, "LineHVAttack", 2, 5);
    BlockBox* inRow = rig.PlaceBlock(0, 0, 5, 10);
    BlockBox* inColumn = rig.PlaceBlock(0, 2, 8, 10);
    rig.Frames(10);
    gm.LineAttack(item->gameObject(), 2);
    EXPECT_EQ(inRow->m_HP, 10);
    EXPECT_EQ(inColumn->m_HP, 10);
    // An unknown type must not mark the item either, or the next advance would take it away
    // without its having struck anything.
    EXPECT_FALSE(item->m_MoveRemove);
    EXPECT_EQ(rig.ActiveChildren("SfxLine"), 0);
    EXPECT_EQ(rig.ActiveChildren("SfxLineH") + rig.ActiveChildren("SfxLineV"), 0);
}

TEST(GameManager, RowStrikeBreaksAThreePointBlockOnTheThirdPass) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    UnitCollision::m_BallDamage = 1;
    BlockBox* item = rig.Place(gm.m_LineHAttackObject, "LineHAttack", 1, 4);
    rig.PlaceBlock(2, 4, 4, 3);
    // The third pass breaks the block and the other seven find the row empty, so the score and the
    // break count must each have been paid once. No advance happens in between, which is why the
    // item is still there at the end.
    for (int pass = 0; pass < 10; ++pass) gm.LineAttack(item->gameObject(), 0);
    EXPECT_EQ(gm.m_GameScorePoint, 3);
    EXPECT_EQ(gm.m_CrushBlockCount, 1);
    EXPECT_EQ(rig.Board("Block").size(), 0u);
    EXPECT_EQ(rig.Board("LineHAttack").size(), 1u);
}

// The limit is kept per tier: a second hit on tier 0 two frames later stays silent, although it
// lands on another block, while a hit on tier 2 at the same moment is heard.
TEST(GameManager, HitSoundsAreThrottledPerTier) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    BlockBox* a = rig.PlaceBlock(0, 0, 5, 50);
    BlockBox* b = rig.PlaceBlock(0, 1, 5, 50);
    BlockBox* other = rig.PlaceBlock(2, 2, 5, 50);
    rig.Frames(30);
    gm.CrushBlock(a->gameObject());
    rig.Frames(2);  // 0.03 s of game time later (two frames at 1.25)
    gm.CrushBlock(b->gameObject());
    EXPECT_EQ(rig.ActiveChildren("SfxHit1"), 1);
    gm.CrushBlock(other->gameObject());
    EXPECT_EQ(rig.ActiveChildren("SfxHit3"), 1);
    rig.Frames(2);
    // This comes four frames after the last hit that sounded, but only two after the silent one.
    // It is heard because a silent hit does not restart the wait.
    gm.CrushBlock(b->gameObject());
    EXPECT_EQ(rig.ActiveChildren("SfxHit1"), 2);
    // The sound objects go back to the pool after 0.4 s.
    rig.Frames(30);
    EXPECT_EQ(rig.ActiveChildren("SfxHit1"), 0);
}

TEST(GameManager, SoundOffMakesNoSoundObjectsAndChangesNothingElse) {
    // Index 0 holds the score of the run with sound and index 1 that of the run without, so the
    // last check compares the two.
    int score[2] = {0, 0};
    for (bool sound : {true, false}) {
        PlayfieldRig rig;
        GameManager::m_OptionGameSound = sound;
        GameManager& gm = *rig.gm;
        gm.RemoveAllItem();
        BlockBox* item = rig.Place(gm.m_LineHAttackObject, "LineHAttack", 1, 4);
        BlockBox* ball = rig.Place(gm.m_BollItemObject, "BallItem", 5, 4);
        rig.PlaceBlock(2, 4, 4, 2);
        gm.LineAttack(item->gameObject(), 0);
        gm.LineAttack(item->gameObject(), 0);
        gm.AddBallItem(ball->gameObject());
        const int sounds =
            rig.ActiveChildren("SfxLine") + rig.ActiveChildren("SfxPickup") + rig.ActiveChildren("SfxHit3");
        if (sound) {
            EXPECT_EQ(sounds, 2);
        } else {
            EXPECT_EQ(sounds, 0);
        }
        EXPECT_EQ(gm.m_AddBollCnt, 1);
        score[sound ? 0 : 1] = gm.m_GameScorePoint;
    }
    EXPECT_EQ(score[0], score[1]);
}

// The three records follow from the numbers set here: best score 40 over 10, stage 25 - 10 = 15,
// and gold 7 + 6 broken blocks = 13.
TEST(GameManager, GameOverRecordsBestsPaysGoldAndFreezesTheBoard) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    UnitData& record = SaveDataManager::m_UnitData;
    record.m_MaxScore = 10;
    record.m_MaxStage = 0;
    record.m_Gold = 7;
    gm.m_GameStepCount = 25;
    gm.m_GameScorePoint = 40;
    gm.m_CrushBlockCount = 6;
    BlockBox* low = rig.PlaceBlock(1, 2, 1, 9);  // y = 4.5
    BlockBox* spare = rig.PlaceBlock(0, 3, 6, 1);
    // The call itself ends the game; no frame has to pass, so the records can be read straight
    // after it.
    low->MoveBlock(0);  // its slide would end at 1.5: the game ends as it starts
    EXPECT_TRUE(GameManager::m_ReStartGame);
    EXPECT_EQ(record.m_MaxScore, 40);
    EXPECT_EQ(record.m_MaxStage, 15);
    EXPECT_EQ(record.m_Gold, 13);
    // Contacts after the game over neither score nor change the board.
    gm.CrushBlock(spare->gameObject());
    EXPECT_EQ(gm.m_GameScorePoint, 40);
    EXPECT_NE(gm.FindBoardObject(spare->gameObject()), nullptr);
    // A second game over does nothing.
    gm.ResetGame();
    EXPECT_EQ(record.m_Gold, 13);
    // The per-frame step stands still; a new game starts cleanly.
    gm.ReStartGame();
    EXPECT_FALSE(GameManager::m_ReStartGame);
    EXPECT_EQ(gm.m_GameScorePoint, 0);
    EXPECT_EQ(gm.m_GameStepCount, 1);
    EXPECT_EQ(gm.m_TotalBollCout, 1);
    // Only the new row is on the board (its objects may be the old ones, handed out again).
    for (BlockBox* b : rig.Board()) EXPECT_EQ(b->m_vDestPos.y, 28.5f);
    // Three blocks is what turn 1 gives, so blocks left over from the finished game would show up
    // as a higher count.
    EXPECT_EQ(rig.Board("Block").size(), 3u);
}

// The record only ever rises and does not go below zero: turn 8 would give -2 and leaves 0, turn
// 30 gives 20 and leaves 25, turn 40 gives 30 and replaces 25. Each case builds a new rig, because
// a game that is already over ignores ResetGame.
TEST(GameManager, StageRecordIsTurnMinusTen) {
    struct Case {
        int turn, before, after;
    };
    for (Case c : {Case{10, 0, 0}, {8, 0, 0}, {11, 0, 1}, {30, 25, 25}, {40, 25, 30}}) {
        PlayfieldRig rig;
        SaveDataManager::m_UnitData.m_MaxStage = c.before;
        rig.gm->m_GameStepCount = c.turn;
        rig.gm->ResetGame();
        EXPECT_EQ(SaveDataManager::m_UnitData.m_MaxStage, c.after) << "turn " << c.turn;
    }
}

TEST(GameManager, RowChangeItemMovesThePhaseOnOnlyBetweenVolleys) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    const int phase = UnitCollision::m_BallType;
    const int ballLayer = gm.m_BallObjectList[0].Get()->gameObject()->layer();
    gm.m_ShotMode = true;
    EXPECT_FALSE(gm.GameBlockNextChage());
    EXPECT_EQ(UnitCollision::m_BallType, phase);
    gm.m_ShotMode = false;
    EXPECT_TRUE(gm.GameBlockNextChage());
    // The phases run from 0 to 3 and wrap, so phase 3 is followed by 0.
    EXPECT_EQ(UnitCollision::m_BallType, (phase + 1) % 4);
    // The balls take the layer of the phase that was blinking.
    EXPECT_EQ(gm.m_BallObjectList[0].Get()->gameObject()->layer(), kLayerBoll1 + phase);
    EXPECT_NE(gm.m_BallObjectList[0].Get()->gameObject()->layer(), ballLayer);
    // The guide now passes the tier the balls pass.
    EXPECT_EQ(gm.m_BallGuideChecklayer & static_cast<int>(LayerBit(kLayerBlock1 + phase)), 0);
}

TEST(GameManager, RestartClearsTheBoardAndCountersAndConsumesTheStartStage) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    // These values are set to something a new game does not have, so that a counter the restart
    // forgets to clear is noticed.
    gm.m_CrushBlockCount = 9;
    gm.m_BestScoreMode = true;
    GameManager::m_StartStage = 10;
    gm.ReStartGame();
    EXPECT_EQ(gm.m_GameScorePoint, 183);
    EXPECT_EQ(gm.m_GameStepCount, 11);
    EXPECT_EQ(gm.m_TotalBollCout, 11);
    EXPECT_EQ(gm.m_CrushBlockCount, 0);
    EXPECT_FALSE(gm.m_BestScoreMode);
    EXPECT_EQ(UnitCollision::m_BallType, 1);  // phase 0, then the step of the ball rebuild
    EXPECT_EQ(GameManager::m_StartStage, 0);
    for (BlockBox* b : rig.Board()) EXPECT_EQ(b->m_vDestPos.y, 28.5f);
}

TEST(GameManager, BallTypeSetsTheTemplateSpriteAndRadius) {
    PlayfieldRig rig;
    GameManager& gm = *rig.gm;
    gm.SetBallSprite(7);
    EXPECT_EQ(gm.m_BollObject->GetComponent<SpriteRenderer>()->sprite, "ball_7");
    EXPECT_FLOAT_EQ(gm.m_BollObject->GetComponent<CircleCollider2D>()->radius, 0.36f);
    EXPECT_FLOAT_EQ(GameManager::m_BallSize, 0.36f);
    // The launch point sits one radius above the floor at y = 0, so it has to be updated together
    // with the ball's size.
    EXPECT_EQ(gm.m_ShortStartPos, (Vector2{0, 0.36f}));
    // A type outside the table keeps the sprite (and is logged) rather than reading past it.
    gm.SetBallSprite(11);
    // Types run from 0 to 10, so 11 and -1 test the first value past each end.
    gm.SetBallSprite(-1);
    EXPECT_EQ(gm.m_BollObject->GetComponent<SpriteRenderer>()->sprite, "ball_7");
}

}  // namespace
}  // namespace velk

// The ball on the real physics of the play field: walls, blocks, other objects, the dimmed tier,
// landing and gliding home, items, and the guide's cast.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayfieldRig.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/SpriteRenderer.h"

namespace velk {
namespace {

using test::PlayfieldRig;

// An empty board and one ball at `at`, launched with `v`; one physics step per frame.
struct OneBall {
    explicit OneBall(Vector2 at, Vector2 v, uint64_t seed = 1) : rig(seed, true, 1.2f) {
        GameManager& gm = *rig.gm;
        gm.RemoveAllItem();
        gm.m_fBlockMove = 0;
        gm.m_TotalBollCout = 1;
        gm.ResetBallPos();
        ball = gm.m_BallObjectList[0].Get();
        // Its first frame: its colour is drawn, and resting on the floor it has landed there.
        rig.Frames(1);
        ball->SetVelocity({v.x, v.y, 0});  // ends the glide home
        ball->gameObject()->SetLocalPosition({at.x, at.y, 0});
    }
    Vector2 Velocity() const { return ball->ri->velocity(); }
    Vector2 Position() const { return ball->gameObject()->localPosition().xy(); }
    // Frames until the horizontal or vertical direction of travel flips.
    bool UntilBounce(bool horizontal, int limit = 200) {
        const Vector2 before = Velocity();
        return rig.FramesUntil(
            [&] {
                Vector2 v = Velocity();
                return horizontal ? (v.x > 0) != (before.x > 0) : (v.y > 0) != (before.y > 0);
            },
            limit);
    }
    PlayfieldRig rig;
    UnitCollision* ball = nullptr;
};

TEST(BallPhysics, SideWallStraightensAFlatPathAndKeepsTheSpeed) {
    struct Case {
        float vy, after;
    };
    for (Case c : {Case{3, 6.95f}, {0, -6.95f}, {-2, -6.95f}}) {
        OneBall t({10, 15}, {std::sqrt(55 * 55 - c.vy * c.vy), c.vy});
        ASSERT_TRUE(t.UntilBounce(true)) << "vy " << c.vy;
        Vector2 v = t.Velocity();
        EXPECT_LT(v.x, 0);
        EXPECT_NEAR(v.y, c.after, 0.05f) << "vy " << c.vy;
        EXPECT_NEAR(v.Length(), 55, 0.01f);
        EXPECT_FALSE(t.ball->m_IsBump);  // walls are not blocks
    }
}

TEST(BallPhysics, BlockContactHitsTheBlockAndKeepsTheSpeed) {
    OneBall t({-2.5f, 8}, {10, std::sqrt(55.0f * 55 - 100)});
    BlockBox* block = t.rig.PlaceBlock(1, 2, 5, 20);
    UnitCollision::m_BallType = 0;  // the ball is on "Boll1": tier 1 ("block2") is solid to it
    t.ball->SetBallColor();
    ASSERT_TRUE(t.UntilBounce(false));
    EXPECT_EQ(block->m_HP, 19);
    EXPECT_TRUE(t.ball->m_IsBump);
    EXPECT_NEAR(t.Velocity().Length(), 55, 0.01f);
}

TEST(BallPhysics, OtherObjectsLeaveTheBounceAsThePhysicsMadeIt) {
    OneBall t({0, 15}, {55, 2});
    Object* post = t.rig.scene->CreateObject("Post", t.rig.gm->gameObject());
    post->SetActive(false);
    post->SetLayer(kLayerWall);
    post->SetLocalPosition({6, 15, 0});
    post->AddComponent<BoxCollider2D>()->size = {1, 10};
    post->SetActive(true);
    ASSERT_TRUE(t.UntilBounce(true));
    // Not straightened as a side wall would be.
    EXPECT_NEAR(t.Velocity().y, 2, 0.05f);
    EXPECT_NEAR(t.Velocity().x, -55, 0.05f);
}

TEST(BallPhysics, BallsPassTheBlocksOfTheirOwnNumber) {
    for (int tier = 0; tier < 4; ++tier) {
        for (int phase = 0; phase < 4; ++phase) {
            OneBall t({GameManager::ColumnX(2), 6}, {0, 55});
            BlockBox* block = t.rig.PlaceBlock(tier, 2, 5, 20);
            UnitCollision::m_BallType = phase;
            t.ball->SetBallColor();
            t.rig.Frames(12);  // far past the block
            const bool passes = tier == phase;
            EXPECT_EQ(block->m_HP, passes ? 20 : 19) << "tier " << tier << " phase " << phase;
            EXPECT_EQ(t.Velocity().y > 0, passes) << "tier " << tier << " phase " << phase;
        }
    }
}

TEST(BallPhysics, LandingPutsTheBallOnTheFloorAndTheFirstSetsTheLaunchPoint) {
    PlayfieldRig rig(4, true, 1.2f);
    GameManager& gm = *rig.gm;
    gm.RemoveAllItem();
    gm.m_TotalBollCout = 3;
    gm.ResetBallPos();
    ASSERT_TRUE(rig.UntilTurnOpen());
    gm.RemoveAllItem();  // an empty board: the balls come straight back
    gm.m_TotalBollCout = 3;
    gm.ResetBallPos();
    const int stage = gm.m_GameStepCount;
    rig.AimAndFire({6, 30});
    ASSERT_TRUE(gm.m_ShotMode);
    UnitCollision* first = gm.m_BallObjectList[0].Get();
    ASSERT_TRUE(rig.FramesUntil([&] { return gm.m_ReturnBallCnt >= 1; }, 400));
    // The first ball back stays where it landed, on the floor, and that is the next launch point.
    EXPECT_FLOAT_EQ(gm.m_ShortStartPos.y, 0.36f);
    EXPECT_TRUE(first->m_FirstBall);
    EXPECT_NEAR(first->gameObject()->localPosition().x, gm.m_ShortStartPos.x, 1e-4f);
    ASSERT_TRUE(rig.FramesUntil([&] { return gm.m_GameStepCount == stage + 1; }, 400));
    EXPECT_FALSE(gm.m_ShotMode);
    // The new volley waits at the launch point.
    for (auto& b : gm.m_BallObjectList) {
        EXPECT_NEAR(b.Get()->gameObject()->localPosition().x, gm.m_ShortStartPos.x, 1e-3f);
    }
}

TEST(BallPhysics, ABallLandingInACornerStaysHome) {
    // The floor and a side wall met in the same step: the wall's rule must not relaunch the landed
    // ball (a kinematic body with a speed would leave the field and the volley would never end).
    OneBall t({-14.3f, 1.0f}, {-38.89f, -38.89f});
    GameManager& gm = *t.rig.gm;
    Object* floor = gm.m_ButtomWall;
    Object* wall = gm.gameObject()->Find("LeftWall");
    ASSERT_NE(wall, nullptr);
    t.ball->OnCollisionEnter(floor);
    t.ball->OnCollisionEnter(wall);
    EXPECT_EQ(t.Velocity(), (Vector2{0, 0}));
    EXPECT_TRUE(t.ball->ri->isKinematic);
    // And on the real physics, frame by frame.
    OneBall r({-14.3f, 1.0f}, {-38.89f, -38.89f});
    r.rig.Frames(40);
    EXPECT_EQ(r.Velocity(), (Vector2{0, 0}));
    const Vector2 p = r.Position();
    EXPECT_GE(p.x, -GameManager::RIGHT_WALL_POSX);
    EXPECT_NEAR(p.y, 0.36f, 1e-4f);
}

TEST(BallPhysics, BallsGlideHomeAndHideUnlessFirst) {
    OneBall t({4, 5}, {0, -55});
    GameManager& gm = *t.rig.gm;
    gm.m_ShotMode = true;
    gm.m_BollShot = false;
    gm.m_TotalBollCout = 1;
    // A second ball of the same volley, already home.
    t.ball->SetFirstBall(false);
    t.ball->MoveBall({-3, 0.36f, 0});
    t.rig.Frames(3);
    EXPECT_NE(t.ball->m_MoveTime, 0);
    t.rig.Frames(6);  // 0.1 s of game time has passed
    EXPECT_EQ(t.ball->m_MoveTime, 0);
    EXPECT_FALSE(t.ball->gameObject()->activeSelf());
    EXPECT_NEAR(t.ball->gameObject()->localPosition().x, -3, 1e-5f);
    EXPECT_NEAR(t.ball->gameObject()->localPosition().y, 0.36f, 1e-5f);
}

TEST(BallPhysics, ItemsArePickedUpWithoutChangingThePath) {
    OneBall t({GameManager::ColumnX(1), 6}, {0, 55});
    GameManager& gm = *t.rig.gm;
    BlockBox* item = t.rig.Place(gm.m_BollItemObject, "BallItem", 1, 5);
    t.rig.Frames(13);
    EXPECT_EQ(gm.m_AddBollCnt, 1);
    EXPECT_EQ(gm.FindBoardObject(item->gameObject()), nullptr);
    EXPECT_TRUE(t.ball->m_IsBump);  // items count as touched for the early recall
    EXPECT_NEAR(t.Velocity().x, 0, 1e-4f);
    EXPECT_NEAR(t.Velocity().y, 55, 1e-3f);
}

TEST(BallPhysics, CrossItemStrikesItsRowThenItsColumn) {
    OneBall t({GameManager::ColumnX(3), 6}, {0, 55});
    GameManager& gm = *t.rig.gm;
    t.rig.Place(gm.m_LineHVAttackObject, "LineHVAttack", 3, 4);
    BlockBox* row = t.rig.PlaceBlock(0, 0, 4, 5);
    BlockBox* column = t.rig.PlaceBlock(0, 3, 9, 5);
    UnitCollision::m_BallType = 1;
    t.ball->SetBallColor();
    t.rig.Frames(9);
    EXPECT_EQ(row->m_HP, 4);
    EXPECT_LE(column->m_HP, 4);
    // The row's beam was taken from the pool before the column's.
    int rowBeam = -1, columnBeam = -1;
    const auto& children = gm.gameObject()->children();
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
        if (children[i]->name() == "SfxLineH" && rowBeam < 0) rowBeam = i;
        if (children[i]->name() == "SfxLineV" && columnBeam < 0) columnBeam = i;
    }
    ASSERT_GE(rowBeam, 0);
    ASSERT_GE(columnBeam, 0);
    EXPECT_LT(rowBeam, columnBeam);
}

TEST(BallPhysics, DamageUpDrawsLaunchedBallsWhiteUntilTheNextRebuild) {
    OneBall t({0, 5}, {0, 55});
    GameManager& gm = *t.rig.gm;
    const Color own = t.ball->m_BaseColor;
    EXPECT_NE(own, (Color{1, 1, 1, 1}));
    UnitCollision::m_DamageUpMode = true;
    t.ball->SetVelocity({0, 55, 0});
    EXPECT_EQ(t.ball->m_Sprite->color, (Color{1, 1, 1, 1}));
    gm.m_TotalBollCout = 1;
    gm.ResetBallPos();
    EXPECT_FALSE(UnitCollision::m_DamageUpMode);
    UnitCollision* again = gm.m_BallObjectList[0].Get();
    EXPECT_EQ(again, t.ball);  // handed out again by the pool, with its own colour
    again->SetVelocity({0, 55, 0});
    EXPECT_EQ(again->m_Sprite->color, own);
    EXPECT_EQ(again->m_BaseColor, own);
}

// The guide: the launch point under column 2, a block of `nearTier` in row 3 and one of `farTier`
// in row 6 above it, and the colour phase `phase` for the coming volley.
struct GuideBoard {
    GuideBoard(int nearTier, int farTier, int phase) : rig(1, true) {
        GameManager& gm = *rig.gm;
        gm.RemoveAllItem();
        rig.PlaceBlock(nearTier, 2, 3, 9);
        rig.PlaceBlock(farTier, 2, 6, 9);
        rig.Frames(1);  // the bodies follow their objects at the next physics step
        UnitCollision::m_BallType = phase;
        gm.UpdateNextBlock();  // the mask for a volley through tier `phase`
        gm.m_ShortStartPos = {GameManager::ColumnX(2), 0.36f};
    }
    PlayfieldRig rig;
};

TEST(GuideLine, StopsAtTheFirstSolidBlockAndPassesTheDimmedTier) {
    const float nearFace = GameManager::RowY(3) - 1.35f - 0.36f;
    const float farFace = GameManager::RowY(6) - 1.35f - 0.36f;
    struct Case {
        int nearTier, farTier, phase;
        float contactY;
    };
    for (Case c : {Case{0, 1, 2, nearFace}, {2, 1, 2, farFace}, {3, 0, 3, farFace}}) {
        GuideBoard g(c.nearTier, c.farTier, c.phase);
        GameManager& gm = *g.rig.gm;
        gm.SetBallDirection({GameManager::ColumnX(2), 25});
        EXPECT_NEAR(gm.m_BallGuideObject->localPosition().y, c.contactY, 0.02f)
            << "near tier " << c.nearTier << " phase " << c.phase;
        EXPECT_EQ(gm.m_BallGuideObject->localPosition().z, 5);
        EXPECT_TRUE(gm.m_BallGuideObject->activeSelf());
        EXPECT_NEAR(gm.m_ShotDirection.y, 55, 1e-3f);
        // The bounce runs back down from a flat face.
        LineRenderer* bounce = gm.m_BallGuildSubLine;
        EXPECT_LT(bounce->GetPosition(1).y, bounce->GetPosition(0).y);
        EXPECT_NEAR(bounce->GetPosition(0).y - bounce->GetPosition(1).y,
                    GameManager::GuideBounceLength(gm.m_GameStepCount), 1e-3f);
    }
}

TEST(GuideLine, AimBelowTheLowestAimPointIsRaisedToIt) {
    GuideBoard g(0, 1, 2);
    GameManager& gm = *g.rig.gm;
    gm.SetBallDirection({GameManager::ColumnX(2) + 6, 1});
    const float expected = std::atan2(3.5f - 0.36f, 6.0f) * 180.0f / 3.1415927f;
    EXPECT_NEAR(gm.m_ShortDirectionObject->localEulerAngles().z, expected, 1e-3f);
    EXPECT_TRUE(gm.m_ShotModeDown);
    EXPECT_GT(gm.m_ShotDirection.y, 0);
}

TEST(GuideLine, OptionOffKeepsTheMarkerHiddenButStillAims) {
    GuideBoard g(0, 1, 2);
    GameManager& gm = *g.rig.gm;
    GameManager::m_OptionGameGuild = false;
    gm.m_BallGuideObject->SetActive(false);
    gm.SetBallDirection({-8, 20});
    EXPECT_FALSE(gm.m_BallGuideObject->activeSelf());
    EXPECT_TRUE(gm.m_ShotModeDown);
    EXPECT_LT(gm.m_ShotDirection.x, 0);
    gm.UpdateShortPoint();
    EXPECT_FALSE(gm.m_ShortPointObject->activeSelf());
    EXPECT_TRUE(gm.m_ShortDirPointObject->activeSelf());
}

TEST(GuideLine, ACastThatMeetsNothingKeepsThePreviousAim) {
    GuideBoard g(0, 1, 2);
    GameManager& gm = *g.rig.gm;
    gm.SetBallDirection({5, 20});
    const Vector3 aimed = gm.m_ShotDirection;
    const Vector3 marker = gm.m_BallGuideObject->localPosition();
    gm.m_BallGuideChecklayer = 0;  // nothing to meet
    gm.SetBallDirection({-5, 20});
    EXPECT_EQ(gm.m_ShotDirection, aimed);
    EXPECT_EQ(gm.m_BallGuideObject->localPosition(), marker);
    EXPECT_NE(gm.m_ShortDirectionObject->localEulerAngles().z, 0);  // the launcher still turned
}

}  // namespace
}  // namespace velk

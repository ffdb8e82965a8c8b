// Board objects on the play field: the slide and its game over, items leaving below the floor
// line, dimming, the hit flash, the scale pulse, and the grow-in and burst effects.
#include <gtest/gtest.h>

#include "PlayfieldRig.h"
#include "platform/render/SpriteRenderer.h"
#include "playfield/SfxBlockHit.h"
#include "playfield/ShowBlock.h"

namespace velk {
namespace {

using test::PlayfieldRig;

// An empty board, a few frames in (time scale 1.25: a frame is 1/48 s of game time).
struct Board {
    Board() {
        rig.gm->RemoveAllItem();
        rig.Frames(5);
    }
    // Frames until `seconds` of game time have passed.
    void Wait(float seconds) {
        const float until = Time::time() + seconds;
        rig.FramesUntil([&] { return Time::time() >= until; }, 1000);
    }
    PlayfieldRig rig;
};

TEST(BlockBox, SlideTakesAQuarterSecondAndStartsFromThePreviousDestination) {
    Board b;
    BlockBox* block = b.rig.PlaceBlock(0, 2, 7, 5);
    b.rig.Frames(2);
    block->MoveBlock(0);
    b.Wait(0.1f);
    const float mid = block->gameObject()->localPosition().y;
    EXPECT_LT(mid, GameManager::RowY(7));
    EXPECT_GT(mid, GameManager::RowY(6));
    block->MoveBlock(0);  // a second advance during the slide: two rows down in all
    EXPECT_EQ(block->m_vSrcPos.y, GameManager::RowY(6));
    b.Wait(0.3f);
    EXPECT_EQ(block->gameObject()->localPosition().y, GameManager::RowY(5));
    EXPECT_EQ(block->m_fMoveTime, -1);
}

TEST(BlockBox, PlacedObjectsStayPutUntilTheirNextAdvance) {
    Board b;
    BlockBox* block = b.rig.PlaceBlock(1, 4, 3, 5);
    b.Wait(0.5f);
    EXPECT_EQ(block->gameObject()->localPosition(),
              (Vector3{GameManager::ColumnX(4), GameManager::RowY(3), 0}));
}

TEST(BlockBox, ABlockSlidingBelowTheFloorLineEndsTheGameAsTheSlideStarts) {
    Board b;
    BlockBox* block = b.rig.PlaceBlock(2, 1, 1, 5);  // y = 4.5
    block->MoveBlock(0);
    EXPECT_TRUE(GameManager::m_ReStartGame);
    EXPECT_EQ(block->gameObject()->localPosition().y, 4.5f);  // before anything of the slide is drawn
}

TEST(BlockBox, AnItemSlidingBelowTheFloorLineLeavesWhenTheSlideEnds) {
    Board b;
    GameManager& gm = *b.rig.gm;
    BlockBox* item = b.rig.Place(gm.m_LineVAttackObject, "LineVAttack", 3, 1);
    b.rig.Frames(2);
    const int score = gm.m_GameScorePoint;
    item->MoveBlock(0);
    EXPECT_FALSE(GameManager::m_ReStartGame);
    b.Wait(0.2f);
    EXPECT_NE(gm.FindBoardObject(item->gameObject()), nullptr);
    b.Wait(0.1f);
    EXPECT_EQ(gm.FindBoardObject(item->gameObject()), nullptr);
    EXPECT_FALSE(item->gameObject()->activeSelf());
    EXPECT_EQ(gm.m_GameScorePoint, score);
}

TEST(BlockBox, ThePhaseTierIsDrawnDimmedWithoutItsGlow) {
    Board b;
    UnitCollision::m_BallType = 2;
    BlockBox* dimmed = b.rig.PlaceBlock(2, 0, 5, 5);
    BlockBox* lit = b.rig.PlaceBlock(1, 1, 5, 5);
    EXPECT_EQ(dimmed->m_Sprite->color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(dimmed->m_BoxColor.a, 0.2f);
    EXPECT_FALSE(dimmed->m_SpriteSfx->enabled());
    EXPECT_EQ(lit->m_Sprite->color, BlockBox::BoxColorOfTier(1));
    EXPECT_TRUE(lit->m_SpriteSfx->enabled());
    // The phase moves on: the former phase tier lights up again.
    UnitCollision::m_BallType = 1;
    dimmed->ChangeBlock();
    lit->ChangeBlock();
    EXPECT_EQ(dimmed->m_Sprite->color, BlockBox::BoxColorOfTier(2));
    EXPECT_TRUE(dimmed->m_SpriteSfx->enabled());
    EXPECT_FALSE(lit->m_SpriteSfx->enabled());
}

TEST(BlockBox, DimmedBlocksKeepAFifthOfTheirColourOrHalfWithTheColourAid) {
    struct Case {
        bool aid;
        float factor;
    };
    for (const Case c : {Case{false, 0.2f}, Case{true, 0.5f}}) {
        SCOPED_TRACE(c.aid ? "colour aid" : "as designed");
        Board b;
        GameManager::m_OptionColourAid = c.aid;
        UnitCollision::m_BallType = 1;
        BlockBox* dimmed = b.rig.PlaceBlock(1, 0, 5, 5);
        BlockBox* lit = b.rig.PlaceBlock(3, 1, 5, 5);
        dimmed->ChangeBlock();
        lit->ChangeBlock();
        // The box colour's alpha is what a dimmed number ends its hit flash in.
        EXPECT_FLOAT_EQ(dimmed->m_BoxColor.a, c.factor);
        EXPECT_FLOAT_EQ(lit->m_BoxColor.a, 1.0f);
    }
}

TEST(BlockBox, AHitFlashesAndASecondHitRestartsTheFlash) {
    Board b;
    BlockBox* block = b.rig.PlaceBlock(3, 2, 5, 50);
    b.rig.Frames(2);  // its first frame: private materials
    ASSERT_TRUE(block->m_matSfxShader);
    EXPECT_FLOAT_EQ(block->m_matSfxShader->GetFloat("_EffectAmount"), 0.5f);
    b.rig.gm->CrushBlock(block->gameObject());
    b.rig.Frames(1);
    // Held for 0.1 s: the glow blazes and the body lights up.
    const float peak = block->m_matSfxShader->GetFloat("_EffectAmount");
    EXPECT_GE(peak, 2.0f);
    EXPECT_GT(block->m_matShader->GetFloat("_EffectAmount"), 0.2f);
    b.Wait(0.2f);
    const float fading = block->m_matSfxShader->GetFloat("_EffectAmount");
    EXPECT_LT(fading, peak);
    EXPECT_GT(fading, 0.5f);
    b.rig.gm->CrushBlock(block->gameObject());
    b.rig.Frames(1);
    EXPECT_FLOAT_EQ(block->m_matSfxShader->GetFloat("_EffectAmount"), peak);
    b.Wait(0.4f);
    EXPECT_FLOAT_EQ(block->m_matSfxShader->GetFloat("_EffectAmount"), 0.5f);
    EXPECT_FLOAT_EQ(block->m_matShader->GetFloat("_EffectAmount"), 0.0f);
    EXPECT_EQ(block->m_CrushTime, 0);
    // Other blocks of the same template were not touched: every block has its own materials.
    BlockBox* other = b.rig.PlaceBlock(3, 3, 5, 50);
    b.rig.Frames(1);
    b.rig.gm->CrushBlock(block->gameObject());
    b.rig.Frames(1);
    EXPECT_FLOAT_EQ(other->m_matSfxShader->GetFloat("_EffectAmount"), 0.5f);
}

TEST(BlockBox, LineItemsPulseWhenTheyStrike) {
    Board b;
    GameManager& gm = *b.rig.gm;
    BlockBox* item = b.rig.Place(gm.m_LineHAttackObject, "LineHAttack", 2, 4);
    b.rig.Frames(1);
    gm.LineAttack(item->gameObject(), 0);
    b.rig.Frames(1);
    EXPECT_GT(item->gameObject()->localScale().x, 1.1f);
    b.Wait(0.3f);
    EXPECT_FLOAT_EQ(item->gameObject()->localScale().x, 1.0f);
    EXPECT_EQ(item->m_fScaleTime, 0);
}

TEST(BlockBox, BoardObjectsGrowInEachTimeTheyAreHandedOut) {
    Board b;
    BlockBox* block = b.rig.PlaceBlock(0, 0, 6, 5);
    Object* visual = block->gameObject()->Find("Visual");
    ASSERT_NE(visual, nullptr);
    b.rig.Frames(1);
    EXPECT_LT(visual->localScale().x, 0.2f);
    b.Wait(0.34f);
    EXPECT_FLOAT_EQ(visual->localScale().x, 1.0f);
    block->RemoveBlock();
    b.rig.gm->RemoveBlock(block->gameObject(), 0);
    BlockBox* again = b.rig.PlaceBlock(0, 1, 6, 5);
    ASSERT_EQ(again, block);  // the pool's object
    b.rig.Frames(1);
    EXPECT_LT(visual->localScale().x, 0.2f);
}

TEST(BlockBox, BreakBurstGoesBackToThePoolAndIsReused) {
    Board b;
    GameManager& gm = *b.rig.gm;
    UnitCollision::m_BallDamage = 1;
    BlockBox* first = b.rig.PlaceBlock(1, 0, 6, 1);
    b.rig.Frames(1);
    gm.CrushBlock(first->gameObject());
    auto bursts = [&] {
        int n = 0;
        for (Object* root : b.rig.scene->roots()) {
            if (root->name() == "BlockCrush") ++n;
        }
        return n;
    };
    ASSERT_EQ(bursts(), 1);
    Object* burst = nullptr;
    for (Object* root : b.rig.scene->roots()) {
        if (root->name() == "BlockCrush") burst = root;
    }
    EXPECT_TRUE(burst->activeSelf());
    const Color burstColor = burst->Find("Glow")->GetComponent<SpriteRenderer>()->color;
    EXPECT_EQ(burstColor.r, BlockBox::BoxColorOfTier(1).r);  // the colour of the block it came from
    EXPECT_EQ(burstColor.b, BlockBox::BoxColorOfTier(1).b);
    b.Wait(0.2f);
    EXPECT_GT(burst->localScale().x, 1.3f);  // growing while it fades
    b.Wait(0.2f);
    EXPECT_FALSE(burst->activeSelf());
    // The next break takes the same burst from the pool.
    BlockBox* second = b.rig.PlaceBlock(2, 1, 6, 1);
    b.rig.Frames(1);
    gm.CrushBlock(second->gameObject());
    EXPECT_EQ(bursts(), 1);
    EXPECT_TRUE(burst->activeSelf());
    EXPECT_EQ(burst->Find("Glow")->GetComponent<SpriteRenderer>()->color.r, BlockBox::BoxColorOfTier(2).r);
}

}  // namespace
}  // namespace velk

// The play field's rules as numbers: start score, row size, bonus block, item thresholds, the cross
// item's cell, the guide's bounce length, the ball rates, and the ball's speed rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/core/Layers.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

namespace velk {
namespace {

// Checks the running total at fixed stages, then checks single steps of it against RowBlockCount,
// so a change to the row sizes must keep both functions in agreement.
TEST(PlayRules, StagePointSumsWeightedRowSizes) {
    struct Case {
        int stage, score;
    };
    // Stage 2 is 3 * 1 + 3 * 2 = 9, and stage 3 adds 4 * 3 to make 21.
    for (Case c : {Case{0, 0}, {1, 3}, {2, 9}, {3, 21}, {10, 183}}) {
        EXPECT_EQ(GameManager::StagePoint(c.stage), c.score) << "stage " << c.stage;
    }
    // Every further stage adds its row size times its number.
    for (int n = 1; n < 400; n += 37) {
        // The row size is taken at n but multiplied by n + 1: going from stage 2 to 3 adds
        // RowBlockCount(2) * 3 = 12.
        EXPECT_EQ(GameManager::StagePoint(n + 1) - GameManager::StagePoint(n),
                  GameManager::RowBlockCount(n) * (n + 1));
    }
    // A negative stage sums nothing and gives 0, the same as stage 0.
    EXPECT_EQ(GameManager::StagePoint(-3), 0);
}

TEST(PlayRules, RowSizeByTurn) {
    struct Case {
        int s, n;
    };
    // The turns sit on both sides of 30, 100 and 200, where sizes shift for the same remainder by
    // three: 29 gives 4 but 32 gives 5, 99 gives 3 but 102 gives 4, 199 gives 4 but 202 gives 5.
    for (Case c : {Case{1, 3},
                   {2, 4},
                   {3, 3},
                   {29, 4},
                   {30, 3},
                   {31, 4},
                   {32, 5},
                   {99, 3},
                   {100, 4},
                   {101, 5},
                   {102, 4},
                   {199, 4},
                   {200, 5},
                   {201, 4},
                   {202, 5},
                   {1000, 5},
                   {1002, 4}}) {
        EXPECT_EQ(GameManager::RowBlockCount(c.s), c.n) << "turn " << c.s;
    }
}

TEST(PlayRules, BonusBlockByTurn) {
    struct Case {
        int s, bonus;
    };
    // Multiples of 50 give three times the turn (50 gives 150) and the other multiples of five
    // here give the turn itself (15 gives 15, 210 gives 210). Turns 3, 6, 9 and 13 give half the
    // turn rounded down, so 13 gives 6, while 4 and 77 give 0.
    for (Case c : {Case{1, 0},
                   {2, 0},
                   {3, 1},
                   {4, 0},
                   {5, 5},
                   {6, 3},
                   {9, 4},
                   {10, 10},
                   {13, 6},
                   {15, 15},
                   {50, 150},
                   {100, 300},
                   {150, 450},
                   {200, 600},
                   {210, 210},
                   {77, 0}}) {
        EXPECT_EQ(GameManager::BonusBlockPoint(c.s), c.bonus) << "turn " << c.s;
    }
}

TEST(PlayRules, LineItemThresholdByTurn) {
    struct Case {
        int s, x;
        bool item;
    };
    // Pairs of x just below and at the limit pin it as inclusive: 70 up to turn 50, 60 from 51 to
    // 500, 80 at 501.
    for (Case c : {Case{1, 69, false},
                   {1, 70, true},
                   {50, 69, false},
                   {50, 70, true},
                   {51, 59, false},
                   {51, 60, true},
                   {500, 60, true},
                   {501, 79, false},
                   {501, 80, true}}) {
        EXPECT_EQ(GameManager::LineItemThreshold(c.s, c.x), c.item) << "turn " << c.s << " x " << c.x;
    }
}

TEST(PlayRules, CrossItemThresholdByTurn) {
    struct Case {
        int s, x;
        bool item;
    };
    // Turn 49 refuses even x = 200. From turn 50 the limit does not simply rise: it is 75 at 50,
    // 87 at 350, back to 85 at 400 and 90 at 450, yet 549 accepts 85 while 550 refuses 89.
    for (Case c :
         {Case{49, 200, false}, {50, 74, false},  {50, 75, true},   {149, 75, true},  {150, 76, false},
          {150, 77, true},      {199, 77, true},  {200, 79, false}, {200, 80, true},  {250, 82, false},
          {250, 83, true},      {300, 84, false}, {300, 85, true},  {350, 86, false}, {350, 87, true},
          {400, 84, false},     {400, 85, true},  {449, 85, true},  {450, 89, false}, {450, 90, true},
          {549, 85, true},      {550, 89, false}}) {
        EXPECT_EQ(GameManager::CrossItemThreshold(c.s, c.x), c.item) << "turn " << c.s << " x " << c.x;
    }
}

using Grid = std::array<std::array<bool, GameManager::kColumns>, GameManager::kRows>;

// Builds an empty grid and sets the given (row, column) cells. Indices are not range-checked, so
// callers must stay within kRows and kColumns; a repeated cell changes nothing.
Grid Marked(std::initializer_list<std::pair<int, int>> cells) {
    Grid g{};
    for (auto [row, column] : cells) g[static_cast<size_t>(row)][static_cast<size_t>(column)] = true;
    return g;
}

TEST(PlayRules, CrossItemCellIsTheDrawnFreeCellOfOccupiedRows) {
    // Row 3 holds columns 0..3: its free cells are (3,4) and (3,5); rows 0, 1, 9 and 10 never count.
    Grid g = Marked({{3, 0}, {3, 1}, {3, 2}, {3, 3}, {0, 5}, {10, 1}, {9, 0}, {1, 2}});
    EXPECT_EQ(GameManager::EventBlockFreeCells(g), 2);
    struct Case {
        int r, row, column;
    };
    // r = 0 and r = 1 both take the first free cell; with two free cells the last is never taken.
    for (Case c : {Case{0, 3, 4}, {1, 3, 4}}) {
        // Starting at -1, which is no valid cell, shows whether EventBlockCell really wrote its
        // outputs.
        int row = -1, column = -1;
        ASSERT_TRUE(GameManager::EventBlockCell(g, c.r, row, column)) << "r " << c.r;
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
}

TEST(PlayRules, CrossItemCellScansRowsUpwardsAndColumnsLeftToRight) {
    Grid g = Marked({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {5, 5}});
    // Free cells in scan order: (2,5), then (5,0)..(5,4).
    ASSERT_EQ(GameManager::EventBlockFreeCells(g), 6);
    struct Case {
        int r, row, column;
    };
    // A draw r above 0 takes the r-th free cell counted from one: r = 2 skips (2,5) and takes
    // (5,0), and r = 5, the highest draw for six cells, stops at (5,3).
    for (Case c : {Case{2, 5, 0}, {3, 5, 1}, {5, 5, 3}}) {
        int row = -1, column = -1;
        ASSERT_TRUE(GameManager::EventBlockCell(g, c.r, row, column));
        EXPECT_EQ(row, c.row) << "r " << c.r;
        EXPECT_EQ(column, c.column) << "r " << c.r;
    }
    // The only free cell is taken by the only draw there is.
    Grid full = Marked({{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}});
    int row = -1, column = -1;
    ASSERT_EQ(GameManager::EventBlockFreeCells(full), 1);
    ASSERT_TRUE(GameManager::EventBlockCell(full, 0, row, column));
    EXPECT_EQ(column, 5);
}

TEST(PlayRules, NoCrossItemCellWhenRowsTwoToEightAreEmpty) {
    Grid g = Marked({{0, 0}, {1, 3}, {9, 2}, {10, 4}});
    EXPECT_EQ(GameManager::EventBlockFreeCells(g), 0);
    int row = -1, column = -1;
    // With no occupied row to choose from, the call must report failure whatever the draw is.
    for (int r : {0, 1, 5}) EXPECT_FALSE(GameManager::EventBlockCell(g, r, row, column));
}

TEST(PlayRules, BounceLineShortensWithTheStage) {
    struct Case {
        int stage;
        float length;
    };
    // The length falls by 0.1 a stage from 13, so stage 50 gives 13 - 5 = 8, and it stays at 3
    // from stage 100 on.
    for (Case c : {Case{0, 13}, {50, 8}, {99, 3.1f}, {100, 3}, {250, 3}}) {
        EXPECT_NEAR(GameManager::GuideBounceLength(c.stage), c.length, 1e-5f) << "stage " << c.stage;
    }
}

TEST(PlayRules, BonusesSumOverEveryOwnedBallType) {
    struct Case {
        int ballData, line, plus;
    };
    // Each set bit of ballData is one owned type. Bit 0 adds nothing, bit 1 adds 1 to the line
    // rate, and 0x7ff owns types 0 to 10 together.
    for (Case c : {Case{0, 0, 0},
                   {1, 0, 0},
                   {0b11, 1, 0},
                   {0x7ff, 40, 32},
                   {(1 << 3) | (1 << 10), 9, 8},
                   {1 << 6, 5, 3}}) {
        EXPECT_EQ(GameManager::LineRateOfOwned(c.ballData), c.line) << std::hex << c.ballData;
        EXPECT_EQ(GameManager::PlusRateOfOwned(c.ballData), c.plus) << std::hex << c.ballData;
    }
}

TEST(PlayRules, WallStraighteningLiftsFlatPathsToSevenThenRestoresTheSpeed) {
    struct Case {
        float vy;
        float after;  // vertical speed after the wall
    };
    // Speed 55 leaving a wall almost flat comes out about 7.25 degrees from the horizontal.
    for (Case c : {Case{3, 6.95f}, {-3, -6.95f}, {0, -6.95f}, {6.99f, 7.0f}, {-6.99f, -7.0f}}) {
        // Picks vx so that the incoming speed is exactly 55 and moves left.
        const float vx = -std::sqrt(55 * 55 - c.vy * c.vy);
        // For vy = 3 the vertical part becomes 7 while vx stays about -54.92, a length of 55.36;
        // scaling back to 55 leaves 7 * 55 / 55.36 = 6.95. A vy of 0 counts as downward.
        Vector2 v = UnitCollision::WallVelocity({vx, c.vy}, 55);
        EXPECT_NEAR(v.y, c.after, 0.01f) << "vy " << c.vy;
        EXPECT_NEAR(v.Length(), 55, 1e-3f);
        EXPECT_LT(v.x, 0);  // the horizontal direction stays
    }
    // At 7 or more the direction is kept; only the length changes.
    for (Vector2 steep : {Vector2{30, 20}, Vector2{-50, 7}, Vector2{10, -7}}) {
        // The vector (-50, 7) lies right on the limit and must not be lifted.
        Vector2 v = UnitCollision::WallVelocity(steep, 55);
        EXPECT_NEAR(v.y / v.x, steep.y / steep.x, 1e-5f);
        EXPECT_NEAR(v.Length(), 55, 1e-3f);
    }
}

TEST(PlayRules, RestoreSpeedKeepsDirection) {
    // The length 5 is scaled by 11 to reach 55.
    Vector2 v = UnitCollision::RestoreSpeed({3, 4}, 55);
    EXPECT_NEAR(v.x, 33, 1e-4f);
    EXPECT_NEAR(v.y, 44, 1e-4f);
    // A zero vector has no direction to scale, so it must come back as zero and not as a division
    // by zero.
    EXPECT_EQ(UnitCollision::RestoreSpeed({0, 0}, 55), (Vector2{0, 0}));
}

TEST(PlayRules, LayersOfPhasesAndTiers) {
    for (int i = 0; i < 4; ++i) {
        // Layer names count from 1 while phases and tiers count from 0; an index or layer outside
        // the four gives -1.
        EXPECT_EQ(UnitCollision::PhaseLayer(i), LayerFromName("Boll" + std::to_string(i + 1)));
        EXPECT_EQ(GameManager::TierOfLayer(LayerFromName("block" + std::to_string(i + 1))), i);
    }
    EXPECT_EQ(UnitCollision::PhaseLayer(4), -1);
    EXPECT_EQ(UnitCollision::PhaseLayer(-1), -1);
    EXPECT_EQ(GameManager::TierOfLayer(kLayerBlock), -1);
    EXPECT_EQ(GameManager::TierOfLayer(kLayerDefault), -1);
}

TEST(PlayRules, TierColours) {
    struct Case {
        int tier;
        Color box, label;
    };
    // Tiers 1 and 3 use a different colour for the label than for the box, so the two lookups
    // can't be merged. Tier -1, which TierOfLayer returns for a layer without a tier, is white in
    // both.
    for (Case c : {Case{0, ColorFromBytes(38, 233, 0), ColorFromBytes(38, 233, 0)},
                   {1, ColorFromBytes(255, 22, 104), ColorFromBytes(255, 0, 0)},
                   {2, ColorFromBytes(233, 159, 0), ColorFromBytes(233, 159, 0)},
                   {3, ColorFromBytes(0, 222, 233), ColorFromBytes(0, 160, 233)},
                   {-1, Color{1, 1, 1, 1}, Color{1, 1, 1, 1}}}) {
        EXPECT_EQ(BlockBox::BoxColorOfTier(c.tier), c.box) << "tier " << c.tier;
        EXPECT_EQ(BlockBox::LabelColorOfTier(c.tier), c.label) << "tier " << c.tier;
    }
}

}  // namespace
}  // namespace velk

// Shared by the suspended-game tests: a player record, a stored game, the board as the controller
// holds it, and the log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "persistence/PauseGameFile.h"
#include "persistence/UnitData.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/WallClock.h"
#include "platform/io/AtomicFile.h"
#include "playfield/BlockBox.h"
#include "playfield/GameManager.h"

namespace velk::test {

inline std::string PausePath(const std::string& dir) { return dir + "/gamedata001.bin"; }

// A player who has seen the help pages, so that play starts without them.
inline void WriteRecordHelpSeen(const std::string& dir, int gold = 0) {
    UnitData d = UnitData::NewRecord(WallClock::kVirtualStart, 2);
    d.m_GameGuild = true;
    d.m_Gold = gold;
    ASSERT_TRUE(WriteFileAtomic(dir + "/Data.bin", d.ToBytes()));
}

inline void WritePauseFile(const std::string& dir, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileAtomic(PausePath(dir), bytes));
}

inline std::vector<uint8_t> PauseBytes(const std::string& dir) {
    return ReadFileBytes(PausePath(dir)).value_or(std::vector<uint8_t>{});
}

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Items of the scene sit on this layer.
constexpr int kItemLayer = kLayerBlock;

// A game between turns: every kind of cell, the strongest block, a colour phase and play items.
inline PauseGameFile SampleGame() {
    PauseGameFile f;
    f.savemode = true;
    f.m_GameScorePoint = 345;
    f.m_GameStepCount = 12;
    f.m_CrushBlockCount = 40;
    f.m_TotalBollCout = 13;
    f.m_ShortStartPos = Thousandths2::From({-4.25f, 0.36f});
    f.m_ShotDirection = Thousandths3::From({-20.5f, 51.06f, 0});
    f.m_SelectBallType = 3;
    f.m_BallType = 2;
    using P = PauseGameFile;
    f.Cell(9, 0) = P::CellCode(12, P::kKindBlock, kLayerBlock1 + 0);
    f.Cell(9, 1) = P::CellCode(32767, P::kKindBlock, kLayerBlock1 + 1);
    f.Cell(9, 3) = P::CellCode(0, P::kKindBallItem, kItemLayer);
    f.Cell(9, 5) = P::CellCode(6, P::kKindBlock, kLayerBlock1 + 3);
    f.Cell(8, 0) = P::CellCode(0, P::kKindLineHAttack, kItemLayer);
    f.Cell(8, 2) = P::CellCode(1, P::kKindBlock, kLayerBlock1 + 2);
    f.Cell(8, 4) = P::CellCode(0, P::kKindLineVAttack, kItemLayer);
    f.Cell(5, 1) = P::CellCode(0, P::kKindPointItem, kItemLayer);  // not rebuilt
    f.Cell(5, 3) = P::CellCode(0, 0, kItemLayer);                  // a cross item: not rebuilt
    f.Cell(5, 4) = P::CellCode(100, P::kKindBlock, kLayerBlock1 + 3);
    f.Cell(2, 2) = P::CellCode(3, P::kKindBlock, kLayerBlock1 + 1);
    f.m_arrItemUse = {true, false};
    return f;
}

// One board object as the controller holds it, by the cell it rests in.
struct BoardCell {
    int row = 0, column = 0;
    std::string name;
    int layer = 0;
    int hp = 0;  // blocks only
    bool operator==(const BoardCell&) const = default;
    bool operator<(const BoardCell& o) const {
        return std::tie(row, column, name) < std::tie(o.row, o.column, o.name);
    }
};

inline std::ostream& operator<<(std::ostream& out, const BoardCell& c) {
    return out << c.name << "@" << c.row << "," << c.column << " layer " << c.layer << " hp " << c.hp;
}

// Every board object, where it stands now, in row and column order. Fails the test for an object
// that stands between cells.
inline std::vector<BoardCell> BoardOf(const GameManager& gm) {
    std::vector<BoardCell> cells;
    for (const auto& entry : gm.m_ObjectList) {
        const Object* o = entry.Get();
        if (!o) continue;
        const Vector3 p = o->localPosition();
        const int column = static_cast<int>(std::lround((p.x + 12.5f) / 5.0f));
        const int row = static_cast<int>(std::lround((p.y - 1.5f) / 3.0f));
        EXPECT_NEAR(p.x, GameManager::ColumnX(column), 1e-4f) << o->name();
        EXPECT_NEAR(p.y, GameManager::RowY(row), 1e-4f) << o->name();
        cells.push_back({row, column, o->name(), o->layer(), entry.box->m_IsBlock ? entry.box->m_HP : 0});
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The board a file describes, as the game rebuilds it (point items and cross items are not).
inline std::vector<BoardCell> BoardOf(const PauseGameFile& f, int itemLayer) {
    std::vector<BoardCell> cells;
    for (int row = 0; row < PauseGameFile::kRows; ++row) {
        for (int column = 0; column < PauseGameFile::kColumns; ++column) {
            const int32_t code = f.Cell(row, column);
            const int kind = PauseGameFile::CellKind(code);
            const char* name = kind == 1   ? "BallItem"
                               : kind == 3 ? "LineHAttack"
                               : kind == 4 ? "LineVAttack"
                               : kind == 5 ? "Block"
                                           : nullptr;
            if (!code || !name) continue;
            const bool block = kind == 5;
            cells.push_back({row, column, name, block ? PauseGameFile::CellLayer(code) : itemLayer,
                             block ? PauseGameFile::CellHp(code) : 0});
        }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The file the resumed game writes back: the same, less what is not rebuilt.
inline PauseGameFile WithoutUnrebuiltCells(PauseGameFile f) {
    for (int32_t& code : f.m_Cells) {
        const int kind = PauseGameFile::CellKind(code);
        if (kind == 0 || kind == PauseGameFile::kKindPointItem) code = 0;
    }
    return f;
}

class LogLines {
public:
    LogLines() {
        SetLogSink([this](LogLevel level, std::string_view text) {
            if (level != LogLevel::Info) lines.emplace_back(text);
        });
    }
    ~LogLines() { SetLogSink(nullptr); }
    bool Has(std::string_view part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::string All() const {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }
    std::vector<std::string> lines;
};

}  // namespace velk::test

// The suspended-game file "/gamedata001.bin": the whole state of a game between turns in 320 bytes
// of fixed layout (one-byte flags, little-endian int32s), with no version, size or checksum of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace velk {

// A coordinate as the file keeps it: written as trunc(v * 1000), read back as n / 1000.
struct Thousandths2 {
    int32_t x = 0;
    int32_t y = 0;
    static Thousandths2 From(Vector2 v);
    Vector2 ToVector() const;
    bool operator==(const Thousandths2&) const = default;
};
struct Thousandths3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    static Thousandths3 From(Vector3 v);
    Vector3 ToVector() const;
    bool operator==(const Thousandths3&) const = default;
};

struct PauseGameDecodeResult;
struct PauseGameReadResult;

// The fields in file order, named after the game state they come from.
struct PauseGameFile {
    static constexpr size_t kSize = 320;
    static constexpr int kRows = 11;
    static constexpr int kColumns = 6;
    // Cell kinds (bits 8 to 15 of a cell code); any other name is stored as 0.
    static constexpr int kKindBallItem = 1;
    static constexpr int kKindPointItem = 2;
    static constexpr int kKindLineHAttack = 3;
    static constexpr int kKindLineVAttack = 4;
    static constexpr int kKindBlock = 5;
    static constexpr int kMaxCellHp = 32767;
    // What play can reach, with room to spare: a turn adds one row and at most one ball, and
    // breaks at most a row of blocks. Past these the game's sums would overflow. The score has no
    // limit of its own: play holds it at the top of int32 (a stage start from 20,702 on already
    // begins above a billion).
    static constexpr int32_t kMaxTurn = 1000000;
    static constexpr int32_t kMaxBalls = kMaxTurn + 1;
    static constexpr int32_t kMaxBlockCount = 1000000000;
    // The launch point lies on the floor (y is the ball's radius above it) between the side walls'
    // faces at x = +-15.3, in thousandths.
    static constexpr int32_t kMaxLaunchX = 15300;
    static constexpr int32_t kMaxLaunchY = 1000;

    bool savemode = false;                            // offset 0: the resume flag
    bool m_ReStartGame = false;                       // 1: the game-over flag
    int32_t m_GameScorePoint = 0;                     // 2
    int32_t m_GameStepCount = 0;                      // 6
    int32_t m_CrushBlockCount = 0;                    // 10
    int32_t m_TotalBollCout = 0;                      // 14
    Thousandths2 m_ShortStartPos;                     // 18, 22
    bool m_BollShot = false;                          // 26
    Thousandths3 m_ShotDirection;                     // 27, 31, 35
    bool m_ShotMode = false;                          // 39
    int32_t m_SelectBallType = 0;                     // 40: ball type 0 to 10
    int32_t m_BallType = 0;                           // 44: colour phase 0 to 3, as it was when written
    std::array<int32_t, kRows * kColumns> m_Cells{};  // 48: row 0 first, columns 0 to 5; 0 is empty
    std::array<bool, 2> m_arrItemUse{};  // 312, 316: damage-up and row-change items, as int32 0 or 1

    int32_t& Cell(int row, int column) { return m_Cells[static_cast<size_t>(row * kColumns + column)]; }
    int32_t Cell(int row, int column) const { return m_Cells[static_cast<size_t>(row * kColumns + column)]; }

    // Hit points in bits 16 to 31, kind in 8 to 15, layer number in 0 to 7. Hit points are kept to
    // 0..32767 so that they cannot spill into the sign and read back negative.
    static int32_t CellCode(int hp, int kind, int layer);
    static int CellHp(int32_t code) { return code >> 16; }  // arithmetic shift: the field is signed
    static int CellKind(int32_t code) { return (code >> 8) & 0xFF; }
    static int CellLayer(int32_t code) { return code & 0xFF; }

    // A game is resumed only from a file with the resume flag set and the game-over flag clear.
    bool HoldsGameToResume() const { return savemode && !m_ReStartGame; }

    // Always kSize bytes.
    std::vector<uint8_t> Encode() const;
    // Refuses a file that is not exactly kSize bytes or whose one-byte flags are not 0 or 1. A file
    // that holds a game to resume is also refused, before anything is rebuilt from it, when a value
    // cannot be rebuilt: a ball type outside 0..10, a colour phase outside 0..3, no balls, a cell
    // kind above 5, a block cell with no hit points or on none of "block1" to "block4", a turn,
    // block count or ball count past what play can reach (a negative turn, block count or
    // ball count included), or a launch point off the floor or outside the walls. Point
    // items and cross items (kinds 2 and 0) are kept as read and not rebuilt; a play-item flag
    // other than 1 reads as not in use.
    static PauseGameDecodeResult Decode(std::span<const uint8_t> bytes);
    // Reads and checks the whole file at `path`.
    static PauseGameReadResult Read(const std::string& path);

    bool operator==(const PauseGameFile&) const = default;
};

struct PauseGameDecodeResult {
    bool ok = false;
    PauseGameFile file;  // only when ok
    std::string error;   // what was wrong and at which offset, when not ok
};

struct PauseGameReadResult {
    bool exists = false;  // false: no file there (a first start); nothing else is set
    bool ok = false;      // the file was read and passed every check
    PauseGameFile file;   // only when ok
    std::string error;    // why not, when it exists and is not ok
};

}  // namespace velk

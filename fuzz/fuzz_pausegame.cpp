// Fuzzes the suspended-game reader: any bytes are refused with a reason, or read into a file that
// writes and reads back unchanged and that the resume can rebuild without a value out of range.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "persistence/PauseGameFile.h"
#include "platform/core/Layers.h"

namespace {
using velk::PauseGameFile;

// What the resume indexes with: the ball type into the eleven sprites, the tier of a block cell
// into the four block templates, the phase into the four ball layers.
void CheckRebuildable(const PauseGameFile& f) {
    if (f.m_SelectBallType < 0 || f.m_SelectBallType > 10) std::abort();
    if (f.m_BallType < 0 || f.m_BallType > 3) std::abort();
    if (f.m_TotalBollCout < 1 || f.m_TotalBollCout > PauseGameFile::kMaxBalls) std::abort();
    // No sum of play can overflow from here (the score's is held at the top), and the volley
    // leaves from the floor between the walls.
    if (f.m_GameStepCount < 0 || f.m_GameStepCount > PauseGameFile::kMaxTurn) std::abort();
    if (f.m_CrushBlockCount < 0 || f.m_CrushBlockCount > PauseGameFile::kMaxBlockCount) std::abort();
    if (std::abs(f.m_ShortStartPos.x) > PauseGameFile::kMaxLaunchX) std::abort();
    if (f.m_ShortStartPos.y < 0 || f.m_ShortStartPos.y > PauseGameFile::kMaxLaunchY) std::abort();
    for (int32_t code : f.m_Cells) {
        const int kind = PauseGameFile::CellKind(code);
        if (kind > PauseGameFile::kKindBlock) std::abort();
        if (kind != PauseGameFile::kKindBlock) continue;
        const int layer = PauseGameFile::CellLayer(code);
        if (layer < velk::kLayerBlock1 || layer > velk::kLayerBlock1 + 3) std::abort();
        if (PauseGameFile::CellHp(code) < 1 || PauseGameFile::CellHp(code) > PauseGameFile::kMaxCellHp) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velk::PauseGameDecodeResult read = PauseGameFile::Decode(std::span<const uint8_t>(data, size));
    if (!read.ok) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    if (size != PauseGameFile::kSize) std::abort();
    for (size_t flag : {0, 1, 26, 39}) {
        if (data[flag] > 1) std::abort();
    }
    if (read.file.HoldsGameToResume()) CheckRebuildable(read.file);
    const std::vector<uint8_t> bytes = read.file.Encode();
    if (bytes.size() != PauseGameFile::kSize) std::abort();
    velk::PauseGameDecodeResult back = PauseGameFile::Decode(bytes);
    if (!back.ok || !(back.file == read.file) || back.file.Encode() != bytes) std::abort();
    return 0;
}

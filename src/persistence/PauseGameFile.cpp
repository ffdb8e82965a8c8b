// Byte layout and validation of the suspended-game file.
#include "persistence/PauseGameFile.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "platform/core/Layers.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/BinaryStream.h"

namespace velk {
namespace {

constexpr size_t kCellsOffset = 48;
constexpr int kBallTypeCount = 11;
constexpr int kColourPhaseCount = 4;

// trunc(v * 1000) in float, as the game has always stored it; NaN and values past the int32 range
// (which a plain cast would make undefined) are pinned.
int32_t ToThousandths(float v) {
    const float scaled = v * 1000.0f;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}
float FromThousandths(int32_t n) { return static_cast<float>(n) / 1000.0f; }

// The one-byte flags: resume, game over, firing, volley.
constexpr std::pair<size_t, const char*> kFlagBytes[] = {
    {0, "the resume flag"}, {1, "the game-over flag"}, {26, "the firing flag"}, {39, "the volley flag"}};

bool IsBlockLayer(int layer) { return layer >= kLayerBlock1 && layer < kLayerBlock1 + 4; }

std::string Refusal(size_t offset, const std::string& what) {
    return "offset " + std::to_string(offset) + ": " + what;
}

}  // namespace

Thousandths2 Thousandths2::From(Vector2 v) { return {ToThousandths(v.x), ToThousandths(v.y)}; }
Vector2 Thousandths2::ToVector() const { return {FromThousandths(x), FromThousandths(y)}; }
Thousandths3 Thousandths3::From(Vector3 v) {
    return {ToThousandths(v.x), ToThousandths(v.y), ToThousandths(v.z)};
}
Vector3 Thousandths3::ToVector() const {
    return {FromThousandths(x), FromThousandths(y), FromThousandths(z)};
}

int32_t PauseGameFile::CellCode(int hp, int kind, int layer) {
    if (hp < 0) hp = 0;
    if (hp > kMaxCellHp) hp = kMaxCellHp;
    return static_cast<int32_t>((static_cast<uint32_t>(hp) << 16) |
                                (static_cast<uint32_t>(kind & 0xFF) << 8) |
                                static_cast<uint32_t>(layer & 0xFF));
}

std::vector<uint8_t> PauseGameFile::Encode() const {
    BinaryWriter out;
    out.WriteBool(savemode);
    out.WriteBool(m_ReStartGame);
    out.WriteI32(m_GameScorePoint);
    out.WriteI32(m_GameStepCount);
    out.WriteI32(m_CrushBlockCount);
    out.WriteI32(m_TotalBollCout);
    out.WriteI32(m_ShortStartPos.x);
    out.WriteI32(m_ShortStartPos.y);
    out.WriteBool(m_BollShot);
    out.WriteI32(m_ShotDirection.x);
    out.WriteI32(m_ShotDirection.y);
    out.WriteI32(m_ShotDirection.z);
    out.WriteBool(m_ShotMode);
    out.WriteI32(m_SelectBallType);
    out.WriteI32(m_BallType);
    for (int32_t cell : m_Cells) out.WriteI32(cell);
    out.WriteI32(m_arrItemUse[0] ? 1 : 0);
    out.WriteI32(m_arrItemUse[1] ? 1 : 0);
    return out.TakeBytes();
}

PauseGameDecodeResult PauseGameFile::Decode(std::span<const uint8_t> bytes) {
    PauseGameDecodeResult result;
    if (bytes.size() != kSize) {
        result.error = "the file is " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kSize);
        return result;
    }
    // Our writer only ever puts 0 or 1 in a flag byte; anything else is damage.
    for (const auto& [offset, name] : kFlagBytes) {
        if (bytes[offset] > 1) {
            result.error =
                Refusal(offset, std::string(name) + " is " + std::to_string(bytes[offset]) + ", not 0 or 1");
            return result;
        }
    }
    // The size is checked, so none of these reads can fail.
    BinaryReader in(bytes);
    PauseGameFile f;
    int32_t itemUse[2] = {0, 0};
    bool read = in.ReadBool(f.savemode) && in.ReadBool(f.m_ReStartGame) && in.ReadI32(f.m_GameScorePoint) &&
                in.ReadI32(f.m_GameStepCount) && in.ReadI32(f.m_CrushBlockCount) &&
                in.ReadI32(f.m_TotalBollCout) && in.ReadI32(f.m_ShortStartPos.x) &&
                in.ReadI32(f.m_ShortStartPos.y) && in.ReadBool(f.m_BollShot) &&
                in.ReadI32(f.m_ShotDirection.x) && in.ReadI32(f.m_ShotDirection.y) &&
                in.ReadI32(f.m_ShotDirection.z) && in.ReadBool(f.m_ShotMode) &&
                in.ReadI32(f.m_SelectBallType) && in.ReadI32(f.m_BallType);
    for (int32_t& cell : f.m_Cells) read = read && in.ReadI32(cell);
    read = read && in.ReadI32(itemUse[0]) && in.ReadI32(itemUse[1]) && in.AtEnd();
    if (!read) {
        result.error =
            Refusal(in.Offset(), "the layout does not add up to " + std::to_string(kSize) + " bytes");
        return result;
    }
    f.m_arrItemUse = {itemUse[0] == 1, itemUse[1] == 1};

    if (f.HoldsGameToResume()) {
        if (f.m_SelectBallType < 0 || f.m_SelectBallType >= kBallTypeCount) {
            result.error = Refusal(40, "ball type " + std::to_string(f.m_SelectBallType) + " is not 0 to 10");
            return result;
        }
        if (f.m_BallType < 0 || f.m_BallType >= kColourPhaseCount) {
            result.error = Refusal(44, "colour phase " + std::to_string(f.m_BallType) + " is not 0 to 3");
            return result;
        }
        // Without a ball the volley could never end.
        if (f.m_TotalBollCout < 1) {
            result.error =
                Refusal(14, "ball count " + std::to_string(f.m_TotalBollCout) + ": a game has a ball");
            return result;
        }
        // Beyond these the game's own sums overflow, and a launch point away from the floor sends
        // the volley where no ball comes home, so the turn never ends.
        const struct {
            size_t offset;
            const char* what;
            int32_t value, min, max;
        } ranges[] = {
            {6, "turn", f.m_GameStepCount, 0, kMaxTurn},
            {10, "block count", f.m_CrushBlockCount, 0, kMaxBlockCount},
            {14, "ball count", f.m_TotalBollCout, 1, kMaxBalls},
            {18, "launch point x", f.m_ShortStartPos.x, -kMaxLaunchX, kMaxLaunchX},
            {22, "launch point y", f.m_ShortStartPos.y, 0, kMaxLaunchY},
        };
        for (const auto& r : ranges) {
            if (r.value < r.min || r.value > r.max) {
                result.error = Refusal(r.offset, std::string(r.what) + " " + std::to_string(r.value) + " is not " +
                                                     std::to_string(r.min) + " to " + std::to_string(r.max) +
                                                     ": no game gets there");
                return result;
            }
        }
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const int32_t code = f.Cell(row, column);
                const size_t offset = kCellsOffset + 4 * static_cast<size_t>(row * kColumns + column);
                auto where = [&] {
                    return "the cell at row " + std::to_string(row) + ", column " + std::to_string(column);
                };
                const int kind = CellKind(code);
                if (kind > kKindBlock) {
                    result.error = Refusal(offset, where() + " is of kind " + std::to_string(kind) +
                                                       ", which no board object has");
                    return result;
                }
                if (kind != kKindBlock) continue;
                if (!IsBlockLayer(CellLayer(code))) {
                    result.error =
                        Refusal(offset, where() + " is a block on layer " + std::to_string(CellLayer(code)) +
                                            ", which is no block layer");
                    return result;
                }
                if (CellHp(code) < 1) {
                    result.error = Refusal(
                        offset, where() + " is a block of " + std::to_string(CellHp(code)) + " hit points");
                    return result;
                }
            }
        }
    }
    result.ok = true;
    result.file = f;
    return result;
}

PauseGameReadResult PauseGameFile::Read(const std::string& path) {
    PauseGameReadResult result;
    if (!FileExists(path)) return result;
    result.exists = true;
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes) {
        result.error = "the file cannot be read";
        return result;
    }
    PauseGameDecodeResult decoded = Decode(*bytes);
    result.ok = decoded.ok;
    result.error = std::move(decoded.error);
    if (decoded.ok) result.file = decoded.file;
    return result;
}

}  // namespace velk

// The 320-byte suspended-game layout: offsets, round trips, cell codes, and files that cannot be resumed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "persistence/PauseGameFile.h"
#include "platform/core/Layers.h"
#include "platform/io/AtomicFile.h"

namespace velk {
namespace {

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                (static_cast<uint32_t>(b[at + 3]) << 24));
}
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A game in progress, as written at a turn-ready moment.
PauseGameFile GameInProgress() {
    PauseGameFile f;
    f.savemode = true;
    f.m_ReStartGame = false;
    f.m_GameScorePoint = 123456;
    f.m_GameStepCount = 57;
    f.m_CrushBlockCount = 301;
    f.m_TotalBollCout = 58;
    f.m_ShortStartPos = Thousandths2::From({-4.25f, 0.36f});
    f.m_BollShot = false;
    f.m_ShotDirection = Thousandths3::From({-12.5f, 53.1f, 0.0f});
    f.m_ShotMode = false;
    f.m_SelectBallType = 10;
    f.m_BallType = 2;
    f.Cell(0, 0) = PauseGameFile::CellCode(57, PauseGameFile::kKindBlock, kLayerBlock1 + 3);
    f.Cell(3, 5) = PauseGameFile::CellCode(32767, PauseGameFile::kKindBlock, kLayerBlock1);
    f.Cell(9, 2) = PauseGameFile::CellCode(0, PauseGameFile::kKindBallItem, kLayerItem);
    f.Cell(10, 5) = PauseGameFile::CellCode(0, PauseGameFile::kKindLineVAttack, kLayerItem);
    f.Cell(10, 0) = PauseGameFile::CellCode(0, 0, kLayerItem);  // a cross item: kind 0
    f.m_arrItemUse = {true, false};
    return f;
}

TEST(PauseGameFile, EveryFieldSitsAtItsOffset) {
    const std::vector<uint8_t> b = GameInProgress().Encode();
    ASSERT_EQ(b.size(), 320u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(I32At(b, 2), 123456);
    EXPECT_EQ(I32At(b, 6), 57);
    EXPECT_EQ(I32At(b, 10), 301);
    EXPECT_EQ(I32At(b, 14), 58);
    EXPECT_EQ(I32At(b, 18), -4250);
    EXPECT_EQ(I32At(b, 22), 360);
    EXPECT_EQ(b[26], 0);
    EXPECT_EQ(I32At(b, 27), -12500);
    EXPECT_EQ(I32At(b, 31), 53100);
    EXPECT_EQ(I32At(b, 35), 0);
    EXPECT_EQ(b[39], 0);
    EXPECT_EQ(I32At(b, 40), 10);
    EXPECT_EQ(I32At(b, 44), 2);
    EXPECT_EQ(I32At(b, 48), (57 << 16) | (5 << 8) | (kLayerBlock1 + 3));  // row 0, column 0
    EXPECT_EQ(I32At(b, 48 + 4 * (3 * 6 + 5)), (32767 << 16) | (5 << 8) | kLayerBlock1);
    EXPECT_EQ(I32At(b, 48 + 4 * (9 * 6 + 2)), (1 << 8) | kLayerItem);
    EXPECT_EQ(I32At(b, 48 + 4 * 65), (4 << 8) | kLayerItem);  // row 10, column 5
    EXPECT_EQ(I32At(b, 48 + 4 * 1), 0) << "an empty cell is 0";
    EXPECT_EQ(I32At(b, 312), 1);
    EXPECT_EQ(I32At(b, 316), 0);
}

TEST(PauseGameFile, RoundTripsByteForByte) {
    PauseGameFile f = GameInProgress();
    f.m_ShotMode = true;  // a file written during a volley still reads
    f.m_BollShot = true;
    const std::vector<uint8_t> bytes = f.Encode();
    PauseGameDecodeResult read = PauseGameFile::Decode(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.file, f);
    EXPECT_EQ(read.file.Encode(), bytes);
    EXPECT_EQ(PauseGameFile::CellHp(read.file.Cell(3, 5)), 32767)
        << "the strongest block keeps its hit points";
    EXPECT_EQ(PauseGameFile::CellKind(read.file.Cell(3, 5)), PauseGameFile::kKindBlock);
    EXPECT_EQ(PauseGameFile::CellLayer(read.file.Cell(3, 5)), kLayerBlock1);

    PauseGameFile finished;  // the game-over file: everything else may be anything
    finished.m_ReStartGame = true;
    PauseGameDecodeResult over = PauseGameFile::Decode(finished.Encode());
    ASSERT_TRUE(over.ok) << over.error;
    EXPECT_FALSE(over.file.HoldsGameToResume());
    EXPECT_TRUE(over.file.m_ReStartGame);
}

TEST(PauseGameFile, AFileOfAnotherSizeIsRefused) {
    for (size_t size : {0, 1, 48, 319, 321, 640}) {
        std::vector<uint8_t> bytes(size, 0);
        if (size > 0) bytes[0] = 1;
        PauseGameDecodeResult read = PauseGameFile::Decode(bytes);
        EXPECT_FALSE(read.ok) << size;
        EXPECT_NE(read.error.find("not 320"), std::string::npos) << read.error;
    }
}

struct BadValue {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
};

TEST(PauseGameFile, AGameThatCannotBeRebuiltIsRefusedBeforeAnythingIsBuilt) {
    const BadValue cases[] = {
        {"ball type -1", [](auto& b) { PutI32(b, 40, -1); }, "offset 40: ball type -1"},
        {"ball type 11", [](auto& b) { PutI32(b, 40, 11); }, "offset 40: ball type 11"},
        {"colour phase 4", [](auto& b) { PutI32(b, 44, 4); }, "offset 44: colour phase 4"},
        {"colour phase -1", [](auto& b) { PutI32(b, 44, -1); }, "offset 44: colour phase -1"},
        {"no balls", [](auto& b) { PutI32(b, 14, 0); }, "offset 14: ball count 0"},
        {"negative balls", [](auto& b) { PutI32(b, 14, -3); }, "ball count -3"},
        {"block on the default layer", [](auto& b) { PutI32(b, 48 + 4 * 7, (9 << 16) | (5 << 8) | 0); },
         "offset 76: the cell at row 1, column 1 is a block on layer 0"},
        {"block past block4",
         [](auto& b) { PutI32(b, 48 + 4 * 65, (9 << 16) | (5 << 8) | (kLayerBlock1 + 4)); },
         "row 10, column 5 is a block on layer"},
        {"block of 0 hit points", [](auto& b) { PutI32(b, 48 + 4 * 8, (5 << 8) | kLayerBlock1); },
         "offset 80: the cell at row 1, column 2 is a block of 0 hit points"},
        {"block whose hit-point field reads negative",
         [](auto& b) { PutI32(b, 48 + 4 * 10, static_cast<int32_t>(0xFFFF0500u | kLayerBlock1)); },
         "is a block of -1 hit points"},
        {"a kind no object has", [](auto& b) { PutI32(b, 48 + 4 * 9, (1 << 16) | (6 << 8) | kLayerItem); },
         "offset 84: the cell at row 1, column 3 is of kind 6"},
        {"kind 255", [](auto& b) { PutI32(b, 48, static_cast<int32_t>(0x0000FF00u)); }, "is of kind 255"},
    };
    const std::vector<uint8_t> good = GameInProgress().Encode();
    for (const BadValue& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        PauseGameDecodeResult read = PauseGameFile::Decode(bytes);
        ASSERT_FALSE(read.ok) << c.what;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.what << ": " << read.error;

        // The same values in a file that resumes nothing are never used: its flags still read.
        bytes[0] = 0;
        EXPECT_TRUE(PauseGameFile::Decode(bytes).ok) << c.what;
        bytes[0] = 1;
        bytes[1] = 1;
        PauseGameDecodeResult over = PauseGameFile::Decode(bytes);
        ASSERT_TRUE(over.ok) << c.what;
        EXPECT_TRUE(over.file.m_ReStartGame);
    }
}

TEST(PauseGameFile, CountsPlayCannotReachAndALaunchPointOffTheFloorAreRefused) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const BadValue cases[] = {
        {"turn at the top of int32", [](auto& b) { PutI32(b, 6, kMax); }, "offset 6: turn 2147483647"},
        {"negative turn", [](auto& b) { PutI32(b, 6, -1); }, "offset 6: turn -1"},
        {"block count at the top", [](auto& b) { PutI32(b, 10, kMax); }, "offset 10: block count"},
        {"negative block count", [](auto& b) { PutI32(b, 10, -40); }, "offset 10: block count -40"},
        {"ball count at the top", [](auto& b) { PutI32(b, 14, kMax); }, "offset 14: ball count 2147483647"},
        {"launch point far right", [](auto& b) { PutI32(b, 18, kMax); }, "offset 18: launch point x"},
        {"launch point far left", [](auto& b) { PutI32(b, 18, -kMax); }, "offset 18: launch point x"},
        {"launch point past the wall", [](auto& b) { PutI32(b, 18, 15301); }, "launch point x 15301"},
        {"launch point under the floor", [](auto& b) { PutI32(b, 22, -1); }, "offset 22: launch point y -1"},
        {"launch point in the air", [](auto& b) { PutI32(b, 22, 30000); }, "offset 22: launch point y"},
        {"launch point at the top", [](auto& b) { PutI32(b, 22, kMax); }, "offset 22: launch point y"},
    };
    const std::vector<uint8_t> good = GameInProgress().Encode();
    for (const BadValue& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        PauseGameDecodeResult read = PauseGameFile::Decode(bytes);
        ASSERT_FALSE(read.ok) << c.what;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.what << ": " << read.error;
        bytes[0] = 0;  // nothing to resume: never used, still read
        EXPECT_TRUE(PauseGameFile::Decode(bytes).ok) << c.what;
    }
    // The edges themselves are games play can leave: play holds the score at the top of int32.
    PauseGameFile edge = GameInProgress();
    edge.m_GameScorePoint = kMax;
    edge.m_GameStepCount = PauseGameFile::kMaxTurn;
    edge.m_TotalBollCout = PauseGameFile::kMaxBalls;
    edge.m_ShortStartPos = {-PauseGameFile::kMaxLaunchX, 0};
    EXPECT_TRUE(PauseGameFile::Decode(edge.Encode()).ok);
    edge.m_ShortStartPos = {PauseGameFile::kMaxLaunchX, PauseGameFile::kMaxLaunchY};
    EXPECT_TRUE(PauseGameFile::Decode(edge.Encode()).ok);
}

TEST(PauseGameFile, AFlagByteOtherThanZeroOrOneIsDamage) {
    for (size_t offset : {0, 1, 26, 39}) {
        for (uint8_t value : {2, 0x80, 0xFF}) {
            for (bool resumable : {true, false}) {
                std::vector<uint8_t> bytes = GameInProgress().Encode();
                bytes[0] = resumable ? 1 : 0;
                bytes[offset] = value;
                PauseGameDecodeResult read = PauseGameFile::Decode(bytes);
                ASSERT_FALSE(read.ok) << "offset " << offset << " value " << int(value);
                EXPECT_NE(read.error.find("offset " + std::to_string(offset) + ": "), std::string::npos)
                    << read.error;
                EXPECT_NE(read.error.find("not 0 or 1"), std::string::npos) << read.error;
            }
        }
    }
}

TEST(PauseGameFile, OddButHarmlessValuesAreKeptAsTheGameReadsThem) {
    std::vector<uint8_t> bytes = GameInProgress().Encode();
    bytes[39] = 1;  // a file written during a volley
    PutI32(bytes, 312, 2);  // item flags: only 1 is in use
    PutI32(bytes, 316, 1);
    PutI32(bytes, 48 + 4 * 8, (3 << 16) | (2 << 8) | kLayerItem);  // a point item: not rebuilt, kept
    PutI32(bytes, 48 + 4 * 9, (7 << 16) | (1 << 8) | 200);  // an item's other bits are not used
    PutI32(bytes, 2, -5);  // counters are the game's business
    PauseGameDecodeResult read = PauseGameFile::Decode(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.file.savemode);
    EXPECT_TRUE(read.file.m_ShotMode);
    EXPECT_FALSE(read.file.m_arrItemUse[0]);
    EXPECT_TRUE(read.file.m_arrItemUse[1]);
    EXPECT_EQ(PauseGameFile::CellKind(read.file.Cell(1, 2)), PauseGameFile::kKindPointItem);
    EXPECT_EQ(PauseGameFile::CellKind(read.file.Cell(1, 3)), PauseGameFile::kKindBallItem);
    EXPECT_EQ(read.file.m_GameScorePoint, -5);
    for (int32_t flag : {0, 2, -1, 256, std::numeric_limits<int32_t>::min()}) {
        PutI32(bytes, 312, flag);
        PutI32(bytes, 316, flag);
        PauseGameDecodeResult odd = PauseGameFile::Decode(bytes);
        ASSERT_TRUE(odd.ok) << flag;
        EXPECT_FALSE(odd.file.m_arrItemUse[0] || odd.file.m_arrItemUse[1]) << flag << " is not in use";
    }
}

TEST(PauseGameFile, ReadTellsAMissingFileFromADamagedOne) {
    const std::string dir = testing::TempDir() + "/velk-pausegame-read-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/gamedata001.bin";
    PauseGameReadResult missing = PauseGameFile::Read(path);
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(missing.ok);

    const std::vector<uint8_t> good = GameInProgress().Encode();
    ASSERT_TRUE(WriteFileAtomic(path, good));
    PauseGameReadResult read = PauseGameFile::Read(path);
    ASSERT_TRUE(read.exists && read.ok) << read.error;
    EXPECT_EQ(read.file, GameInProgress());

    ASSERT_TRUE(WriteFileAtomic(path, std::vector<uint8_t>(good.begin(), good.begin() + 200)));
    PauseGameReadResult cut = PauseGameFile::Read(path);
    EXPECT_TRUE(cut.exists);
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.error.find("200 bytes, not 320"), std::string::npos) << cut.error;
}

TEST(PauseGameFile, CellCodesKeepHitPointsInTheirSixteenBits) {
    EXPECT_EQ(PauseGameFile::CellCode(0, 0, 0), 0);
    EXPECT_EQ(PauseGameFile::CellCode(1, 5, 8), (1 << 16) | (5 << 8) | 8);
    EXPECT_EQ(PauseGameFile::CellHp(PauseGameFile::CellCode(32767, 5, 9)), 32767);
    // Beyond the field the value would spill into the sign and read back negative: it is capped.
    EXPECT_EQ(PauseGameFile::CellHp(PauseGameFile::CellCode(40000, 5, 9)), 32767);
    EXPECT_EQ(PauseGameFile::CellHp(PauseGameFile::CellCode(-3, 5, 9)), 0);
    EXPECT_EQ(PauseGameFile::CellKind(PauseGameFile::CellCode(7, 0x1FF, 9)), 0xFF);
    EXPECT_EQ(PauseGameFile::CellLayer(PauseGameFile::CellCode(7, 5, 0x10A)), 0x0A);
}

TEST(PauseGameFile, CoordinatesAreThousandthsCutTowardsZero) {
    EXPECT_EQ(Thousandths2::From({1.2345f, -1.2345f}), (Thousandths2{1234, -1234}));
    EXPECT_EQ(Thousandths2::From({0.0009f, -0.0009f}), (Thousandths2{0, 0}));
    EXPECT_EQ(Thousandths3::From({12.5f, 28.5f, -0.5f}), (Thousandths3{12500, 28500, -500}));
    // Values no int can hold are pinned instead of being undefined.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Thousandths3::From({std::nanf(""), 1e10f, -inf}),
              (Thousandths3{0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}));
    EXPECT_EQ((Thousandths2{-4250, 360}.ToVector()), Vector2(-4.25f, 0.36f));
}

}  // namespace
}  // namespace velk

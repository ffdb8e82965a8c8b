// The art cache: its file survives a round trip, any damage or another key sends the family back to
// be painted, and cached and painted families end up the same in the sprite library.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/render/ArtCache.h"
#include "platform/render/Canvas.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SpriteLibrary.h"

namespace velk {
namespace {

// These tests check the cache on two levels: Encode and Decode on bytes in memory, then
// MakeFamilies with real files in a temporary folder. The first group hands Decode intact, altered
// or inconsistent data and looks at its verdict. The second passes paint callbacks that count
// their runs, so the count tells whether a family was read from its file or painted. ArtCache and
// SpriteLibrary are global state, which the fixture sets up and clears around each of its tests.
// FinishWrites comes before a test opens a family's file, so that pending writes have landed.
std::vector<PaintedSprite> TwoSprites() {
    PaintedSprite a{"a", 3, 2, false, {1, 2, 3, 4, 5, 0xff00ff00u}};
    PaintedSprite b{"dash", 1, 1, true, {0x80402010u}};
    return {a, b};
}

// The size check ends this helper at once, so the loop cannot index past a shorter list. It ends
// only the helper, though: the calling test runs on.
void ExpectSame(const std::vector<PaintedSprite>& got, const std::vector<PaintedSprite>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].width, want[i].width);
        EXPECT_EQ(got[i].height, want[i].height);
        EXPECT_EQ(got[i].repeat, want[i].repeat);
        EXPECT_EQ(got[i].pixels, want[i].pixels);
    }
}

TEST(ArtCacheFile, RoundTripsItsSprites) {
    std::vector<PaintedSprite> out;
    ASSERT_TRUE(ArtCache::Decode(ArtCache::Encode("key 1", TwoSprites()), "key 1", &out));
    ExpectSame(out, TwoSprites());
}

TEST(ArtCacheFile, RefusesAnyDamageAndAnotherKey) {
    const std::vector<uint8_t> good = ArtCache::Encode("key 1", TwoSprites());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* key;
    };
    std::vector<Case> cases;
    // These bytes are intact, so only the key can be the reason to refuse them.
    cases.push_back({"another key", good, "key 2"});
    cases.push_back({"empty", {}, "key 1"});
    cases.push_back({"cut short", {good.begin(), good.end() - 9}, "key 1"});
    cases.push_back({"one byte missing", {good.begin(), good.end() - 1}, "key 1"});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte more", longer, "key 1"});
    // The positions run from the first byte to the last. XOR with 0x10 turns one bit over, so the
    // byte changes whatever it held while the length stays the same. Index 20 needs a file of at
    // least 21 bytes.
    for (size_t at : {size_t(0), size_t(9), size_t(20), good.size() / 2, good.size() - 12, good.size() - 1}) {
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= 0x10;
        cases.push_back({"a flipped byte", flipped, "key 1"});
    }
    for (const Case& c : cases) {
        std::vector<PaintedSprite> out;
        EXPECT_FALSE(ArtCache::Decode(c.bytes, c.key, &out)) << c.what;
    }
}

TEST(ArtCacheFile, RefusesSizesPastTheDataEvenWithAGoodChecksum) {
    // A sprite that claims more pixels than the file holds, written with a valid checksum.
    PaintedSprite wide{"wide", 4, 4, false, {}};
    wide.pixels.assign(4, 7u);  // 16 claimed, 4 present
    std::vector<PaintedSprite> out;
    EXPECT_FALSE(ArtCache::Decode(ArtCache::Encode("k", {wide}), "k", &out));
    // One past the widest texture allowed, and with no pixels behind the claim.
    PaintedSprite huge{"huge", RenderDevice::kMaxTextureSide + 1, 1, false, {}};
    EXPECT_FALSE(ArtCache::Decode(ArtCache::Encode("k", {huge}), "k", &out));
}

// Paints two small sprites and counts how often it was asked to.
struct CountingFamily {
    RenderDevice& device;
    // Atomic, so the count stays right even if callbacks run on several threads.
    std::atomic<int> paints{0};
    // The callbacks hold this object's address, so it must outlive every use of the returned list.
    // Both families get the same key, so changing it makes both stale at once.
    std::vector<SpriteFamily> Families(std::string key = "") {
        return {{"first", key,
                 [this] {
                     Paint("one", 5, {1, 0, 0, 1});
                 }},
                {"second", key, [this] {
                     Paint("two", 7, {0, 1, 0, 0.5f});
                 }}};
    }
    // The sizes 5 and 7 let a test tell the two sprites apart by width.
    void Paint(const char* name, int size, Color color) {
        ++paints;
        Canvas c(size, size);
        c.FillCircle(size / 2.0f, size / 2.0f, size / 3.0f, color);
        AddPaintedSprite(device, name, c);
    }
};

class ArtCacheFolder : public ::testing::Test {
  protected:
    // The folder is named after the test, so tests do not share files, and leftovers of a broken
    // run are removed. It is not created here, which the test with the cache off relies on.
    void SetUp() override {
        SetLogStderrLevel(LogLevel::Error);
        m_folder = std::filesystem::temp_directory_path() /
                   ("velk-art-cache-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(m_folder);
        ArtCache::Configure(m_folder.string(), "test key");
        SpriteLibrary::Clear();
    }
    // Writes finish first, or a late one could bring the folder back after its removal. The empty
    // folder name then switches the cache off for whatever test comes next.
    void TearDown() override {
        ArtCache::FinishWrites();
        ArtCache::Configure("", "");
        SpriteLibrary::Clear();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
    // Made before SetUp and destroyed after TearDown, so the device is still alive when the sprite
    // library is cleared.
    std::unique_ptr<RenderDevice> m_device = RenderDevice::CreateNull(64, 64);
};

TEST_F(ArtCacheFolder, PaintsOnceThenReadsWhatItPainted) {
    CountingFamily art{*m_device};
    ArtCache::MakeFamilies(*m_device, art.Families());
    EXPECT_EQ(art.paints, 2);
    ASSERT_TRUE(SpriteLibrary::Has("one") && SpriteLibrary::Has("two"));
    EXPECT_EQ(SpriteLibrary::Find("two")->width, 7);
    ArtCache::FinishWrites();
    EXPECT_TRUE(std::filesystem::exists(m_folder / "first.art"));

    // Without this the sprites of the first call would still be there, and the checks below would
    // prove nothing about reading files.
    SpriteLibrary::Clear();
    ArtCache::MakeFamilies(*m_device, art.Families());
    EXPECT_EQ(art.paints, 2) << "a warm cache paints nothing";
    ASSERT_TRUE(SpriteLibrary::Has("one") && SpriteLibrary::Has("two"));
    EXPECT_EQ(SpriteLibrary::Find("one")->width, 5);
}

TEST_F(ArtCacheFolder, RepaintsAFamilyWhoseFileIsDamagedOrStale) {
    CountingFamily art{*m_device};
    ArtCache::MakeFamilies(*m_device, art.Families());
    ArtCache::FinishWrites();
    // Damage one file: only its family is painted again, and the file is mended.
    auto bytes = ReadFileBytes((m_folder / "first.art").string());
    ASSERT_TRUE(bytes);
    (*bytes)[bytes->size() / 2] ^= 1;
    ASSERT_TRUE(WriteFileAtomic((m_folder / "first.art").string(), *bytes));
    // The library still holds both sprites, yet the damaged family is painted again: 2 + 1 = 3.
    // The file decides, not what is already loaded.
    ArtCache::MakeFamilies(*m_device, art.Families());
    EXPECT_EQ(art.paints, 3);
    ArtCache::FinishWrites();
    ArtCache::MakeFamilies(*m_device, art.Families());
    // Still 3, so the repaint above also replaced the damaged file.
    EXPECT_EQ(art.paints, 3);
    // Another family key (the colours changed, say) makes both stale.
    ArtCache::MakeFamilies(*m_device, art.Families("other colours"));
    EXPECT_EQ(art.paints, 5);
    // And so does another art version or screen.
    ArtCache::FinishWrites();
    // Folder and family key stay as they were, so only the new second argument can make the files
    // stale: 5 + 2 = 7.
    ArtCache::Configure(m_folder.string(), "another version");
    ArtCache::MakeFamilies(*m_device, art.Families("other colours"));
    EXPECT_EQ(art.paints, 7);
}

TEST_F(ArtCacheFolder, CachedPixelsAreThePaintedOnes) {
    // What a family files through the cache is exactly what the canvas uploads.
    Canvas c(9, 6);
    // A one pixel margin, rounded corners and an alpha of 0.7 put clear, edge and translucent
    // pixels into the comparison.
    c.FillRoundedRect(1, 1, 7, 4, 2, {0.3f, 0.6f, 0.9f, 0.7f});
    ArtCache::MakeFamilies(*m_device, {{"one", "", [&] { AddPaintedSprite(*m_device, "r", c, true); }}});
    ArtCache::FinishWrites();
    auto bytes = ReadFileBytes((m_folder / "one.art").string());
    ASSERT_TRUE(bytes);
    std::vector<PaintedSprite> out;
    // The key in the file is the configured one, a bar, then the family's own, which is empty
    // here.
    ASSERT_TRUE(ArtCache::Decode(*bytes, "test key|", &out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].repeat);
    EXPECT_EQ(out[0].pixels, c.UploadPixels(true));
}

TEST_F(ArtCacheFolder, OffPaintsEveryTimeAndWritesNothing) {
    // Replaces the fixture's setting: with no folder, two calls paint two families each, 4 in all.
    ArtCache::Configure("", "test key");
    CountingFamily art{*m_device};
    ArtCache::MakeFamilies(*m_device, art.Families());
    ArtCache::MakeFamilies(*m_device, art.Families());
    ArtCache::FinishWrites();
    EXPECT_EQ(art.paints, 4);
    EXPECT_FALSE(std::filesystem::exists(m_folder));
}

}  // namespace
}  // namespace velk

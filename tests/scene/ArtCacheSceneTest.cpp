// The real app's art through its cache: a second start reads what the first painted, and draws the
// same picture from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HeadlessApp.h"
#include "platform/io/AtomicFile.h"
#include "platform/render/ArtCache.h"

namespace velk {
namespace {

// Starts the app in `dir` with the cache under it, plays a few frames, and returns its screenshot.
std::vector<uint8_t> Screenshot(const std::string& dir, const std::string& name) {
    AppOptions o = test::HeadlessApp::Options(dir, 4);
    o.settings.emplace_back("art.cache", dir + "/cache");
    test::HeadlessApp app(o);
    app.Frames(150);
    const std::string shot = dir + "/" + name + ".png";
    EXPECT_TRUE(app->WriteScreenshot(shot));
    auto bytes = ReadFileBytes(shot);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

TEST(ArtCacheScene, AWarmStartDrawsWhatAColdStartPainted) {
    const std::string dir = test::TempDataDir("art");
    const std::vector<uint8_t> cold = Screenshot(dir, "cold");
    ASSERT_FALSE(cold.empty());
    ASSERT_TRUE(std::filesystem::exists(dir + "/cache/playfield.art")) << "the first start filled the cache";
    const auto written = std::filesystem::last_write_time(dir + "/cache/playfield.art");
    const std::vector<uint8_t> warm = Screenshot(dir, "warm");
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/cache/playfield.art"), written)
        << "read, not painted again";
    EXPECT_TRUE(cold == warm) << "the cached art draws the same picture";
    // A damaged file is painted again and the picture is still the same.
    auto bytes = ReadFileBytes(dir + "/cache/screens.art");
    ASSERT_TRUE(bytes);
    bytes->resize(bytes->size() / 3);
    ASSERT_TRUE(WriteFileAtomic(dir + "/cache/screens.art", *bytes));
    EXPECT_TRUE(Screenshot(dir, "mended") == cold);
    ArtCache::FinishWrites();
    EXPECT_GT(std::filesystem::file_size(dir + "/cache/screens.art"), bytes->size())
        << "the damaged file was mended";
}

}  // namespace
}  // namespace velk

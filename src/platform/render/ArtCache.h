// Painted sprites kept on disk between runs, so that a start uploads a family's pixels instead of
// painting them again; families missing from the cache are painted at once, each on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class Canvas;
class RenderDevice;

// A finished sprite's pixels as they are uploaded (PackRGBA, edge colours carried out).
struct PaintedSprite {
    std::string name;
    int width = 0, height = 0;
    bool repeat = false;
    std::vector<uint32_t> pixels;
};

// A group of sprites painted together and cached in one file. `paint` files each sprite with
// AddPaintedSprite and may run on another thread, so it must touch nothing but its canvases.
struct SpriteFamily {
    std::string name;  // the file's name in the cache folder
    std::string key;   // what the pixels depend on beyond the art's version (sizes, colours)
    std::function<void()> paint;
};

class ArtCache {
  public:
    // Where cache files go (empty: no cache, everything is painted) and what every file must have
    // been made for: the art's version and the screen's density and size.
    static void Configure(std::string folder, std::string key);
    static const std::string& folder();

    // Reads the cached families and paints the others in parallel, then uploads and files every
    // sprite in the order the families and their sprites come in, cached or not. Newly painted
    // families are written to the cache in the background.
    static void MakeFamilies(RenderDevice& device, const std::vector<SpriteFamily>& families);
    // Waits for the background writes (a test that reads the files, the end of the app).
    static void FinishWrites();

    // The file format: a header with the key, the sprites, and a checksum of all before it.
    static std::vector<uint8_t> Encode(std::string_view key, const std::vector<PaintedSprite>& sprites);
    // False for anything but a whole, undamaged file made for `key`.
    static bool Decode(const std::vector<uint8_t>& bytes, std::string_view key,
                       std::vector<PaintedSprite>* out);
};

// Files a painted canvas under `name`: into the family being painted on this thread, or, outside
// MakeFamilies, straight into the sprite library.
void AddPaintedSprite(RenderDevice& device, const std::string& name, const Canvas& canvas,
                      bool repeat = false);

}  // namespace velk

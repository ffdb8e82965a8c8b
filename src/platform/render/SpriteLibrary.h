// Sprites by name: the textures the app makes at start-up, and their natural size in pixels.
#pragma once

#include <string>
#include <string_view>

#include "platform/render/RenderDevice.h"

namespace velk {

struct SpriteInfo {
    TextureId texture;
    int width = 0, height = 0;
};

class SpriteLibrary {
public:
    static void Add(std::string name, SpriteInfo info);
    // Null for a name nobody made (logged once per name).
    static const SpriteInfo* Find(std::string_view name);
    static bool Has(std::string_view name);
    static void Clear();
};

}  // namespace velk

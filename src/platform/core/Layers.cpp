// Layer names as the scene and the game's code write them.
#include "platform/core/Layers.h"

namespace velk {
namespace {
constexpr std::string_view kNames[kLayerCount] = {
    "Default", "UI", "Block", "Guide", "Boll1", "Boll2", "Boll3", "Boll4",
    "block1",  "block2", "block3", "block4", "Wall", "Item",
};
}

int LayerFromName(std::string_view name) {
    for (int i = 0; i < kLayerCount; ++i) {
        if (kNames[i] == name) return i;
    }
    return -1;
}

std::string_view LayerName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    return kNames[layer];
}

}  // namespace velk

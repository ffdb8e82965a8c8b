// The fixed table of named, numbered layers that objects, physics and the guide cast share.
#pragma once

#include <string_view>

namespace velk {

enum Layer : int {
    kLayerDefault = 0,
    kLayerUI = 1,
    kLayerBlock = 2,
    kLayerGuide = 3,
    kLayerBoll1 = 4,  // .. kLayerBoll1 + 3 is "Boll4"
    kLayerBlock1 = 8, // .. kLayerBlock1 + 3 is "block4"
    kLayerWall = 12,
    kLayerItem = 13,
    kLayerCount = 14,
};

// -1 for a name that is not in the table.
int LayerFromName(std::string_view name);
// "" for a number that is not in the table.
std::string_view LayerName(int layer);
inline constexpr unsigned LayerBit(int layer) { return 1u << layer; }

}  // namespace velk

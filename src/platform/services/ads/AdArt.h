// The house ads' pictures, painted by the program at start-up: a square icon and a wide hero
// picture per advertised game, in one of a few motifs and the game's own colours.
#pragma once

#include <string>
#include <vector>

#include "platform/render/Color.h"

namespace velk {

class RenderDevice;

enum class HouseAdMotif {
    Hop,   // a pond with lily pads and a ball hopping between them
    Dash,  // a dusk moor with a low sun, hills and a ball racing along speed lines
};

struct HouseAdArt {
    std::string iconSprite;
    std::string heroSprite;
    HouseAdMotif motif = HouseAdMotif::Hop;
    Color skyTop{0.2f, 0.5f, 0.6f, 1};
    Color skyBottom{0.05f, 0.2f, 0.3f, 1};
    Color ground{0.15f, 0.55f, 0.3f, 1};  // lily pads, hills
    Color accent{1.0f, 0.8f, 0.3f, 1};    // the ball, the sun
};

// Adds the sprites of every entry to the sprite library; `density` is window pixels per logical pixel.
void MakeAdArt(RenderDevice& device, float density, const std::vector<HouseAdArt>& art);

}  // namespace velk

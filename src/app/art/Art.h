// The game's art and sounds, made by the program at the window's pixel density.
#pragma once

namespace velk {

class App;
class AudioDevice;
class RenderDevice;

// Everything made at start-up: the shared shapes, each part's sprites, then the sounds.
void MakeArt(App& app);

// Texture pixels per UI unit on this screen, so art is drawn at the size it is shown; sliced
// sprites measure their borders in it.
float ArtScale(float density);

// Each family of art makes its own sprites; `density` is window pixels per logical pixel.
// The play field: blocks, balls, items, the field, its frame and the launcher.
void MakePlayfieldArt(RenderDevice& device, float density);
// The screens: surfaces, the coin, icons, the logo, the help pictures and the promotional icons.
void MakeScreensArt(RenderDevice& device, float density);
// The seven flags of the language chooser.
void MakeFlagArt(RenderDevice& device, float density);
// The icons of the maker's games on the games page.
void MakeGameIconArt(RenderDevice& device, float density);

// The clips synthesized from tones and noise: the blocks' hits per tier first, then the rest.
void MakeSounds(AudioDevice& audio);

}  // namespace velk

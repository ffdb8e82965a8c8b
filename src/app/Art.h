// The game's art and sounds, made by the program at start-up at the window's pixel density.
#pragma once

namespace velk {

class App;

void MakeArt(App& app);

class RenderDevice;
// Each part of the scene makes its own sprites; `density` is window pixels per logical pixel.
void MakePlayfieldArt(RenderDevice& device, float density);
void MakeScreensArt(RenderDevice& device, float density);

}  // namespace velk

// The game's art and sounds, made by the program at start-up at the window's pixel density.
#pragma once

namespace velk {

class App;

void MakeArt(App& app);

}  // namespace velk

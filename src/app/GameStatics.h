// Every static of the game and the engine that must start fresh with a new app.
#pragma once

namespace velk {

void ResetGameStatics();

}  // namespace velk

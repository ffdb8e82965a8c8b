// One list of the design's statics, reset together so tests can run many apps in one process.
#include "app/GameStatics.h"

#include "platform/render/Screen.h"
#include "persistence/SaveDataManager.h"
#include "playfield/FN.h"

namespace velk {

void ResetGameStatics() {
    FN::ResetStatics(Screen::height());
    SaveDataManager::ResetStatics();
}

}  // namespace velk

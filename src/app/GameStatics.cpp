// One list of the design's statics, reset together so tests can run many apps in one process.
#include "app/GameStatics.h"

#include "platform/render/Screen.h"
#include "persistence/SaveDataManager.h"
#include "playfield/FN.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"
#include "frontend/UIManager.h"
#include "frontend/LanguageManager.h"
#include "frontend/BallListShopManager.h"
#include "frontend/LumerfoldGames.h"

namespace velk {

void ResetGameStatics() {
    FN::ResetStatics(Screen::height());
    GameManager::ResetStatics();
    UnitCollision::ResetStatics();
    SaveDataManager::ResetStatics();
    UIManager::ResetStatics();
    LanguageManager::ResetStatics();
    BallListShopManager::ResetStatics();
    LumerfoldGames::ResetStatics();
}

}  // namespace velk

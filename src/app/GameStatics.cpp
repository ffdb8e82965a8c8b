// One list of the design's statics, reset together so tests can run many apps in one process.
#include "app/GameStatics.h"

#include "platform/render/Screen.h"
#include "persistence/SaveDataManager.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"
#include "frontend/UIManager.h"
#include "frontend/LanguageManager.h"
#include "frontend/BallListShopManager.h"
#include "frontend/LumerfoldGames.h"
#include "online/AdMobManager.h"
#include "online/GPSManager.h"
#include "online/IGCManager.h"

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
    AdMobManager::ResetStatics();
    GPSManager::ResetStatics();
    IGCManager::ResetStatics();
}

}  // namespace velk

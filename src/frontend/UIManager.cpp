// The screen controller: screen switches, the back key, game starts and exits, options, help,
// the lobby menu, the HUD and its play items, the gold shop, floating labels and the result.
#include "frontend/UIManager.h"

#include "frontend/GameFeel.h"

#include "persistence/PauseGameFile.h"

#include <fstream>

#include "online/AdMobManager.h"
#include "frontend/BallListShopManager.h"
#include "frontend/LumerfoldGames.h"
#include "frontend/NumberText.h"
#include "frontend/SfxAddPointLabel.h"
#include "frontend/SfxDamageLabel.h"
#include "frontend/ShareTexts.h"
#include "frontend/UIText.h"
#include "frontend/VersionCheck.h"
#include "online/GPSManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/services/AppServices.h"
#include "platform/services/Settings.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

namespace velk {

namespace {

// A null group counts as hidden, so BackKey and the other callers can test groups that were never
// assigned without a separate check.
bool Shown(const Object* o) { return o && o->activeSelf(); }

// The cloud copy of the record, when the online services are there.
void SaveRecordToCloud() {
    // Without an online-services controller this does nothing, so game starts and endings go on
    // the same way offline.
    if (GPSManager* gps = GPSManager::Instance()) gps->GoogleSaveMyData();
}

}  // namespace

// Only the pointer is dropped; the controller it pointed to is not touched.
void UIManager::ResetStatics() { _Instance = nullptr; }

// The controller that woke last is the one Instance users get.
void UIManager::Awake() { _Instance = this; }

void UIManager::OnDestroy() {
    // A newer controller may have taken the pointer in its own Awake. Destroying the older one
    // must then leave it alone, so the pointer is cleared only when it is still this object.
    if (_Instance == this) _Instance = nullptr;
}

void UIManager::OnCopied(const CopyMap& map) {
    // A copy of the screen tree points into its own tree, not the template's.
    auto remap = [&](Object*& o) { o = map.Map(o); };
    // The list holds the addresses of the members, so each one is rewritten in place. An Object*
    // member added to the class and pointing into the screen tree needs an entry here, or a copied
    // tree would go on switching the template's object.
    for (Object** o : {&m_FBFrind,
                       &m_GameDataLoadEvent,
                       &m_ReViewMessage,
                       &m_NewVersion,
                       &m_GamePlayExitMessageBox,
                       &m_GamePlayOptionMessageBox,
                       &m_StageStartButton,
                       &m_GamePlayLanguageOption,
                       &m_GoldShop,
                       &m_LobyScene,
                       &m_GameScene,
                       &m_GameResultScene,
                       &m_BallListShopScene,
                       &m_GameEventManager,
                       &m_HelpPage,
                       &m_GameSpeedUpOn,
                       &m_uiGameRoot,
                       &m_NextBlockChange,
                       &m_BallDamageUp,
                       &m_SaveGoogleData,
                       &m_LoadGoogleData,
                       &m_LobyMenu,
                       &m_GoogleMenu,
                       &m_IOSMenu,
                       &m_GoogleStateLoginButton,
                       &m_GoogleStateLogOutButton,
                       &m_GoogleOption,
                       &m_GoogleSaveMessage,
                       &m_GoogleLoadMessage,
                       &m_Lumerfold,
                       &m_GameResultNewBest,
                       &m_BallDamageUpActive,
                       &m_NextBlockChangeActive,
                       &m_GoogleLoadNote}) {
        remap(*o);
    }
    // Members typed as components go through MapComponent instead of Map, for the same reason as
    // the objects above.
    m_LobyBestPoint = map.MapComponent(m_LobyBestPoint);
    m_GameResultBestPoint = map.MapComponent(m_GameResultBestPoint);
    m_GoogleLoadNoteLabel = map.MapComponent(m_GoogleLoadNoteLabel);
    // The loops take references because the vector elements themselves must change; a loop by
    // value would remap temporaries and leave the lists on the template.
    for (Object*& o : m_HelpObject) remap(o);
    for (Object*& o : m_MainGameList) remap(o);
    for (UILabel** l : {&m_LobuMyGoldLabel, &m_StageStartLabel, &m_GamePlayPoint, &m_GameResultPoint,
                        &m_GameClearStage, &m_GameBestPoint, &m_MyGoldLabel, &m_BallCountLabel}) {
        *l = map.MapComponent(*l);
    }
    for (UISprite** s : {&m_GameSoundOnSprite, &m_GameSoundOffSprite, &m_GameGuildOnSprite,
                         &m_GameGuildOffSprite, &m_ColourAidOnSprite, &m_ColourAidOffSprite,
                         &m_ReduceMotionOnSprite, &m_ReduceMotionOffSprite}) {
        *s = map.MapComponent(*s);
    }
}

// The stored options must reach the GameManager statics before UpdateOptionUI runs below, because
// that method writes the statics back to the record and the settings. In the other order the
// start-up values would overwrite the player's choices.
void UIManager::Start() {
    GameManager::m_OptionGameSound = Record().m_OptionGameSound;
    GameManager::m_OptionGameGuild = Record().m_OptionGameGuild;
    // A setting that was never written reads as 0, which means off. Without app services the
    // static keeps the value it already has.
    if (AppServices* services = AppServices::Current())
        GameManager::m_OptionColourAid = services->GetInt(kColourAidSetting, 0) != 0;
    if (AppServices* services = AppServices::Current())
        GameManager::m_OptionReduceMotion = services->GetInt(kReduceMotionSetting, 0) != 0;
    UpdateBestScore(Record().m_MaxScore);
    UpdateGoldUI();
    // This also sets m_CurrentScene, which BackKey and CheckSaveGame depend on.
    MoveScene(eLobyScene);
    UpdateOptionUI();
    SelectBallType("0");
    // Sets the clock and GameManager::m_GamePlaySpeed from the stored choice; the pause code later
    // restores the clock from that static.
    GamePlaySpeedUpUpdate();
    UpdateItem();
    // Comes last, and its routine waits a frame, so a resumed game replaces a lobby that is fully
    // set up and is not itself replaced by the MoveScene call above.
    CheckSaveGameEvent();
}

void UIManager::Update() {
    if (Input::BackPressedThisFrame()) BackKey();
    // The deadline is compared in real time, so the note closes even while the pause prompt holds
    // game time at 0.
    if (Shown(m_GoogleLoadNote) && Time::realtimeAsDouble() >= m_noteUntil) Show(m_GoogleLoadNote, false);
}

// --- Screens ---

void UIManager::MoveScene(SceneMode mode) {
    if (mode == eGameScene) FN::ObjectListClear();
    // keep: -1, hide: 0, show: 1, by row of the switch table.
    struct Row {
        Object* group;
        // Indexed by the SceneMode value, so the columns must stay in the enum's order: lobby,
        // game, result, ball shop.
        int action[4];
    };
    // For the result screen column 2 is read: the lobby, game and ball shop groups are hidden, the
    // result group is shown, and m_GameEventManager has -1 and stays as it was. Both message boxes
    // have 0 in every column, so no screen switch leaves a pause prompt or option box open.
    const Row rows[] = {
        {m_LobyScene, {1, 0, 0, 0}},
        {m_GameScene, {0, 1, 0, 0}},
        {m_GameResultScene, {0, 0, 1, 0}},
        {m_GameEventManager, {0, 1, -1, -1}},
        {m_GamePlayExitMessageBox, {0, 0, 0, 0}},
        {m_GamePlayOptionMessageBox, {0, 0, 0, 0}},
        {m_BallListShopScene, {0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        int action = row.action[mode];
        // -1 must skip the call altogether; passing it on as "action == 1" would hide the group
        // instead of keeping it.
        if (action >= 0) Show(row.group, action == 1);
    }
    switch (mode) {
        case eLobyScene:
            SetText(m_LobyBestPoint, FormatGrouped(Record().m_MaxScore));
            // One background game is picked at random on each return to the lobby, and the loop
            // hides the rest. An empty list is skipped because there is no index to pick.
            if (!m_MainGameList.empty()) {
                int pick = Random::RangeInt(0, static_cast<int>(m_MainGameList.size()));
                for (size_t i = 0; i < m_MainGameList.size(); ++i) Show(m_MainGameList[i], int(i) == pick);
            }
            break;
        case eGameScene:
            UpdateGoldUI();
            Show(m_FBFrind, false);
            // A score that beat the best in a game left through the pause prompt was never recorded.
            UpdateBestScore(Record().m_MaxScore);
            // GameEnding compares the final score with this snapshot. It has to be taken before
            // play starts, since the record already holds the new best by the time the game ends.
            m_bestBeforeGame = Record().m_MaxScore;
            break;
        case eGameResultScene:
            // Asked for here and not in GameEnding, so the advertisement waits until the game-over
            // moment has played and the result screen opens.
            if (AdMobManager* ads = AdMobManager::Instance()) ads->ShowInterstitial();
            break;
        case eBallListShopScene:
            break;
    }
    // Written last, so code called during the switch still sees the screen being left.
    m_CurrentScene = mode;
}

// Starts from whatever stage GameManager::m_StartStage holds at the time, while the other start
// methods set it themselves first.
void UIManager::GameStart() {
    MoveScene(eGameScene);
    if (GameManager* gm = GameManager::Instance()) gm->ReStartGame();
    SaveRecordToCloud();
    BollShot(false);
}

// The start stage is a static that outlives a game, so it is put back to 0 here before
// ReStartGame; otherwise a stage bought earlier would still apply.
void UIManager::GameStartFirst() {
    GameManager::m_StartStage = 0;
    MoveScene(eGameScene);
    if (GameManager* gm = GameManager::Instance()) gm->ReStartGame();
    BollShot(false);
}

// Starts a game at a given stage from any state of the menus. MoveScene switches only the groups
// in its table, so the overlays outside it are closed by hand first; an overlay left open would
// lie over the game.
void UIManager::StartReplayedGame(int stage) {
    if (LumerfoldGames* games = LumerfoldGames::Instance()) games->ShowPage(false);
    CloseHelpPage();
    CloseNewVersion();
    CloseGoldShop();
    GoogleSavehide();
    GoogleLoadhide();
    GameLanguageOptionClose();
    Show(m_Lumerfold, false);
    Show(m_GoogleOption, false);
    GameManager::m_StartStage = stage;
    MoveScene(eGameScene);
    if (GameManager* gm = GameManager::Instance()) gm->ReStartGame();
    BollShot(false);
}

// Rounds the best stage down to a multiple of FN::SKIPSTAGE, or gives 0 when the first multiple
// has not been reached. If the step were 10, a best stage of 47 would give 40 and a best stage of
// 7 would give 0.
int UIManager::OfferedStage(int maxStage) {
    constexpr int K = FN::SKIPSTAGE;
    return maxStage >= K ? (maxStage / K) * K : 0;
}

// Gives one less than the stage shown on the button: with a step of 10, 47 becomes 47 - 7 - 1 =
// 39, while the label says 40. Below the first multiple the result is -1, so it relies on
// MoveBallListShopScene having hidden the button in that case.
int UIManager::UserStartStage(int maxStage) { return maxStage - (maxStage % FN::SKIPSTAGE) - 1; }

void UIManager::GameStartUserStage() {
    // Holding exactly the price is enough. With less, the gold shop opens and neither the gold nor
    // the start stage changes.
    if (Record().m_Gold < kStageStartPrice) {
        ShowGoldShop();
        return;
    }
    // The payment is saved before the game starts, so leaving the game at once does not bring the
    // gold back. The cloud copy at the end of the method then holds the reduced amount.
    Record().m_Gold -= kStageStartPrice;
    SaveRecord();
    GameManager::m_StartStage = UserStartStage(Record().m_MaxStage);
    MoveScene(eGameScene);
    if (GameManager* gm = GameManager::Instance()) gm->ReStartGame();
    BollShot(false);
    SaveRecordToCloud();
}

void UIManager::MoveBallListShopScene() {
    const int M = Record().m_MaxStage;
    // The label and the button are set before the switch, so the screen opens with the right
    // offer. The text uses OfferedStage and the start uses UserStartStage; a change to the
    // rounding must be made in both.
    if (M >= FN::SKIPSTAGE) {
        SetText(m_StageStartLabel, FormatText(UIText(1, "Start at stage {0}"), FormatInt(OfferedStage(M))));
        Show(m_StageStartButton, true);
    } else {
        Show(m_StageStartButton, false);
    }
    MoveScene(eBallListShopScene);
}

void UIManager::GoRoby() { MoveScene(eLobyScene); }

// --- Pause prompt and options ---

void UIManager::GamePlayExitCheck() {
    // Works as a toggle, which lets the back key both open and close the prompt. Closing restores
    // m_GamePlaySpeed and not 1, so a chosen speed-up survives the pause.
    if (Shown(m_GamePlayExitMessageBox)) {
        Show(m_GamePlayExitMessageBox, false);
        Time::SetTimeScale(GameManager::m_GamePlaySpeed);
    } else {
        Show(m_GamePlayExitMessageBox, true);
        Time::SetTimeScale(0);
    }
}

void UIManager::GamePlayExit() {
    // The game is saved while the play screen is still current, before the lobby replaces it, so
    // CheckSaveGame can find it at a later launch.
    if (GameManager* gm = GameManager::Instance()) gm->SavePauseGame(false);
    MoveScene(eLobyScene);
}

void UIManager::GamePlayExitCancel() {
    Show(m_GamePlayExitMessageBox, false);
    Time::SetTimeScale(GameManager::m_GamePlaySpeed);
}

// Takes the place of the pause prompt, with game time held at 0 for as long as the options are
// open.
void UIManager::GamePlayOption() {
    Show(m_GamePlayExitMessageBox, false);
    Show(m_GamePlayOptionMessageBox, true);
    Time::SetTimeScale(0);
}

// Leads back to the pause prompt and not to play, so the clock stays stopped until
// GamePlayExitCheck or GamePlayExitCancel starts it again.
void UIManager::GamePlayOptionClose() {
    Show(m_GamePlayExitMessageBox, true);
    Show(m_GamePlayOptionMessageBox, false);
}

// This and the seven option handlers below change one static each and leave the rest to
// UpdateOptionUI, which repaints the buttons, applies the options to the play field and stores
// them.
void UIManager::GameSoundOn() {
    GameManager::m_OptionGameSound = true;
    UpdateOptionUI();
}
void UIManager::GameSoundOff() {
    GameManager::m_OptionGameSound = false;
    UpdateOptionUI();
}
void UIManager::GameGuildOn() {
    GameManager::m_OptionGameGuild = true;
    UpdateOptionUI();
}
void UIManager::GameGuildOff() {
    GameManager::m_OptionGameGuild = false;
    UpdateOptionUI();
}

void UIManager::ColourAidOn() {
    GameManager::m_OptionColourAid = true;
    UpdateOptionUI();
}
void UIManager::ColourAidOff() {
    GameManager::m_OptionColourAid = false;
    UpdateOptionUI();
}
void UIManager::ReduceMotionOn() {
    GameManager::m_OptionReduceMotion = true;
    UpdateOptionUI();
}
void UIManager::ReduceMotionOff() {
    GameManager::m_OptionReduceMotion = false;
    UpdateOptionUI();
}

// The statics are the source here: buttons, settings and record are all brought into line with
// them. It can be called at any time after Start has loaded the stored values.
void UIManager::UpdateOptionUI() {
    const bool sound = GameManager::m_OptionGameSound;
    const bool guide = GameManager::m_OptionGameGuild;
    // Each option has two sprites, and the one for the current choice gets "btn_on". With the
    // value true the pair reads btn_on, btn_off; with false it reads btn_off, btn_on. Either
    // sprite may be missing.
    auto paint = [](UISprite* on, UISprite* off, bool value) {
        if (on) on->spriteName = value ? "btn_on" : "btn_off";
        if (off) off->spriteName = value ? "btn_off" : "btn_on";
    };
    paint(m_GameSoundOnSprite, m_GameSoundOffSprite, sound);
    paint(m_GameGuildOnSprite, m_GameGuildOffSprite, guide);
    const bool aid = GameManager::m_OptionColourAid;
    paint(m_ColourAidOnSprite, m_ColourAidOffSprite, aid);
    // Written only when it changed: the settings file is rewritten at every write.
    AppServices* services = AppServices::Current();
    // The stored value is read with the same default of 0 as in Start, so an option that was never
    // touched and is off causes no write.
    if (services && (services->GetInt(kColourAidSetting, 0) != 0) != aid)
        services->SetInt(kColourAidSetting, aid ? 1 : 0);
    const bool still = GameManager::m_OptionReduceMotion;
    paint(m_ReduceMotionOnSprite, m_ReduceMotionOffSprite, still);
    if (services && (services->GetInt(kReduceMotionSetting, 0) != 0) != still)
        services->SetInt(kReduceMotionSetting, still ? 1 : 0);
    // Before a play field exists the statics alone carry the choice.
    if (GameManager* gm = GameManager::Instance()) {
        gm->UpdateShortPoint();
        gm->ApplyColourAid();
    }
    // Sound and guide live in the saved record, while colour aid and reduced motion live in the
    // app settings. The record is saved on every call, changed or not.
    Record().m_OptionGameSound = sound;
    Record().m_OptionGameGuild = guide;
    SaveRecord();
}

void UIManager::GameLanguageOption() { Show(m_GamePlayLanguageOption, true); }
void UIManager::GameLanguageOptionClose() { Show(m_GamePlayLanguageOption, false); }

// --- Help ---

void UIManager::ShowHelpPage() {
    Show(m_HelpPage, true);
    // Every page is hidden before the first is shown, so help opens at the start even if it was
    // closed halfway through.
    for (Object* page : m_HelpObject) Show(page, false);
    if (!m_HelpObject.empty()) Show(m_HelpObject[0], true);
}

void UIManager::HelpNextPage() {
    // Moves on from the first shown page that has a successor. With three pages, page 0 leads to 1
    // and 1 to 2; on page 2 nothing matches and the help closes. The test is written k + 1 < size
    // because size() - 1 would wrap round to a huge number for an empty list.
    for (size_t k = 0; k + 1 < m_HelpObject.size(); ++k) {
        if (Shown(m_HelpObject[k])) {
            Show(m_HelpObject[k], false);
            Show(m_HelpObject[k + 1], true);
            return;
        }
    }
    Show(m_HelpPage, false);
}

void UIManager::CloseHelpPage() { Show(m_HelpPage, false); }

// --- Lobby menu ---

void UIManager::LobyMenuShow() {
    Show(m_LobyMenu, true);
    Show(m_GoogleMenu, true);
    Show(m_IOSMenu, false);
}
void UIManager::LobyMenuHide() { Show(m_LobyMenu, false); }

void UIManager::ShowLumerfold() {
    Show(m_LobyMenu, false);
    Show(m_Lumerfold, true);
}
// Returns to the lobby menu, from which the panel was opened, and not to the bare lobby.
// GoogleOptionHide does the same for its page.
void UIManager::CloseLumerfold() {
    LobyMenuShow();
    Show(m_Lumerfold, false);
}

void UIManager::OpenLink(const std::string& url) {
    if (AppServices* services = AppServices::Current()) services->OpenLink(url);
}

void UIManager::OpenStore(const std::string& package) {
    // The package name is data set on the object, so an empty one is reported in the log and no
    // store page is asked for.
    if (package.empty()) {
        LogWarning("UIManager: no store package identifier set for this button");
        return;
    }
    OpenLink(FormatText("market://details?id={0}", package));
}
void UIManager::GoStoreFernhop() { OpenStore(m_FernhopPackage); }
void UIManager::GoStoreDashmoor() { OpenStore(m_DashmoorPackage); }

void UIManager::ExitGame() {
    if (AppServices* services = AppServices::Current()) services->Quit();
}

// --- Online-services page ---

void UIManager::GoogleOptionShow() {
    Show(m_GoogleOption, true);
    Show(m_LobyMenu, false);
}
void UIManager::GoogleOptionHide() {
    LobyMenuShow();
    Show(m_GoogleOption, false);
}
void UIManager::GoogleSaveShow() { Show(m_SaveGoogleData, true); }
void UIManager::GoogleSavehide() { Show(m_SaveGoogleData, false); }
// The confirmation gives way to the progress message before the transfer is asked for. While that
// message is up, BackKey ignores the key in the lobby.
void UIManager::GoogleSave() {
    Show(m_SaveGoogleData, false);
    Show(m_GoogleSaveMessage, true);
    SaveRecordToCloud();
}
void UIManager::GoogleSaveOK() { Show(m_GoogleSaveMessage, false); }
void UIManager::GoogleLoadShow() { Show(m_LoadGoogleData, true); }
void UIManager::GoogleLoadhide() { Show(m_LoadGoogleData, false); }
void UIManager::GoogleLoad() {
    Show(m_LoadGoogleData, false);
    GPSManager* gps = GPSManager::Instance();
    if (!gps) {
        // No read could start, so its message would never close.
        LogWarning("UIManager: no online-services controller; nothing to load");
        return;
    }
    // Shown before the read starts, so a read that ends within the call can still close the
    // message; in the other order it would be opened after its end.
    Show(m_GoogleLoadMessage, true);
    gps->LoadSavedGames();
}
void UIManager::GoogleLoadOK() { Show(m_GoogleLoadMessage, false); }
// A second note replaces the text of the first and starts the display time afresh. Update hides it
// once kNoteSeconds of real time have passed.
void UIManager::ShowCloudLoadNote(int textNumber, const char* english) {
    SetText(m_GoogleLoadNoteLabel, UIText(textNumber, english));
    Show(m_GoogleLoadNote, true);
    m_noteUntil = Time::realtimeAsDouble() + kNoteSeconds;
}
void UIManager::ShowLeaderBoard() {
    if (GPSManager* gps = GPSManager::Instance()) gps->OnShowLeaderBoard();
}
void UIManager::UpdateGoogleGameServiceState(bool _Login) {
    Show(m_GoogleStateLoginButton, _Login);
    Show(m_GoogleStateLogOutButton, !_Login);
}

// --- Sharing, rating, version check, rewarded video ---

void UIManager::WatchReplay() {
    AppServices* services = AppServices::Current();
    if (!services || !services->CanWatchLastGame()) {
        LogWarning("WatchReplay: the last game has no replay to watch");
        return;
    }
    services->WatchLastGame();
}

void UIManager::InviteSocre() {
    // The score is the play field's; before the first game there is none to share.
    if (GameManager* gm = GameManager::Instance()) ShareScore(gm->m_GameScorePoint);
}
void UIManager::Invite() { ShareInvite(); }

void UIManager::GetVersion() { StartRoutine(GetVersionRoutine()); }

Routine UIManager::GetVersionRoutine() {
    // The result lives in the coroutine's own frame, so the pointer handed to FetchVersionDocument
    // stays valid while this routine is suspended.
    VersionCheckResult result;
    co_await FetchVersionDocument(Settings::Get("version.url"), &result);
    if (ShowsNewVersion(_GoogleVersion, result)) {
        // Nothing here sets the flag back, so it still tells of the newer version after
        // CloseNewVersion has hidden the message.
        m_MarketNewVersion = true;
        Show(m_NewVersion, true);
    }
}

void UIManager::Review() { OpenGameStorePage(); }
void UIManager::ReviewMessageYes() {
    Review();
    // Agreeing is remembered in the saved record; declining only closes the message and leaves no
    // trace there.
    Record().m_GameReview = true;
    SaveRecord();
    Show(m_ReViewMessage, false);
}
void UIManager::ReviewMessageNo() { Show(m_ReViewMessage, false); }
void UIManager::CloseNewVersion() { Show(m_NewVersion, false); }
void UIManager::ShowADS() {
    if (AdMobManager* ads = AdMobManager::Instance()) ads->ShowRewardedVideoAd();
}

// --- The back key: the first rule that matches ---

void UIManager::BackKey() {
    // The language panel and the gold shop are tested before the current screen because they can
    // lie over more than one. With the gold shop open on the ball shop screen, the first press
    // closes the gold shop and the second returns to the lobby.
    if (Shown(m_GamePlayLanguageOption)) {
        Show(m_GamePlayLanguageOption, false);
    } else if (Shown(m_GoldShop)) {
        Show(m_GoldShop, false);
    } else if (m_CurrentScene == eBallListShopScene) {
        MoveScene(eLobyScene);
    } else if (m_CurrentScene == eGameScene) {
        // In a game the key steps outwards: from the options to the pause prompt, and from the
        // prompt back to play, since GamePlayExitCheck closes a prompt that is already open.
        if (Shown(m_HelpPage)) {
            Show(m_HelpPage, false);
        } else if (Shown(m_GamePlayOptionMessageBox)) {
            GamePlayOptionClose();
        } else {
            GamePlayExitCheck();
        }
    } else if (m_CurrentScene == eGameResultScene) {
        // Nothing: the result screen is left through its buttons.
    } else if (m_CurrentScene == eLobyScene) {
        if (Shown(m_GoogleSaveMessage) || Shown(m_GoogleLoadMessage)) {
            // A cloud transfer is under way.
        } else if (Shown(m_HelpPage)) {
            // Help and the other-games panel open from the lobby too: the key closes them rather
            // than quitting the app under them.
            Show(m_HelpPage, false);
        } else if (Shown(m_Lumerfold)) {
            CloseLumerfold();
        } else if (LumerfoldGames* games = LumerfoldGames::Instance();
                   games && Shown(games->m_GameListPage)) {
            games->Close();
        } else if (Shown(m_SaveGoogleData)) {
            // The save and load prompts are tested before the online-services page because they
            // open over it without hiding it. The topmost layer has to close first.
            GoogleSavehide();
        } else if (Shown(m_LoadGoogleData)) {
            GoogleLoadhide();
        } else if (Shown(m_GoogleOption)) {
            // This reopens the lobby menu, so from the online-services page it takes one press to
            // reach the menu, a second to reach the bare lobby and a third to quit.
            GoogleOptionHide();
        } else if (Shown(m_LobyMenu)) {
            LobyMenuHide();
        } else {
            ExitGame();
        }
    }
}

// --- HUD ---

void UIManager::UpdateScore(int _point) {
    if (GameFeel* feel = GameFeel::Instance()) feel->ScoreShown(_point);
    SetText(m_GamePlayPoint, FormatGrouped(_point));
    // Only the label follows the running score here; the record is not changed. That is why
    // MoveScene sets the label again from the record when the next game opens.
    if (_point > Record().m_MaxScore) UpdateBestScore(_point);
}

void UIManager::RefreshNumbers() {
    UpdateGoldUI();
    // Takes the larger of the record and the running score, so a refresh in mid-game does not pull
    // the label back. With a record of 500 and a running score of 620 it shows 620; without a play
    // field the score counts as 0.
    UpdateBestScore(std::max(Record().m_MaxScore, GameManager::Instance() ? GameManager::Instance()->m_GameScorePoint : 0));
    SetText(m_LobyBestPoint, FormatGrouped(Record().m_MaxScore));
    if (GameManager* gm = GameManager::Instance()) SetText(m_GamePlayPoint, FormatGrouped(gm->m_GameScorePoint));
}

void UIManager::UpdateBestScore(int _point) { SetText(m_GameBestPoint, FormatGrouped(_point)); }

void UIManager::UpdateGoldUI() {
    std::string gold = FormatGrouped(Record().m_Gold);
    SetText(m_MyGoldLabel, gold);
    SetText(m_LobuMyGoldLabel, std::move(gold));
}

void UIManager::UpdateBallCount(int /*_count*/, int _total) {
    if (!m_BallCountLabel) return;
    // The counter may start out hidden; the first update switches it on.
    if (!m_BallCountLabel->gameObject()->activeSelf()) m_BallCountLabel->gameObject()->SetActive(true);
    m_BallCountLabel->text = FormatInt(_total);
}

void UIManager::GamePlaySpeedUp() {
    Record().m_GamePlaySpeedUp = !Record().m_GamePlaySpeedUp;
    SaveRecord();
    GamePlaySpeedUpUpdate();
}

// Applies the stored choice in three places that must agree: the static the pause code restores
// from, the button's mark and the clock itself.
void UIManager::GamePlaySpeedUpUpdate() {
    const bool up = Record().m_GamePlaySpeedUp;
    const float speed = up ? kPlaySpeedUp : kPlaySpeed;
    GameManager::m_GamePlaySpeed = speed;
    Show(m_GameSpeedUpOn, up);
    Time::SetTimeScale(speed);
}

void UIManager::SelectBallType(const std::string& _type) {
    std::optional<int32_t> parsed = ParseDecimalInt(_type);
    // The type comes from a button's text, so it may not be a number. Such text is logged and the
    // current ball stays selected.
    if (!parsed) {
        LogError("SelectBallType: expected a ball type number, got \"" + _type + "\"");
        return;
    }
    const int b = *parsed;
    if (GameManager* gm = GameManager::Instance()) gm->SetBallSprite(b);
    // Set even when no play field exists yet, as can be the case when Start selects type 0.
    GameManager::m_SelectBallType = b;
}

// --- Play items ---

void UIManager::ShowItemBoosts() {
    // Index 0 of m_arrItemUse is the damage boost and index 1 the block change, here and in the
    // methods below.
    Show(m_BallDamageUpActive, m_arrItemUse[0]);
    Show(m_NextBlockChangeActive, m_arrItemUse[1]);
}

void UIManager::UpdateItem() {
    ShowItemBoosts();
    // Too little gold hides both buy buttons and returns before the boost code below. A boost
    // being bought must therefore be applied while the gold is still there.
    if (Record().m_Gold < kItemPrice) {
        Show(m_BallDamageUp, false);
        Show(m_NextBlockChange, false);
        return;
    }
    if (m_arrItemUse[0]) {
        Show(m_BallDamageUp, false);
        // UpdateItem runs many times during one boost. The flag lets the doubling happen once: a
        // damage of 1 becomes 2 and stays 2 on the next call instead of growing to 4.
        if (!UnitCollision::m_DamageUpMode) {
            UnitCollision::m_DamageUpMode = true;
            UnitCollision::m_BallDamage *= 2;
        }
    } else {
        Show(m_BallDamageUp, true);
    }
    Show(m_NextBlockChange, !m_arrItemUse[1]);
}

void UIManager::BallDamageUP() {
    if (m_arrItemUse[0]) return;
    if (Record().m_Gold < kItemPrice) {
        ShowGoldShop();
        return;
    }
    GameManager* gm = GameManager::Instance();
    // The boost cannot be bought while a shot is under way, and refusing here leaves the gold and
    // the item flag untouched.
    if (!gm || gm->m_ShotMode) return;
    m_arrItemUse[0] = true;
    // Must run before the price is taken. A player holding exactly kItemPrice would otherwise have
    // 0 left, UpdateItem would return early, and the paid boost would not double the damage.
    UpdateItem();
    Record().m_Gold -= kItemPrice;
    SaveRecord();
    UpdateGoldUI();
    // The suspended game is written after the item flag and the gold have changed, so it is saved
    // in the state that follows the purchase.
    gm->SavePauseGame(true);
}

void UIManager::GameBlockChage() {
    if (m_arrItemUse[1]) return;
    if (Record().m_Gold < kItemPrice) {
        ShowGoldShop();
        return;
    }
    GameManager* gm = GameManager::Instance();
    // The block change itself is tried first, and only its success is charged for. If it reports
    // false, gold, flag and buttons stay as they are.
    if (!gm || !gm->GameBlockNextChage()) return;
    m_arrItemUse[1] = true;
    UpdateItem();
    Record().m_Gold -= kItemPrice;
    SaveRecord();
    UpdateGoldUI();
    gm->SavePauseGame(true);
}

void UIManager::BollShot(bool _mode) {
    // True hides the buy buttons but keeps the marks of the boosts in use. False ends the boosts,
    // offers the buttons again and sets the clock; each game start calls it that way, which also
    // restarts a clock the pause prompt had stopped.
    if (_mode) {
        Show(m_BallDamageUp, false);
        Show(m_NextBlockChange, false);
        ShowItemBoosts();
        return;
    }
    // The game-over moment keeps its slowed clock until the result.
    if (GameFeel* feel = GameFeel::Instance(); !feel || !feel->GameOverPlaying())
        Time::SetTimeScale(GameManager::m_GamePlaySpeed);
    m_arrItemUse = {false, false};
    UpdateItem();
}

// --- Gold ---

void UIManager::ShowGoldShop() {
    Show(m_GoldShop, true);
    // The ball shop keeps the gold shop's labels; it is created the first time its screen shows.
    if (BallListShopManager* shop = BallListShopManager::Instance()) {
        shop->RebuildUI();
    } else if (m_BallListShopScene && !m_BallListShopScene->activeSelf()) {
        // Switching the screen on and off within one call gets the shop manager created without
        // leaving its screen open over the current one.
        m_BallListShopScene->SetActive(true);
        m_BallListShopScene->SetActive(false);
    }
}

void UIManager::CloseGoldShop() { Show(m_GoldShop, false); }

void UIManager::AddGold(int _Gold) {
    Record().AddGold(_Gold);
    SaveRecord();
    // The shop's labels depend on the gold, so they are rebuilt after the new amount is in the
    // record. If the shop has not been created yet there is nothing to rebuild.
    if (BallListShopManager* shop = BallListShopManager::Instance()) shop->RebuildUI();
    UpdateGoldUI();
}

// --- Result ---

void UIManager::GameEnding(int _point, int _gold, GameProof proof) {
    SaveRecordToCloud();
    SetText(m_GameResultPoint, FormatGrouped(_point));
    SetText(m_GameClearStage, FormatGrouped(_gold));
    // The play field has recorded a new best before it ends the game.
    SetText(m_GameResultBestPoint, FormatGrouped(Record().m_MaxScore));
    // Compared with the snapshot and not with the record, which already includes this game. If the
    // best was 500 and this game made 620, the record reads 620 by now, and only 620 > 500 still
    // shows that it is new. An equal score is not a new best.
    Show(m_GameResultNewBest, _point > m_bestBeforeGame);
    // The game-over moment plays first when a block crossed on the play screen; the record, the
    // cloud and the leaderboard are served now all the same.
    GameManager* gm = GameManager::Instance();
    // The block is handed over only while the play screen is current; otherwise StartGameOver gets
    // null.
    Object* crossed = gm && m_CurrentScene == eGameScene ? gm->m_GameOverBlock.Get() : nullptr;
    // Cleared once read, so the next ending cannot pick up the block of this game.
    if (gm) gm->m_GameOverBlock = {};
    GameFeel* feel = GameFeel::Instance();
    // When StartGameOver returns true the result screen is left to the callback; when it returns
    // false, or there is no GameFeel, the switch is made at once.
    if (!feel || !feel->StartGameOver(crossed, [this] { MoveScene(eGameResultScene); }))
        MoveScene(eGameResultScene);
    // The proof is moved out here, so it must not be used after this line.
    if (GPSManager* gps = GPSManager::Instance()) gps->UpdateScore(_point, std::move(proof));
}

// --- Floating labels ---

UILabel* UIManager::NewPointLabel() {
    Object* o =
        FN::CreateGameObject(m_uiGameRoot, m_PointLabelObject, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false);
    // Null is returned both when the object could not be created and when it holds no label, so
    // callers have to check.
    return o ? o->GetComponentInChildren<UILabel>(true) : nullptr;
}

// Turns a world position into UI units: the viewport fraction times the screen size in pixels
// times FN::ScreenRatio. For example, 0.5 across a width of 1000 with a ratio of 0.6 gives 300.
// Without a camera the label goes to the middle of the screen; depth is dropped.
static Vector3 LabelUIPosition(Vector3 world) {
    Camera* cam = Camera::main();
    Vector3 v = cam ? cam->WorldToViewportPoint(world) : Vector3{0.5f, 0.5f, 0};
    return {v.x * float(Screen::width()) * FN::ScreenRatio, v.y * float(Screen::height()) * FN::ScreenRatio,
            0};
}

// The object is created at the origin, and InitSfx then gives it its place and text. If creation
// fails, the points simply show no label.
void UIManager::AddPointEffectLabel(Vector3 _pos, int _point) {
    Object* o =
        FN::CreateGameObject(m_uiGameRoot, m_AddPointLabelObject, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false);
    if (!o) return;
    if (auto* sfx = o->GetComponent<SfxAddPointLabel>())
        sfx->InitSfx(LabelUIPosition(_pos), "+" + FormatInt(_point));
}

void UIManager::AddDamagePointLabel(Vector3 _pos, int _point, Color fontcolor) {
    Object* o =
        FN::CreateGameObject(m_uiGameRoot, m_AddDamageLabelObject, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false);
    if (!o) return;
    if (auto* sfx = o->GetComponent<SfxDamageLabel>())
        sfx->InitSfx(LabelUIPosition(_pos), "+" + FormatInt(_point), fontcolor);
}

// --- Suspended game at launch ---

void UIManager::CheckSaveGameEvent() { StartRoutine(CheckSaveGameRoutine()); }

Routine UIManager::CheckSaveGameRoutine() {
    // The wait lets the frame in which Start ran finish before a saved game switches the screen.
    co_await WaitFrame{};
    CheckSaveGame();
}

void UIManager::CheckSaveGame() {
    AppServices* services = AppServices::Current();
    if (!services) return;
    const std::string path = services->DataFolder() + GameManager::m_SaveDataFile;
    // The whole file is checked here: a damaged one must not switch the player into a new game.
    PauseGameReadResult r = PauseGameFile::Read(path);
    if (!r.exists) return;  // first start: nothing to resume
    // Tested after the missing-file case, so a first start is not logged as damage. A damaged file
    // leaves the player in the lobby.
    if (!r.ok) {
        LogWarning("CheckSaveGame: " + path + ": " + r.error + "; nothing to resume");
        Show(m_GameDataLoadEvent, false);
        return;
    }
    if (r.file.HoldsGameToResume()) {
        // The play screen is opened before the saved game is loaded into it. If it is already
        // current the switch is skipped, since MoveScene would clear the object list again.
        if (m_CurrentScene != eGameScene) MoveScene(eGameScene);
        if (GameManager* gm = GameManager::Instance()) gm->LoadPauseGame();
    } else {
        Show(m_GameDataLoadEvent, false);
    }
}

// --- Buttons and the dump ---

namespace {
// The handlers buttons reach by name; SelectBallType takes its button's text as well.
using Handler = void (UIManager::*)();
// The name is a view of a string literal, which lasts as long as the program, so the table owns no
// text.
struct HandlerEntry {
    std::string_view name;
    Handler fn;
};
// The names must match the text stored on the buttons exactly, odd spellings included. A new
// button handler needs a row here and must take no argument.
const HandlerEntry kHandlers[] = {
    {"GameStart", &UIManager::GameStart},
    {"GameStartFirst", &UIManager::GameStartFirst},
    {"GameStartUserStage", &UIManager::GameStartUserStage},
    {"MoveBallListShopScene", &UIManager::MoveBallListShopScene},
    {"GoRoby", &UIManager::GoRoby},
    {"GamePlayExitCheck", &UIManager::GamePlayExitCheck},
    {"GamePlayExit", &UIManager::GamePlayExit},
    {"GamePlayExitCancel", &UIManager::GamePlayExitCancel},
    {"GamePlayOption", &UIManager::GamePlayOption},
    {"GamePlayOptionClose", &UIManager::GamePlayOptionClose},
    {"GameSoundOn", &UIManager::GameSoundOn},
    {"GameSoundOff", &UIManager::GameSoundOff},
    {"GameGuildOn", &UIManager::GameGuildOn},
    {"GameGuildOff", &UIManager::GameGuildOff},
    {"ColourAidOn", &UIManager::ColourAidOn},
    {"ColourAidOff", &UIManager::ColourAidOff},
    {"ReduceMotionOn", &UIManager::ReduceMotionOn},
    {"ReduceMotionOff", &UIManager::ReduceMotionOff},
    {"UpdateOptionUI", &UIManager::UpdateOptionUI},
    {"GameLanguageOption", &UIManager::GameLanguageOption},
    {"GameLanguageOptionClose", &UIManager::GameLanguageOptionClose},
    {"ShowHelpPage", &UIManager::ShowHelpPage},
    {"HelpNextPage", &UIManager::HelpNextPage},
    {"CloseHelpPage", &UIManager::CloseHelpPage},
    {"LobyMenuShow", &UIManager::LobyMenuShow},
    {"LobyMenuHide", &UIManager::LobyMenuHide},
    {"ShowLumerfold", &UIManager::ShowLumerfold},
    {"CloseLumerfold", &UIManager::CloseLumerfold},
    {"GoStoreFernhop", &UIManager::GoStoreFernhop},
    {"GoStoreDashmoor", &UIManager::GoStoreDashmoor},
    {"ExitGame", &UIManager::ExitGame},
    {"GamePlaySpeedUp", &UIManager::GamePlaySpeedUp},
    {"BallDamageUP", &UIManager::BallDamageUP},
    {"GameBlockChage", &UIManager::GameBlockChage},
    {"ShowGoldShop", &UIManager::ShowGoldShop},
    {"CloseGoldShop", &UIManager::CloseGoldShop},
    {"GoogleOptionShow", &UIManager::GoogleOptionShow},
    {"GoogleOptionHide", &UIManager::GoogleOptionHide},
    {"GoogleSaveShow", &UIManager::GoogleSaveShow},
    {"GoogleSavehide", &UIManager::GoogleSavehide},
    {"GoogleSave", &UIManager::GoogleSave},
    {"GoogleSaveOK", &UIManager::GoogleSaveOK},
    {"GoogleLoadShow", &UIManager::GoogleLoadShow},
    {"GoogleLoadhide", &UIManager::GoogleLoadhide},
    {"GoogleLoad", &UIManager::GoogleLoad},
    {"GoogleLoadOK", &UIManager::GoogleLoadOK},
    {"ShowLeaderBoard", &UIManager::ShowLeaderBoard},
    {"Review", &UIManager::Review},
    {"InviteSocre", &UIManager::InviteSocre},
    {"WatchReplay", &UIManager::WatchReplay},
    {"Invite", &UIManager::Invite},
    {"GetVersion", &UIManager::GetVersion},
    {"ReviewMessageYes", &UIManager::ReviewMessageYes},
    {"ReviewMessageNo", &UIManager::ReviewMessageNo},
    {"CloseNewVersion", &UIManager::CloseNewVersion},
    {"ShowADS", &UIManager::ShowADS},
};
}  // namespace

// Tells whether CallHandler would find the name, without running anything. Both methods must treat
// SelectBallType alike, because it is not in the table.
bool UIManager::HasHandler(std::string_view handler) {
    if (handler == "SelectBallType") return true;
    for (const HandlerEntry& e : kHandlers) {
        if (e.name == handler) return true;
    }
    return false;
}

// The return value says that the handler was found, not that it succeeded: SelectBallType with
// text that is not a number logs an error and still yields true. The argument is ignored for
// handlers in the table.
bool UIManager::CallHandler(std::string_view handler, const std::string& arg) {
    if (handler == "SelectBallType") {
        SelectBallType(arg);
        return true;
    }
    for (const HandlerEntry& e : kHandlers) {
        if (e.name == handler) {
            (this->*e.fn)();
            return true;
        }
    }
    return false;
}

void UIManager::WriteState(StateWriter& out) const {
    // Written as the enum's number, so reordering SceneMode changes the dump as well as the switch
    // table in MoveScene.
    out.Field("m_CurrentScene", static_cast<int>(m_CurrentScene));
    ArrayWriter items = out.Array("m_arrItemUse");
    items.Add(m_arrItemUse[0]);
    items.Add(m_arrItemUse[1]);
    out.Field("_GoogleVersion", _GoogleVersion);
    out.Field("m_MarketNewVersion", m_MarketNewVersion);
    // A group that is not assigned is written as false, the same as a hidden one.
    auto shown = [](const Object* group) { return group && group->activeSelf(); };
    out.Field("m_NewVersion", shown(m_NewVersion));
    out.Field("m_ReViewMessage", shown(m_ReViewMessage));
    out.Field("m_GoldShop", shown(m_GoldShop));
    out.Field("m_GoogleOption", shown(m_GoogleOption));
    out.Field("m_SaveGoogleData", shown(m_SaveGoogleData));
    out.Field("m_LoadGoogleData", shown(m_LoadGoogleData));
    out.Field("m_GoogleSaveMessage", shown(m_GoogleSaveMessage));
    out.Field("m_GoogleLoadMessage", shown(m_GoogleLoadMessage));
}

}  // namespace velk

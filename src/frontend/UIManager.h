// The screen controller: the four screens and their switch, the lobby and its dialogs, the pause
// prompt and options, the help pages, the HUD, the two play items, the gold shop and the result.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Color.h"
#include "platform/services/gameservice/GameTicket.h"

namespace velk {

class Object;
class UILabel;
class UISprite;
class StateWriter;

enum SceneMode {
    eLobyScene = 0,
    eGameScene = 1,
    eGameResultScene = 2,
    eBallListShopScene = 3,
};

class UIManager : public Behaviour<UIManager> {
  public:
    static UIManager* Instance() { return _Instance; }
    static void ResetStatics();

    static constexpr int kStageStartPrice = 500;
    static constexpr int kItemPrice = 100;
    static constexpr float kPlaySpeed = 1.25f;
    static constexpr float kPlaySpeedUp = 2.5f;

    // --- Called by the play field, the blocks, the balls and the suspended-game loader ---
    void UpdateScore(int _point);
    void UpdateBestScore(int _point);
    // Every number the screens show, written again (the language's grouping changed).
    void RefreshNumbers();
    void UpdateGoldUI();
    void UpdateBallCount(int _count, int _total);
    void BollShot(bool _mode);
    UILabel* NewPointLabel();
    void AddPointEffectLabel(Vector3 _pos, int _point);
    void AddDamagePointLabel(Vector3 _pos, int _point, Color fontcolor);
    // `proof`: the finished game's ticket and replay, which go with its score to the leaderboard.
    void GameEnding(int _point, int _gold, GameProof proof = {});
    void ShowHelpPage();
    void UpdateItem();
    void ShowGoldShop();
    void AddGold(int _Gold);
    void MoveScene(SceneMode mode);

    // --- Screens and lobby flow (handlers bound to buttons) ---
    void GameStart();
    void GameStartFirst();
    void GameStartUserStage();
    // A replay's game: whatever the launch opened over the lobby closes, and the game starts at
    // `stage` as a press of a start button would start it.
    void StartReplayedGame(int stage);
    void MoveBallListShopScene();
    void GoRoby();
    void GamePlayExitCheck();
    void GamePlayExit();
    void GamePlayExitCancel();
    void GamePlayOption();
    void GamePlayOptionClose();
    void GameSoundOn();
    void GameSoundOff();
    void GameGuildOn();
    void GameGuildOff();
    // The colour aid: kept in the integer settings under kColourAidSetting, not in the record.
    static constexpr const char* kColourAidSetting = "ColourAid";
    void ColourAidOn();
    void ColourAidOff();
    // "Reduce motion": kept in the integer settings under kReduceMotionSetting, as the colour aid.
    static constexpr const char* kReduceMotionSetting = "ReduceMotion";
    void ReduceMotionOn();
    void ReduceMotionOff();
    void UpdateOptionUI();
    void GameLanguageOption();
    void GameLanguageOptionClose();
    void HelpNextPage();
    // The help's close button: the help goes at once, from any page.
    void CloseHelpPage();
    void LobyMenuShow();
    void LobyMenuHide();
    void ShowLumerfold();
    void CloseLumerfold();
    void GoStoreFernhop();
    void GoStoreDashmoor();
    void ExitGame();

    // --- HUD, play items, gold shop ---
    void GamePlaySpeedUp();
    void GamePlaySpeedUpUpdate();
    void SelectBallType(const std::string& _type);
    void BallDamageUP();
    void GameBlockChage();
    void CloseGoldShop();

    // --- Online-services page and its dialogs (the service itself is GPSManager) ---
    void GoogleOptionShow();
    void GoogleOptionHide();
    void GoogleSaveShow();
    void GoogleSavehide();
    void GoogleSave();
    void GoogleSaveOK();
    void GoogleLoadShow();
    void GoogleLoadhide();
    void GoogleLoad();
    void GoogleLoadOK();
    void ShowLeaderBoard();
    void UpdateGoogleGameServiceState(bool _Login);
    // A read that ended without a reload says how it ended (string `textNumber`) for a few seconds.
    void ShowCloudLoadNote(int textNumber, const char* english);
    static constexpr float kNoteSeconds = 3;

    // --- Sharing, rating, the version check and the rewarded video ---
    void InviteSocre();
    // The result screen's "Replay": the last game plays again from its start, apart from this one.
    void WatchReplay();
    void Invite();
    void GetVersion();  // starts the check; the notice shows if a newer version is out
    void Review();
    void ReviewMessageYes();
    void ReviewMessageNo();
    void CloseNewVersion();
    void ShowADS();

    // --- The suspended-game check at launch ---
    void CheckSaveGameEvent();  // waits one frame, then CheckSaveGame
    void CheckSaveGame();

    // The stage the stage-start offer shows for best stage `maxStage` (0: no offer), and the turn
    // counter a game bought from it starts with.
    static int OfferedStage(int maxStage);
    static int UserStartStage(int maxStage);

    // --- Scene fields (set by the scene's authors; every one must be present) ---
    Object* m_FBFrind = nullptr;
    Object* m_GameDataLoadEvent = nullptr;
    UILabel* m_LobuMyGoldLabel = nullptr;
    Object* m_ReViewMessage = nullptr;
    Object* m_NewVersion = nullptr;
    Object* m_GamePlayExitMessageBox = nullptr;
    Object* m_GamePlayOptionMessageBox = nullptr;
    UISprite* m_GameSoundOnSprite = nullptr;
    UISprite* m_GameSoundOffSprite = nullptr;
    UISprite* m_GameGuildOnSprite = nullptr;
    UISprite* m_GameGuildOffSprite = nullptr;
    UISprite* m_ColourAidOnSprite = nullptr;
    UISprite* m_ColourAidOffSprite = nullptr;
    UISprite* m_ReduceMotionOnSprite = nullptr;
    UISprite* m_ReduceMotionOffSprite = nullptr;
    Object* m_StageStartButton = nullptr;
    UILabel* m_StageStartLabel = nullptr;
    Object* m_GamePlayLanguageOption = nullptr;
    Object* m_GoldShop = nullptr;
    Object* m_LobyScene = nullptr;
    Object* m_GameScene = nullptr;
    Object* m_GameResultScene = nullptr;
    Object* m_BallListShopScene = nullptr;
    Object* m_GameEventManager = nullptr;
    Object* m_HelpPage = nullptr;
    std::vector<Object*> m_HelpObject;
    SceneMode m_CurrentScene = eLobyScene;
    UILabel* m_GamePlayPoint = nullptr;
    UILabel* m_GameResultPoint = nullptr;
    UILabel* m_GameClearStage = nullptr;
    UILabel* m_GameBestPoint = nullptr;
    Object* m_PointLabelObject = nullptr;
    Object* m_AddDamageLabelObject = nullptr;
    Object* m_AddPointLabelObject = nullptr;
    Object* m_GameSpeedUpOn = nullptr;
    UILabel* m_MyGoldLabel = nullptr;
    UILabel* m_BallCountLabel = nullptr;
    Object* m_uiGameRoot = nullptr;
    Object* m_NextBlockChange = nullptr;
    Object* m_BallDamageUp = nullptr;
    Object* m_SaveGoogleData = nullptr;
    Object* m_LoadGoogleData = nullptr;
    Object* m_LobyMenu = nullptr;
    Object* m_GoogleMenu = nullptr;
    Object* m_IOSMenu = nullptr;
    Object* m_GoogleStateLoginButton = nullptr;
    Object* m_GoogleStateLogOutButton = nullptr;
    Object* m_GoogleOption = nullptr;
    Object* m_GoogleSaveMessage = nullptr;
    Object* m_GoogleLoadMessage = nullptr;
    Object* m_Lumerfold = nullptr;
    std::vector<Object*> m_MainGameList;
    std::array<bool, 2> m_arrItemUse{false, false};
    int _GoogleVersion = 1;
    bool m_MarketNewVersion = false;

    // The best score in the lobby, from the record at every visit.
    UILabel* m_LobyBestPoint = nullptr;
    // The result screen: the best score, and the mark shown when the game just ended set it.
    UILabel* m_GameResultBestPoint = nullptr;
    Object* m_GameResultNewBest = nullptr;
    // Where a used play item's button was: the boost shown as active for the rest of the turn.
    Object* m_BallDamageUpActive = nullptr;
    Object* m_NextBlockChangeActive = nullptr;
    // The note of how a cloud load ended, and its text.
    Object* m_GoogleLoadNote = nullptr;
    UILabel* m_GoogleLoadNoteLabel = nullptr;
    // Store package identifiers of the two sibling games (settings).
    std::string m_FernhopPackage;
    std::string m_DashmoorPackage;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;
    bool CallHandler(std::string_view handler, const std::string& arg) override;
    // Whether a button may be bound to `handler` on this controller.
    static bool HasHandler(std::string_view handler);
    const char* StateName() const override { return "UIManager"; }
    void WriteState(StateWriter& out) const override;

  private:
    Routine CheckSaveGameRoutine();
    Routine GetVersionRoutine();
    void BackKey();
    void OpenStore(const std::string& package);
    void OpenLink(const std::string& url);
    void ShowItemBoosts();

    // The record's best score when the current game began: the result says whether it beat it.
    int m_bestBeforeGame = 0;
    // Real time at which the cloud-load note goes.
    double m_noteUntil = 0;

    static inline UIManager* _Instance = nullptr;
};

}  // namespace velk

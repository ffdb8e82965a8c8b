// The play-field controller: one game from its first row to the game over, the turn cycle, the
// volley, row generation, hits, items, line attacks, aiming with its guide line and the frame glow.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"

namespace velk {

class BlockBox;
class Camera;
class LineRenderer;
class SpriteRenderer;
class UnitCollision;

class GameManager : public Behaviour<GameManager> {
  public:
    // --- Statics: they outlive a game and are read and written by the screens and the files ---
    static inline std::string m_SaveDataFile = "/gamedata001.bin";
    static constexpr float RIGHT_WALL_POSX = 15.3f;  // the left wall stands at -15.3
    static inline bool m_OptionGameSound = true;
    static inline bool m_OptionGameGuild = true;
    // Every tier also carries its own symbol, on blocks and on the balls that pass them, and
    // dimmed numbers stay half bright: the colour phase plays without telling colours apart.
    static inline bool m_OptionColourAid = false;
    // "Reduce motion": no shake, pop, grow-in or burst; the numbers and the result come at once.
    static inline bool m_OptionReduceMotion = false;
    static inline bool m_ReStartGame = false;  // the game-over flag
    static inline float m_GamePlaySpeed = 1.25f;
    static inline int m_SelectBallType = 0;
    static inline float m_BallSize = 0.5f;
    static inline int m_StartStage = 0;

    static GameManager* Instance() { return _Instance; }
    static void ResetStatics();

    // Board geometry in the controller's local space.
    static constexpr int kColumns = 6;
    static constexpr int kRows = 11;
    static constexpr float kEntryRowY = 31.5f;
    static constexpr float kFloorLineY = 3.0f;
    static constexpr float kBallSpeed = 55.0f;
    static constexpr int kBallTypeCount = 11;
    static float ColumnX(int c) { return 5.0f * static_cast<float>(c) - 12.5f; }
    static float RowY(int r) { return 3.0f * static_cast<float>(r) + 1.5f; }

    // --- Scene references (set by the scene's authors) ---
    Object* m_BollObject = nullptr;              // the ball template
    Object* m_ShortDirectionObject = nullptr;    // the launcher
    Object* m_ShortPointObject = nullptr;        // launch-point marker with the guide line
    Object* m_ShortDirPointObject = nullptr;     // launch-point marker without it
    Object* m_BallGuideObject = nullptr;         // the guide's contact marker
    LineRenderer* m_BallGuildLine = nullptr;     // launch point to the contact
    LineRenderer* m_BallGuildSubLine = nullptr;  // the bounce after it
    Object* m_TopWall = nullptr;
    Object* m_ButtomWall = nullptr;
    Camera* m_MainCamera = nullptr;
    Object* m_TransGameViewCheck = nullptr;  // its parent's space measures the play field
    std::array<std::string, kBallTypeCount> m_BallTypeSprite{};
    std::vector<SpriteRenderer*> m_SfxBestSprte;  // the glow sprites of the play field's frame
    Object* m_ShotPointEffectSound = nullptr;     // played when a turn opens

    std::array<Object*, 4> m_BlockObject{};  // one template per tier, on "block1".."block4"
    Object* m_BollItemObject = nullptr;
    Object* m_LineHAttackObject = nullptr;
    Object* m_LineVAttackObject = nullptr;
    Object* m_LineHVAttackObject = nullptr;
    std::array<Object*, 4> m_BlockEffectSound{};  // hit sounds, one per tier
    Object* m_HitAddballEffectSound = nullptr;
    Object* m_LineAttckEffectSound = nullptr;
    Object* m_SfxLineHObject = nullptr;  // beam of a row strike
    Object* m_SfxLineVObject = nullptr;  // beam of a column strike

    // --- Per-game state ---
    // One board object: its handle (dead once the object is destroyed) and its BlockBox.
    // The block whose slide crossed the floor line and ended the game, for the game-over moment.
    ObjectRef m_GameOverBlock;
    struct BoardObject {
        ObjectRef object;
        BlockBox* box = nullptr;
        Object* Get() const { return object.Get(); }
    };
    // One ball of the volley, in firing order.
    struct BallObject {
        ObjectRef object;
        UnitCollision* ball = nullptr;
        UnitCollision* Get() const { return object.Get() ? ball : nullptr; }
    };

    int m_GameStepCount = 0;
    int m_GameScorePoint = 0;
    std::vector<BoardObject> m_ObjectList;  // the board map, in the order objects were added
    std::vector<BallObject> m_BallObjectList;
    int m_TotalBollCout = 0;
    bool m_ShotMode = true;  // true from construction until the first game starts
    bool m_ShotModeDown = false;
    bool m_BollShot = false;
    int m_ShotBallCnt = 0;
    int m_ReturnBallCnt = 0;
    Vector3 m_ShotDirection{0, 0, 0};
    Vector2 m_ShortStartPos{0, 0};
    int m_AddBollCnt = 0;
    float m_LastShortTime = 0;
    float m_fBlockMove = 0;
    Rect m_GamePlayRect;
    int m_BallGuideChecklayer = 0;
    int m_CrushBlockCount = 0;
    int m_AddLineBlockRate = 0;
    int m_AddPlusBlockRate = 0;
    bool m_BestScoreMode = false;
    float m_sfxBestScoreTime = 0;
    float m_sfxBlockEventTime = 0;
    float m_sfxBallSetModeTime = 0;
    std::vector<MaterialPtr> m_matSfxBestSprte;
    float posyvalue = 3.5f;
    std::array<float, 4> m_LasetBlockHitEffectTime{0, 0, 0, 0};
    float m_LineAttckEffectSoundTime = 0;

    // --- Turn cycle ---
    void InitGame();
    void ReStartGame();
    void SetBallSprite(int _ball);
    static int StagePoint(int _stage);
    void UpdateShortPoint();
    // Shows or hides the tiers' symbols on the board and the balls after the colour aid changed.
    void ApplyColourAid();
    // For the game-over moment: a hit's flash on one block, and every number put back on its block
    // after the camera moved.
    void FlashBlock(Object* block);
    void PlaceBlockLabels();
    void ResetBallPos();
    void SetBallShotMode(bool _mode);
    Vector3 ReturnBoll(Vector3 pos, bool _Bump, bool& _first);
    bool IsShotMode() const { return m_ShotMode; }
    void AddBollObject() { ++m_TotalBollCout; }

    // --- Rows and the board advance ---
    void CreateBoxItem();
    void MoveBlock();
    void CreateEventBlock();
    void UpdateNextBlock();
    bool GameBlockNextChage();

    // The rules of a row, by turn number s.
    static int RowBlockCount(int s);
    static int BonusBlockPoint(int s);             // extra hit points of the bonus block; 0 for none
    static bool LineItemThreshold(int s, int x);   // x = line bonus + draw, rows of at most 4 blocks
    static bool CrossItemThreshold(int s, int x);  // x = plus bonus + draw
    // The cross item's cell: the free cell of rows 2 to 8 (only rows holding something) that the
    // draw r names, or false when there is none. `marked` is [row][column].
    static int EventBlockFreeCells(const std::array<std::array<bool, kColumns>, kRows>& marked);
    static bool EventBlockCell(const std::array<std::array<bool, kColumns>, kRows>& marked, int r, int& row,
                               int& column);
    // Line bonus and plus bonus of the owned ball types (bit i of `ballData` owns type i).
    static int LineRateOfOwned(int ballData);
    static int PlusRateOfOwned(int ballData);

    // --- Hits, items, line attacks, game over ---
    void CrushBlock(Object* obj);
    void AddBallItem(Object* obj);
    void AddPoint(Object* obj);
    void LineAttack(Object* obj, int type);
    void RemoveBlock(Object* obj, int score);
    void BlockCrushEffect(int tier) { (void)tier; }
    void SfxBlockEvent();
    void ResetGame();
    void BlockHitEffect(int tier);

    // --- Aiming and the guide line ---
    void SetBallDirection(Vector2 worldpos);
    // Whether keys and the pad reach the board now: the play screen is up and no dialog covers it.
    bool TakesControls() const;
    // Bounce line length at a stage.
    static float GuideBounceLength(int stage);

    // --- The suspended-game file (written by its own part of the game) ---
    void SavePauseGame(bool savemode);
    void LoadPauseGame();
    void RemoveAllItem();

    // --- Board map ---
    BlockBox* FindBoardObject(const Object* obj) const;
    void AddBoardObject(Object* obj);
    // A tier 0..3 from a layer, -1 for any other layer.
    static int TierOfLayer(int layer);

    // --- Engine hooks ---
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    const char* StateName() const override { return "GameManager"; }
    void WriteState(StateWriter& out) const override;

  private:
    static inline bool s_pauseSaveFailing = false;  // the last suspended-game save failed and said so
    void FitCamera();
    void ComputePlayBand();
    void TakeInput();
    void TakeControls();
    void Shoot();
    void OpenTurn();
    Object* MakeBoardObject(Object* templ, const char* name, Vector3 pos);
    void PlaySound(Object* templ, float lifetime);
    void SetGlowAmount(float amount);
    void SetGlowColor(Color c);
    // Reused lists of the advance and the line strike, so play allocates nothing.
    std::vector<Object*> m_scratchObjects;
    std::vector<BlockBox*> m_scratchBoxes;

    static inline GameManager* _Instance = nullptr;
};

}  // namespace velk

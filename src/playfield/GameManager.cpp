// The play-field controller: turn cycle, volley, rows, hits and items, aiming, the frame glow.
#include "playfield/GameManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <span>

#include "frontend/UIManager.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Controls.h"
#include "platform/core/Input.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/services/AppServices.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"
#include "playfield/BlockBox.h"
#include "gamecore/FN.h"
#include "gamecore/RemoveObjectTime.h"
#include "playfield/UnitCollision.h"

namespace velk {
namespace {

// Line and plus rates of the eleven ball types; an owned type adds its two to the row bonuses.
constexpr std::array<int, GameManager::kBallTypeCount> kLineRate{0, 1, 1, 2, 3, 4, 5, 5, 6, 6, 7};
constexpr std::array<int, GameManager::kBallTypeCount> kPlusRate{0, 0, 1, 1, 2, 3, 3, 4, 5, 6, 7};

constexpr float kGuideDepth = 5.0f;
constexpr float kGuideCastLength = 10000.0f;
constexpr float kGuideScrollSpeed = -4.0f;
constexpr float kPi = 3.1415927f;
constexpr float kSoundLifetime = 0.4f;
constexpr float kBeamLifetime = 0.1f;
// Counted from the end of CreateBoxItem to OpenTurn. A slide takes a quarter of a second, as
// BlockBox::Update multiplies its elapsed time by 4, so the row has normally come to rest before
// the player can aim.
constexpr float kTurnReadyDelay = 0.5f;

UIManager* UI() { return UIManager::Instance(); }

}  // namespace

// The 0.5 ball size lasts only until Start, where SetBallSprite puts 0.36 in its place. The phase
// in UnitCollision is not touched here: InitGame and ReStartGame set that one to 0.
void GameManager::ResetStatics() {
    m_SaveDataFile = "/gamedata001.bin";
    s_pauseSaveFailing = false;
    m_OptionGameSound = true;
    m_OptionGameGuild = true;
    m_OptionColourAid = false;
    m_OptionReduceMotion = false;
    m_ReStartGame = false;
    m_GamePlaySpeed = 1.25f;
    m_SelectBallType = 0;
    m_BallSize = 0.5f;
    m_StartStage = 0;
    _Instance = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void GameManager::Awake() {
    if (AppServices* services = AppServices::Current()) {
        services->TargetFrameRate(60);
        services->KeepScreenAwake(true);
    }
    // Hot lists grow once, not during play.
    m_ObjectList.reserve(96);
    m_BallObjectList.reserve(256);
    // Shared by MoveBlock and LineAttack, which clear a list before filling it. Nothing called
    // from the loops over these lists may refill them, or the loop would run over changed
    // contents.
    m_scratchObjects.reserve(96);
    m_scratchBoxes.reserve(96);
}

// The order matters. The instance is registered first because blocks look the manager up through
// it. FitCamera comes before ComputePlayBand, which projects the walls through the fitted camera.
// SetBallSprite comes before InitGame, which takes the launch height from the ball size and the
// item chances from the rates. LoadPauseGame runs last, on a board already laid out.
void GameManager::Start() {
    _Instance = this;
    FitCamera();
    m_matSfxBestSprte.clear();
    for (SpriteRenderer* s : m_SfxBestSprte) {
        if (!s) {
            // A null keeps the materials at the same indices as their sprites; SetGlowAmount skips
            // it.
            m_matSfxBestSprte.push_back(nullptr);
            continue;
        }
        // A private copy, so that changing the effect amount does not reach other sprites that use
        // the shared material.
        auto copy = std::make_shared<Material>(s->sharedMaterial ? *s->sharedMaterial : Material{});
        copy->SetFloat("_EffectAmount", 1);
        s->SetMaterial(copy);
        m_matSfxBestSprte.push_back(copy);
    }
    SetBallSprite(m_SelectBallType);
    ComputePlayBand();
    m_BallObjectList.clear();
    m_ObjectList.clear();
    InitGame();
    m_BestScoreMode = false;
    LoadPauseGame();
}

void GameManager::OnDestroy() {
    // Cleared only if it still points here: a manager that has started in the meantime keeps its
    // registration.
    if (_Instance == this) _Instance = nullptr;
}

void GameManager::FitCamera() {
    Camera* uiCamera = UISystem::camera();
    Object* space = m_TransGameViewCheck ? m_TransGameViewCheck->parent() : nullptr;
    if (!m_MainCamera || !uiCamera || !space) return;
    // Carries a world x through the game camera's viewport into the UI camera's world and then
    // into the view object's parent space, so the distance between the walls comes out in that
    // parent's units.
    auto measure = [&](float x) {
        Vector3 viewport = m_MainCamera->WorldToViewportPoint({x, 0, 0});
        Vector3 ui = uiCamera->ViewportToWorldPoint(viewport);
        return space->InverseTransformPoint(ui).x;
    };
    float d = measure(RIGHT_WALL_POSX) - measure(-RIGHT_WALL_POSX);
    // A larger orthographic size shows more of the world, which draws the walls closer together on
    // screen. A measured width of 800 gives 800 * 26.75 / 720, about 29.7; at 720 or less the
    // camera keeps the size it has.
    if (d > 720.0f) m_MainCamera->orthographicSize = d * 26.75f / 720.0f;
}

// The band is kept in screen pixels with y counted from the bottom, the way TakeInput compares the
// pointer. TakesControls has to flip it for the UI, which counts from the top.
void GameManager::ComputePlayBand() {
    if (!m_MainCamera || !m_ButtomWall || !m_TopWall) return;
    float bottom = m_MainCamera->WorldToScreenPoint(m_ButtomWall->localPosition()).y;
    float top = m_MainCamera->WorldToScreenPoint(m_TopWall->localPosition()).y;
    m_GamePlayRect = {0, bottom, static_cast<float>(Screen::width()), top - bottom};
}

// Bit i of the mask stands for ball type i. A mask of 13 (types 0, 2 and 3) gives 0 + 1 + 2 = 3
// here and 0 + 1 + 1 = 2 in PlusRateOfOwned.
int GameManager::LineRateOfOwned(int ballData) {
    int sum = 0;
    for (int i = 0; i < kBallTypeCount; ++i) {
        if ((ballData >> i) & 1) sum += kLineRate[static_cast<size_t>(i)];
    }
    return sum;
}

int GameManager::PlusRateOfOwned(int ballData) {
    int sum = 0;
    for (int i = 0; i < kBallTypeCount; ++i) {
        if ((ballData >> i) & 1) sum += kPlusRate[static_cast<size_t>(i)];
    }
    return sum;
}

// The two rates depend on which types are owned, not on the type passed in. The sprite and the
// radius are put on the template, from which ResetBallPos makes the balls of a volley.
void GameManager::SetBallSprite(int _ball) {
    m_AddLineBlockRate = LineRateOfOwned(Record().m_BallData);
    m_AddPlusBlockRate = PlusRateOfOwned(Record().m_BallData);
    m_BallSize = 0.36f;
    if (m_BollObject) {
        if (_ball >= 0 && _ball < kBallTypeCount) {
            if (auto* sprite = m_BollObject->GetComponent<SpriteRenderer>()) {
                sprite->sprite = m_BallTypeSprite[static_cast<size_t>(_ball)];
            }
        } else {
            LogError("SetBallSprite: ball type " + std::to_string(_ball) + " is outside 0.." +
                     std::to_string(kBallTypeCount - 1) + "; the ball keeps its sprite");
        }
        if (auto* circle = m_BollObject->GetComponent<CircleCollider2D>()) circle->SetRadius(m_BallSize);
    }
    // The launch point lies one radius above y = 0, so it has to be set again whenever the ball
    // size changes.
    m_ShortStartPos = {0, m_BallSize};
    if (m_ShortDirectionObject) m_ShortDirectionObject->SetLocalPosition({0, m_BallSize, 0});
}

// ---------------------------------------------------------------------------------------------
// Starting a game

int GameManager::StagePoint(int _stage) {
    // The score a game starts with when it skips rows: row i counts its blocks at i + 1 points
    // each. Three skipped rows give 3 * 1 + 3 * 2 + 4 * 3 = 21; zero or a negative stage gives 0.
    // The sum is 64 bits wide so that it can pass INT_MAX and be held there instead of
    // overflowing.
    int64_t sum = 0;
    for (int i = 0; i < _stage; ++i) {
        sum += static_cast<int64_t>(RowBlockCount(i)) * (i + 1);
        if (sum > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(sum);
}

void GameManager::InitGame() {
    // Told before the first row is drawn, so a replay of this game can start from here.
    if (AppServices* services = AppServices::Current()) services->GameStarted();
    // Copied before m_StartStage is zeroed below: a chosen stage counts for one game, and the next
    // starts from 0 unless it is set again.
    const int S = m_StartStage;
    m_ShortStartPos = {0, m_BallSize};
    m_GameStepCount = S;
    // CreateBoxItem raises the step count by one and adds these balls to the total. From stage 10
    // the first row is therefore number 11, and 11 balls join the volley.
    m_AddBollCnt = S + 1;
    m_StartStage = 0;
    m_GameScorePoint = StagePoint(S);
    m_CrushBlockCount = 0;
    CreateBoxItem();
    m_BollShot = false;
    m_BestScoreMode = false;
    m_ShotBallCnt = m_ReturnBallCnt = 0;
    m_ShotMode = false;
    m_ReStartGame = false;
    UnitCollision::m_BallType = 0;
    if (UIManager* ui = UI()) ui->UpdateScore(m_GameScorePoint);
    ResetBallPos();
    // The help page is shown once per save record: the flag is stored at once, so a later launch
    // does not show it again.
    if (!Record().m_GameGuild) {
        if (UIManager* ui = UI()) ui->ShowHelpPage();
        Record().m_GameGuild = true;
        SaveRecord();
    }
}

void GameManager::ReStartGame() {
    if (AppServices* services = AppServices::Current()) services->GameStarted();
    // Comes first because it also zeroes the ball total; the S + 1 balls added below are then the
    // whole volley and not an addition to the last game's.
    RemoveAllItem();
    const int S = m_StartStage;
    m_ShortStartPos = {0, m_BallSize};
    UnitCollision::m_BallType = 0;
    m_GameStepCount = S;
    m_AddBollCnt = S + 1;
    m_StartStage = 0;
    m_GameScorePoint = StagePoint(S);
    if (m_ShortDirectionObject)
        m_ShortDirectionObject->SetLocalPosition({m_ShortStartPos.x, m_ShortStartPos.y, 0});
    m_ShotBallCnt = m_ReturnBallCnt = m_CrushBlockCount = 0;
    m_BollShot = false;
    m_ShotMode = false;
    m_ReStartGame = false;
    m_BestScoreMode = false;
    // The last game's glow time is no part of this one: every game starts as a launch's first.
    m_sfxBestScoreTime = 0;
    // Nor are the last game's sound throttles: a game replayed alone must end as it ended in its session.
    m_LineAttckEffectSoundTime = 0;
    for (float& until : m_LasetBlockHitEffectTime) until = 0;
    UpdateShortPoint();
    CreateBoxItem();
    ResetBallPos();
    if (UIManager* ui = UI()) ui->UpdateScore(m_GameScorePoint);
    SetGlowAmount(1);
}

void GameManager::RemoveAllItem() {
    for (const BoardObject& entry : m_ObjectList) {
        // This is the block's own RemoveBlock, which gives up its label and destroys its object.
        // The manager's method of the same name would erase from the list being walked.
        if (entry.Get()) entry.box->RemoveBlock();
    }
    for (const BallObject& entry : m_BallObjectList) {
        if (Object* o = entry.object.Get()) FN::DestroyObject(o, false);
    }
    m_ObjectList.clear();
    m_BallObjectList.clear();
    m_TotalBollCout = 0;
    m_CrushBlockCount = 0;
    m_BollShot = false;
    m_BestScoreMode = false;
    m_ShotBallCnt = 0;
    m_ReturnBallCnt = 0;
    m_ShotMode = false;
    m_ReStartGame = false;
}

// ---------------------------------------------------------------------------------------------
// Balls of the volley

void GameManager::ResetBallPos() {
    if (UIManager* ui = UI()) ui->BollShot(false);
    // Beyond 200 balls the volley trades number for strength. A total of 200 flies as 200 balls of
    // damage 1, 250 as 125 balls of damage 2, and 350 as 116 balls of damage 3, the remainder of
    // the division being dropped. The count thus stays at 200 or below, within what Awake
    // reserved.
    int damage = m_TotalBollCout >= 201 ? m_TotalBollCout / 100 : 1;
    UnitCollision::m_BallDamage = damage;
    UnitCollision::m_DamageUpMode = false;
    for (const BallObject& entry : m_BallObjectList) {
        if (Object* o = entry.object.Get()) FN::DestroyObject(o, false);
    }
    m_BallObjectList.clear();
    const int count = m_TotalBollCout / damage;
    if (m_BollObject) {
        for (int i = 0; i < count; ++i) {
            Object* o =
                FN::CreateGameObject(gameObject(), m_BollObject, {m_ShortStartPos.x, m_ShortStartPos.y, 0},
                                     {0, 0, 0}, {1, 1, 1}, false);
            o->SetName("Boll");
            o->SetActive(true);
            if (auto* ball = o->GetComponent<UnitCollision>()) m_BallObjectList.push_back({o->ref(), ball});
        }
    }
    // Colours are set before UpdateNextBlock moves the phase on, the same order GameBlockNextChage
    // keeps.
    for (const BallObject& entry : m_BallObjectList) {
        if (UnitCollision* ball = entry.Get()) ball->SetBallColor();
    }
    UpdateNextBlock();
}

void GameManager::ApplyColourAid() {
    for (const BoardObject& entry : m_ObjectList) {
        if (!entry.Get()) continue;
        entry.box->ChangeBlock();
        entry.box->ApplyTierSymbol();
    }
    for (const BallObject& entry : m_BallObjectList) {
        if (UnitCollision* ball = entry.Get()) ball->ApplyTierSymbol();
    }
}

// Starts the flash that BlockBox::Update plays from m_CrushTime, without taking hit points or
// making a sound.
void GameManager::FlashBlock(Object* block) {
    if (BlockBox* box = block ? block->GetComponent<BlockBox>() : nullptr) box->m_CrushTime = Time::time();
}

// Labels hang under the HUD and do not follow their blocks by themselves. BlockBox::Update places
// them only during a slide, so a change of camera or layout while the board is at rest needs this
// call.
void GameManager::PlaceBlockLabels() {
    for (const BoardObject& entry : m_ObjectList) {
        if (entry.Get() && entry.box->m_IsBlock) entry.box->UpdateUI();
    }
}

void GameManager::UpdateShortPoint() {
    if (m_ShortPointObject) m_ShortPointObject->SetActive(m_OptionGameGuild);
    if (m_ShortDirPointObject) m_ShortDirPointObject->SetActive(!m_OptionGameGuild);
}

void GameManager::SetGlowAmount(float amount) {
    for (const MaterialPtr& m : m_matSfxBestSprte) {
        if (m) m->SetFloat("_EffectAmount", amount);
    }
}

void GameManager::SetGlowColor(Color c) {
    for (SpriteRenderer* s : m_SfxBestSprte) {
        if (s) s->color = c;
    }
}

// Turning the mode on only sets a timer: Update makes the glow white two seconds later if no shot
// comes first. Turning it off cancels the timer and greys the glow at once.
void GameManager::SetBallShotMode(bool _mode) {
    if (_mode) {
        m_sfxBallSetModeTime = Time::time() + 2;
    } else {
        m_sfxBallSetModeTime = 0;
        SetGlowColor({0.5f, 0.5f, 0.5f, 1});
        SetGlowAmount(1);
    }
}

// ---------------------------------------------------------------------------------------------
// The frame and the physics step

void GameManager::Update() {
    // ResetGame sets this flag when a game ends and ReStartGame clears it, so a finished board
    // takes no aim and opens no turn.
    if (m_ReStartGame) return;
    const float now = Time::time();
    if (m_sfxBallSetModeTime != 0 && m_sfxBallSetModeTime < now) {
        m_sfxBallSetModeTime = 0;
        SetGlowColor({1, 1, 1, 1});
    }
    // A hit's glow falls from 2 to 1 over half a second: 0.25 s after the hit a is 0.5 and the
    // amount 1.5. It goes before the best-score glow, which waits until this time is back at zero.
    if (m_sfxBlockEventTime != 0) {
        float a = (now - m_sfxBlockEventTime) * 2;
        if (a > 1) {
            a = 1;
            m_sfxBlockEventTime = 0;
        }
        SetGlowAmount(2 - a);
    } else if (m_BestScoreMode && !m_ShotMode) {
        // While the best score is being beaten and no volley flies, the glow takes a new colour
        // about six times a second. The colour goes through the same Random as the rows in
        // CreateBoxItem, so the number and the moment of these draws belong to how a game plays
        // out.
        float a = (now - m_sfxBestScoreTime) * 6;
        if (a > 1) {
            m_sfxBestScoreTime = now;
            int k = Random::RangeInt(0, 32);
            float s = Random::RangeFloat(0.5f, 0.7f);
            Vector3 rgb = FN::HSLToRGB({static_cast<float>(k) / 32.0f, s, 0.5f});
            SetGlowColor({rgb.x, rgb.y, rgb.z, 1});
            a = 1;
        }
        SetGlowAmount(2 - a);
    }
    // Nonzero from the moment a row is created until the turn opens. Input is left alone
    // meanwhile, so nobody aims at a board that is still sliding.
    if (m_fBlockMove != 0) {
        if (m_fBlockMove < now) OpenTurn();
        return;
    }
    TakeInput();
}

void GameManager::OpenTurn() {
    m_fBlockMove = 0;
    PlaySound(m_ShotPointEffectSound, kSoundLifetime);
    if (m_ShortDirectionObject) {
        m_ShortDirectionObject->SetLocalPosition({m_ShortStartPos.x, m_ShortStartPos.y, 0});
        m_ShortDirectionObject->SetActive(true);
    }
    SetBallShotMode(true);
    if (UIManager* ui = UI()) {
        ui->UpdateBallCount(static_cast<int>(m_BallObjectList.size()), m_TotalBollCout);
    }
    UpdateShortPoint();
    // Saved at the start of the turn, with the row placed and the volley ready. ResetGame makes
    // the same call with false once the game is over.
    SavePauseGame(true);
}

void GameManager::TakeInput() {
    // The launch arrow doubles as the sign that a turn is open: OpenTurn shows it, and it is
    // hidden once no ball is left to launch.
    if (!m_ShortDirectionObject || !m_ShortDirectionObject->activeSelf()) return;
    // A press on a button or a dialog is not play; a press on nothing selects the UI root.
    Object* selected = Input::SelectedObject();
    // Keys are handled ahead of the selection test below because TakesControls decides by what
    // covers the board's middle, not by what was last pressed.
    TakeControls();
    if (selected && selected != UISystem::root() && selected->name() != "UI Root") return;
    // m_ShotModeDown is set by SetBallDirection, so a release that no aiming came before fires
    // nothing. A shot from the keys in this same frame has already set m_ShotMode and shuts out
    // both branches.
    if (Input::PointerReleasedThisFrame() && !m_ShotMode && m_ShotModeDown) {
        Shoot();
    } else if (Input::PointerHeld() && !m_ShotMode && m_MainCamera) {
        Vector3 screen = Input::PointerScreenPoint(Screen::height());
        if (screen.y >= m_GamePlayRect.y && screen.y <= m_GamePlayRect.y + m_GamePlayRect.height) {
            Vector3 world = m_MainCamera->ScreenToWorldPoint({screen.x, screen.y, 0});
            SetBallDirection({world.x, world.y});
        }
    }
}

// Only sets the state; FixedUpdate launches the balls along the m_ShotDirection that the last aim
// left. m_BollShot means balls are still waiting to go, m_ShotMode that the volley is not yet
// home. The second outlasts the first.
void GameManager::Shoot() {
    m_BollShot = true;
    m_ShotMode = true;
    m_ShotModeDown = false;
    m_ShotBallCnt = 0;
    m_ReturnBallCnt = 0;
    if (m_BallGuideObject) m_BallGuideObject->SetActive(false);
    if (UIManager* ui = UI()) ui->BollShot(true);
    SetBallShotMode(false);
}

bool GameManager::TakesControls() const {
    if (!isActiveAndEnabled() || m_ReStartGame) return false;
    // The keys reach the board when a press on its middle would: a dialog over it takes them.
    const Vector2 middle{
        static_cast<float>(Screen::width()) / 2,
        static_cast<float>(Screen::height()) - (m_GamePlayRect.y + m_GamePlayRect.height / 2)};
    // PressTarget counts from the top and the band from the bottom. On a screen 1280 high, a band
    // from 200 to 1000 has its middle at 600, which is asked for as 680.
    const Object* hit = UISystem::PressTarget(middle).hit;
    return hit == UISystem::root() || (hit && hit->name() == "UI Root");
}

namespace {
// Keys turn the aim in fine steps; held, they speed up over a second to a quick sweep.
float TurnStepDegrees(Control c) {
    if (!Controls::Held(c)) return 0;
    constexpr float kFine = 0.25f, kFast = 2.0f;
    constexpr int kFineFrames = 12, kRampFrames = 48;
    // Up to 12 frames held the step stays at 0.25 degrees. At 36 frames the ramp is 24 of 48 and
    // the step 1.125; from 60 frames on it stays at 2.
    const int ramp = std::clamp(Controls::HeldFrames(c) - kFineFrames, 0, kRampFrames);
    return kFine + (kFast - kFine) * static_cast<float>(ramp) / kRampFrames;
}
}  // namespace

void GameManager::TakeControls() {
    if (m_ShotMode || !TakesControls()) return;
    const bool fireHeld = Controls::Held(Control::Confirm) || Controls::Held(Control::Fire);
    // The shot leaves on release, and only when neither key is still down, so letting go of one of
    // two held keys does not fire.
    if (!fireHeld && m_ShotModeDown &&
        (Controls::Released(Control::Confirm) || Controls::Released(Control::Fire))) {
        Shoot();
        return;
    }
    // Angles grow counterclockwise, so left adds and right subtracts. Taking the larger of each
    // pair keeps two keys for the same side from doubling the speed, and equal steps to both sides
    // cancel out.
    const float turn = std::max(TurnStepDegrees(Control::Left), TurnStepDegrees(Control::AimLeft)) -
                       std::max(TurnStepDegrees(Control::Right), TurnStepDegrees(Control::AimRight));
    // A held fire key goes on even with no turn: it lays the present aim again, or straight up if
    // there has been none, which sets m_ShotModeDown for the release to fire on.
    if (!Controls::StickDeflected() && turn == 0 && !fireHeld) return;
    // Aims point upwards, as a drag's do: a few degrees above the floor at most.
    constexpr float kLowest = 5, kHighest = 175, kReach = 40;
    float degrees;
    if (Controls::StickDeflected()) {
        const Vector2 stick = Controls::Stick();
        // The stick's y grows downward, hence the minus. A stick pointing below the horizon gives
        // a negative angle and goes to the limit on its own side: down and left is -135 degrees
        // and becomes 175. The clamp alone would throw it over to 5, on the right.
        degrees = std::atan2(-stick.y, stick.x) * 180.0f / kPi;
        if (degrees < 0) degrees = stick.x >= 0 ? kLowest : kHighest;
    } else {
        const bool aimed = m_ShotDirection.x != 0 || m_ShotDirection.y != 0;
        degrees = (aimed ? std::atan2(m_ShotDirection.y, m_ShotDirection.x) * 180.0f / kPi : 90.0f) + turn;
    }
    const float radians = std::clamp(degrees, kLowest, kHighest) * kPi / 180.0f;
    // The distance of this point does not affect the ball's speed, since SetBallDirection
    // normalises the aim.
    SetBallDirection(m_ShortStartPos + Vector2{std::cos(radians), std::sin(radians)} * kReach);
}

void GameManager::FixedUpdate() {
    const int size = static_cast<int>(m_BallObjectList.size());
    // The wait counts physics steps, not seconds. A launch sets it to 4, the next four steps count
    // it down, and the step after that launches again: one ball every five steps.
    if (m_BollShot && m_ShotBallCnt < size && m_LastShortTime <= 0) {
        const BallObject& entry = m_BallObjectList[static_cast<size_t>(m_ShotBallCnt)];
        if (UnitCollision* ball = entry.Get()) {
            ball->gameObject()->SetActive(true);
            ball->SetVelocity(m_ShotDirection);
        }
        // Counted even if the ball's object is gone, so that the launching always reaches the end
        // of the list.
        ++m_ShotBallCnt;
        m_LastShortTime = 4;
        if (m_ShotBallCnt == size) {
            m_BollShot = false;
            if (m_ShortDirectionObject) m_ShortDirectionObject->SetActive(false);
        }
        if (UIManager* ui = UI()) ui->UpdateBallCount(size - m_ShotBallCnt, m_TotalBollCout);
    } else if (m_LastShortTime > 0) {
        m_LastShortTime -= 1;
    }
}

// Counts a ball home and returns the point it should go to. The first ball back decides where the
// next volley starts, and _first tells the caller that it was the one. Outside a volley, or after
// the game has ended, nothing is counted and the present start point is returned.
Vector3 GameManager::ReturnBoll(Vector3 pos, bool _Bump, bool& _first) {
    _first = false;
    if (!m_ShotMode || m_ReStartGame) return {m_ShortStartPos.x, m_ShortStartPos.y, 0};
    ++m_ReturnBallCnt;
    if (m_ReturnBallCnt == 1) {
        m_ShortStartPos = {pos.x, pos.y};
        _first = true;
    }
    const int size = static_cast<int>(m_BallObjectList.size());
    // Ends a launch that is hitting nothing. The returning ball must not have bumped, at least 11
    // more must have been launched than returned, and no ball from the returned count onward may
    // have bumped. With 50 balls, 15 launched and 4 back, the other 35 are sent straight home.
    if (!_Bump && m_BollShot && m_ShotBallCnt - m_ReturnBallCnt >= 11) {
        bool touched = false;
        for (int i = m_ReturnBallCnt; i < size; ++i) {
            UnitCollision* ball = m_BallObjectList[static_cast<size_t>(i)].Get();
            if (ball && ball->m_IsBump) {
                touched = true;
                break;
            }
        }
        if (!touched) {
            m_BollShot = false;
            const Vector3 home{m_ShortStartPos.x, m_ShortStartPos.y, 0};
            for (int i = m_ShotBallCnt; i < size; ++i) {
                if (UnitCollision* ball = m_BallObjectList[static_cast<size_t>(i)].Get())
                    ball->MoveBall(home);
            }
            // The recalled balls count as returned, or the turn could not end: 4 + 35 = 39 leaves
            // exactly the 11 in flight. m_ShotBallCnt is raised only afterwards, because the loop
            // above and this sum need its old value.
            m_ReturnBallCnt += size - m_ShotBallCnt;
            if (m_ShortDirectionObject) m_ShortDirectionObject->SetActive(false);
            if (UIManager* ui = UI()) ui->UpdateBallCount(0, m_TotalBollCout);
            m_ShotBallCnt = size;
        }
    }
    // At or past the last ball: a count can only overshoot through a fault, and must not hang the turn.
    if (m_ReturnBallCnt >= size) {
        // Cleared first, so a further return is no longer counted. CreateBoxItem must come before
        // ResetBallPos: it adds the collected balls to the total that sizes the new volley, and it
        // dims the blocks by the phase that ResetBallPos then moves on.
        m_ShotMode = false;
        CreateBoxItem();
        ResetBallPos();
    }
    return {m_ShortStartPos.x, m_ShortStartPos.y, 0};
}

// ---------------------------------------------------------------------------------------------
// Rows and the board advance

int GameManager::RowBlockCount(int s) {
    // The second remainder brings negative numbers into 0..2 as well. Row 29 gets 4 blocks, row 50
    // gets 5 and row 201 gets 4. CreateBoxItem draws columns until it finds a free one, so a count
    // above kColumns would never finish.
    const int m = ((s % 3) + 3) % 3;
    if (s < 30) return m == 2 ? 4 : 3;
    if (s < 100) return 3 + m;
    if (s < 200) return m == 2 ? 5 : 4;
    return m == 0 ? 4 : 5;
}

// Multiples of 50 are tested first because they end in 0 too: row 100 gives 300 and row 20 gives
// 20. Row 13 gives 6, the half rounded down, and row 11 gives nothing.
int GameManager::BonusBlockPoint(int s) {
    if (s <= 0) return 0;
    if (s % 50 == 0) return 3 * s;
    const int d = s % 10;
    if (d == 3 || d == 6 || d == 9) return s / 2;
    if (d == 0 || d == 5) return s;
    return 0;
}

// x is a roll of 0..99 plus the owned balls' rate, so each point of rate adds one percent. With no
// rate the chance is 30% up to row 50, 40% up to row 500 and 20% after that.
bool GameManager::LineItemThreshold(int s, int x) {
    if (s <= 50) return x >= 70;
    if (s <= 500) return x >= 60;
    return x >= 80;
}

// Same roll, with the plus rate. With no rate the chance starts at 25% in row 50 and falls in
// stages. From row 400 it alternates by half hundreds: 15% in rows 400 to 449, 10% in 450 to 499.
bool GameManager::CrossItemThreshold(int s, int x) {
    if (s < 50) return false;
    if (s < 150) return x >= 75;
    if (s < 200) return x >= 77;
    if (s < 250) return x >= 80;
    if (s < 300) return x >= 83;
    if (s < 350) return x >= 85;
    if (s < 400) return x >= 87;
    return (s % 100) <= 49 ? x >= 85 : x >= 90;
}

Object* GameManager::MakeBoardObject(Object* templ, const char* name, Vector3 pos) {
    if (!templ) {
        LogError(std::string("CreateBoxItem: the scene gives no template for ") + name);
        return nullptr;
    }
    Object* o = FN::CreateGameObject(gameObject(), templ, pos, {0, 0, 0}, {1, 1, 1}, false);
    o->SetName(name);
    o->SetActive(true);
    return o;
}

// Keeps two rules the rest of the class relies on: an entry has a BlockBox, and an object is
// listed once. With a double entry, RemoveBlock would erase one and leave the other behind.
void GameManager::AddBoardObject(Object* obj) {
    if (!obj) return;
    BlockBox* box = obj->GetComponent<BlockBox>();
    if (!box) {
        LogError("the board object " + obj->name() + " has no BlockBox");
        return;
    }
    if (FindBoardObject(obj)) return;
    m_ObjectList.push_back({obj->ref(), box});
}

// Null means the object is not on the board. CrushBlock and LineAttack use that to ignore a hit on
// something already taken off.
BlockBox* GameManager::FindBoardObject(const Object* obj) const {
    if (!obj) return nullptr;
    const ObjectRef ref = obj->ref();
    for (const BoardObject& entry : m_ObjectList) {
        if (entry.object == ref) return entry.box;
    }
    return nullptr;
}

// The four block layers give 0..3 and any other layer -1, which callers must rule out before using
// the tier as an index.
int GameManager::TierOfLayer(int layer) {
    return layer >= kLayerBlock1 && layer < kLayerBlock1 + 4 ? layer - kLayerBlock1 : -1;
}

void GameManager::CreateBoxItem() {
    const int s = ++m_GameStepCount;
    // The old rows move before the new one is made. New objects start on the entry row and slide
    // with a MoveBlock call of their own; if they were listed already, they would go down two
    // rows.
    MoveBlock();
    const int n = RowBlockCount(s);
    const int b = BonusBlockPoint(s);
    const int k = b > 0 ? Random::RangeInt(0, n - 1) : -1;
    std::array<bool, kColumns> taken{};
    for (int placed = 0; placed < n; ++placed) {
        int c;
        do {
            c = Random::RangeInt(0, kColumns);
        } while (taken[static_cast<size_t>(c)]);
        taken[static_cast<size_t>(c)] = true;
        const int t = Random::RangeInt(0, 4);
        Object* o =
            MakeBoardObject(m_BlockObject[static_cast<size_t>(t)], "Block", {ColumnX(c), kEntryRowY, 0});
        if (!o) continue;
        if (BlockBox* box = o->GetComponent<BlockBox>()) {
            // InitBlock takes the number both as hit points and as the score for breaking the
            // block. In row 10 a plain block has 10 and the bonus block 10 + 10 = 20. MoveBlock
            // comes after it, because InitBlock sets both ends of the slide to the present
            // position.
            box->InitBlock(placed == k ? s + b : s);
            box->UpdateUI();
            box->MoveBlock(0);
        }
        AddBoardObject(o);
    }
    const int freeAfterBlocks = static_cast<int>(std::count(taken.begin(), taken.end(), false));
    // A row of five blocks gets no line item, and its chance is not even rolled.
    if (freeAfterBlocks > 0 && n <= 4) {
        const int x = m_AddLineBlockRate + Random::RangeInt(0, 100);
        if (LineItemThreshold(s, x)) {
            const int r = Random::RangeInt(0, 100);
            int c;
            do {
                c = Random::RangeInt(0, kColumns);
            } while (taken[static_cast<size_t>(c)]);
            taken[static_cast<size_t>(c)] = true;
            const bool row = r >= 50;
            Object* o = MakeBoardObject(row ? m_LineHAttackObject : m_LineVAttackObject,
                                        row ? "LineHAttack" : "LineVAttack", {ColumnX(c), kEntryRowY, 0});
            if (o) {
                if (BlockBox* box = o->GetComponent<BlockBox>()) {
                    box->SetBollItem();
                    box->MoveBlock(0);
                }
                AddBoardObject(o);
            }
        }
    }
    {
        const int f = static_cast<int>(std::count(taken.begin(), taken.end(), false));
        // r picks among the free columns only. With columns 0 and 2 taken and r = 1, column 1 uses
        // up the count and the item lands in column 3.
        int r = Random::RangeInt(0, f);
        for (int c = 0; c < kColumns; ++c) {
            if (taken[static_cast<size_t>(c)]) continue;
            if (r-- > 0) continue;
            if (Object* o = MakeBoardObject(m_BollItemObject, "BallItem", {ColumnX(c), kEntryRowY, 0})) {
                if (BlockBox* box = o->GetComponent<BlockBox>()) {
                    box->SetBollItem();
                    box->MoveBlock(0);
                }
                AddBoardObject(o);
            }
            break;
        }
    }
    if (s >= 50) {
        const int x = m_AddPlusBlockRate + Random::RangeInt(0, 100);
        // Comes after the row is listed, since CreateEventBlock finds its free cells from the
        // objects in m_ObjectList.
        if (CrossItemThreshold(s, x)) CreateEventBlock();
    }
    if (m_AddBollCnt > 0) m_TotalBollCout += m_AddBollCnt;
    m_AddBollCnt = 0;
    m_fBlockMove = Time::time() + kTurnReadyDelay;
}

void GameManager::MoveBlock() {
    // Line items that fired this turn leave the board.
    m_scratchObjects.clear();
    // Collected first and removed afterwards, because RemoveBlock erases from the list this loop
    // walks.
    for (const BoardObject& entry : m_ObjectList) {
        if (Object* o = entry.Get(); o && entry.box->m_MoveRemove) m_scratchObjects.push_back(o);
    }
    for (Object* o : m_scratchObjects) {
        RemoveBlock(o, 0);
        FN::DestroyObject(o, false);
    }
    // The rest slide one row down; a block sliding below the floor line ends the game, and the
    // advance goes on after that.
    m_scratchBoxes.clear();
    for (const BoardObject& entry : m_ObjectList) {
        if (entry.Get()) m_scratchBoxes.push_back(entry.box);
    }
    for (BlockBox* box : m_scratchBoxes) box->MoveBlock(m_GameStepCount);
}

int GameManager::EventBlockFreeCells(const std::array<std::array<bool, kColumns>, kRows>& marked) {
    int count = 0;
    // Only rows that already hold something count, so a crossing item never appears in an empty
    // row. EventBlockCell must skip the same rows, or the number drawn from this count would not
    // fit its walk.
    for (int row = 2; row <= 8; ++row) {
        const auto& cells = marked[static_cast<size_t>(row)];
        if (std::find(cells.begin(), cells.end(), true) == cells.end()) continue;
        count += static_cast<int>(std::count(cells.begin(), cells.end(), false));
    }
    return count;
}

bool GameManager::EventBlockCell(const std::array<std::array<bool, kColumns>, kRows>& marked, int r, int& row,
                                 int& column) {
    for (int y = 2; y <= 8; ++y) {
        const auto& cells = marked[static_cast<size_t>(y)];
        if (std::find(cells.begin(), cells.end(), true) == cells.end()) continue;
        for (int x = 0; x < kColumns; ++x) {
            if (cells[static_cast<size_t>(x)]) continue;
            --r;
            if (r <= 0) {
                row = y;
                column = x;
                return true;
            }
        }
    }
    return false;
}

void GameManager::CreateEventBlock() {
    std::array<std::array<bool, kColumns>, kRows> marked{};
    for (const BoardObject& entry : m_ObjectList) {
        Object* o = entry.Get();
        if (!o) continue;
        Vector3 p = o->localPosition();
        // The cell comes from where an object stands now, before this turn's slide has begun: x =
        // -10 gives 2 / 5 = column 0, and y = 10.5 gives 9 / 3 = row 3. The new item is placed on
        // the same footing and then slides down with the others.
        int column = static_cast<int>(p.x + 12.5f) / 5;
        int row = static_cast<int>(p.y - 1.5f) / 3;
        if (column < 0 || column >= kColumns || row < 0 || row >= kRows) continue;
        marked[static_cast<size_t>(row)][static_cast<size_t>(column)] = true;
    }
    const int count = EventBlockFreeCells(marked);
    const int r = Random::RangeInt(0, count);
    int row = 0, column = 0;
    if (!EventBlockCell(marked, r, row, column)) return;
    if (Object* o = MakeBoardObject(m_LineHVAttackObject, "LineHVAttack", {ColumnX(column), RowY(row), 0})) {
        if (BlockBox* box = o->GetComponent<BlockBox>()) {
            box->SetBollItem();
            box->MoveBlock(0);
        }
        AddBoardObject(o);
    }
}

void GameManager::UpdateNextBlock() {
    // Builds the guide's mask for this turn, then moves the phase on for the next. In phase 0 the
    // guide passes through tier 0, the tier ChangeBlock dimmed, and stops at the other three.
    // While the player aims, UnitCollision::m_BallType therefore already holds the next phase;
    // after 3 comes 0.
    uint32_t excluded = LayerBit(kLayerUI) | LayerBit(kLayerBlock) | LayerBit(kLayerGuide);
    for (int i = 0; i < 4; ++i) excluded |= LayerBit(kLayerBoll1 + i);
    const int phase = UnitCollision::m_BallType;
    if (phase >= 0 && phase < 4) excluded |= LayerBit(kLayerBlock1 + phase);
    m_BallGuideChecklayer = static_cast<int>(~excluded);
    UnitCollision::m_BallType = (phase + 1) % 4;
}

// Moves the colours on by one phase without ending the turn; refused, with false, while a volley
// is flying. Balls and blocks are recoloured before UpdateNextBlock, since ChangeBlock reads the
// phase that call replaces.
bool GameManager::GameBlockNextChage() {
    if (m_ShotMode) return false;
    for (const BallObject& entry : m_BallObjectList) {
        if (UnitCollision* ball = entry.Get()) ball->SetBallColor();
    }
    for (const BoardObject& entry : m_ObjectList) {
        if (entry.Get()) entry.box->ChangeBlock();
    }
    UpdateNextBlock();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Hits, items, line attacks and the game over

void GameManager::PlaySound(Object* templ, float lifetime) {
    // A sound is an object made from a template; its RemoveObjectTime is given the lifetime, so
    // callers keep nothing to stop or free.
    if (!m_OptionGameSound || !templ) return;
    Object* o = FN::CreateGameObject(gameObject(), templ, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false);
    if (auto* remover = o->GetComponent<RemoveObjectTime>()) remover->_time = lifetime;
}

void GameManager::CrushBlock(Object* obj) {
    BlockBox* box = FindBoardObject(obj);
    if (!box) return;
    // Read before the block is struck, since the strike may destroy the object.
    const int tier = TierOfLayer(obj->layer());
    if (m_OptionGameSound && tier >= 0) BlockHitEffect(tier);
    box->CrushBlock();
}

void GameManager::BlockHitEffect(int tier) {
    if (tier < 0 || tier > 3 || !m_OptionGameSound) return;
    const float now = Time::time();
    float& until = m_LasetBlockHitEffectTime[static_cast<size_t>(tier)];
    // Hits on one tier within 0.05 s of its last sound stay silent, so a dense volley does not
    // stack copies of the same sound. The tiers are timed apart.
    if (until >= now) return;
    until = now + 0.05f;
    PlaySound(m_BlockEffectSound[static_cast<size_t>(tier)], kSoundLifetime);
}

void GameManager::SfxBlockEvent() {
    const float now = Time::time();
    // Several blocks struck at the same clock reading, as in a line attack, share one colour and
    // one pair of random draws.
    if (m_sfxBlockEventTime == now) return;
    m_sfxBlockEventTime = now;
    const float h = Random::RangeFloat(0.0f, 1.0f);
    const float s = Random::RangeFloat(0.5f, 0.7f);
    Vector3 rgb = FN::HSLToRGB({h, s, 0.5f});
    SetGlowColor({rgb.x, rgb.y, rgb.z, 1});
}

// A score of 0 takes the object off the board without counting it as broken, which is how items
// leave. After the game has ended the call does nothing, so the score given to the result screen
// stands.
void GameManager::RemoveBlock(Object* obj, int score) {
    if (m_ReStartGame) return;
    if (score != 0) {
        ++m_CrushBlockCount;
        // Held at the top rather than wrapped: a wrapped score would read as a loss.
        m_GameScorePoint = score > 0 && m_GameScorePoint > INT_MAX - score ? INT_MAX : m_GameScorePoint + score;
        if (!m_BestScoreMode && Record().m_MaxScore < m_GameScorePoint) {
            m_BestScoreMode = true;
            m_sfxBestScoreTime = Time::time();
        }
        if (UIManager* ui = UI()) ui->UpdateScore(m_GameScorePoint);
    }
    if (!obj) return;
    const ObjectRef ref = obj->ref();
    auto it = std::find_if(m_ObjectList.begin(), m_ObjectList.end(),
                           [&](const BoardObject& e) { return e.object == ref; });
    if (it != m_ObjectList.end()) m_ObjectList.erase(it);
}

void GameManager::AddBallItem(Object* obj) {
    RemoveBlock(obj, 0);
    FN::DestroyObject(obj, false);
    // Joins the total in CreateBoxItem, so the extra ball flies from the next volley on.
    ++m_AddBollCnt;
    PlaySound(m_HitAddballEffectSound, kSoundLifetime);
}

void GameManager::AddPoint(Object* obj) {
    RemoveBlock(obj, 0);
    FN::DestroyObject(obj, false);
    Record().AddGold(1);
    if (UIManager* ui = UI()) ui->UpdateGoldUI();
}

void GameManager::LineAttack(Object* obj, int type) {
    BlockBox* item = FindBoardObject(obj);
    if (!item) return;
    const Vector3 p = obj->localPosition();
    const int tier = TierOfLayer(obj->layer());
    if (m_OptionGameSound && tier >= 0) BlockHitEffect(tier);
    if (type != 0 && type != 1) return;
    // A strike of either direction pulses the item and takes it off at the next advance.
    item->SfxScale();
    item->m_MoveRemove = true;
    // The list is complete before any block is hit: blocks that break leave the map meanwhile.
    m_scratchBoxes.clear();
    for (const BoardObject& entry : m_ObjectList) {
        Object* o = entry.Get();
        if (!o || !entry.box->m_IsBlock) continue;
        const Vector3 q = o->localPosition();
        // The coordinates are compared exactly. Objects of one row or column must rest at
        // identical values, so anything new on the board should be placed by ColumnX, RowY or
        // kEntryRowY and move by the same row step.
        if (type == 0 ? q.y == p.y : q.x == p.x) m_scratchBoxes.push_back(entry.box);
    }
    // Calls the blocks directly instead of the manager's CrushBlock, which would play a hit sound
    // for each; the line attack has its own sound below.
    for (BlockBox* box : m_scratchBoxes) box->CrushBlock();
    Object* beamTemplate = type == 0 ? m_SfxLineHObject : m_SfxLineVObject;
    if (beamTemplate) {
        const Vector3 at = type == 0 ? Vector3{0, p.y, 0} : Vector3{p.x, 16, 0};
        Object* beam = FN::CreateGameObject(gameObject(), beamTemplate, at, {0, 0, 0}, {1, 1, 1}, false);
        beam->SetActive(true);
        if (auto* remover = beam->GetComponent<RemoveObjectTime>()) remover->_time = kBeamLifetime;
    }
    const float now = Time::time();
    if (m_OptionGameSound && m_LineAttckEffectSoundTime < now) {
        PlaySound(m_LineAttckEffectSound, kSoundLifetime);
        m_LineAttckEffectSoundTime = now + 0.1f;
    }
}

void GameManager::ResetGame() {
    // Several blocks can cross the floor line in one advance. The first ends the game and sets the
    // flag, and the others return here, so gold and result are given once.
    if (m_ReStartGame) return;
    m_ReStartGame = true;
    UnitData& record = Record();
    if (record.m_MaxScore < m_GameScorePoint) {
        record.m_MaxScore = m_GameScorePoint;
        if (UIManager* ui = UI()) ui->UpdateBestScore(m_GameScorePoint);
    }
    if (record.m_MaxStage < m_GameStepCount - 10) record.m_MaxStage = m_GameStepCount - 10;
    // Before the result screen reports the score: the app keeps the game's replay first, and it
    // goes to the leaderboard with the score.
    GameProof proof;
    if (AppServices* services = AppServices::Current()) proof = services->GameFinished(m_GameScorePoint, m_GameStepCount);
    if (UIManager* ui = UI()) ui->GameEnding(m_GameScorePoint, m_CrushBlockCount, std::move(proof));
    // Each broken block is worth one gold. It is added before SaveRecord, so the best score, the
    // stage and the gold go out in one save.
    record.AddGold(m_CrushBlockCount);
    SaveRecord();
    if (UIManager* ui = UI()) ui->UpdateGoldUI();
    SavePauseGame(false);
}

// ---------------------------------------------------------------------------------------------
// Aiming and the guide line

float GameManager::GuideBounceLength(int stage) {
    // The line after the bounce gets shorter as the game goes on: 13 at stage 0, 8 at stage 50,
    // and 3 from stage 100.
    if (stage >= 100) return 3.0f;
    return 10.0f * static_cast<float>(100 - stage) / 100.0f + 3.0f;
}

void GameManager::SetBallDirection(Vector2 worldpos) {
    const Vector2 aim{worldpos.x, std::max(worldpos.y, posyvalue)};
    const Vector2 d = aim - m_ShortStartPos;
    if (m_ShortDirectionObject) {
        m_ShortDirectionObject->SetLocalEulerAngles({0, 0, std::atan2(d.y, d.x) * 180.0f / kPi});
    }
    const Vector2 u = d.Normalized();
    m_ShotModeDown = true;
    if (m_BallGuideObject && !m_BallGuideObject->activeSelf() && m_OptionGameGuild)
        m_BallGuideObject->SetActive(true);
    if (u.x == 0 && u.y == 0) return;
    // A circle of the ball's own radius is cast rather than a ray, so the hit's centroid is where
    // the ball's centre will be when it touches. The guide ends there, and not on the surface.
    auto hits = Physics2D::CircleCastAll(m_ShortStartPos, m_BallSize, d, kGuideCastLength,
                                         static_cast<uint32_t>(m_BallGuideChecklayer));
    int best = -1;
    float bestDistance = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        if (bestDistance == 0 || hits[i].distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = hits[i].distance;
        }
    }
    if (best < 0) return;
    const Vector2 c = hits[static_cast<size_t>(best)].centroid;
    const Vector2 n = hits[static_cast<size_t>(best)].normal;
    // A velocity, not a unit vector: FixedUpdate hands it to each ball as it is. If the cast finds
    // nothing, the earlier value stays.
    m_ShotDirection = {u.x * kBallSpeed, u.y * kBallSpeed, 0};
    const float L = GuideBounceLength(m_GameStepCount);
    if (m_BallGuideObject) m_BallGuideObject->SetLocalPosition({c.x, c.y, kGuideDepth});
    const float scroll = Time::time() * kGuideScrollSpeed;
    if (m_BallGuildLine) {
        m_BallGuildLine->SetPositionCount(2);
        m_BallGuildLine->SetPosition(0, {m_ShortStartPos.x, m_ShortStartPos.y, kGuideDepth});
        m_BallGuildLine->SetPosition(1, {c.x, c.y, kGuideDepth});
        Material* m = m_BallGuildLine->material();
        // Two texture repeats per unit of length keep the pattern the same size on a line of any
        // length: 10 units get 20 repeats.
        m->mainTextureScale = {2 * (c - m_ShortStartPos).Length(), 1};
        m->mainTextureOffset = {scroll, 0};
    }
    if (m_BallGuildSubLine) {
        const Vector2 v = u * L;
        const float dot = v.x * n.x + v.y * n.y;
        // Mirrors the flight at the surface. With v = (6, 8) and a wall normal of (-1, 0) the dot
        // product is -6, and r = (6, 8) - (12, 0) = (-6, 8): sideways motion turns back, upward
        // motion stays.
        const Vector2 r = v - n * (2 * dot);
        m_BallGuildSubLine->gameObject()->SetActive(true);
        m_BallGuildSubLine->SetPositionCount(2);
        m_BallGuildSubLine->SetPosition(0, {c.x, c.y, kGuideDepth});
        m_BallGuildSubLine->SetPosition(1, {c.x + r.x, c.y + r.y, kGuideDepth});
        Material* m = m_BallGuildSubLine->material();
        m->mainTextureScale = {2 * L, 1};
        m->mainTextureOffset = {scroll, 0};
    }
}

// ---------------------------------------------------------------------------------------------
// The dump

void GameManager::WriteState(StateWriter& out) const {
    out.Field("m_SaveDataFile", m_SaveDataFile);
    out.Field("RIGHT_WALL_POSX", RIGHT_WALL_POSX);
    out.Field("m_OptionGameSound", m_OptionGameSound);
    out.Field("m_OptionGameGuild", m_OptionGameGuild);
    out.Field("m_ReStartGame", m_ReStartGame);
    out.Field("m_GamePlaySpeed", m_GamePlaySpeed);
    out.Field("m_SelectBallType", m_SelectBallType);
    out.Field("m_BallSize", m_BallSize);
    out.Field("m_StartStage", m_StartStage);
    out.Field("m_GameStepCount", m_GameStepCount);
    out.Field("m_GameScorePoint", m_GameScorePoint);
    out.Field("m_ObjectList", static_cast<int>(m_ObjectList.size()));
    // The board as the player sees it: every object with its resting place, hit points and label.
    ArrayWriter board = out.Array("board");
    for (const BoardObject& entry : m_ObjectList) {
        const Object* o = entry.Get();
        // Entries whose object is gone are left out, so the board can hold fewer objects than the
        // m_ObjectList count written above.
        if (!o) continue;
        StateWriter w = board.AddObject();
        w.Field("name", o->name());
        w.Field("layer", LayerName(o->layer()));
        // The end of the slide and not the present position, so a dump taken while the board moves
        // shows the same places as one taken at rest.
        const float at[2] = {entry.box->m_vDestPos.x, entry.box->m_vDestPos.y};
        w.Field("m_vDestPos", std::span<const float>(at));
        w.Field("m_HP", entry.box->m_HP);
        w.Field("m_Score", entry.box->m_Score);
        w.Field("m_MoveRemove", entry.box->m_MoveRemove);
        if (const UILabel* label = entry.box->Label()) w.Field("label", label->text);
    }
    out.Field("m_BallObjectList", static_cast<int>(m_BallObjectList.size()));
    out.Field("m_TotalBollCout", m_TotalBollCout);
    out.Field("m_ShotMode", m_ShotMode);
    out.Field("m_ShotModeDown", m_ShotModeDown);
    out.Field("m_BollShot", m_BollShot);
    out.Field("m_ShotBallCnt", m_ShotBallCnt);
    out.Field("m_ReturnBallCnt", m_ReturnBallCnt);
    const float dir[3] = {m_ShotDirection.x, m_ShotDirection.y, m_ShotDirection.z};
    out.Field("m_ShotDirection", std::span<const float>(dir));
    const float start[2] = {m_ShortStartPos.x, m_ShortStartPos.y};
    out.Field("m_ShortStartPos", std::span<const float>(start));
    out.Field("m_AddBollCnt", m_AddBollCnt);
    out.Field("m_LastShortTime", m_LastShortTime);
    out.Field("m_fBlockMove", m_fBlockMove);
    const float band[4] = {m_GamePlayRect.x, m_GamePlayRect.y, m_GamePlayRect.width, m_GamePlayRect.height};
    out.Field("m_GamePlayRect", std::span<const float>(band));
    out.Field("m_BallGuideChecklayer", m_BallGuideChecklayer);
    out.Field("m_CrushBlockCount", m_CrushBlockCount);
    out.Field("m_AddLineBlockRate", m_AddLineBlockRate);
    out.Field("m_AddPlusBlockRate", m_AddPlusBlockRate);
    out.Field("m_BestScoreMode", m_BestScoreMode);
    out.Field("m_sfxBestScoreTime", m_sfxBestScoreTime);
    out.Field("m_sfxBlockEventTime", m_sfxBlockEventTime);
    out.Field("m_sfxBallSetModeTime", m_sfxBallSetModeTime);
    out.Field("posyvalue", posyvalue);
    out.Field("m_LasetBlockHitEffectTime", std::span<const float>(m_LasetBlockHitEffectTime));
    out.Field("m_LineAttckEffectSoundTime", m_LineAttckEffectSoundTime);
}

}  // namespace velk

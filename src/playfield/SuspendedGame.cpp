// The suspended game: the play-field controller writes the whole game to "/gamedata001.bin" after
// every turn and play item, and rebuilds it from there when the app starts again.
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/UIManager.h"
#include "persistence/PauseGameFile.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/io/AtomicFile.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/services/AppServices.h"
#include "playfield/BlockBox.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"
#include "playfield/UnitCollision.h"

namespace velk {
namespace {

// The file's full path, or empty when the app has no data folder (unit tests without an app).
std::string PauseGamePath() {
    AppServices* services = AppServices::Current();
    return services ? services->DataFolder() + GameManager::m_SaveDataFile : std::string();
}

// The cell kind of a board object, from its name; 0 for every other name (the cross item too).
int CellKindOfName(const std::string& name) {
    if (name == "BallItem") return PauseGameFile::kKindBallItem;
    if (name == "PointItem") return PauseGameFile::kKindPointItem;
    if (name == "LineHAttack") return PauseGameFile::kKindLineHAttack;
    if (name == "LineVAttack") return PauseGameFile::kKindLineVAttack;
    if (name == "Block") return PauseGameFile::kKindBlock;
    return 0;
}

}  // namespace

void GameManager::SavePauseGame(bool savemode) {
    const std::string path = PauseGamePath();
    if (path.empty()) {
        LogWarning("SavePauseGame: the app has no data folder; the game is not saved");
        return;
    }
    PauseGameFile f;
    f.savemode = savemode;
    f.m_ReStartGame = m_ReStartGame;
    f.m_GameScorePoint = m_GameScorePoint;
    f.m_GameStepCount = m_GameStepCount;
    f.m_CrushBlockCount = m_CrushBlockCount;
    f.m_TotalBollCout = m_TotalBollCout;
    f.m_ShortStartPos = Thousandths2::From(m_ShortStartPos);
    f.m_BollShot = m_BollShot;
    f.m_ShotDirection = Thousandths3::From(m_ShotDirection);
    f.m_ShotMode = m_ShotMode;
    f.m_SelectBallType = m_SelectBallType;
    f.m_BallType = UnitCollision::m_BallType;

    // Cells by where each object will rest, so a save made while the board slides records the rows
    // it slides to.
    for (const BoardObject& entry : m_ObjectList) {
        Object* o = entry.Get();
        if (!o || !o->activeSelf()) continue;
        const BlockBox* box = entry.box;
        const int column = static_cast<int>(box->m_vDestPos.x + 12.5f) / 5;
        const int row = static_cast<int>(box->m_vDestPos.y - 1.5f) / 3;
        if (column < 0 || column >= kColumns || row < 0 || row >= kRows) {
            // Only an item on its way off the board can be here; it would be gone by the next turn.
            LogWarning("SavePauseGame: " + o->name() + " at (" + std::to_string(box->m_vDestPos.x) + ", " +
                       std::to_string(box->m_vDestPos.y) + ") lies off the board and is not saved");
            continue;
        }
        const int kind = CellKindOfName(o->name());
        // A broken block is never on the board; one with no points left could not be rebuilt.
        if (kind == PauseGameFile::kKindBlock && box->m_HP < 1) continue;
        const int hp = kind == PauseGameFile::kKindBlock ? box->m_HP : 0;
        f.Cell(row, column) = PauseGameFile::CellCode(hp, kind, o->layer());
    }
    if (UIManager* ui = UIManager::Instance()) f.m_arrItemUse = ui->m_arrItemUse;

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The whole file is replaced at once: a crash mid-write leaves the previous turn's file.
    const bool had = FileExists(path);
    const std::vector<uint8_t> bytes = f.Encode();
    if (!WriteFileAtomic(path, bytes)) {
        // Once until a save works again: on a full disk every turn would say it.
        if (!s_pauseSaveFailing) {
            LogError("SavePauseGame: the game was not saved to " + path +
                     (had ? "; the previous file is kept" : "; there is no earlier file"));
        }
        s_pauseSaveFailing = true;
        return;
    }
    s_pauseSaveFailing = false;
    if (AppServices* services = AppServices::Current()) services->GameSaved(bytes, f.HoldsGameToResume());
}

void GameManager::LoadPauseGame() {
    const std::string path = PauseGamePath();
    if (path.empty()) return;
    // Every byte is checked before the running game is touched: a file that fails leaves the game
    // as it is, never half rebuilt.
    PauseGameReadResult read = PauseGameFile::Read(path);
    if (!read.exists) return;
    if (!read.ok) {
        LogError("LoadPauseGame: " + path + " cannot be resumed (" + read.error +
                 "); the file is left as it is and the new game goes on");
        return;
    }
    const PauseGameFile& f = read.file;
    if (!f.savemode) return;
    if (f.m_ReStartGame) {
        // A game that had ended: nothing to resume, and the new game must stay playable.
        LogWarning("LoadPauseGame: " + path + " holds a finished game; the new game goes on");
        return;
    }

    const int ballType = f.m_SelectBallType;
    m_SelectBallType = ballType;
    SetBallSprite(ballType);
    m_ShortStartPos = f.m_ShortStartPos.ToVector();

    // The ball reset below raises the phase by one, back to the value in the file.
    UnitCollision::m_BallType = f.m_BallType == 0 ? 3 : f.m_BallType - 1;

    // The balls still listed go back to the pool next and are handed out again for the new volley.
    for (const BallObject& entry : m_BallObjectList) {
        UnitCollision* ball = entry.Get();
        if (!ball) continue;
        if (ball->m_Sprite) ball->m_Sprite->sprite = m_BallTypeSprite[static_cast<size_t>(ballType)];
        if (auto* circle = ball->gameObject()->GetComponent<CircleCollider2D>())
            circle->SetRadius(m_BallSize);
    }

    RemoveAllItem();

    m_GameStepCount = f.m_GameStepCount;
    m_GameScorePoint = f.m_GameScorePoint;
    m_CrushBlockCount = f.m_CrushBlockCount;
    m_AddBollCnt = f.m_TotalBollCout;
    m_ShotMode = f.m_ShotMode;
    m_BollShot = f.m_BollShot;
    m_ShotDirection = f.m_ShotDirection.ToVector();  // the aim a stored volley leaves along

    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int32_t code = f.Cell(row, column);
            if (code == 0) continue;
            const int kind = PauseGameFile::CellKind(code);
            Object* templ = nullptr;
            const char* name = nullptr;
            switch (kind) {
                case PauseGameFile::kKindBallItem:
                    templ = m_BollItemObject;
                    name = "BallItem";
                    break;
                case PauseGameFile::kKindLineHAttack:
                    templ = m_LineHAttackObject;
                    name = "LineHAttack";
                    break;
                case PauseGameFile::kKindLineVAttack:
                    templ = m_LineVAttackObject;
                    name = "LineVAttack";
                    break;
                case PauseGameFile::kKindBlock:
                    templ = m_BlockObject[static_cast<size_t>(TierOfLayer(PauseGameFile::CellLayer(code)))];
                    name = "Block";
                    break;
                default:
                    continue;  // point items and cross items are not rebuilt
            }
            if (!templ) {
                LogError(std::string("LoadPauseGame: the scene gives no template for ") + name +
                         "; that cell stays empty");
                continue;
            }
            const Vector3 pos{ColumnX(column), RowY(row), 0};
            Object* o = FN::CreateGameObject(gameObject(), templ, pos, {0, 0, 0}, {1, 1, 1}, false);
            o->SetName(name);
            o->SetActive(true);
            BlockBox* box = o->GetComponent<BlockBox>();
            if (!box) {
                LogError(std::string("LoadPauseGame: the ") + name + " template has no BlockBox");
                FN::DestroyObject(o, false);
                continue;
            }
            if (kind == PauseGameFile::kKindBlock) {
                box->InitBlock(PauseGameFile::CellHp(code));
                box->UpdateUI();
            } else {
                box->SetBollItem();
            }
            AddBoardObject(o);
            box->SetPos(pos);  // at rest: no slide
        }
    }

    m_TotalBollCout += m_AddBollCnt;
    m_AddBollCnt = 0;
    UIManager* ui = UIManager::Instance();
    if (ui) ui->UpdateScore(m_GameScorePoint);
    for (const BoardObject& entry : m_ObjectList) {
        if (entry.Get()) entry.box->ChangeBlock();
    }
    ResetBallPos();

    if (f.m_ShotMode) {
        // A file written during a volley: the volley leaves again along the stored aim.
        m_ShotMode = true;
        m_ShotModeDown = false;
        m_ShotBallCnt = 0;
        m_ReturnBallCnt = 0;
        m_LastShortTime = 0;
        m_BollShot = true;
        if (m_BallGuideObject) m_BallGuideObject->SetActive(false);
        if (ui) ui->BollShot(true);
        SetBallShotMode(false);
    } else {
        m_BollShot = false;
        if (m_ShortDirectionObject) {
            m_ShortDirectionObject->SetLocalPosition({m_ShortStartPos.x, m_ShortStartPos.y, 0});
            m_ShortDirectionObject->SetActive(true);
        }
        SetBallShotMode(true);
        if (ui) ui->UpdateBallCount(static_cast<int>(m_BallObjectList.size()), m_TotalBollCout);
        UpdateShortPoint();
    }

    if (ui) {
        ui->m_arrItemUse = f.m_arrItemUse;
        ui->UpdateItem();
    }
    LogInfo("LoadPauseGame: resumed the game at turn " + std::to_string(m_GameStepCount) + " with " +
            std::to_string(m_TotalBollCout) + " balls and score " + std::to_string(m_GameScorePoint));
    if (AppServices* services = AppServices::Current()) services->GameResumed();
}

}  // namespace velk

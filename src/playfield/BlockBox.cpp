// Blocks and items on the board: hit points and label, tier colours, dimming and blinking, the
// hit flash, the slide and the scale pulse.
#include "playfield/BlockBox.h"

#include <cmath>
#include <string>
#include <vector>

#include "frontend/UIManager.h"
#include "platform/core/Layers.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"
#include "gamecore/RemoveObjectTime.h"
#include "gamecore/ResourcesActive.h"
#include "playfield/UnitCollision.h"

namespace velk {
namespace {

// One row is three units high. Slides subtract this step, and the board's cell arithmetic in
// GameManager divides by the same 3, so the two must change together.
constexpr Vector3 kRowStep{0, 3, 0};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kDimmedBody{0.5f, 0.5f, 0.5f, 1};

void SetNumber(UILabel* label, int value) {
    if (label) label->text = std::to_string(value);
}

// Relative luminance, as contrast between colours is judged (sRGB channels made linear).
float Luminance(Color c) {
    auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The colour's hue at the luminance asked for: mixed toward white to be brighter, toward black to be
// darker; opaque.
Color AtLuminance(Color c, float target) {
    c.a = 1;
    const bool lighter = Luminance(c) < target;
    const Color toward = lighter ? kWhite : Color{0, 0, 0, 1};
    float lo = 0, hi = 1;
    for (int i = 0; i < 16; ++i) {
        const float mid = 0.5f * (lo + hi);
        const bool past = lighter ? Luminance(Mix(c, toward, mid)) >= target : Luminance(Mix(c, toward, mid)) <= target;
        (past ? hi : lo) = mid;
    }
    return Mix(c, toward, hi);
}

// Luminances of the numbers on the dark inside of a block (about 0.04): a plain number stands out
// at well over 4.5:1, a dimmed one keeps over 3:1 (more with the colour aid), grey like its body.
constexpr float kPlainLuminance = 0.56f;
constexpr float kDimmedLuminance = 0.28f;
constexpr float kDimmedAidLuminance = 0.36f;
constexpr Color kDimmedDigits{0.6f, 0.6f, 0.6f, 1};
// The hit flash: how far the glow and the body light up at its height.
constexpr float kFlashGlow = 2.0f;
constexpr float kFlashBody = 0.35f;

}  // namespace

// Any tier outside 0..3, including the -1 that Tier() gives for an object off the four block
// layers, comes out white.
Color BlockBox::BoxColorOfTier(int tier) {
    switch (tier) {
        case 0:
            return ColorFromBytes(38, 233, 0);
        case 1:
            return ColorFromBytes(255, 22, 104);
        case 2:
            return ColorFromBytes(233, 159, 0);
        case 3:
            return ColorFromBytes(0, 222, 233);
        default:
            return kWhite;
    }
}

Color BlockBox::LabelColorOfTier(int tier) {
    switch (tier) {
        case 0:
            return ColorFromBytes(38, 233, 0);
        case 1:
            return ColorFromBytes(255, 0, 0);
        case 2:
            return ColorFromBytes(233, 159, 0);
        case 3:
            return ColorFromBytes(0, 160, 233);
        default:
            return kWhite;
    }
}

int BlockBox::Tier() const { return GameManager::TierOfLayer(gameObject()->layer()); }

// The ref is asked first because the raw pointer alone cannot tell that the label object has gone.
// Callers must fetch the label through here and never read m_PointLabel directly.
UILabel* BlockBox::Label() const { return m_PointLabelObject.Get() ? m_PointLabel : nullptr; }

// Both label fields are set together or left untouched, since Label() needs the ref before it
// hands out the pointer. With no UI or no label to be had, the block simply goes on without one.
void BlockBox::TakeLabel() {
    UIManager* ui = UIManager::Instance();
    UILabel* label = ui ? ui->NewPointLabel() : nullptr;
    if (!label) return;
    m_PointLabel = label;
    m_PointLabelObject = label->gameObject()->ref();
}

// The pooled object a label belongs to: the label's own, or the nearest parent the pool marked.
static Object* PooledLabelObject(Object* o) {
    for (Object* at = o; at; at = at->parent()) {
        if (at->GetComponent<ResourcesActive>()) return at;
    }
    // With no marked parent the label's own object is returned, so DropLabel still has something
    // to destroy.
    return o;
}

// Clearing both fields makes a second call harmless, which matters because breaking, removal and
// turning into an item all come through here.
void BlockBox::DropLabel() {
    if (UILabel* label = Label()) FN::DestroyObject(PooledLabelObject(label->gameObject()), false);
    m_PointLabel = nullptr;
    m_PointLabelObject = {};
}

void BlockBox::CacheTrans() {
    if (!m_Trans) m_Trans = gameObject();
}

void BlockBox::Start() {
    if (m_Sprite) {
        // Each block gets its own copy of the material. Writing _EffectAmount to the shared one
        // would flash every sprite that uses it.
        m_matShader =
            std::make_shared<Material>(m_Sprite->sharedMaterial ? *m_Sprite->sharedMaterial : Material{});
        m_Sprite->SetMaterial(m_matShader);
        m_matShader->SetFloat("_EffectAmount", 0);
    }
    m_CrushTime = 0;
    if (m_SpriteSfx) {
        m_matSfxShader = std::make_shared<Material>(m_SpriteSfx->sharedMaterial ? *m_SpriteSfx->sharedMaterial
                                                                                : Material{});
        m_matSfxShader->SetFloat("_EffectAmount", 0.5f);
        m_SpriteSfx->SetMaterial(m_matSfxShader);
    }
    // InitBlock may already have taken a label. Taking another here would leave the first on
    // screen with no owner.
    if (m_IsBlock && !Label()) {
        TakeLabel();
        if (UILabel* label = Label()) {
            SetNumber(label, m_HP);
            label->gameObject()->SetActive(true);
        }
    }
    UpdateUI();
    // A null m_Trans means nothing has placed this object yet, so it starts where it stands and
    // slides one row down.
    if (!m_Trans) {
        CacheTrans();
        m_vSrcPos = m_Trans->localPosition();
        m_vDestPos = m_vSrcPos - kRowStep;
    }
    // Starting the move clock makes Update run the slide and place the label each frame, even if
    // UpdateUI above returned early for want of m_Trans.
    m_fMoveTime = Time::time();
}

void BlockBox::InitBlock(int hp) {
    if (!Label()) {
        TakeLabel();
        if (UILabel* label = Label()) {
            label->fontSize = 30;
            SetNumber(label, m_HP);
            label->gameObject()->SetActive(true);
        }
    }
    m_CrushTime = 0;
    m_fScaleTime = 0;
    m_Score = hp;
    m_MoveRemove = false;
    SetHP(hp);
    m_BoxColor = BoxColorOfTier(Tier());
    ApplyDimming();
    if (Tier() >= 0) m_NumberColor = NumberColorOfTier(Tier(), gameObject()->layer() == kLayerBlock1 + UnitCollision::m_BallType);
    if (m_Trans) m_vSrcPos = m_vDestPos = m_Trans->localPosition();
    if (m_matSfxShader) m_matSfxShader->SetFloat("_EffectAmount", 0.5f);
    if (m_matShader) m_matShader->SetFloat("_EffectAmount", 0);
}

void BlockBox::SetHP(int hp) {
    m_HP = hp;
    m_IsBlock = true;
    SetNumber(Label(), hp);
}

float BlockBox::DimFactor() { return GameManager::m_OptionColourAid ? 0.5f : 0.2f; }

Color BlockBox::NumberColorOfTier(int tier, bool dimmed) {
    const Color label = tier >= 0 ? LabelColorOfTier(tier) : kWhite;
    if (!dimmed) return AtLuminance(label, kPlainLuminance);
    // Dimmed by its grey body and its missing glow, not by hiding the number: a grey with a hint
    // of the tier's hue.
    return AtLuminance(Mix(kDimmedDigits, label, 0.3f),
                       GameManager::m_OptionColourAid ? kDimmedAidLuminance : kDimmedLuminance);
}

// The block on the current phase's layer turns grey and loses its glow, while m_BoxColor keeps the
// tier's hue for the blink and the break burst. The symbol comes last because it reads the glow's
// enabled state.
void BlockBox::ApplyDimming() {
    const int phaseLayer = kLayerBlock1 + UnitCollision::m_BallType;
    const bool dimmed = gameObject()->layer() == phaseLayer;
    m_BoxColor.a = dimmed ? DimFactor() : 1.0f;
    if (m_Sprite) m_Sprite->color = dimmed ? kDimmedBody : m_BoxColor;
    if (m_SpriteSfx) m_SpriteSfx->SetEnabled(!dimmed);
    ApplyTierSymbol();
}

void BlockBox::ApplyTierSymbol() {
    if (!m_TierSymbol) return;
    const bool shown = GameManager::m_OptionColourAid && m_IsBlock;
    m_TierSymbol->SetEnabled(shown);
    if (!shown) return;
    m_TierSymbol->color = {1, 1, 1, SymbolAlpha()};
}

float BlockBox::SymbolAlpha() const {
    const bool dimmed = m_SpriteSfx && !m_SpriteSfx->enabled();  // as ApplyDimming left it
    return dimmed ? 0.45f : 0.9f;
}

void BlockBox::SetBollItem() {
    m_Score = 0;
    m_MoveRemove = false;
    // Must be cleared before ApplyTierSymbol, which hides the symbol on anything that is not a
    // block.
    m_IsBlock = false;
    if (m_Sprite) m_Sprite->color = kWhite;
    ApplyTierSymbol();
    if (m_Trans) m_vSrcPos = m_vDestPos = m_Trans->localPosition();
    DropLabel();
}

void BlockBox::ChangeBlock() {
    if (m_IsBlock && m_Sprite) ApplyDimming();
    UILabel* label = Label();
    if (!label) return;
    const int tier = Tier();
    const int layer = gameObject()->layer();
    // An object of no tier keeps its label's colour.
    m_NumberColor = tier >= 0 ? NumberColorOfTier(tier, layer == kLayerBlock1 + UnitCollision::m_BallType)
                              : label->color;
    m_NextBlock = layer == kLayerBlock1 + (UnitCollision::m_BallType + 1) % 4;
    label->color = m_NumberColor;
}

void BlockBox::MoveBlock(int /*step*/) {
    ChangeBlock();
    m_fMoveTime = Time::time();
    if (!m_Trans) {
        CacheTrans();
        m_vDestPos = m_Trans->localPosition();
    }
    m_vSrcPos = m_vDestPos;
    m_vDestPos = m_vSrcPos - kRowStep;
    if (m_vDestPos.y < GameManager::kFloorLineY && m_IsBlock) {
        if (GameManager* gm = GameManager::Instance()) {
            if (!GameManager::m_ReStartGame) gm->m_GameOverBlock = gameObject()->ref();
            gm->ResetGame();
        }
    }
    UpdateUI();
}

// The move clock at -1 stops any slide in progress. The label is not moved here, so UpdateUI has
// to follow if one is shown.
void BlockBox::SetPos(Vector3 pos) {
    m_fMoveTime = -1;
    CacheTrans();
    m_Trans->SetLocalPosition(pos);
    m_vSrcPos = m_vDestPos = pos;
}

void BlockBox::UpdateUI() {
    if (!m_Trans) return;
    UILabel* label = Label();
    Camera* main = Camera::main();
    Camera* ui = UISystem::camera();
    if (!label || !main || !ui) return;
    // The board and the labels have separate cameras, so the point goes through viewport space,
    // which both share, and then into the label parent's own space.
    Vector3 viewport = main->WorldToViewportPoint(m_Trans->position());
    Vector3 world = ui->ViewportToWorldPoint(viewport);
    Object* parent = label->gameObject()->parent();
    Vector3 local = parent ? parent->InverseTransformPoint(world) : world;
    label->gameObject()->SetLocalPosition({local.x, local.y, 0});
}

void BlockBox::CrushBlock() {
    m_CrushTime = Time::time();
    m_HP -= UnitCollision::m_BallDamage;
    GameManager* gm = GameManager::Instance();
    if (m_HP <= 0) {
        const int tier = Tier();
        if (gm && tier >= 0) gm->BlockCrushEffect(tier);
        DropLabel();
        if (gm) gm->RemoveBlock(gameObject(), m_Score);
        const Vector3 at = gameObject()->localPosition() + Vector3{0, 0, -1};
        FN::DestroyObject(gameObject(), false);
        if (m_CrushEffect) {
            Object* effect = FN::CreateGameObject(nullptr, m_CrushEffect, at, {0, 0, 0}, {1, 1, 1}, false);
            if (auto* remover = effect->GetComponent<RemoveObjectTime>()) remover->_time = 1;
            // The burst takes the colour of the block it came from.
            const Color burst{m_BoxColor.r, m_BoxColor.g, m_BoxColor.b, 1};
            for (const auto& c : effect->components()) {
                if (auto* sprite = ComponentAs<SpriteRenderer>(c.get())) sprite->color = burst;
            }
            for (Object* child : effect->children()) {
                if (auto* sprite = child->GetComponent<SpriteRenderer>()) sprite->color = burst;
            }
        }
    } else {
        SetNumber(Label(), m_HP);
    }
    if (gm) gm->SfxBlockEvent();
}

void BlockBox::SfxScale() { m_fScaleTime = Time::time(); }

// Leaves the manager's list alone, so the caller must also drop the board entry.
void BlockBox::RemoveBlock() {
    DropLabel();
    FN::DestroyObject(gameObject(), false);
}

void BlockBox::Update() {
    const float now = Time::time();
    if (m_fMoveTime >= 0) {
        float t = (now - m_fMoveTime) * 4;
        if (t > 1) {
            m_fMoveTime = -1;
            if (!m_IsBlock && m_vDestPos.y < GameManager::kFloorLineY) {
                RemoveBlock();
                if (GameManager* gm = GameManager::Instance()) gm->RemoveBlock(gameObject(), 0);
            }
            t = 1;
        }
        if (m_Trans) m_Trans->SetLocalPosition(m_vSrcPos + (m_vDestPos - m_vSrcPos) * Clamp01(t));
        UpdateUI();
    }
    UILabel* label = Label();
    if (m_NextBlock && label) {
        const float u = 2 * (now - std::floor(now));
        const float w = u <= 1 ? u * u : (2 - u) * (2 - u);
        // From the readable colour up toward white and back: never darker than a plain number.
        label->color = Mix(m_NumberColor, Mix(m_NumberColor, kWhite, 0.7f), w);
    }
    if (m_fScaleTime != 0) {
        float t = (now - m_fScaleTime) * 4;
        if (t > 1) {
            t = 1;
            m_fScaleTime = 0;
        }
        const float s = 1.2f - 0.2f * t;
        gameObject()->SetLocalScale({s, s, s});
    }
    if (m_CrushTime != 0) {
        const float d = now - m_CrushTime;
        float a = d < 0.1f ? 0 : (d - 0.1f) * 4;
        if (a > 1) {
            a = 1;
            m_CrushTime = 0;
        }
        // Bright enough to see the hit, never so bright that the number is lost on it.
        if (m_matSfxShader) m_matSfxShader->SetFloat("_EffectAmount", 0.5f + kFlashGlow * (1 - a));
        if (m_matShader) m_matShader->SetFloat("_EffectAmount", kFlashBody * (1 - a));
        // The swollen number would stand over the colour aid's symbol: it steps aside until the flash ends.
        if (m_TierSymbol && m_TierSymbol->enabled()) m_TierSymbol->color.a = SymbolAlpha() * a;
        if (label) {
            // White fading back to the number's own colour, which a dimmed number keeps readable.
            label->color = Mix(kWhite, m_NumberColor, a);
            label->fontSize = static_cast<int>(45 - 15 * a);
        }
    }
}

// The copied pointers still lead to the template's parts, so they are mapped to the copy's own;
// otherwise the copy would recolour and move the template.
void BlockBox::OnCopied(const CopyMap& map) {
    m_Sprite = map.MapComponent(m_Sprite);
    m_SpriteSfx = map.MapComponent(m_SpriteSfx);
    m_TierSymbol = map.MapComponent(m_TierSymbol);
    m_Trans = map.Map(m_Trans);
    // A copy takes its own label and materials.
    m_PointLabel = nullptr;
    m_PointLabelObject = {};
    // Until Start builds new materials these stay null, which InitBlock and Update both allow for.
    m_matShader = nullptr;
    m_matSfxShader = nullptr;
}

}  // namespace velk

// The play field as authored: walls, floor and ceiling, the launcher and the guide, the templates of
// balls, blocks, items, effects and sounds, and the layer matrix.
#include "app/PlayfieldScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "app/App.h"
#include "app/SceneBuilder.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "platform/ui/UIFollowWorld.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISystem.h"
#include "playfield/BlockBox.h"
#include "playfield/ButtomWall.h"
#include "gamecore/FN.h"
#include "frontend/UIManager.h"
#include "playfield/GameManager.h"
#include "gamecore/RemoveObjectTime.h"
#include "playfield/SfxBlockHit.h"
#include "playfield/ShowBlock.h"
#include "playfield/UnitCollision.h"

namespace velk {
namespace {

// Sorting orders, back to front.
enum : int {
    kOrderField = -20,
    kOrderFrame = -10,
    kOrderBlockGlow = 8,
    kOrderBlock = 10,
    kOrderBlockSymbol = 11,
    // Shares 11 with the block symbol, so the order alone does not put one over the other; the
    // item's body at 12 is over both.
    kOrderItemGlow = 11,
    kOrderItem = 12,
    kOrderTrail = 15,
    kOrderBallGlow = 16,
    kOrderBall = 20,
    kOrderBallSymbol = 21,
    kOrderGuide = 25,
    kOrderLauncher = 30,
    kOrderEffect = 40,
};

constexpr float kBlockWidth = 4.7f;
constexpr float kBlockHeight = 2.7f;
// Ceiling wall, field sprite, side glows and vertical beam all take their height from this value,
// so the drawn frame and the colliders move together when it changes.
constexpr float kFieldTop = 33.0f;  // the ceiling's face
constexpr float kItemRadius = 1.0f;
// One radius serves the collider, the ball's sprite, the launcher's height above the floor and the
// guide ring. Changing it in one of those places only would make the ball rest or aim off its
// drawn position.
constexpr float kBallRadius = 0.36f;

// Makes a fresh material on each call, so a later change to one sprite's effect amount does not
// show on another sprite built with the same arguments.
MaterialPtr NewMaterial(ShaderKind shader, BlendMode blend, float effect) {
    auto m = std::make_shared<Material>();
    m->shader = shader;
    m->blend = blend;
    m->SetFloat("_EffectAmount", effect);
    return m;
}

// Leaves the renderer with the material it already has when none is passed. The returned pointer
// is for wiring into other components; the object keeps the component.
SpriteRenderer* AddSprite(Object* o, const char* sprite, Vector2 size, Color color, int order,
                          MaterialPtr material = nullptr) {
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->size = size;
    r->color = color;
    r->sortingOrder = order;
    if (material) r->SetMaterial(std::move(material));
    return r;
}

// The position is local to the parent, and the object's layer is not set here. A caller that needs
// a particular layer sets it afterwards, as the guide does.
Object* SpriteObject(Scene& scene, const char* name, Object* parent, Vector3 pos, const char* sprite,
                     Vector2 size, Color color, int order, MaterialPtr material = nullptr) {
    Object* o = scene.CreateObject(name, parent);
    o->SetLocalPosition(pos);
    AddSprite(o, sprite, size, color, order, std::move(material));
    return o;
}

// Layers: a ball passes the blocks of its own number and bounces off the other three; balls do not
// meet each other; the guide's layer and the UI touch nothing.
void SetLayerMatrix() {
    // Relies on the four ball layers having consecutive numbers, and the four block layers too, so
    // that adding i gives the layer of tier i. For i = 2 the third ball layer ignores the third
    // block layer and still collides with the first, second and fourth.
    for (int i = 0; i < 4; ++i) {
        Physics2D::IgnoreLayerCollision(kLayerBoll1 + i, kLayerBlock1 + i, true);
        // The inner loop includes j == i, because balls of one tier share a layer and must also
        // ignore each other.
        for (int j = 0; j < 4; ++j) Physics2D::IgnoreLayerCollision(kLayerBoll1 + i, kLayerBoll1 + j, true);
    }
    // Runs over every layer the world allows, so a layer added later is ignored by the guide and
    // the UI without a change here.
    for (int layer = 0; layer < PhysicsWorld::kMaxLayers; ++layer) {
        Physics2D::IgnoreLayerCollision(kLayerGuide, layer, true);
        Physics2D::IgnoreLayerCollision(kLayerUI, layer, true);
    }
}

// The position is the object's origin and the offset moves only the collider, which is centred on
// their sum. This lets a side wall's origin lie on its inner face while its body stands outside
// the field.
Object* Wall(Scene& scene, const char* name, Object* parent, Vector3 pos, Vector2 size, Vector2 offset) {
    Object* o = scene.CreateObject(name, parent);
    o->SetLayer(kLayerWall);
    o->SetLocalPosition(pos);
    // A collider makes its body when it is enabled: configure it while the object is off.
    o->SetActive(false);
    auto* box = o->AddComponent<BoxCollider2D>();
    box->size = size;
    box->offset = offset;
    o->SetActive(true);
    return o;
}

// The remover keeps its default time here, unlike the effect templates, which set their own. The
// clip is given by name.
Object* SoundTemplate(Scene& scene, const char* name, const char* clip, float volume) {
    Object* t = scene.CreateTemplate(name);
    auto* source = t->AddComponent<AudioSource>();
    source->clip = clip;
    source->volume = volume;
    t->AddComponent<RemoveObjectTime>();
    return t;
}

// Builds the ball on the first tier's layer with ball_0 as its sprite; the sprite names for the
// other ball types are given to the controller by BuildPlayfieldScene. The glow, symbol and trail
// are handed to UnitCollision, so it must be added before they are wired.
Object* BallTemplate(Scene& scene) {
    Object* t = scene.CreateTemplate("Boll");
    t->SetLayer(kLayerBoll1);
    // A ball waits at the launch point kinematic, so resting on the floor is not a landing;
    // launching it hands it to physics.
    t->AddComponent<Rigidbody2D>()->isKinematic = true;
    t->AddComponent<CircleCollider2D>()->radius = kBallRadius;
    // The sprite is as wide as the collider, 2 * 0.36 = 0.72 units, so the drawn edge is the edge
    // that bounces.
    AddSprite(t, "ball_0", {2 * kBallRadius, 2 * kBallRadius}, {1, 1, 1, 1}, kOrderBall);
    auto* trail = t->AddComponent<TrailRenderer>();
    trail->time = 0.09f;
    trail->startWidth = 0.62f;
    trail->endWidth = 0.0f;
    trail->minVertexDistance = 0.25f;
    trail->startColor = {1, 1, 1, 0.55f};
    trail->endColor = {1, 1, 1, 0};
    trail->sortingOrder = kOrderTrail;
    trail->SetMaterial(NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1));
    Object* glow = SpriteObject(scene, "Glow", t, {0, 0, 0}, "glow", {2.0f, 2.0f}, {1, 1, 1, 0.42f},
                                kOrderBallGlow, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1));
    auto* ball = t->AddComponent<UnitCollision>();
    // Despite the field's name this is the glow's renderer, not the one that draws ball_0.
    ball->m_BallMesh = glow->GetComponent<SpriteRenderer>();
    // The colour aid's symbol of the tier the ball passes through.
    Object* symbol = SpriteObject(scene, "Symbol", t, {0, 0, 0}, "pf_symbol_1", {0.7f, 0.7f}, {1, 1, 1, 1},
                                  kOrderBallSymbol);
    ball->m_TierSymbol = symbol->GetComponent<SpriteRenderer>();
    // Off by default, so a ball shows no symbol until other code enables it.
    ball->m_TierSymbol->SetEnabled(false);
    // Tiers count from 0 but sprite names from 1: tier 0 takes pf_symbol_1 and tier 3 takes
    // pf_symbol_4. BlockTemplate uses the same mapping, so a ball and the blocks it passes show
    // the same symbol.
    for (int tier = 0; tier < 4; ++tier)
        ball->m_TierSymbolSprites[size_t(tier)] = "pf_symbol_" + std::to_string(tier + 1);
    ball->mTrail = trail;
    return t;
}

// One template serves the blocks of all four tiers. Its three sprites are white, so any tier
// colour has to be applied to the copy through the renderers listed in m_Sprite.
Object* BreakEffectTemplate(Scene& scene) {
    Object* t = scene.CreateTemplate("BlockCrush");
    auto* remover = t->AddComponent<RemoveObjectTime>();
    remover->_time = 1;
    auto* burst = t->AddComponent<SfxBlockHit>();
    // The burst flies out to almost two and a half times its size as it fades: a flash of the
    // block's size, the sparks over it, and a wide soft glow that spills into the cells around.
    Object* halo = SpriteObject(scene, "Halo", t, {0, 0, 0}, "glow", {4.2f, 2.8f}, {1, 1, 1, 0.5f},
                                kOrderEffect, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1.0f));
    Object* glow = SpriteObject(scene, "Glow", t, {0, 0, 0}, "glow", {2.6f, 1.8f}, {1, 1, 1, 0.9f},
                                kOrderEffect, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1.4f));
    // One order above the halo and the glow, so the sparks are drawn over both.
    Object* sparks = SpriteObject(scene, "Sparks", t, {0, 0, 0}, "pf_burst", {3.0f, 1.8f}, {1, 1, 1, 1},
                                  kOrderEffect + 1, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1.6f));
    burst->m_Sprite = {halo->GetComponent<SpriteRenderer>(), glow->GetComponent<SpriteRenderer>(),
                       sparks->GetComponent<SpriteRenderer>()};
    return t;
}

// The tier picks the collision layer, the glow colour and the symbol. The crush effect is stored
// as a pointer to a shared template, so it has to be built before any block template.
Object* BlockTemplate(Scene& scene, int tier, Object* crushEffect) {
    Object* t = scene.CreateTemplate("Block" + std::to_string(tier + 1));
    t->SetLayer(kLayerBlock1 + tier);
    t->AddComponent<BoxCollider2D>()->size = {kBlockWidth, kBlockHeight};
    // The sprites hang under a separate child that carries ShowBlock, while the collider and
    // BlockBox sit on the template's root. Moving or scaling the child therefore leaves the
    // collider alone.
    Object* visual = scene.CreateObject("Visual", t);
    visual->AddComponent<ShowBlock>();
    Object* glow = SpriteObject(scene, "Glow", visual, {0, 0, 0}, "pf_block_glow", {6.7f, 4.7f}, {1, 1, 1, 1},
                                kOrderBlockGlow, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 0.5f));
    // The Flash material starts with an effect amount of 0, and BlockBox gets this renderer as
    // m_Sprite, while the glow goes in as m_SpriteSfx.
    Object* body =
        SpriteObject(scene, "Body", visual, {0, 0, 0}, "pf_block", {kBlockWidth, kBlockHeight}, {1, 1, 1, 1},
                     kOrderBlock, NewMaterial(ShaderKind::Flash, BlendMode::Alpha, 0));
    auto* box = t->AddComponent<BlockBox>();
    box->m_Sprite = body->GetComponent<SpriteRenderer>();
    box->m_SpriteSfx = glow->GetComponent<SpriteRenderer>();
    // Replaces the white given to the glow above; the body stays white in the template.
    box->m_SpriteSfx->color = BlockBox::BoxColorOfTier(tier);
    // The colour aid's symbol on the block's top-left corner, above the top of any number however
    // many digits it has: a number over its white shapes could not be read.
    const std::string symbolSprite = "pf_symbol_" + std::to_string(tier + 1);
    // The centre is at x = -2.35 + 0.3 = -2.05 and y = 1.35 - 0.28 = 1.07. With a size of 0.8 the
    // symbol reaches 0.1 past the block's left edge and 0.12 past its top edge, clear of the
    // middle where the number stands.
    Object* symbol =
        SpriteObject(scene, "Symbol", visual, {-kBlockWidth / 2 + 0.3f, kBlockHeight / 2 - 0.28f, 0},
                     symbolSprite.c_str(), {0.8f, 0.8f}, {1, 1, 1, 0.9f}, kOrderBlockSymbol);
    box->m_TierSymbol = symbol->GetComponent<SpriteRenderer>();
    box->m_TierSymbol->SetEnabled(false);
    box->m_CrushEffect = crushEffect;
    return t;
}

// Items carry a BlockBox like the blocks, so the controller can keep both in one board list. They
// get no tier symbol and no crush effect here, so code that handles a BlockBox must not count on
// either being set.
Object* ItemTemplate(Scene& scene, const char* name, const char* sprite, Color glowColor) {
    Object* t = scene.CreateTemplate(name);
    t->SetLayer(kLayerBlock);  // the guide passes items: they do not change a ball's path
    auto* circle = t->AddComponent<CircleCollider2D>();
    circle->radius = kItemRadius;
    // A trigger reports the contact without a bounce, so a ball flies on through the item.
    circle->isTrigger = true;
    Object* visual = scene.CreateObject("Visual", t);
    visual->AddComponent<ShowBlock>();
    Object* glow = SpriteObject(scene, "Glow", visual, {0, 0, 0}, "glow", {4.2f, 4.2f}, glowColor,
                                kOrderItemGlow, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 0.5f));
    Object* body = SpriteObject(scene, "Body", visual, {0, 0, 0}, sprite, {2.3f, 2.3f}, {1, 1, 1, 1},
                                kOrderItem, NewMaterial(ShaderKind::Flash, BlendMode::Alpha, 0));
    auto* box = t->AddComponent<BlockBox>();
    box->m_Sprite = body->GetComponent<SpriteRenderer>();
    box->m_SpriteSfx = glow->GetComponent<SpriteRenderer>();
    return t;
}

Object* BeamTemplate(Scene& scene, const char* name, bool vertical) {
    Object* t = scene.CreateTemplate(name);
    t->AddComponent<RemoveObjectTime>()->_time = 0.1f;
    // The horizontal beam spans wall to wall, 2 * 15.3 = 30.6 units. The vertical one is 34, one
    // unit more than the field's height, so it overlaps the frame at its ends when centred on the
    // field.
    const float length = vertical ? kFieldTop + 1 : 2 * GameManager::RIGHT_WALL_POSX;
    Object* core =
        SpriteObject(scene, "Beam", t, {0, 0, 0}, "pf_beam", {length, 1.6f}, {1.0f, 0.93f, 0.7f, 1},
                     kOrderEffect, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 2));
    // The beam sprite is laid out along x in both cases; a quarter turn of the child makes it
    // vertical and leaves the template's root unrotated.
    if (vertical) core->SetLocalEulerAngles({0, 0, 90});
    return t;
}

}  // namespace

// Gives the builder the signature BuildScene calls and drops the returned controller.
void BuildPlayfield(Scene& scene, App&, SceneContext& ctx) { BuildPlayfieldScene(scene, ctx); }

// Builds the visible objects first, then the templates, and last hands them all to the controller.
// A new object needs both its creation and its assignment near the end, since the controller gets
// it only through that field.
GameManager* BuildPlayfieldScene(Scene& scene, SceneContext& ctx) {
    SetLayerMatrix();
    // Without the screens the play field is its own shown group, and a game starts at once.
    Object* group = ctx.gameEvent ? ctx.gameEvent : scene.CreateObject("GameEvent");
    // At the origin: the controller's local space is the world's, which the guide cast and the
    // camera conversions rely on.
    Object* root = scene.CreateObject("GameManager", group);
    auto* gm = root->AddComponent<GameManager>();

    // The field behind the board, the floor line, and the glowing frame.
    SpriteObject(scene, "Field", root, {0, kFieldTop / 2, 0}, "pf_field",
                 {2 * GameManager::RIGHT_WALL_POSX, kFieldTop}, {1, 1, 1, 1}, kOrderField);
    {
        Object* line = scene.CreateObject("FloorLine", root);
        auto* lr = line->AddComponent<LineRenderer>();
        lr->SetPositionCount(2);
        lr->SetPosition(0, {-GameManager::RIGHT_WALL_POSX, GameManager::kFloorLineY, 0});
        lr->SetPosition(1, {GameManager::RIGHT_WALL_POSX, GameManager::kFloorLineY, 0});
        lr->width = 0.14f;
        lr->color = {1.0f, 0.32f, 0.42f, 0.28f};
        lr->sortingOrder = kOrderFrame;
        auto m = NewMaterial(ShaderKind::Glow, BlendMode::Alpha, 1);
        m->mainTexture = "dash";
        // The texture repeats 1.2 times per world unit along the line, about 36.7 times over the
        // 30.6 units, so the dashes keep their length if the field's width changes.
        m->mainTextureScale = {2 * GameManager::RIGHT_WALL_POSX * 1.2f, 1};
        lr->SetMaterial(m);
    }

    // Centred at y = -1 and 2 high, so its upper face is exactly y = 0. The 8 extra units of width
    // reach x = +-19.3, the outer edge of the side walls, which closes the corners.
    Object* floor =
        Wall(scene, "Buttom", root, {0, -1, 0}, {2 * GameManager::RIGHT_WALL_POSX + 8, 2}, {0, 0});
    floor->AddComponent<ButtomWall>();
    // Half its height of 3 is added to the position, which puts its lower face at kFieldTop: 34.5
    // - 1.5 = 33.
    Object* top = Wall(scene, "TopWall", root, {0, kFieldTop + 1.5f, 0},
                       {2 * GameManager::RIGHT_WALL_POSX + 8, 3}, {0, 0});
    // The side walls' faces stand at x = +-15.3; their bodies reach outwards.
    Object* left = Wall(scene, "LeftWall", root, {-GameManager::RIGHT_WALL_POSX, 15, 0}, {4, 90}, {-2, 0});
    Object* right = Wall(scene, "RightWall", root, {GameManager::RIGHT_WALL_POSX, 15, 0}, {4, 90}, {2, 0});
    // Called once for each bar, so the four bars do not share a material and can be changed one by
    // one.
    auto frameMaterial = [] { return NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1); };
    const Color frameColor{1, 1, 1, 0.85f};
    SpriteRenderer* glowFloor =
        AddSprite(scene.CreateObject("Glow", floor), "pf_bar", {2 * GameManager::RIGHT_WALL_POSX, 0.5f},
                  frameColor, kOrderFrame, frameMaterial());
    // The wall's centre is at -1, so a local 1 puts the bar on the floor's face at y = 0. The top
    // bar is moved down by 1.5 for the same reason.
    floor->Find("Glow")->SetLocalPosition({0, 1, 0});
    SpriteRenderer* glowTop =
        AddSprite(scene.CreateObject("Glow", top), "pf_bar", {2 * GameManager::RIGHT_WALL_POSX, 0.5f},
                  frameColor, kOrderFrame, frameMaterial());
    top->Find("Glow")->SetLocalPosition({0, -1.5f, 0});
    auto sideGlow = [&](Object* wall) {
        Object* g = scene.CreateObject("Glow", wall);
        // Side walls are centred at y = 15 but the field at 16.5, so the bar is raised by 1.5.
        // Turned upright and 33 long, it then runs exactly from the floor to the ceiling.
        g->SetLocalPosition({0, kFieldTop / 2 - 15, 0});
        g->SetLocalEulerAngles({0, 0, 90});
        return AddSprite(g, "pf_bar", {kFieldTop, 0.5f}, frameColor, kOrderFrame, frameMaterial());
    };
    SpriteRenderer* glowLeft = sideGlow(left);
    SpriteRenderer* glowRight = sideGlow(right);

    // The launcher with its two markers, hidden until the first turn opens.
    Object* launcher = scene.CreateObject("ShortDirection", root);
    // One ball radius above the floor, where a ball touches the floor without sinking into it.
    launcher->SetLocalPosition({0, kBallRadius, 0});
    Object* point =
        SpriteObject(scene, "ShortPoint", launcher, {0, 0, 0}, "pf_launcher", {1.1f, 1.1f}, {1, 1, 1, 1},
                     kOrderLauncher, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1.4f));
    // The marker ball and its arrow are children of an empty pivot. The arrow lies 2.2 units along
    // the pivot's x axis, so turning the pivot swings the arrow around the marker.
    Object* dirPoint = scene.CreateObject("ShortDirPoint", launcher);
    SpriteObject(scene, "Ball", dirPoint, {0, 0, 0}, "pf_launcher", {1.1f, 1.1f}, {1, 1, 1, 1},
                 kOrderLauncher, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1.4f));
    SpriteObject(scene, "Arrow", dirPoint, {2.2f, 0, 0}, "pf_arrow", {1.6f, 1.6f}, {1, 1, 1, 0.9f},
                 kOrderLauncher, NewMaterial(ShaderKind::Glow, BlendMode::Additive, 1.3f));
    launcher->SetActive(false);
    // The ball count stands under the launch point and travels with it.
    if (UIManager* ui = UIManager::Instance(); ui && ui->m_BallCountLabel) {
        auto* follow = ui->m_BallCountLabel->gameObject()->AddComponent<UIFollowWorld>();
        follow->target = launcher->ref();
        // The label lives in UI space and the launcher in the world, so the follower needs the
        // camera that draws the world, not the UI camera.
        follow->worldCamera = ctx.mainCamera;
        follow->offset = {0, -40};
        follow->margin = 48;
    }

    // The guide: the contact marker, with the dashed line to it and the bounce after it.
    Object* guide =
        SpriteObject(scene, "BallGuide", root, {0, 0, 5}, "ring",
                     {2 * kBallRadius + 0.1f, 2 * kBallRadius + 0.1f}, {1, 1, 1, 0.9f}, kOrderGuide);
    guide->SetLayer(kLayerGuide);
    auto guideLine = [&](const char* name, float alpha) {
        // A child of the guide, so switching the guide on or off takes both lines with it.
        Object* o = scene.CreateObject(name, guide);
        o->SetLayer(kLayerGuide);
        auto* lr = o->AddComponent<LineRenderer>();
        // Only the number of points is fixed here; their positions are left to the controller,
        // which gets both lines below.
        lr->SetPositionCount(2);
        lr->width = 0.2f;
        lr->color = {1, 1, 1, alpha};
        lr->sortingOrder = kOrderGuide;
        auto m = NewMaterial(ShaderKind::Glow, BlendMode::Alpha, 1);
        m->mainTexture = "dash";
        lr->SetMaterial(m);
        return lr;
    };
    LineRenderer* mainLine = guideLine("GuideLine", 0.8f);
    LineRenderer* subLine = guideLine("GuideSubLine", 0.5f);
    guide->SetActive(false);

    // Templates.
    Object* crush = BreakEffectTemplate(scene);
    gm->m_BollObject = BallTemplate(scene);
    for (int tier = 0; tier < 4; ++tier) {
        gm->m_BlockObject[static_cast<size_t>(tier)] = BlockTemplate(scene, tier, crush);
    }
    gm->m_BollItemObject = ItemTemplate(scene, "BallItem", "pf_item_ball", {0.35f, 1.0f, 0.45f, 0.9f});
    gm->m_LineHAttackObject = ItemTemplate(scene, "LineHAttack", "pf_item_lineh", {1.0f, 0.8f, 0.25f, 0.9f});
    gm->m_LineVAttackObject = ItemTemplate(scene, "LineVAttack", "pf_item_linev", {1.0f, 0.8f, 0.25f, 0.9f});
    gm->m_LineHVAttackObject =
        ItemTemplate(scene, "LineHVAttack", "pf_item_linehv", {1.0f, 0.4f, 0.9f, 0.9f});
    gm->m_SfxLineHObject = BeamTemplate(scene, "SfxLineH", false);
    gm->m_SfxLineVObject = BeamTemplate(scene, "SfxLineV", true);
    for (int tier = 0; tier < 4; ++tier) {
        const std::string clip = "hit" + std::to_string(tier + 1);
        // A tier without a clip of its own, such as hit3, falls back to the shared clip "hit", so
        // the template is made either way.
        gm->m_BlockEffectSound[static_cast<size_t>(tier)] =
            SoundTemplate(scene, ("SfxHit" + std::to_string(tier + 1)).c_str(),
                          AudioSource::FindClip(clip) ? clip.c_str() : "hit", 0.6f);
    }
    gm->m_HitAddballEffectSound = SoundTemplate(scene, "SfxPickup", "pickup", 0.8f);
    gm->m_LineAttckEffectSound = SoundTemplate(scene, "SfxLine", "line", 0.7f);
    gm->m_ShotPointEffectSound = SoundTemplate(scene, "SfxTurn", "turn", 0.6f);

    for (int i = 0; i < GameManager::kBallTypeCount; ++i) {
        gm->m_BallTypeSprite[static_cast<size_t>(i)] = "ball_" + std::to_string(i);
    }
    gm->m_ShortDirectionObject = launcher;
    gm->m_ShortPointObject = point;
    gm->m_ShortDirPointObject = dirPoint;
    gm->m_BallGuideObject = guide;
    gm->m_BallGuildLine = mainLine;
    gm->m_BallGuildSubLine = subLine;
    gm->m_TopWall = top;
    gm->m_ButtomWall = floor;
    gm->m_MainCamera = ctx.mainCamera;
    // The order is left, right, top, floor; code that picks a bar by its index depends on it.
    gm->m_SfxBestSprte = {glowLeft, glowRight, glowTop, glowFloor};

    // The camera fit measures the play field in a UI space 720 units wide. Until the screens give
    // their node, the play field authors one: a UI node scaled so its parent's units are that space.
    gm->m_TransGameViewCheck = ctx.gameViewCheck;
    // The height check keeps the division below from dividing by zero. Without a UI root or a
    // screen height the field stays null.
    if (!gm->m_TransGameViewCheck && ctx.uiRoot && Screen::height() > 0) {
        const float uiWidth =
            1280.0f * static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
        Object* space = scene.CreateObject("GameViewSpace", ctx.uiRoot);
        space->SetLayer(kLayerUI);
        // On a 1080 by 2400 screen the UI is 1280 * 1080 / 2400 = 576 units wide, so the scale is
        // 0.8 and 720 units in this space span the whole width. At 1080 by 1920 the scale is 1.
        space->SetLocalScale({uiWidth / 720.0f, uiWidth / 720.0f, 1});
        Object* check = scene.CreateObject("GameViewCheck", space);
        check->SetLayer(kLayerUI);
        gm->m_TransGameViewCheck = check;
    }
    return gm;
}

// Clears the board, fills it, resets the balls and then sets the turn's state by hand as if every
// ball had been fired. The order matters: the shot count is read from the ball list after the
// reset.
void MakeWorstCaseBoard(GameManager& gm, int balls) {
    gm.RemoveAllItem();
    gm.m_fBlockMove = 0;
    constexpr int kStrong = 30000;
    for (int row = 1; row <= 9; ++row) {
        // The gap moves two columns with each row and wraps at the last column, so the gaps do not
        // line up in one open shaft.
        const int gap = (row * 2) % GameManager::kColumns;
        for (int column = 0; column < GameManager::kColumns; ++column) {
            const Vector3 at{GameManager::ColumnX(column), GameManager::RowY(row), 0};
            Object* templ = nullptr;
            const char* name = "Block";
            if (column != gap) {
                // Tiers run diagonally: row 1 starts with tiers 1, 2, 3, 0 and row 2 with 2, 3, 0,
                // 1. Neighbours in a row or a column thus differ, and a ball that passes one block
                // meets one it bounces off next.
                templ = gm.m_BlockObject[static_cast<size_t>((row + column) % 4)];
            } else if (row % 3 == 0) {
                templ = row == 3 ? gm.m_LineHAttackObject
                                 : (row == 6 ? gm.m_LineVAttackObject : gm.m_LineHVAttackObject);
                name = row == 3 ? "LineHAttack" : (row == 6 ? "LineVAttack" : "LineHVAttack");
            }
            // Gaps in rows other than 3, 6 and 9 have no template and stay empty.
            if (!templ) continue;
            Object* o = FN::CreateGameObject(gm.gameObject(), templ, at, {0, 0, 0}, {1, 1, 1}, false);
            o->SetName(name);
            o->SetActive(true);
            BlockBox* box = o->GetComponent<BlockBox>();
            // Blocks get their strength and gap objects are set up as items; both then take their
            // position and join the same board list.
            if (column != gap) {
                box->InitBlock(kStrong);
            } else {
                box->SetBollItem();
            }
            box->SetPos(at);
            gm.AddBoardObject(o);
        }
    }
    gm.m_TotalBollCout = balls;
    gm.ResetBallPos();
    for (const auto& entry : gm.m_ObjectList) {
        if (entry.Get()) entry.box->ChangeBlock();
    }
    // The whole volley in the air at once, in a fan from the launch point.
    gm.m_ShotMode = true;
    gm.m_BollShot = false;
    // Taken from the list and not from the requested number, so the count agrees with the balls
    // that exist.
    gm.m_ShotBallCnt = static_cast<int>(gm.m_BallObjectList.size());
    gm.m_ReturnBallCnt = 0;
    const int n = static_cast<int>(gm.m_BallObjectList.size());
    for (int i = 0; i < n; ++i) {
        UnitCollision* ball = gm.m_BallObjectList[static_cast<size_t>(i)].Get();
        if (!ball) continue;
        // Spreads the balls evenly from 15 to 165 degrees: three balls get 15, 90 and 165. The
        // lower bound of 1 avoids a division by zero for a single ball, which then leaves at 15
        // degrees.
        const float angle =
            (15.0f + 150.0f * static_cast<float>(i) / static_cast<float>(std::max(1, n - 1))) * kDegToRad;
        ball->gameObject()->SetActive(true);
        ball->SetVelocity(
            {std::cos(angle) * GameManager::kBallSpeed, std::sin(angle) * GameManager::kBallSpeed, 0});
    }
}

// Meant to be called again and again while the volley runs. A kinematic body is the sign of a
// landed ball; balls still in flight are skipped and keep their course.
void KeepWorstCaseInFlight(GameManager& gm, uint32_t& seed) {
    for (const auto& entry : gm.m_BallObjectList) {
        UnitCollision* ball = entry.Get();
        if (!ball || !ball->ri || !ball->ri->isKinematic) continue;
        // A landed ball: fired again from the launch point; the turn stays open.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, and dividing by 2^24 gives a part from 0 to just
        // under 1. A part of 0.5 gives 90 degrees, and the whole range is 20 to about 160, away
        // from near-horizontal shots.
        const float angle = (20.0f + 140.0f * static_cast<float>(seed >> 8) / 16777216.0f) * kDegToRad;
        ball->gameObject()->SetActive(true);
        ball->SetVelocity(
            {std::cos(angle) * GameManager::kBallSpeed, std::sin(angle) * GameManager::kBallSpeed, 0});
        // The ball no longer counts as returned, so the count cannot build up to the full volley.
        // The check keeps it from going below zero.
        if (gm.m_ReturnBallCnt > 0) --gm.m_ReturnBallCnt;
    }
}

}  // namespace velk

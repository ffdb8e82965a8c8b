// The ball: contact routing by name, the speed rule, the landing and the glide home.
#include "playfield/UnitCollision.h"

#include "frontend/UIManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Layers.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"

namespace velk {

// Carries a ball from launch to rest. SetVelocity hands the body to physics and remembers the
// launch speed, which block and side wall contacts restore. The floor ends the flight in Land,
// which asks the GameManager for a resting place and starts a glide that Update plays out. A
// non-zero m_MoveTime means a glide is running. Awake has to run first, since m_Trans is used
// unchecked, while ri may stay null.
void UnitCollision::ResetStatics() {
    m_BallType = 0;
    m_BallDamage = 1;
    m_DamageUpMode = false;
}

int UnitCollision::PhaseLayer(int phase) { return phase >= 0 && phase < 4 ? kLayerBoll1 + phase : -1; }

Vector2 UnitCollision::RestoreSpeed(Vector2 v, float speed) {
    const float length = v.Length();
    // Written as a negation so that a NaN length is returned unchanged too, not only zero. (3, 4)
    // at speed 10 becomes (6, 8).
    if (!(length > 0)) return v;
    return v * (speed / length);
}

Vector2 UnitCollision::WallVelocity(Vector2 v, float speed) {
    // A nearly level ball could bounce between the side walls for very long; an exactly level one
    // is sent downwards. (30, 2) at speed 30 first becomes (30, 7), length about 30.8, and is then
    // scaled to about (29.2, 6.8), so the result may end slightly under the minimum.
    if (v.y > -kMinWallVerticalSpeed && v.y < kMinWallVerticalSpeed) {
        v.y = v.y > 0 ? kMinWallVerticalSpeed : -kMinWallVerticalSpeed;
    }
    return RestoreSpeed(v, speed);
}

void UnitCollision::Awake() {
    ri = gameObject()->GetComponent<Rigidbody2D>();
    m_Trans = gameObject();
    m_Sprite = gameObject()->GetComponent<SpriteRenderer>();
}

void UnitCollision::Start() {
    // Once per ball object: a ball handed out again by the pool keeps its colour.
    const float hue = Random::RangeFloat(0.0f, 1.0f);
    const float saturation = Random::RangeFloat(0.5f, 0.7f);
    const Vector3 rgb = FN::HSLToRGB({hue, saturation, 0.5f});
    m_BaseColor = {rgb.x, rgb.y, rgb.z, 1};
    if (m_Sprite) m_Sprite->color = m_BaseColor;
    if (m_BallMesh) {
        // A copy for this ball alone: tinting the shared material would recolour whatever else
        // uses it.
        m_matBall =
            std::make_shared<Material>(m_BallMesh->sharedMaterial ? *m_BallMesh->sharedMaterial : Material{});
        m_matBall->SetColor("_Color", m_BaseColor);
        m_BallMesh->SetMaterial(m_matBall);
    }
    if (mTrail) {
        m_matTrail =
            std::make_shared<Material>(mTrail->sharedMaterial ? *mTrail->sharedMaterial : Material{});
        m_matTrail->SetColor("_Color", m_BaseColor);
        mTrail->SetMaterial(m_matTrail);
    }
}

void UnitCollision::SetVelocity(Vector3 velocity) {
    if (m_Sprite) m_Sprite->color = m_DamageUpMode ? Color{1, 1, 1, 1} : m_BaseColor;
    if (ri) {
        ri->SetVelocity({velocity.x, velocity.y});
        ri->SetKinematic(false);
        m_velocity = velocity.Length();
    }
    // A launch during the glide starts from the glide's goal; clearing m_MoveTime stops Update
    // from dragging the ball back or switching it off in flight.
    if (m_MoveTime != 0) {
        m_Trans->SetLocalPosition(m_DestPos);
        m_MoveTime = 0;
    }
    m_IsBump = false;
}

void UnitCollision::SetBallColor() {
    const int layer = PhaseLayer(m_BallType);
    // Set before ApplyTierSymbol, which reads the layer back; a phase out of range keeps the old
    // layer.
    if (layer >= 0) gameObject()->SetLayer(layer);
    ApplyTierSymbol();
}

void UnitCollision::ApplyTierSymbol() {
    if (!m_TierSymbol) return;
    // The layer, not the phase: the phase moves on before the next volley takes its colour.
    const int tier = gameObject()->layer() - kLayerBoll1;
    const bool shown = GameManager::m_OptionColourAid && tier >= 0 && tier < 4;
    m_TierSymbol->SetEnabled(shown);
    if (shown) m_TierSymbol->sprite = m_TierSymbolSprites[static_cast<size_t>(tier)];
}

void UnitCollision::MoveBall(Vector3 pos) {
    m_MoveTime = Time::time();
    m_SrcPos = m_Trans->localPosition();
    m_DestPos = pos;
    if (ri) {
        // Only the glide moves it now: a kinematic body would go on at any speed it still had.
        ri->SetVelocity({0, 0});
        ri->SetKinematic(true);
    }
}

void UnitCollision::SetPos(Vector3 pos) {
    if (ri) ri->SetKinematic(true);
    m_SrcPos = m_DestPos = pos;
    // Drops a running glide, so the ball stays here, kinematic, until SetVelocity releases it.
    m_MoveTime = 0;
    m_Trans->SetLocalPosition(pos);
}

void UnitCollision::FixedUpdate() { m_oldPos = m_Trans->localPosition(); }

void UnitCollision::Update() {
    if (m_MoveTime == 0) return;
    // The glide takes a tenth of a second: after 0.05 s a is 0.5, halfway; after 0.12 s the 1.2 is
    // cut to 1 so the ball cannot overshoot.
    float a = (Time::time() - m_MoveTime) * 10;
    if (a > 1) {
        m_MoveTime = 0;
        // Balls other than the first vanish on arrival.
        if (!m_FirstBall) gameObject()->SetActive(false);
        a = 1;
    }
    m_Trans->SetLocalPosition(m_SrcPos + (m_DestPos - m_SrcPos) * a);
}

void UnitCollision::Land(float landingY) {
    if (ri) ri->SetVelocity({0, 0});
    // The x is the one noted by the last FixedUpdate, not where the contact left the ball.
    const Vector3 landing{m_oldPos.x, landingY, m_oldPos.z};
    m_Trans->SetLocalPosition(landing);
    bool first = false;
    // Used when there is no GameManager: the ball then glides to its own landing point.
    Vector3 home{landing.x, landing.y, 0};
    if (GameManager* gm = GameManager::Instance()) home = gm->ReturnBoll(landing, m_IsBump, first);
    m_IsBump = false;
    m_FirstBall = first;
    MoveBall(home);
}

void UnitCollision::OnCollisionEnter(Object* other) {
    // A ball that has landed (gliding home, no longer moved by physics) takes no further contacts:
    // a side wall met in the same step as the floor would give it a speed that carries it off the
    // field, and the volley would never end.
    if (ri && ri->isKinematic) return;
    const std::string& name = other->name();
    GameManager* gm = GameManager::Instance();
    if (name == "Block") {
        if (gm) gm->CrushBlock(other);
        m_IsBump = true;
        if (ri) ri->SetVelocity(RestoreSpeed(ri->velocity(), m_velocity));
    } else if (name == "LeftWall" || name == "RightWall") {
        if (ri) ri->SetVelocity(WallVelocity(ri->velocity(), m_velocity));
    } else if (name == "Buttom") {
        Land(GameManager::m_BallSize);
    }
}

void UnitCollision::OnTriggerEnter(Object* other) {
    if (!ri) return;
    const std::string& name = other->name();
    GameManager* gm = GameManager::Instance();
    // Items and line attacks are flown through with the velocity untouched; m_IsBump notes the
    // contact for Land to pass to ReturnBoll.
    if (name == "BallItem" || name == "PointItem") {
        if (gm) {
            if (name == "BallItem") {
                gm->AddBallItem(other);
            } else {
                gm->AddPoint(other);
            }
        }
        if (UIManager* ui = UIManager::Instance()) ui->AddPointEffectLabel(m_Trans->position(), 1);
        m_IsBump = true;
    } else if (name == "LineHAttack") {
        if (gm) gm->LineAttack(other, 0);
        m_IsBump = true;
    } else if (name == "LineVAttack") {
        if (gm) gm->LineAttack(other, 1);
        m_IsBump = true;
    } else if (name == "LineHVAttack") {
        if (gm) {
            gm->LineAttack(other, 0);
            gm->LineAttack(other, 1);
        }
        m_IsBump = true;
    } else if (name == "Buttom") {
        Land(kTriggerFloorLandingY);
    }
}

void UnitCollision::OnCopied(const CopyMap& map) {
    // Only the pointers set from outside are mapped, so that a copied ball drives its own parts;
    // Awake looks up ri, m_Trans and m_Sprite itself.
    m_BallMesh = map.MapComponent(m_BallMesh);
    m_TierSymbol = map.MapComponent(m_TierSymbol);
    mTrail = map.MapComponent(mTrail);
}

void UnitCollision::WriteState(StateWriter& out) const {
    out.Field("m_BallType", m_BallType);
    out.Field("m_BallDamage", m_BallDamage);
    out.Field("m_DamageUpMode", m_DamageUpMode);
}

}  // namespace velk

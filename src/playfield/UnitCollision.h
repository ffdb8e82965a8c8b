// One ball: launched by the controller, it routes every contact by the other object's name, keeps
// its speed at blocks and walls, lands on the floor and glides back to the launch point.
#pragma once

#include <array>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"

namespace velk {

class Object;
class Rigidbody2D;
class SpriteRenderer;
class TrailRenderer;

class UnitCollision : public Behaviour<UnitCollision> {
  public:
    // Shared by every ball.
    static inline int m_BallType = 0;           // the colour phase 0..3: picks the balls' layer
    static inline int m_BallDamage = 1;         // hit points a block loses per contact
    static inline bool m_DamageUpMode = false;  // the damage play item is in use: balls fly white
    static void ResetStatics();

    // Walls flatter than this vertical speed are straightened to it.
    static constexpr float kMinWallVerticalSpeed = 7.0f;
    // Landing height of the trigger route of the floor (a floor that is a trigger).
    static constexpr float kTriggerFloorLandingY = 10.0f;

    Rigidbody2D* ri = nullptr;
    Object* m_Trans = nullptr;
    SpriteRenderer* m_Sprite = nullptr;
    SpriteRenderer* m_BallMesh = nullptr;  // the glow body (set in the scene)
    // The symbol of the tier the ball passes through, shown with the colour aid; its sprite is the
    // tier's name in m_TierSymbolSprites.
    SpriteRenderer* m_TierSymbol = nullptr;
    std::array<std::string, 4> m_TierSymbolSprites;
    TrailRenderer* mTrail = nullptr;       // set in the scene
    MaterialPtr m_matBall;
    MaterialPtr m_matTrail;
    Color m_BaseColor{1, 1, 1, 1};
    float m_velocity = 0;
    Vector3 m_oldPos{0, 0, 0};
    float m_MoveTime = 0;
    Vector3 m_SrcPos{0, 0, 0};
    Vector3 m_DestPos{0, 0, 0};
    bool m_IsBump = false;
    bool m_FirstBall = false;

    void SetVelocity(Vector3 velocity);
    void SetBallColor();
    void ApplyTierSymbol();
    void MoveBall(Vector3 pos);
    bool Isbump() const { return m_IsBump; }
    void SetPos(Vector3 pos);
    void SetFirstBall(bool _check) { m_FirstBall = _check; }

    // The layer of a colour phase, or -1 for a value outside 0..3.
    static int PhaseLayer(int phase);
    // The straightened and speed-restored velocity after a side wall.
    static Vector2 WallVelocity(Vector2 v, float speed);
    // `v` scaled to `speed`, keeping its direction (zero stays zero).
    static Vector2 RestoreSpeed(Vector2 v, float speed);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnCollisionEnter(Object* other) override;
    void OnTriggerEnter(Object* other) override;
    void OnCopied(const CopyMap& map) override;
    const char* StateName() const override { return "UnitCollision"; }
    void WriteState(StateWriter& out) const override;

  private:
    void Land(float landingY);
};

}  // namespace velk

// The ball shop: eleven balls in a snapping scroll view, bought with gold, played with at once,
// and the line and plus bonuses that the owned balls add to every game.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Color.h"

namespace velk {

class Object;
class UILabel;
class UISprite;
class UIScrollView;

class BallListShopManager : public Behaviour<BallListShopManager> {
  public:
    static BallListShopManager* Instance() { return _Instance; }
    static void ResetStatics();

    static constexpr int kAddGoldAmount = 1000;
    static constexpr float kColorInterval = 0.5f;  // game time between the centred ball's colours
    static inline const Color kPriceShortColor{1.0f, 0.27f, 0.27f, 1};
    static inline const Color kPriceColor{1, 1, 1, 1};

    // The prices the shop ships with, by ball type: ball 0 is owned from the start.
    static std::vector<int> DefaultPrices();

    // --- Scene fields, in the design's order ---
    std::vector<int> m_BallPriceList;
    std::vector<UILabel*> m_BallPriceListLabel;
    std::vector<UISprite*> m_BallSprite;  // the scroll view's items, named "0" to "10"
    Object* m_BallBuyButton = nullptr;
    Object* m_BallPlayButton = nullptr;
    UILabel* m_MyGoldLabel = nullptr;
    UILabel* m_MyGoldShopLabel = nullptr;
    std::string m_strCenter;  // nothing centred yet
    UISprite* m_CenterSprite = nullptr;
    float m_CenterSpriteUpdateTime = 0;
    UIScrollView* m_CenteronChild = nullptr;
    bool m_SelectBall = false;  // the first centring on the record's chosen ball has happened
    UILabel* m_LineBlockRateLabel = nullptr;
    UILabel* m_PlusBlockRateLabel = nullptr;

    void RebuildUI();
    void BuyBall();
    void GameStart();
    void AddGold();

    // Whether the record owns ball type `type` (bit `type` of m_BallData).
    static bool Owned(int type);
    // The ball type the first centring goes to: the record's chosen ball, or 0 (logged once) when
    // the record holds a value that names no ball of the shop.
    int FirstCentringBall();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;
    bool CallHandler(std::string_view handler, const std::string& arg) override;
    // In the dump once the controller exists (its screen was shown once).
    const char* StateName() const override { return _Instance == this ? "BallListShopManager" : nullptr; }
    void WriteState(StateWriter& out) const override;

  private:
    // The centred ball type from m_strCenter, or -1 (logged) when nothing or no ball is centred.
    int CenteredBall(const char* handler) const;
    void ShowBuyButton(bool buy);
    // Makes `type` the ball for play: the play field's sprite (when it exists) and m_SelectBallType.
    static void ApplyBall(int type);

    bool m_loggedBadChoice = false;
    static inline BallListShopManager* _Instance = nullptr;
};

}  // namespace velk

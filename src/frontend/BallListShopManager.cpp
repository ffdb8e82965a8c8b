// The ball shop. The bonuses it shows come from the play field's own ball table, so what the shop
// promises is what row generation applies.
#include "frontend/BallListShopManager.h"

#include <climits>

#include "frontend/NumberText.h"
#include "frontend/UIManager.h"
#include "frontend/UIText.h"
#include "persistence/SaveDataManager.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISprite.h"
#include "gamecore/FN.h"
#include "playfield/GameManager.h"

namespace velk {

// Clears only the pointer; the object it named is not destroyed.
void BallListShopManager::ResetStatics() { _Instance = nullptr; }

std::vector<int> BallListShopManager::DefaultPrices() {
    // A game pays one gold per block broken, a few hundred in a good game, and an advertisement
    // 1,000: the first balls come after a game or two, the last after a long climb.
    return {0, 300, 500, 800, 1200, 1800, 2500, 3500, 5000, 7000, 10000};
}

// The record holds one bit per ball. With m_BallData = 9 (binary 1001) balls 0 and 3 are owned.
// The range check keeps the shift valid and leaves the sign bit out.
bool BallListShopManager::Owned(int type) {
    return type >= 0 && type < 31 && ((Record().m_BallData >> type) & 1) != 0;
}

// The static choice is set even when there is no play field, so it is not lost; a running one also
// gets the new sprite at once.
void BallListShopManager::ApplyBall(int type) {
    if (GameManager* gm = GameManager::Instance()) gm->SetBallSprite(type);
    GameManager::m_SelectBallType = type;
}

int BallListShopManager::FirstCentringBall() {
    const int chosen = Record().m_SelectBall;
    if (chosen >= 0 && static_cast<size_t>(chosen) < m_BallSprite.size()) return chosen;
    // A damaged or foreign record: centring on a ball that does not exist would pin the view.
    if (!m_loggedBadChoice) {
        // Update asks for this ball in every frame until the view has settled, so the warning is
        // given only once.
        m_loggedBadChoice = true;
        LogWarning("BallListShopManager: the record's chosen ball " + FormatInt(chosen) +
                   " is not one of the " + FormatInt(static_cast<int64_t>(m_BallSprite.size())) +
                   " balls; the shop starts on ball 0");
    }
    return 0;
}

// Reads the name Update last stored. The number is checked against both the sprites and the
// prices, so a caller may index either list with any result but -1.
int BallListShopManager::CenteredBall(const char* handler) const {
    std::optional<int32_t> b = ParseDecimalInt(m_strCenter);
    if (!b || *b < 0 || static_cast<size_t>(*b) >= m_BallSprite.size() ||
        static_cast<size_t>(*b) >= m_BallPriceList.size()) {
        LogWarning(std::string("BallListShopManager.") + handler + ": no ball is centred (\"" + m_strCenter +
                   "\"); nothing done");
        return -1;
    }
    return *b;
}

void BallListShopManager::ShowBuyButton(bool buy) {
    Show(m_BallBuyButton, buy);
    Show(m_BallPlayButton, !buy);
}

// --- Engine call-ins ---

void BallListShopManager::Awake() { _Instance = this; }

void BallListShopManager::OnEnable() { RebuildUI(); }

// The price texts are written once here; RebuildUI only shows, hides and colours them. The loop
// stops at the shorter list.
void BallListShopManager::Start() {
    for (size_t i = 0; i < m_BallPriceListLabel.size() && i < m_BallPriceList.size(); ++i) {
        SetText(m_BallPriceListLabel[i], FormatGrouped(m_BallPriceList[i]));
    }
    RebuildUI();
}

void BallListShopManager::OnDestroy() {
    // Another shop may have registered since, and its pointer must survive this one's end.
    if (_Instance == this) _Instance = nullptr;
}

// The copied pointers still name the original's widgets, so each is exchanged for its counterpart
// in the copy. Without this the copy would drive the original's labels and buttons.
void BallListShopManager::OnCopied(const CopyMap& map) {
    for (UILabel*& l : m_BallPriceListLabel) l = map.MapComponent(l);
    for (UISprite*& s : m_BallSprite) s = map.MapComponent(s);
    m_BallBuyButton = map.Map(m_BallBuyButton);
    m_BallPlayButton = map.Map(m_BallPlayButton);
    m_MyGoldLabel = map.MapComponent(m_MyGoldLabel);
    m_MyGoldShopLabel = map.MapComponent(m_MyGoldShopLabel);
    m_CenterSprite = map.MapComponent(m_CenterSprite);
    m_CenteronChild = map.MapComponent(m_CenteronChild);
    m_LineBlockRateLabel = map.MapComponent(m_LineBlockRateLabel);
    m_PlusBlockRateLabel = map.MapComponent(m_PlusBlockRateLabel);
}

// Runs in two phases. Until m_SelectBall is set the view is steered to the record's ball; after
// that, whichever ball the player centres counts as the choice.
void BallListShopManager::Update() {
    if (!m_CenteronChild) return;
    if (!m_SelectBall) {
        const int wanted = FirstCentringBall();
        if (UISprite* item = m_BallSprite[static_cast<size_t>(wanted)])
            m_CenteronChild->CenterOn(item->gameObject());
    }
    Object* centred = m_CenteronChild->centeredObject();
    // Items are named by their ball's number. Comparing names limits the work below to frames in
    // which the centre changes.
    if (centred && centred->name() != m_strCenter) {
        // Stored before it is checked, so a bad name is reported once and not in every frame it
        // stays centred.
        m_strCenter = centred->name();
        std::optional<int32_t> parsed = ParseDecimalInt(m_strCenter);
        if (!parsed || *parsed < 0 || static_cast<size_t>(*parsed) >= m_BallSprite.size()) {
            LogWarning("BallListShopManager: the centred item \"" + m_strCenter +
                       "\" is not a ball of the shop");
            return;
        }
        const int b = *parsed;
        m_CenterSprite = m_BallSprite[static_cast<size_t>(b)];
        if (!m_SelectBall) {
            // Still on the way to the chosen ball: what is passed is not selected.
            if (b != FirstCentringBall()) return;
            // The view has arrived. From here on the steering above stops, or the player could not
            // scroll away.
            m_SelectBall = true;
        }
        // A ball that is not owned only brings up the buy button; the one applied before stays in
        // use and in the record.
        if (Owned(b)) {
            ShowBuyButton(false);
            ApplyBall(b);
            Record().m_SelectBall = b;  // kept with the record's next save
        } else {
            ShowBuyButton(true);
        }
        // Makes the first colour change due. The test below is strict, so it happens in a later
        // frame, once the time has moved on.
        m_CenterSpriteUpdateTime = Time::time();
    }
    if (m_CenterSprite && m_CenterSpriteUpdateTime < Time::time()) {
        m_CenterSpriteUpdateTime = Time::time() + kColorInterval;
        // Only the hue is random: full saturation at half lightness always gives a vivid colour,
        // never grey, black or white.
        const float hue = Random::RangeFloat(0, 1);
        const Vector3 rgb = FN::HSLToRGB({hue, 1, 0.5f});
        m_CenterSprite->color = {rgb.x, rgb.y, rgb.z, 1};
    }
}

// --- Operations ---

void BallListShopManager::RebuildUI() {
    const int gold = Record().m_Gold;
    SetText(m_MyGoldLabel, FormatGrouped(gold));
    SetText(m_MyGoldShopLabel, FormatGrouped(gold));
    int line = 0;
    int plus = 0;
    for (size_t i = 0; i < m_BallSprite.size(); ++i) {
        const int type = static_cast<int>(i);
        UILabel* price = i < m_BallPriceListLabel.size() ? m_BallPriceListLabel[i] : nullptr;
        if (Owned(type)) {
            if (price) Show(price->gameObject(), false);
            // Passing a mask with this ball's bit alone gives its own share, so the totals are
            // sums over the owned balls.
            line += GameManager::LineRateOfOwned(1 << type);
            plus += GameManager::PlusRateOfOwned(1 << type);
        } else if (price) {
            Show(price->gameObject(), true);
            // A ball without a price counts as too dear, and the check comes first so that the
            // price list is not read past its end.
            const bool short_ = i >= m_BallPriceList.size() || gold < m_BallPriceList[i];
            price->color = short_ ? kPriceShortColor : kPriceColor;
        }
    }
    SetText(m_LineBlockRateLabel, FormatText("+{0}", FormatInt(line)));
    SetText(m_PlusBlockRateLabel, FormatText("+{0}", FormatInt(plus)));
}

// Nothing is charged unless a valid ball is centred, it is not yet owned and the gold suffices.
// With the default prices, ball 2 costs 500: 450 gold opens the gold shop and changes nothing,
// while 650 buys it and leaves 150.
void BallListShopManager::BuyBall() {
    const int b = CenteredBall("BuyBall");
    if (b < 0) return;
    if (Owned(b)) {
        // Already owned (the button is hidden then, but a handler must not charge twice).
        LogWarning("BallListShopManager.BuyBall: ball " + FormatInt(b) + " is already owned; no gold taken");
    } else {
        const int price = m_BallPriceList[static_cast<size_t>(b)];
        if (Record().m_Gold < price) {
            if (UIManager* ui = UIManager::Instance()) ui->ShowGoldShop();
            return;
        }
        // Ball and payment are both entered before the one save, so no record is saved with only
        // half of the purchase.
        Record().m_BallData |= 1 << b;
        Record().m_Gold -= price;
        SaveRecord();
    }
    // Also reached for a ball already owned, which puts right a buy button that was still showing.
    ShowBuyButton(false);
    ApplyBall(b);
    RebuildUI();
}

// Without a valid centred ball no game starts. If the centred ball is not owned, the game starts
// all the same with the ball applied before.
void BallListShopManager::GameStart() {
    const int b = CenteredBall("GameStart");
    if (b < 0) return;
    if (Owned(b)) {
        ShowBuyButton(false);
        ApplyBall(b);
    } else {
        ShowBuyButton(true);
    }
    if (UIManager* ui = UIManager::Instance()) ui->GameStart();
}

void BallListShopManager::AddGold() {
    int& gold = Record().m_Gold;
    // Compared before adding, because a signed overflow is undefined; near the limit the gold
    // stops at INT_MAX.
    gold = gold > INT_MAX - kAddGoldAmount ? INT_MAX : gold + kAddGoldAmount;
    SaveRecord();
    RebuildUI();
}

// Maps a handler's name to its operation. The argument is ignored, and false tells the caller that
// the name is not known here.
bool BallListShopManager::CallHandler(std::string_view handler, const std::string&) {
    if (handler == "BuyBall") {
        BuyBall();
    } else if (handler == "GameStart") {
        GameStart();
    } else if (handler == "AddGold") {
        AddGold();
    } else if (handler == "RebuildUI") {
        RebuildUI();
    } else {
        return false;
    }
    return true;
}

void BallListShopManager::WriteState(StateWriter& out) const {
    out.Field("m_BallPriceList", std::span<const int>(m_BallPriceList));
    ArrayWriter prices = out.Array("m_BallPriceListLabel");
    for (const UILabel* label : m_BallPriceListLabel) WriteLabel(prices, label);
    // A button that is not set is reported as hidden.
    out.Field("m_BallBuyButton", m_BallBuyButton && m_BallBuyButton->activeSelf());
    out.Field("m_BallPlayButton", m_BallPlayButton && m_BallPlayButton->activeSelf());
    WriteLabel(out, "m_MyGoldLabel", m_MyGoldLabel);
    WriteLabel(out, "m_MyGoldShopLabel", m_MyGoldShopLabel);
    out.Field("m_strCenter", m_strCenter);
    out.Field("m_CenterSpriteUpdateTime", m_CenterSpriteUpdateTime);
    out.Field("m_SelectBall", m_SelectBall);
    WriteLabel(out, "m_LineBlockRateLabel", m_LineBlockRateLabel);
    WriteLabel(out, "m_PlusBlockRateLabel", m_PlusBlockRateLabel);
}

}  // namespace velk

// The leaderboard overlay: a fixed set of row widgets filled from the ranked list, so scrolling
// moves the window over the list and nothing draws outside the card.
#include "platform/services/gameservice/LeaderboardPanel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/Screen.h"
#include "platform/services/SystemText.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/PanelTheme.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

constexpr int kDepth = UISystem::OverlayDepth::kLeaderboard;
constexpr float kRowHeight = 90;

// A name longer than its column ends in an ellipsis, cut between characters.
std::string Shortened(const std::string& name, size_t maxChars) {
    size_t chars = 0, i = 0;
    while (i < name.size()) {
        size_t len = 1;
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        if (chars == maxChars) return name.substr(0, i) + "\u2026";
        i += len;
        ++chars;
    }
    return name;
}

float CardWidth() {
    const int h = velk::Screen::height();
    const float w = h > 0 ? 1280.0f * static_cast<float>(velk::Screen::width()) / static_cast<float>(h) : 720.0f;
    const PanelTheme& t = PanelTheme::Current();
    return std::min(w - t.margin, t.maxCardWidth);
}

// Every text of the panel speaks the system's language.
void SpeakSystemLanguage(Object* root) {
    std::vector<UILabel*> labels;
    root->GetComponentsInChildren(labels, true);
    const LanguageHint hint = SystemLanguageHint(CurrentSystemLanguage());
    for (UILabel* l : labels) {
        l->language = hint;
        l->shrinkToFit = true;  // the longest language still fits its box
    }
}

}  // namespace

std::string GroupedNumber(long long value) {
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

LeaderboardPanel* LeaderboardPanel::Build(Scene& scene, Object* overlayRoot) {
    const UIBuilder ui(scene);
    Object* root = ui.Group(kObjectName, overlayRoot, {0, 0, 0});
    root->SetActive(false);
    auto* panel = root->AddComponent<LeaderboardPanel>();
    root->AddComponent<UIBackHandler>()->onBack = [ref = root->ref()] {
        if (Object* o = ref.Get()) {
            if (auto* p = o->GetComponent<LeaderboardPanel>()) p->Close();
        }
    };
    const PanelTheme& t = PanelTheme::Current();
    const Color kText = t.text, kSubText = t.subText, kMark = t.accent;
    ui.Sprite("Backdrop", root, {0, 0, 0}, "white", {6000, 6000},
              {.color = t.backdrop, .depth = kDepth, .raycastTarget = true});

    // Every text of the panel draws over its card, rows and buttons.
    const LabelStyle subText{.color = kSubText, .depth = kDepth + 3, .shrinkToFit = true};
    const float w = CardWidth();
    const float h = 1060;
    Object* card = ui.Sprite("Card", root, {0, -30, 0}, t.cardSprite, {w, h},
                             {.color = t.cardColor, .depth = kDepth + 1, .sliceBorder = t.cardSlice})
                       ->gameObject();
    ui.Label("Title", card, {0, h / 2 - 64, 0}, "", 44, {w - 180, 60},
             {.color = kText, .depth = kDepth + 3, .shrinkToFit = true});
    ui.Label("Subtitle", card, {0, h / 2 - 114, 0}, "", 24, {w - 120, 32}, subText);

    BuildThemedCloseButton(ui, card, {w / 2 - 56, h / 2 - 60, 0}, 72, kDepth + 2, "LeaderboardClose");

    const float listH = kRowHeight * kVisibleRows;
    const float listTop = h / 2 - 150;
    Object* list = ui.Sprite("List", card, {0, listTop - listH / 2, 0}, t.buttonSprite, {w - 48, listH},
                             {.color = {1, 1, 1, 0.04f}, .depth = kDepth + 1, .sliceBorder = t.buttonSlice})
                       ->gameObject();
    for (int i = 0; i < kVisibleRows; ++i) {
        Object* row = ui.Group("Row" + std::to_string(i), list, {0, listH / 2 - kRowHeight * (i + 0.5f), 0});
        ui.Sprite("Mark", row, {0, 0, 0}, t.buttonSprite, {w - 60, kRowHeight - 12},
                  {.color = {kMark.r, kMark.g, kMark.b, 0.22f}, .depth = kDepth + 2, .sliceBorder = t.buttonSlice});
        ui.Label(
            "Rank", row, {-w / 2 + 72, 0, 0}, "", 32, {80, 44},
            {.color = kSubText, .depth = kDepth + 3, .alignment = TextAlign::Right, .shrinkToFit = true});
        ui.Label("Name", row, {-w / 2 + 130 + (w - 444) / 2, 0, 0}, "", 32, {w - 444, 44},
                 {.color = kText, .depth = kDepth + 3, .alignment = TextAlign::Left, .shrinkToFit = true});
        // Between the name and the score: the score was verified by playing its replay.
        const Vector3 markAt{w / 2 - 290, 0, 0};
        if (!t.verifiedIcon.empty()) {
            ui.Sprite("Verified", row, markAt, t.verifiedIcon, {36, 36}, {.color = t.verified, .depth = kDepth + 3});
        } else {
            ui.Label("Verified", row, markAt, "\u2713", 32, {40, 44}, {.color = t.verified, .depth = kDepth + 3});
        }
        ui.Label("Score", row, {w / 2 - 40 - 110, 0, 0}, "", 32, {220, 44},
                 {.color = kText, .depth = kDepth + 3, .alignment = TextAlign::Right, .shrinkToFit = true});
    }
    ui.Label("Message", card, {0, listTop - listH / 2, 0}, "", 32, {w - 100, 260},
             {.color = kSubText, .depth = kDepth + 3, .wrap = true, .shrinkToFit = true});
    ui.Label("Count", card, {0, -h / 2 + 112, 0}, "", 24, {w - 100, 32}, subText);
    auto arrow = [&](const char* name, float x, const char* glyph, const char* handler) {
        Object* b = ui.Button(name, card, {x, -h / 2 + 56, 0}, t.buttonSprite, {150, 76},
                              {.color = t.secondary, .depth = kDepth + 2, .sliceBorder = t.buttonSlice}, handler)
                        ->gameObject();
        ui.Label("Text", b, {0, 2, 0}, glyph, 34, {150, 72}, {.color = t.textOnPrimary, .depth = kDepth + 3});
    };
    arrow("Up", -90, "\u25b2", "LeaderboardUp");
    arrow("Down", 90, "\u25bc", "LeaderboardDown");
    SpeakSystemLanguage(root);
    panel->Refresh();
    return panel;
}

bool LeaderboardPanel::shown() const { return gameObject()->activeSelf(); }

void LeaderboardPanel::Open(const std::string& leaderboardId) {
    SetText(gameObject(), "Card/Title", SystemText(SystemTextId::LeaderboardTitle));
    SetText(gameObject(), "Card/Subtitle", SystemText(SystemTextId::LeaderboardSubtitle));
    m_leaderboardId = leaderboardId;
    m_state = State::Loading;
    m_rows.clear();
    m_total = -1;
    m_first = 0;
    m_dragging = false;
    gameObject()->SetActive(true);
    Refresh();
}

void LeaderboardPanel::ShowRows(std::vector<LeaderboardRow> rows, int64_t totalPlayers) {
    m_rows = std::move(rows);
    m_total = totalPlayers;
    m_state = m_rows.empty() ? State::Empty : State::Rows;
    // Open where the local player stands.
    m_first = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].local) {
            m_first = static_cast<int>(i) - kVisibleRows / 2;
            break;
        }
    }
    m_first = std::clamp(m_first, 0, MaxFirst());
    Refresh();
}

void LeaderboardPanel::ShowFailure(const std::string& message) {
    m_state = State::Failed;
    m_rows.clear();
    m_first = 0;
    SetText(gameObject(), "Card/Message", message);
    Refresh();
}

void LeaderboardPanel::Close() {
    m_dragging = false;
    gameObject()->SetActive(false);
}

int LeaderboardPanel::MaxFirst() const { return std::max(0, static_cast<int>(m_rows.size()) - kVisibleRows); }

void LeaderboardPanel::ScrollTo(int first) {
    m_first = std::clamp(first, 0, MaxFirst());
    Refresh();
}

void LeaderboardPanel::Refresh() {
    Object* root = gameObject();
    Object* list = root->Find("Card/List");
    for (int i = 0; i < kVisibleRows; ++i) {
        Object* row = list ? list->Find("Row" + std::to_string(i)) : nullptr;
        if (!row) continue;
        const size_t index = static_cast<size_t>(m_first + i);
        const bool has = m_state == State::Rows && index < m_rows.size();
        row->SetActive(has);
        if (!has) continue;
        const LeaderboardRow& r = m_rows[index];
        SetText(row, "Rank", std::to_string(r.rank));
        SetText(row, "Name", Shortened(r.player, 18) + (r.local ? "  (" + SystemText(SystemTextId::You) + ")" : ""));
        SetText(row, "Score", GroupedNumber(r.score));
        if (Object* mark = row->Find("Mark")) mark->SetActive(r.local);
        if (Object* verified = row->Find("Verified")) verified->SetActive(r.verified);
        const PanelTheme& t = PanelTheme::Current();
        if (UILabel* name = FindLabel(row, "Name")) name->color = r.local ? t.accent : t.text;
    }
    if (Object* msg = root->Find("Card/Message")) {
        msg->SetActive(m_state != State::Rows);
        if (m_state == State::Loading) SetText(root, "Card/Message", SystemText(SystemTextId::Loading));
        if (m_state == State::Empty) SetText(root, "Card/Message", SystemText(SystemTextId::NoScores));
    }
    const bool scrolls = m_state == State::Rows && MaxFirst() > 0;
    if (Object* up = root->Find("Card/Up")) up->SetActive(scrolls);
    if (Object* down = root->Find("Card/Down")) down->SetActive(scrolls);
    std::string count;
    if (m_state == State::Rows) {
        const int last = std::min(static_cast<int>(m_rows.size()), m_first + kVisibleRows);
        // Part of a shared board: the count is the whole board's.
        const int64_t total = m_total >= 0 ? m_total : static_cast<int64_t>(m_rows.size());
        count = LeaderboardCountText(m_first + 1, last, static_cast<int>(total), CurrentSystemLanguage());
    }
    SetText(root, "Card/Count", count);
}

bool LeaderboardPanel::CallHandler(std::string_view handler, const std::string&) {
    if (handler == "LeaderboardClose") {
        Close();
        return true;
    }
    if (handler == "LeaderboardUp") {
        ScrollTo(m_first - (kVisibleRows - 1));
        return true;
    }
    if (handler == "LeaderboardDown") {
        ScrollTo(m_first + (kVisibleRows - 1));
        return true;
    }
    return false;
}

void LeaderboardPanel::Update() {
    if (m_state != State::Rows) return;
    const Vector2 p = Input::PointerPosition();
    if (Input::PointerPressedThisFrame()) {
        Rect r;
        Object* list = gameObject()->Find("Card/List");
        m_dragging = list && UISystem::WidgetRect(list, &r) && r.Contains(p);
        m_dragStartY = p.y;
        m_dragStartFirst = m_first;
    }
    if (!Input::PointerHeld()) {
        m_dragging = false;
        return;
    }
    if (!m_dragging) return;
    const int h = velk::Screen::height();
    const float unitsPerPixel = h > 0 ? 1280.0f / static_cast<float>(h) : 1.0f;
    // Moving the pointer up brings later rows in, as on a phone.
    const float moved = (m_dragStartY - p.y) * unitsPerPixel;
    const int rows = static_cast<int>(std::trunc(moved / kRowHeight));
    const int first = std::clamp(m_dragStartFirst + rows, 0, MaxFirst());
    if (first != m_first) {
        m_first = first;
        Refresh();
    }
}

LeaderboardPanel* LeaderboardPanel::Of(const ObjectRef& panel) {
    Object* o = panel.Get();
    return o ? o->GetComponent<LeaderboardPanel>() : nullptr;
}

LeaderboardPanel* LeaderboardPanel::OpenKept(ObjectRef& panel, const std::string& leaderboardId) {
    LeaderboardPanel* p = Of(panel);
    if (!p) {
        Scene* scene = Scene::Current();
        Object* overlay = UISystem::overlayRoot();
        if (!scene || !overlay) {
            LogWarning("game service: there is no screen to show the leaderboard on");
            return nullptr;
        }
        p = Build(*scene, overlay);
        panel = p->gameObject()->ref();
    }
    p->Open(leaderboardId);
    return p;
}

}  // namespace velk

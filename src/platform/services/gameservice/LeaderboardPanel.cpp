// The leaderboard overlay: a fixed set of row widgets filled from the ranked list, so scrolling
// moves the window over the list and nothing draws outside the card.
#include "platform/services/gameservice/LeaderboardPanel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Input.h"
#include "platform/core/Scene.h"
#include "platform/render/Screen.h"
#include "platform/ui/UIBackHandler.h"
#include "platform/ui/UIBuilder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISprite.h"
#include "platform/ui/UISystem.h"

namespace velk {
namespace {

constexpr int kDepth = UISystem::OverlayDepth::kLeaderboard;
constexpr float kRowHeight = 90;
const Color kCard{0.105f, 0.115f, 0.17f, 0.99f};
const Color kText{1, 1, 1, 1};
const Color kSubText{0.72f, 0.75f, 0.84f, 1};
const Color kMark{0.98f, 0.78f, 0.22f, 1};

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
    return std::min(w - 40, 680.0f);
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
    ui.Sprite("Backdrop", root, {0, 0, 0}, "white", {6000, 6000},
              {.color = {0.02f, 0.025f, 0.05f, 0.92f}, .depth = kDepth, .raycastTarget = true});

    // Every text of the panel draws over its card, rows and buttons.
    const LabelStyle text{.color = kText, .depth = kDepth + 3};
    const LabelStyle subText{.color = kSubText, .depth = kDepth + 3};
    const float w = CardWidth();
    const float h = 1100;
    Object* card = ui.Sprite("Card", root, {0, -10, 0}, "rounded", {w, h},
                             {.color = kCard, .depth = kDepth + 1, .sliceBorder = 16})
                       ->gameObject();
    ui.Label("Title", card, {0, h / 2 - 60, 0}, "", 46, {w - 200, 60}, text);
    ui.Label("Subtitle", card, {0, h / 2 - 112, 0}, "", 24, {w - 120, 32}, subText);

    Object* close = ui.Button("Close", card, {w / 2 - 56, h / 2 - 56, 0}, "circle", {72, 72},
                              {.color = {1, 1, 1, 0.16f}, .depth = kDepth + 2}, "LeaderboardClose")
                        ->gameObject();
    ui.Label("Text", close, {0, 3, 0}, "\u00d7", 50, {72, 72}, text);

    const float listH = kRowHeight * kVisibleRows;
    const float listTop = h / 2 - 150;
    Object* list = ui.Sprite("List", card, {0, listTop - listH / 2, 0}, "white", {w - 40, listH},
                             {.color = {1, 1, 1, 0.03f}, .depth = kDepth + 1})
                       ->gameObject();
    for (int i = 0; i < kVisibleRows; ++i) {
        Object* row = ui.Group("Row" + std::to_string(i), list, {0, listH / 2 - kRowHeight * (i + 0.5f), 0});
        ui.Sprite("Mark", row, {0, 0, 0}, "rounded", {w - 52, kRowHeight - 12},
                  {.color = {kMark.r, kMark.g, kMark.b, 0.22f}, .depth = kDepth + 2, .sliceBorder = 12});
        ui.Label("Rank", row, {-w / 2 + 72, 0, 0}, "", 32, {80, 44},
                 {.color = kSubText, .depth = kDepth + 3, .alignment = TextAlign::Right});
        ui.Label("Name", row, {-w / 2 + 130 + (w - 400) / 2, 0, 0}, "", 32, {w - 400, 44},
                 {.color = kText, .depth = kDepth + 3, .alignment = TextAlign::Left});
        ui.Label("Score", row, {w / 2 - 40 - 110, 0, 0}, "", 32, {220, 44},
                 {.color = kText, .depth = kDepth + 3, .alignment = TextAlign::Right});
    }
    ui.Label("Message", card, {0, listTop - listH / 2, 0}, "", 32, {w - 100, 120}, subText);
    ui.Label("Count", card, {0, -h / 2 + 112, 0}, "", 24, {w - 100, 32}, subText);
    auto arrow = [&](const char* name, float x, const char* glyph, const char* handler) {
        Object* b = ui.Button(name, card, {x, -h / 2 + 54, 0}, "rounded", {150, 72},
                              {.color = {1, 1, 1, 0.12f}, .depth = kDepth + 2, .sliceBorder = 12}, handler)
                        ->gameObject();
        ui.Label("Text", b, {0, 0, 0}, glyph, 34, {150, 72}, text);
    };
    arrow("Up", -90, "\u25b2", "LeaderboardUp");
    arrow("Down", 90, "\u25bc", "LeaderboardDown");
    panel->Refresh();
    return panel;
}

namespace {
LeaderboardTexts& TextTable() {
    static LeaderboardTexts texts;
    return texts;
}
}  // namespace

void LeaderboardPanel::SetTexts(LeaderboardTexts texts) { TextTable() = std::move(texts); }
const LeaderboardTexts& LeaderboardPanel::Texts() { return TextTable(); }

bool LeaderboardPanel::shown() const { return gameObject()->activeSelf(); }

void LeaderboardPanel::Open(const std::string& leaderboardId) {
    SetText(gameObject(), "Card/Title", Texts().title);
    SetText(gameObject(), "Card/Subtitle", Texts().subtitle);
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
        SetText(row, "Name", Shortened(r.player, 18) + (r.local ? "  " + Texts().you : ""));
        SetText(row, "Score", GroupedNumber(r.score));
        if (Object* mark = row->Find("Mark")) mark->SetActive(r.local);
        if (UILabel* name = FindLabel(row, "Name")) name->color = r.local ? kMark : kText;
    }
    if (Object* msg = root->Find("Card/Message")) {
        msg->SetActive(m_state != State::Rows);
        if (m_state == State::Loading) SetText(root, "Card/Message", Texts().loading);
        if (m_state == State::Empty) SetText(root, "Card/Message", Texts().empty);
    }
    const bool scrolls = m_state == State::Rows && MaxFirst() > 0;
    if (Object* up = root->Find("Card/Up")) up->SetActive(scrolls);
    if (Object* down = root->Find("Card/Down")) down->SetActive(scrolls);
    std::string count;
    if (m_state == State::Rows && m_total >= 0) {
        // Part of a shared board: its size, in the player's words.
        count = Texts().players;
        const size_t at = count.find("{0}");
        if (at != std::string::npos) count.replace(at, 3, GroupedNumber(m_total));
    } else if (m_state == State::Rows) {
        const int last = std::min(static_cast<int>(m_rows.size()), m_first + kVisibleRows);
        count = std::to_string(m_first + 1) + "\u2013" + std::to_string(last) + " of " + std::to_string(m_rows.size()) +
                (m_rows.size() == 1 ? " player" : " players");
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

}  // namespace velk

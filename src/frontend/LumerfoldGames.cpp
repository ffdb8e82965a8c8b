// Loading the games table, building the rows, and the launch counter that opens the page.
#include "frontend/LumerfoldGames.h"

#include <climits>
#include <cstdint>

#include "frontend/CSVReader.h"
#include "frontend/GamelistItem.h"
#include "frontend/NumberText.h"
#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "platform/services/Resources.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIScrollView.h"

namespace velk {

void LumerfoldGames::ResetStatics() { _Instance = nullptr; }

std::vector<LUMERFOLD_GAMES_DATA> LumerfoldGames::ReadGamesTable(std::optional<std::string_view> text,
                                                                 std::string_view resource,
                                                                 std::string_view ownPackage) {
    std::vector<LUMERFOLD_GAMES_DATA> entries;
    for (const CsvRow& row : CSVReader::Read(text, resource)) {
        if (auto missing = CSVReader::FindMissingColumn(row, {"index", "name", "icon", "android", "ios"})) {
            CSVReader::LogStoppingRow(resource, row, "no \"" + std::string(*missing) + "\" cell");
            break;
        }
        std::string android = row.Find("android")->ToString();
        if (android == ownPackage) continue;
        LUMERFOLD_GAMES_DATA entry;
        entry.idx = row.Find("index")->ToInt().value_or(0);
        entry.name = row.Find("name")->ToString();
        entry.iconName = row.Find("icon")->ToString();
        entry.andUrl = std::move(android);
        entry.iosUrl = row.Find("ios")->ToString();
        entries.push_back(std::move(entry));
    }
    return entries;
}

Vector3 LumerfoldGames::RowPosition(int index) {
    return {200.0f * static_cast<float>(index % kRowsPerLine) - 200.0f,
            300.0f - 230.0f * static_cast<float>(index / kRowsPerLine), 0};
}

bool LumerfoldGames::CountLaunch(int stored, int draw, int* next) {
    // A counter below 0 was never written by the game; one near the top of the range would
    // overflow. Neither may keep the page shut or crash: the sum is taken wide, and only its
    // remainder by 3 matters for the page.
    if (stored < 0) {
        LogWarning(std::string("LumerfoldGames: stored launch counter ") + FormatInt(stored) + " is below 0; counting from 0");
        stored = 0;
    }
    int64_t count = static_cast<int64_t>(stored) + draw;
    if (count % 3 == 0) {
        *next = 0;
        return true;
    }
    *next = count > INT_MAX ? static_cast<int>(count % 3) : static_cast<int>(count);
    return false;
}

const LUMERFOLD_GAMES_DATA* LumerfoldGames::GetGamesData(int index) const {
    if (index < 0 || index >= static_cast<int>(m_GameListTableData.size())) return nullptr;
    return &m_GameListTableData[static_cast<size_t>(index)];
}

void LumerfoldGames::Close() { ShowPage(false); }

void LumerfoldGames::GameStart() { ShowPage(false); }

void LumerfoldGames::ShowPage(bool shown) {
    if (!m_GameListPage) return;
    m_GameListPage->SetActive(shown);
    if (!shown) return;
    if (m_GameListItemScrollView) {
        // The scroll bar follows the view: back at the start, the bar is at its start too.
        m_GameListItemScrollView->SetScrollFraction(0);
        m_GameListItemScrollView->SetEnabled(m_GameListTableData.size() > static_cast<size_t>(kScrollAbove));
    }
}

void LumerfoldGames::Awake() {
    _Instance = this;
    ShowPage(false);
    LoadTable();
    BuildRows();
}

void LumerfoldGames::LoadTable() {
    AppServices* services = AppServices::Current();
    std::string ownPackage = services ? services->PackageId() : std::string();
    std::optional<std::string> text = Resources::LoadText(kTable);
    std::optional<std::string_view> view;
    if (text) view = *text;
    m_GameListTableData = ReadGamesTable(view, kTable, ownPackage);
}

void LumerfoldGames::BuildRows() {
    Scene* scene = gameObject()->scene();
    if (!scene || !m_GameListItem || !m_GameListPanel) {
        LogError("LumerfoldGames: the page has no row template or no panel; no rows are shown");
        return;
    }
    for (size_t i = 0; i < m_GameListTableData.size(); ++i) {
        int index = static_cast<int>(i);
        Object* row = scene->Instantiate(m_GameListItem, m_GameListPanel);
        row->SetName(m_GameListItem->name() + " " + FormatInt(index));
        row->SetLocalScale({1, 1, 1});
        row->SetLocalPosition(RowPosition(index));
        if (auto* item = row->GetComponent<GamelistItem>()) item->InitData(index);
        // Scripts tap a row by its index.
        if (auto* button = row->GetComponent<UIButton>()) button->arg = FormatInt(index);
    }
}

void LumerfoldGames::Start() {
    AppServices* services = AppServices::Current();
    int stored = services ? services->GetInt(kLaunchCounterKey, 0) : 0;
    int next = 0;
    bool open = CountLaunch(stored, Random::RangeInt(1, 3), &next);
    if (services) services->SetInt(kLaunchCounterKey, next);
    ShowPage(open);
}

void LumerfoldGames::OnDestroy() {
    if (_Instance == this) _Instance = nullptr;
}

void LumerfoldGames::OnCopied(const CopyMap& map) {
    m_GameListPage = map.Map(m_GameListPage);
    m_GameListPanel = map.Map(m_GameListPanel);
    m_GameListItemScrollView = map.MapComponent(m_GameListItemScrollView);
    m_GameListItemScrollBar = map.MapComponent(m_GameListItemScrollBar);
}

bool LumerfoldGames::CallHandler(std::string_view handler, const std::string&) {
    if (handler == "Close") {
        Close();
        return true;
    }
    if (handler == "GameStart") {
        GameStart();
        return true;
    }
    return false;
}

void LumerfoldGames::WriteState(StateWriter& out) const {
    ArrayWriter list = out.Array("m_GameListTableData");
    for (const LUMERFOLD_GAMES_DATA& e : m_GameListTableData) {
        StateWriter w = list.AddObject();
        w.Field("idx", e.idx);
        w.Field("name", e.name);
        w.Field("iconName", e.iconName);
        w.Field("andUrl", e.andUrl);
        w.Field("iosUrl", e.iosUrl);
    }
    out.Field("m_GameListPage", m_GameListPage && m_GameListPage->activeSelf());
    out.Field("m_GameListItemScrollView", m_GameListItemScrollView && m_GameListItemScrollView->enabled());
}

}  // namespace velk

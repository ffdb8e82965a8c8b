// The page of the maker's other games: read from "table/LumerfoldGames" once, without the game's
// own row, one row per game under the page's panel; it opens by itself at about one launch in three.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace velk {

class Object;
class UIScrollBar;
class UIScrollView;

// One game of the list; every value is its cell as text, `idx` 0 when "index" is not a number.
struct LUMERFOLD_GAMES_DATA {
    int idx = 0;
    std::string name;
    std::string iconName;
    std::string andUrl;  // package identifier in this platform's store
    std::string iosUrl;  // numeric identifier in the other phone platform's store (unused here)
};

class LumerfoldGames : public Behaviour<LumerfoldGames> {
public:
    static constexpr const char* kTable = "table/LumerfoldGames";
    static constexpr const char* kLaunchCounterKey = "GamePlay";
    static constexpr int kRowsPerLine = 3;
    static constexpr int kScrollAbove = 9;  // more entries than this need scrolling

    static LumerfoldGames* Instance() { return _Instance; }
    static void ResetStatics();

    // The entries of a table's text (nothing when it could not be loaded), in file order, without
    // the row of `ownPackage`. A row lacking one of the five columns stops the reading there (logged).
    static std::vector<LUMERFOLD_GAMES_DATA> ReadGamesTable(std::optional<std::string_view> text,
                                                            std::string_view resource, std::string_view ownPackage);
    // Where row `index` stands under the panel: three to a line, lines 230 apart from y = 300 down.
    static Vector3 RowPosition(int index);
    // One launch: the stored counter plus the draw (1 or 2). True when the page opens; *next is the
    // value to store.
    static bool CountLaunch(int stored, int draw, int* next);

    // --- Scene fields ---
    std::vector<LUMERFOLD_GAMES_DATA> m_GameListTableData;
    Object* m_GameListPage = nullptr;                  // the page itself
    Object* m_GameListPanel = nullptr;                 // the rows are placed under it
    Object* m_GameListItem = nullptr;                  // template of one row, carrying a GamelistItem
    UIScrollView* m_GameListItemScrollView = nullptr;  // scrolls the panel
    UIScrollBar* m_GameListItemScrollBar = nullptr;

    // The entry at `index`, or null outside the list.
    const LUMERFOLD_GAMES_DATA* GetGamesData(int index) const;
    // The page's close and play buttons: both hide the page.
    void Close();
    void GameStart();
    // Shown: the list back at its start, scrolling on only for more than nine entries.
    void ShowPage(bool shown);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnCopied(const CopyMap& map) override;
    bool CallHandler(std::string_view handler, const std::string& arg) override;
    const char* StateName() const override { return "LumerfoldGames"; }
    void WriteState(StateWriter& out) const override;

private:
    void LoadTable();
    void BuildRows();

    static inline LumerfoldGames* _Instance = nullptr;
};

}  // namespace velk

// The game service's own leaderboard screen: an overlay listing each player's best score, ranked,
// with the local player's row marked. It scrolls by dragging or with its arrows, shows an empty
// state and a failure message, and its close button and the back key close it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/services/gameservice/ServiceDatabase.h"

namespace velk {

class Object;
class Scene;

class LeaderboardPanel : public Behaviour<LeaderboardPanel> {
public:

    static constexpr const char* kObjectName = "Leaderboard";
    static constexpr int kVisibleRows = 9;

    enum class State { Loading, Rows, Empty, Failed };

    // The panel's tree under `overlayRoot`, hidden.
    static LeaderboardPanel* Build(Scene& scene, Object* overlayRoot);
    // The panel a service keeps in `panel`, if it is still there.
    static LeaderboardPanel* Of(const ObjectRef& panel);
    // Opens the kept panel on `leaderboardId`, building it over the overlay root first when there is
    // none; null (logged) when there is no screen to show it on.
    static LeaderboardPanel* OpenKept(ObjectRef& panel, const std::string& leaderboardId);

    // Opens in the loading state for the board `leaderboardId`.
    void Open(const std::string& leaderboardId);
    const std::string& leaderboardId() const { return m_leaderboardId; }
    // `totalPlayers`: how many the whole board holds when the rows are only part of it.
    void ShowRows(std::vector<LeaderboardRow> rows, int64_t totalPlayers = -1);
    void ShowFailure(const std::string& message);
    int64_t totalPlayers() const { return m_total; }
    void Close();
    bool shown() const;

    State state() const { return m_state; }
    const std::vector<LeaderboardRow>& rows() const { return m_rows; }
    int firstRow() const { return m_first; }
    void ScrollTo(int first);

    // "LeaderboardClose", "LeaderboardUp", "LeaderboardDown".
    bool CallHandler(std::string_view handler, const std::string& arg) override;
    void Update() override;

private:
    void Refresh();
    int MaxFirst() const;

    std::string m_leaderboardId;
    State m_state = State::Loading;
    std::vector<LeaderboardRow> m_rows;
    int64_t m_total = -1;
    int m_first = 0;
    bool m_dragging = false;
    float m_dragStartY = 0;
    int m_dragStartFirst = 0;
};

// "1234567" -> "1,234,567".
std::string GroupedNumber(long long value);

}  // namespace velk

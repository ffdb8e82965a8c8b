// One row of the other-games page: the game's name and icon; a tap opens its store page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/LumerfoldGames.h"
#include "platform/core/Component.h"

namespace velk {

class UILabel;
class UISprite;

class GamelistItem : public Behaviour<GamelistItem> {
public:
    static constexpr const char* AND_URL = "market://details?id={0}";
    // The other phone platform's store page; not opened on this platform.
    static constexpr const char* IOS_URL = "http://itunes.apple.com/app/id{0}?mt=8";

    int m_nIndex = -1;
    UILabel* m_NameLabel = nullptr;
    UISprite* m_Icon = nullptr;
    std::optional<LUMERFOLD_GAMES_DATA> m_Data;

    // Binds the row to entry `index` of the list and shows it.
    void InitData(int index);
    // Opens the entry's store page (the row's button, "OnClick" with the row's index).
    void OnClick();

    void OnEnable() override;
    void OnCopied(const CopyMap& map) override;
    bool CallHandler(std::string_view handler, const std::string& arg) override;

private:
    void ShowData();
};

}  // namespace velk

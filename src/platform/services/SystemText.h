// The words of the platform's own panels (leaderboard, ad views), in the system language as a
// phone's own screens are, whatever language the game shows; English for any other language.
#pragma once

#include <string>

#include "platform/render/Text.h"
#include "platform/services/AppServices.h"

namespace velk {

enum class SystemTextId {
    LeaderboardTitle,
    LeaderboardSubtitle,
    Loading,
    NoScores,
    You,
    RewardIn,  // "{0}" takes the seconds left
    RewardEarned,
    Install,
    Sponsored,
    AdBadge,
    Close,
};

// The language the device reports (English when there are no services).
SystemLanguage CurrentSystemLanguage();
// The fonts that write it.
LanguageHint SystemLanguageHint(SystemLanguage language);

const std::string& SystemText(SystemTextId id, SystemLanguage language);
inline const std::string& SystemText(SystemTextId id) { return SystemText(id, CurrentSystemLanguage()); }
// The text with its "{0}" replaced by `value`, in the system language.
std::string FillSystemText(SystemTextId id, const std::string& value);
// "1–9 of 24 players", with the language's own order and plural.
std::string LeaderboardCountText(int first, int last, int total, SystemLanguage language);

}  // namespace velk

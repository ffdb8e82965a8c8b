// One table of defaults; settings.json and --set override it.
#include "app/SettingsTable.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/services/Settings.h"

namespace velk {
namespace {
std::string SystemUserName() {
    if (const char* u = std::getenv("USER"); u && *u) return u;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return "player";
}

// A publisher identifier and a ten-digit unit number joined by a slash.
std::string CheckUnitId(const std::string& v) {
    auto slash = v.find('/');
    if (slash == std::string::npos || slash == 0) return "publisher/0123456789";
    std::string digits = v.substr(slash + 1);
    if (digits.size() != 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return "publisher/0123456789";
    }
    return {};
}

// One folder, not a path: it is made under the user's data folder.
std::string CheckFolderName(const std::string& v) {
    if (v.empty() || v == "." || v == ".." || v.find('/') != std::string::npos) return "a folder name";
    return {};
}

std::string CheckWebLink(const std::string& v) {
    if (v.rfind("https://", 0) == 0 || v.rfind("http://", 0) == 0) return {};
    return "an http or https link";
}
}  // namespace

void DefineSettings(bool headless) {
    Settings::Reset();
    Settings::Define("ads.fill", headless ? "fail" : "ok", Settings::OneOf({"ok", "fail", "slow"}));
    Settings::Define("ads.rewardedUnit", "pub-velkgames/3000000001", CheckUnitId);
    Settings::Define("ads.interstitialUnit", "pub-velkgames/2000000001", CheckUnitId);
    Settings::Define("ads.bannerUnit", "pub-velkgames/1000000001", CheckUnitId);
    Settings::Define("ads.rewardedSeconds", "5", Settings::IntRange(1, 120));
    Settings::Define("service.backend", "sqlite", Settings::OneOf({"sqlite", "none"}));
    Settings::Define("service.db", "");  // empty: gameservice.sqlite in the data folder
    Settings::Define("service.player", SystemUserName());
    // A shared velk-server; empty: the local service above. The link code signs in at launch as
    // the player who made it on another device.
    Settings::Define("service.url", "", [](const std::string& v) { return v.empty() ? std::string() : CheckWebLink(v); });
    Settings::Define("service.linkCode", "");
    Settings::Define("service.leaderboard", "velk_leaderboard_rank", Settings::NotEmpty());
    Settings::Define("service.leaderboardRanking", "velk_leaderboard_ranking", Settings::NotEmpty());
    for (int i = 1; i <= 5; ++i) {
        Settings::Define("service.achievementLevel" + std::to_string(i), "velk_achievement_level_" + std::to_string(i),
                         Settings::NotEmpty());
    }
    Settings::Define("app.packageId", "com.velkgames.velk", Settings::NotEmpty());
    // The player's data folder under $XDG_DATA_HOME (or ~/.local/share). It is chosen before
    // settings.json, which lives in it, is read: only this value counts (--data-dir moves the folder).
    Settings::Define("app.dataFolder", "velk", CheckFolderName);
    // Where painted art is kept between runs: empty for the cache folder (the data folder's cache/
    // when --data-dir is given), "off" to paint every run, or a folder.
    Settings::Define("art.cache", "");
    Settings::Define("store.webLink", "https://play.google.com/store/apps/details?id={0}");
    Settings::Define("share.scoreLink", "https://velkgames.com/velk", CheckWebLink);
    Settings::Define("share.inviteLink", "https://velkgames.com/velk/invite", CheckWebLink);
    // Headless runs fetch nothing unless told to (--set version.url=...): a run must not depend on
    // the network. Empty: no version check.
    Settings::Define("version.url", headless ? "" : "https://velkgames.com/velk/version.txt",
                     [](const std::string& v) { return v.empty() ? std::string() : CheckWebLink(v); });
    Settings::Define("siblings.fernhop", "com.velkgames.fernhop", Settings::NotEmpty());
    Settings::Define("siblings.dashmoor", "com.velkgames.dashmoor", Settings::NotEmpty());
}

}  // namespace velk

// What the game asks of the device: data folder, platform, language, network, links, the share sheet,
// quitting, stored ints.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/gameservice/GameTicket.h"

namespace velk {

enum class PlatformKind { Desktop, Android, IPhone, Editor };

// The languages the game tells apart; everything else is Other. Chinese is Chinese with no script
// known, which the game treats differently from either script.
enum class SystemLanguage {
    Korean,
    English,
    ChineseTraditional,
    ChineseSimplified,
    Chinese,
    Russian,
    Turkish,
    Portuguese,
    Vietnamese,
    Other
};

enum class Reachability { NotReachable, ViaCarrierData, ViaLocalAreaNetwork };

struct AppServicesConfig {
    std::string dataDir;                       // --data-dir; empty: the user's data folder
    std::string language;                      // --lang; empty: from the locale
    std::string packageId;                     // the store package id; empty: the setting app.packageId
    std::optional<Reachability> reachability;  // forced network state; empty: ask the interfaces
    bool logToFile = true;                     // write <data folder>/velk.log
    bool lockDataFolder = false;               // the game's own run: one instance per data folder
};

// "ko_KR.UTF-8" -> "ko", "zh_TW" -> "zh-Hant", "zh_CN" -> "zh-Hans", "C" or "" -> "en"; text that
// is no locale name at all -> "en".
std::string LanguageCodeFromLocale(std::string_view locale);
// The same for a language the game tells apart (not Other), else nothing: an asked-for language
// ("--lang xx") the game lacks is worth a word, where the system's is not.
std::optional<std::string> KnownLanguageCodeFromLocale(std::string_view locale);
// The first set one of LC_ALL, LC_MESSAGES, LANG, as a language code.
std::string LanguageCodeFromEnvironment();
SystemLanguage SystemLanguageFromCode(std::string_view code);
// $XDG_DATA_HOME/NAME, else <home>/.local/share/NAME (XDG ignores a relative XDG_DATA_HOME);
// empty when there is neither, or no name.
std::string DefaultDataFolder(std::string_view xdgDataHome, std::string_view home, std::string_view folderName);
// $XDG_CACHE_HOME/NAME, else <home>/.cache/NAME, by the same rules.
std::string DefaultCacheFolder(std::string_view xdgCacheHome, std::string_view home, std::string_view folderName);
// Empty when the link may be opened, else why not.
std::string WhyLinkRefused(std::string_view url);
// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex), so any text fits in a link's part.
std::string PercentEncode(std::string_view text);
// A desktop cannot open store links: "market://details?id=ID" becomes `webLinkPattern` with "{0}"
// replaced by ID, percent-encoded. Empty, with the reason in *why, when there is no web form.
std::string StoreLinkToWebLink(std::string_view marketLink, std::string_view webLinkPattern, std::string* why);

class FolderLock;
class ShareService;

// One link the game asked to open: `opened` is what was opened after mapping, or nothing when refused.
struct LinkRecord {
    std::string asked;
    std::optional<std::string> opened;
};

class AppServices {
  public:
    explicit AppServices(AppServicesConfig config = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The one instance the app owns; null before the app sets it.
    static AppServices* Current();
    static void SetCurrent(AppServices* services);

    // Without a trailing slash: callers append "/Data.bin".
    const std::string& DataFolder() const { return m_dataFolder; }
    // False when the folder could not be created (logged); writes into it will then fail too.
    bool DataFolderReady() const { return m_dataFolderReady; }
    // Why this run may not use the data folder, else empty; nothing was read or written there then.
    // With lockDataFolder: another instance has it, or its lock cannot be had in a folder others
    // could write. Always: a HOME that is no folder, when the data folder would be made in it.
    const std::string& DataFolderBusy() const { return m_dataFolderBusy; }

    PlatformKind GetPlatformKind() const { return PlatformKind::Desktop; }

    // "ko", "en", "zh-Hant", "zh-Hans", "zh", "pt", ... or the --lang text as given.
    const std::string& SystemLanguageCode() const { return m_languageCode; }
    SystemLanguage GetSystemLanguage() const { return SystemLanguageFromCode(m_languageCode); }

    Reachability GetReachability() const;
    void SetReachabilityOverride(std::optional<Reachability> forced) { m_reachabilityOverride = forced; }

    // The one given to the constructor or SetPackageId, else the setting "app.packageId" as it is
    // now (settings.json and the command line are read after the services start).
    const std::string& PackageId() const;
    void SetPackageId(std::string id) { m_packageId = std::move(id); }

    // Refuses (and logs) anything but an http, https, mailto or market link without blanks or
    // control characters. Where store links cannot be opened (the desktop), a store link is mapped
    // to its web page first and the result checked again. Every request is recorded; accepted links
    // are handed to the opener when one is set (none headless: nothing is opened there).
    bool OpenLink(std::string_view url);
    // The links opened, after mapping, in order.
    const std::vector<std::string>& OpenedLinks() const { return m_openedLinks; }
    // Every request, opened or refused, in order.
    const std::vector<LinkRecord>& LinkRecords() const { return m_linkRecords; }
    void SetLinkOpener(std::function<void(const std::string&)> opener) { m_linkOpener = std::move(opener); }
    // Hands accepted links to the desktop's browser (a window's run); a link it cannot open is logged.
    void OpenLinksOnTheDesktop();
    // The web page of a store listing, "{0}" for the package identifier. Unset: the setting
    // "store.webLink" when there is one.
    void SetStoreWebLink(std::string pattern) { m_storeWebLink = std::move(pattern); }
    std::string StoreWebLink() const;
    // A platform with a store app opens store links as they are; the desktop has none.
    void SetOpensStoreLinks(bool opens) { m_opensStoreLinks = opens; }

    // The share sheet of this platform.
    ShareService& Share() { return *m_share; }

    // The play field says when a game starts and ends; the app keeps a replay of each finished one.
    struct GameWatch {
        std::function<void()> started;
        // The game going on is one a suspended-game file brought from an earlier run.
        std::function<void()> resumed;
        // The suspended-game file was written with these bytes; `resumable` when it holds a game
        // to resume, false when it marks the game as over.
        std::function<void(const std::vector<uint8_t>& bytes, bool resumable)> saved;
        // The finished game's proof (its ticket and replay) goes with its score to the service.
        std::function<GameProof(int score, int turns)> finished;
        // The result screen's replay of the last game: whether there is one, and playing it.
        std::function<bool()> canWatchLast;
        std::function<void()> watchLast;
    };
    void SetGameWatch(GameWatch watch) { m_gameWatch = std::move(watch); }
    void GameStarted() {
        if (m_gameWatch.started) m_gameWatch.started();
    }
    void GameResumed() {
        if (m_gameWatch.resumed) m_gameWatch.resumed();
    }
    void GameSaved(const std::vector<uint8_t>& bytes, bool resumable) {
        if (m_gameWatch.saved) m_gameWatch.saved(bytes, resumable);
    }
    GameProof GameFinished(int score, int turns) {
        return m_gameWatch.finished ? m_gameWatch.finished(score, turns) : GameProof{};
    }
    bool CanWatchLastGame() const { return m_gameWatch.canWatchLast && m_gameWatch.canWatchLast(); }
    void WatchLastGame() {
        if (m_gameWatch.watchLast) m_gameWatch.watchLast();
    }

    void Quit() { m_quitRequested = true; }
    bool QuitRequested() const { return m_quitRequested; }

    void KeepScreenAwake(bool awake) { m_keepScreenAwake = awake; }
    bool KeepScreenAwake() const { return m_keepScreenAwake; }
    // 0 or less: no target.
    void TargetFrameRate(int framesPerSecond) { m_targetFrameRate = framesPerSecond; }
    int TargetFrameRate() const { return m_targetFrameRate; }

    // Stored integer settings. SetInt writes the file at once, so a crash loses nothing.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    void SetInt(std::string_view key, int value);
    bool HasKey(std::string_view key) const;
    // Every stored integer by key, in key order.
    const std::map<std::string, int, std::less<>>& AllInts() const { return m_ints; }
    void DeleteKey(std::string_view key);
    bool Save();
    std::string SettingsPath() const;

  private:
    void LoadSettings();

    std::string m_dataFolder;
    bool m_dataFolderReady = false;
    bool m_ownsLogFile = false;
    std::string m_dataFolderBusy;
    bool m_dataFolderWritable = true;  // false: the lock found it read-only (said once), no log file
    std::unique_ptr<FolderLock> m_folderLock;
    std::string m_languageCode;
    std::string m_packageId;
    std::optional<Reachability> m_reachabilityOverride;
    std::vector<std::string> m_openedLinks;
    std::vector<LinkRecord> m_linkRecords;
    std::function<void(const std::string&)> m_linkOpener;
    std::optional<std::string> m_storeWebLink;
    bool m_opensStoreLinks = false;
    std::unique_ptr<ShareService> m_share;
    bool m_quitRequested = false;
    GameWatch m_gameWatch;
    bool m_keepScreenAwake = false;
    int m_targetFrameRate = 0;
    std::map<std::string, int, std::less<>> m_ints;  // ordered: the file comes out the same every time
};

}  // namespace velk

// The desktop app services: XDG data folder, POSIX locale, interface-based reachability, a JSON ints file.
#include "platform/services/AppServices.h"

#include "platform/core/Escape.h"

#include <SDL.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/FolderLock.h"
#include "platform/services/IntSettingsFile.h"
#include "platform/services/Settings.h"
#include "platform/services/share/ShareService.h"

namespace velk {
namespace {

AppServices* g_current = nullptr;

constexpr const char* kSettingsFileName = "settings-int.json";
constexpr const char* kDataFolderSetting = "app.dataFolder";
constexpr const char* kPackageIdSetting = "app.packageId";
constexpr const char* kLogFileName = "velk.log";
constexpr long kLogRotateBytes = 1 << 20;  // a year of launches must not fill the disk

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the folder is private to the user, as the app's storage is on a phone.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string prefix = path.substr(0, i);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            LogError("cannot create folder " + prefix + ": " + std::strerror(errno));
            return false;
        }
    }
    if (!IsFolder(path)) {
        LogError("data folder " + path + " exists but is not a folder");
        return false;
    }
    return true;
}

std::string HomeFromPasswd() {
    std::array<char, 4096> buffer{};
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_dir ? found->pw_dir : "";
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Control bytes in a refused link must not reach the log as they are.
std::string Printable(std::string_view text) { return EscapeControlBytes(text, 300); }

// Length of the Unicode blank or control character (C1 controls, no-break and wide spaces, line and
// paragraph separators) in UTF-8 at `i`, or 0.
size_t UnicodeBlankAt(std::string_view s, size_t i) {
    auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    unsigned b0 = at(i), b1 = at(i + 1), b2 = at(i + 2);
    if (b0 == 0xC2 && b1 >= 0x80 && b1 <= 0xA0) return 2;  // C1 controls, NBSP
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // ogham space
    if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // medium math space
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // ideographic space
    return 0;
}

bool IsRoutable(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return in->sin_addr.s_addr != 0;
    }
    if (address->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        // A link-local address alone reaches no network.
        return !IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr) && !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) &&
               !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// Nothing when the text is no locale name at all (a path, a sentence, a number).
std::optional<std::string> ParseLocaleLanguage(std::string_view locale) {
    // language[_territory][.codeset][@modifier]; a dash form (zh-Hant-TW) reads the same way.
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "en";

    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("_-", start);
        if (end == std::string_view::npos) end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    std::string language;
    for (char c : parts[0]) {
        if (!IsAlpha(c)) return std::nullopt;
        language += Lower(c);
    }
    if (language.size() < 2 || language.size() > 3) return std::nullopt;
    if (language != "zh") return language;

    // The script, when named, decides; otherwise the territory does.
    for (size_t i = 1; i < parts.size(); ++i) {
        if (EqualsNoCase(parts[i], "Hant")) return "zh-Hant";
        if (EqualsNoCase(parts[i], "Hans")) return "zh-Hans";
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        for (const char* region : {"TW", "HK", "MO"}) {
            if (EqualsNoCase(parts[i], region)) return "zh-Hant";
        }
        for (const char* region : {"CN", "SG"}) {
            if (EqualsNoCase(parts[i], region)) return "zh-Hans";
        }
    }
    return "zh";
}
}  // namespace

std::string LanguageCodeFromLocale(std::string_view locale) { return ParseLocaleLanguage(locale).value_or("en"); }

std::optional<std::string> KnownLanguageCodeFromLocale(std::string_view locale) {
    std::optional<std::string> code = ParseLocaleLanguage(locale);
    if (!code || SystemLanguageFromCode(*code) == SystemLanguage::Other) return std::nullopt;
    return code;
}

std::string LanguageCodeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = Env(name);
        if (!value.empty()) return LanguageCodeFromLocale(value);
    }
    return "en";
}

SystemLanguage SystemLanguageFromCode(std::string_view code) {
    struct Entry {
        std::string_view code;
        SystemLanguage language;
    };
    static constexpr Entry kTable[] = {
        {"ko", SystemLanguage::Korean},
        {"en", SystemLanguage::English},
        {"zh-Hant", SystemLanguage::ChineseTraditional},
        {"zh-Hans", SystemLanguage::ChineseSimplified},
        {"zh", SystemLanguage::Chinese},
        {"ru", SystemLanguage::Russian},
        {"tr", SystemLanguage::Turkish},
        {"pt", SystemLanguage::Portuguese},
        {"vi", SystemLanguage::Vietnamese},
    };
    for (const Entry& entry : kTable) {
        if (entry.code == code) return entry.language;
    }
    return SystemLanguage::Other;
}

std::string DefaultDataFolder(std::string_view xdgDataHome, std::string_view home,
                              std::string_view folderName) {
    if (folderName.empty()) return {};
    const std::string name(folderName);
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') {
        return StripTrailingSlashes(std::string(xdgDataHome)) + "/" + name;
    }
    if (!home.empty()) return StripTrailingSlashes(std::string(home)) + "/.local/share/" + name;
    return {};
}

std::string DefaultCacheFolder(std::string_view xdgCacheHome, std::string_view home,
                               std::string_view folderName) {
    if (folderName.empty()) return {};
    const std::string name(folderName);
    if (!xdgCacheHome.empty() && xdgCacheHome.front() == '/') {
        return StripTrailingSlashes(std::string(xdgCacheHome)) + "/" + name;
    }
    if (!home.empty()) return StripTrailingSlashes(std::string(home)) + "/.cache/" + name;
    return {};
}

std::string WhyLinkRefused(std::string_view url) {
    if (url.empty()) return "the link is empty";
    for (size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7f || UnicodeBlankAt(url, i) != 0) {
            return "the link holds a blank or control character";
        }
    }
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(url[0])) return "the link has no scheme";
    std::string_view scheme = url.substr(0, colon);
    std::string_view rest = url.substr(colon + 1);
    bool web = EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
    bool market = EqualsNoCase(scheme, "market");
    bool mail = EqualsNoCase(scheme, "mailto");
    if (!web && !market && !mail) return "scheme '" + Printable(scheme) + "' is not allowed";
    if (mail) return rest.empty() ? "the mailto link has no address" : "";
    if (rest.substr(0, 2) != "//") return "the link has no '//' after its scheme";
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.empty()) return "the link has no host";
    return "";
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = IsAlpha(ch) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string StoreLinkToWebLink(std::string_view marketLink, std::string_view webLinkPattern, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return std::string();
    };
    constexpr std::string_view kPrefix = "market://details?";
    if (marketLink.size() < kPrefix.size() || !EqualsNoCase(marketLink.substr(0, kPrefix.size()), kPrefix)) {
        return fail("only store links of the form market://details?id=... have a web page");
    }
    std::string_view query = marketLink.substr(kPrefix.size());
    query = query.substr(0, query.find('#'));
    std::optional<std::string_view> id;
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, 3) == "id=") {
            id = pair.substr(3);
            break;
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    if (!id || id->empty()) return fail("the store link names no package (id=)");
    if (webLinkPattern.empty()) return fail("no web address is set for store links (store.webLink)");
    constexpr std::string_view kPlaceholder = "{0}";
    size_t at = webLinkPattern.find(kPlaceholder);
    if (at == std::string_view::npos) return fail("the store web address has no {0} for the package");
    std::string out;
    std::string encoded = PercentEncode(*id);
    size_t from = 0;
    for (; at != std::string_view::npos; at = webLinkPattern.find(kPlaceholder, from)) {
        out.append(webLinkPattern.substr(from, at - from));
        out += encoded;
        from = at + kPlaceholder.size();
    }
    out.append(webLinkPattern.substr(from));
    return out;
}

AppServices::AppServices(AppServicesConfig config) : m_packageId(std::move(config.packageId)) {
    m_share = std::make_unique<ShareService>(*this);
    if (!config.dataDir.empty()) {
        m_dataFolder = StripTrailingSlashes(config.dataDir);
    } else {
        // Read before settings.json, which lives in the folder: only the table's value counts.
        const std::string& name = Settings::Get(kDataFolderSetting);  // an error when the table has none
        const std::string home = Env("HOME"), xdgDataHome = Env("XDG_DATA_HOME");
        // A home that is not there is a mistake in the environment: making it would hide the
        // player's data where no one looks.
        if (!home.empty() && (xdgDataHome.empty() || xdgDataHome.front() != '/') && !IsFolder(home)) {
            m_dataFolderBusy = "HOME is " + EscapeControlBytes(home, 300) +
                               ", which is not a folder; set HOME or XDG_DATA_HOME to one, or give --data-dir";
            m_languageCode = config.language.empty() ? LanguageCodeFromEnvironment() : config.language;
            return;
        }
        m_dataFolder = DefaultDataFolder(xdgDataHome, home, name);
        if (m_dataFolder.empty()) m_dataFolder = DefaultDataFolder("", HomeFromPasswd(), name);
        if (m_dataFolder.empty()) {
            // Without a name the data stays out of the shared folders, where it could meet another's.
            m_dataFolder = name.empty() ? std::string("data") : name + "-data";
            LogWarning(std::string(name.empty() ? "the data folder has no name" : "no home folder known") +
                       "; keeping data in ./" + m_dataFolder);
        }
    }
    m_dataFolderReady = MakeFolders(m_dataFolder);
    std::string lockNote;
    if (config.lockDataFolder && m_dataFolderReady) {
        FolderLock::Result lock = FolderLock::Take(m_dataFolder);
        if (lock.outcome == FolderLock::Outcome::Busy) {
            // Another game's files: read nothing, write nothing, not even the log.
            m_dataFolderBusy = lock.reason;
            m_dataFolderReady = false;
            m_languageCode = config.language.empty() ? LanguageCodeFromEnvironment() : config.language;
            return;
        }
        m_folderLock = std::move(lock.lock);
        if (!m_folderLock) {
            if (::access(m_dataFolder.c_str(), W_OK) == 0) {
                // Unlocked, two games could write the same files at once.
                m_dataFolderBusy = lock.reason + "; without the lock another game could use the folder at once";
                m_dataFolderReady = false;
                m_languageCode = config.language.empty() ? LanguageCodeFromEnvironment() : config.language;
                return;
            }
            // Nothing can be written there, so nothing can be spoilt by sharing it.
            const int err = errno;
            m_dataFolderWritable = false;
            lockNote = "the data folder " + m_dataFolder + " cannot be written (" + std::strerror(err) +
                       "): the game will not save";
        }
    }

    if (config.logToFile && m_dataFolderReady && m_dataFolderWritable) {
        SetLogFile(m_dataFolder + "/" + kLogFileName, kLogRotateBytes);
        m_ownsLogFile = true;
    }

    if (!lockNote.empty()) LogWarning(lockNote);
    if (m_folderLock) {
        // Only the lock's holder may do this: another writer's file could be mid-write.
        if (int removed = RemoveLeftoverTempFiles(m_dataFolder); removed > 0) {
            LogInfo("removed " + std::to_string(removed) + " temporary file(s) left by an interrupted save in " +
                    m_dataFolder);
        }
    }
    m_languageCode = config.language.empty() ? LanguageCodeFromEnvironment() : config.language;
    m_reachabilityOverride = config.reachability;
    LoadSettings();
    LogInfo("data folder " + m_dataFolder + ", system language " + m_languageCode);
}

AppServices::~AppServices() {
    if (g_current == this) g_current = nullptr;
    if (m_ownsLogFile) SetLogFile("");
}

AppServices* AppServices::Current() { return g_current; }
void AppServices::SetCurrent(AppServices* services) { g_current = services; }

Reachability AppServices::GetReachability() const {
    if (m_reachabilityOverride) return *m_reachabilityOverride;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        LogWarning(std::string("cannot list network interfaces: ") + std::strerror(errno));
        return Reachability::NotReachable;
    }
    Reachability result = Reachability::NotReachable;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        unsigned flags = it->ifa_flags;
        // Up and running: an interface that is up without a link (a cable out) carries nothing.
        if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        if (IsRoutable(it->ifa_addr)) {
            result = Reachability::ViaLocalAreaNetwork;
            break;
        }
    }
    ::freeifaddrs(list);
    return result;
}

const std::string& AppServices::PackageId() const {
    if (!m_packageId.empty() || !Settings::Has(kPackageIdSetting)) return m_packageId;
    return Settings::Get(kPackageIdSetting);
}

std::string AppServices::StoreWebLink() const {
    if (m_storeWebLink) return *m_storeWebLink;
    return Settings::Has("store.webLink") ? Settings::Get("store.webLink") : std::string();
}

bool AppServices::OpenLink(std::string_view url) {
    m_linkRecords.push_back({std::string(url), std::nullopt});
    auto refuse = [&](const std::string& link, const std::string& reason) {
        LogWarning("refused to open link \"" + Printable(link) + "\": " + reason);
        return false;
    };
    std::string reason = WhyLinkRefused(url);
    if (!reason.empty()) return refuse(std::string(url), reason);

    std::string link(url);
    bool storeLink = url.size() >= 7 && EqualsNoCase(url.substr(0, 7), "market:");
    if (storeLink && !m_opensStoreLinks) {
        link = StoreLinkToWebLink(url, StoreWebLink(), &reason);
        if (link.empty()) return refuse(std::string(url), reason);
        // The mapped link is outside data too (a setting): checked again, and it must be a web page.
        reason = WhyLinkRefused(link);
        bool web = link.size() >= 5 && (EqualsNoCase(link.substr(0, 5), "http:") ||
                                        (link.size() >= 6 && EqualsNoCase(link.substr(0, 6), "https:")));
        if (reason.empty() && !web) reason = "a store link's web address must be an http or https link";
        if (!reason.empty()) return refuse(link, reason + " (mapped from " + Printable(url) + ")");
    }
    m_linkRecords.back().opened = link;
    m_openedLinks.push_back(link);
    LogInfo(link == url ? "opening link " + link : "opening link " + link + " for " + std::string(url));
    if (m_linkOpener) m_linkOpener(link);
    return true;
}

void AppServices::OpenLinksOnTheDesktop() {
    SetLinkOpener([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0) LogWarning("could not open " + url + ": " + SDL_GetError());
    });
}

std::string AppServices::SettingsPath() const { return m_dataFolder + "/" + kSettingsFileName; }

int AppServices::GetInt(std::string_view key, int defaultValue) const {
    auto it = m_ints.find(key);
    return it == m_ints.end() ? defaultValue : it->second;
}

bool AppServices::HasKey(std::string_view key) const { return m_ints.find(key) != m_ints.end(); }

void AppServices::SetInt(std::string_view key, int value) {
    auto it = m_ints.find(key);
    if (it != m_ints.end() && it->second == value) return;
    if (it != m_ints.end()) {
        it->second = value;
    } else {
        m_ints.emplace(std::string(key), value);
    }
    Save();
}

void AppServices::DeleteKey(std::string_view key) {
    auto it = m_ints.find(key);
    if (it == m_ints.end()) return;
    m_ints.erase(it);
    Save();
}

bool AppServices::Save() { return WriteFileAtomic(SettingsPath(), FormatIntSettings(m_ints)); }

void AppServices::LoadSettings() {
    m_ints.clear();
    if (!m_dataFolderReady) return;  // already logged; there is nothing to read
    std::string path = SettingsPath();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return;  // first launch

    std::string problem;
    IntSettingsMap loaded;
    std::optional<std::string> text;
    if (::stat(path.c_str(), &st) == 0 && st.st_size > static_cast<off_t>(kMaxIntSettingsFileBytes)) {
        problem = "is " + std::to_string(st.st_size) + " bytes, more than the " +
                  std::to_string(kMaxIntSettingsFileBytes) + " a settings file may hold";
    } else if (!(text = ReadFileText(path))) {
        problem = "cannot be read";
    } else {
        IntSettingsReadResult read = ParseIntSettings(*text);
        problem = read.problem;
        loaded = std::move(read.values);
    }
    if (problem.empty()) {
        m_ints = std::move(loaded);
        return;
    }

    // Keep the damaged file for whoever wants to look at it; the next save writes a fresh one.
    std::string aside = path + ".damaged-" + LocalTimeStamp();
    for (int n = 1; FileExists(aside) && n < 100; ++n) {
        aside = path + ".damaged-" + LocalTimeStamp() + "-" + std::to_string(n);
    }
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        LogError("settings file " + path + " " + problem + "; kept as " + aside + ", using defaults");
    } else {
        LogError("settings file " + path + " " + problem + " and cannot be kept aside (" +
                 std::strerror(errno) + "); using defaults");
    }
}

}  // namespace velk

// The HTTP service: sign-in and its account file, the score queue, the leaderboard, saved games
// by revision. Everything that talks to the server or the disk runs on the worker.
#include "platform/services/gameservice/HttpGameService.h"

#include <nlohmann/json.hpp>

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/io/AtomicFile.h"
#include "platform/services/gameservice/HttpServiceClient.h"
#include "platform/services/gameservice/HttpWire.h"
#include "platform/services/gameservice/LeaderboardPanel.h"
#include "platform/services/gameservice/ServiceWorker.h"
#include "platform/ui/UISystem.h"

namespace velk {

using nlohmann::json;

namespace {

json ParseJson(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    return j.is_discarded() ? json() : j;
}

// What went wrong with an exchange, for the log: the server's own message when it gave one.
std::string Why(const HttpReply& r) {
    if (!r.error.empty()) return r.error;
    json j = ParseJson(r.body);
    if (j.is_object() && j.contains("message") && j["message"].is_string()) {
        return "HTTP " + std::to_string(r.status) + ": " + j["message"].get<std::string>();
    }
    return "HTTP " + std::to_string(r.status);
}

SavedGameRequestStatus StatusOf(const HttpReply& r) {
    if (r.timedOut) return SavedGameRequestStatus::TimeoutError;
    if (r.status == 401) return SavedGameRequestStatus::AuthenticationError;
    if (r.status == 400 || r.status == 413) return SavedGameRequestStatus::BadInputError;
    return SavedGameRequestStatus::InternalError;
}

int64_t Int(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// A name the server takes: the configured one with control characters dropped, cut to length.
std::string AccountName(const std::string& wanted) {
    std::string name;
    size_t chars = 0;
    for (size_t i = 0; i < wanted.size() && chars < wire::kMaxPlayerNameChars;) {
        const auto c = static_cast<unsigned char>(wanted[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > wanted.size()) break;
        std::string piece = wanted.substr(i, len);
        i += len;
        if (c < 0x20 || c == 0x7F) continue;
        name += piece;
        ++chars;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (!wire::WhyBadPlayerName(name).empty()) name = "Player";
    return name;
}

// A commit or read of a saved game needs a player signed in and the game opened: the refusal, or
// Success when it may go.
SavedGameRequestStatus RefusalOfSavedGame(bool signedIn, const SavedGameMetadata& game, std::string* why) {
    if (!signedIn) {
        *why = "not signed in";
        return SavedGameRequestStatus::AuthenticationError;
    }
    if (!game.isOpen) {
        *why = "the saved game was never opened";
        return SavedGameRequestStatus::BadInputError;
    }
    return SavedGameRequestStatus::Success;
}

}  // namespace

struct HttpGameService::Link {
    explicit Link(const HttpGameServiceConfig& c)
        : client(c.url, c.timeoutMs), config(c),
          accountPath(c.dataFolder.empty() ? "" : c.dataFolder + "/" + kAccountFile),
          queuePath(c.dataFolder.empty() ? "" : c.dataFolder + "/" + kPendingScoresFile) {
        LoadAccount();
        LoadQueue();
    }

    // Accounts and queues are kept per server: one data folder may know several.
    void LoadAccount() {
        if (accountPath.empty()) return;
        auto text = ReadFileText(accountPath);
        if (!text) return;
        json j = ParseJson(*text);
        const json* mine = j.is_object() && j.contains("servers") && j["servers"].is_object() &&
                                   j["servers"].contains(config.url)
                               ? &j["servers"][config.url]
                               : nullptr;
        if (!mine) return;
        if (mine->is_object() && (*mine)["token"].is_string()) {
            token = (*mine)["token"].get<std::string>();
            playerId = Int(*mine, "playerId");
        } else {
            LogWarning("game service: " + accountPath + " holds no usable account for " + config.url);
        }
    }

    bool SaveAccount() {
        if (accountPath.empty()) {
            LogWarning("game service: there is no data folder; the account lasts until the game quits");
            return false;
        }
        json j;
        if (auto text = ReadFileText(accountPath)) j = ParseJson(*text);
        if (!j.is_object()) j = json::object();
        if (!j["servers"].is_object()) j["servers"] = json::object();
        j["servers"][config.url] = {{"playerId", playerId}, {"token", token}};
        // Only this user may read the token.
        return WriteFileAtomic(accountPath, j.dump(2) + "\n", 0600);
    }

    void LoadQueue() {
        if (queuePath.empty()) return;
        auto text = ReadFileText(queuePath);
        if (!text) return;
        json j = ParseJson(*text);
        if (!j.is_object() || !j["servers"].is_object() || !j["servers"][config.url].is_object()) return;
        for (const auto& [board, score] : j["servers"][config.url].items()) {
            if (score.is_number_integer() && wire::IsValidResourceName(board)) queued[board] = score.get<int64_t>();
        }
    }

    void SaveQueue() {
        if (queuePath.empty()) return;
        json j;
        if (auto text = ReadFileText(queuePath)) j = ParseJson(*text);
        if (!j.is_object()) j = json::object();
        if (!j["servers"].is_object()) j["servers"] = json::object();
        if (queued.empty()) {
            j["servers"].erase(config.url);
        } else {
            j["servers"][config.url] = queued;
        }
        WriteFileAtomic(queuePath, j.dump(2) + "\n");
    }

    // Only the best per board needs to travel: the server keeps the best anyway.
    void Queue(const std::string& board, int64_t score) {
        auto [it, fresh] = queued.try_emplace(board, score);
        if (!fresh && it->second >= score) return;
        it->second = score;
        SaveQueue();
    }

    HttpReply Call(const char* method, const std::string& path, const std::string& body = "") {
        return client.Send(method, path, body, token);
    }

    // Signs in: a link code when one is waiting, else the kept account, else a new one.
    bool SignIn(std::string* why) {
        if (!pendingLinkCode.empty()) {
            const std::string code = pendingLinkCode;
            pendingLinkCode.clear();
            if (SpendLinkCode(code, why)) return true;
            LogWarning("game service: the link code was not accepted (" + *why + "); signing in as before");
        }
        if (!token.empty()) {
            HttpReply me = Call("GET", "/v1/me");
            if (me.status == 200) {
                playerId = Int(ParseJson(me.body), "playerId");
                return true;
            }
            if (me.status != 401) {
                *why = Why(me);
                return false;
            }
            LogWarning("game service: " + config.url + " no longer knows this device's account; making a new one");
            token.clear();
        }
        HttpReply made = client.Send("POST", "/v1/players", json{{"name", AccountName(config.playerName)}}.dump(), "");
        return TakeAccount(made, why);
    }

    bool SpendLinkCode(const std::string& typed, std::string* why) {
        auto code = wire::NormalizeLinkCode(typed);
        if (!code) {
            *why = "a link code is 8 letters and digits";
            return false;
        }
        return TakeAccount(client.Send("POST", "/v1/sessions", json{{"linkCode", *code}}.dump(), ""), why);
    }

    // A new account or session (201 with a token) becomes this device's, kept in the data folder.
    bool TakeAccount(const HttpReply& r, std::string* why) {
        if (r.status != 201) {
            *why = Why(r);
            return false;
        }
        json j = ParseJson(r.body);
        if (!j.is_object() || !j["token"].is_string()) {
            *why = "the server's answer holds no token";
            return false;
        }
        token = j["token"].get<std::string>();
        playerId = Int(j, "playerId");
        SaveAccount();
        return true;
    }

    // Sends what is queued; stops at the first that cannot go now (it stays for later).
    void Flush() {
        if (token.empty() || queued.empty()) return;
        bool changed = false;
        for (auto it = queued.begin(); it != queued.end();) {
            HttpReply r = Call("POST", "/v1/leaderboards/" + it->first + "/scores", json{{"score", it->second}}.dump());
            if (r.status == 200) {
                LogInfo("game service: the queued score " + std::to_string(it->second) + " reached " + it->first);
            } else if (r.status == 400 || r.status == 403 || r.status == 404 || r.status == 413) {
                // The server will never take it: keeping it would block the queue for ever.
                LogWarning("game service: the queued score " + std::to_string(it->second) + " was refused: " + Why(r));
            } else {
                break;
            }
            it = queued.erase(it);
            changed = true;
        }
        if (changed) SaveQueue();
    }

    HttpServiceClient client;
    HttpGameServiceConfig config;
    std::string accountPath, queuePath;
    std::string token;  // never logged
    int64_t playerId = 0;
    std::string pendingLinkCode;
    std::map<std::string, int64_t> queued;
};

HttpGameService::HttpGameService(HttpGameServiceConfig config) : m_config(std::move(config)) {
    while (!m_config.url.empty() && m_config.url.back() == '/') m_config.url.pop_back();
    if (!m_config.frameNow) m_config.frameNow = [] { return Time::frameCount(); };
    m_link = std::make_unique<Link>(m_config);
    m_link->pendingLinkCode = m_config.linkCode;
    m_playerId = m_link->playerId;
    m_queuedScores = static_cast<int>(m_link->queued.size());
    m_worker = std::make_unique<ServiceWorker>(m_config.waitForResults, m_config.frameNow);
}

HttpGameService::~HttpGameService() { m_worker.reset(); }

void HttpGameService::Submit(std::function<std::function<void()>(Link&)> job) {
    Link* link = m_link.get();
    m_worker->Submit([link, job = std::move(job)] { return job(*link); });
}

void HttpGameService::Tick() { m_worker->Tick(); }

size_t HttpGameService::pendingCount() const { return m_worker->pendingCount(); }

void HttpGameService::DebugLog(const std::string& line) const {
    if (m_debugLog) LogInfo("game service: " + line);
}

void HttpGameService::Initialize(const GameServiceConfiguration& config) {
    m_savedGamesEnabled = config.savedGamesEnabled;
    DebugLog("initialised on " + m_config.url + (m_savedGamesEnabled ? " with saved games" : ""));
}

void HttpGameService::Authenticate(std::function<void(bool)> callback) {
    Submit([this, callback = std::move(callback)](Link& link) -> std::function<void()> {
        std::string why;
        const bool ok = link.SignIn(&why);
        if (ok) link.Flush();
        const int64_t id = link.playerId;
        const int queued = static_cast<int>(link.queued.size());
        return [this, ok, why, id, queued, callback] {
            m_signedIn = ok;
            m_queuedScores = queued;
            if (ok) {
                m_playerId = id;
                DebugLog("signed in to " + m_config.url + " as player " + std::to_string(id));
            } else {
                LogWarning("game service: sign-in to " + m_config.url + " failed: " + why);
            }
            if (callback) callback(ok);
        };
    });
}

void HttpGameService::SignInWithLinkCode(const std::string& code, std::function<void(bool)> callback) {
    Submit([this, code, callback = std::move(callback)](Link& link) -> std::function<void()> {
        std::string why;
        const bool ok = link.SpendLinkCode(code, &why);
        if (ok) link.Flush();
        const int64_t id = link.playerId;
        return [this, ok, why, id, callback] {
            if (ok) {
                m_signedIn = true;
                m_playerId = id;
                LogInfo("game service: signed in with a link code as player " + std::to_string(id));
            } else {
                LogWarning("game service: the link code was not accepted: " + why);
            }
            if (callback) callback(ok);
        };
    });
}

void HttpGameService::RequestLinkCode(std::function<void(bool, const std::string&)> callback) {
    const bool signedIn = m_signedIn;
    Submit([this, signedIn, callback = std::move(callback)](Link& link) -> std::function<void()> {
        std::string code, why = "not signed in";
        if (signedIn) {
            HttpReply r = link.Call("POST", "/v1/link-codes", "{}");
            json j = ParseJson(r.body);
            if (r.status == 201 && j.is_object() && j["code"].is_string()) {
                code = j["code"].get<std::string>();
            } else {
                why = Why(r);
            }
        }
        return [code, why, callback] {
            if (code.empty()) LogWarning("game service: no link code: " + why);
            if (callback) callback(!code.empty(), code);
        };
    });
}

void HttpGameService::ReportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback) {
    Submit([this, score, leaderboardId, callback = std::move(callback)](Link& link) -> std::function<void()> {
        // Signed in or not, the score is kept: sent now when it can be, else queued on disk.
        std::string why;
        bool sent = false;
        if (!wire::IsValidResourceName(leaderboardId)) {
            why = "the leaderboard id " + leaderboardId + " is not a name the service takes";
        } else if (link.token.empty()) {
            why = "not signed in yet; queued";
            link.Queue(leaderboardId, score);
        } else {
            link.Flush();
            HttpReply r = link.Call("POST", "/v1/leaderboards/" + leaderboardId + "/scores", json{{"score", score}}.dump());
            sent = r.status == 200;
            if (!sent) {
                why = Why(r);
                if (r.status != 400) link.Queue(leaderboardId, score);
            }
        }
        const int queued = static_cast<int>(link.queued.size());
        return [this, sent, why, score, leaderboardId, queued, callback] {
            m_queuedScores = queued;
            if (sent) {
                DebugLog("score " + std::to_string(score) + " reported to " + leaderboardId);
            } else {
                LogWarning("game service: the score " + std::to_string(score) + " was not sent (" + why +
                           (queued ? "); it waits on disk" : ")"));
            }
            if (callback) callback(sent);
        };
    });
}

LeaderboardPanel* HttpGameService::leaderboardPanel() const { return LeaderboardPanel::Of(m_panel); }

bool HttpGameService::LeaderboardShown() const {
    LeaderboardPanel* p = leaderboardPanel();
    return p && p->gameObject()->activeInHierarchy();
}

void HttpGameService::ShowLeaderboardUI(const std::string& leaderboardId) {
    if (!LeaderboardPanel::OpenKept(m_panel, leaderboardId)) return;
    const int top = m_config.leaderboardTop;
    Submit([this, leaderboardId, top](Link& link) -> std::function<void()> {
        std::vector<LeaderboardRow> rows;
        int64_t total = 0;
        std::string why;
        auto read = [&](const std::string& query, bool keepMeOnly) -> bool {
            HttpReply r = link.Call("GET", "/v1/leaderboards/" + leaderboardId + query);
            json j = ParseJson(r.body);
            if (r.status != 200 || !j.is_object() || !j["rows"].is_array()) {
                why = Why(r);
                return false;
            }
            total = Int(j, "total");
            for (const json& row : j["rows"]) {
                LeaderboardRow out;
                out.rank = static_cast<int>(Int(row, "rank"));
                out.player = row["name"].is_string() ? row["name"].get<std::string>() : "";
                out.score = Int(row, "score");
                out.local = row["me"].is_boolean() && row["me"].get<bool>();
                if (!keepMeOnly || out.local) rows.push_back(out);
            }
            return true;
        };
        bool ok = !link.token.empty();
        if (!ok) why = "not signed in";
        if (ok) ok = read("?top=" + std::to_string(top), false);
        // The player's own row, when the top does not hold it.
        const bool hasMe = std::any_of(rows.begin(), rows.end(), [](const LeaderboardRow& r) { return r.local; });
        if (ok && !hasMe) ok = read("?around=me&radius=0", true);
        return [this, ok, why, total, rows = std::move(rows)]() mutable {
            if (!ok) LogWarning("game service: cannot read the leaderboard: " + why);
            LeaderboardPanel* p = leaderboardPanel();
            if (!p || !p->shown()) return;
            if (ok) {
                p->ShowRows(std::move(rows), total);
            } else {
                p->ShowFailure("The leaderboard cannot be reached right now.\nPlease try again later.");
            }
        };
    });
}

void HttpGameService::OpenWithAutomaticConflictResolution(
    const std::string& name, DataSource, ConflictResolutionStrategy strategy,
    std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) {
    const bool enabled = m_savedGamesEnabled, signedIn = m_signedIn;
    Submit([this, name, strategy, enabled, signedIn, callback = std::move(callback)](Link& link) -> std::function<void()> {
        SavedGameMetadata meta;
        SavedGameRequestStatus status = SavedGameRequestStatus::Success;
        std::string why;
        if (!enabled) {
            status = SavedGameRequestStatus::InternalError;
            why = "saved games are not enabled in the configuration";
        } else if (!signedIn) {
            status = SavedGameRequestStatus::AuthenticationError;
            why = "not signed in";
        } else if (!wire::IsValidResourceName(name)) {
            status = SavedGameRequestStatus::BadInputError;
            why = "a saved game's name is 1 to 64 of A-Z a-z 0-9 - . _";
        } else {
            HttpReply r = link.Call("GET", "/v1/saved-games/" + name);
            json j = ParseJson(r.body);
            if (r.status == 200 && j.is_object()) {
                meta.revision = Int(j, "revision");
                meta.playedTimeMs = Int(j, "playedTimeMs");
                meta.lastModifiedMs = Int(j, "modified");
            } else if (r.status != 404) {
                status = StatusOf(r);
                why = Why(r);
            }
        }
        if (status == SavedGameRequestStatus::Success) {
            meta.isOpen = true;
            meta.name = name;
            meta.strategy = strategy;
        }
        return [this, status, why, meta, name, callback] {
            if (status != SavedGameRequestStatus::Success) {
                LogWarning("game service: cannot open the saved game " + name + ": " + why);
            } else {
                DebugLog("opened " + name + " at revision " + std::to_string(meta.revision));
            }
            if (callback) callback(status, meta);
        };
    });
}

void HttpGameService::CommitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                                   std::vector<uint8_t> data,
                                   std::function<void(SavedGameRequestStatus, const SavedGameMetadata&)> callback) {
    const bool signedIn = m_signedIn;
    Submit([this, game, update, signedIn, data = std::move(data), callback = std::move(callback)](Link& link)
               -> std::function<void()> {
        SavedGameMetadata out = game;
        if (update.description) out.description = *update.description;
        if (update.playedTimeMs) out.playedTimeMs = *update.playedTimeMs;
        std::string why, note;
        SavedGameRequestStatus status = RefusalOfSavedGame(signedIn, game, &why);
        if (status == SavedGameRequestStatus::Success) {
            const std::string payload = wire::Base64Encode(data);
            int64_t revision = game.revision;
            // A stale handle is settled by its strategy; another device may move the copy on
            // again meanwhile, so a few rounds are allowed.
            for (int round = 0;; ++round) {
                HttpReply r = link.Call(
                    "PUT", "/v1/saved-games/" + game.name,
                    json{{"revision", revision}, {"playedTimeMs", out.playedTimeMs}, {"data", payload}}.dump());
                json j = ParseJson(r.body);
                if (r.status == 200 && j.is_object()) {
                    out.revision = Int(j, "revision");
                    out.lastModifiedMs = Int(j, "modified");
                    break;
                }
                if (r.status != 409 || !j.is_object() || !j["stored"].is_object() || round == 3) {
                    status = StatusOf(r);
                    why = Why(r);
                    break;
                }
                const json& stored = j["stored"];
                const int64_t storedPlayed = Int(stored, "playedTimeMs");
                // Longest played time wins; on a tie, or by the other strategy, the later commit,
                // which is this one.
                const bool mineWins = game.strategy == ConflictResolutionStrategy::UseMostRecentlySaved ||
                                      out.playedTimeMs >= storedPlayed;
                if (!mineWins) {
                    out.revision = Int(stored, "revision");
                    out.playedTimeMs = storedPlayed;
                    out.lastModifiedMs = Int(stored, "modified");
                    note = "the cloud copy has the longer played time and stays";
                    break;
                }
                revision = Int(stored, "revision");
                note = "settled a stale write: this commit wins";
            }
        }
        const size_t bytes = data.size();
        return [this, status, why, note, out, bytes, callback] {
            if (status != SavedGameRequestStatus::Success) {
                LogWarning("game service: cannot write the saved game " + out.name + ": " + why);
            } else {
                if (!note.empty()) LogInfo("game service: " + out.name + ": " + note);
                DebugLog("wrote " + std::to_string(bytes) + " bytes to " + out.name + ", revision " +
                         std::to_string(out.revision));
            }
            if (callback) callback(status, out);
        };
    });
}

void HttpGameService::ReadBinaryData(const SavedGameMetadata& game,
                                     std::function<void(SavedGameRequestStatus, const std::vector<uint8_t>&)> callback) {
    const bool signedIn = m_signedIn;
    Submit([this, game, signedIn, callback = std::move(callback)](Link& link) -> std::function<void()> {
        std::vector<uint8_t> data;
        std::string why;
        SavedGameRequestStatus status = RefusalOfSavedGame(signedIn, game, &why);
        if (status == SavedGameRequestStatus::Success) {
            HttpReply r = link.Call("GET", "/v1/saved-games/" + game.name);
            json j = ParseJson(r.body);
            if (r.status == 200 && j.is_object() && j["data"].is_string()) {
                auto bytes = wire::Base64Decode(j["data"].get<std::string>());
                if (bytes) {
                    data = std::move(*bytes);
                } else {
                    status = SavedGameRequestStatus::InternalError;
                    why = "the server sent a payload that is not base64";
                }
            } else if (r.status != 404) {  // 404: nothing saved yet, which reads as no bytes
                status = StatusOf(r);
                why = Why(r);
            }
        }
        return [this, status, why, name = game.name, data = std::move(data), callback] {
            if (status != SavedGameRequestStatus::Success) {
                LogWarning("game service: cannot read the saved game " + name + ": " + why);
            } else {
                DebugLog("read " + std::to_string(data.size()) + " bytes of " + name);
            }
            if (callback) callback(status, data);
        };
    });
}

void HttpGameService::WriteState(StateWriter& out) const {
    out.Field("backend", "http");
    out.Field("url", m_config.url);
    out.Field("signedIn", m_signedIn);
    out.Field("playerId", static_cast<long long>(m_playerId));
    out.Field("queuedScores", m_queuedScores);
    out.Field("leaderboardShown", LeaderboardShown());
}

}  // namespace velk

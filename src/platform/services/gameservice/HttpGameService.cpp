// The HTTP service: sign-in and its account file, the score queue, the leaderboard, saved games
// by revision. Everything that talks to the server or the disk runs on the worker.
#include "platform/services/gameservice/HttpGameService.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/automation/StateWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/JsonDepthLimit.h"
#include "platform/services/gameservice/HttpServiceClient.h"
#include "platform/services/gameservice/HttpWire.h"
#include "platform/services/gameservice/LeaderboardPanel.h"
#include "platform/services/gameservice/ServiceWorker.h"
#include "platform/ui/UISystem.h"

namespace velk {

using nlohmann::json;

namespace {

// Null for text that is not JSON or nests too deep.
json ParseJson(const std::string& text) {
    bool tooDeep = false;
    json j = ParseJsonWithinDepth(text, &tooDeep);
    if (tooDeep || j.is_discarded()) return json();
    return j;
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

constexpr int kFirstRetrySeconds = 30;
constexpr int kMaxRetrySeconds = 30 * 60;

// A best score waiting for the server, with the replay of the game that made it (empty: none).
struct QueuedScore {
    int64_t score = 0;
    std::vector<uint8_t> replay;
    std::optional<GameTicket> ticket;  // the ticket the game was played from, when it had one
};

json TicketJson(const GameTicket& t) {
    return {{"ticket", t.id}, {"board", t.board}, {"seed", t.seed}, {"stage", t.stage}, {"balls", t.balls}};
}

// A ticket as the server issued it (or as the queue kept it), checked as outside data.
std::optional<GameTicket> TicketFromJson(const json& j) {
    if (!j.is_object() || !j.contains("ticket") || !j["ticket"].is_string() || !j.contains("seed") ||
        !j["seed"].is_number_unsigned() || !j.contains("stage") || !j["stage"].is_number_integer() ||
        !j.contains("balls") || !j["balls"].is_number_integer()) {
        return std::nullopt;
    }
    return CheckedTicket(j["ticket"].get<std::string>(),
                         j.contains("board") && j["board"].is_string() ? j["board"].get<std::string>() : std::string(),
                         j["seed"].get<uint64_t>(), j["stage"].get<int64_t>(), j["balls"].get<int64_t>());
}

// What became of one score sent.
struct Delivery {
    enum Outcome {
        Verified,  // on the board, its replay verified
        Taken,     // on the board, unverified
        Held,      // the server keeps it until a verifier has played its replay
        Refused,   // never to be taken: dropped
        Later,     // no answer, or not now: stays queued
    } outcome = Later;
    std::string why;
    int retryAfterSeconds = 0;
};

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

    // A board's entry is its score alone (as every earlier version wrote it), or the score with
    // its game's replay in base64.
    void LoadQueue() {
        if (queuePath.empty()) return;
        auto text = ReadFileText(queuePath);
        if (!text) return;
        json j = ParseJson(*text);
        if (!j.is_object() || !j["servers"].is_object() || !j["servers"][config.url].is_object()) return;
        for (const auto& [board, entry] : j["servers"][config.url].items()) {
            if (!wire::IsValidResourceName(board)) continue;
            if (entry.is_number_integer()) {
                queued[board] = {entry.get<int64_t>(), {}, {}};
                continue;
            }
            if (!entry.is_object() || !entry.contains("score") || !entry["score"].is_number_integer()) continue;
            QueuedScore q{entry["score"].get<int64_t>(), {}, {}};
            if (entry.contains("replay")) {
                std::optional<std::vector<uint8_t>> bytes;
                if (entry["replay"].is_string()) bytes = wire::Base64Decode(entry["replay"].get<std::string>());
                if (bytes && !bytes->empty() && bytes->size() <= wire::kMaxReplayBytes) {
                    q.replay = std::move(*bytes);
                } else {
                    LogWarning("game service: " + queuePath + ": the replay queued with the score " +
                               std::to_string(q.score) + " is damaged; the score goes without it");
                }
            }
            if (entry.contains("ticket")) {
                q.ticket = TicketFromJson(entry["ticket"]);
                if (!q.ticket) {
                    LogWarning("game service: " + queuePath + ": the ticket queued with the score " +
                               std::to_string(q.score) + " is damaged; the score goes unverified");
                }
            }
            // A replay proves nothing without the ticket its game started from.
            if (!q.ticket) q.replay.clear();
            queued[board] = std::move(q);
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
            json mine = json::object();
            for (const auto& [board, q] : queued) {
                if (q.replay.empty()) {
                    mine[board] = q.score;
                } else {
                    mine[board] = {{"score", q.score}, {"replay", wire::Base64Encode(q.replay)}};
                    if (q.ticket) mine[board]["ticket"] = TicketJson(*q.ticket);
                }
            }
            j["servers"][config.url] = std::move(mine);
        }
        WriteFileAtomic(queuePath, j.dump(2) + "\n");
    }

    // Only the best per board needs to travel: the server keeps the best anyway. Its replay goes
    // with it; a replay never outlives its score, and an equal score brings the one it lacked.
    void Queue(const std::string& board, const QueuedScore& score) {
        auto [it, fresh] = queued.try_emplace(board, score);
        if (!fresh) {
            QueuedScore& q = it->second;
            if (q.score > score.score || (q.score == score.score && (!q.replay.empty() || score.replay.empty()))) return;
            q = score;
        }
        SaveQueue();
    }

    HttpReply Call(const char* method, const std::string& path, const std::string& body = "", long timeoutMs = 0) {
        return client.Send(method, path, body, token, timeoutMs);
    }

    // One score to a board, with its game's replay and ticket when it has both. The server
    // settles the score in this one answer: verified, taken unverified, held, or refused.
    Delivery SendScore(const std::string& board, const QueuedScore& q) {
        const std::string path = "/v1/leaderboards/" + board + "/scores";
        const bool withReplay = !q.replay.empty() && q.ticket;
        json body = {{"score", q.score}};
        if (withReplay) {
            body["replay"] = wire::Base64Encode(q.replay);
            body["ticket"] = q.ticket->id;
        }
        HttpReply r = Call("POST", path, body.dump(), withReplay ? config.verifyTimeoutMs : 0);
        bool verified = false;
        if (r.status == 200) {
            json j = ParseJson(r.body);
            verified = j.is_object() && j["verified"].is_boolean() && j["verified"].get<bool>();
            if (withReplay && !verified && j.is_object() && j["reason"].is_string()) {
                LogInfo("game service: the score " + std::to_string(q.score) + " is on the board unverified: " +
                        j["reason"].get<std::string>());
            }
        }
        Delivery d;
        d.why = r.status == 200 ? "" : Why(r);
        d.retryAfterSeconds = r.retryAfterSeconds;
        if (r.status == 200) {
            d.outcome = verified ? Delivery::Verified : Delivery::Taken;
        } else if (r.status == 202 && withReplay) {
            d.outcome = Delivery::Held;
        } else if (r.status == 400 || r.status == 403 || r.status == 404 || r.status == 409 || r.status == 413 ||
                   r.status == 422) {
            // The server will never take it: its replay plays to another score, or its ticket does not fit.
            d.outcome = Delivery::Refused;
        } else {
            d.outcome = Delivery::Later;
        }
        return d;
    }

    // A ticket for the next game, asked with the start it would have. Nothing when the server
    // will not issue one now; `refused` when it never will for that start.
    std::optional<GameTicket> FetchTicket(const std::string& board, int stage, int balls, bool* refused) {
        HttpReply r = Call("POST", "/v1/games", json{{"board", board}, {"stage", stage}, {"balls", balls}}.dump());
        *refused = r.status == 400 || r.status == 403 || r.status == 404 || r.status == 422;
        if (r.status != 201) return std::nullopt;
        std::optional<GameTicket> t = TicketFromJson(ParseJson(r.body));
        // A ticket for another start than asked would seed a game it does not fit.
        if (!t || t->stage != stage || t->balls != balls) {
            LogWarning("game service: " + config.url + " issued a game ticket that is not the one asked for");
            return std::nullopt;
        }
        t->board = board;
        return t;
    }

    // A send that may go through later: no score goes before the server's Retry-After, and the
    // queue is tried again then, or after a back-off that grows while the failures last.
    int Postpone(double now, int retryAfterSeconds) {
        failures = std::min(failures + 1, 16);
        if (retryAfterSeconds > 0) {
            const int wait = std::min(retryAfterSeconds, kMaxRetrySeconds);
            notBefore = now + wait;
            return wait;
        }
        return std::min(kFirstRetrySeconds << std::min(failures - 1, 10), kMaxRetrySeconds);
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
            // The queued scores' tickets were the old account's: sent with them, the new account's
            // scores would be refused as another player's, so they go unverified instead.
            bool untied = false;
            for (auto& [board, q] : queued) {
                untied = untied || q.ticket.has_value();
                q.ticket.reset();
                q.replay.clear();
            }
            if (untied) SaveQueue();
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

    // Sends what is queued; stops at the first that cannot go now (it stays for later). The
    // seconds until the queue should be tried again; 0 when nothing waits for a retry.
    int Flush(double now) {
        if (token.empty() || queued.empty() || now < notBefore) return 0;
        bool changed = false;
        int retryIn = 0;
        for (auto it = queued.begin(); it != queued.end();) {
            const std::string what = "the queued score " + std::to_string(it->second.score);
            const Delivery d = SendScore(it->first, it->second);
            if (d.outcome == Delivery::Later) {
                retryIn = Postpone(now, d.retryAfterSeconds);
                break;
            }
            failures = 0;
            if (d.outcome == Delivery::Verified) {
                LogInfo("game service: " + what + " reached " + it->first + ", verified by its replay");
            } else if (d.outcome == Delivery::Held) {
                LogInfo("game service: " + what + " reached " + it->first + "; the server verifies its replay later");
            } else if (d.outcome == Delivery::Taken) {
                LogInfo("game service: " + what + " reached " + it->first);
            } else {
                // Keeping it would block the queue for ever.
                LogWarning("game service: " + what + " was refused and is dropped: " + d.why);
            }
            it = queued.erase(it);
            changed = true;
        }
        if (changed) SaveQueue();
        return retryIn;
    }

    HttpServiceClient client;
    HttpGameServiceConfig config;
    std::string accountPath, queuePath;
    std::string token;  // never logged
    int64_t playerId = 0;
    std::string pendingLinkCode;
    std::map<std::string, QueuedScore> queued;
    double notBefore = 0;  // the server's Retry-After, on the service's clock
    int failures = 0;      // sends in a row that could go through later
};

HttpGameService::HttpGameService(HttpGameServiceConfig config) : m_config(std::move(config)) {
    while (!m_config.url.empty() && m_config.url.back() == '/') m_config.url.pop_back();
    if (!m_config.frameNow) m_config.frameNow = [] { return Time::frameCount(); };
    if (!m_config.clockNow) m_config.clockNow = [] { return Time::realtimeAsDouble(); };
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

void HttpGameService::Tick() {
    m_worker->Tick();
    if (m_signedIn) FetchWantedTickets();
    // Scores that could not go wait for the time the server asked for, or the back-off.
    if (m_retryAt > 0 && m_config.clockNow() >= m_retryAt) {
        m_retryAt = 0;
        RetryQueued();
    }
}

size_t HttpGameService::pendingCount() const { return m_worker->pendingCount(); }

void HttpGameService::DebugLog(const std::string& line) const {
    if (m_debugLog) LogInfo("game service: " + line);
}

void HttpGameService::Initialize(const GameServiceConfiguration& config) {
    m_savedGamesEnabled = config.savedGamesEnabled;
    DebugLog("initialised on " + m_config.url + (m_savedGamesEnabled ? " with saved games" : ""));
}

void HttpGameService::Authenticate(std::function<void(bool)> callback) {
    const double now = m_config.clockNow();
    Submit([this, now, callback = std::move(callback)](Link& link) -> std::function<void()> {
        std::string why;
        const bool ok = link.SignIn(&why);
        const int retryIn = ok ? link.Flush(now) : 0;
        const int64_t id = link.playerId;
        const int queued = static_cast<int>(link.queued.size());
        return [this, ok, why, id, queued, retryIn, callback] {
            m_signedIn = ok;
            QueueAnswered(queued, retryIn);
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
    const double now = m_config.clockNow();
    Submit([this, now, code, callback = std::move(callback)](Link& link) -> std::function<void()> {
        std::string why;
        const bool ok = link.SpendLinkCode(code, &why);
        const int retryIn = ok ? link.Flush(now) : 0;
        const int64_t id = link.playerId;
        const int queued = static_cast<int>(link.queued.size());
        return [this, ok, why, id, queued, retryIn, callback] {
            QueueAnswered(queued, retryIn);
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

void HttpGameService::ReportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback,
                                  GameProof proof) {
    if (proof.replay.size() > wire::kMaxReplayBytes) {
        LogWarning("game service: the game's replay holds " + std::to_string(proof.replay.size()) +
                   " bytes, more than the service takes (" + std::to_string(wire::kMaxReplayBytes) +
                   "); its score goes unverified");
        proof = {};
    }
    // Without the ticket it started from, no server can bear a replay out.
    if (!proof.ticket || proof.ticket->board != leaderboardId) proof = {};
    const double now = m_config.clockNow();
    Submit([this, score, leaderboardId, now, proof = std::move(proof),
            callback = std::move(callback)](Link& link) -> std::function<void()> {
        QueuedScore entry{score, proof.replay, proof.ticket};
        // The game's own verifier plays the replay first: one this machine cannot bear out would
        // only be refused, and its score with it.
        if (!entry.replay.empty() && link.config.checkReplay) {
            if (std::string doubt = link.config.checkReplay(score, proof); !doubt.empty()) {
                LogWarning("game service: the replay of the score " + std::to_string(score) +
                           " did not verify here (" + doubt + "); the score goes unverified");
                entry.replay.clear();
                entry.ticket.reset();
            }
        }
        // Signed in or not, the score is kept: sent now when it can be, else queued on disk.
        std::string why;
        Delivery d;
        int retryIn = 0;
        if (!wire::IsValidResourceName(leaderboardId)) {
            d.outcome = Delivery::Refused;
            why = "the leaderboard id " + leaderboardId + " is not a name the service takes";
        } else if (link.token.empty()) {
            why = "not signed in yet; queued";
            link.Queue(leaderboardId, entry);
        } else if (retryIn = link.Flush(now); now < link.notBefore) {
            why = "the server asked for a pause; queued";
            link.Queue(leaderboardId, entry);
            retryIn = static_cast<int>(std::ceil(link.notBefore - now));
        } else {
            d = link.SendScore(leaderboardId, entry);
            why = d.why;
            if (d.outcome == Delivery::Later) {
                link.Queue(leaderboardId, entry);
                retryIn = link.Postpone(now, d.retryAfterSeconds);
            } else {
                link.failures = 0;
            }
        }
        const bool withReplay = !entry.replay.empty();
        const int queued = static_cast<int>(link.queued.size());
        return [this, d, why, score, leaderboardId, withReplay, queued, retryIn, callback] {
            QueueAnswered(queued, retryIn);
            const std::string what = "the score " + std::to_string(score);
            const bool sent = d.outcome == Delivery::Verified || d.outcome == Delivery::Taken || d.outcome == Delivery::Held;
            if (d.outcome == Delivery::Verified) {
                DebugLog("score " + std::to_string(score) + " reported to " + leaderboardId + ", verified by its replay");
            } else if (d.outcome == Delivery::Taken) {
                DebugLog("score " + std::to_string(score) + " reported to " + leaderboardId +
                         (withReplay ? ", unverified" : ""));
            } else if (d.outcome == Delivery::Held) {
                LogInfo("game service: " + what + " reached " + leaderboardId +
                        "; the server verifies its replay later");
            } else if (d.outcome == Delivery::Refused) {
                LogWarning("game service: " + what + " was refused and is dropped: " + why);
            } else {
                LogWarning("game service: " + what + " was not sent (" + why +
                           (queued ? "); it waits on disk" : ")"));
            }
            if (callback) callback(sent);
        };
    });
}

void HttpGameService::WantTicket(const std::string& board, int stage, int balls) {
    const TicketWish wish{board, stage, balls};
    if (!wire::IsValidResourceName(board) || std::find(m_wishes.begin(), m_wishes.end(), wish) != m_wishes.end()) return;
    // The few starts of the games ahead; an old wish gives way, and its ticket with it.
    constexpr size_t kWishesKept = 4;
    m_wishes.push_back(wish);
    if (m_wishes.size() > kWishesKept) {
        const TicketWish old = m_wishes.front();
        m_wishes.erase(m_wishes.begin());
        std::erase_if(m_tickets, [&](const GameTicket& t) { return TicketWish{t.board, t.stage, t.balls} == old; });
    }
}

std::optional<GameTicket> HttpGameService::TakeTicket(const std::string& board, int stage, int balls) {
    auto it = std::find_if(m_tickets.begin(), m_tickets.end(), [&](const GameTicket& t) {
        return t.board == board && t.stage == stage && t.balls == balls;
    });
    if (it == m_tickets.end()) return std::nullopt;
    GameTicket t = std::move(*it);
    m_tickets.erase(it);
    return t;
}

void HttpGameService::FetchWantedTickets() {
    if (m_ticketRetryAt > 0 && m_config.clockNow() < m_ticketRetryAt) return;
    for (const TicketWish& wish : m_wishes) {
        const bool ready = std::any_of(m_tickets.begin(), m_tickets.end(), [&](const GameTicket& t) {
            return TicketWish{t.board, t.stage, t.balls} == wish;
        });
        auto has = [&](const std::vector<TicketWish>& list) {
            return std::find(list.begin(), list.end(), wish) != list.end();
        };
        if (ready || has(m_fetching) || has(m_refusedWishes)) continue;
        m_fetching.push_back(wish);
        Submit([this, wish](Link& link) -> std::function<void()> {
            bool refused = false;
            std::optional<GameTicket> ticket =
                link.token.empty() ? std::nullopt : link.FetchTicket(wish.board, wish.stage, wish.balls, &refused);
            return [this, wish, ticket, refused] {
                std::erase(m_fetching, wish);
                if (ticket) {
                    m_tickets.push_back(*ticket);
                } else if (refused) {
                    // Not earned on this server (a stage start beyond its verified games): those games go unverified.
                    m_refusedWishes.push_back(wish);
                    DebugLog("no game ticket for stage " + std::to_string(wish.stage) + " on " + wish.board);
                } else {
                    m_ticketRetryAt = m_config.clockNow() + kFirstRetrySeconds;
                }
            };
        });
    }
}

void HttpGameService::QueueAnswered(int queued, int retryIn) {
    m_queuedScores = queued;
    if (retryIn > 0) m_retryAt = m_config.clockNow() + retryIn;
    else if (queued == 0) m_retryAt = 0;
}

void HttpGameService::RetryQueued() {
    const double now = m_config.clockNow();
    Submit([this, now](Link& link) -> std::function<void()> {
        const int retryIn = link.Flush(now);
        const int queued = static_cast<int>(link.queued.size());
        return [this, queued, retryIn] { QueueAnswered(queued, retryIn); };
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
                out.verified = row["verified"].is_boolean() && row["verified"].get<bool>();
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

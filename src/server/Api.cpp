// The handlers: validation first, then the owner check, then the store; every failure is a 4xx
// or 5xx in the one error shape and nothing is stored for it.
#include "server/Api.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/services/gameservice/HttpWire.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/StoreSchema.h"

namespace velk::server {
namespace {

using nlohmann::json;

ApiResponse Json(int status, const json& body) {
    ApiResponse r;
    r.status = status;
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        const size_t j = path.find('/', i);
        out.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j;
    }
    return out;
}

// A whole decimal number in [lo, hi], or nothing.
std::optional<int> ParseCount(const std::string& text, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// The body as a JSON object, or the reason it is not one.
std::optional<json> ParseObject(const std::string& body, std::string* why) {
    // No body is an empty object: a call that needs no fields may send none.
    if (body.empty()) return json::object();
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) {
        *why = "the body is not JSON";
        return std::nullopt;
    }
    if (!j.is_object()) {
        *why = "the body is not a JSON object";
        return std::nullopt;
    }
    return j;
}

// A member that must be a whole number that fits 64 bits, at least 0.
std::optional<int64_t> Count64(const json& j, const char* key, std::string* why) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer() || (it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX)) {
        *why = std::string("\"") + key + "\" must be a whole number";
        return std::nullopt;
    }
    const int64_t v = it->get<int64_t>();
    if (v < 0) {
        *why = std::string("\"") + key + "\" must not be negative";
        return std::nullopt;
    }
    return v;
}

json RowsJson(const std::vector<BoardRow>& rows, int64_t me) {
    json out = json::array();
    for (const BoardRow& r : rows) {
        out.push_back({{"rank", r.rank},
                       {"name", r.name},
                       {"score", r.score},
                       {"me", r.playerId == me},
                       {"verified", r.verified}});
    }
    return out;
}

json SaveJson(const SavedGame& g) {
    return {{"revision", g.revision},
            {"playedTimeMs", g.playedTimeMs},
            {"modified", g.modifiedMs},
            {"data", wire::Base64Encode(g.data)}};
}

int64_t SystemNowMs() { return NowMs(); }

// A 429 that says, in whole seconds rounded up, when the limiter would take the request.
ApiResponse Limited(const std::string& message, int64_t retryAfterMs) {
    ApiResponse r = Api::Error(429, wire::kRateLimited, message);
    r.retryAfterSeconds = static_cast<int>(std::max<int64_t>(1, (retryAfterMs + 999) / 1000));
    return r;
}

}  // namespace

Api::Api(Store& store, ApiLimits limits, std::function<int64_t()> nowMs, ApiVerification verification)
    : m_store(store),
      m_byAddress(limits.perAddressPerSecond, limits.perAddressBurst),
      m_byToken(limits.perTokenPerSecond, limits.perTokenBurst),
      m_now(nowMs ? std::move(nowMs) : SystemNowMs),
      m_verification(verification) {}

std::string Api::Shown(const std::string& board) const {
    return m_verification.requireVerified ? VerifiedBoard(board) : board;
}

ApiResponse Api::Error(int status, const char* code, const std::string& message) {
    return Json(status, {{"error", code}, {"message", message}});
}

ApiResponse Api::Handle(const ApiRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    ApiResponse r;
    try {
        r = Route(request);
    } catch (const StoreError& e) {
        ServerLog::Error("the database failed", {{"reason", e.what()}});
        r = Error(503, wire::kUnavailable, "the service's database is not answering; try again later");
    } catch (const std::exception& e) {
        ServerLog::Error("a request failed", {{"reason", e.what()}});
        r = Error(500, wire::kInternal, "the service failed to answer");
    }
    if (r.route.empty()) r.route = "unmatched";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_metrics.Record(r.route, r.status, seconds);
    return r;
}

ApiResponse Api::Route(const ApiRequest& req) {
    const std::vector<std::string> seg = Segments(req.path);
    const std::string& m = req.method;
    auto routed = [](ApiResponse r, const char* route) {
        r.route = route;
        return r;
    };

    if (seg.size() == 1 && seg[0] == "healthz") {
        if (m != "GET") return routed(Error(405, wire::kMethodNotAllowed, "GET only"), "/healthz");
        return routed(Json(200, {{"status", "ok"}, {"store", m_store.kind()}}), "/healthz");
    }
    if (seg.size() == 1 && seg[0] == "metrics") {
        if (m != "GET") return routed(Error(405, wire::kMethodNotAllowed, "GET only"), "/metrics");
        ApiResponse r;
        r.body = m_metrics.Text();
        r.contentType = "text/plain; version=0.0.4";
        return routed(r, "/metrics");
    }
    if (seg.empty() || seg[0] != "v1") return Error(404, wire::kNotFound, "no such resource");

    // Which route, before anything is read, so that every answer is counted under its route.
    const char* route = nullptr;
    if (seg.size() == 2 && seg[1] == "players") route = "/v1/players";
    else if (seg.size() == 2 && seg[1] == "me") route = "/v1/me";
    else if (seg.size() == 2 && seg[1] == "link-codes") route = "/v1/link-codes";
    else if (seg.size() == 2 && seg[1] == "sessions") route = "/v1/sessions";
    else if (seg.size() == 4 && seg[1] == "leaderboards" && seg[3] == "scores") route = "/v1/leaderboards/{board}/scores";
    else if (seg.size() == 3 && seg[1] == "leaderboards") route = "/v1/leaderboards/{board}";
    else if (seg.size() == 3 && seg[1] == "saved-games") route = "/v1/saved-games/{name}";
    else if (seg.size() == 4 && seg[1] == "saved-games" && seg[3] == "history") route = "/v1/saved-games/{name}/history";
    else if (seg.size() == 5 && seg[1] == "leaderboards" && seg[3] == "replays") {
        route = "/v1/leaderboards/{board}/replays/{playerId}";
    }
    if (!route) return Error(404, wire::kNotFound, "no such resource");
    const std::string routeName = route;
    auto done = [&](ApiResponse r) {
        r.route = m + " " + routeName;
        return r;
    };
    const char* wanted = (routeName == "/v1/players" || routeName == "/v1/link-codes" ||
                          routeName == "/v1/sessions" || routeName == "/v1/leaderboards/{board}/scores")
                             ? "POST"
                         : routeName == "/v1/saved-games/{name}" ? (m == "PUT" ? "PUT" : "GET")
                                                                 : "GET";
    if (m != wanted) return done(Error(405, wire::kMethodNotAllowed, routeName + " takes " + wanted));
    // Only a score, which may carry its replay, has the larger body.
    const size_t maxBody = routeName == "/v1/leaderboards/{board}/scores" ? wire::kMaxScoreBodyBytes : wire::kMaxBodyBytes;
    if (req.body.size() > maxBody) {
        return done(Error(413, wire::kTooLarge, "this request's body holds at most " + std::to_string(maxBody / 1024) + " KiB"));
    }

    const int64_t now = m_now();
    int64_t retryAfterMs = 0;
    if (!m_byAddress.Allow("a:" + req.remoteAddress, now, &retryAfterMs)) {
        return done(Limited("too many requests from this address; slow down", retryAfterMs));
    }

    // Signing up and spending a link code are the only calls without a token.
    if (routeName == "/v1/players" || routeName == "/v1/sessions") {
        std::string why;
        auto body = ParseObject(req.body, &why);
        if (!body) return done(Error(400, wire::kBadRequest, why));
        if (routeName == "/v1/players") {
            auto name = body->find("name");
            if (name == body->end() || !name->is_string()) {
                return done(Error(400, wire::kBadRequest, "\"name\" must be text"));
            }
            const std::string text = name->get<std::string>();
            if (std::string bad = wire::WhyBadPlayerName(text); !bad.empty()) {
                return done(Error(400, wire::kBadRequest, bad));
            }
            const std::string token = NewToken();
            const int64_t id = m_store.CreatePlayer(text, HashSecret(token), now);
            ServerLog::Info("player created", {{"player", std::to_string(id)}});
            ApiResponse r = Json(201, {{"playerId", id}, {"token", token}});
            r.playerId = id;
            return done(r);
        }
        auto code = body->find("linkCode");
        if (code == body->end() || !code->is_string()) {
            return done(Error(400, wire::kBadRequest, "\"linkCode\" must be text"));
        }
        auto normal = wire::NormalizeLinkCode(code->get<std::string>());
        if (!normal) return done(Error(400, wire::kBadRequest, "a link code is 8 letters and digits"));
        const std::string token = NewToken();
        auto player = m_store.SpendLinkCode(HashSecret(*normal), HashSecret(token), now);
        if (!player) return done(Error(401, wire::kUnauthorized, "the link code is wrong, used or expired"));
        ServerLog::Info("signed in with a link code", {{"player", std::to_string(*player)}});
        ApiResponse r = Json(201, {{"playerId", *player}, {"token", token}});
        r.playerId = *player;
        return done(r);
    }

    static constexpr std::string_view kBearer = "Bearer ";
    if (req.authorization.size() <= kBearer.size() || req.authorization.compare(0, kBearer.size(), kBearer) != 0) {
        return done(Error(401, wire::kUnauthorized, "sign in first: Authorization: Bearer TOKEN"));
    }
    const std::string tokenHash = HashSecret(req.authorization.substr(kBearer.size()));
    if (!m_byToken.Allow("t:" + tokenHash, now, &retryAfterMs)) {
        return done(Limited("too many requests for this player; slow down", retryAfterMs));
    }
    // A board screen's window: the token, the rows and the total in one call to the store. A
    // malformed query takes the general path below, which answers it as before.
    if (routeName == "/v1/leaderboards/{board}" && wire::IsValidResourceName(seg[2])) {
        auto around = req.query.find("around");
        auto radiusText = req.query.find("radius");
        std::optional<int> radius = 5;
        if (radiusText != req.query.end()) radius = ParseCount(radiusText->second, 0, wire::kMaxRadius);
        if (around != req.query.end() && around->second == "me" && radius) {
            std::optional<AroundView> view = m_store.AroundForToken(tokenHash, Shown(seg[2]), *radius);
            if (!view) return done(Error(401, wire::kUnauthorized, "the token is not known"));
            ApiResponse r = Json(200, {{"rows", RowsJson(view->rows, view->player.id)}, {"total", view->total}});
            r.playerId = view->player.id;
            return done(r);
        }
    }
    const std::optional<PlayerInfo> me = m_store.PlayerByToken(tokenHash);
    if (!me) return done(Error(401, wire::kUnauthorized, "the token is not known"));

    std::optional<json> body;
    if (m == "POST" || m == "PUT") {
        std::string why;
        body = ParseObject(req.body, &why);
        if (!body) return done(Error(400, wire::kBadRequest, why));
        // A body may name its player; it must be the token's own.
        if (auto who = body->find("playerId"); who != body->end()) {
            if (!who->is_number_integer() || who->get<int64_t>() != me->id) {
                return done(Error(403, wire::kForbidden, "that belongs to another player"));
            }
        }
    }
    auto finish = [&](ApiResponse r) {
        r.playerId = me->id;
        return done(r);
    };

    if (routeName == "/v1/me") return finish(Json(200, {{"playerId", me->id}, {"name", me->name}}));

    if (routeName == "/v1/link-codes") {
        const std::string code = NewLinkCode();
        const int64_t expires = now + wire::kLinkCodeLifetimeMs;
        m_store.AddLinkCode(me->id, HashSecret(code), expires);
        return finish(Json(201, {{"code", code}, {"expires", expires}}));
    }

    const std::string& resource = seg[2];
    if (!wire::IsValidResourceName(resource)) {
        return finish(Error(400, wire::kBadRequest, "a name is 1 to 64 of A-Z a-z 0-9 - . _"));
    }

    if (routeName == "/v1/leaderboards/{board}/scores") {
        std::string why;
        auto score = Count64(*body, "score", &why);
        if (!score) return finish(Error(400, wire::kBadRequest, why));
        auto replay = body->find("replay");
        if (replay == body->end()) {
            const ScoreResult result = m_store.SubmitScore(me->id, resource, *score, now);
            return finish(Json(200, {{"best", result.best}, {"rank", result.rank}}));
        }
        if (!replay->is_string()) return finish(Error(400, wire::kBadRequest, "\"replay\" must be base64 text"));
        auto bytes = wire::Base64Decode(replay->get<std::string>());
        if (!bytes) return finish(Error(400, wire::kBadRequest, "\"replay\" is not base64"));
        if (bytes->size() > wire::kMaxReplayBytes) {
            return finish(Error(413, wire::kTooLarge,
                                "a replay holds at most " + std::to_string(wire::kMaxReplayBytes) + " bytes"));
        }
        return finish(SubmitWithReplay(me->id, resource, *score, *bytes, now));
    }

    if (routeName == "/v1/leaderboards/{board}/replays/{playerId}") {
        int64_t player = 0;
        const std::string& text = seg[4];
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), player);
        if (ec != std::errc() || end != text.data() + text.size() || player < 1) {
            return finish(Error(400, wire::kBadRequest, "a player id is a whole number from 1"));
        }
        auto data = m_store.ReadReplay(resource, player);
        if (!data) return finish(Error(404, wire::kNotFound, "that player has no verified score on this board"));
        ApiResponse r;
        r.body.assign(data->begin(), data->end());
        r.contentType = "application/octet-stream";
        return finish(r);
    }

    if (routeName == "/v1/leaderboards/{board}") {
        std::vector<BoardRow> rows;
        auto around = req.query.find("around");
        if (around != req.query.end()) {
            if (around->second != "me") return finish(Error(400, wire::kBadRequest, "around=me is the only choice"));
            int radius = 5;
            if (auto it = req.query.find("radius"); it != req.query.end()) {
                auto v = ParseCount(it->second, 0, wire::kMaxRadius);
                if (!v) return finish(Error(400, wire::kBadRequest, "radius is 0 to " + std::to_string(wire::kMaxRadius)));
                radius = *v;
            }
            rows = m_store.Around(Shown(resource), me->id, radius);
        } else {
            int top = 10;
            if (auto it = req.query.find("top"); it != req.query.end()) {
                auto v = ParseCount(it->second, 1, wire::kMaxTop);
                if (!v) return finish(Error(400, wire::kBadRequest, "top is 1 to " + std::to_string(wire::kMaxTop)));
                top = *v;
            }
            rows = m_store.Top(Shown(resource), top);
        }
        return finish(Json(200, {{"rows", RowsJson(rows, me->id)}, {"total", m_store.PlayerCount(Shown(resource))}}));
    }

    if (routeName == "/v1/saved-games/{name}/history") {
        json list = json::array();
        for (const HistoryEntry& h : m_store.History(me->id, resource)) {
            list.push_back({{"revision", h.revision}, {"playedTimeMs", h.playedTimeMs}, {"replaced", h.replacedMs}});
        }
        return finish(Json(200, {{"history", list}}));
    }

    // The saved game itself; always the token's own player's, whatever the name.
    if (m == "GET") {
        auto game = m_store.ReadSave(me->id, resource);
        if (!game) return finish(Error(404, wire::kNotFound, "nothing is saved under that name"));
        return finish(Json(200, SaveJson(*game)));
    }
    std::string why;
    auto revision = Count64(*body, "revision", &why);
    auto played = revision ? Count64(*body, "playedTimeMs", &why) : std::nullopt;
    if (!revision || !played) return finish(Error(400, wire::kBadRequest, why));
    auto data = body->find("data");
    if (data == body->end() || !data->is_string()) return finish(Error(400, wire::kBadRequest, "\"data\" must be base64 text"));
    auto bytes = wire::Base64Decode(data->get<std::string>());
    if (!bytes) return finish(Error(400, wire::kBadRequest, "\"data\" is not base64"));
    if (bytes->size() > wire::kMaxSavedGameBytes) {
        return finish(Error(413, wire::kTooLarge, "a saved game holds at most " +
                                                      std::to_string(wire::kMaxSavedGameBytes) + " bytes"));
    }
    PutResult put = m_store.WriteSave(me->id, resource, *revision, *played, *bytes, now);
    if (!put.written) {
        json conflict = {{"error", wire::kStaleRevision},
                         {"message", "the saved game has moved on to revision " + std::to_string(put.revision)}};
        if (put.stored) conflict["stored"] = SaveJson(*put.stored);
        return finish(Json(409, conflict));
    }
    return finish(Json(200, {{"revision", put.revision}, {"modified", now}}));
}

}  // namespace velk::server

namespace velk::server {

// A replay is verified at once when a verifier is free; otherwise its score is held and verified
// in the background (202), or refused when the queue is full.
ApiResponse Api::SubmitWithReplay(int64_t player, const std::string& board, int64_t score,
                                  const std::vector<uint8_t>& replay, int64_t now) {
    VerifierPool* pool = m_verification.pool;
    if (!pool || !pool->enabled()) {
        return Error(501, wire::kReplaysNotAccepted, "this service verifies no replays; send the score alone");
    }
    std::optional<Verdict> verdict = pool->TryVerify(replay);
    if (!verdict) {
        std::optional<int64_t> held =
            m_verification.queue ? m_verification.queue->Hold(player, board, score, replay) : std::nullopt;
        if (!held) {
            ApiResponse r = Error(503, wire::kUnavailable, "every replay verifier is busy; try again later");
            r.retryAfterSeconds = m_verification.queue ? m_verification.queue->RetryAfterSeconds() : 1;
            return r;
        }
        return Json(202, {{"pending", true}, {"score", score}});
    }
    switch (verdict->outcome) {
        case Verdict::Outcome::Verified: {
            if (verdict->score != score) {
                return Error(422, wire::kReplayMismatch,
                             "the replay ends on " + std::to_string(verdict->score) + " points, not " +
                                 std::to_string(score));
            }
            const VerifiedResult kept = m_store.SubmitVerifiedScore(player, board, score, replay, now);
            const ScoreResult& shown = m_verification.requireVerified ? kept.verified : kept.all;
            ServerLog::Info("a verified score", {{"player", std::to_string(player)},
                                                 {"score", std::to_string(score)},
                                                 {"turns", std::to_string(verdict->turns)}});
            return Json(200, {{"best", shown.best}, {"rank", shown.rank}, {"verified", true}});
        }
        case Verdict::Outcome::Refused:
            if (verdict->otherVersion) {
                return Error(422, wire::kReplayOtherVersion,
                             "the replay was made by another version of the game: " + verdict->reason);
            }
            if (verdict->overLimits) {
                return Error(422, wire::kReplayTooCostly,
                             "the replay could not be verified within this service's limits (" + verdict->reason +
                                 "); send the score alone");
            }
            return Error(422, wire::kReplayInvalid, "the replay does not play through: " + verdict->reason);
        case Verdict::Outcome::Failed:
            break;
    }
    ApiResponse r = Error(503, wire::kUnavailable, "the replay could not be verified just now; try again later");
    r.retryAfterSeconds = 60;
    return r;
}

}  // namespace velk::server

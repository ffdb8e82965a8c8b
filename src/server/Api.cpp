// The handlers: validation first, then the owner check, then the store; every failure is a 4xx
// or 5xx in the one error shape and nothing is stored for it.
#include "server/Api.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>
#include <string_view>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/services/gameservice/HttpWire.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/StoreSchema.h"
#include "server/Verdicts.h"

namespace velk::server {
namespace {

using nlohmann::json;

// Bytes that are not valid UTF-8 are written as the replacement character; with the library's
// default handler dump would throw, and one bad byte in a name or a reason would turn the answer
// into a 500.
ApiResponse Json(int status, const json& body) {
    ApiResponse r;
    r.status = status;
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

// Slashes only separate, so leading, trailing and doubled ones vanish: "/v1//me/" gives "v1" and
// "me" and finds the same route as "/v1/me". The path "/" gives an empty list, which matches no
// pattern.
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
    // from_chars skips no blanks and takes no plus sign, and the end test refuses a tail, so " 5",
    // "+5" and "5x" all fail. An empty text and a number too big for int come back as an error
    // code; "-3" parses and then falls to the range test.
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// The body as a JSON object, or the reason it is not one.
std::optional<json> ParseObject(const std::string& body, std::string* why) {
    // No body is an empty object: a call that needs no fields may send none.
    if (body.empty()) return json::object();
    // The false turns exceptions off: broken text comes back as a discarded value, which the next
    // test turns into a 400 instead of the 500 that Handle makes of an exception.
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
    // The parser keeps a number without a minus sign as unsigned, so 9223372036854775808 arrives
    // intact and would turn negative in the conversion below; it is refused here first. A number
    // written 1.0 is a float to the parser and is refused too.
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

// The rows carry no player id: `me` only marks the reader's own row.
json RowsJson(const std::vector<BoardRow>& rows, int64_t me) {
    json out = json::array();
    for (const BoardRow& r : rows) {
        out.push_back({{"rank", r.rank},
                       {"name", r.name},
                       {"score", r.score},
                       {"me", r.playerId == me},
                       {"verified", r.verified},
                       {"stage", r.stage},
                       {"balls", r.balls}});
    }
    return out;
}

// A score kept without proof, and why; ranked among every score.
ApiResponse Unverified(const ScoreResult& kept, const std::string& reason) {
    // A 200, because the score is stored. HideServerPaths looks into a successful answer only when
    // it finds the "reason" key, so a new name for that key has to be changed there as well.
    return Json(200, {{"best", kept.best}, {"rank", kept.rank}, {"verified", false}, {"reason", reason}});
}

ApiResponse Verified(const ScoreResult& shown) {
    return Json(200, {{"best", shown.best}, {"rank", shown.rank}, {"verified", true}});
}

// There is no best or rank yet, as the verdict is still to come. The same answer serves a fresh
// hold, a verification to be tried again, and a repeat of a submission that is still held.
ApiResponse HeldAnswer(int64_t score) { return Json(202, {{"pending", true}, {"score", score}}); }

ApiResponse Busy(const std::string& message, int retryAfterSeconds) {
    ApiResponse r = Api::Error(503, wire::kUnavailable, message);
    r.retryAfterSeconds = std::max(1, retryAfterSeconds);
    return r;
}

// How long one readiness check stands for every probe.
constexpr int64_t kReadyCheckMs = 250;

// An absolute path that names something on this machine ("/tmp/velk-verify-1a2b/replay.bin"),
// not a route ("/v1/me"): its first name is a folder at the root.
bool IsServerPath(std::string_view token) {
    if (token.size() < 2 || token.front() != '/') return false;
    // The search starts behind the leading slash, so "/tmp/a/b.bin" gives "/tmp". With no second
    // slash, next is npos and the whole token is its own first name. What decides is whether that
    // name is a folder on the machine now, except "/v1", which stays a route even if such a folder
    // exists.
    const size_t next = token.find('/', 1);
    const std::string top(token.substr(0, next));
    struct stat st {};
    return stat(top.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && top != "/v1";
}

// The text with every server path replaced: an answer tells a client nothing of the machine.
std::string WithoutServerPaths(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // A slash opens a path only at the start of the text or after a blank, a quote, an opening
        // bracket, '=' or ':'. The one in "and/or" is therefore copied like any other character.
        const bool starts = text[i] == '/' && (i == 0 || std::string_view(" \"'(=:[").find(text[i - 1]) != std::string_view::npos);
        if (!starts) {
            out += text[i++];
            continue;
        }
        // The candidate runs to the next blank, closing mark or line end. With a /tmp folder,
        // 'cannot open "/tmp/a.bin": denied' becomes 'cannot open "(a file of the service)":
        // denied'. The slash itself is no end mark, so end lies past i and the loop moves on each
        // time.
        size_t end = text.find_first_of(" \"',;)]\n", i);
        if (end == std::string::npos) end = text.size();
        if (IsServerPath(std::string_view(text).substr(i, end - i))) {
            out += "(a file of the service)";
        } else {
            out.append(text, i, end - i);
        }
        i = end;
    }
    return out;
}

// The game's own rule: a player whose verified games reached stage M (at least 100) may start at
// M - M % 100 - 1 or at any earlier stage just before a hundred.
bool StartEarned(int64_t stage, int64_t reached) {
    if (stage == 0) return true;
    // For reached = 250 the last line gives 250 - 50 - 1 = 199: stages 99 and 199 are open, 299 is
    // too far, and 150 fails here because 151 is no multiple of 100. With reached = 100 the one
    // later start is 99.
    if (reached < 100 || (stage + 1) % 100 != 0) return false;
    return stage <= reached - reached % 100 - 1;
}

// Used for a plain read and for the stored copy inside a 409, so a client reads both in the same
// way. The data goes as base64 because JSON text cannot carry raw bytes.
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
    // Adding 999 before the division rounds up: 1500 ms gives 2499 / 1000 = 2 seconds. Rounding
    // down would send the client back too early, and the floor of 1 keeps a wait of 0 ms from
    // reading as no wait at all.
    r.retryAfterSeconds = static_cast<int>(std::max<int64_t>(1, (retryAfterMs + 999) / 1000));
    return r;
}

}  // namespace

// The limit on tries per link code is given per minute and divided by 60 to match the per-second
// rates of the other limiters. A holder id is made only when there is no queue: SubmitWithReplay
// then claims scores under it, while with a queue it takes the claim's terms from the queue.
Api::Api(Store& store, ApiLimits limits, std::function<int64_t()> nowMs, ApiVerification verification)
    : m_store(store),
      m_byAddress(limits.perAddressPerSecond, limits.perAddressBurst),
      m_byToken(limits.perTokenPerSecond, limits.perTokenBurst),
      m_linkCodeByCode(limits.linkCodeTriesPerCodePerMinute / 60.0, limits.linkCodeTriesPerCodeBurst),
      m_linkCodeTries(limits.linkCodeTriesPerSecond, limits.linkCodeTriesBurst),
      m_limits(std::move(limits)),
      m_holder(verification.queue ? std::string() : NewHolderId()),
      m_now(nowMs ? std::move(nowMs) : SystemNowMs),
      m_verification(verification) {
    // Expiry times are the present plus this lifetime, so with zero or less a token would be
    // expired the moment it was issued; the default takes its place.
    if (m_limits.tokenLifetimeMs <= 0) m_limits.tokenLifetimeMs = ApiLimits{}.tokenLifetimeMs;
}

// The board that answers are read from. Scores are submitted under the plain name; where only
// verified scores count, readers are given the verified counterpart instead.
std::string Api::Shown(const std::string& board) const {
    return m_verification.requireVerified ? VerifiedBoard(board) : board;
}

// An exact, case-sensitive match against the configured names. It is meant for the name as the
// client sent it, before Shown may change it.
bool Api::IsBoard(const std::string& board) const {
    return std::find(m_limits.boards.begin(), m_limits.boards.end(), board) != m_limits.boards.end();
}

// The code is the fixed word for programs and the message is the text for people. HideServerPaths
// finds that text by the key "message", so the two must keep the same key.
ApiResponse Api::Error(int status, const char* code, const std::string& message) {
    return Json(status, {{"error", code}, {"message", message}});
}

// Messages and reasons are written for players, but a verifier's or a database's reason may name a
// file: those are cut from every refusal and every kept-unverified answer.
void Api::HideServerPaths(ApiResponse& r) {
    // Cheap tests first: the body is parsed only if it is JSON with a slash in it. Replays and
    // metrics have other content types and pass as they are.
    if (r.contentType != "application/json" || r.body.find('/') == std::string::npos) return;
    // A success without a reason is left alone. This matters for saved games, whose base64 data
    // may well contain slashes.
    if (r.status < 400 && r.body.find("\"reason\"") == std::string::npos) return;
    json j = json::parse(r.body, nullptr, false);
    if (!j.is_object()) return;
    bool changed = false;
    for (const char* key : {"message", "reason"}) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) continue;
        std::string text = WithoutServerPaths(it->get<std::string>());
        if (text != it->get<std::string>()) {
            *it = std::move(text);
            changed = true;
        }
    }
    // The body is written anew only after a real change; otherwise it goes out byte for byte as
    // the handler made it.
    if (changed) r.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The way in for each request: Route picks and runs the handler, and whatever it throws becomes an
// answer here. A StoreError is a 503 with a wait of five seconds, since trying again may help;
// other exceptions are a 500. The exception's own text goes to the log and the client gets a fixed
// sentence.
ApiResponse Api::Handle(const ApiRequest& request) {
    // The steady clock is for the duration alone, so setting the machine's time cannot distort it;
    // m_now gives the wall time the handlers work with.
    const auto start = std::chrono::steady_clock::now();
    ApiResponse r;
    std::string route;
    try {
        r = Route(request, &route);
    } catch (const StoreError& e) {
        ServerLog::Error("the database failed", {{"route", route}, {"reason", e.what()}});
        r = Error(503, wire::kUnavailable, "the service's database is not answering; try again later");
        r.retryAfterSeconds = 5;
    } catch (const std::exception& e) {
        ServerLog::Error("a request failed", {{"route", route}, {"reason", e.what()}});
        r = Error(500, wire::kInternal, "the service failed to answer");
    }
    // After an exception r is a new answer without a route, but Route had already filled `route`
    // before it ran the handler, so the failure is counted in the right place. Paths that match
    // nothing share the one name "unmatched"; otherwise each mistyped path would add a name to the
    // metrics.
    if (r.route.empty()) r.route = route.empty() ? "unmatched" : route;
    // A client told "unavailable" is told when to come back.
    if (r.status == 503 && r.retryAfterSeconds <= 0) r.retryAfterSeconds = 1;
    // This has to follow the catch blocks and the handlers, so that it sees the final body
    // whichever way it was made.
    HideServerPaths(r);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_metrics.Record(r.route, r.status, seconds);
    return r;
}

// What a handler is given: the request, the clock's reading and the path's parameters; for a
// player's route also the token's hash, the player, and the body of a POST or PUT as an object.
struct Api::Call {
    // A reference, not a copy: a Call must not outlive the request it was made for, so a handler
    // must not keep it for later work.
    const ApiRequest& request;
    std::string resource{};  // the {board} or {name} of the path
    std::string playerId{};  // the {playerId} of the path, as sent
    int64_t now = 0;
    std::string tokenHash{};
    PlayerInfo me{};
    json body = json::object();
};

namespace {

// Whether the path split into `seg` is `pattern`; if so, its parameters go to `resource` and `playerId`.
bool OnPath(std::string_view pattern, const std::vector<std::string>& seg, std::string* resource,
            std::string* playerId) {
    // The parameters are only remembered here and copied out after the full match. Route tries
    // many patterns on one Call, and a pattern that fails halfway must leave nothing behind in it.
    const std::string* named = nullptr;
    const std::string* player = nullptr;
    size_t i = 0;
    for (const std::string& part : seg) {
        if (i >= pattern.size()) return false;
        const size_t end = std::min(pattern.find('/', i + 1), pattern.size());
        // i stands on the slash before the wanted part. In "/v1/leaderboards/{board}" the first
        // round has i = 0 and end = 3 and compares "v1"; the next has i = 3 and end = 16 and
        // compares "leaderboards".
        const std::string_view want = pattern.substr(i + 1, end - i - 1);
        if (want == "{board}" || want == "{name}") named = &part;
        else if (want == "{playerId}") player = &part;
        else if (want != part) return false;
        i = end;
    }
    // A pattern not used up means the path is too short: "/v1/leaderboards" does not match
    // "/v1/leaderboards/{board}". The test at the top of the loop refuses a path that is too long.
    if (i != pattern.size()) return false;
    if (named) *resource = *named;
    if (player) *playerId = *player;
    return true;
}

// {playerId} is left out on purpose of the name check that depends on this: it is a number, and
// ReadReplay tests it itself.
bool HasResource(std::string_view pattern) {
    return pattern.find("{board}") != std::string_view::npos || pattern.find("{name}") != std::string_view::npos;
}

bool HasBoard(std::string_view pattern) { return pattern.find("{board}") != std::string_view::npos; }

// A token is exactly what NewToken makes: 64 lowercase hex digits, nothing around them.
bool IsTokenShaped(std::string_view token) {
    return token.size() == 64 &&
           std::all_of(token.begin(), token.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr const char* kSignInAgain = "the token is not known, has expired or was signed out; sign in again";

}  // namespace

const std::vector<Api::RouteSpec>& Api::Routes() {
    // Built once, on the first call, and shared by all threads afterwards, so it must stay
    // constant. A row gives the method, pattern, access, largest body and handler, and in one case
    // a shortcut that ServePlayer tries before it looks up the player. The 0 of the probes is not
    // compared with anything, because Serve runs a probe before it checks sizes.
    static const std::vector<RouteSpec> routes = {
        {"GET", "/healthz", Access::Probe, 0, &Api::Health},
        {"GET", "/readyz", Access::Probe, 0, &Api::Ready},
        {"GET", "/metrics", Access::Probe, 0, &Api::MetricsText},
        {"POST", "/v1/players", Access::Anyone, wire::kMaxBodyBytes, &Api::CreatePlayer},
        {"POST", "/v1/sessions", Access::Anyone, wire::kMaxBodyBytes, &Api::SignInWithLinkCode},
        {"DELETE", "/v1/sessions/current", Access::Player, wire::kMaxBodyBytes, &Api::SignOut},
        {"GET", "/v1/me", Access::Player, wire::kMaxBodyBytes, &Api::Me},
        {"POST", "/v1/link-codes", Access::Player, wire::kMaxBodyBytes, &Api::IssueLinkCode},
        {"POST", "/v1/games", Access::Player, wire::kMaxBodyBytes, &Api::NewGame},
        // Only a score, which may carry its replay, has the larger body.
        {"POST", "/v1/leaderboards/{board}/scores", Access::Player, wire::kMaxScoreBodyBytes, &Api::SubmitScore},
        {"GET", "/v1/leaderboards/{board}", Access::Player, wire::kMaxBodyBytes, &Api::ReadBoard,
         &Api::BoardWindowByToken},
        {"GET", "/v1/leaderboards/{board}/replays/{playerId}", Access::Player, wire::kMaxBodyBytes, &Api::ReadReplay},
        {"GET", "/v1/saved-games/{name}", Access::Player, wire::kMaxBodyBytes, &Api::ReadSave},
        {"PUT", "/v1/saved-games/{name}", Access::Player, wire::kMaxBodyBytes, &Api::WriteSave},
        {"GET", "/v1/saved-games/{name}/history", Access::Player, wire::kMaxBodyBytes, &Api::ReadHistory},
    };
    return routes;
}

// The route is found before anything is read, so that every answer is counted under it: a probe's
// under its path, the others' under the method asked for and the route's pattern.
ApiResponse Api::Route(const ApiRequest& req, std::string* routeName) {
    const std::vector<std::string> seg = Segments(req.path);
    Call call{req};
    // Two finds, to tell two refusals apart: a path that no pattern matches is a 404, and a known
    // path asked with a method it does not take is a 405.
    const RouteSpec* onPath = nullptr;
    const RouteSpec* route = nullptr;
    for (const RouteSpec& r : Routes()) {
        if (!OnPath(r.pattern, seg, &call.resource, &call.playerId)) continue;
        if (!onPath) onPath = &r;
        if (req.method == r.method) {
            route = &r;
            break;
        }
    }
    if (!onPath) return Error(404, wire::kNotFound, "no such resource");
    const bool probe = onPath->access == Access::Probe;
    *routeName = probe ? std::string(onPath->pattern) : req.method + " " + onPath->pattern;
    ApiResponse r;
    if (route) {
        r = Serve(*route, call);
    } else {
        r = Error(405, wire::kMethodNotAllowed,
                  probe ? std::string(onPath->method) + " only" : std::string(onPath->pattern) + " takes " + onPath->method);
    }
    r.route = *routeName;
    return r;
}

// The checks run from cheap to costly: the size, then the address's allowance, then parsing, and
// for a player's route the token. A body that is too large is refused before it uses up any
// allowance. Probes skip all of this, so a monitor that asks often is never turned away with a
// 429.
ApiResponse Api::Serve(const RouteSpec& route, Call& call) {
    const ApiRequest& req = call.request;
    if (route.access == Access::Probe) return (this->*route.handle)(call);
    if (req.body.size() > route.maxBody) {
        return Error(413, wire::kTooLarge, "this request's body holds at most " + std::to_string(route.maxBody / 1024) + " KiB");
    }
    // The clock is read once here, so the limiters, the expiry tests and the stored times of one
    // request all refer to the same instant.
    call.now = m_now();
    int64_t retryAfterMs = 0;
    if (!m_byAddress.Allow("a:" + req.remoteAddress, call.now, &retryAfterMs)) {
        return Limited("too many requests from this address; slow down", retryAfterMs);
    }
    if (route.access == Access::Anyone) {
        std::string why;
        auto body = ParseObject(req.body, &why);
        if (!body) return Error(400, wire::kBadRequest, why);
        call.body = std::move(*body);
        return (this->*route.handle)(call);
    }
    return ServePlayer(route, call);
}

// The token is tested in steps, its form, its allowance and then the store, so a malformed header
// costs no database call. Only after that come the body and the names in the path, and a handler
// can rely on all of them.
ApiResponse Api::ServePlayer(const RouteSpec& route, Call& call) {
    const ApiRequest& req = call.request;
    static constexpr std::string_view kBearer = "Bearer ";
    // The prefix must match to the letter, with one space, and something must follow it. "Bearer "
    // alone has the prefix's own length and is refused, so the substr below always has a token to
    // look at.
    if (req.authorization.size() <= kBearer.size() || req.authorization.compare(0, kBearer.size(), kBearer) != 0) {
        return Error(401, wire::kUnauthorized, "sign in first: Authorization: Bearer TOKEN");
    }
    // Only the very token: one with a byte more or less is another token, and none of ours.
    if (!IsTokenShaped(std::string_view(req.authorization).substr(kBearer.size()))) {
        return Error(401, wire::kUnauthorized, kSignInAgain);
    }
    // From here on the hash stands for the token: the limiter's key and the store's lookups use
    // it, and neither is given the token in clear.
    call.tokenHash = HashSecret(req.authorization.substr(kBearer.size()));
    int64_t retryAfterMs = 0;
    // Counted before the store is asked, so even a well-formed token that nobody owns soon runs
    // into its limit instead of causing a query each time.
    if (!m_byToken.Allow("t:" + call.tokenHash, call.now, &retryAfterMs)) {
        return Limited("too many requests for this player; slow down", retryAfterMs);
    }
    if (route.byToken) {
        // No value means that the shortcut declines and the general path goes on, so a shortcut
        // must decline before it has any effect. An answer from it skips everything below, which
        // is why it checks the token, the name and the board itself.
        if (std::optional<ApiResponse> answer = (this->*route.byToken)(call)) return *answer;
    }
    const std::optional<PlayerInfo> me = m_store.PlayerByToken(call.tokenHash, call.now, m_limits.tokenLifetimeMs);
    if (!me) return Error(401, wire::kUnauthorized, kSignInAgain);
    call.me = *me;
    // Bodies of GET and DELETE are not parsed, though their size was checked; their handlers see
    // an empty object.
    if (req.method == "POST" || req.method == "PUT") {
        std::string why;
        auto body = ParseObject(req.body, &why);
        if (!body) return Error(400, wire::kBadRequest, why);
        // A body may name its player; it must be the token's own.
        if (auto who = body->find("playerId"); who != body->end()) {
            // The id must be a JSON number: 7 passes for player 7, while the text "7" is refused
            // like a stranger's id.
            if (!who->is_number_integer() || who->get<int64_t>() != me->id) {
                return Error(403, wire::kForbidden, "that belongs to another player");
            }
        }
        call.body = std::move(*body);
    }
    // The form of the name is tested before the list of boards, so a malformed board name is a 400
    // and a well-formed but unknown one a 404. Names of saved games need only the right form.
    // Handlers do not repeat these tests.
    ApiResponse r = HasResource(route.pattern) && !wire::IsValidResourceName(call.resource)
                        ? Error(400, wire::kBadRequest, "a name is 1 to 64 of A-Z a-z 0-9 - . _")
                    : HasBoard(route.pattern) && !IsBoard(call.resource)
                        ? Error(404, wire::kNotFound, "this service keeps no board of that name")
                        : (this->*route.handle)(call);
    // Set for the refusals just above as well, so those can be put down to the player too.
    r.playerId = me->id;
    return r;
}

// Says only that the process answers. It asks the store for its kind and not whether the database
// works, which is the business of Ready.
ApiResponse Api::Health(const Call&) { return Json(200, {{"status", "ok"}, {"store", m_store.kind()}}); }

// Ready to take traffic: not stopping, and the database answers and takes a write.
ApiResponse Api::Ready(const Call& call) {
    // Asked first, so that a service on its way down turns traffic away without troubling the
    // database.
    if (m_draining) return Busy("the service is stopping", 1);
    std::string failure;
    {
        std::lock_guard lock(m_readyMutex);
        if (m_readyCheckedMs == 0 || call.now - m_readyCheckedMs >= kReadyCheckMs || call.now < m_readyCheckedMs) {
            std::string why;
            bool ready = false;
            // An exception counts as a reason for not being ready. If it escaped, Handle would log
            // it as a failed request and this function would not remember it.
            try {
                ready = m_store.Ready(&why);
            } catch (const std::exception& e) {
                why = e.what();
            }
            // An empty m_readyFailure means ready, so a store that fails without saying why must
            // be given some text, or the failure would read as success.
            if (!ready && why.empty()) why = "no reason given";
            // Logged when the reason differs from the last one, so an outage that lasts leaves one
            // line and not one for each probe.
            if (!ready && why != m_readyFailure) ServerLog::Warning("not ready", {{"reason", why}});
            m_readyFailure = ready ? std::string() : why;
            m_readyCheckedMs = call.now;
        }
        failure = m_readyFailure;
    }
    // The client gets a fixed sentence; the store's own reason stays in the log.
    if (!failure.empty()) return Busy("the service's database is not ready; try again later", 5);
    return Json(200, {{"status", "ready"}, {"store", m_store.kind()}});
}

ApiResponse Api::MetricsText(const Call&) {
    ApiResponse r;
    r.body = m_metrics.Text();
    r.contentType = "text/plain; version=0.0.4";
    return r;
}

ApiResponse Api::CreatePlayer(const Call& call) {
    auto name = call.body.find("name");
    if (name == call.body.end() || !name->is_string()) return Error(400, wire::kBadRequest, "\"name\" must be text");
    const std::string text = name->get<std::string>();
    if (std::string bad = wire::WhyBadPlayerName(text); !bad.empty()) return Error(400, wire::kBadRequest, bad);
    // The token in clear exists only here and in the answer, as the store gets its hash. It cannot
    // be looked up later; another device joins the same player through a link code.
    const std::string token = NewToken();
    const int64_t id = m_store.CreatePlayer(text, HashSecret(token), call.now, call.now + m_limits.tokenLifetimeMs);
    ServerLog::Info("player created", {{"player", std::to_string(id)}});
    ApiResponse r = Json(201, {{"playerId", id}, {"token", token}});
    r.playerId = id;
    return r;
}

ApiResponse Api::SignInWithLinkCode(const Call& call) {
    auto code = call.body.find("linkCode");
    if (code == call.body.end() || !code->is_string()) return Error(400, wire::kBadRequest, "\"linkCode\" must be text");
    auto normal = wire::NormalizeLinkCode(code->get<std::string>());
    if (!normal) return Error(400, wire::kBadRequest, "a link code is 8 letters and digits");
    // Guesses are bounded by the code and by all of them together, not only by the address.
    const std::string codeHash = HashSecret(*normal);
    int64_t retryAfterMs = 0;
    // One fixed key makes a single allowance for all callers together, so guesses spread over many
    // addresses still add up. Malformed codes were refused above and do not use it up.
    if (!m_linkCodeTries.Allow("all", call.now, &retryAfterMs)) {
        return Limited("too many link codes are being tried; try again shortly", retryAfterMs);
    }
    // The key is the hash of the normalised code, so different spellings of one code share one
    // allowance.
    if (!m_linkCodeByCode.Allow("c:" + codeHash, call.now, &retryAfterMs)) {
        return Limited("that link code has been tried too often; ask for a new one", retryAfterMs);
    }
    const std::string token = NewToken();
    auto player = m_store.SpendLinkCode(codeHash, HashSecret(token), call.now, call.now + m_limits.tokenLifetimeMs);
    // A wrong, a used and an expired code get the same words, so the answer does not tell which
    // codes ever existed.
    if (!player) return Error(401, wire::kUnauthorized, "the link code is wrong, used or expired");
    ServerLog::Info("signed in with a link code", {{"player", std::to_string(*player)}});
    ApiResponse r = Json(201, {{"playerId", *player}, {"token", token}});
    r.playerId = *player;
    return r;
}

ApiResponse Api::Me(const Call& call) { return Json(200, {{"playerId", call.me.id}, {"name", call.me.name}}); }

ApiResponse Api::IssueLinkCode(const Call& call) {
    const std::string code = NewLinkCode();
    const int64_t expires = call.now + wire::kLinkCodeLifetimeMs;
    // Only the hash is stored, and sign-in hashes the normalised form of what is typed.
    // NewLinkCode must therefore return codes already in that form, or the two hashes would never
    // meet.
    m_store.AddLinkCode(call.me.id, HashSecret(code), expires);
    return Json(201, {{"code", code}, {"expires", expires}});
}

ApiResponse Api::SignOut(const Call& call) {
    // The token was good a moment ago in ServePlayer; false here means that it went in between,
    // for instance through a second sign-out, and the answer is the one for an unknown token.
    if (!m_store.RevokeToken(call.tokenHash)) return Error(401, wire::kUnauthorized, kSignInAgain);
    ServerLog::Info("signed out", {{"player", std::to_string(call.me.id)}});
    return Json(200, {{"signedOut", true}});
}

// Issues the ticket a verified game is played from. Seed, stage and balls are fixed in the store
// here, and SubmitWithReplay later hands the verifier these stored values, not any the client
// sends with its score.
ApiResponse Api::NewGame(const Call& call) {
    const json& body = call.body;
    auto board = body.find("board");
    if (board == body.end() || !board->is_string() || !wire::IsValidResourceName(board->get<std::string>())) {
        return Error(400, wire::kBadRequest, "\"board\" must be a board's name: 1 to 64 of A-Z a-z 0-9 - . _");
    }
    if (!IsBoard(board->get<std::string>())) return Error(404, wire::kNotFound, "this service keeps no board of that name");
    std::string why;
    int64_t stage = 0, balls = 0;
    if (body.contains("stage")) {
        auto v = Count64(body, "stage", &why);
        if (!v || *v > wire::kMaxTicketStage) {
            return Error(400, wire::kBadRequest, "\"stage\" is a whole number from 0 to " + std::to_string(wire::kMaxTicketStage));
        }
        stage = *v;
    }
    if (body.contains("balls")) {
        // One bit for each ball type, so the largest value has them all set: three types would
        // give (1 << 3) - 1 = 7.
        constexpr int64_t kAllBalls = (int64_t{1} << wire::kBallTypes) - 1;
        auto v = Count64(body, "balls", &why);
        if (!v || *v > kAllBalls) {
            return Error(400, wire::kBadRequest, "\"balls\" is a whole number from 0 to " + std::to_string(kAllBalls));
        }
        balls = *v;
    }
    // Stage 0 is open to everyone, and testing it first saves the query for the stage the player
    // has reached.
    if (stage != 0 && !StartEarned(stage, m_store.ReachedStage(call.me.id))) {
        return Error(403, wire::kStartNotEarned,
                     "a game starts at stage " + std::to_string(stage) +
                         " only once a verified game of yours has gone well past it");
    }
    Ticket t;
    t.id = NewTicketId();
    t.player = call.me.id;
    t.board = board->get<std::string>();
    t.seed = NewSeed();
    t.stage = static_cast<int>(stage);
    t.balls = static_cast<int>(balls);
    t.issuedMs = call.now;
    // Stored before the answer leaves, so a ticket the client holds is one the store already
    // knows.
    m_store.AddTicket(t);
    return Json(201, {{"ticket", t.id}, {"seed", t.seed}, {"stage", t.stage}, {"balls", t.balls}, {"board", t.board}});
}

// Three outcomes: a score alone is stored and answered without a word on proof, a replay or a
// ticket without its partner is stored as unverified, and the two together go to SubmitWithReplay.
ApiResponse Api::SubmitScore(const Call& call) {
    const json& body = call.body;
    const int64_t player = call.me.id;
    std::string why;
    auto score = Count64(body, "score", &why);
    if (!score) return Error(400, wire::kBadRequest, why);
    auto replay = body.find("replay");
    auto ticket = body.find("ticket");
    if (replay == body.end() && ticket == body.end()) {
        const ScoreResult result = m_store.SubmitScore(player, call.resource, *score, call.now);
        return Json(200, {{"best", result.best}, {"rank", result.rank}});
    }
    if (ticket != body.end() && !ticket->is_string()) return Error(400, wire::kBadRequest, "\"ticket\" must be text");
    // Stays without a value when the body has no replay. Past the next block a value means that
    // the text was decoded and fits the limit, which counts decoded bytes and not the longer
    // base64 text.
    std::optional<std::vector<uint8_t>> bytes;
    if (replay != body.end()) {
        if (!replay->is_string()) return Error(400, wire::kBadRequest, "\"replay\" must be base64 text");
        bytes = wire::Base64Decode(replay->get<std::string>());
        if (!bytes) return Error(400, wire::kBadRequest, "\"replay\" is not base64");
        if (bytes->size() > wire::kMaxReplayBytes) {
            return Error(413, wire::kTooLarge, "a replay holds at most " + std::to_string(wire::kMaxReplayBytes) + " bytes");
        }
    }
    // Half a proof is none: the score is taken as a score alone would be, and a ticket is not spent.
    if (!bytes) {
        return Unverified(m_store.SubmitScore(player, call.resource, *score, call.now),
                          "a game ticket proves nothing without its game's replay");
    }
    if (ticket == body.end()) {
        return Unverified(m_store.SubmitScore(player, call.resource, *score, call.now),
                          "a replay proves nothing without the game ticket its game was played from");
    }
    return SubmitWithReplay(player, call.resource, *score, *bytes, ticket->get<std::string>(), call.now);
}

// A board screen's window: the token, the rows and the total in one call to the store. A malformed
// query takes the general path, which answers it.
std::optional<ApiResponse> Api::BoardWindowByToken(const Call& call) {
    const auto& query = call.request.query;
    if (!wire::IsValidResourceName(call.resource)) return std::nullopt;
    auto around = query.find("around");
    auto radiusText = query.find("radius");
    // The default must equal the one in ReadBoard. A text that is no count in range leaves this
    // without a value; the shortcut then declines and ReadBoard answers with the 400.
    std::optional<int> radius = 5;
    if (radiusText != query.end()) radius = ParseCount(radiusText->second, 0, wire::kMaxRadius);
    if (around == query.end() || around->second != "me" || !radius) return std::nullopt;
    if (!IsBoard(call.resource)) return std::nullopt;
    std::optional<AroundView> view =
        m_store.AroundForToken(call.tokenHash, Shown(call.resource), *radius, call.now, m_limits.tokenLifetimeMs);
    // The store checks the token in the same call, so no view means that the token is not valid,
    // not that the board is empty.
    if (!view) return Error(401, wire::kUnauthorized, kSignInAgain);
    ApiResponse r = Json(200, {{"rows", RowsJson(view->rows, view->player.id)}, {"total", view->total}});
    // ServePlayer returns this answer at once and does not reach its own line that sets the
    // player.
    r.playerId = view->player.id;
    return r;
}

ApiResponse Api::ReadBoard(const Call& call) {
    const auto& query = call.request.query;
    const std::string board = Shown(call.resource);
    std::vector<BoardRow> rows;
    // When `around` is present, `top` is not read at all, not even to refuse a bad value.
    if (auto around = query.find("around"); around != query.end()) {
        if (around->second != "me") return Error(400, wire::kBadRequest, "around=me is the only choice");
        int radius = 5;
        if (auto it = query.find("radius"); it != query.end()) {
            auto v = ParseCount(it->second, 0, wire::kMaxRadius);
            if (!v) return Error(400, wire::kBadRequest, "radius is 0 to " + std::to_string(wire::kMaxRadius));
            radius = *v;
        }
        rows = m_store.Around(board, call.me.id, radius);
    } else {
        int top = 10;
        if (auto it = query.find("top"); it != query.end()) {
            auto v = ParseCount(it->second, 1, wire::kMaxTop);
            if (!v) return Error(400, wire::kBadRequest, "top is 1 to " + std::to_string(wire::kMaxTop));
            top = *v;
        }
        rows = m_store.Top(board, top);
    }
    // The total comes from the same board as the rows. Taking the plain name here could count
    // players whose scores the rows leave out.
    return Json(200, {{"rows", RowsJson(rows, call.me.id)}, {"total", m_store.PlayerCount(board)}});
}

ApiResponse Api::ReadReplay(const Call& call) {
    int64_t player = 0;
    const std::string& text = call.playerId;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), player);
    // The whole text must be a number, so "12a" is refused, as are 0, negative ids and numbers
    // beyond 64 bits.
    if (ec != std::errc() || end != text.data() + text.size() || player < 1) {
        return Error(400, wire::kBadRequest, "a player id is a whole number from 1");
    }
    auto data = m_store.ReadReplay(call.resource, player);
    if (!data) return Error(404, wire::kNotFound, "that player has no verified score on this board");
    // Built by hand because Json would wrap the bytes in text. The content type also makes
    // HideServerPaths leave them alone.
    ApiResponse r;
    r.body.assign(data->begin(), data->end());
    r.contentType = "application/octet-stream";
    return r;
}

// The saved game is always the token's own player's, whatever the name.
ApiResponse Api::ReadSave(const Call& call) {
    auto game = m_store.ReadSave(call.me.id, call.resource);
    if (!game) return Error(404, wire::kNotFound, "nothing is saved under that name");
    return Json(200, SaveJson(*game));
}

ApiResponse Api::WriteSave(const Call& call) {
    const json& body = call.body;
    std::string why;
    auto revision = Count64(body, "revision", &why);
    // Read only if the revision was good: a second failure would overwrite the first reason in
    // `why`.
    auto played = revision ? Count64(body, "playedTimeMs", &why) : std::nullopt;
    if (!revision || !played) return Error(400, wire::kBadRequest, why);
    auto data = body.find("data");
    if (data == body.end() || !data->is_string()) return Error(400, wire::kBadRequest, "\"data\" must be base64 text");
    auto bytes = wire::Base64Decode(data->get<std::string>());
    if (!bytes) return Error(400, wire::kBadRequest, "\"data\" is not base64");
    if (bytes->size() > wire::kMaxSavedGameBytes) {
        return Error(413, wire::kTooLarge, "a saved game holds at most " + std::to_string(wire::kMaxSavedGameBytes) + " bytes");
    }
    PutResult put = m_store.WriteSave(call.me.id, call.resource, *revision, *played, *bytes, call.now, m_limits.saves);
    // The two quota refusals come before the test of `written`, because that test takes whatever
    // else was not written for a stale revision.
    if (put.refusal == PutResult::Refusal::TooManyNames) {
        return Error(429, wire::kQuotaExceeded,
                     "a player keeps at most " + std::to_string(m_limits.saves.maxNames) + " saved games");
    }
    if (put.refusal == PutResult::Refusal::TooManyBytes) {
        return Error(413, wire::kQuotaExceeded,
                     "a player's saved games and their history hold at most " +
                         std::to_string(m_limits.saves.maxBytes / 1024) + " KiB");
    }
    if (!put.written) {
        // Not made with Error, because it may carry one more member: the stored game, with which
        // the client can choose between the two copies without another request. The keys "error"
        // and "message" stay those of every refusal.
        json conflict = {{"error", wire::kStaleRevision},
                         {"message", "the saved game has moved on to revision " + std::to_string(put.revision)}};
        if (put.stored) conflict["stored"] = SaveJson(*put.stored);
        return Json(409, conflict);
    }
    return Json(200, {{"revision", put.revision}, {"modified", call.now}});
}

ApiResponse Api::ReadHistory(const Call& call) {
    json list = json::array();
    // Lists when each older copy was replaced and how long it had been played, without the data
    // itself.
    for (const HistoryEntry& h : m_store.History(call.me.id, call.resource)) {
        list.push_back({{"revision", h.revision}, {"playedTimeMs", h.playedTimeMs}, {"replaced", h.replacedMs}});
    }
    return Json(200, {{"history", list}});
}

}  // namespace velk::server

namespace velk::server {

// A replay is verified at once when a verifier is free and its game is not a long one; otherwise its
// score is held and verified in the background (202), or refused when the queue is full.
ApiResponse Api::SubmitWithReplay(int64_t player, const std::string& board, int64_t score,
                                  const std::vector<uint8_t>& replay, const std::string& ticketId, int64_t now) {
    VerifierPool* pool = m_verification.pool;
    // Without a verifier the ticket is neither read nor spent, and the score counts as any
    // unproven one.
    if (!pool || !pool->enabled()) {
        return Unverified(m_store.SubmitScore(player, board, score, now), "this service verifies no replays");
    }
    // A ticket that does not fit is the claim's own fault: no verifier runs for it.
    std::optional<Ticket> ticket = wire::IsValidTicketId(ticketId) ? m_store.ReadTicket(ticketId) : std::nullopt;
    if (!ticket) return Error(422, wire::kTicketUnknown, "this service issued no such game ticket");
    if (ticket->player != player) {
        return Error(403, wire::kTicketNotYours, "that game ticket was issued to another player");
    }
    if (ticket->board != board) {
        return Error(422, wire::kTicketMismatch, "that game ticket is for the board " + ticket->board);
    }
    // The replay's fingerprint. It is stored with the hold, so that AnswerSpent can tell the same
    // submission sent again from a second score on one ticket.
    const std::string hash = HashSecret(std::string(replay.begin(), replay.end()));
    // A ticket already spent starts no second run; the answer comes from what became of it.
    if (ticket->state != Ticket::State::Issued) return AnswerSpent(*ticket, score, hash);

    const PendingScore held{0, player, board, score, replay, ticket->id};
    const VerifierJob job = JobFor(pool->settings(), replay, TicketStart{ticket->seed, ticket->stage, ticket->balls});
    ReplayQueue* queue = m_verification.queue;
    // A long game does not even ask for a verifier here, so it cannot keep one from the short
    // games that are answered at once. No lease, for whichever reason, leads to the queue.
    std::optional<VerifierPool::Lease> lease = job.background ? std::nullopt : pool->TryLease();
    if (!lease) {
        // Nothing has been written yet and the ticket is still unspent, so the client can send the
        // very same request again.
        if (!queue) return Busy("every replay verifier is busy; try again later", 1);
        const HoldResult hold = queue->Hold(held, hash, job.background);
        switch (hold.outcome) {
            case HoldResult::Outcome::Held:
                return HeldAnswer(score);
            case HoldResult::Outcome::QueueFull:
                return Busy("every replay verifier is busy; try again later", queue->RetryAfterSeconds());
            case HoldResult::Outcome::PlayerFull:
                // The player's own share is taken: others' honest replays still find a place.
                return Limited("your scores already wait for verification; try again once they are settled",
                               int64_t{queue->RetryAfterSeconds()} * 1000);
            // Another request spent the ticket after it was read above; the answer below needs a
            // fresh read.
            case HoldResult::Outcome::TicketSpent:
                break;
        }
        return AnswerSpent(ticketId, score, hash);
    }
    // Held in the store, claimed by this process, while it is verified: should the process die
    // meanwhile, another takes it once the claim's lease ends. The same write spends the ticket,
    // so two requests cannot both spend it.
    HoldTerms terms;
    if (queue) {
        terms = queue->ClaimedTerms(false);
    } else {
        terms.holder = m_holder;
        // The claim lasts twice the time the run may take: 30 seconds give now + 60000 ms. If it
        // ended during the run, another process could take up the same score. The 64-bit 2 keeps
        // the product from overflowing an int.
        terms.leaseUntilMs = now + int64_t{2} * job.wallSeconds * 1000;
    }
    const HoldResult hold = m_store.AddPendingScore(held, hash, now, terms);
    if (hold.outcome != HoldResult::Outcome::Held) {
        // The verifier is given back before the store is asked again, so that it does not stand
        // idle for that time. The same holds for the reset after the run.
        lease.reset();
        return AnswerSpent(ticketId, score, hash);
    }
    const int64_t id = hold.id;
    Verdict verdict;
    {
        // Marks a run for the queue and ends with this block, so the settling below no longer
        // counts as verifying.
        const ReplayQueue::Active active(queue);
        verdict = lease->Run(replay, job);
    }
    lease.reset();
    const SettledScore settled = SettleVerdict(m_store, id, score, verdict, now);
    using Effect = SettledScore::Effect;
    // The run gave no verdict on the replay. With a queue the score stays held and is tried again
    // later; without one nothing here would come back to it, so the hold is released and the
    // client is asked to send it again in a minute.
    if (settled.effect == Effect::Retry) {
        if (queue) {
            queue->Retry(id, 1);
            return HeldAnswer(score);
        }
        m_store.ReleasePendingScore(id);
        return Busy("the replay could not be verified just now; try again later", 60);
    }
    // The score was settled by someone else in the meantime, so that outcome counts and not this
    // run's; it is read from the ticket.
    if (settled.settledElsewhere) return AnswerSpent(ticketId, score, hash);
    switch (settled.effect) {
        case Effect::Verified: {
            // The same choice as in Shown: the rank must belong to the board the player will then
            // look at.
            const ScoreResult& shown = m_verification.requireVerified ? settled.boards->verified : settled.boards->all;
            ServerLog::Info("a verified score", {{"player", std::to_string(player)},
                                                 {"score", std::to_string(score)},
                                                 {"turns", std::to_string(verdict.turns)}});
            return Verified(shown);
        }
        case Effect::Refused:
            return Error(422, wire::kReplayMismatch, settled.reason);
        // A score kept without proof is answered after the switch; Retry has already returned
        // above.
        case Effect::KeptUnverified:
        case Effect::Retry:
            break;
    }
    return Unverified(settled.boards->all, settled.reason);
}

// Takes the id because the caller's copy of the ticket still says Issued. The ticket is read anew,
// and if it is still unspent or gone, there is no outcome to report yet and the client is told to
// come back in a second.
ApiResponse Api::AnswerSpent(const std::string& ticketId, int64_t score, const std::string& replayHash) {
    std::optional<Ticket> ticket = m_store.ReadTicket(ticketId);
    if (!ticket || ticket->state == Ticket::State::Issued) {
        return Busy("the game ticket is in use; try again later", 1);
    }
    return AnswerSpent(*ticket, score, replayHash);
}

ApiResponse Api::AnswerSpent(const Ticket& ticket, int64_t score, const std::string& replayHash) {
    // Both must match. The same replay with another score, or the same score with another replay,
    // is a new claim on a spent ticket.
    if (ticket.score != score || !HashesEqual(ticket.replayHash, replayHash)) {
        return Error(409, wire::kTicketUsed, "that game ticket was spent on another score");
    }
    // The very score and replay again, as after an answer that was lost: the answer again.
    if (ticket.state == Ticket::State::Held) return HeldAnswer(score);
    if (ticket.refused) return Error(422, wire::kReplayMismatch, ticket.reason);
    // This looks up the player's best now, not the score of this ticket: if the ticket brought 500
    // and a later game 800, the repeat says 800. An unverified score is looked up on the plain
    // board, since the verified one would not show it.
    const std::optional<ScoreResult> best =
        m_store.BestScore(ticket.player, ticket.verified ? Shown(ticket.board) : ticket.board);
    if (!best) return Error(409, wire::kTicketUsed, "that game ticket was spent on a score no longer kept");
    return ticket.verified ? Verified(*best) : Unverified(*best, ticket.reason);
}

}  // namespace velk::server

// The API's behaviour as one table of cases, run on every store back end: each case gets a fresh,
// empty database and drives the handlers with a clock of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/Api.h"
#include "server/Store.h"

namespace velk::test {

struct ApiReply {
    int status = 0;
    nlohmann::json body;
    int retryAfterSeconds = 0;  // the Retry-After header, 0 when there is none
};

class ApiHarness {
public:
    // With verifier settings, scores may carry replays: a pool of them, and a queue for scores
    // that find every verifier busy.
    ApiHarness(std::unique_ptr<server::Store> store, server::ApiLimits limits = Unlimited(),
               std::optional<server::VerifierSettings> verifier = std::nullopt, bool requireVerified = false)
        : m_store(std::move(store)),
          m_pool(verifier ? std::make_unique<server::VerifierPool>(*verifier) : nullptr),
          m_queue(m_pool ? std::make_unique<server::ReplayQueue>(*m_store, *m_pool, [this] { return m_nowMs; })
                         : nullptr),
          m_api(*m_store, WithBoards(std::move(limits)), [this] { return m_nowMs; },
                {m_pool.get(), m_queue.get(), requireVerified}) {
        if (m_queue) m_queue->Start();
    }

    // No rate limits at all; the quotas as the server's defaults.
    static server::ApiLimits Unlimited() {
        server::ApiLimits l{0, 0, 0, 0};
        l.linkCodeTriesPerCodePerMinute = l.linkCodeTriesPerSecond = 0;
        return l;
    }
    // The boards the cases score on, unless a case names its own.
    static server::ApiLimits WithBoards(server::ApiLimits l) {
        if (l.boards.empty()) l.boards = {"main", "other", "ties", "empty", "velk_leaderboard_rank"};
        return l;
    }

    ApiReply Call(const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& token = "", std::map<std::string, std::string> query = {},
                  const std::string& address = "127.0.0.1") {
        server::ApiRequest req;
        req.method = method;
        req.path = path;
        req.body = body;
        req.query = std::move(query);
        if (!token.empty()) req.authorization = "Bearer " + token;
        req.remoteAddress = address;
        server::ApiResponse res = m_api.Handle(req);
        ApiReply reply{res.status, nlohmann::json::parse(res.body, nullptr, false), res.retryAfterSeconds};
        if (res.contentType == "application/json") {
            EXPECT_FALSE(reply.body.is_discarded()) << method << " " << path << " answered no JSON: " << res.body;
            if (res.status >= 400) {
                EXPECT_TRUE(reply.body.contains("error") && reply.body["error"].is_string() &&
                            reply.body.contains("message") && reply.body["message"].is_string())
                    << method << " " << path << " answered an error of another shape: " << res.body;
            }
        } else {
            reply.body = res.body;
        }
        return reply;
    }

    // A new player; its id and token.
    std::pair<int64_t, std::string> SignUp(const std::string& name) {
        ApiReply r = Call("POST", "/v1/players", nlohmann::json{{"name", name}}.dump());
        EXPECT_EQ(r.status, 201) << r.body.dump();
        if (r.status != 201) return {0, ""};
        return {r.body["playerId"].get<int64_t>(), r.body["token"].get<std::string>()};
    }

    ApiReply Score(const std::string& token, int64_t score, const std::string& board = "main") {
        return Call("POST", "/v1/leaderboards/" + board + "/scores", nlohmann::json{{"score", score}}.dump(), token);
    }

    ApiReply Put(const std::string& token, const std::string& name, int64_t revision, const std::string& base64,
                 int64_t playedMs = 0) {
        return Call("PUT", "/v1/saved-games/" + name,
                    nlohmann::json{{"revision", revision}, {"playedTimeMs", playedMs}, {"data", base64}}.dump(), token);
    }

    int64_t& nowMs() { return m_nowMs; }
    server::Store& store() { return *m_store; }
    server::VerifierPool* pool() { return m_pool.get(); }
    server::ReplayQueue* queue() { return m_queue.get(); }

private:
    int64_t m_nowMs = 1'700'000'000'000;
    std::unique_ptr<server::Store> m_store;
    std::unique_ptr<server::VerifierPool> m_pool;
    std::unique_ptr<server::ReplayQueue> m_queue;
    server::Api m_api;
};

struct ApiCase {
    const char* name;
    std::function<void(ApiHarness&)> run;
    server::ApiLimits limits = ApiHarness::Unlimited();
};

const std::vector<ApiCase>& ApiCases();

}  // namespace velk::test

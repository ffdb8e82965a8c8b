// Fuzzes velk-server's request handlers: any method, path, query, token and body is answered with
// a status HTTP means and, for an error, the one error shape; never a failure of the server.
// Input: a method byte, then the path, the query, the token choice and the body, split by '\n'.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "server/Api.h"
#include "server/ServerLog.h"
#include "server/Store.h"

namespace {

struct World {
    std::unique_ptr<velk::server::Store> store;
    std::unique_ptr<velk::server::Api> api;
    std::string token;
};

World& TheWorld() {
    static World w = [] {
        World w;
        velk::server::ServerLog::SetQuiet(true);
        w.store = velk::server::OpenStore("sqlite::memory:", 1);
        w.api = std::make_unique<velk::server::Api>(*w.store, velk::server::ApiLimits{0, 0, 0, 0}, [] { return int64_t{1}; });
        velk::server::ApiRequest signUp{"POST", "/v1/players", {}, "", "{\"name\":\"Fuzz\"}", "127.0.0.1"};
        w.token = nlohmann::json::parse(w.api->Handle(signUp).body)["token"];
        return w;
    }();
    return w;
}

std::string Take(const uint8_t*& p, const uint8_t* end) {
    std::string out;
    while (p < end && *p != '\n') out += static_cast<char>(*p++);
    if (p < end) ++p;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
    static const std::set<int> kStatuses = {200, 201, 400, 401, 403, 404, 405, 409, 413, 429};
    if (size == 0) return 0;
    World& w = TheWorld();
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    velk::server::ApiRequest req;
    req.method = kMethods[data[0] % 6];
    req.path = Take(p, end);
    const std::string query = Take(p, end);
    // "key=value&key=value", as the HTTP layer hands it over.
    for (size_t i = 0; i < query.size();) {
        size_t amp = query.find('&', i);
        if (amp == std::string::npos) amp = query.size();
        const std::string pair = query.substr(i, amp - i);
        const size_t eq = pair.find('=');
        req.query.emplace(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        i = amp + 1;
    }
    const std::string auth = Take(p, end);
    req.authorization = auth == "T" ? "Bearer " + w.token : auth;
    req.body.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    req.remoteAddress = "127.0.0.1";

    const velk::server::ApiResponse res = w.api->Handle(req);
    if (!kStatuses.count(res.status)) std::abort();
    if (res.contentType != "application/json") return 0;
    const nlohmann::json body = nlohmann::json::parse(res.body, nullptr, false);
    if (body.is_discarded()) std::abort();
    if (res.status >= 400 && !(body.contains("error") && body["error"].is_string() && body["message"].is_string())) {
        std::abort();
    }
    return 0;
}

// A test's plain calls to a velk-server it started: JSON requests with a player's token, and raw
// connections to the port for what a well-behaved client never sends.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

namespace velk::test {

struct Reply {
    int status = 0;  // 0: no answer
    nlohmann::json body;
};

// GET, PUT, DELETE or POST `body` (JSON) to `path`, as the player of `token` when one is given.
inline Reply Send(const std::string& url, const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& token = "", int readSeconds = 5) {
    httplib::Client client(url);
    client.set_connection_timeout(5);
    client.set_read_timeout(readSeconds);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "GET"      ? client.Get(path.c_str(), headers)
                        : method == "PUT"    ? client.Put(path.c_str(), headers, body, "application/json")
                        : method == "DELETE" ? client.Delete(path.c_str(), headers)
                                             : client.Post(path.c_str(), headers, body, "application/json");
    if (!r) return {};
    return {r->status, nlohmann::json::parse(r->body, nullptr, false)};
}

// A new player's token; empty (and the test failed) when the server made none.
inline std::string SignUp(const std::string& url, const std::string& name) {
    Reply r = Send(url, "POST", "/v1/players", nlohmann::json{{"name", name}}.dump());
    if (r.status != 201 || !r.body.contains("token")) {
        ADD_FAILURE() << "signing up " << name << " got " << r.status;
        return "";
    }
    return r.body["token"].get<std::string>();
}

// A connected socket to the loopback port, or -1; from the loopback address `from` when given
// (another loopback address is another client).
inline int ConnectTo(int port, const char* from = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace velk::test

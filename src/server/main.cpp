// velk-server: the online game service players share. Serves the API over HTTP/1.1 (or HTTPS),
// stops cleanly on SIGTERM or SIGINT: in-flight requests finish, then the database closes.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/services/gameservice/HttpWire.h"
#include "server/Api.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/WebRoot.h"
#include "server/Store.h"

using namespace velk;
using namespace velk::server;

namespace {

std::string ClientAddress(const httplib::Request& req, bool behindProxy) {
    if (behindProxy) {
        // The proxy appends the address it saw; anything before it is the client's to forge.
        const std::string forwarded = req.get_header_value("X-Forwarded-For");
        if (!forwarded.empty()) {
            std::string last = forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
            while (!last.empty() && last.front() == ' ') last.erase(0, 1);
            if (!last.empty()) return last;
        }
    }
    return req.remote_addr;
}

void Serve(httplib::Server& http, Api& api, const ServerOptions& options, const WebRoot& webRoot) {
    http.set_read_timeout(options.timeoutSeconds, 0);
    http.set_write_timeout(options.timeoutSeconds, 0);
    http.set_keep_alive_timeout(options.timeoutSeconds);
    // A connection is closed after this many requests; clients reconnect (the game's curl does).
    http.set_keep_alive_max_count(100000);
    // The largest body of any route; each route's own cap is checked in the handlers.
    http.set_payload_max_length(wire::kMaxScoreBodyBytes);
    // Small answers go out at once, not after the peer's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    const int threads = options.threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };

    auto handler = [&api, &options, &webRoot](const httplib::Request& req, httplib::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        if (webRoot.open()) {
            // The page runs threads only when its origin is isolated; the API's answers share it.
            res.set_header("Cross-Origin-Opener-Policy", WebRoot::kOpenerPolicy);
            res.set_header("Cross-Origin-Embedder-Policy", WebRoot::kEmbedderPolicy);
            if (req.method == "GET") {
                const bool gzip = WebRoot::AcceptsGzip(req.get_header_value("Accept-Encoding"));
                if (auto file = webRoot.Find(req.path, gzip)) {
                    res.status = 200;
                    if (!file->contentEncoding.empty()) res.set_header("Content-Encoding", file->contentEncoding);
                    // Caches keep the plain and the compressed answer apart.
                    res.set_header("Vary", "Accept-Encoding");
                    res.set_content(std::move(file->body), file->contentType.c_str());
                    return;
                }
            }
        }
        ApiRequest in;
        in.method = req.method;
        in.path = req.path;
        for (const auto& [k, v] : req.params) in.query.emplace(k, v);
        in.authorization = req.get_header_value("Authorization");
        in.body = req.body;
        in.remoteAddress = ClientAddress(req, options.behindProxy);
        ApiResponse out = api.Handle(in);
        res.status = out.status;
        res.set_content(out.body, out.contentType.c_str());
        if (out.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(out.retryAfterSeconds));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        char took[32];
        std::snprintf(took, sizeof took, "%.2f", ms);
        ServerLog::Fields fields = {{"route", out.route}, {"status", std::to_string(out.status)}, {"ms", took}};
        if (out.playerId) fields.emplace_back("player", std::to_string(out.playerId));
        if (out.status >= 500) ServerLog::Warning("request", fields);
        else ServerLog::Info("request", fields);
    };
    for (const char* pattern : {".*"}) {
        http.Get(pattern, handler);
        http.Post(pattern, handler);
        http.Put(pattern, handler);
        http.Delete(pattern, handler);
        http.Patch(pattern, handler);
        http.Options(pattern, handler);
    }
    // What the library answers by itself (413 for a body over the cap, 400 for a malformed
    // request, 404 for an unknown method) gets the one error shape too.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* code = res.status == 413 ? wire::kTooLarge
                           : res.status == 404 ? wire::kNotFound
                           : res.status >= 500 ? wire::kInternal
                                               : wire::kBadRequest;
        const std::string message = res.status == 413 ? "a request body holds at most 512 KiB (64 KiB but for a score with its replay)" : "the request was not understood";
        ApiResponse e = Api::Error(res.status, code, message);
        res.set_content(e.body, "application/json");
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        ApiResponse e = Api::Error(500, wire::kInternal, "the service failed to answer");
        res.status = 500;
        res.set_content(e.body, "application/json");
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    bool help = false;
    auto options = ParseServerOptions(argc, argv, &error, &help);
    if (!options) {
        if (help) {
            std::fputs(ServerUsage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "velk-server: %s\n%s", error.c_str(), ServerUsage().c_str());
        return 2;
    }
    ServerLog::SetFormat(options->logFormat);
    ServerLog::SetQuiet(options->quiet);

    // Signals are taken by one thread with sigwait; every other thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Store> store;
    try {
        store = OpenStore(options->db, options->dbConnections);
    } catch (const std::exception& e) {
        ServerLog::Error("cannot open the database", {{"reason", e.what()}});
        return 1;
    }

    std::unique_ptr<httplib::Server> http;
    if (!options->tlsCert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options->tlsCert.c_str(), options->tlsKey.c_str());
        if (!tls->is_valid()) {
            ServerLog::Error("cannot use the TLS certificate or key", {{"cert", options->tlsCert}, {"key", options->tlsKey}});
            return 1;
        }
        http = std::move(tls);
    } else {
        http = std::make_unique<httplib::Server>();
    }
    VerifierPool verifiers(options->verifier);
    std::unique_ptr<ReplayQueue> held;
    if (verifiers.enabled()) {
        held = std::make_unique<ReplayQueue>(*store, verifiers);
        held->Start();
    }
    Api api(*store, options->limits, {}, {&verifiers, held.get(), options->requireVerified});
    WebRoot webRoot;
    if (!options->webRoot.empty() && !webRoot.Open(options->webRoot)) {
        ServerLog::Error("cannot serve the web build", {{"folder", options->webRoot}});
        return 1;
    }
    Serve(*http, api, *options, webRoot);

    int port = options->port;
    if (port == 0) {
        port = http->bind_to_any_port(options->host.c_str());
    } else if (!http->bind_to_port(options->host.c_str(), port)) {
        port = -1;
    }
    if (port <= 0) {
        ServerLog::Error("cannot listen", {{"address", options->host + ":" + std::to_string(options->port)}});
        return 1;
    }
    std::printf("listening on %s:%d\n", options->host.c_str(), port);
    std::fflush(stdout);
    ServerLog::Info("started", {{"address", options->host + ":" + std::to_string(port)},
                                {"store", store->kind()},
                                {"tls", options->tlsCert.empty() ? "no" : "yes"},
                                {"verifiers", verifiers.enabled() ? std::to_string(options->verifier.workers) : "off"},
                                {"board", options->requireVerified ? "verified scores only" : "every score"}});

    std::atomic<bool> listening{true};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (!listening) return;
        ServerLog::Info("stopping", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
        // A replay under verification would hold its request for up to the verifier's timeout.
        verifiers.Cancel();
        // A signal in the moment before the server runs would find nothing to stop: ask again.
        while (listening) {
            http->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    http->listen_after_bind();
    listening = false;
    // Wakes the waiter when the server ended by itself; it ignores the signal then.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    // Every worker has finished its request by now; a verification still under way is cut short
    // and its score stays held for the next start. Closing the store ends the database cleanly.
    held.reset();
    store.reset();
    ServerLog::Info("stopped");
    return 0;
}

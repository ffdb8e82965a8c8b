// velk-server: the online game service players share. Serves the API over HTTP/1.1 (or HTTPS).
// SIGTERM or SIGINT drains it: /readyz turns 503, answers close their connections, and once no
// connection is left (or the grace period is over) requests in flight finish and the database closes.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/services/gameservice/HttpWire.h"
#include "server/Api.h"
#include "server/HttpFront.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/Store.h"
#include "server/TrustedProxies.h"
#include "server/WebRoot.h"

using namespace velk;
using namespace velk::server;

namespace {

// How long no connection at all must be open before a draining server stops early.
constexpr auto kQuietToStop = std::chrono::milliseconds(50);

HttpResponse FromApi(ApiResponse&& out) {
    HttpResponse res;
    res.status = out.status;
    res.contentType = out.contentType;
    res.body = std::move(out.body);
    if (out.retryAfterSeconds > 0) res.headers.emplace_back("Retry-After", std::to_string(out.retryAfterSeconds));
    return res;
}

// What the front answers by itself gets the one error shape too.
HttpResponse FrontError(int status) {
    const char* code = status == 413 ? wire::kTooLarge : status == 503 ? wire::kUnavailable
                       : status >= 500                 ? wire::kInternal
                                                       : wire::kBadRequest;
    const std::string message = status == 413 ? "a request body holds at most 64 KiB (512 KiB for a score with its replay)"
                                : status == 503 ? "the service has too many connections open; try again later"
                                : status == 431 ? "the request's headers are too large"
                                : status >= 500 ? "the service failed to answer"
                                                : "the request was not understood";
    ApiResponse e = Api::Error(status, code, message);
    if (status == 503) e.retryAfterSeconds = 1;
    return FromApi(std::move(e));
}

HttpResponse ServeWebFile(const HttpRequest& req, WebFile&& file) {
    HttpResponse res;
    res.contentType = file.contentType;
    if (!file.contentEncoding.empty()) res.headers.emplace_back("Content-Encoding", file.contentEncoding);
    // Caches keep the plain and the compressed answer apart.
    res.headers.emplace_back("Vary", "Accept-Encoding");
    res.headers.emplace_back("Accept-Ranges", "bytes");
    const std::string range = req.Header("Range");
    bool unsatisfiable = false;
    auto one = range.empty() ? std::nullopt : WebRoot::OneRange(range, file.body.size(), &unsatisfiable);
    if (unsatisfiable) {
        res.status = 416;
        res.headers.emplace_back("Content-Range", "bytes */" + std::to_string(file.body.size()));
        return res;
    }
    if (one) {
        res.status = 206;
        res.headers.emplace_back("Content-Range", "bytes " + std::to_string(one->first) + "-" + std::to_string(one->last) +
                                                      "/" + std::to_string(file.body.size()));
        res.body = file.body.substr(one->first, one->last - one->first + 1);
        return res;
    }
    res.body = std::move(file.body);
    return res;
}

HttpFront::Handler Handler(Api& api, const WebRoot& webRoot, const TrustedProxies& proxies) {
    return [&api, &webRoot, &proxies](HttpRequest& req) {
        const auto start = std::chrono::steady_clock::now();
        HttpResponse res;
        bool served = false;
        // (A HEAD is answered as its GET; the front sends the headers alone.)
        if (webRoot.open() && (req.method == "GET" || req.method == "HEAD")) {
            const bool gzip = WebRoot::AcceptsGzip(req.Header("Accept-Encoding"));
            if (auto file = webRoot.Find(req.path, gzip)) {
                res = ServeWebFile(req, std::move(*file));
                served = true;
            }
        }
        if (!served) {
            ApiRequest in;
            in.method = req.method;
            in.path = req.path;
            for (const auto& [k, v] : req.query) in.query.emplace(k, v);
            in.authorization = req.Header("Authorization");
            in.body = std::move(req.body);
            in.remoteAddress = proxies.ClientAddress(req.peer, req.HeaderLines("X-Forwarded-For"));
            ApiResponse out = api.Handle(in);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            char took[32];
            std::snprintf(took, sizeof took, "%.2f", ms);
            ServerLog::Fields fields = {{"route", out.route}, {"status", std::to_string(out.status)}, {"ms", took}};
            if (out.playerId) fields.emplace_back("player", std::to_string(out.playerId));
            if (out.status >= 500) ServerLog::Warning("request", fields);
            else ServerLog::Info("request", fields);
            res = FromApi(std::move(out));
        }
        if (webRoot.open()) {
            // The page runs threads only when its origin is isolated; the API's answers share it.
            res.headers.emplace_back("Cross-Origin-Opener-Policy", WebRoot::kOpenerPolicy);
            res.headers.emplace_back("Cross-Origin-Embedder-Policy", WebRoot::kEmbedderPolicy);
        }
        return res;
    };
}

// Every connection is a descriptor: the soft limit goes up to the hard one.
void RaiseOpenFiles() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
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
    RaiseOpenFiles();
    // Large bodies (a web file, a replay) are mapped and given back when freed, rather than kept in
    // each handler thread's heap, where a few 4 MiB files per thread add up.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // Signals are taken by one thread with sigwait; every other thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    TrustedProxies proxies;
    for (const std::string& cidr : options->trustedProxies) proxies.Add(cidr);

    std::unique_ptr<Store> store;
    try {
        store = OpenStore(options->db, options->dbConnections);
    } catch (const std::exception& e) {
        ServerLog::Error("cannot open the database", {{"reason", e.what()}});
        return 1;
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

    HttpFrontSettings front;
    front.host = options->host;
    front.port = options->port;
    front.handlerThreads = options->threads;
    front.ioThreads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 2, 4);
    front.requestSeconds = options->timeoutSeconds;
    front.idleSeconds = options->keepAliveSeconds;
    front.connectionsPerAddress = options->connectionsPerAddress;
    front.maxConnections = options->maxConnections;
    // The largest body of any route; each route's own cap is checked in the handlers.
    front.maxBodyBytes = wire::kMaxScoreBodyBytes;
    front.tlsCert = options->tlsCert;
    front.tlsKey = options->tlsKey;
    front.uncapped = [&proxies](const std::string& peer) { return proxies.Contains(peer); };
    HttpFront http(front, Handler(api, webRoot, proxies), FrontError);
    if (!http.Listen(&error)) {
        if (!options->tlsCert.empty() && error.rfind("cannot use the TLS", 0) == 0) {
            ServerLog::Error("cannot use the TLS certificate or key", {{"cert", options->tlsCert}, {"key", options->tlsKey}});
        } else {
            ServerLog::Error("cannot listen", {{"address", options->host + ":" + std::to_string(options->port)},
                                               {"reason", error}});
        }
        return 1;
    }
    const int port = http.port();
    http.Start();
    std::printf("listening on %s:%d\n", options->host.c_str(), port);
    std::fflush(stdout);
    ServerLog::Info("started", {{"address", options->host + ":" + std::to_string(port)},
                                {"store", store->kind()},
                                {"tls", options->tlsCert.empty() ? "no" : "yes"},
                                {"verifiers", verifiers.enabled() ? std::to_string(options->verifier.workers) : "off"},
                                {"board", options->requireVerified ? "verified scores only" : "every score"},
                                {"trusted proxies", proxies.empty() ? "none" : std::to_string(options->trustedProxies.size())}});

    int sig = 0;
    sigwait(&stopSignals, &sig);
    ServerLog::Info("stopping", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
    api.SetDraining(true);
    http.Drain();
    // A load balancer sees /readyz fail and sends the rest elsewhere; the grace ends early once
    // nothing is connected.
    const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::seconds(options->drainSeconds);
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < graceEnd) {
        const auto now = std::chrono::steady_clock::now();
        if (http.connections() > 0) quietSince = now;
        else if (now - quietSince >= kQuietToStop) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A replay under verification would hold its request for up to the verifier's timeout: it is
    // cut short and its score stays held for the next start.
    verifiers.Cancel();
    http.Stop(options->timeoutSeconds * 1000);
    // Every handler has finished by now. Closing the store ends the database cleanly.
    held.reset();
    store.reset();
    ServerLog::Info("stopped");
    return 0;
}

// Web fetches on libcurl: one worker thread per fetch driving a multi handle, so the main thread
// can cancel it within a few milliseconds when the fetch's owner goes away. The web build's worker
// asks the browser's fetch instead.
#include "platform/services/WebFetch.h"

#ifdef __EMSCRIPTEN__
#include "platform/services/BrowserFetch.h"
#else
#include <curl/curl.h>
#endif

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/Time.h"
#include "platform/core/WallClock.h"
#include "platform/services/AppServices.h"

namespace velk {

struct WebFetch::Shared {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::atomic<bool> cancel{false};
    std::thread thread;
    // Written by the worker before `finished`, read by the main thread after it.
    std::string error;
    std::string text;
    long status = 0;
};

namespace {

std::optional<WebFetchLimits> g_defaultLimits;
std::optional<bool> g_repeatableRuns;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsWebLink(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (Lower(url[i]) != prefix[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

#ifndef __EMSCRIPTEN__
struct Sink {
    std::string* body;
    size_t maxBytes;
    bool tooLong = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->body->size() + n > sink->maxBytes) {
        sink->tooLong = true;
        return 0;  // stops the transfer
    }
    sink->body->append(data, n);
    return n;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Empty for a good transfer with a 2xx status, else why it failed.
std::string Describe(CURLcode result, long status, bool cancelled, bool tooLong, const char* detail,
                     const WebFetchLimits& limits) {
    if (cancelled) return "cancelled";
    if (tooLong || result == CURLE_FILESIZE_EXCEEDED) {
        return "the document is longer than " + std::to_string(limits.maxBytes) + " bytes";
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        return "timed out (" + std::string(detail[0] ? detail : "no answer in time") + ")";
    }
    if (result == CURLE_TOO_MANY_REDIRECTS) return "more than " + std::to_string(limits.maxRedirects) + " redirects";
    if (result == CURLE_UNSUPPORTED_PROTOCOL) return "redirected to a link that is not http or https";
    if (result != CURLE_OK) return std::string(curl_easy_strerror(result)) + (detail[0] ? std::string(": ") + detail : "");
    if (status < 200 || status > 299) return "HTTP status " + std::to_string(status);
    return {};
}

#endif

// The whole fetch, on the worker thread. Writes only into `shared`.
void RunFetch(const std::shared_ptr<WebFetch::Shared>& shared, const std::string& url, WebFetchLimits limits) {
    std::string body;
    std::string error;
    long status = 0;
#ifdef __EMSCRIPTEN__
    // The browser follows redirects itself and cannot be told to stop; a fetch cannot be cancelled
    // either, so the time limit bounds it.
    BrowserFetchRequest request;
    request.url = url;
    request.timeoutMs = limits.totalTimeoutMs;
    request.maxBytes = limits.maxBytes;
    BrowserFetchReply reply = BrowserFetchNow(request);
    status = reply.status;
    if (shared->cancel.load()) error = "cancelled";
    else if (reply.timedOut) error = "timed out (no answer in time)";
    else if (!reply.error.empty()) error = reply.error;
    else if (status < 200 || status > 299) error = "HTTP status " + std::to_string(status);
    else body = std::move(reply.body);
#else
    char detail[CURL_ERROR_SIZE] = {0};
    Sink sink{&body, limits.maxBytes};

    CURL* easy = curl_easy_init();
    CURLM* multi = easy ? curl_multi_init() : nullptr;
    if (!easy || !multi) {
        error = "cannot start a web transfer";
    } else {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Velk");
        // The machine itself is never reached through a proxy.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_multi_add_handle(multi, easy);

        int running = 1;
        bool cancelled = false;
        while (running > 0) {
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) {
                error = curl_multi_strerror(mc);
                break;
            }
            if (running == 0) break;
            if (shared->cancel.load()) {
                cancelled = true;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        }
        CURLcode result = CURLE_OK;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (error.empty()) error = Describe(result, status, cancelled, sink.tooLong, detail, limits);
        curl_multi_remove_handle(multi, easy);
    }
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);

#endif

    std::lock_guard lock(shared->mutex);
    shared->error = std::move(error);
    if (shared->error.empty()) shared->text = std::move(body);
    shared->status = status;
    shared->finished = true;
    shared->finishedChanged.notify_all();
}

}  // namespace

WebFetchLimits WebFetch::DefaultLimits() { return g_defaultLimits.value_or(WebFetchLimits{}); }
void WebFetch::SetDefaultLimits(std::optional<WebFetchLimits> limits) { g_defaultLimits = limits; }

bool WebFetch::RepeatableRuns() { return g_repeatableRuns.value_or(WallClock::isVirtual()); }
void WebFetch::SetRepeatableRuns(std::optional<bool> repeatable) { g_repeatableRuns = repeatable; }

std::shared_ptr<WebFetch> WebFetch::Start(std::string url, WebFetchLimits limits) {
    std::shared_ptr<WebFetch> fetch(new WebFetch());
    fetch->m_url = std::move(url);
    std::string refused = WhyLinkRefused(fetch->m_url);
    if (refused.empty() && !IsWebLink(fetch->m_url)) refused = "only http and https links are fetched";
    if (!refused.empty()) {
        fetch->m_error = "refused: " + refused;
        fetch->m_delivered = true;
        return fetch;
    }
#ifndef __EMSCRIPTEN__
    GlobalInit();
#endif
    fetch->m_repeatable = RepeatableRuns();
    fetch->m_startFrame = Time::frameCount();
    fetch->m_shared = std::make_shared<Shared>();
    std::shared_ptr<Shared> shared = fetch->m_shared;
    shared->thread = std::thread([shared, url = fetch->m_url, limits] { RunFetch(shared, url, limits); });
    return fetch;
}

WebFetch::~WebFetch() {
    if (m_shared && m_shared->thread.joinable()) {
        m_shared->cancel = true;
        m_shared->thread.join();
    }
}

bool WebFetch::Done() {
    if (m_delivered) return true;
    if (m_repeatable) {
        // The same frame every run, whatever the network's speed.
        if (Time::frameCount() <= m_startFrame) return false;
        Wait();
        return true;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->finished) return false;
    }
    TakeResult();
    return true;
}

void WebFetch::Wait() {
    if (m_delivered) return;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->finishedChanged.wait(lock, [&] { return m_shared->finished; });
    }
    TakeResult();
}

void WebFetch::TakeResult() {
    if (m_shared->thread.joinable()) m_shared->thread.join();
    m_error = std::move(m_shared->error);
    m_text = std::move(m_shared->text);
    m_status = m_shared->status;
    m_delivered = true;
}

}  // namespace velk

// One curl easy handle, reset per request but kept, so keep-alive saves a handshake per call. The web
// build asks the browser's fetch, which keeps its own connections.
#include "platform/services/gameservice/HttpServiceClient.h"

#ifdef __EMSCRIPTEN__

#include <algorithm>

#include "platform/services/BrowserFetch.h"

namespace velk {

HttpServiceClient::HttpServiceClient(std::string baseUrl, long timeoutMs)
    : m_baseUrl(std::move(baseUrl)), m_timeoutMs(timeoutMs) {
    while (!m_baseUrl.empty() && m_baseUrl.back() == '/') m_baseUrl.pop_back();
}

HttpServiceClient::~HttpServiceClient() = default;

// The browser's fetch hands over no Retry-After: a busy server is tried again on the back-off.
HttpReply HttpServiceClient::Send(const char* method, const std::string& path, const std::string& body,
                                  const std::string& token, long timeoutMs) {
    BrowserFetchRequest request;
    request.method = method;
    request.url = m_baseUrl + path;
    request.body = body;
    request.timeoutMs = std::max(timeoutMs, m_timeoutMs);
    request.maxBytes = kMaxReplyBytes;
    request.headers = {"Content-Type", "application/json", "Accept", "application/json"};
    if (!token.empty()) request.headers.insert(request.headers.end(), {"Authorization", "Bearer " + token});
    BrowserFetchReply answer = BrowserFetchNow(request);
    // The header held the token: nothing of it outlives the call.
    for (std::string& h : request.headers) std::fill(h.begin(), h.end(), '\0');
    HttpReply reply;
    reply.status = answer.status;
    reply.error = std::move(answer.error);
    reply.timedOut = answer.timedOut;
    if (reply.error.empty()) reply.body = std::move(answer.body);
    else reply.status = 0;
    return reply;
}

}  // namespace velk

#else

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <string_view>

namespace velk {
namespace {

struct Sink {
    std::string* body;
    bool tooLong = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > HttpServiceClient::kMaxReplyBytes) {
        sink->tooLong = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

// Only the delta-seconds form: the service sends no dates.
size_t ReadRetryAfter(char* data, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    std::string_view line(data, n);
    constexpr std::string_view kName = "retry-after:";
    if (line.size() > kName.size()) {
        bool named = true;
        for (size_t i = 0; i < kName.size() && named; ++i) {
            named = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
        }
        if (named) {
            line.remove_prefix(kName.size());
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            int seconds = 0;
            auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), seconds);
            if (ec == std::errc() && end != line.data() && seconds > 0) *static_cast<int*>(user) = seconds;
        }
    }
    return n;
}

}  // namespace

HttpServiceClient::HttpServiceClient(std::string baseUrl, long timeoutMs)
    : m_baseUrl(std::move(baseUrl)), m_timeoutMs(timeoutMs) {
    while (!m_baseUrl.empty() && m_baseUrl.back() == '/') m_baseUrl.pop_back();
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
}

HttpServiceClient::~HttpServiceClient() {
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

HttpReply HttpServiceClient::Send(const char* method, const std::string& path, const std::string& body,
                                  const std::string& token, long timeoutMs) {
    HttpReply reply;
    auto* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        reply.error = "cannot start a web transfer";
        return reply;
    }
    curl_easy_reset(curl);
    const std::string url = m_baseUrl + path;
    char detail[CURL_ERROR_SIZE] = {0};
    Sink sink{&reply.body};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json");
    std::string auth;
    if (!token.empty()) {
        auth = "Authorization: Bearer " + token;
        headers = curl_slist_append(headers, auth.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (std::string_view(method) == "POST" || std::string_view(method) == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const long allowedMs = std::max(timeoutMs, m_timeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, allowedMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadRetryAfter);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.retryAfterSeconds);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velk");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    // The header held the token: nothing of it outlives the call.
    std::fill(auth.begin(), auth.end(), '\0');
    if (sink.tooLong) {
        reply.error = "the answer is longer than " + std::to_string(kMaxReplyBytes) + " bytes";
        reply.body.clear();
        return reply;
    }
    if (rc != CURLE_OK) {
        reply.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        reply.error = reply.timedOut ? "no answer within " + std::to_string(allowedMs) + " ms"
                                     : std::string(curl_easy_strerror(rc)) + (detail[0] ? std::string(": ") + detail : "");
        reply.body.clear();
        return reply;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace velk

#endif

// Blocking HTTP exchanges with velk-server on libcurl, for a service's worker thread: one handle
// kept between calls (the connection stays open), bounded time and size, never a proxy for the
// machine itself. The token is sent as a header and never logged.
#pragma once

#include <cstddef>
#include <string>

namespace velk {

struct HttpReply {
    long status = 0;     // 0: no answer (see error)
    std::string body;
    std::string error;   // empty when an answer came
    bool timedOut = false;
    int retryAfterSeconds = 0;  // the answer's Retry-After in seconds; 0 when it gave none
};

class HttpServiceClient {
public:
    static constexpr long kDefaultTimeoutMs = 5000;
    static constexpr size_t kMaxReplyBytes = 256 * 1024;

    explicit HttpServiceClient(std::string baseUrl, long timeoutMs = kDefaultTimeoutMs);
    ~HttpServiceClient();
    HttpServiceClient(const HttpServiceClient&) = delete;
    HttpServiceClient& operator=(const HttpServiceClient&) = delete;

    // `path` starts with '/'; `token` empty: no Authorization header. `timeoutMs` above 0 gives this
    // call longer to answer (connecting still has the client's own time).
    HttpReply Send(const char* method, const std::string& path, const std::string& body, const std::string& token,
                   long timeoutMs = 0);
    const std::string& baseUrl() const { return m_baseUrl; }

private:
    std::string m_baseUrl;
    long m_timeoutMs;
    void* m_curl = nullptr;
};

}  // namespace velk

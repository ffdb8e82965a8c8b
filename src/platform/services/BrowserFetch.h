// One blocking HTTP exchange through the browser's fetch, for the web build's worker threads (the
// browser allows a synchronous fetch off its main thread only). The desktop build uses libcurl.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velk {

struct BrowserFetchRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::vector<std::string> headers;  // name and value, one after the other
    long timeoutMs = 10000;
    size_t maxBytes = 4096;  // a longer answer is a failure, not a cut one
};

struct BrowserFetchReply {
    long status = 0;  // 0: no answer (see error)
    std::string body;
    std::string error;  // empty when an answer came within the limits
    bool timedOut = false;
};

// Worker threads of the web build only.
BrowserFetchReply BrowserFetchNow(const BrowserFetchRequest& request);

}  // namespace velk

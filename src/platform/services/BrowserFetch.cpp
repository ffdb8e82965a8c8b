// The browser's fetch (Emscripten's fetch API), synchronous on the calling worker thread.
#include "platform/services/BrowserFetch.h"

#ifdef __EMSCRIPTEN__

#include <emscripten/fetch.h>

#include <cstring>

namespace velk {

BrowserFetchReply BrowserFetchNow(const BrowserFetchRequest& request) {
    BrowserFetchReply reply;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = static_cast<unsigned long>(request.timeoutMs);
    std::vector<const char*> headers;
    for (const std::string& h : request.headers) headers.push_back(h.c_str());
    headers.push_back(nullptr);
    attr.requestHeaders = headers.data();
    if (!request.body.empty()) {
        attr.requestData = request.body.data();
        attr.requestDataSize = request.body.size();
    }
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, request.url.c_str());
    if (!fetch) {
        reply.error = "cannot start a web transfer";
        return reply;
    }
    reply.status = fetch->status;
    if (fetch->readyState < 4 || fetch->status == 0) {
        // The browser reports a network failure, a refused link and a time-out alike as status 0.
        reply.timedOut = fetch->readyState < 4;
        reply.error = reply.timedOut ? "no answer within " + std::to_string(request.timeoutMs) + " ms"
                                     : std::string("no answer from ") + request.url;
        reply.status = 0;
    } else if (fetch->numBytes > request.maxBytes) {
        reply.error = "the answer is longer than " + std::to_string(request.maxBytes) + " bytes";
    } else {
        reply.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    }
    emscripten_fetch_close(fetch);
    return reply;
}

}  // namespace velk

#endif

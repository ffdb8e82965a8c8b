// A web fetch of a small text document on a worker thread. The result is picked up on the main
// thread (a routine waits with `co_await WaitUntil{[f] { return f->Done(); }}`). Only http and
// https, with bounded redirects, time and size, so a bad server cannot hold a fetch for ever.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace velk {

struct WebFetchLimits {
    long totalTimeoutMs = 10000;
    long connectTimeoutMs = 5000;
    size_t maxBytes = 4096;  // a longer body is a failure, not a cut one
    long maxRedirects = 3;
};

class WebFetch {
public:
    // Starts fetching `url` now. A link that is not http or https, or holds blanks or control
    // characters, is not fetched: the fetch is done at once with the reason as its error.
    static std::shared_ptr<WebFetch> Start(std::string url, WebFetchLimits limits = DefaultLimits());

    // The limits Start uses when given none; tests shorten them.
    static WebFetchLimits DefaultLimits();
    static void SetDefaultLimits(std::optional<WebFetchLimits> limits);

    // Whether a run must repeat exactly (headless): then a fetch is never done in the frame that
    // started it, and the first check in any later frame waits for it to end. Unset: headless is
    // told by the virtual wall clock.
    static bool RepeatableRuns();
    static void SetRepeatableRuns(std::optional<bool> repeatable);

    ~WebFetch();
    WebFetch(const WebFetch&) = delete;
    WebFetch& operator=(const WebFetch&) = delete;

    // Main thread. True once the result is here; error() and text() are valid from then on.
    bool Done();
    // Blocks until the result is here (bounded by the limits).
    void Wait();

    // Empty on success; otherwise what went wrong ("HTTP status 404", "timed out ...", ...).
    const std::string& error() const { return m_error; }
    const std::string& text() const { return m_text; }
    long status() const { return m_status; }
    const std::string& url() const { return m_url; }

    struct Shared;  // between the two threads

private:
    WebFetch() = default;
    void TakeResult();

    std::string m_url;
    std::shared_ptr<Shared> m_shared;
    long m_startFrame = 0;
    bool m_repeatable = false;
    bool m_delivered = false;
    std::string m_error;
    std::string m_text;
    long m_status = 0;
};

}  // namespace velk

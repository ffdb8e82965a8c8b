// The version document's fetch and its strict reading.
#include "frontend/VersionCheck.h"

#include "frontend/NumberText.h"
#include "platform/core/Log.h"
#include "platform/services/WebFetch.h"

namespace velk {

std::optional<int32_t> ParseVersionDocument(std::string_view text) {
    // Only blanks, tabs and line breaks may stand around the number (the number reader would also
    // take vertical tabs and form feeds).
    constexpr std::string_view kAround = " \t\r\n";
    size_t first = text.find_first_not_of(kAround);
    if (first == std::string_view::npos) return std::nullopt;
    size_t last = text.find_last_not_of(kAround);
    std::string_view number = text.substr(first, last - first + 1);
    if (IsNumberBlank(number.front()) || IsNumberBlank(number.back())) return std::nullopt;
    return ParseDecimalInt(number);
}

Routine FetchVersionDocument(std::string url, VersionCheckResult* result) {
    *result = {};
    if (url.empty()) {
        LogInfo("version check: no version link is set; not checked");
        co_return;
    }
    std::shared_ptr<WebFetch> fetch = WebFetch::Start(url);
    // A named awaiter, not a temporary holding a capture: GCC 12 mishandles the lifetime of such
    // temporaries across a suspension. `fetch` outlives the wait.
    WebFetch* pending = fetch.get();
    WaitUntil finished{[pending] { return pending->Done(); }};
    co_await finished;
    if (!fetch->error().empty()) {
        LogWarning("version check: " + url + ": " + fetch->error() + "; no newer version assumed");
        co_return;
    }
    std::optional<int32_t> version = ParseVersionDocument(fetch->text());
    if (!version) {
        LogWarning("version check: " + url + ": the document is not one whole number; no newer version assumed");
        co_return;
    }
    result->found = true;
    result->version = *version;
}

}  // namespace velk

// The web build's files, served by velk-server from one folder so that the page and its game
// service share an origin. Paths stay inside that folder: no "..", no hidden names, no link that
// leads out of it.
#pragma once

#include <optional>
#include <string>

namespace velk::server {

struct WebFile {
    std::string body;
    std::string contentType;
};

class WebRoot {
public:
    // False when `folder` is not a readable folder.
    bool Open(const std::string& folder);
    bool open() const { return !m_root.empty(); }

    // The file for a request path ("/" is the page itself), or nothing when the path is not one
    // of the folder's regular files.
    std::optional<WebFile> Find(const std::string& requestPath) const;

    // The headers every answer needs for the page's threads to run (cross-origin isolation).
    static constexpr const char* kOpenerPolicy = "same-origin";
    static constexpr const char* kEmbedderPolicy = "require-corp";

private:
    std::string m_root;  // canonical, without a trailing '/'
};

}  // namespace velk::server

// Resources by path under the assets folder.
#include "platform/services/Resources.h"

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"

namespace velk {

std::optional<std::string> Resources::LoadText(std::string_view path) {
    std::string p(path);
    if (p.empty() || p.front() == '/' || p.find("..") != std::string::npos || p.find('\0') != std::string::npos) {
        LogError("resource path refused: \"" + p + "\"");
        return std::nullopt;
    }
    auto text = ReadFileText(s_root + "/" + p);
    if (!text) {
        // Engines often name text resources with an extension on disk.
        text = ReadFileText(s_root + "/" + p + ".txt");
    }
    if (!text) {
        LogError("resource \"" + p + "\" is missing from " + s_root);
        return std::nullopt;
    }
    return text;
}

}  // namespace velk

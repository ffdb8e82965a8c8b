// The sprite table.
#include "platform/render/SpriteLibrary.h"

#include <map>
#include <set>

#include "platform/core/Log.h"

namespace velk {
namespace {
// Maps names to sprites in one process-wide table built on first use, beside a set of names
// already reported missing.
std::map<std::string, SpriteInfo, std::less<>>& Table() {
    static std::map<std::string, SpriteInfo, std::less<>> table;
    return table;
}
std::set<std::string, std::less<>>& Missing() {
    static std::set<std::string, std::less<>> missing;
    return missing;
}
}  // namespace

// Adding a name again overwrites its entry in place, so pointers from Find stay valid and see the
// new values.
void SpriteLibrary::Add(std::string name, SpriteInfo info) { Table()[std::move(name)] = info; }

const SpriteInfo* SpriteLibrary::Find(std::string_view name) {
    auto& t = Table();
    auto it = t.find(name);
    if (it != t.end()) return &it->second;
    if (!name.empty() && Missing().insert(std::string(name)).second) {
        LogWarning("no sprite named \"" + std::string(name) + "\"");
    }
    return nullptr;
}

bool SpriteLibrary::Has(std::string_view name) { return Table().find(name) != Table().end(); }

// Every pointer Find returned dangles after this; the textures themselves are not destroyed here.
void SpriteLibrary::Clear() {
    Table().clear();
    Missing().clear();
}

}  // namespace velk

// The dump: the scene's objects, the player record and every controller's named fields as JSON.
#pragma once

#include <string>

namespace velk {

class App;

std::string BuildDump(App& app);
bool WriteDumpFile(const std::string& path, const std::string& text);

}  // namespace velk

// The dump: the scene's objects, the player record and every controller's named fields as JSON.
#pragma once

#include <functional>
#include <string>

namespace velk {

class App;
class StateWriter;

std::string BuildDump(App& app);
bool WriteDumpFile(const std::string& path, const std::string& text);

// Top-level members beside "record" and "state" ("links", "share", ...), written in the order first
// set: `writer` writes its members into the dump's root. Setting a name again replaces its writer,
// so a scene builder may set its sections on every build.
void SetDumpSection(const std::string& name, std::function<void(StateWriter& root)> writer);

}  // namespace velk

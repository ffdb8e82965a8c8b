// The platform's ad network and game service as the app makes them from the settings, and the
// scene's parts that use them.
#pragma once

#include <memory>

namespace velk {

class AdNetwork;
class App;
class GameService;

// The house-ad network (with its art painted) for "ads.fill" and the sibling-games table.
std::unique_ptr<AdNetwork> MakeAdNetwork(App& app);
// "service.backend": the SQLite service on "service.db" for "service.player", or none; a
// "service.url" makes it the shared velk-server there instead.
std::unique_ptr<GameService> MakeGameService(App& app);

}  // namespace velk

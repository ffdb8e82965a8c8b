// The game controllers plugged in: SDL's game-controller subsystem, opened while this lives, and
// every pad opened as it is plugged in and closed as it goes. Their events come with the window's.
#pragma once

#include <vector>

struct _SDL_GameController;

namespace velk {

class Gamepads {
  public:
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    bool ready() const { return m_ready; }
    // Hands a PadAdded or PadRemoved event's code here; other events are not its business.
    void Added(int deviceIndex);
    void Removed(int instanceId);
    int Count() const { return static_cast<int>(m_pads.size()); }

  private:
    bool m_ready = false;
    std::vector<_SDL_GameController*> m_pads;
};

}  // namespace velk

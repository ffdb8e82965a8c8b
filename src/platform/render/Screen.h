// The size of the logical screen in pixels, as cameras and the UI see it.
#pragma once

namespace velk {

class Screen {
public:
    static int width() { return s_width; }
    static int height() { return s_height; }
    static void SetSize(int w, int h) {
        s_width = w;
        s_height = h;
    }
    static bool sleepDisabled() { return s_neverSleep; }
    static void SetNeverSleep(bool on) { s_neverSleep = on; }

private:
    static inline int s_width = 720;
    static inline int s_height = 1280;
    static inline bool s_neverSleep = false;
};

}  // namespace velk

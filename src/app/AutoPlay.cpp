// The autoplay bot and the demo report.
#include "app/AutoPlay.h"

#include <cstdio>

#include "app/App.h"

namespace velk {

void InstallAutoplay(App&) {}

void PrintDemoReport(App& app) {
    std::printf("Headless demo: %ld frames played; screenshot at %s\n", app.frame(),
                app.options().screenshotFile.c_str());
}

}  // namespace velk

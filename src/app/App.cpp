// The app (filled in as the engine layers land).
#include "app/App.h"

#include <cstdio>

namespace velk {

int RunApp(int, char**) {
    std::printf("velk\n");
    return 0;
}

}  // namespace velk

// The app: command line, platform back ends, the authored scene and the frame loop's owner.
#pragma once

namespace velk {

int RunApp(int argc, char** argv);

}  // namespace velk

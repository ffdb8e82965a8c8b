// The velk executable: everything lives in the app library so tests can run the same app.
#include "app/App.h"

int main(int argc, char** argv) { return velk::RunApp(argc, argv); }

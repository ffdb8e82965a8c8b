// The floor: see ButtomWall.h; there is no behaviour to define.
#include "playfield/ButtomWall.h"

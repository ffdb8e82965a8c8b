// Names of keys and pad buttons as scripts write them, and which virtual control each one drives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Controls.h"

namespace velk {

// SDL's key names with blanks written as '_' ("Right", "Return", "Left_Shift"); nullopt for a
// name SDL does not know. Codes are SDL key codes.
std::optional<int> KeyFromName(std::string_view name);
std::string KeyName(int key);
// SDL's game-controller button names ("a", "b", "start", "dpup").
std::optional<int> PadButtonFromName(std::string_view name);
std::string PadButtonName(int button);

// What a key does: a control, the back key, the shift that turns Tab around, or nothing.
struct KeyMeaning {
    enum Kind { None, Drives, Back, Shift } kind = None;
    Control control = Control::Count;
};
KeyMeaning MeaningOfKey(int key, bool shiftHeld);
struct PadMeaning {
    enum Kind { None, Drives, Back } kind = None;
    Control control = Control::Count;
};
PadMeaning MeaningOfPadButton(int button);

// The stick as the game takes it from raw axes (-1 to 1): a round dead zone, then steps of 1/100
// so that a recording holds few lines and replays the same values.
Vector2 ShapeStick(float x, float y);

}  // namespace velk

// The timed remover never resets its time: an object taken again must be given a new one.
#include "gamecore/RemoveObjectTime.h"

#include "platform/core/Time.h"
#include "gamecore/FN.h"

namespace velk {

void RemoveObjectTime::Update() {
    _time -= Time::deltaTime();
    if (_time < 0) FN::DestroyObject(gameObject(), false);
}

}  // namespace velk

// The timed remover never resets its time: an object taken again must be given a new one.
#include "playfield/RemoveObjectTime.h"

#include "platform/core/Time.h"
#include "playfield/FN.h"

namespace velk {

void RemoveObjectTime::Update() {
    _time -= Time::deltaTime();
    if (_time < 0) FN::DestroyObject(gameObject(), false);
}

}  // namespace velk

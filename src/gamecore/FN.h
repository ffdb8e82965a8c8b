// Static utilities every part of the game uses: the object pool keyed by template, colour
// conversion, the time-stamped log line, the network check and two shared constants.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace velk {

class ResourcesActive;

class FN {
public:
    static constexpr int SKIPSTAGE = 100;
    // UI units per screen pixel of a 1280-unit-high UI.
    static float ScreenRatio;

    struct GameObjectList {
        ObjectRef key;     // the template the object was made from
        ObjectRef Object;  // the pooled object
        ObjectRef Active;  // the object carrying the marker (the pooled object itself)
    };
    static std::vector<GameObjectList> m_ObjectList;

    // Pooled unless bDontDestroy; under _Root (local position `pos`) or at the world position `pos`.
    static velk::Object* CreateGameObject(velk::Object* _Root, const velk::Object* obj, Vector3 pos,
                                          Vector3 _Angle, Vector3 scale, bool bDontDestroy);
    // Back into the pool when pooled, destroyed otherwise; with `child`, each direct child first.
    static void DestroyObject(velk::Object* gameobject, bool child);
    static void ObjectListClear();

    static Vector3 HSLToRGB(Vector3 hsl);

    static void Log(std::string_view message);
    static void Log();  // a missing message: the prefix alone
    static bool InternetCheck();

    // Sets the statics up for a new app (tests run many in one process).
    static void ResetStatics(int screenHeightPixels);
    // The time of day of the log prefix; tests replace it.
    struct TimeOfDay {
        int hour, minute, second;
    };
    static std::function<TimeOfDay()> s_timeOfDay;
    static std::string LogPrefix(TimeOfDay t);

private:
    static float HueToRGB(float f1, float f2, float hue);
    static velk::Object* FindObjectList(const velk::Object* obj, Vector3 pos, bool bDontDestroy);
};

}  // namespace velk

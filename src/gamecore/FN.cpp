// The object pool and the small shared utilities.
#include "gamecore/FN.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/services/AppServices.h"
#include "gamecore/ResourcesActive.h"

namespace velk {

// Hands out copies of templates and takes them back for reuse, beside a few stateless helpers.
// CreateGameObject gets its object from FindObjectList, which wakes a waiting copy or makes a new
// one, and DestroyObject puts a marked object back to sleep. The ResourcesActive marker carries
// the state between them: IsActive is true while an object is handed out.
float FN::ScreenRatio = 1.0f;
std::vector<FN::GameObjectList> FN::m_ObjectList;
std::function<FN::TimeOfDay()> FN::s_timeOfDay;

void FN::ResetStatics(int screenHeightPixels) {
    // A screen 2560 pixels high gives 0.5; a height of zero or less gives 1 instead of a division
    // by zero.
    ScreenRatio = screenHeightPixels > 0 ? 1280.0f / static_cast<float>(screenHeightPixels) : 1.0f;
    m_ObjectList.clear();
    s_timeOfDay = nullptr;
}

Object* FN::FindObjectList(const Object* obj, Vector3 pos, bool bDontDestroy) {
    ObjectRef key = obj->ref();
    for (auto& entry : m_ObjectList) {
        if (entry.key != key) continue;
        // A pooled object can have been destroyed elsewhere; its dead entry is passed over here
        // and removed below when a new copy is made.
        Object* o = entry.Object.Get();
        if (!o) continue;
        auto* marker = o->GetComponent<ResourcesActive>();
        if (!marker || marker->IsActive) continue;
        o->SetActive(true);
        marker->IsActive = true;
        o->SetLocalPosition(pos);
        return o;
    }
    Scene* scene = Scene::Current();
    Object* made = scene->Instantiate(obj, nullptr);
    made->SetPosition(pos);
    made->SetLocalEulerAngles({0, 0, 0});
    if (!bDontDestroy) {
        auto* marker = made->AddComponent<ResourcesActive>();
        marker->IsActive = true;
        m_ObjectList.push_back({key, made->ref(), made->ref()});
    }
    // Erasing waits until the loop above is over, because it would invalidate that loop's
    // iterators.
    std::erase_if(m_ObjectList, [&](const GameObjectList& e) { return e.key == key && !e.Object.Alive(); });
    return made;
}

Object* FN::CreateGameObject(Object* _Root, const Object* obj, Vector3 pos, Vector3 _Angle, Vector3 scale,
                             bool bDontDestroy) {
    if (!obj) {
        LogError("CreateGameObject: no template given");
        return nullptr;
    }
    Object* o;
    if (_Root) {
        o = FindObjectList(obj, {0, 0, 0}, bDontDestroy);
        o->SetParent(_Root);
        // The position is set after the parent, so that it is read in _Root's space.
        o->SetLocalPosition(pos);
    } else {
        o = FindObjectList(obj, pos, bDontDestroy);
    }
    // A reused object still has the scale and angles of its last use, so both are set every time.
    o->SetLocalScale(scale);
    o->SetLocalEulerAngles(_Angle);
    return o;
}

void FN::DestroyObject(Object* gameobject, bool child) {
    if (!gameobject || gameobject->destroyed()) return;
    if (child) {
        // Children are passed with false, so the walk goes one level deep.
        for (int i = 0; i < gameobject->childCount(); ++i) DestroyObject(gameobject->GetChild(i), false);
    }
    if (auto* marker = gameobject->GetComponent<ResourcesActive>()) {
        marker->IsActive = false;
        gameobject->SetActive(false);
    } else if (Scene* scene = gameobject->scene()) {
        scene->Destroy(gameobject);
    }
}

void FN::ObjectListClear() {
    for (auto& entry : m_ObjectList) {
        // Objects still handed out are destroyed too, not just the waiting ones.
        if (Object* o = entry.Object.Get()) o->scene()->Destroy(o);
    }
    m_ObjectList.clear();
}

float FN::HueToRGB(float f1, float f2, float hue) {
    if (hue < 0) {
        hue += 1;
    } else if (hue > 1) {
        hue -= 1;
    }
    if (6 * hue < 1) return f1 + (f2 - f1) * 6 * hue;
    if (2 * hue < 1) return f2;
    if (3 * hue < 2) return f1 + (f2 - f1) * (0.6666667f - hue) * 6;
    return f1;
}

// Hue, saturation and lightness run from 0 to 1. {0, 0.5, 0.5} gives q 0.75 and p 0.25, so red is
// 0.75 and green and blue are about 0.25.
Vector3 FN::HSLToRGB(Vector3 hsl) {
    float h = hsl.x, s = hsl.y, l = hsl.z;
    if (s == 0) return {l, l, l};
    float q = l < 0.5f ? l * (1 + s) : l + s - s * l;
    float p = 2 * l - q;
    return {HueToRGB(p, q, h + 0.33333334f), HueToRGB(p, q, h), HueToRGB(p, q, h - 0.33333334f)};
}

std::string FN::LogPrefix(TimeOfDay t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:", t.hour, t.minute, t.second);
    return buf;
}

static FN::TimeOfDay LocalTimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

void FN::Log(std::string_view message) {
    TimeOfDay t = s_timeOfDay ? s_timeOfDay() : LocalTimeOfDay();
    LogWarning(LogPrefix(t) + std::string(message));
}

void FN::Log() { Log(std::string_view{}); }

bool FN::InternetCheck() {
    AppServices* services = AppServices::Current();
    // Without app services the answer is no. A yes means the device reports a network, not that a
    // server answers.
    return services && services->GetReachability() != Reachability::NotReachable;
}

}  // namespace velk

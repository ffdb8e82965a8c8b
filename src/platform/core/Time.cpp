// The engine clock.
#include "platform/core/Time.h"

namespace velk {

double Time::s_time = 0;
double Time::s_fixedTime = 0;
double Time::s_realTime = 0;
float Time::s_deltaTime = 0;
float Time::s_unscaledDeltaTime = 0;
float Time::s_timeScale = 1;
long Time::s_frameCount = 0;
bool Time::s_inFixedStep = false;
int Time::s_targetFrameRate = 60;

void Time::Reset() {
    s_time = s_fixedTime = s_realTime = 0;
    s_deltaTime = s_unscaledDeltaTime = 0;
    s_timeScale = 1;
    s_frameCount = 0;
    s_inFixedStep = false;
    s_targetFrameRate = 60;
}

void Time::Restore(double gameTime, double fixedTime, double realTime) {
    s_time = gameTime;
    s_fixedTime = fixedTime;
    s_realTime = realTime;
}

void Time::BeginFrame(double realDelta) {
    if (realDelta < 0) realDelta = 0;
    s_realTime += realDelta;
    double capped = realDelta > kMaxDeltaTime ? kMaxDeltaTime : realDelta;
    s_unscaledDeltaTime = static_cast<float>(capped);
    double scaled = capped * s_timeScale;
    s_deltaTime = static_cast<float>(scaled);
    s_time += scaled;
    ++s_frameCount;
}

}  // namespace velk

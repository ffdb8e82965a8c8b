// The services' frame.
#include "platform/services/ServicePump.h"

#include "platform/services/ads/AdNetwork.h"
#include "platform/services/gameservice/GameService.h"

namespace velk {

void ServicePump::Update() {
    if (AdNetwork* ads = AdNetwork::Current()) ads->Tick();
    if (GameService* service = GameService::Current()) service->Tick();
}

}  // namespace velk

// The services' frame.
#include "platform/services/ServicePump.h"

#include "platform/services/AdNetwork.h"
#include "platform/services/GameService.h"

namespace velk {

void ServicePump::Update() {
    if (AdNetwork* ads = AdNetwork::Current()) ads->Tick();
    if (GameService* service = GameService::Current()) service->Tick();
}

}  // namespace velk

// The status names of the game service and the app's one service.
#include "platform/services/gameservice/GameService.h"

namespace velk {
namespace {
GameService* g_current = nullptr;
}

GameService* GameService::Current() { return g_current; }
void GameService::SetCurrent(GameService* service) { g_current = service; }

std::string_view StatusName(SavedGameRequestStatus status) {
    switch (status) {
        case SavedGameRequestStatus::Success: return "Success";
        case SavedGameRequestStatus::TimeoutError: return "TimeoutError";
        case SavedGameRequestStatus::InternalError: return "InternalError";
        case SavedGameRequestStatus::AuthenticationError: return "AuthenticationError";
        case SavedGameRequestStatus::BadInputError: return "BadInputError";
    }
    return "InternalError";
}

}  // namespace velk

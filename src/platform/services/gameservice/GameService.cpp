// The status names of the game service and the app's one service.
#include "platform/services/gameservice/GameService.h"

namespace velk {
namespace {
// Holds the app's service as a plain pointer that owns nothing, so the service must stay alive
// while callers can fetch it. The base class answers both link-code calls with a refusal inside
// the call itself; a back end with shared accounts overrides them. StatusName turns a status into
// its log text.
GameService* g_current = nullptr;
}

GameService* GameService::Current() { return g_current; }
void GameService::SetCurrent(GameService* service) { g_current = service; }

void GameService::RequestLinkCode(std::function<void(bool, const std::string&)> callback) {
    if (callback) callback(false, "");
}

void GameService::SignInWithLinkCode(const std::string&, std::function<void(bool)> callback) {
    if (callback) callback(false);
}

std::string_view StatusName(SavedGameRequestStatus status) {
    switch (status) {
        case SavedGameRequestStatus::Success: return "Success";
        case SavedGameRequestStatus::TimeoutError: return "TimeoutError";
        case SavedGameRequestStatus::InternalError: return "InternalError";
        case SavedGameRequestStatus::AuthenticationError: return "AuthenticationError";
        case SavedGameRequestStatus::BadInputError: return "BadInputError";
    }
    // Reached only by a value outside the enumerators, which is named as an internal error.
    return "InternalError";
}

}  // namespace velk

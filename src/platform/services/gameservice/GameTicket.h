// A game ticket, issued by a verifying service before a game starts: the seed the game's random
// source starts from and the start it grants. A finished game's proof is its ticket and replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class JsonValue;

struct GameTicket {
    std::string id;
    std::string board;
    uint64_t seed = 0;
    int stage = 0;  // the stage the game starts at
    int balls = 0;  // the owned ball types it grants, one bit each
    bool operator==(const GameTicket&) const = default;
};

// A ticket from outside (a server's answer, a file the game kept), or nothing when it is not one
// a server can issue: an id of resource-name characters, a stage within the game's range, owned
// balls within the ball table.
std::optional<GameTicket> CheckedTicket(std::string id, std::string board, uint64_t seed, int64_t stage, int64_t balls);

// The ticket as JSON, {"ticket","board","seed","stage","balls"}, as the service's queue keeps it, and back.
JsonValue TicketToJsonValue(const GameTicket& ticket);
std::optional<GameTicket> TicketFromJsonValue(const JsonValue& json);

// What a finished game hands to the service with its score: empty when it has nothing to show.
struct GameProof {
    std::optional<GameTicket> ticket;
    std::vector<uint8_t> replay;
    bool empty() const { return !ticket && replay.empty(); }
};

}  // namespace velk

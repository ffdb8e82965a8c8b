// A game ticket, issued by a verifying service before a game starts: the seed the game's random
// source starts from and the start it grants. A finished game's proof is its ticket and replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

struct GameTicket {
    std::string id;
    std::string board;
    uint64_t seed = 0;
    int stage = 0;  // the stage the game starts at
    int balls = 0;  // the owned ball types it grants, one bit each
    bool operator==(const GameTicket&) const = default;
};

// What a finished game hands to the service with its score: empty when it has nothing to show.
struct GameProof {
    std::optional<GameTicket> ticket;
    std::vector<uint8_t> replay;
    bool empty() const { return !ticket && replay.empty(); }
};

}  // namespace velk

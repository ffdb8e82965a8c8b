// What a verifier's verdict does to the score it was asked about: the one place a verdict becomes
// a stored outcome, for a score verified while its request waits and for one held in the queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Store.h"
#include "server/VerifierPool.h"

namespace velk::server {

struct SettledScore {
    enum class Effect {
        Verified,        // played to the claimed score: kept as verified
        Refused,         // played to another score: nothing kept
        KeptUnverified,  // any other refusal proves nothing either way: kept, unverified
        Retry,           // the verifier failed, not the replay: the score stays held
    };
    Effect effect = Effect::Retry;
    std::string reason;  // why, when not verified
    // Both boards after a kept score; nothing for a refusal, a retry, or a score another process
    // on the same database settled first.
    std::optional<VerifiedResult> boards;
    bool settledElsewhere = false;
};

// Settles the held score `heldId`, claimed as `score`, with the verdict of its replay: verified,
// refused, kept unverified, or left held for another try.
SettledScore SettleVerdict(Store& store, int64_t heldId, int64_t score, const Verdict& verdict, int64_t nowMs);

// The verdict on a held score whose replay has no ticket to be played from (held before tickets):
// a refusal that proves nothing, so the score is kept unverified.
Verdict NoTicketVerdict();

}  // namespace velk::server

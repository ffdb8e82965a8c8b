// A refusal is for a replay that plays to another score; every other doubt keeps the score.
#include "server/Verdicts.h"

namespace velk::server {

SettledScore SettleVerdict(Store& store, int64_t heldId, int64_t score, const Verdict& verdict, int64_t nowMs) {
    using Effect = SettledScore::Effect;
    SettledScore out;
    Settlement settlement;
    switch (verdict.outcome) {
        case Verdict::Outcome::Failed:
            out.effect = Effect::Retry;
            out.reason = verdict.reason;
            return out;
        case Verdict::Outcome::Verified:
            if (verdict.score == score) {
                out.effect = Effect::Verified;
                settlement.kind = Settlement::Kind::Verified;
                settlement.turns = verdict.turns;
            } else {
                out.effect = Effect::Refused;
                out.reason = "the replay ends on " + std::to_string(verdict.score) + " points, not " +
                             std::to_string(score);
                settlement.kind = Settlement::Kind::Refused;
            }
            break;
        case Verdict::Outcome::Refused:
            out.effect = Effect::KeptUnverified;
            if (verdict.otherVersion) {
                out.reason = "the replay was made by another version of the game: " + verdict.reason;
            } else if (verdict.overLimits) {
                out.reason = "the replay could not be verified within this service's limits: " + verdict.reason;
            } else {
                out.reason = "the replay does not play through: " + verdict.reason;
            }
            settlement.kind = Settlement::Kind::Unverified;
            break;
    }
    settlement.reason = out.reason;
    out.boards = store.SettlePendingScore(heldId, settlement, nowMs);
    out.settledElsewhere = !out.boards;
    if (out.effect == Effect::Refused) out.boards.reset();
    return out;
}

Verdict NoTicketVerdict() {
    Verdict v;
    v.outcome = Verdict::Outcome::Refused;
    v.reason = "it was held without the game ticket its game was played from";
    return v;
}

}  // namespace velk::server

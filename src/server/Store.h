// The service's storage: one interface over players, tokens, link codes, game tickets, scores and saved games,
// with a SQLite and a PostgreSQL back end of the same schema. Thread-safe: each call borrows a
// connection from the back end's pool. A failure of the database throws StoreError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velk::server {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlayerInfo {
    int64_t id = 0;
    std::string name;
};

struct ScoreResult {
    int64_t best = 0;
    int64_t rank = 0;
};

struct BoardRow {
    int64_t rank = 0;  // equal scores share a rank
    int64_t playerId = 0;
    std::string name;
    int64_t score = 0;
    bool verified = false;  // a replay of this very score played through to it
    // The start the verified score's game ticket granted; 0 and 0 for any other row.
    int stage = 0;
    int balls = 0;
};

// What a settled score did to both boards: the one of every score and the verified one (left at
// zero for a score that was not verified).
struct VerifiedResult {
    ScoreResult all, verified;
};

// A game ticket: issued before a game, with the seed its random source starts from and the start
// it grants; spent by the one score its game ended on, once that score is held or settled.
struct Ticket {
    enum class State { Issued, Held, Scored };
    std::string id;
    int64_t player = 0;
    std::string board;
    uint64_t seed = 0;
    int stage = 0;
    int balls = 0;
    int64_t issuedMs = 0;
    State state = State::Issued;
    // Once held or scored: the score it was spent on and the SHA-256 of that score's replay.
    int64_t score = 0;
    std::string replayHash;
    // Once scored: what the verdict made of it, and why when it was not verified.
    bool verified = false;
    bool refused = false;
    std::string reason;
};

// A score held back until its replay is verified; never on a board.
struct PendingScore {
    int64_t id = 0;
    int64_t player = 0;
    std::string board;
    int64_t score = 0;
    std::vector<uint8_t> replay;
    std::string ticket;  // the ticket its game was played from; empty for a score held before tickets
    int attempts = 0;    // verifications begun, this one included once claimed
    bool background = false;  // a long game's: claimed after every short one
};

// How a score is held: who claims it at once (empty: nobody, the queue's processes take it) and
// for how long, and the places the queue and one player may take (0: no limit).
struct HoldTerms {
    std::string holder;
    int64_t leaseUntilMs = 0;
    bool background = false;
    int maxQueued = 0;
    int maxPerPlayer = 0;
};

struct HoldResult {
    enum class Outcome {
        Held,
        QueueFull,    // every place is taken: nothing was stored
        PlayerFull,   // the player's places are taken: nothing was stored
        TicketSpent,  // the score's ticket is no longer issued: nothing was stored
    };
    Outcome outcome = Outcome::QueueFull;
    int64_t id = 0;
};

// The queue as the table has it: every held score, and those a process may claim now.
struct QueueCounts {
    int64_t held = 0;
    int64_t claimable = 0;
};

// What a player may keep in saved games: names, and bytes over every copy and its history (0: no limit).
struct SaveQuota {
    int maxNames = 0;
    int64_t maxBytes = 0;
};

// What a verdict makes of a held score.
struct Settlement {
    enum class Kind {
        Verified,    // kept as verified; the player's reached stage follows `turns`
        Unverified,  // kept, unverified: the replay proves nothing either way
        Refused,     // its replay plays to another score: nothing is kept
    };
    Kind kind = Kind::Unverified;
    int64_t turns = 0;   // Verified: the stage the game ended on
    std::string reason;  // otherwise: why, as the player is told
};

// A token's player with the window around it and the board's total, from one snapshot.
struct AroundView {
    PlayerInfo player;
    std::vector<BoardRow> rows;  // empty when the player has no score on the board
    int64_t total = 0;
};

struct SavedGame {
    int64_t revision = 0;
    int64_t playedTimeMs = 0;
    int64_t modifiedMs = 0;
    std::vector<uint8_t> data;
};

struct HistoryEntry {
    int64_t revision = 0;
    int64_t playedTimeMs = 0;
    int64_t replacedMs = 0;
};

struct PutResult {
    enum class Refusal { None, StaleRevision, TooManyNames, TooManyBytes };
    bool written = false;
    Refusal refusal = Refusal::None;   // why not, when not written
    int64_t revision = 0;              // the new one when written
    std::optional<SavedGame> stored;   // what is there when not written
};

class Store {
public:
    virtual ~Store() = default;
    virtual const char* kind() const = 0;

    // A new player holding one token (given as its hash) that lasts until `tokenExpiresMs` unless used.
    virtual int64_t CreatePlayer(const std::string& name, const std::string& tokenHash, int64_t nowMs,
                                 int64_t tokenExpiresMs) = 0;
    // The token's player while the token has not expired; a use moves its end to `lifetimeMs`
    // from now (written only once it has moved on by a step, so that reads stay reads).
    virtual std::optional<PlayerInfo> PlayerByToken(const std::string& tokenHash, int64_t nowMs,
                                                    int64_t lifetimeMs) = 0;
    // Ends a token at once; false when it was not known.
    virtual bool RevokeToken(const std::string& tokenHash) = 0;
    virtual void AddLinkCode(int64_t player, const std::string& codeHash, int64_t expiresMs) = 0;
    // Spends a link code that has not expired and gives its player a new token; nothing when
    // there is no such code.
    virtual std::optional<int64_t> SpendLinkCode(const std::string& codeHash, const std::string& tokenHash,
                                                 int64_t nowMs, int64_t tokenExpiresMs) = 0;

    // Keeps the player's best on the board; the rank of that best. A raised best is unverified.
    virtual ScoreResult SubmitScore(int64_t player, const std::string& board, int64_t score, int64_t nowMs) = 0;
    // The player's best on the board and its rank, changing nothing; nothing when there is none.
    virtual std::optional<ScoreResult> BestScore(int64_t player, const std::string& board) = 0;
    // The replay of the player's best verified score on the board.
    virtual std::optional<std::vector<uint8_t>> ReadReplay(const std::string& board, int64_t player) = 0;

    virtual void AddTicket(const Ticket& ticket) = 0;
    virtual std::optional<Ticket> ReadTicket(const std::string& id) = 0;
    // The highest stage the player's verified games reached (each one's turns - 10); 0 without any.
    virtual int64_t ReachedStage(int64_t player) = 0;

    // Holds a score back for its replay's verdict, within the queue's places, counted in the same
    // write. With a ticket, the same write spends the ticket (issued to held, with the score and
    // `replayHash`): TicketSpent when it is not issued any more.
    virtual HoldResult AddPendingScore(const PendingScore& score, const std::string& replayHash, int64_t nowMs,
                                       const HoldTerms& terms) = 0;
    virtual std::optional<PendingScore> ReadPendingScore(int64_t id) = 0;
    // Oldest first.
    virtual std::vector<int64_t> PendingScoreIds() = 0;
    // Claims for `holder` until `leaseUntilMs` the oldest held score nobody holds (or whose lease
    // has ended) and whose back-off is over, every short game before a long one; at most one
    // process gets each. Nothing when there is none.
    virtual std::optional<PendingScore> ClaimPendingScore(const std::string& holder, int64_t nowMs,
                                                          int64_t leaseUntilMs) = 0;
    // Moves the end of every lease `holder` has to `leaseUntilMs`; how many it has.
    virtual int64_t RenewClaims(const std::string& holder, int64_t leaseUntilMs) = 0;
    // Lets go of `holder`'s claim: the score waits until `notBeforeMs` for its next try.
    virtual void Unclaim(int64_t id, const std::string& holder, int64_t notBeforeMs) = 0;
    virtual QueueCounts CountPending(int64_t nowMs) = 0;
    // Takes back a hold no verifier or queue took up: the score goes and its ticket is issued again.
    virtual void ReleasePendingScore(int64_t id) = 0;
    // Settles a held score in one write: the held row goes, its ticket is scored with the outcome,
    // and a kept score goes on the board (a verified one on VerifiedBoard(board) too, with its
    // ticket's start, and its replay is kept when it is the player's best verified one). Both
    // boards' best and rank after; nothing when the score was settled already (by another
    // process on the same database).
    virtual std::optional<VerifiedResult> SettlePendingScore(int64_t id, const Settlement& settlement,
                                                             int64_t nowMs) = 0;
    virtual std::vector<BoardRow> Top(const std::string& board, int count) = 0;
    // The player's row with up to `radius` rows either side; empty when the player has no score.
    virtual std::vector<BoardRow> Around(const std::string& board, int64_t player, int radius) = 0;
    virtual int64_t PlayerCount(const std::string& board) = 0;
    // PlayerByToken, Around and PlayerCount in one call, the way a board screen asks for them;
    // nothing when the token is unknown.
    virtual std::optional<AroundView> AroundForToken(const std::string& tokenHash, const std::string& board,
                                                     int radius, int64_t nowMs, int64_t lifetimeMs) = 0;

    virtual std::optional<SavedGame> ReadSave(int64_t player, const std::string& name) = 0;
    // Writes when `expectedRevision` is the stored one (0: there is none yet) and the player's
    // saved games stay within `quota`; the replaced payload goes to the history, which keeps the last ten.
    virtual PutResult WriteSave(int64_t player, const std::string& name, int64_t expectedRevision,
                                int64_t playedTimeMs, const std::vector<uint8_t>& data, int64_t nowMs,
                                const SaveQuota& quota) = 0;
    // Newest first.
    virtual std::vector<HistoryEntry> History(int64_t player, const std::string& name) = 0;

    // For /readyz: whether the database answers and would take a write; false with the reason.
    virtual bool Ready(std::string* why) = 0;
};

// The board of verified scores that shadows `board`: a name no client can give, since a client's
// board names have no colon.
std::string VerifiedBoard(const std::string& board);

// "sqlite:PATH" or "postgresql://..." (also "postgres://"); migrates the schema up to date.
// Throws StoreError when the database cannot be opened or is newer than this build.
std::unique_ptr<Store> OpenStore(const std::string& url, int connections);

// Ranks for rows in board order, given the rank of the first one and its place (0-based) among
// all rows: equal scores share a rank, the next score's rank counts every row above it.
void AssignRanks(std::vector<BoardRow>& rows, int64_t firstRank, int64_t firstPlace);

}  // namespace velk::server

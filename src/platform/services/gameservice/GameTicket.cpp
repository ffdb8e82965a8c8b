// The rules a game ticket from outside keeps, and its JSON.
#include "platform/services/gameservice/GameTicket.h"

#include "platform/io/Json.h"
#include "platform/services/gameservice/HttpWire.h"

namespace velk {

namespace {
constexpr int64_t kMaxTicketStage = 10000000;  // a replay's highest stage
}  // namespace

std::optional<GameTicket> CheckedTicket(std::string id, std::string board, uint64_t seed, int64_t stage, int64_t balls) {
    if (id.empty() || id.size() > 64 || !wire::IsValidResourceName(id) || stage < 0 || stage > kMaxTicketStage ||
        balls < 0 || balls >= (int64_t{1} << wire::kBallTypes)) {
        return std::nullopt;
    }
    return GameTicket{std::move(id), std::move(board), seed, static_cast<int>(stage), static_cast<int>(balls)};
}

JsonValue TicketToJsonValue(const GameTicket& t) {
    JsonValue j = JsonValue::Object();
    j.Add("ticket", JsonValue::String(t.id));
    j.Add("board", JsonValue::String(t.board));
    j.Add("seed", JsonValue::Unsigned(t.seed));
    j.Add("stage", JsonValue::Integer(t.stage));
    j.Add("balls", JsonValue::Integer(t.balls));
    return j;
}

std::optional<GameTicket> TicketFromJsonValue(const JsonValue& j) {
    const JsonValue* id = j.Find("ticket");
    const JsonValue* board = j.Find("board");
    const JsonValue* seed = j.Find("seed");
    const JsonValue* stage = j.Find("stage");
    const JsonValue* balls = j.Find("balls");
    using Kind = JsonValue::Kind;
    if (!id || id->GetKind() != Kind::String || !seed || !stage || stage->GetKind() != Kind::Integer || !balls ||
        balls->GetKind() != Kind::Integer) {
        return std::nullopt;
    }
    // Whole numbers up to INT64_MAX read as Integer, larger ones as Unsigned.
    if (seed->GetKind() != Kind::Unsigned && (seed->GetKind() != Kind::Integer || seed->AsInteger() < 0)) return std::nullopt;
    const uint64_t seedValue = seed->GetKind() == Kind::Unsigned ? seed->AsUnsigned() : uint64_t(seed->AsInteger());
    return CheckedTicket(id->AsString(), board && board->GetKind() == Kind::String ? board->AsString() : std::string(),
                         seedValue, stage->AsInteger(), balls->AsInteger());
}

}  // namespace velk

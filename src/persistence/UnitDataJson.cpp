// The record's JSON text and the UTF-16LE payload around it.
#include "persistence/UnitDataJson.h"

#include "platform/io/Json.h"
#include "platform/io/Utf16.h"

namespace velk {

// Converts the player record to compact JSON and back, and wraps that text as UTF-16LE bytes for
// the cloud. Both directions pass through NrbfClass, so member names, order, type rules and range
// checks stay those of UnitData.cpp. Reading runs from strict UTF-16 decoding to JSON parsing to
// UnitData::FromNrbf, and the first failure ends it with an error text. Members that the text
// lacks keep their value from the caller's base record.
std::string UnitDataToJson(const UnitData& data) {
    // The NRBF form already lists the members in order with their types.
    JsonValue root = JsonValue::Object();
    // The range-for keeps the temporary NrbfClass alive because members is a direct part of it;
    // going through a function that returns a reference could leave the loop with a dangling one.
    for (const NrbfMember& m : data.ToNrbf().members) {
        root.Add(m.name, m.type == NrbfPrimitive::Boolean ? JsonValue::Bool(m.value != 0)
                                                          : JsonValue::Integer(m.value));
    }
    return WriteJsonCompact(root);
}

UnitDataReadResult UnitDataFromJson(std::string_view text, const UnitData& base) {
    UnitDataReadResult result;
    JsonParseResult parsed = ParseJson(text);
    if (!parsed.ok) {
        result.error = "the record text is not JSON: " + parsed.error;
        return result;
    }
    if (parsed.value.GetKind() != JsonValue::Kind::Object) {
        result.error = "the record text is not a JSON object";
        return result;
    }
    // The text becomes a class of typed members, so the stream's matching and range checks apply.
    NrbfClass object;
    object.className = "UnitData";
    for (const JsonMember& m : parsed.value.Members()) {
        switch (m.value.GetKind()) {
            case JsonValue::Kind::Bool:
                object.members.push_back(NrbfMember::Boolean(m.key, m.value.AsBool()));
                break;
            case JsonValue::Kind::Integer:
                // JSON does not tell Int32 from Int64, so the wider type is used and FromNrbf
                // narrows it: 3000000000 for m_Gold is refused there.
                object.members.push_back(NrbfMember::Int64(m.key, m.value.AsInteger()));
                break;
            // The bits travel in a signed field under the UInt64 type, which lets the error text
            // print the number unsigned again.
            case JsonValue::Kind::Unsigned: {
                NrbfMember big{
                    m.key, NrbfPrimitive::UInt64, static_cast<int64_t>(m.value.AsUnsigned()), 0, {}};
                object.members.push_back(std::move(big));
                break;
            }
            default:
                // Null, text, fractions and nested values fit no member: under a known name they
                // refuse the record, under an unknown one they are just listed.
                if (FindUnitDataMember(m.key)) {
                    result.error =
                        "member " + m.key + " of the record text is neither a whole number nor true/false";
                    return result;
                }
                result.ignoredMembers.push_back(m.key);
                break;
        }
    }
    // FromNrbf's result replaces this one entirely, so the names collected above are set aside and
    // appended after its own.
    std::vector<std::string> skipped = std::move(result.ignoredMembers);
    result = UnitData::FromNrbf(object, base);
    if (result.ok) result.ignoredMembers.insert(result.ignoredMembers.end(), skipped.begin(), skipped.end());
    return result;
}

std::vector<uint8_t> UnitDataToCloudPayload(const UnitData& data) {
    return Utf8ToUtf16Le(UnitDataToJson(data));
}

std::string CloudPayloadText(std::span<const uint8_t> payload) { return Utf16LeToUtf8(payload); }

// Both pointers must be valid: on failure the error is read back and given a prefix.
bool DecodeCloudPayload(std::span<const uint8_t> payload, std::string* text, std::string* error) {
    if (Utf16LeToUtf8Strict(payload, text, error)) return true;
    *error = "the payload is not UTF-16LE text: " + *error;
    return false;
}

UnitDataReadResult UnitDataFromCloudPayload(std::span<const uint8_t> payload, const UnitData& base) {
    std::string text, error;
    if (!DecodeCloudPayload(payload, &text, &error)) {
        UnitDataReadResult refused;
        refused.error = error;
        return refused;
    }
    return UnitDataFromJson(text, base);
}

}  // namespace velk

// The cloud copy of the player record: compact JSON of its members, carried as UTF-16LE bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/UnitData.h"

namespace velk {

// {"m_Version":15,...,"m_GamePlaySpeedUp":false}: every member in declaration order, no white space.
std::string UnitDataToJson(const UnitData& data);

// Starts from `base` (a new record) and sets each member the text holds; members the record does
// not have are skipped. Refused whole (base untouched) when the text is not one JSON object or a
// known member has the wrong kind of value: a flag must be true or false, an int a whole number
// that fits its field.
UnitDataReadResult UnitDataFromJson(std::string_view text, const UnitData& base);

// The payload is the JSON text in UTF-16LE: twice as many bytes as the text has characters.
std::vector<uint8_t> UnitDataToCloudPayload(const UnitData& data);
// The payload's text, to log and then to read with UnitDataFromJson. Whatever does not decode
// becomes U+FFFD: for showing a payload, not for reading one.
std::string CloudPayloadText(std::span<const uint8_t> payload);
// The payload's text, or false with the reason when it is not UTF-16LE (an odd number of bytes, a
// broken surrogate pair): such a payload is refused whole.
bool DecodeCloudPayload(std::span<const uint8_t> payload, std::string* text, std::string* error);
// A payload read into a new record: DecodeCloudPayload, then UnitDataFromJson.
UnitDataReadResult UnitDataFromCloudPayload(std::span<const uint8_t> payload, const UnitData& base);

}  // namespace velk

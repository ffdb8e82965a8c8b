// A small JSON value tree for game code: parse text into it and write it back as compact text,
// so that only this file's source knows the JSON library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

struct JsonMember;

class JsonValue {
  public:
    // Integer holds every whole number that fits int64; Unsigned only those above INT64_MAX.
    enum class Kind { Null, Bool, Integer, Unsigned, Real, String, Array, Object };

    JsonValue() = default;  // null
    static JsonValue Bool(bool value);
    static JsonValue Integer(int64_t value);
    static JsonValue Unsigned(uint64_t value);
    static JsonValue Real(double value);
    static JsonValue String(std::string value);
    static JsonValue Array();
    static JsonValue Object();

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }

    // The value when the kind matches, otherwise false, 0 or empty.
    bool AsBool() const { return m_kind == Kind::Bool && m_bool; }
    int64_t AsInteger() const { return m_kind == Kind::Integer ? m_integer : 0; }
    uint64_t AsUnsigned() const { return m_kind == Kind::Unsigned ? m_unsigned : 0; }
    double AsReal() const { return m_kind == Kind::Real ? m_real : 0.0; }
    const std::string& AsString() const { return m_string; }

    // Array items and object members, in text order (empty for other kinds).
    const std::vector<JsonValue>& Items() const { return m_items; }
    const std::vector<JsonMember>& Members() const { return m_members; }

    // Object: the last member of that name, or null when there is none or this is no object.
    const JsonValue* Find(std::string_view key) const;
    // Turns a null into an array or object first. Returns the stored item, or null (and stores
    // nothing) when this is another kind.
    JsonValue* Append(JsonValue item);
    JsonValue* Add(std::string key, JsonValue value);

  private:
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    int64_t m_integer = 0;
    uint64_t m_unsigned = 0;
    double m_real = 0.0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::vector<JsonMember> m_members;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

struct JsonParseResult {
    bool ok = false;
    JsonValue value;
    std::string error;  // with the byte position, when not ok
};

// Strict JSON (no comments, no trailing text but white space). Nesting deeper than maxDepth is
// refused, so hostile text cannot exhaust the stack of whoever walks the tree.
JsonParseResult ParseJson(std::string_view text, size_t maxDepth = 64);

// One line, no white space, members in their order; text that is not UTF-8 is written with U+FFFD.
std::string WriteJsonCompact(const JsonValue& value);

}  // namespace velk

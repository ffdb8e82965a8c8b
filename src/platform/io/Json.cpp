// The JSON value tree, parsed and written with nlohmann-json.
#include "platform/io/Json.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace velk {
namespace {

// Builds the tree as the parser walks the text; the parser itself keeps no tree and no recursion.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit TreeBuilder(size_t maxDepth) : m_maxDepth(maxDepth) {}

    bool null() override { return Put(JsonValue()); }
    bool boolean(bool value) override { return Put(JsonValue::Bool(value)); }
    bool number_integer(number_integer_t value) override { return Put(JsonValue::Integer(value)); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return Put(JsonValue::Integer(static_cast<int64_t>(value)));
        }
        return Put(JsonValue::Unsigned(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return Put(JsonValue::Real(value)); }
    bool string(string_t& value) override { return Put(JsonValue::String(std::move(value))); }
    bool binary(binary_t&) override { return Put(JsonValue()); }  // never produced by JSON text
    bool start_object(size_t) override { return Open(JsonValue::Object()); }
    bool key(string_t& value) override {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(size_t) override { return Open(JsonValue::Array()); }
    bool end_array() override { return Close(); }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        m_error = ex.what();
        return false;
    }

    JsonValue TakeRoot() { return std::move(m_root); }
    const std::string& Error() const { return m_error; }

  private:
    // Returns where the value went, so a container can be opened in place. The pointers on the
    // stack stay valid: a container only grows while it is the innermost open one.
    JsonValue* Place(JsonValue value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        JsonValue* parent = m_open.back();
        if (parent->GetKind() == JsonValue::Kind::Array) return parent->Append(std::move(value));
        JsonValue* placed = parent->Add(std::move(m_key), std::move(value));
        m_key.clear();
        return placed;
    }
    bool Put(JsonValue value) {
        Place(std::move(value));
        return true;
    }
    bool Open(JsonValue container) {
        if (m_open.size() >= m_maxDepth) {
            m_error = "nested deeper than " + std::to_string(m_maxDepth) + " levels";
            return false;
        }
        m_open.push_back(Place(std::move(container)));
        return true;
    }
    bool Close() {
        m_open.pop_back();
        return true;
    }

    size_t m_maxDepth;
    JsonValue m_root;
    std::vector<JsonValue*> m_open;
    std::string m_key;
    std::string m_error;
};

nlohmann::ordered_json ToLibrary(const JsonValue& value) {
    switch (value.GetKind()) {
        case JsonValue::Kind::Null:
            return nullptr;
        case JsonValue::Kind::Bool:
            return value.AsBool();
        case JsonValue::Kind::Integer:
            return value.AsInteger();
        case JsonValue::Kind::Unsigned:
            return value.AsUnsigned();
        case JsonValue::Kind::Real:
            return value.AsReal();
        case JsonValue::Kind::String:
            return value.AsString();
        case JsonValue::Kind::Array: {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const JsonValue& item : value.Items()) out.push_back(ToLibrary(item));
            return out;
        }
        case JsonValue::Kind::Object: {
            nlohmann::ordered_json out = nlohmann::ordered_json::object();
            for (const JsonMember& m : value.Members()) out[m.key] = ToLibrary(m.value);
            return out;
        }
    }
    return nullptr;
}

}  // namespace

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.m_kind = Kind::Bool;
    v.m_bool = value;
    return v;
}
JsonValue JsonValue::Integer(int64_t value) {
    JsonValue v;
    v.m_kind = Kind::Integer;
    v.m_integer = value;
    return v;
}
JsonValue JsonValue::Unsigned(uint64_t value) {
    JsonValue v;
    v.m_kind = Kind::Unsigned;
    v.m_unsigned = value;
    return v;
}
JsonValue JsonValue::Real(double value) {
    JsonValue v;
    v.m_kind = Kind::Real;
    v.m_real = value;
    return v;
}
JsonValue JsonValue::String(std::string value) {
    JsonValue v;
    v.m_kind = Kind::String;
    v.m_string = std::move(value);
    return v;
}
JsonValue JsonValue::Array() {
    JsonValue v;
    v.m_kind = Kind::Array;
    return v;
}
JsonValue JsonValue::Object() {
    JsonValue v;
    v.m_kind = Kind::Object;
    return v;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        if (it->key == key) return &it->value;
    }
    return nullptr;
}

JsonValue* JsonValue::Append(JsonValue item) {
    if (m_kind == Kind::Null) m_kind = Kind::Array;
    if (m_kind != Kind::Array) return nullptr;
    m_items.push_back(std::move(item));
    return &m_items.back();
}

JsonValue* JsonValue::Add(std::string key, JsonValue value) {
    if (m_kind == Kind::Null) m_kind = Kind::Object;
    if (m_kind != Kind::Object) return nullptr;
    m_members.push_back(JsonMember{std::move(key), std::move(value)});
    return &m_members.back().value;
}

JsonParseResult ParseJson(std::string_view text, size_t maxDepth) {
    JsonParseResult result;
    TreeBuilder builder(maxDepth);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        // The parser reports through parse_error; this only guards against the unexpected (memory).
        result.error = e.what();
        return result;
    }
    if (!ok) {
        result.error = builder.Error().empty() ? "not valid JSON" : builder.Error();
        return result;
    }
    result.ok = true;
    result.value = builder.TakeRoot();
    return result;
}

std::string WriteJsonCompact(const JsonValue& value) {
    return ToLibrary(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velk

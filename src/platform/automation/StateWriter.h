// The dump seam: components write their fields by name; the JSON library stays inside the .cpp.
//
//   JsonDocument doc;
//   StateWriter state = doc.Root().Object("state");
//   state.Field("m_GameStepCount", m_GameStepCount);
//   doc.ToText();   // keys in the order written, the same value always the same text
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace velk {

struct JsonDocumentTree;
class ArrayWriter;

// Writes into one object of a JsonDocument. A default-made writer writes nowhere, so a component
// can be asked for its fields without a dump being made. A writer must not outlive its document.
// Writing a name twice replaces the first value, in the first one's place.
class StateWriter {
  public:
    StateWriter() = default;

    void Field(std::string_view name, bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) void Field(std::string_view name, T value) {
        if constexpr (std::is_signed_v<T>) {
            FieldSigned(name, static_cast<int64_t>(value));
        } else {
            FieldUnsigned(name, static_cast<uint64_t>(value));
        }
    }
    // Written with the fewest digits that read back as the same float: 0.1f gives 0.1.
    void Field(std::string_view name, float value);
    void Field(std::string_view name, double value);
    void Field(std::string_view name, std::string_view value);
    void Field(std::string_view name, const char* value) {
        Field(name, std::string_view(value ? value : ""));
    }
    void Field(std::string_view name, const std::string& value) { Field(name, std::string_view(value)); }
    void Field(std::string_view name, std::span<const float> values);
    void Field(std::string_view name, std::span<const double> values);
    void Field(std::string_view name, std::span<const int> values);
    void Field(std::string_view name, std::span<const int64_t> values);
    void Field(std::string_view name, std::span<const std::string> values);
    void Null(std::string_view name);

    StateWriter Object(std::string_view name);
    ArrayWriter Array(std::string_view name);

    bool IsNull() const { return m_tree == nullptr; }

  private:
    friend class JsonDocument;
    friend class ArrayWriter;
    StateWriter(JsonDocumentTree* tree, uint32_t node, uint32_t generation)
        : m_tree(tree), m_node(node), m_generation(generation) {}
    void FieldSigned(std::string_view name, int64_t value);
    void FieldUnsigned(std::string_view name, uint64_t value);

    JsonDocumentTree* m_tree = nullptr;
    uint32_t m_node = 0;
    uint32_t m_generation = 0;  // a writer from before Clear() is told apart and ignored
};

// Appends to one array of a JsonDocument; the same rules as StateWriter.
class ArrayWriter {
  public:
    ArrayWriter() = default;

    void Add(bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) void Add(T value) {
        if constexpr (std::is_signed_v<T>) {
            AddSigned(static_cast<int64_t>(value));
        } else {
            AddUnsigned(static_cast<uint64_t>(value));
        }
    }
    void Add(float value);
    void Add(double value);
    void Add(std::string_view value);
    void Add(const char* value) { Add(std::string_view(value ? value : "")); }
    void Add(const std::string& value) { Add(std::string_view(value)); }
    void AddNull();
    StateWriter AddObject();
    ArrayWriter AddArray();

    bool IsNull() const { return m_tree == nullptr; }

  private:
    friend class StateWriter;
    ArrayWriter(JsonDocumentTree* tree, uint32_t node, uint32_t generation)
        : m_tree(tree), m_node(node), m_generation(generation) {}
    void AddSigned(int64_t value);
    void AddUnsigned(uint64_t value);

    JsonDocumentTree* m_tree = nullptr;
    uint32_t m_node = 0;
    uint32_t m_generation = 0;  // a writer from before Clear() is told apart and ignored
};

// A JSON document built through writers and turned into text once it is complete.
class JsonDocument {
  public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // The top-level object.
    StateWriter Root();
    // Indent below 0: one line. Non-finite numbers come out as null; bad UTF-8 as U+FFFD.
    std::string ToText(int indent = 2) const;
    // ToText, written atomically; false (logged) when it cannot be written.
    bool WriteToFile(const std::string& path, int indent = 2) const;
    // Empties the document; writers made before it are ignored (with one log line) from then on.
    void Clear();

  private:
    std::unique_ptr<JsonDocumentTree> m_tree;
};

}  // namespace velk

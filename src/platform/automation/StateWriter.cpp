// The dump document: a flat tree of nodes that writers address by index, serialized with ordered JSON.
#include "platform/automation/StateWriter.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/core/Log.h"
#include "platform/io/AtomicFile.h"

namespace velk {

// Nodes live in one vector and refer to each other by index, so adding a field never moves a node
// that another writer still points at (a JSON object's members would move as it grows).
struct JsonDocumentTree {
    // The tag picks the one value member of a Node that Build reads; the other members keep their
    // defaults.
    enum class Kind { Object, Array, Null, Bool, Signed, Unsigned, Number, String };
    struct Node {
        Kind kind = Kind::Null;
        std::string name;  // its key, when its parent is an object
        bool boolean = false;
        int64_t signedValue = 0;
        uint64_t unsignedValue = 0;
        double number = 0.0;
        std::string text;
        // Indexes into `nodes`, in the order written, which becomes the order of the output.
        std::vector<uint32_t> children;
    };

    std::vector<Node> nodes;
    // The constructor's Reset already raises this to 2, and each Clear raises it by one more.
    uint32_t generation = 1;
    // Reset leaves this set, so a tree logs at most one stale writer however often it is cleared.
    bool warnedStale = false;

    JsonDocumentTree() { Reset(); }
    // Leaves a single empty object at index 0, the node that Root and ToText rely on.
    void Reset() {
        nodes.clear();
        nodes.emplace_back().kind = Kind::Object;
        ++generation;
    }

    // The container a writer stands for, or null (logged once) for a writer from before Clear().
    bool Usable(uint32_t node, uint32_t writerGeneration, Kind kind) {
        // The generation has to match because an old index may be in range again. A writer for
        // node 3 made in generation 2 would, after a Clear and new fields, point at an unrelated
        // node 3; generation 3 turns it away. The kind check keeps named fields in objects and
        // unnamed elements in arrays.
        if (writerGeneration == generation && node < nodes.size() && nodes[node].kind == kind) return true;
        if (!warnedStale) {
            LogError("dump: a writer was used after its document was cleared; make writers after Clear()");
            warnedStale = true;
        }
        return false;
    }

    uint32_t Append(uint32_t parent, std::string_view name, Kind kind) {
        // The new node's index is the size before it is added.
        auto index = static_cast<uint32_t>(nodes.size());
        Node& node = nodes.emplace_back();
        node.kind = kind;
        node.name = std::string(name);
        // The parent is looked up after the new node exists, since emplace_back may move the whole
        // vector and a reference taken earlier would dangle.
        nodes[parent].children.push_back(index);
        return index;
    }

    // Turns the node and everything below it into JSON by recursion, as deep as the nesting. It
    // ends because a child is appended after its parent and so has a higher index.
    nlohmann::ordered_json Build(uint32_t index) const {
        const Node& node = nodes[index];
        switch (node.kind) {
            case Kind::Object: {
                nlohmann::ordered_json object = nlohmann::ordered_json::object();
                // Two nodes with the same name both stay in the tree, and the later one overwrites
                // the value here while the key keeps its place: a=1, b=2, a=3 gives a=3, b=2. For
                // a repeated object or array this drops the earlier one's whole content; the two
                // are not merged.
                for (uint32_t child : node.children) object[nodes[child].name] = Build(child);
                return object;
            }
            case Kind::Array: {
                nlohmann::ordered_json array = nlohmann::ordered_json::array();
                for (uint32_t child : node.children) array.push_back(Build(child));
                return array;
            }
            case Kind::Null:
                return nullptr;
            case Kind::Bool:
                return node.boolean;
            case Kind::Signed:
                return node.signedValue;
            case Kind::Unsigned:
                return node.unsignedValue;
            case Kind::Number:
                return node.number;
            case Kind::String:
                return node.text;
        }
        return nullptr;
    }
};

namespace {

// The double whose shortest text is the float's shortest text, so 0.1f is written 0.1, not
// 0.10000000149011612.
double FloatForText(float value) {
    // Infinity and NaN have no digits to shorten, so they pass through as they are.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[64];
    // The float overload picks the shortest digits, and reading them back as a double gives the
    // nearest double to that text: 0.1f becomes "0.1", then 0.1. The buffer has no terminating
    // zero, so `end` marks where the text stops.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double out = static_cast<double>(value);
    if (ec == std::errc()) std::from_chars(buffer, end, out);
    return out;
}

using Kind = JsonDocumentTree::Kind;

// A new node under a writer's container, or null when the writer writes nowhere. The pointer is
// good until the next node is added.
JsonDocumentTree::Node* AddNode(JsonDocumentTree* tree, uint32_t parent, uint32_t generation, Kind parentKind,
                                std::string_view name, Kind kind, uint32_t* index = nullptr) {
    // A default-made writer has no tree and stops here silently; Usable, which may log, runs only
    // when there is a tree.
    if (!tree || !tree->Usable(parent, generation, parentKind)) return nullptr;
    uint32_t added = tree->Append(parent, name, kind);
    if (index) *index = added;
    // Taken after Append, when the vector has finished growing.
    return &tree->nodes[added];
}

}  // namespace

void StateWriter::Field(std::string_view name, bool value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Bool))
        node->boolean = value;
}
void StateWriter::FieldSigned(std::string_view name, int64_t value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Signed)) {
        node->signedValue = value;
    }
}
void StateWriter::FieldUnsigned(std::string_view name, uint64_t value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Unsigned)) {
        node->unsignedValue = value;
    }
}
// The double overload stores the value, so floats and doubles share one node kind.
void StateWriter::Field(std::string_view name, float value) { Field(name, FloatForText(value)); }
void StateWriter::Field(std::string_view name, double value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Number))
        node->number = value;
}
void StateWriter::Field(std::string_view name, std::string_view value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::String)) {
        node->text = std::string(value);
    }
}
void StateWriter::Field(std::string_view name, std::span<const float> values) {
    // The array node is added before the loop, so an empty span still writes an empty array. If
    // this writer writes nowhere, Array returns a writer that ignores each Add.
    ArrayWriter array = Array(name);
    for (float value : values) array.Add(value);
}
void StateWriter::Field(std::string_view name, std::span<const double> values) {
    ArrayWriter array = Array(name);
    for (double value : values) array.Add(value);
}
void StateWriter::Field(std::string_view name, std::span<const int> values) {
    ArrayWriter array = Array(name);
    for (int value : values) array.Add(value);
}
void StateWriter::Field(std::string_view name, std::span<const int64_t> values) {
    ArrayWriter array = Array(name);
    for (int64_t value : values) array.Add(value);
}
void StateWriter::Field(std::string_view name, std::span<const std::string> values) {
    ArrayWriter array = Array(name);
    for (const std::string& value : values) array.Add(value);
}
void StateWriter::Null(std::string_view name) {
    // The kind alone carries the value, so the returned node needs no filling.
    AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Null);
}
StateWriter StateWriter::Object(std::string_view name) {
    uint32_t index = 0;
    // On failure the caller gets a default-made writer, so whatever it writes below this object is
    // dropped without further checks by the caller.
    if (!AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Object, &index)) return {};
    // Usable has just matched m_generation with the tree's, so the child writer starts out
    // current.
    return StateWriter(m_tree, index, m_generation);
}
ArrayWriter StateWriter::Array(std::string_view name) {
    uint32_t index = 0;
    if (!AddNode(m_tree, m_node, m_generation, Kind::Object, name, Kind::Array, &index)) return {};
    return ArrayWriter(m_tree, index, m_generation);
}

void ArrayWriter::Add(bool value) {
    // Elements carry an empty name, which Build ignores for the children of an array.
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Bool))
        node->boolean = value;
}
void ArrayWriter::AddSigned(int64_t value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Signed))
        node->signedValue = value;
}
void ArrayWriter::AddUnsigned(uint64_t value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Unsigned)) {
        node->unsignedValue = value;
    }
}
void ArrayWriter::Add(float value) { Add(FloatForText(value)); }
void ArrayWriter::Add(double value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Number))
        node->number = value;
}
void ArrayWriter::Add(std::string_view value) {
    if (auto* node = AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::String)) {
        node->text = std::string(value);
    }
}
void ArrayWriter::AddNull() { AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Null); }
StateWriter ArrayWriter::AddObject() {
    uint32_t index = 0;
    if (!AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Object, &index)) return {};
    return StateWriter(m_tree, index, m_generation);
}
ArrayWriter ArrayWriter::AddArray() {
    uint32_t index = 0;
    if (!AddNode(m_tree, m_node, m_generation, Kind::Array, {}, Kind::Array, &index)) return {};
    return ArrayWriter(m_tree, index, m_generation);
}

JsonDocument::JsonDocument() : m_tree(std::make_unique<JsonDocumentTree>()) {}
// Defaulted here, where JsonDocumentTree is complete, because unique_ptr needs the full type to
// delete it.
JsonDocument::~JsonDocument() = default;
// The tree stays at its address on the heap, so existing writers go on working and now fill the
// document moved to. The source is left without a tree.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

StateWriter JsonDocument::Root() {
    // A moved-from document gets a fresh tree on its next use.
    if (!m_tree) m_tree = std::make_unique<JsonDocumentTree>();
    return StateWriter(m_tree.get(), 0, m_tree->generation);
}

std::string JsonDocument::ToText(int indent) const {
    // The same text an empty document gives.
    if (!m_tree) return "{}";
    // Replacing bad UTF-8 keeps the dump from throwing on a name that came from outside.
    return m_tree->Build(0).dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool JsonDocument::WriteToFile(const std::string& path, int indent) const {
    return WriteFileAtomic(path, ToText(indent) + "\n");
}

void JsonDocument::Clear() {
    // The tree is emptied in place, not replaced, so old writers still hold a valid pointer and
    // can be recognised by their generation.
    if (m_tree) m_tree->Reset();
}

}  // namespace velk

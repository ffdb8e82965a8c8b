// The reader of the game's text tables (the string table, the sibling-games table): backtick-
// separated cells, a header line of column names, one row per further line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velk {

// One cell after cleaning and typing: a 32-bit integer, a float or a text.
class CsvValue {
  public:
    enum class Kind { Int, Float, Text };

    CsvValue() = default;  // an empty text
    explicit CsvValue(int32_t value) : m_Value(value) {}
    explicit CsvValue(float value) : m_Value(value) {}
    explicit CsvValue(std::string value) : m_Value(std::move(value)) {}

    // Types an already cleaned cell: a decimal integer, else a decimal float, else the text itself.
    static CsvValue FromCell(std::string_view cleaned);

    Kind GetKind() const { return static_cast<Kind>(m_Value.index()); }
    bool IsInt() const { return GetKind() == Kind::Int; }
    bool IsFloat() const { return GetKind() == Kind::Float; }
    bool IsText() const { return GetKind() == Kind::Text; }

    // The value when it has that kind.
    std::optional<int32_t> AsInt() const;
    std::optional<float> AsFloat() const;
    const std::string* AsText() const;

    // The value back as text: a text unchanged, an integer in plain decimal, a float in the
    // shortest text that reads back as the same float (007 gives "7", 1.50 gives "1.5").
    std::string ToString() const;
    // ToString() read as a 32-bit decimal integer, the way the tables read an "index" cell: an
    // integer gives itself, a float with a whole value in range (5.0) gives that value.
    std::optional<int32_t> ToInt() const;

    bool operator==(const CsvValue& other) const = default;

  private:
    std::variant<int32_t, float, std::string> m_Value{std::string()};
};

// One line of a table: its cells under their column names.
struct CsvRow {
    int line = 0;  // 1-based line number in the resource, for log lines
    std::map<std::string, CsvValue, std::less<>> values;

    // The cell of `column`, or null when the row has none.
    const CsvValue* Find(std::string_view column) const;
};

class CSVReader {
  public:
    static constexpr char CELL_SEPARATOR = '`';
    static constexpr char TRIM_CHAR = '"';

    // The rows of the table resource `resource`, in file order. `text` is the resource's bytes, or
    // nullopt when it could not be loaded. A missing or empty resource, a line that is not UTF-8
    // text (a NUL byte, a broken sequence) each log one error naming the resource and the line;
    // the rows read before a bad line are kept and nothing after it is read. A row with fewer cells
    // than the header is kept without the columns it lacks; a loader that needs one of them stops
    // there (FindMissingColumn, LogStoppingRow).
    static std::vector<CsvRow> Read(std::optional<std::string_view> text, std::string_view resource);

    // Cleaning of a data cell: every double quote at either end removed, then every backslash
    // followed by n turned into a line feed.
    static std::string CleanCell(std::string_view cell);

    // For the tables' loaders: the first of `columns` that `row` lacks, or nullopt.
    static std::optional<std::string_view> FindMissingColumn(const CsvRow& row,
                                                             std::initializer_list<std::string_view> columns);
    // One error line for the row at which a loader stops: the resource, the row's line, `problem`.
    static void LogStoppingRow(std::string_view resource, const CsvRow& row, std::string_view problem);
};

}  // namespace velk

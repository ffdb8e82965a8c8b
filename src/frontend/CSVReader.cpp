// The reader of the game's text tables. The tables ship with the game, but their bytes are still
// checked as outside data: a bad line is logged and stops the reading, it never crashes it.
#include "frontend/CSVReader.h"

#include "frontend/NumberText.h"
#include "platform/core/Log.h"

namespace velk {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Splits at CR LF, LF CR, a lone LF or a lone CR, tried in that order at each place, so CR LF and
// LF CR are one break each. A text ending in a break yields an empty last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        char pair = c == '\r' ? '\n' : '\r';
        i += (i + 1 < text.size() && text[i + 1] == pair) ? 2 : 1;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> SplitCells(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(CSVReader::CELL_SEPARATOR, start);
        if (at == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

std::string HexByte(unsigned char b) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// Empty when `line` is UTF-8 text; otherwise what is wrong and where (1-based byte column).
std::string FindTextProblem(std::string_view line) {
    auto byteAt = [&](size_t k) { return static_cast<unsigned char>(line[k]); };
    size_t i = 0;
    while (i < line.size()) {
        unsigned char b = byteAt(i);
        if (b == 0) return "NUL byte at column " + std::to_string(i + 1);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Lead byte: how many continuation bytes follow and the allowed range of the first one,
        // which rules out overlong forms, surrogates and code points above U+10FFFF.
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return "byte " + HexByte(b) + " at column " + std::to_string(i + 1) + " is not UTF-8";
        }
        for (size_t k = 1; k <= extra; ++k) {
            bool ok = i + k < line.size();
            if (ok) {
                unsigned char c = byteAt(i + k);
                ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            }
            if (!ok) {
                return "broken UTF-8 sequence at column " + std::to_string(i + 1) + " (lead byte " +
                       HexByte(b) + ")";
            }
        }
        i += extra + 1;
    }
    return {};
}

void LogLineProblem(std::string_view resource, size_t lineNumber, const std::string& problem) {
    LogError(std::string(resource) + " line " + std::to_string(lineNumber) + ": not text, " + problem +
             "; the table is read only up to the line before");
}

}  // namespace

CsvValue CsvValue::FromCell(std::string_view cleaned) {
    if (auto i = ParseDecimalInt(cleaned)) return CsvValue(*i);
    if (auto f = ParseDecimalFloat(cleaned)) return CsvValue(*f);
    return CsvValue(std::string(cleaned));
}

std::optional<int32_t> CsvValue::AsInt() const {
    if (auto* v = std::get_if<int32_t>(&m_Value)) return *v;
    return std::nullopt;
}

std::optional<float> CsvValue::AsFloat() const {
    if (auto* v = std::get_if<float>(&m_Value)) return *v;
    return std::nullopt;
}

const std::string* CsvValue::AsText() const { return std::get_if<std::string>(&m_Value); }

std::string CsvValue::ToString() const {
    switch (GetKind()) {
        case Kind::Int:
            return FormatInt(std::get<int32_t>(m_Value));
        case Kind::Float:
            return FormatFloat(std::get<float>(m_Value));
        case Kind::Text:
            return std::get<std::string>(m_Value);
    }
    return {};
}

std::optional<int32_t> CsvValue::ToInt() const {
    if (auto* v = std::get_if<int32_t>(&m_Value)) return *v;
    return ParseDecimalInt(ToString());
}

const CsvValue* CsvRow::Find(std::string_view column) const {
    auto it = values.find(column);
    return it == values.end() ? nullptr : &it->second;
}

std::string CSVReader::CleanCell(std::string_view cell) {
    size_t begin = cell.find_first_not_of(TRIM_CHAR);
    if (begin == std::string_view::npos) return {};
    size_t end = cell.find_last_not_of(TRIM_CHAR) + 1;
    std::string_view trimmed = cell.substr(begin, end - begin);

    std::string out;
    out.reserve(trimmed.size());
    for (size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\\' && i + 1 < trimmed.size() && trimmed[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += trimmed[i];
        }
    }
    return out;
}

std::vector<CsvRow> CSVReader::Read(std::optional<std::string_view> text, std::string_view resource) {
    std::vector<CsvRow> rows;
    if (!text) {
        LogError(std::string(resource) + ": table resource not found; no rows read");
        return rows;
    }
    std::string_view body = *text;
    if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom) body.remove_prefix(kUtf8Bom.size());
    if (body.empty()) {
        LogError(std::string(resource) + ": table resource is empty, expected a header line");
        return rows;
    }

    std::vector<std::string_view> lines = SplitLines(body);
    // The header is checked even when no row follows, so a file in the wrong encoding is reported.
    if (std::string problem = FindTextProblem(lines[0]); !problem.empty()) {
        LogLineProblem(resource, 1, problem);
        return rows;
    }
    if (lines.size() < 2) return rows;
    // Header names are taken exactly as they stand: no quotes stripped, no blanks trimmed. Of two
    // equal names the later column counts, so a row too short for it lacks the name altogether
    // rather than carry the earlier column's cell under it.
    std::vector<std::string_view> header = SplitCells(lines[0]);
    std::vector<bool> lastOfItsName(header.size(), false);
    {
        std::map<std::string_view, size_t> last;
        for (size_t j = 0; j < header.size(); ++j) last[header[j]] = j;
        for (const auto& [name, column] : last) lastOfItsName[column] = true;
    }

    for (size_t n = 1; n < lines.size(); ++n) {
        if (std::string problem = FindTextProblem(lines[n]); !problem.empty()) {
            LogLineProblem(resource, n + 1, problem);
            break;
        }
        std::vector<std::string_view> cells = SplitCells(lines[n]);
        if (cells.empty() || cells[0].empty()) continue;
        // A row shorter than the header lacks only its missing columns: whether that matters is the
        // loader's to say, for the columns it reads (a column it does not read costs nothing).
        CsvRow row;
        row.line = static_cast<int>(n + 1);
        for (size_t j = 0; j < header.size() && j < cells.size(); ++j) {
            if (lastOfItsName[j]) row.values.emplace(std::string(header[j]), CsvValue::FromCell(CleanCell(cells[j])));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string_view> CSVReader::FindMissingColumn(
    const CsvRow& row, std::initializer_list<std::string_view> columns) {
    for (std::string_view column : columns) {
        if (!row.Find(column)) return column;
    }
    return std::nullopt;
}

void CSVReader::LogStoppingRow(std::string_view resource, const CsvRow& row, std::string_view problem) {
    LogError(std::string(resource) + " line " + std::to_string(row.line) + ": " + std::string(problem) +
             "; loading stops at this row");
}

}  // namespace velk

// Fuzzes the table reader with arbitrary bytes and checks what every accepted table must satisfy.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "frontend/CSVReader.h"
#include "frontend/NumberText.h"
#include "platform/core/Log.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        velk::SetLogSink([](velk::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<velk::CsvRow> rows = velk::CSVReader::Read(text, "fuzz");

    // The header's distinct names: a row carries those its cells reach, and no other.
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    std::string_view headerLine = body.substr(0, body.find_first_of("\r\n"));
    std::set<std::string_view> names;
    for (size_t start = 0;;) {
        size_t at = headerLine.find('`', start);
        names.insert(headerLine.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }

    int previousLine = 1;
    for (const velk::CsvRow& row : rows) {
        // Rows come in file order, one per line at most, never the header.
        Check(row.line > previousLine);
        previousLine = row.line;
        Check(row.values.size() <= names.size());
        for (const auto& [column, value] : row.values) {
            Check(names.count(column) == 1);
            std::string s = value.ToString();
            // The text form of a number reads back as the same number.
            if (auto i = value.AsInt()) {
                Check(velk::ParseDecimalInt(s) == *i);
            } else if (auto f = value.AsFloat()) {
                auto back = velk::ParseDecimalFloat(s);
                Check(back && *back == *f);
                Check(!velk::ParseDecimalInt(s) || static_cast<float>(*velk::ParseDecimalInt(s)) == *f);
            } else {
                // A text is whatever did not read as a number.
                Check(!velk::ParseDecimalInt(s) && !velk::ParseDecimalFloat(s));
                Check(s.find('`') == std::string::npos && s.find('\r') == std::string::npos);
            }
            // ToInt is the text form read as an integer, whatever the kind.
            Check(value.ToInt() == velk::ParseDecimalInt(s));
        }
    }
    return 0;
}

// Tests of the table reader, the locale-free number text, and the two tables that ship with the game.
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <clocale>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "frontend/CSVReader.h"
#include "frontend/NumberText.h"
#include "platform/core/Log.h"

namespace velk {

// Readable failures: gtest finds this through the value's namespace.
void PrintTo(const CsvValue& v, std::ostream* os) {
    const char* kinds[] = {"int", "float", "text"};
    *os << kinds[static_cast<int>(v.GetKind())] << "(" << v.ToString() << ")";
}

namespace {

using test::LogCapture;

CsvValue Int(int32_t v) { return CsvValue(v); }
CsvValue Float(float v) { return CsvValue(v); }
CsvValue Text(std::string v) { return CsvValue(std::move(v)); }

// A row as (column, value) pairs, for comparing with what the reader made.
using Cells = std::map<std::string, CsvValue, std::less<>>;

std::vector<Cells> ValuesOf(const std::vector<CsvRow>& rows) {
    std::vector<Cells> out;
    for (const CsvRow& row : rows) out.push_back(row.values);
    return out;
}

std::vector<int> LinesOf(const std::vector<CsvRow>& rows) {
    std::vector<int> out;
    for (const CsvRow& row : rows) out.push_back(row.line);
    return out;
}

// ---- Lines, header, skipping, duplicates --------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::string text;
    std::vector<Cells> rows;
    std::vector<int> lines;
};

TEST(CSVReader, LayoutCases) {
    const std::vector<LayoutCase> cases = {
        {"lf",
         "id`t\n1`a\n2`b",
         {{{"id", Int(1)}, {"t", Text("a")}}, {{"id", Int(2)}, {"t", Text("b")}}},
         {2, 3}},
        {"crlf",
         "id`t\r\n1`a\r\n2`b",
         {{{"id", Int(1)}, {"t", Text("a")}}, {{"id", Int(2)}, {"t", Text("b")}}},
         {2, 3}},
        {"lfcr",
         "id`t\n\r1`a\n\r2`b",
         {{{"id", Int(1)}, {"t", Text("a")}}, {{"id", Int(2)}, {"t", Text("b")}}},
         {2, 3}},
        {"cr",
         "id`t\r1`a\r2`b",
         {{{"id", Int(1)}, {"t", Text("a")}}, {{"id", Int(2)}, {"t", Text("b")}}},
         {2, 3}},
        {"mixed breaks",
         "id`t\r\n1`a\n\r2`b\n3`c\r4`d\r\n",
         {{{"id", Int(1)}, {"t", Text("a")}},
          {{"id", Int(2)}, {"t", Text("b")}},
          {{"id", Int(3)}, {"t", Text("c")}},
          {{"id", Int(4)}, {"t", Text("d")}}},
         {2, 3, 4, 5}},
        // CR LF is tried before LF CR: CR LF CR is one break then a lone CR, so an empty line between.
        {"crlf then cr", "id\r\n\r1", {{{"id", Int(1)}}}, {3}},
        // LF CR LF: LF CR first, then the lone LF.
        {"lfcr then lf", "id\n\r\n1", {{{"id", Int(1)}}}, {3}},
        {"two lf are two breaks", "id\n\n1", {{{"id", Int(1)}}}, {3}},
        {"trailing break leaves an empty last line, skipped", "id\n1\n", {{{"id", Int(1)}}}, {2}},
        {"header only, no break", "id`t", {}, {}},
        {"header and break only", "id`t\n", {}, {}},
        {"line starting with a backtick is skipped",
         "id`t\n`x\n1`a",
         {{{"id", Int(1)}, {"t", Text("a")}}},
         {3}},
        {"blank-looking line is not empty", "id\n \n", {{{"id", Text(" ")}}}, {2}},
        {"header names taken as they stand",
         "\"id\"` t `\"\n1`2`3",
         {{{"\"id\"", Int(1)}, {" t ", Int(2)}, {"\"", Int(3)}}},
         {2}},
        {"empty header name is a column",
         "id``x\n1`2`3",
         {{{"id", Int(1)}, {"", Int(2)}, {"x", Int(3)}}},
         {2}},
        {"cells beyond the header are ignored",
         "id`t\n1`a`extra`more",
         {{{"id", Int(1)}, {"t", Text("a")}}},
         {2}},
        {"later of two equal names wins", "k`v`k\n1`2`3", {{{"k", Int(3)}, {"v", Int(2)}}}, {2}},
        {"empty cells after the first are empty texts",
         "id`t`u\n1``",
         {{{"id", Int(1)}, {"t", Text("")}, {"u", Text("")}}},
         {2}},
        {"bom is not part of the header", "\xEF\xBB\xBFid`t\n1`a", {{{"id", Int(1)}, {"t", Text("a")}}}, {2}},
        {"bom further on stays in the text",
         "id`t\n1`\xEF\xBB\xBF"
         "a",
         {{{"id", Int(1)},
           {"t", Text("\xEF\xBB\xBF"
                      "a")}}},
         {2}},
        {"utf-8 text",
         "id`t\n1`한국어 Türkçe Tiếng Việt 简体",
         {{{"id", Int(1)}, {"t", Text("한국어 Türkçe Tiếng Việt 简体")}}},
         {2}},
        {"rows keep file order, not index order",
         "id\n3\n1\n2",
         {{{"id", Int(3)}}, {{"id", Int(1)}}, {{"id", Int(2)}}},
         {2, 3, 4}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<CsvRow> rows = CSVReader::Read(c.text, "test");
        EXPECT_EQ(ValuesOf(rows), c.rows);
        EXPECT_EQ(LinesOf(rows), c.lines);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    }
}

TEST(CSVReader, EveryLineBreakGivesTheSameRowsAsLf) {
    const std::string lf = "index`korean`English\n1`가`a\n`skipped\n2`\"나\"`b\\nc\n";
    std::string breaks[] = {"\r\n", "\n\r", "\r", "\n"};
    for (const std::string& brk : breaks) {
        std::string text;
        for (char c : lf) text += c == '\n' ? brk : std::string(1, c);
        EXPECT_EQ(ValuesOf(CSVReader::Read(text, "test")), ValuesOf(CSVReader::Read(lf, "test")));
    }
}

// A row with fewer cells than the header lacks only the columns it does not reach: the reader keeps
// it, silently, and leaves to each loader whether a missing column matters.
TEST(CSVReader, ShortRowsLackOnlyTheirMissingColumns) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Cells> rows;
        std::vector<int> lines;
    };
    const std::vector<Case> cases = {
        {"one cell short", "id`t`u\n1`a`b\n2`a\n3`a`b",
         {{{"id", Int(1)}, {"t", Text("a")}, {"u", Text("b")}},
          {{"id", Int(2)}, {"t", Text("a")}},
          {{"id", Int(3)}, {"t", Text("a")}, {"u", Text("b")}}},
         {2, 3, 4}},
        {"first cell only", "id`t\n1\n2`b", {{{"id", Int(1)}}, {{"id", Int(2)}, {"t", Text("b")}}}, {2, 3}},
        {"short last row before a final break", "id`t`u\n2`a\n", {{{"id", Int(2)}, {"t", Text("a")}}}, {2}},
        // A column added at the end that no row has yet.
        {"a header one column longer than every row", "id`t`note\n1`a\n2`b",
         {{{"id", Int(1)}, {"t", Text("a")}}, {{"id", Int(2)}, {"t", Text("b")}}},
         {2, 3}},
        // The later of two equal names counts: a row too short for it lacks the name, rather than
        // carry the earlier column's cell under it.
        {"equal names, row too short for the later", "k`v`k\n1`2\n3`4`5",
         {{{"v", Int(2)}}, {{"k", Int(5)}, {"v", Int(4)}}},
         {2, 3}},
        {"empty trailing cells are cells", "id`t`u\n1``", {{{"id", Int(1)}, {"t", Text("")}, {"u", Text("")}}}, {2}},
        {"extra cells are ignored", "id`t\n1`a`b`c", {{{"id", Int(1)}, {"t", Text("a")}}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<CsvRow> rows = CSVReader::Read(c.text, "table/x");
        EXPECT_EQ(ValuesOf(rows), c.rows);
        EXPECT_EQ(LinesOf(rows), c.lines);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    }
}

// ---- Cleaning --------------------------------------------------------------------------------

TEST(CSVReader, CleaningCases) {
    struct Case {
        std::string cell;
        std::string cleaned;
    };
    const std::vector<Case> cases = {
        {"\"abc\"", "abc"},
        {"\"\"\"abc\"", "abc"},          // any number of quotes at either end
        {"ab\"c", "ab\"c"},              // quotes inside stay
        {"\"say \"hi\"\"", "say \"hi"},  // only the ends are stripped
        {"\"\"\"\"", ""},                // nothing but quotes
        {"\"", ""},
        {"one\\ntwo", "one\ntwo"},  // backslash n is a line feed
        {"\\n\\n", "\n\n"},
        {"\\\\n", "\\\n"},       // scanned left to right: the second backslash pairs with n
        {"a\\tb\\", "a\\tb\\"},  // other backslashes stay
        {"\"\\n\"", "\n"},       // quotes go first, then the unescape
        {"\\\"x\"", "\\\"x"},    // a backslash before a closing quote does not protect it
        {" \"a\" ", " \"a\" "},  // quotes behind blanks are not at the ends
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSVReader::CleanCell(c.cell), c.cleaned) << c.cell;
    }
}

TEST(CSVReader, CellsAreCleanedThenTyped) {
    std::vector<CsvRow> rows = CSVReader::Read("a`b`c`d\n1`\"007\"`x\\ny`\"1.50\"", "test");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values, (Cells{{"a", Int(1)}, {"b", Int(7)}, {"c", Text("x\ny")}, {"d", Float(1.5f)}}));
    // The first cell decides skipping before cleaning: a cell of quotes alone is not empty.
    rows = CSVReader::Read("a`b\n\"\"`x", "test");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values, (Cells{{"a", Text("")}, {"b", Text("x")}}));
}

// ---- Typing and text form ---------------------------------------------------------------------

// The typing rule: a 32-bit decimal integer, else a decimal float, else text. "Decimal forms" are
// digits with an optional point and an optional decimal exponent, so 1e5 is a number (the float
// 100000) while hexadecimal, inf, nan and anything else a C library would also take stay text.
TEST(CsvValue, TypingCases) {
    struct Case {
        std::string cell;
        CsvValue value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"007", Int(7), "7"},
        {"-3", Int(-3), "-3"},
        {" -3 ", Int(-3), "-3"},
        {"+12", Int(12), "12"},
        {"\t42\n", Int(42), "42"},
        {"-0", Int(0), "0"},
        {"0", Int(0), "0"},
        {"2147483647", Int(2147483647), "2147483647"},
        {"-2147483648", Int(-2147483647 - 1), "-2147483648"},
        {"00000000000000000000001", Int(1), "1"},
        {"2147483648", Float(2147483648.0f), "2147483648"},  // past 32 bits: read as a float
        {"-2147483649", Float(-2147483649.0f), "-2147483648"},
        {"1.50", Float(1.5f), "1.5"},
        {" 1.5 ", Float(1.5f), "1.5"},
        {"-0.25", Float(-0.25f), "-0.25"},
        {"+.5", Float(0.5f), "0.5"},
        {"5.", Float(5.0f), "5"},
        {"0.1", Float(0.1f), "0.1"},
        {"1e5", Float(100000.0f), "1e+05"},  // the shortest text wins over "100000"
        {"2.5E-3", Float(0.0025f), "0.0025"},
        {"1e+2", Float(100.0f), "100"},
        {"1,000", Float(1000.0f), "1000"},  // group separators allowed in a float, not an integer
        {"1,234,567.5", Float(1234567.5f), "1234567.5"},
        {"-0.0", Float(-0.0f), "-0"},
        {"3.4028235e38", Float(3.4028235e38f), "3.4028235e+38"},
        {"16777217", Int(16777217), "16777217"},
        {"1.00000001", Float(1.0f), "1"},
        // Text: not a decimal form, or not a float a cell can hold.
        {"", Text(""), ""},
        {" ", Text(" "), " "},
        {"abc", Text("abc"), "abc"},
        {"0x10", Text("0x10"), "0x10"},
        {"inf", Text("inf"), "inf"},
        {"-Infinity", Text("-Infinity"), "-Infinity"},
        {"nan", Text("nan"), "nan"},
        {"NaN", Text("NaN"), "NaN"},
        {"1e", Text("1e"), "1e"},
        {"e5", Text("e5"), "e5"},
        {".", Text("."), "."},
        {"-", Text("-"), "-"},
        {"+-1", Text("+-1"), "+-1"},
        {"- 1", Text("- 1"), "- 1"},
        {"1 000", Text("1 000"), "1 000"},
        {"1,", Text("1,"), "1,"},
        {",1", Text(",1"), ",1"},
        {"1,,0", Text("1,,0"), "1,,0"},
        {"1.5,0", Text("1.5,0"), "1.5,0"},
        {"1,5", Float(15.0f), "15"},  // "," is never a decimal point
        {"1.2.3", Text("1.2.3"), "1.2.3"},
        {"١٢", Text("١٢"), "١٢"},           // only ASCII digits
        {"1e39", Text("1e39"), "1e39"},     // overflows a float
        {"1e-50", Text("1e-50"), "1e-50"},  // would read as zero
        {"12abc", Text("12abc"), "12abc"},
        {"{0}", Text("{0}"), "{0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cell [" + c.cell + "]");
        CsvValue v = CsvValue::FromCell(c.cell);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(v.GetKind(), c.value.GetKind());
        EXPECT_EQ(v.ToString(), c.text);
    }
}

TEST(CsvValue, AccessorsMatchTheKind) {
    CsvValue i = Int(5), f = Float(2.5f), t = Text("x");
    EXPECT_EQ(i.AsInt(), 5);
    EXPECT_FALSE(i.AsFloat());
    EXPECT_EQ(i.AsText(), nullptr);
    EXPECT_EQ(f.AsFloat(), 2.5f);
    EXPECT_FALSE(f.AsInt());
    ASSERT_NE(t.AsText(), nullptr);
    EXPECT_EQ(*t.AsText(), "x");
    EXPECT_TRUE(CsvValue().IsText());
    EXPECT_EQ(CsvValue().ToString(), "");
}

// An "index" is the value's text read as an integer.
TEST(CsvValue, ToIntReadsTheTextForm) {
    EXPECT_EQ(CsvValue::FromCell("12").ToInt(), 12);
    EXPECT_EQ(CsvValue::FromCell("5.0").ToInt(), 5);
    EXPECT_EQ(CsvValue::FromCell("1,000").ToInt(), 1000);
    EXPECT_FALSE(CsvValue::FromCell("1.5").ToInt());
    EXPECT_FALSE(CsvValue::FromCell("2147483648").ToInt());
    EXPECT_FALSE(CsvValue::FromCell("abc").ToInt());
    EXPECT_FALSE(CsvValue::FromCell("").ToInt());
}

TEST(CsvValue, FloatTextReadsBackAsTheSameFloat) {
    const float samples[] = {0.1f,         1.0f / 3.0f, 3.14159265f, 1e-45f,        1.17549435e-38f,
                             123456792.0f, 16777216.0f, -7.25e12f,   3.4028235e38f, 9.999999e-5f};
    for (float f : samples) {
        std::optional<float> back = ParseDecimalFloat(FormatFloat(f));
        ASSERT_TRUE(back) << FormatFloat(f);
        EXPECT_EQ(*back, f) << FormatFloat(f);
    }
}

// A system locale with "," as its decimal point must change nothing.
TEST(NumberText, IgnoresTheSystemLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8") ||
                    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    EXPECT_EQ(ParseDecimalFloat("1.5"), 1.5f);
    EXPECT_EQ(ParseDecimalFloat("1,5"), 15.0f);
    EXPECT_EQ(FormatFloat(1.5f), "1.5");
    EXPECT_EQ(FormatGrouped(1234567), "1,234,567");
    std::setlocale(LC_ALL, saved.c_str());
    if (!switched) GTEST_SKIP() << "no comma-decimal locale installed; checked under the C locale only";
}

TEST(NumberText, GroupedCases) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {1234567, "1,234,567"},
        {-1000, "-1,000"},
        {-999, "-999"},
        {2147483647, "2,147,483,647"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(FormatGrouped(value), text);
}

TEST(NumberText, IntegerParseCases) {
    EXPECT_EQ(ParseDecimalInt(" \r\n2 \n"), 2);
    EXPECT_EQ(ParseDecimalInt("-2147483648"), INT32_MIN);
    EXPECT_FALSE(ParseDecimalInt("2147483648"));
    EXPECT_FALSE(ParseDecimalInt("-2147483649"));
    EXPECT_FALSE(ParseDecimalInt("99999999999999999999999999"));
    EXPECT_FALSE(ParseDecimalInt("1.0"));
    EXPECT_FALSE(ParseDecimalInt("1,000"));
    EXPECT_FALSE(ParseDecimalInt("0x1"));
    EXPECT_FALSE(ParseDecimalInt("+"));
    EXPECT_FALSE(ParseDecimalInt(""));
    EXPECT_FALSE(ParseDecimalInt(std::string_view("1\0", 2)));
}

// ---- Bad bytes and missing resources --------------------------------------------------------

template <size_t N>
std::string Bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

struct BadCase {
    const char* name;
    std::optional<std::string> text;
    size_t rowsKept;
    const char* logged;  // must appear in the one error line
};

TEST(CSVReader, BadInputLogsOneLineAndKeepsTheRowsBefore) {
    const std::vector<BadCase> cases = {
        {"missing resource", std::nullopt, 0, "table/x: table resource not found"},
        {"empty resource", std::string(""), 0, "table/x: table resource is empty"},
        {"bom alone", std::string("\xEF\xBB\xBF"), 0, "table/x: table resource is empty"},
        {"nul in a row", Bytes("id`t\n1`a\n2`b\0c\n3`d"), 1,
         "table/x line 3: not text, NUL byte at column 4"},
        {"nul in the header", Bytes("id\0\n1"), 0, "table/x line 1: not text, NUL byte at column 3"},
        {"nul in a skipped line", Bytes("id\n1\n`\0\n2"), 1, "table/x line 3: not text, NUL byte"},
        {"lone continuation byte",
         std::string("id`t\n1`a\x80"
                     "b\n2`c"),
         0, "table/x line 2: not text, byte 0x80 at column 4"},
        {"truncated sequence at line end", std::string("id`t\n1`ok\n2`\xE2\x82\n3`z"), 1,
         "table/x line 3: not text, broken UTF-8 sequence at column 3 (lead byte 0xE2)"},
        {"truncated sequence at the very end", std::string("id`t\n1`\xF0\x9F\x98"), 0,
         "line 2: not text, broken UTF-8"},
        {"overlong form", std::string("id`t\n1`\xC0\xAF"), 0, "line 2: not text, byte 0xC0"},
        {"overlong three-byte form", std::string("id`t\n1`\xE0\x80\xAF"), 0,
         "line 2: not text, broken UTF-8"},
        {"surrogate", std::string("id`t\n1`ok\n2`\xED\xA0\x80"), 1, "line 3: not text, broken UTF-8"},
        {"above U+10FFFF", std::string("id`t\n1`\xF4\x90\x80\x80"), 0, "line 2: not text, broken UTF-8"},
        {"latin-1 text", std::string("id`t\n1`caf\xE9"), 0,
         "line 2: not text, broken UTF-8 sequence at column 6"},
        {"utf-16 text", Bytes("\xFF\xFEi\0d\0"), 0, "line 1: not text, byte 0xFF at column 1"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::optional<std::string_view> text;
        if (c.text) text = *c.text;
        std::vector<CsvRow> rows = CSVReader::Read(text, "table/x");
        EXPECT_EQ(rows.size(), c.rowsKept);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_NE(log.lines[0].text.find(c.logged), std::string::npos) << log.lines[0].text;
    }
}

// What a file loader returns goes straight in: an optional text, empty when the file is missing.
TEST(CSVReader, TakesALoadersOptionalText) {
    LogCapture log;
    EXPECT_EQ(CSVReader::Read(std::optional<std::string>("id\n4"), "t").size(), 1u);
    EXPECT_TRUE(CSVReader::Read(std::optional<std::string>(), "t").empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "t: table resource not found; no rows read");
}

TEST(CSVReader, ValidMultibyteTextAtLineEndsIsAccepted) {
    LogCapture log;
    std::vector<CsvRow> rows =
        CSVReader::Read("id`t\n1`\xF0\x9F\x98\x80\n2`\xF4\x8F\xBF\xBF\n3`\xEF\xBF\xBF", "t");
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_TRUE(log.lines.empty());
}

// ---- Helpers for the tables' loaders -----------------------------------------------------------

// The string table's loop as its loader runs it: the numbers it takes, up to the first row that
// lacks one of its nine columns.
std::vector<int> LoadStringNumbers(const std::vector<CsvRow>& rows) {
    std::vector<int> loaded;
    for (const CsvRow& row : rows) {
        auto missing = CSVReader::FindMissingColumn(row, {"index", "korean", "English", "ChineseTraditional",
                                                          "ChineseSimplified", "Ru", "TK", "PU", "Vietnam"});
        if (missing) {
            CSVReader::LogStoppingRow("table/string", row, "no \"" + std::string(*missing) + "\" cell");
            break;
        }
        loaded.push_back(*row.Find("index")->ToInt());
    }
    return loaded;
}

// A short row reaches the loader without its last columns: one that needs them stops there, with
// one line naming the table and the line, keeping the rows before.
TEST(CSVReader, AShortRowStopsALoaderThatNeedsWhatItLacks) {
    const std::string text =
        "index`korean`English`ChineseTraditional`ChineseSimplified`Ru`TK`PU`Vietnam\n"
        "1`a`b`c`d`e`f`g`h\n"
        "2`a`b`c`d\n"
        "3`a`b`c`d`e`f`g`h\n";
    LogCapture log;
    std::vector<CsvRow> rows = CSVReader::Read(text, "table/string");
    EXPECT_EQ(LinesOf(rows), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(log.lines.empty());
    const std::vector<int> loaded = LoadStringNumbers(rows);
    EXPECT_EQ(loaded, (std::vector<int>{1}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "table/string line 3: no \"Ru\" cell; loading stops at this row");
}

// A column the header lacks is missing from every row: the loader stops at the first with one line.
TEST(CSVReader, AColumnTheHeaderLacksStopsALoaderWithOneLine) {
    const std::string text =
        "index`korean`English`ChineseTraditional`ChineseSimplified`Ru`TK`PU\n"
        "1`a`b`c`d`e`f`g\n"
        "2`a`b`c`d`e`f`g\n";
    LogCapture log;
    std::vector<CsvRow> rows = CSVReader::Read(text, "table/string");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(log.lines.empty());

    const std::vector<int> loaded = LoadStringNumbers(rows);
    EXPECT_TRUE(loaded.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines[0].text, "table/string line 2: no \"Vietnam\" cell; loading stops at this row");
}

TEST(CSVReader, FindMissingColumnSeesEmptyNamesAndAllPresent) {
    CsvRow row;
    row.values.emplace("", Text("x"));
    row.values.emplace("a", Int(1));
    EXPECT_FALSE(CSVReader::FindMissingColumn(row, {"a", ""}));
    EXPECT_EQ(CSVReader::FindMissingColumn(row, {"a", "b", "c"}), "b");
    EXPECT_EQ(row.Find("b"), nullptr);
    ASSERT_NE(row.Find(""), nullptr);
}

// ---- The tables the game ships ------------------------------------------------------------------

std::optional<std::string> ReadSourceFile(const std::string& relative) {
    std::ifstream in(std::string(VELK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kLanguageColumns[] = {
    "korean", "English", "ChineseTraditional", "ChineseSimplified", "Ru", "TK", "PU", "Vietnam"};

// Every string number the game asks for: fetched by code, or shown by a label of the scene (a
// label list entry k shows string k). Keep in step with the scene's label list.
const int kUsedStrings[] = {
    0,   1,   2,   3,  4,  5,  6,  7,  8,  9,  10, 11,
    12,  13,  14,  15, 16, 17, 18, 19,                  // lobby, menu, options
    20,  21,  22,  23, 24, 25, 26,                      // pause, play items
    30,  31,  32,  33,                                  // result screen
    40,  41,  42,  43, 44,                              // ball shop
    50,  51,  52,  53,                                  // gold shop
    60,  61,  62,  63, 64, 65, 66, 67, 68, 69, 70, 71,  // online services
    80,  81,  82,  83,                                  // rating, new version
    90,  91,  92,  93, 94,                              // help, loading
    100, 101, 103,                                      // sharing
};
// Formats with one "{0}" placeholder; every other string must hold no brace, so formatting never fails.
const std::set<int> kFormatStrings = {1, 101};

TEST(StringTable, HoldsEveryUsedStringInAllEightLanguages) {
    std::optional<std::string> text = ReadSourceFile("assets/table/string");
    ASSERT_TRUE(text) << "assets/table/string missing";
    LogCapture log;
    std::vector<CsvRow> rows = CSVReader::Read(*text, "table/string");
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;

    std::map<int, const CsvRow*> byIndex;
    for (const CsvRow& row : rows) {
        SCOPED_TRACE("line " + std::to_string(row.line));
        EXPECT_EQ(row.values.size(), 9u) << "every row carries exactly the nine columns";
        const CsvValue* index = row.Find("index");
        ASSERT_NE(index, nullptr);
        ASSERT_TRUE(index->IsInt());
        EXPECT_TRUE(byIndex.emplace(*index->AsInt(), &row).second) << "duplicate index " << index->ToString();
    }
    for (int n : kUsedStrings) {
        SCOPED_TRACE("string " + std::to_string(n));
        auto it = byIndex.find(n);
        ASSERT_NE(it, byIndex.end());
        for (const char* column : kLanguageColumns) {
            SCOPED_TRACE(column);
            const CsvValue* v = it->second->Find(column);
            ASSERT_NE(v, nullptr);
            // A text cell: a number would come back in its plain form, not as written.
            EXPECT_TRUE(v->IsText()) << v->ToString();
            std::string s = v->ToString();
            EXPECT_FALSE(s.empty());
            bool format = kFormatStrings.count(n) > 0;
            EXPECT_EQ(s.find("{0}") != std::string::npos, format) << s;
            size_t braces = 0;
            for (char c : s) braces += (c == '{' || c == '}');
            EXPECT_EQ(braces, format ? 2u : 0u) << s;
        }
    }
}

TEST(StringTable, LanguageNamesAreEachLanguagesOwn) {
    std::optional<std::string> text = ReadSourceFile("assets/table/string");
    ASSERT_TRUE(text);
    for (const CsvRow& row : CSVReader::Read(*text, "table/string")) {
        if (row.Find("index")->ToInt() != 9) continue;
        EXPECT_EQ(row.Find("korean")->ToString(), "한국어");
        EXPECT_EQ(row.Find("English")->ToString(), "English");
        EXPECT_EQ(row.Find("ChineseTraditional")->ToString(), "繁體中文");
        EXPECT_EQ(row.Find("ChineseSimplified")->ToString(), "简体中文");
        EXPECT_EQ(row.Find("Ru")->ToString(), "Русский");
        EXPECT_EQ(row.Find("TK")->ToString(), "Türkçe");
        EXPECT_EQ(row.Find("PU")->ToString(), "Português");
        EXPECT_EQ(row.Find("Vietnam")->ToString(), "Tiếng Việt");
        return;
    }
    FAIL() << "no string 9";
}

TEST(SiblingGamesTable, ParsesCleanlyWithAllFiveColumns) {
    std::optional<std::string> text = ReadSourceFile("assets/table/LumerfoldGames");
    ASSERT_TRUE(text) << "assets/table/LumerfoldGames missing";
    LogCapture log;
    std::vector<CsvRow> rows = CSVReader::Read(*text, "table/LumerfoldGames");
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    ASSERT_GE(rows.size(), 2u);
    std::set<std::string> packages;
    for (const CsvRow& row : rows) {
        SCOPED_TRACE("line " + std::to_string(row.line));
        EXPECT_FALSE(CSVReader::FindMissingColumn(row, {"index", "name", "icon", "android", "ios"}));
        EXPECT_TRUE(row.Find("index")->IsInt());
        EXPECT_TRUE(row.Find("name")->IsText());
        EXPECT_TRUE(row.Find("icon")->IsText());
        EXPECT_TRUE(row.Find("android")->IsText());
        EXPECT_TRUE(packages.insert(row.Find("android")->ToString()).second);
        // The store's numeric id must come back digit for digit: an integer, never a float.
        EXPECT_TRUE(row.Find("ios")->IsInt()) << row.Find("ios")->ToString();
    }
}

}  // namespace
}  // namespace velk

// The web build's floating-point to_chars and from_chars against the desktop's standard library:
// the dumps and the scripts of both builds must read and write numbers the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/web/compat/charconv"

namespace velk {
namespace {

using std::velk_compat::Form;

// Runs the web build's writer and returns its text, to be compared with Standard's for the same
// value and form. A failed write is only recorded by EXPECT_EQ, so the test goes on to its other
// values.
template <class T>
std::string Compat(T value, Form form) {
    char buf[1100];  // the longest fixed double
    auto [end, ec] = std::velk_compat::Shortest(buf, buf + sizeof buf, value, form);
    EXPECT_EQ(ec, std::errc());
    // The string is built from the range up to end, because the writer's result is delimited by
    // that pointer and not by a terminating zero.
    return std::string(buf, end);
}

template <class T>
std::string Standard(T value, Form form) {
    char buf[1100];
    // Without a format argument to_chars picks the shorter of fixed and scientific, fixed on a
    // tie: 100.0 gives "100", not "1e+02". The other two forms must name their format.
    std::to_chars_result r = form == Form::Shortest ? std::to_chars(buf, buf + sizeof buf, value)
                             : form == Form::Fixed  ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                                                    : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

// T has to stay the value's own type: 0.1f is "0.1" as a float, but widened to double it would
// need many more digits.
template <class T>
void ExpectSameText(T value) {
    for (Form form : {Form::Shortest, Form::Fixed, Form::Scientific}) {
        SCOPED_TRACE(::testing::Message() << "form " << int(form) << " value " << Standard(value, Form::Scientific));
        EXPECT_EQ(Compat(value, form), Standard(value, form));
    }
}

TEST(CompatCharconv, WritesTheShortestTextsTheStandardLibraryWrites) {
    // Includes the sign of negative zero, the smallest subnormal, the largest finite double and
    // 0.30000000000000004, which needs 17 digits.
    const double doubles[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1e-7, 123456789.0, 1e21, 1e22, 5e-324, 1.7976931348623157e308,
                              0.30000000000000004, 100.0, 1234.5678, 2.5e-5, 1e15, 1e16, 124.995834, 639028224000000000.0};
    for (double d : doubles) ExpectSameText(d);
    const float floats[] = {0.0f, 0.1f, 1.25f, 2.5f, 55.0f, 0.36f, 15.3f, -12.5f, 3.4028235e38f, 1e-45f, 1e-7f, 16777216.0f,
                            0.01f, 9.741f, 1191.4412f};
    for (float f : floats) ExpectSameText(f);
}

TEST(CompatCharconv, WritesRandomValuesAsTheStandardLibraryDoes) {
    const unsigned seed = 20270102;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 random(seed);
    // Each round tries a double and a float made from raw bits, then a float between -900 and
    // about 1053 in steps of 1/1024.
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Raw bits can also spell infinities and NaNs, which are skipped here.
        if (std::isfinite(d)) ExpectSameText(d);
        const uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (std::isfinite(f)) ExpectSameText(f);
        // Values of the size a game's positions and times have.
        ExpectSameText(static_cast<float>(static_cast<double>(bits % 2000000) / 1024.0 - 900.0));
    }
}

TEST(CompatCharconv, ReadsWhatTheStandardLibraryReadsAndStopsWhereItStops) {
    // The format decides where reading stops: "1e5" is 100000 in general, but in fixed it is 1 and
    // stops at the 'e'.
    const struct {
        const char* text;
        std::chars_format fmt;
    } cases[] = {
        {"1.5", std::chars_format::general}, {"-0.25", std::chars_format::general}, {"1e5", std::chars_format::general},
        {"1e5", std::chars_format::fixed},   {"2.5E-3x", std::chars_format::general}, {".5", std::chars_format::general},
        {"5.", std::chars_format::general},  {"+1", std::chars_format::general},     {" 1", std::chars_format::general},
        {"abc", std::chars_format::general}, {"1e", std::chars_format::general},     {"1e+", std::chars_format::general},
        {"-", std::chars_format::general},   {".", std::chars_format::general},      {"1e999", std::chars_format::general},
        {"inf", std::chars_format::general}, {"-Infinity", std::chars_format::general}, {"nan", std::chars_format::general},
        {"0.1000000000000000055511151231257827", std::chars_format::general},
        {"3.4028236e38", std::chars_format::general}, {"12,5", std::chars_format::fixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* first = c.text;
        const char* last = c.text + std::strlen(c.text);
        // from_chars leaves its output alone on failure, and no case reads as -7, so a reported
        // success that stored nothing shows up.
        double want = -7, got = -7;
        auto a = std::from_chars(first, last, want, c.fmt);
        auto b = std::velk_compat::Read(first, last, got, c.fmt);
        EXPECT_EQ(b.ec, a.ec);
        EXPECT_EQ(b.ptr - first, a.ptr - first);
        if (a.ec == std::errc()) {
            // NaN never equals itself, so EXPECT_EQ would fail even when both readers agree.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_EQ(got, want);
            }
        }
        // Floats are read separately because their range differs: 3.4028236e38 fits a double but
        // overflows a float.
        float wantF = -7, gotF = -7;
        auto fa = std::from_chars(first, last, wantF, c.fmt);
        auto fb = std::velk_compat::Read(first, last, gotF, c.fmt);
        EXPECT_EQ(fb.ec, fa.ec);
        EXPECT_EQ(fb.ptr - first, fa.ptr - first);
        if (fa.ec == std::errc() && !std::isnan(wantF)) {
            EXPECT_EQ(gotF, wantF);
        }
    }
}

}  // namespace
}  // namespace velk

// Inflating bytes from elsewhere: whole streams only, never past the cap.
#include <gtest/gtest.h>

#include <string>

#include "platform/io/Compression.h"

namespace velk {
namespace {

TEST(Compression, RoundTripsAndRefusesCutPaddedOrOversizedStreams) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919 % 1000) + " clock 0.0168\n";
    const std::string packed = Deflate(text);
    ASSERT_LT(packed.size(), text.size() / 4);
    EXPECT_EQ(Inflate(packed, text.size()), text);
    EXPECT_EQ(Inflate(Deflate(""), 0), "");
    // One byte over the cap, a stream cut short, bytes after its end, no stream at all.
    EXPECT_FALSE(Inflate(packed, text.size() - 1));
    EXPECT_FALSE(Inflate(packed.substr(0, packed.size() / 2), text.size()));
    EXPECT_FALSE(Inflate(packed + "x", text.size()));
    EXPECT_FALSE(Inflate(std::string(64, '\x78'), 1 << 20));
    // A small bomb: a megabyte of zeros is refused at a cap of a kilobyte without being kept.
    EXPECT_FALSE(Inflate(Deflate(std::string(1 << 20, '\0')), 1024));
}

}  // namespace
}  // namespace velk

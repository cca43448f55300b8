// The readout text and the kit helpers behind it and the sound stream.
#include "ofUtils.h"
#include "readout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The pitch is cut toward zero, so 440.9 shows 440 and -82.9 shows -82. The level is rounded from
// the float's exact value: 0.0005f lies just above 0.0005 and gives 0.001. Pitches out of range
// stop at the int limits, and NaN becomes 0.
TEST(readoutText, truncatesThePitchAndRoundsTheLevelToThreeDecimals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct readoutCase {
        float pitch;
        float amplitude;
        const char* text;
    };
    const readoutCase cases[] = {
        {0.f, 0.f, "pitch is : 0\namplitude is : 0.000"},
        {440.9f, 0.0125f, "pitch is : 440\namplitude is : 0.013"},
        {82.41f, 0.0004f, "pitch is : 82\namplitude is : 0.000"},
        {0.99f, 0.0005f, "pitch is : 0\namplitude is : 0.001"},
        {-82.9f, 0.01f, "pitch is : -82\namplitude is : 0.010"},
        {12345.f, 1.f, "pitch is : 12345\namplitude is : 1.000"},
        // Values an int cannot hold still give a defined text.
        {nan, 0.f, "pitch is : 0\namplitude is : 0.000"},
        {1e30f, 0.f, "pitch is : 2147483647\namplitude is : 0.000"},
        {inf, 0.f, "pitch is : 2147483647\namplitude is : 0.000"},
        {-1e30f, 0.f, "pitch is : -2147483648\namplitude is : 0.000"},
    };
    for (const readoutCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readoutText(c.pitch, c.amplitude), c.text);
    }
}

TEST(ofToString, integersAreBareDecimal) {
    EXPECT_EQ(ofToString(0), "0");
    EXPECT_EQ(ofToString(440), "440");
    EXPECT_EQ(ofToString(-12), "-12");
    // INT_MIN has no positive counterpart in an int, so code that negates before printing digits
    // would overflow here.
    EXPECT_EQ(ofToString(INT_MIN), "-2147483648");
}

// Rounded from the exact binary value, never from a shorter decimal form.
TEST(ofToString, fixedPointFromTheExactDouble) {
    struct fixedCase {
        double value;
        int precision;
        const char* text;
    };
    // 2.675 and 1.0005 look like ties but are stored slightly low, so they round down. With
    // precision 0 the decimal point goes too, and 1e20 must print every digit, not an exponent.
    const fixedCase cases[] = {
        {double(0.0125f), 3, "0.013"},  // 0.012500000186...
        {2.675, 2, "2.67"},             // 2.67499999999999982...
        {1.0005, 3, "1.000"},           // 1.00049999999999994...
        {0.5, 3, "0.500"},
        {1e20, 3, "100000000000000000000.000"},
        {3.7, 0, "4"},
        {-1.25, 1, "-1.2"},             // exactly halfway: to even
    };
    for (const fixedCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ofToString(c.value, c.precision), c.text);
    }
}

// A name passes unchanged when it begins with the whole ../../../data/ prefix, is absolute, or has
// a drive letter; ../data/ alone is not enough. The colon must follow a single letter, so x: is
// kept while ab:c gets the prefix.
TEST(ofToDataPath, prefixesRelativeNamesOnce) {
    struct pathCase {
        const char* name;
        const char* path;
    };
    const pathCase cases[] = {
        {"DIN.otf", "../../../data/DIN.otf"},
        {"fonts/DIN.otf", "../../../data/fonts/DIN.otf"},
        {"../data/DIN.otf", "../../../data/../data/DIN.otf"},
        {"../../../data/DIN.otf", "../../../data/DIN.otf"},
        {"/usr/share/DIN.otf", "/usr/share/DIN.otf"},
        {"C:\\DIN.otf", "C:\\DIN.otf"},
        {"x:", "x:"},
        {"ab:c", "../../../data/ab:c"},
        {"a", "../../../data/a"},
        {"", "../../../data/"},
    };
    for (const pathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ofToDataPath(c.name, false), c.path);
    }
}

// Values below 1 give 1, and an exact power maps to itself: 256 stays 256, 257 becomes 512. 1 <<
// 30 is the largest power of two in a 32-bit int, so one more doubling would overflow.
TEST(ofNextPow2, smallestPowerOfTwoNotBelow) {
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {255, 256}, {256, 256}, {257, 512}, {1 << 30, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(ofNextPow2(c[0]), c[1]) << c[0];
}

} // namespace

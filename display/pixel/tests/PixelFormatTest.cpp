// Format and parity names, bit depths and the applied shift rule.
#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <string>

using namespace tellurix::pixel;

// Scans -1..39 so both edges of the named range are checked. Each name must parse back to its own
// number and clear the pre-filled error string.
TEST(PixelFormatNames, EveryNameRoundTripsAndUnknownNamesFallBackToMono8) {
    int named = 0;
    for (int f = -1; f < 40; ++f) {
        const char* name = PixelFormatName(f);
        const bool hasName = f >= 1 && f <= 29 && f != 19;
        ASSERT_EQ(name != nullptr, hasName) << f;
        if (name) {
            std::string error = "stale";
            EXPECT_EQ(PixelFormatFromString(name, &error), f);
            EXPECT_EQ(error, "");
            ++named;
        }
    }
    // 1..29 is 29 values, and 19 has no name, leaving 28.
    EXPECT_EQ(named, 28);
    EXPECT_STREQ(PixelFormatName(ibpfYUV411_UYYVYY_Packed), "YUV411_UYYVYY_Packed");
    EXPECT_STREQ(PixelFormatName(ibpfMono12Packed_V1), "Mono12Packed_V1");

    // Matching is exact and case-sensitive. A changed case, a trailing space, an empty string or
    // an unknown variant all give Mono8 and an error line ending in a newline.
    for (const char* bad : {"mono8", "MONO8", "Mono8 ", "", "YUV422_UYVY_10packed", "Mono12Packed_V3"}) {
        std::string error;
        EXPECT_EQ(PixelFormatFromString(bad, &error), ibpfMono8) << bad;
        EXPECT_EQ(error, std::string("Unsupported pixel format(") + bad + ").\n");
    }
    EXPECT_EQ(PixelFormatFromString("Mono16"), ibpfMono16); // no error sink needed
}

// Each parity maps to one name and back. Its four plane descriptions are checked at indices 0..3.
TEST(PixelFormatNames, BayerParities) {
    struct Case {
        const char* name;
        TBayerMosaicParity value;
        const char* planes[4];
    };
    const Case cases[] = {
        {"Green-red", bmpGR, {"G(red)", "R", "B", "G(blue)"}},
        {"Red-green", bmpRG, {"R", "G(red)", "G(blue)", "B"}},
        {"Blue-green", bmpBG, {"B", "G(blue)", "G(red)", "R"}},
        {"Green-blue", bmpGB, {"G(blue)", "B", "R", "G(red)"}},
    };
    for (const Case& c : cases) {
        std::string error = "stale";
        EXPECT_EQ(BayerParityFromString(c.name, &error), c.value);
        EXPECT_EQ(error, "");
        EXPECT_STREQ(BayerParityName(c.value), c.name);
        for (int p = 0; p < 4; ++p) {
            EXPECT_STREQ(BayerPlaneDescription(c.value, p), c.planes[p]) << c.name << " plane " << p;
        }
        // Plane index 4 is outside the 2 x 2 cell and gives nullptr.
        EXPECT_EQ(BayerPlaneDescription(c.value, 4), nullptr);
    }
    std::string error;
    // "Undefined" is a known name, so it leaves the error empty. An unknown name returns the same
    // value but fills the error.
    EXPECT_EQ(BayerParityFromString("Undefined", &error), bmpUndefined);
    EXPECT_EQ(error, "");
    EXPECT_EQ(BayerPlaneDescription(bmpUndefined, 0), nullptr);
    EXPECT_EQ(BayerParityFromString("red-green", &error), bmpUndefined);
    EXPECT_EQ(error, "Unsupported bayer parity(red-green).\n");
    EXPECT_EQ(BayerParityName(7), nullptr);
    // These four cases fit x % 2 + 2 * (y % 2); (2, 5) gives 0 + 2 = 2 and (7, 9) gives 1 + 2 = 3.
    EXPECT_EQ(BayerPlane(0, 0), 0);
    EXPECT_EQ(BayerPlane(3, 0), 1);
    EXPECT_EQ(BayerPlane(2, 5), 2);
    EXPECT_EQ(BayerPlane(7, 9), 3);
}

// The unnamed values 0, 19, 30 and -5 report 8 bits, as do formats 1, 3, 10 and 29; format 11
// reports 32.
TEST(PixelFormatBits, ChannelBitDepthAndAppliedShift) {
    struct Case {
        int format, bits;
    };
    const Case cases[] = {{0, 8},   {1, 8},   {2, 16},  {3, 8},   {6, 10},  {7, 12},  {8, 14}, {10, 8},
                          {11, 32}, {13, 10}, {14, 12}, {15, 14}, {16, 16}, {18, 12}, {19, 8}, {20, 10},
                          {21, 10}, {23, 10}, {25, 10}, {27, 10}, {28, 12}, {29, 8},  {30, 8}, {-5, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetChannelBitDepth(c.format), c.bits) << c.format;
    }
    // max(0, (bits - 8) - selected): never negative, 8 MSBs at 0, LSBs at bits - 8.
    EXPECT_EQ(AppliedShift(ibpfMono12, 0), 4);
    // For Mono12, 12 - 8 = 4 extra bits, so selection 4 shows exactly the 4 LSBs (the low 8 bits)
    // with shift 0. Selection 8 gives -4, which is raised to 0. Mono16 with selection 3 gives 8 -
    // 3 = 5.
    EXPECT_EQ(AppliedShift(ibpfMono12, 4), 0);
    EXPECT_EQ(AppliedShift(ibpfMono12, 8), 0);
    EXPECT_EQ(AppliedShift(ibpfMono16, 3), 5);
    EXPECT_EQ(AppliedShift(ibpfMono10, 1), 1);
    EXPECT_EQ(AppliedShift(ibpfMono10, 5), 0);
    EXPECT_EQ(AppliedShift(ibpfMono8, 0), 0);
    EXPECT_EQ(AppliedShift(ibpfMono14, -3), 6); // a negative selection counts as 0
}

// Named formats 10 and 11 are excluded too, leaving 26 displayable values.
TEST(PixelFormatBits, OnlyNamedReadableFormatsAreDisplayable) {
    for (int f = -1; f < 40; ++f) {
        const bool expected = f >= 1 && f <= 29 && f != 10 && f != 11 && f != 19;
        EXPECT_EQ(IsDisplayable(f), expected) << f;
    }
}

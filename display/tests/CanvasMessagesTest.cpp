// The warning texts drawn over the image.
#include <gtest/gtest.h>

#include "ImageCanvasCommon.h"

namespace px = tellurix::pixel;

// Each count is right-aligned in an eight-character field, so 1 gets seven leading spaces and 12
// gets six. A count of one takes the singular noun, and two zero counts give an empty text.
TEST(CanvasMessages, SkippedImagesAndPaints) {
    struct Case {
        unsigned long images;
        unsigned long paints;
        const char* expected;
    };
    // When both counts are nonzero the two clauses are joined by " and ", and each clause keeps
    // its own padded count, as the 12/3 case shows.
    const Case cases[] = {
        {0, 0, ""},
        {0, 1, "       1 paint event skipped because the display engine was still busy"},
        {1, 0, "       1 image skipped because internal processing was too slow"},
        {12, 3,
         "      12 images skipped because internal processing was too slow and        3 paint events skipped because "
         "the display engine was still busy"},
    };
    for (const Case& c : cases) {
        // The streamed pair names the failing case, because a plain loop gives no trace of its
        // own.
        EXPECT_EQ(FormatSkippedMessage(c.images, c.paints), wxString(c.expected)) << c.images << "/" << c.paints;
    }
}

TEST(CanvasMessages, PerformanceLossReasons) {
    // Mono8 and RGBx888Packed at zoom 1.0 without fitting give no text. Mono12 under the same
    // conditions reports only the pixel format conversion.
    EXPECT_EQ(FormatPerformanceLossMessage(px::ibpfMono8, false, 1.0), wxString());
    EXPECT_EQ(FormatPerformanceLossMessage(px::ibpfRGBx888Packed, false, 1.0), wxString());
    EXPECT_EQ(FormatPerformanceLossMessage(px::ibpfMono12, false, 1.0),
              wxString(" Performance loss because of pixel format conversion for display"));
    // With fitting on, the zoom is not printed. Without fitting, a zoom other than 1.0 is printed
    // with three decimals after the conversion clause, so 0.25 becomes 0.250.
    EXPECT_EQ(FormatPerformanceLossMessage(px::ibpfMono8, true, 2.0),
              wxString(" Performance loss because of scaling to fit to client size"));
    EXPECT_EQ(FormatPerformanceLossMessage(px::ibpfYUV422Packed, false, 0.25),
              wxString(" Performance loss because of pixel format conversion for display and scaling (approx. zoom "
                       "factor: 0.250)"));
}

TEST(CanvasMessages, DisplayedBitsShowTheEightBitWindowMostSignificantFirst) {
    struct Case {
        int format;
        int applied;
        int selected;
        const char* expected;
    };
    // Each x is a hidden bit and each D a shown bit, most significant first. Mono12 with applied 2
    // hides bits 11 and 10, shows 9 to 2 and drops 1 and 0. Mono12 with applied 4 and selected 0
    // stays empty, so the applied value decides whether text appears.
    const Case cases[] = {
        // The 8 most significant bits: nothing to report.
        {px::ibpfMono12, 4, 0, ""},
        {px::ibpfMono8, 0, 3, ""},
        {px::ibpfRGB888Packed, 0, 8, ""},
        {px::ibpfMono12, 2, 2, " Displayed bits: xxDDDDDDDDxx (shift value(>>): Applied: 2, selected: 2)"},
        // Moved down by one: one high bit hidden, three low bits dropped.
        {px::ibpfMono12, 3, 1, " Displayed bits: xDDDDDDDDxxx (shift value(>>): Applied: 3, selected: 1)"},
        // The 8 least significant bits of a 16-bit format.
        {px::ibpfMono16, 0, 8, " Displayed bits: xxxxxxxxDDDDDDDD (shift value(>>): Applied: 0, selected: 8)"},
        // Formats without a bit depth of their own count as 8 bits.
        {0, 0, 4, ""},
        {35, 0, 4, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDisplayedBitsMessage(c.format, c.applied, c.selected), wxString(c.expected))
            << c.format << " applied " << c.applied;
    }
}

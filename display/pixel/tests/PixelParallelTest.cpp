// The row bands of the parallel conversion give the bytes of the single-threaded one (also run under
// ThreadSanitizer).
#include "PixelConvert.h"
#include "PixelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tellurix::pixel;

// The fixed seed makes the images reproducible. An odd width, 3 padding bytes per line and 64
// threads, more than the 37 rows, test band splitting at its edges.
TEST(PixelConvert, ParallelBandsGiveTheSameBytes) {
    std::mt19937 rng(99);
    for (int format : {1, 7, 4, 21, 28, 29, 12}) {
        const pixeltest::TestImage img = pixeltest::MakeImage(format, 133, 37, 3, rng);
        // 7 bytes past the image, prefilled with 0xA5, take part in the comparison, so a stray
        // write by only one path shows up.
        std::vector<std::uint8_t> one(3 * 133 * 37 + 7, 0xA5), many(one.size());
        ASSERT_TRUE(ConvertToRGB(img.Desc(), one.data(), 3 * 133, 1));
        for (int threads : {2, 3, 64}) {
            // Refilled for each thread count, so output left by a previous run cannot hide a band
            // that was never written.
            std::fill(many.begin(), many.end(), 0xA5);
            const ConvertResult r = ConvertToRGBParallel(img.Desc(), many.data(), 3 * 133, 1, threads);
            ASSERT_TRUE(r);
            EXPECT_EQ(r.appliedShift, AppliedShift(format, 1));
            EXPECT_EQ(one, many) << "format " << format << " threads " << threads;
        }
    }
}

// Bayer to RGB against a slow per-pixel reference that searches the 3 x 3 neighbourhood for each colour.
#include "simd_scope.h"
#include "test_util.h"

#include "tzdm_imaging/processing.h"

#include <cstdlib>
#include <functional>

using namespace imgtest;

namespace {

// Mirrors an index outside 0..n-1 back inside without repeating the edge sample. With n = 5, -1
// gives 1, -2 gives 2, 5 gives 3 and 6 gives 2. The loop reflects again for indices more than one
// image length away. A reflected index keeps its parity (-1 and 1 are both odd, 5 and 3 both odd).
int reflectIndex(int i, int n) {
    while (i < 0 || i >= n) {
        i = i < 0 ? -i : 2 * (n - 1) - i;
    }
    return i;
}

// Integer division that rounds toward negative infinity, where C++ truncates toward zero:
// floorDiv(-3, 2) is -((3 + 1) / 2) = -2, while -3 / 2 is -1. It expects b > 0.
int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Slow reference demosaicer over a source mosaic. It holds a reference to the image, so it is only
// valid while that image lives. Samples are read through channelValue at reflected coordinates,
// while colours come from bayerColorAt at the unreflected ones.
struct Mosaic {
    const GuardedImage& img;
    BayerParity parity;
    int sample(int x, int y) const {
        x = reflectIndex(x, img.width);
        y = reflectIndex(y, img.height);
        return static_cast<int>(channelValue(img.data(), img.format, img.pitch, img.width, img.height, x, y, 0));
    }
    BayerColor color(int x, int y) const { return bayerColorAt(parity, x, y); }

    // Plain neighbourhood average. A site of colour c returns its own sample; otherwise every one
    // of the eight neighbours carrying c is summed and the mean is rounded half up. At a red site
    // asking for blue, the four diagonals count: samples 3, 4, 4 and 5 give (16 + 2) / 4 = 4.
    int bilinear(int x, int y, BayerColor c) const {
        if (color(x, y) == c) {
            return sample(x, y);
        }
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx || dy) && color(x + dx, y + dy) == c) {
                    sum += sample(x + dx, y + dy);
                    ++n;
                }
            }
        }
        return (sum + n / 2) / n;
    }

    // Green at a red or blue site follows the smoother direction. The pair (left, right) or (up,
    // down) with the smaller absolute difference is averaged, and equal differences average all
    // four. With l = 10, r = 12, u = 0, d = 40, the horizontal difference 2 wins and the result is
    // (10 + 12 + 1) / 2 = 11.
    int green(int x, int y) const {
        if (color(x, y) == BayerColor::Green) {
            return sample(x, y);
        }
        const int l = sample(x - 1, y), r = sample(x + 1, y), u = sample(x, y - 1), d = sample(x, y + 1);
        const int dh = std::abs(l - r), dv = std::abs(u - d);
        if (dh < dv) {
            return (l + r + 1) / 2;
        }
        if (dv < dh) {
            return (u + d + 1) / 2;
        }
        return (l + r + u + d + 2) / 4;
    }

    // A missing red or blue is built as green at the site plus the mean of (sample - green) over
    // the neighbouring sites of that colour. That mean can be negative, so floorDiv keeps half-up
    // rounding on both signs: green 100 with differences -3 and -4 gives floorDiv(-6, 2) = -3, so
    // the result is 97.
    int edgeAware(int x, int y, BayerColor c, int white) const {
        if (c == BayerColor::Green) {
            return green(x, y);
        }
        if (color(x, y) == c) {
            return sample(x, y);
        }
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx || dy) && color(x + dx, y + dy) == c) {
                    sum += sample(x + dx, y + dy) - green(x + dx, y + dy);
                    ++n;
                }
            }
        }
        const int v = green(x, y) + floorDiv(sum + n / 2, n);
        // Adding a colour difference can push the value below 0 or above white, so it is clamped.
        // The saturated stripes of fillMosaic reach both ends of that range.
        return v < 0 ? 0 : v > white ? white : v;
    }
};

/// Fills a mosaic with random samples plus flat and striped areas (ties and clear edges for the edge-aware mode).
void fillMosaic(GuardedImage& img, std::uint32_t seed, std::uint32_t white) {
    // Starts from random samples up to white, then overwrites two regions; v = -1 marks pixels
    // that keep their random value. With width 37, the first 9 columns are flat at white / 3. In
    // the top quarter of the remaining columns, stripes three columns wide alternate: columns
    // 9..11 give (x / 3) % 2 = 1, so white, and columns 12..14 give 0.
    img.fillRandom(seed, white);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            int v = -1;
            if (x < img.width / 4) {
                v = static_cast<int>(white / 3); // flat
            } else if (y < img.height / 4) {
                v = (x / 3) % 2 ? static_cast<int>(white) : 0; // vertical stripes, saturated
            }
            if (v < 0) {
                continue;
            }
            // Mono8 stores one byte per sample; every other source format used here is written as
            // a 16-bit word, low byte first.
            if (img.format == PixelFormat::Mono8) {
                img.row(y)[x] = static_cast<std::uint8_t>(v);
            } else {
                img.row(y)[2 * x] = static_cast<std::uint8_t>(v);
                img.row(y)[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
}

} // namespace

// Covers every source/destination pair, size, parity and mode, once under SimdScope(true) and once
// under SimdScope(false). Each output channel must equal the reference computed at source depth.
// seed advances per case, so each case gets a different mosaic.
TEST(Demosaic, MatchesReferenceForEveryParityModeDepthAndSize) {
    struct Formats {
        PixelFormat src, dst;
    };
    const Formats formats[] = {
        {PixelFormat::Mono8, PixelFormat::RGB888Packed},     {PixelFormat::Mono8, PixelFormat::BGR888Packed},
        {PixelFormat::Mono8, PixelFormat::RGBx888Packed},    {PixelFormat::Mono10, PixelFormat::RGB101010Packed},
        {PixelFormat::Mono12, PixelFormat::RGB121212Packed}, {PixelFormat::Mono12, PixelFormat::RGB888Packed},
        {PixelFormat::Mono16, PixelFormat::RGB161616Packed}, {PixelFormat::Mono8, PixelFormat::RGB161616Packed},
        {PixelFormat::Mono14, PixelFormat::BGR888Packed},
    };
    struct Size {
        int w, h;
    };
    // Widths below, at and past the vector blocks (32 columns), even and odd (the last block of a row is handled
    // differently for each).
    const Size sizes[] = {{2, 2}, {3, 5}, {37, 23}, {70, 9}, {101, 6}, {64, 4}};
    std::uint32_t seed = 1;
    for (bool simd : {true, false}) {
        SimdScope scope(simd);
        for (const Formats& f : formats) {
            for (const Size& s : sizes) {
                for (int p = 0; p < 4; ++p) {
                    for (DemosaicMode mode : {DemosaicMode::Bilinear, DemosaicMode::EdgeAware}) {
                        const auto parity = static_cast<BayerParity>(p);
                        SCOPED_TRACE(::testing::Message() << pixelFormatName(f.src) << "->" << pixelFormatName(f.dst)
                                                          << " " << s.w << "x" << s.h << " parity " << p << " mode "
                                                          << static_cast<int>(mode) << " simd " << simd);
                        const int srcBits = bitsPerChannel(f.src);
                        const std::uint32_t white = whiteLevel(f.src);
                        GuardedImage src(f.src, s.w, s.h, 5);
                        fillMosaic(src, seed++, white);
                        GuardedImage dst(f.dst, s.w, s.h, 7);
                        // ASSERT_TRUE returns from the test on a refused call, so later cases do
                        // not compare an unwritten destination.
                        ASSERT_TRUE(demosaic(src.data(), src.pitch, s.w, s.h, f.src, parity, dst.data(), dst.pitch,
                                             f.dst, mode));
                        EXPECT_TRUE(dst.guardsIntact());
                        // Reference values are at source depth and are scaled by a plain shift.
                        // Mono12 to RGB888 gives shift 4, so 4095 becomes 255; Mono8 to RGB161616
                        // gives shift -8, so 255 becomes 65280. The conversion must therefore
                        // truncate when narrowing and shift left when widening.
                        const int shift = srcBits - bitsPerChannel(f.dst);
                        const Mosaic m{src, parity};
                        int mismatches = 0;
                        // After five mismatches the loops stop, keeping the failure output short
                        // for the larger sizes.
                        for (int y = 0; y < s.h && mismatches < 5; ++y) {
                            for (int x = 0; x < s.w && mismatches < 5; ++x) {
                                for (int c = 0; c < 3; ++c) {
                                    // Destination channel c is compared with BayerColor c whatever
                                    // the destination byte order, so channel 0 is red, 1 green and
                                    // 2 blue.
                                    const auto color = static_cast<BayerColor>(c);
                                    int expect = mode == DemosaicMode::Bilinear
                                                     ? m.bilinear(x, y, color)
                                                     : m.edgeAware(x, y, color, static_cast<int>(white));
                                    expect = shift >= 0 ? expect >> shift : expect << -shift;
                                    const auto got =
                                        static_cast<int>(channelValue(dst.data(), f.dst, dst.pitch, s.w, s.h, x, y, c));
                                    if (got != expect) {
                                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got
                                                      << " != " << expect;
                                        ++mismatches;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// Converts the image band by band with the row ranges from forEachRowBand, and the result must
// match one whole-image call byte for byte. Each band gets the full source and height, so rows
// next to a band limit can still use their neighbours outside it.
TEST(Demosaic, RowBandsGiveTheSameImageAsOneCall) {
    for (DemosaicMode mode : {DemosaicMode::Bilinear, DemosaicMode::EdgeAware}) {
        GuardedImage src(PixelFormat::Mono12, 41, 29);
        fillMosaic(src, 99, 4095);
        GuardedImage whole(PixelFormat::RGB121212Packed, 41, 29);
        GuardedImage bands(PixelFormat::RGB121212Packed, 41, 29);
        ASSERT_TRUE(demosaic(src.data(), src.pitch, 41, 29, src.format, BayerParity::GreenBlue, whole.data(),
                             whole.pitch, whole.format, mode));
        forEachRowBand(29, 3, [&](int r0, int r1) {
            EXPECT_TRUE(demosaic(src.data(), src.pitch, 41, 29, src.format, BayerParity::GreenBlue, bands.data(),
                                 bands.pitch, bands.format, mode, r0, r1));
        });
        EXPECT_EQ(whole.bytes, bands.bytes);
    }
}

// Each refused call changes one argument of a valid 8 x 8 Mono8 to RGB888 conversion with pitches
// 8 and 24. The changes are an undefined parity, width 1, a packed 12-bit source, a YUV
// destination, a source pitch of 7, a destination pitch of 23, a null source and a row range that
// runs backwards (5 to 3). None of these calls may write outside the destination.
TEST(Demosaic, RefusesBadArguments) {
    GuardedImage src(PixelFormat::Mono8, 8, 8);
    GuardedImage dst(PixelFormat::RGB888Packed, 8, 8);
    auto run = [&](int w, int h, PixelFormat sf, BayerParity p, PixelFormat df, int sp, int dp) {
        return demosaic(src.data(), sp, w, h, sf, p, dst.data(), dp, df);
    };
    EXPECT_FALSE(run(8, 8, PixelFormat::Mono8, BayerParity::Undefined, PixelFormat::RGB888Packed, 8, 24));
    EXPECT_FALSE(run(1, 8, PixelFormat::Mono8, BayerParity::RedGreen, PixelFormat::RGB888Packed, 8, 24));
    EXPECT_FALSE(run(8, 8, PixelFormat::Mono12Packed_V1, BayerParity::RedGreen, PixelFormat::RGB888Packed, 8, 24));
    EXPECT_FALSE(run(8, 8, PixelFormat::Mono8, BayerParity::RedGreen, PixelFormat::YUV422Packed, 8, 24));
    EXPECT_FALSE(run(8, 8, PixelFormat::Mono8, BayerParity::RedGreen, PixelFormat::RGB888Packed, 7, 24));
    EXPECT_FALSE(run(8, 8, PixelFormat::Mono8, BayerParity::RedGreen, PixelFormat::RGB888Packed, 8, 23));
    EXPECT_FALSE(demosaic(nullptr, 8, 8, 8, PixelFormat::Mono8, BayerParity::RedGreen, dst.data(), 24,
                          PixelFormat::RGB888Packed));
    EXPECT_FALSE(demosaic(src.data(), 8, 8, 8, PixelFormat::Mono8, BayerParity::RedGreen, dst.data(), 24,
                          PixelFormat::RGB888Packed, DemosaicMode::Bilinear, 5, 3));
    EXPECT_TRUE(dst.guardsIntact());
}

TEST(Demosaic, SamplesAboveWhiteGiveTheSameResultOnEveryPath) {
    // Stray high bits in a 12-bit mosaic (a camera that sends 16-bit words): the vector paths must not overflow on
    // them and must give the bytes the scalar path gives.
    const int w = 67, h = 11;
    GuardedImage src(PixelFormat::Mono12, w, h, 3);
    fillMosaic(src, 21, 4095);
    for (int y = 0; y < h; ++y) {
        // Marks every ninth column, starting at (y * 7) % 5, so the marked columns shift from row
        // to row.
        for (int x = (y * 7) % 5; x < w; x += 9) {
            src.row(y)[2 * x + 1] = static_cast<std::uint8_t>(0xF0 | (x & 0x0F)); // 0xF000 and above
        }
    }
    for (PixelFormat dstFormat : {PixelFormat::RGB888Packed, PixelFormat::RGB121212Packed}) {
        for (DemosaicMode mode : {DemosaicMode::Bilinear, DemosaicMode::EdgeAware}) {
            SCOPED_TRACE(::testing::Message() << pixelFormatName(dstFormat) << " mode " << static_cast<int>(mode));
            GuardedImage vec(dstFormat, w, h, 5);
            GuardedImage ref(dstFormat, w, h, 5);
            {
                SimdScope scope(true);
                ASSERT_TRUE(demosaic(src.data(), src.pitch, w, h, src.format, BayerParity::BlueGreen, vec.data(),
                                     vec.pitch, dstFormat, mode));
            }
            {
                SimdScope scope(false);
                ASSERT_TRUE(demosaic(src.data(), src.pitch, w, h, src.format, BayerParity::BlueGreen, ref.data(),
                                     ref.pitch, dstFormat, mode));
            }
            EXPECT_TRUE(vec.guardsIntact());
            EXPECT_EQ(vec.bytes, ref.bytes);
        }
    }
}

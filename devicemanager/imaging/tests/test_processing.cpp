/*
 * Checks the per-pixel processing stages on small images: white balance applied and calibrated,
 * the colour twist in fixed point, colour-matrix composition, 8- and 16-bit look-up tables,
 * gain/offset and gamma tables, and mirroring. Each check copies the image before the call and
 * recomputes every channel from that copy with a reference formula. Reads go through get, so both
 * sides use the same channel addressing. setChannel builds controlled scenes, and SimdScope
 * repeats the colour twist with the switch set both ways.
 */
#include "simd_scope.h"
#include "test_util.h"

#include "tzdm_imaging/processing.h"

#include <algorithm>
#include <cmath>

using namespace imgtest;

namespace {

// The six RGB layouts run through white balance and the colour twist.
const PixelFormat kRgbFormats[] = {PixelFormat::RGB888Packed,    PixelFormat::BGR888Packed,
                                   PixelFormat::RGBx888Packed,   PixelFormat::RGBx888Planar,
                                   PixelFormat::RGB101010Packed, PixelFormat::RGB161616Packed};

// Writes one channel value at fixed offsets per format, with c counting red, green, blue. Mono
// formats ignore c and store 16-bit samples low byte first. RGB888 keeps red at byte 2 of a pixel
// and BGR888 at byte 0, matching the offsets in GeometryOfEveryFormat. Planar data places plane c
// after c planes of height x pitch bytes. The default branch handles six-byte pixels of three
// 16-bit words in blue, green, red order.
void setChannel(GuardedImage& img, int x, int y, int c, std::uint32_t v) {
    // Write through the reader's addressing: find the byte(s) by comparing with a probe.
    const PixelFormat f = img.format;
    std::uint8_t* row = img.row(y);
    switch (f) {
    case PixelFormat::Mono8:
        row[x] = static_cast<std::uint8_t>(v);
        return;
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono14:
    case PixelFormat::Mono16:
        row[2 * x] = static_cast<std::uint8_t>(v), row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        return;
    case PixelFormat::RGB888Packed:
        row[3 * x + 2 - c] = static_cast<std::uint8_t>(v);
        return;
    case PixelFormat::BGR888Packed:
        row[3 * x + c] = static_cast<std::uint8_t>(v);
        return;
    case PixelFormat::RGBx888Packed:
        row[4 * x + 2 - c] = static_cast<std::uint8_t>(v);
        return;
    case PixelFormat::RGBx888Planar:
        img.data()[static_cast<std::size_t>(img.pitch) * (img.height * c + y) + x] = static_cast<std::uint8_t>(v);
        return;
    default: // 3 words B, G, R
        row[6 * x + 2 * (2 - c)] = static_cast<std::uint8_t>(v);
        row[6 * x + 2 * (2 - c) + 1] = static_cast<std::uint8_t>(v >> 8);
        return;
    }
}

// Reads with channelValue, so expected and actual values use the same addressing and do not depend
// on setChannel's fixed offsets.
std::uint32_t get(const GuardedImage& img, int x, int y, int c) {
    return channelValue(img.data(), img.format, img.pitch, img.width, img.height, x, y, c);
}

} // namespace

// Each Bayer site is scaled by the gain of its own colour, rounded half up and capped at white. At
// 8 bits a red sample of 200 gives 340, capped to 255, and a blue sample of 100 gives 230. g lists
// the gains red, green, blue, which is the order bayerColorAt's value indexes.
TEST(WhiteBalance, GainsMatchReferenceOnBayerAndRgb) {
    const WhiteBalanceGains gains{1.7, 0.9, 2.3};
    const double g[3] = {gains.red, gains.green, gains.blue};
    // Bayer mosaics of every parity, 8 and 12 bit.
    for (PixelFormat f : {PixelFormat::Mono8, PixelFormat::Mono12}) {
        for (int p = 0; p < 4; ++p) {
            const auto parity = static_cast<BayerParity>(p);
            GuardedImage img(f, 13, 7, 3);
            img.fillRandom(static_cast<std::uint32_t>(p), whiteLevel(f));
            // A full copy taken before the in-place call, used as the reference input.
            const GuardedImage before = img;
            ASSERT_TRUE(applyWhiteBalance(img.data(), img.pitch, 13, 7, f, parity, gains));
            EXPECT_TRUE(img.guardsIntact());
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 13; ++x) {
                    const int c = static_cast<int>(bayerColorAt(parity, x, y));
                    const double expect =
                        std::min<double>(whiteLevel(f), std::floor(get(before, x, y, 0) * g[c] + 0.5));
                    ASSERT_EQ(get(img, x, y, 0), expect) << x << "," << y;
                }
            }
        }
    }
    for (PixelFormat f : kRgbFormats) {
        SCOPED_TRACE(pixelFormatName(f));
        GuardedImage img(f, 11, 5, 2);
        img.fillRandom(3, whiteLevel(f));
        const GuardedImage before = img;
        // RGB data has no parity, and channel c simply gets gain g[c].
        ASSERT_TRUE(applyWhiteBalance(img.data(), img.pitch, 11, 5, f, BayerParity::Undefined, gains));
        EXPECT_TRUE(img.guardsIntact());
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 11; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const double expect =
                        std::min<double>(whiteLevel(f), std::floor(get(before, x, y, c) * g[c] + 0.5));
                    ASSERT_EQ(get(img, x, y, c), expect);
                }
            }
        }
        // In the four-byte format, the fourth byte of each pixel must come out unchanged.
        if (f == PixelFormat::RGBx888Packed) {
            for (int x = 0; x < 11; ++x) {
                EXPECT_EQ(img.row(0)[4 * x + 3], before.row(0)[4 * x + 3]); // unused byte untouched
            }
        }
    }
    GuardedImage mono(PixelFormat::Mono8, 4, 4);
    // A mono image with no parity has no colours to balance and is refused, as is a negative gain.
    EXPECT_FALSE(applyWhiteBalance(mono.data(), 4, 4, 4, PixelFormat::Mono8, BayerParity::Undefined, gains));
    EXPECT_FALSE(applyWhiteBalance(mono.data(), 4, 4, 4, PixelFormat::Mono8, BayerParity::RedGreen, {-1, 1, 1}));
}

// The cast is applied first. computeWhiteBalance over the area {4, 4, 56, 40} must then return its
// inverse with green at exactly 1.0: red near 1 / 0.55, about 1.818, and blue near 1 / 1.35, about
// 0.741. Noise with a deviation of 20 around 1800 keeps the grey samples far from black and white.
TEST(WhiteBalance, CalibrationMakesAGreyPatchNeutral) {
    // A grey scene seen through a colour cast, with a saturated highlight and a dark border outside the area.
    const int w = 64, h = 48;
    const WhiteBalanceGains cast{0.55, 1.0, 1.35};
    for (int p = 0; p < 4; ++p) {
        const auto parity = static_cast<BayerParity>(p);
        GuardedImage raw(PixelFormat::Mono12, w, h);
        std::mt19937 rng(42 + p);
        std::normal_distribution<double> noise(0.0, 20.0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double v = 1800 + noise(rng);
                if (x > 40 && y > 30) {
                    v = 4095; // saturated highlight inside the area: left out
                }
                setChannel(raw, x, y, 0, static_cast<std::uint32_t>(v));
            }
        }
        ASSERT_TRUE(applyWhiteBalance(raw.data(), raw.pitch, w, h, raw.format, parity, cast));
        WhiteBalanceGains gains;
        WhiteBalanceStatistics stats;
        ASSERT_TRUE(
            computeWhiteBalance(raw.data(), raw.pitch, w, h, raw.format, parity, {4, 4, 56, 40}, &gains, &stats));
        EXPECT_NEAR(gains.red, 1 / cast.red, 0.01);
        EXPECT_NEAR(gains.green, 1.0, 1e-12);
        EXPECT_NEAR(gains.blue, 1 / cast.blue, 0.01);
        EXPECT_GT(stats.samples, 1000u);
        // Apply, convert, and the patch is neutral.
        ASSERT_TRUE(applyWhiteBalance(raw.data(), raw.pitch, w, h, raw.format, parity, gains));
        GuardedImage rgb(PixelFormat::RGB121212Packed, w, h);
        ASSERT_TRUE(demosaic(raw.data(), raw.pitch, w, h, raw.format, parity, rgb.data(), rgb.pitch, rgb.format));
        double sum[3] = {0, 0, 0};
        // The patch x 8..35, y 8..27 lies away from the highlight (x > 40, y > 30) and the image
        // border. After balancing and demosaicing, the red and blue sums must match green within
        // 0.5 %.
        for (int y = 8; y < 28; ++y) {
            for (int x = 8; x < 36; ++x) {
                for (int c = 0; c < 3; ++c) {
                    sum[c] += get(rgb, x, y, c);
                }
            }
        }
        EXPECT_NEAR(sum[0] / sum[1], 1.0, 0.005);
        EXPECT_NEAR(sum[2] / sum[1], 1.0, 0.005);
    }
    // RGB data: same result.
    GuardedImage rgb(PixelFormat::RGB888Packed, 10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            setChannel(rgb, x, y, 0, 60);
            setChannel(rgb, x, y, 1, 120);
            setChannel(rgb, x, y, 2, 90);
        }
    }
    WhiteBalanceGains gains;
    ASSERT_TRUE(computeWhiteBalance(rgb.data(), rgb.pitch, 10, 10, rgb.format, BayerParity::Undefined, {}, &gains));
    EXPECT_DOUBLE_EQ(gains.red, 2.0);
    EXPECT_DOUBLE_EQ(gains.blue, 120.0 / 90.0);
}

// Calibration must fail on an all-black image, on one saturated at 255 everywhere, and on the
// areas {6, 0, 4, 4} and {0, 0, 1, 1}. Failures leave the gains as they were, which is checked on
// red. The same flat grey image with the area {0, 0, 2, 2} succeeds.
TEST(WhiteBalance, CalibrationFailsWithoutUsableData) {
    GuardedImage black(PixelFormat::Mono8, 8, 8);
    std::fill(black.bytes.begin(), black.bytes.begin() + 64, 0);
    WhiteBalanceGains gains{3, 3, 3};
    EXPECT_FALSE(computeWhiteBalance(black.data(), 8, 8, 8, black.format, BayerParity::RedGreen, {}, &gains));
    std::fill(black.bytes.begin(), black.bytes.begin() + 64, 255); // all saturated
    EXPECT_FALSE(computeWhiteBalance(black.data(), 8, 8, 8, black.format, BayerParity::RedGreen, {}, &gains));
    std::fill(black.bytes.begin(), black.bytes.begin() + 64, 100);
    EXPECT_FALSE(computeWhiteBalance(black.data(), 8, 8, 8, black.format, BayerParity::RedGreen, {6, 0, 4, 4}, &gains));
    EXPECT_FALSE(computeWhiteBalance(black.data(), 8, 8, 8, black.format, BayerParity::RedGreen, {0, 0, 1, 1}, &gains));
    EXPECT_EQ(gains.red, 3.0); // untouched
    EXPECT_TRUE(computeWhiteBalance(black.data(), 8, 8, 8, black.format, BayerParity::RedGreen, {0, 0, 2, 2}, &gains));
}

// The reference does the twist in 128-bit integers. Coefficients are clamped to +-2^20 and
// quantised to frac = bits + 4 fractional bits. The offset term coeff[c][3] x white is clamped to
// +-2^36 at the same scale. The sum is divided by 2^frac rounding half up, then clamped to
// 0..white. At 8 bits frac is 12, so 1.2 becomes llround(4915.2) = 4915.
TEST(ColorTwist, MatchesReferenceInEveryRgbFormatAndInPlace) {
    // A typical matrix; one at the edge of 16-bit fixed-point coefficients (-8 .. 8 - 2^-12 for 8-bit data) with a
    // large negative offset; and ones whose results leave the 32-bit range (saturation must still hold).
    const double coefficients[][3][4] = {
        {{1.2, -0.3, 0.15, 0.02}, {-0.25, 1.4, -0.1, -0.05}, {0.05, -0.5, 1.6, 0.0}},
        {{7.99987, -7.9999, 0.5, 0.3}, {-8.0, -1.0, -6.5, -0.9}, {-8.0, 4.0, 5.0, 1.0 / 4096}},
        {{3.0e7, -0.3, 0.15, 0.02}, {-0.25, -2.0e7, -0.1, 0.0}, {1.0e30, -1.0e30, 1.0, -4.0e6}},
    };
    ColorMatrix m;
    for (const auto& coeff : coefficients) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                m.m[i][j] = coeff[i][j];
            }
        }
        for (bool simd : {true, false}) {
            SimdScope scope(simd);
            for (PixelFormat f : kRgbFormats) {
                // Widths: vector steps, a two-step unroll and a short tail; and less than one step.
                for (const int w : {35, 3}) {
                    for (bool inPlace : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << pixelFormatName(f) << " width " << w << " in place "
                                                          << inPlace << " matrix " << coeff[0][0] << " simd " << simd);
                        const int h = 6;
                        GuardedImage src(f, w, h, 3);
                        src.fillRandom(11, whiteLevel(f));
                        const GuardedImage before = src;
                        GuardedImage dst(f, w, h, 3);
                        // In place, out aliases src; before keeps the original values for the
                        // reference.
                        GuardedImage& out = inPlace ? src : dst;
                        ASSERT_TRUE(applyColorTwist(src.data(), src.pitch, out.data(), out.pitch, w, h, f, m));
                        EXPECT_TRUE(out.guardsIntact());
                        const int bits = bitsPerChannel(f);
                        const int frac = bits + 4;
                        const auto white = static_cast<__int128>(whiteLevel(f));
                        auto fixed = [frac](double v, double limit) {
                            return static_cast<__int128>(
                                std::llround(std::clamp(v, -limit, limit) * std::ldexp(1.0, frac)));
                        };
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                for (int c = 0; c < 3; ++c) {
                                    __int128 sum = fixed(coeff[c][3] * whiteLevel(f), std::ldexp(1.0, 36));
                                    for (int j = 0; j < 3; ++j) {
                                        sum += fixed(coeff[c][j], std::ldexp(1.0, 20)) * get(before, x, y, j);
                                    }
                                    // floor((sum + half) / 2^frac), saturated
                                    const __int128 one = static_cast<__int128>(1) << frac;
                                    __int128 n = sum + one / 2;
                                    // Divides rounding toward negative infinity, so negative sums
                                    // round half up like positive ones. At 8 bits, sum = -6144
                                    // (-1.5) gives n = -4096 and q = -1, which is then clamped to
                                    // 0.
                                    __int128 q = n >= 0 ? n / one : -((-n + one - 1) / one);
                                    q = q < 0 ? 0 : q > white ? white : q;
                                    ASSERT_EQ(get(out, x, y, c), static_cast<std::uint32_t>(q))
                                        << x << "," << y << "," << c;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // m still holds the last matrix of the loop. Mono data is refused, and so is a NaN
    // coefficient.
    GuardedImage mono(PixelFormat::Mono8, 4, 4);
    EXPECT_FALSE(applyColorTwist(mono.data(), 4, mono.data(), 4, 4, 4, PixelFormat::Mono8, m));
    m.m[0][0] = std::nan("");
    GuardedImage rgb(PixelFormat::RGB888Packed, 4, 4);
    EXPECT_FALSE(applyColorTwist(rgb.data(), 12, rgb.data(), 12, 4, 4, rgb.format, m));
}

TEST(ColorTwist, FixedPointStaysWithinOneStepOfTheExactResult) {
    // The quantised coefficients must not move a result by more than the rounding: compare with the real-valued
    // product for every grey level and a saturation matrix, at 8 and 16 bits.
    ColorMatrix m;
    // The rows are a saturation boost built from luma weights. The diagonal gets 1.4, the 0.0123
    // (i - j) terms and the 0.0371 (i - 1) offsets make the rows differ. For example, m[0][0] =
    // 1.4 - 0.4 x 0.299 = 1.2804.
    const double l[3] = {0.299, 0.587, 0.114};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m.m[i][j] = -0.4 * l[j] + (i == j ? 1.4 : 0.0) + 0.0123 * (i - j);
        }
        m.m[i][3] = 0.0371 * (i - 1);
    }
    for (PixelFormat f : {PixelFormat::RGB888Packed, PixelFormat::RGB161616Packed}) {
        const int w = 256, h = 3;
        GuardedImage img(f, w, h);
        const std::uint32_t white = whiteLevel(f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // Channel values sweep the grey ramp, x x white / 255 (257 x at 16 bits). They
                    // are shifted by 977 (y + c) and wrapped into 0..white, so the three channels
                    // of a pixel differ.
                    setChannel(img, x, y, c,
                               (static_cast<std::uint32_t>(x) * white / 255 + 977u * (y + c)) % (white + 1));
                }
            }
        }
        const GuardedImage before = img;
        ASSERT_TRUE(applyColorTwist(img.data(), img.pitch, img.data(), img.pitch, w, h, f, m));
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    double v = m.m[c][3] * white;
                    for (int j = 0; j < 3; ++j) {
                        v += m.m[c][j] * get(before, x, y, j);
                    }
                    // The real-valued result is rounded half up and clamped the same way, and it
                    // may differ from the fixed-point output by at most one step.
                    const double exact = std::clamp(std::floor(v + 0.5), 0.0, static_cast<double>(white));
                    worst = std::max(worst, static_cast<int>(std::fabs(exact - get(img, x, y, c))));
                }
            }
        }
        EXPECT_LE(worst, 1) << pixelFormatName(f);
    }
}

TEST(ColorTwist, ResultingMatrixIsOutputTimesTwistTimesInput) {
    ColorMatrix in, twist, out;
    in.m[0][1] = 0.2;
    in.m[2][3] = 0.1;
    twist.m[1][0] = -0.4;
    twist.m[1][3] = 0.05;
    out.m[2][2] = 2.0;
    // r must act like in, then twist, then out, applied to the same colour one after another.
    const ColorMatrix r = resultingColorMatrix(&in, twist, &out);
    // Apply stage by stage to a colour and compare.
    const double x[3] = {0.3, 0.6, 0.2};
    auto apply = [](const ColorMatrix& m, const double* v, double* o) {
        for (int i = 0; i < 3; ++i) {
            o[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2] + m.m[i][3];
        }
    };
    double a[3], b[3], c[3], d[3];
    apply(in, x, a);
    apply(twist, a, b);
    apply(out, b, c);
    apply(r, x, d);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c[i], d[i], 1e-12);
    }
    // A null stage is skipped, so with both null the twist's entry m[1][0] comes through
    // unchanged.
    const ColorMatrix onlyTwist = resultingColorMatrix(nullptr, twist, nullptr);
    EXPECT_EQ(onlyTwist.m[1][0], -0.4);
}

// applyLut8 maps bytes, not pixels. Width 51 is 17 RGB888 pixels x 3 bytes, and only those bytes
// of each row are compared. For example, lut8[10] = 255 - 5 = 250.
TEST(Lut, EightAndSixteenBitTablesOverPaddedRows) {
    std::uint8_t lut8[256];
    for (int i = 0; i < 256; ++i) {
        lut8[i] = static_cast<std::uint8_t>(255 - i / 2);
    }
    for (bool inPlace : {false, true}) {
        GuardedImage src(PixelFormat::RGB888Packed, 17, 5, 3);
        src.fillRandom(5, 255);
        const GuardedImage before = src;
        GuardedImage dst(PixelFormat::RGB888Packed, 17, 5, 3);
        GuardedImage& out = inPlace ? src : dst;
        ASSERT_TRUE(applyLut8(src.data(), src.pitch, out.data(), out.pitch, 51, 5, lut8));
        EXPECT_TRUE(out.guardsIntact());
        for (int y = 0; y < 5; ++y) {
            for (int i = 0; i < 51; ++i) {
                ASSERT_EQ(out.row(y)[i], lut8[before.bytes[static_cast<std::size_t>(before.pitch) * y + i]]);
            }
        }
    }
    std::vector<std::uint16_t> lut16(1024);
    for (std::size_t i = 0; i < lut16.size(); ++i) {
        lut16[i] = static_cast<std::uint16_t>(1023 - i);
    }
    GuardedImage src(PixelFormat::Mono16, 9, 4, 1); // odd pitch: unaligned words
    src.fillRandom(8, 2000);                        // some samples beyond the table
    GuardedImage dst(PixelFormat::Mono16, 9, 4, 3);
    // Samples up to 2000 exceed the 1024 entries, and the expected value uses the last entry for
    // them: 1500 maps to lut16[1023] = 0.
    ASSERT_TRUE(applyLut16(src.data(), src.pitch, dst.data(), dst.pitch, 9, 4, lut16.data(), lut16.size()));
    EXPECT_TRUE(dst.guardsIntact());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 9; ++x) {
            const std::uint32_t v = get(src, x, y, 0);
            EXPECT_EQ(get(dst, x, y, 0), lut16[std::min<std::uint32_t>(v, 1023)]);
        }
    }
    // An empty table is refused, and so is a source pitch of 5 below the 9 bytes each row needs.
    EXPECT_FALSE(applyLut16(src.data(), src.pitch, dst.data(), dst.pitch, 9, 4, lut16.data(), 0));
    EXPECT_FALSE(applyLut8(src.data(), 5, dst.data(), dst.pitch, 9, 4, lut8));
}

TEST(GainOffsetKnee, TablesAndPerChannelApplication) {
    std::vector<std::uint16_t> t(256);
    // The results fit input x gain plus (10 - 5) % of 255, rounded half up and clamped. 0 gives
    // 12.75, so 13; 10 gives 32.75, so 33; 200 gives 412.75, clamped to 255. With gain 1 and -50
    // %, 100 - 127.5 clips to 0.
    makeGainOffsetTable(8, 2.0, 10.0, -5.0, t.data());
    EXPECT_EQ(t[0], 13); // 5 % of 255 = 12.75
    EXPECT_EQ(t[10], 33);
    EXPECT_EQ(t[200], 255); // saturated
    makeGainOffsetTable(8, 1.0, -50.0, 0.0, t.data());
    EXPECT_EQ(t[100], 0); // clipped at black
    std::vector<std::uint16_t> gamma(4096);
    // Only the endpoints, a raised mid tone and non-decreasing order are checked, not the exact
    // curve.
    makeGammaTable(12, 1.8, gamma.data());
    EXPECT_EQ(gamma[0], 0);
    EXPECT_EQ(gamma[4095], 4095);
    EXPECT_GT(gamma[1024], 1024); // brightens the mid tones
    for (std::size_t i = 1; i < gamma.size(); ++i) {
        ASSERT_GE(gamma[i], gamma[i - 1]);
    }

    // Reference per channel: input x gain plus (master + channel offset) % of 4095, rounded half
    // up and clamped to 0..4095. The green channel's 1 + 2 = 3 % adds 122.85 before rounding.
    GainOffsetKnee knee;
    knee.masterOffset_pc = 1.0;
    knee.channels[0] = {1.5, 0.0};
    knee.channels[1] = {1.0, 2.0};
    knee.channels[2] = {0.5, -1.0};
    GuardedImage img(PixelFormat::RGB121212Packed, 6, 3, 2);
    img.fillRandom(21, 4095);
    const GuardedImage before = img;
    ASSERT_TRUE(applyGainOffsetKnee(img.data(), img.pitch, 6, 3, img.format, BayerParity::Undefined, knee));
    EXPECT_TRUE(img.guardsIntact());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = get(before, x, y, c) * knee.channels[c].gain +
                                 (knee.masterOffset_pc + knee.channels[c].offset_pc) / 100.0 * 4095;
                EXPECT_EQ(get(img, x, y, c), static_cast<std::uint32_t>(std::clamp(std::floor(v + 0.5), 0.0, 4095.0)));
            }
        }
    }
}

// Formats whose widthStep is 1 use width 7, whose odd centre column maps onto itself; the others
// use 8. Modes 1..3 set bit 0 for horizontal and bit 1 for vertical, and mode 0, no mirroring, is
// skipped. Each output pixel must equal the copy at (w - 1 - x) and/or (h - 1 - y).
TEST(Mirror, EveryFormatHorizontallyVerticallyAndInPlace) {
    for (PixelFormat f : allFormats()) {
        const int w = widthStep(f) == 1 ? 7 : 8, h = 5;
        for (int mode = 1; mode < 4; ++mode) {
            const bool hor = mode & 1, ver = mode & 2;
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << pixelFormatName(f) << " h " << hor << " v " << ver << " in place " << inPlace);
                GuardedImage src(f, w, h, 3);
                src.fillRandom(17, whiteLevel(f));
                const GuardedImage before = src;
                GuardedImage dst(f, w, h, 3);
                GuardedImage& out = inPlace ? src : dst;
                ASSERT_TRUE(mirror(src.data(), src.pitch, out.data(), out.pitch, w, h, f, hor, ver));
                EXPECT_TRUE(out.guardsIntact());
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const int sx = hor ? w - 1 - x : x, sy = ver ? h - 1 - y : y;
                        for (int c = 0; c < channelCount(f); ++c) {
                            // Chroma shared by a pixel group moves with the group.
                            ASSERT_EQ(get(out, x, y, c), get(before, sx, sy, c)) << x << "," << y << " ch " << c;
                        }
                    }
                }
            }
        }
    }
}

// Conversion to the delivered pixel format against a per-pixel reference written from the documented rules.
#include "test_util.h"

#include "tzdm_imaging/convert.h"
#include "tzdm_imaging/processing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace imgtest;

namespace {

// Tests convertPixelFormat against a per-pixel double-precision reference, compared channel by
// channel. reference() reads each source channel, saturates it at the source white level, shifts
// it to the destination's working depth, then maps it between the grey, RGB and YUV models.
// expected() rounds and clamps that value; for YUV chroma it first averages the unrounded values
// over the pixels of one chroma group. The tests cover every format pair at three sizes, a table
// of known values, an RGB round trip through 10-bit YUV, banded conversion against one whole call,
// and argument refusal that must leave the destination untouched.
enum class Model { Grey, Rgb, Yuv };

// A format counts as YUV purely because its name contains "YUV".
bool isYuv(PixelFormat f) {
    return std::strstr(pixelFormatName(f), "YUV") != nullptr;
}

// Mono is tested first, so a mono format is Grey whatever its name; anything neither mono nor
// named YUV is treated as RGB.
Model modelOf(PixelFormat f) {
    return isMonoFormat(f) ? Model::Grey : isYuv(f) ? Model::Yuv : Model::Rgb;
}

/// Depth at which a destination's samples are computed.
int workingDepth(PixelFormat f) {
    // YUV destinations ignore bitsPerChannel: names containing "_10" work at 10 bits, all others
    // at 8 (YUV444_10Packed gives 10).
    if (isYuv(f)) {
        return std::strstr(pixelFormatName(f), "_10") ? 10 : 8;
    }
    return bitsPerChannel(f);
}

/// Pixels sharing one U and V in a YUV destination.
int chromaGroup(PixelFormat f) {
    const char* n = pixelFormatName(f);
    // "YUV422_UYVYPacked" also contains "YUV422", so it groups 2 pixels; 4:4:4 and other formats
    // give 1, meaning each pixel keeps its own chroma.
    return std::strstr(n, "YUV422") ? 2 : std::strstr(n, "YUV411") ? 4 : 1;
}

// Rounds half up via floor(v + 0.5), then clamps to [0, white]: 76.245 gives 76, -0.3 gives 0, and
// 300 at 8 bits gives 255.
double roundClamp(double v, double white) {
    return std::min(std::max(std::floor(v + 0.5), 0.0), white);
}

/// The destination value of one pixel before rounding of the YUV chroma (steps 1 to 3 of the documented rules).
struct RefPixel {
    // Channels in destination order; channels a grey result does not use stay 0.
    double c[3];
};

RefPixel reference(const GuardedImage& src, PixelFormat dstFormat, int x, int y) {
    const PixelFormat sf = src.format;
    const double srcWhite = whiteLevel(sf);
    const int srcBits = bitsPerChannel(sf);
    const int d = workingDepth(dstFormat);
    const double white = std::pow(2.0, d) - 1, mid = std::pow(2.0, d - 1);
    const int n = channelCount(sf);
    double v[3] = {0, 0, 0};
    // Only the source's own channels are read, so for a grey source v[1] and v[2] stay 0.
    for (int c = 0; c < n; ++c) {
        const double raw =
            std::min<double>(channelValue(src.data(), sf, src.pitch, src.width, src.height, x, y, c), srcWhite);
        // Shift as integer arithmetic: right shifts round down, left shifts pad with zeros.
        const auto s = static_cast<std::uint32_t>(raw);
        // Shift examples: 12-bit 4095 to 8 bits is 4095 >> 4 = 255; 8-bit 200 to 16 bits is 200 <<
        // 8 = 51200. The clamp before the cast makes stray high bits saturate instead of wrapping:
        // Mono12 bytes FF FF read 65535, clamp to 4095 and become 1023 at 10 bits.
        v[c] = srcBits >= d ? static_cast<double>(s >> (srcBits - d)) : static_cast<double>(s << (d - srcBits));
    }
    const Model from = modelOf(sf), to = modelOf(dstFormat);
    // Same-model pairs, and YUV to grey, keep the shifted values unchanged; for YUV to grey, Y
    // stays in c[0].
    RefPixel p{{v[0], v[1], v[2]}};
    if (from == Model::Grey && to == Model::Rgb) {
        p = {{v[0], v[0], v[0]}};
    } else if (from == Model::Grey && to == Model::Yuv) {
        // Grey into YUV gets neutral chroma at mid-level, 128 at 8 bits.
        p = {{v[0], mid, mid}};
    } else if (from == Model::Rgb && to == Model::Grey) {
        // Grey luma is rounded here because no chroma averaging follows; rounding it again in
        // expected() changes nothing.
        p = {{roundClamp(0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2], white), 0, 0}};
    } else if (from == Model::Rgb && to == Model::Yuv) {
        const double yy = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
        // U and V are offset by mid and left unrounded, so expected() can average them across a
        // group first. For 8-bit white, yy = 255 and U = V = 128.
        p = {{yy, 0.492 * (v[2] - yy) + mid, 0.877 * (v[0] - yy) + mid}};
    } else if (from == Model::Yuv && to == Model::Rgb) {
        // Inverse of the forward equations. Y 100, U 128, V 228 gives r = 100 + 100 / 0.877 =
        // 214.02, which rounds to 214.
        const double r = v[0] + (v[2] - mid) / 0.877;
        const double b = v[0] + (v[1] - mid) / 0.492;
        // G is solved from the luma equation Y = 0.299 R + 0.587 G + 0.114 B, using r and b before
        // they are rounded.
        const double g = (v[0] - 0.299 * r - 0.114 * b) / 0.587;
        p = {{roundClamp(r, white), roundClamp(g, white), roundClamp(b, white)}};
    }
    return p;
}

/// Expected channel c of destination pixel (x, y).
int expected(const GuardedImage& src, PixelFormat dstFormat, int x, int y, int c) {
    const double white = std::pow(2.0, workingDepth(dstFormat)) - 1;
    // Luma, and every channel of a non-YUV destination, is rounded per pixel.
    if (modelOf(dstFormat) != Model::Yuv || c == 0) {
        return static_cast<int>(roundClamp(reference(src, dstFormat, x, y).c[c], white));
    }
    // x / g * g is the first pixel of x's group. Chroma is the mean of the group's unrounded
    // reference values, rounded once: U values 20 and 21 average to 20.5, which rounds up to 21.
    const int g = chromaGroup(dstFormat);
    double sum = 0;
    // Relies on the width being a multiple of g, which widthFits ensures, so x / g * g + k never
    // passes the row end.
    for (int k = 0; k < g; ++k) {
        sum += reference(src, dstFormat, x / g * g + k, y).c[c];
    }
    return static_cast<int>(roundClamp(sum / g, white));
}

/// Fills the pixels with random samples; word samples get stray bits above the format's depth now and then.
void fillSource(GuardedImage& img, std::uint32_t seed) {
    img.fillRandom(seed, 0xFFFF);
}

// Sizes whose width is not a multiple of the format's widthStep are skipped rather than expected
// to fail.
bool widthFits(PixelFormat f, int w) {
    return w % widthStep(f) == 0;
}

} // namespace

TEST(ConvertPixelFormat, EveryFormatPairMatchesTheReference) {
    struct Size {
        int w, h;
    };
    // An even width, an odd width and a single-row image; 12 also divides into groups of 2 and 4.
    const Size sizes[] = {{12, 5}, {7, 3}, {4, 1}};
    // The seed advances per case, so each pair sees different but repeatable data.
    std::uint32_t seed = 11;
    for (PixelFormat sf : allFormats()) {
        for (PixelFormat df : allFormats()) {
            for (const Size& s : sizes) {
                if (!widthFits(sf, s.w) || !widthFits(df, s.w)) {
                    continue;
                }
                SCOPED_TRACE(::testing::Message()
                             << pixelFormatName(sf) << " -> " << pixelFormatName(df) << " " << s.w << "x" << s.h);
                GuardedImage src(sf, s.w, s.h, 3);
                fillSource(src, seed++);
                // Kept so the test can prove the converter never writes to its source.
                const std::vector<std::uint8_t> before = src.bytes;
                GuardedImage dst(df, s.w, s.h, 5);
                ASSERT_TRUE(convertPixelFormat(src.data(), src.pitch, sf, dst.data(), dst.pitch, df, s.w, s.h));
                EXPECT_TRUE(dst.guardsIntact());
                EXPECT_EQ(src.bytes, before) << "source changed";
                if (sf == df) {
                    // Same format: the pixel bytes are copied as they are, stray bits included.
                    for (std::size_t i = 0; i < src.bytes.size(); ++i) {
                        // Bytes are compared directly only where both buffers mark the byte as
                        // pixel data and the pitches match, so offsets line up; stray bits must
                        // survive the copy.
                        if (src.pixelByte[i] && dst.pixelByte[i] && src.pitch == dst.pitch) {
                            ASSERT_EQ(src.bytes[i], dst.bytes[i]) << "byte " << i;
                        }
                    }
                    // With equal pitches the byte check is complete; with different pitches rows
                    // sit at other offsets, so decoded channel values are compared instead.
                    if (src.pitch == dst.pitch) {
                        continue;
                    }
                    for (int y = 0; y < s.h; ++y) {
                        for (int x = 0; x < s.w; ++x) {
                            for (int c = 0; c < channelCount(sf); ++c) {
                                ASSERT_EQ(channelValue(src.data(), sf, src.pitch, s.w, s.h, x, y, c),
                                          channelValue(dst.data(), df, dst.pitch, s.w, s.h, x, y, c))
                                    << x << "," << y << " channel " << c;
                            }
                        }
                    }
                    continue;
                }
                // Caps reported failures near five per case; the channel loop does not check the
                // cap, so a few more can appear.
                int mismatches = 0;
                for (int y = 0; y < s.h && mismatches < 5; ++y) {
                    for (int x = 0; x < s.w && mismatches < 5; ++x) {
                        for (int c = 0; c < channelCount(df); ++c) {
                            const int want = expected(src, df, x, y, c);
                            const auto got =
                                static_cast<int>(channelValue(dst.data(), df, dst.pitch, s.w, s.h, x, y, c));
                            if (got != want) {
                                ADD_FAILURE()
                                    << "pixel " << x << "," << y << " channel " << c << ": " << got << " != " << want;
                                ++mismatches;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ConvertPixelFormat, KnownValues) {
    struct Case {
        PixelFormat sf;
        std::vector<std::uint8_t> src; // one pixel (two or four for grouped YUV sources)
        PixelFormat df;
        int width;
        int x, c, value; // destination channel value
    };
    // Cases with x = 1 use width 2 to reach the second pixel of a group. In the 4:2:2 source case
    // Y1 is 70 and V is 80, giving 280 and 320 after << 2.
    const Case cases[] = {
        {PixelFormat::Mono8, {200}, PixelFormat::Mono16, 1, 0, 0, 51200},          // zero padded
        {PixelFormat::Mono12, {0xFF, 0x0F}, PixelFormat::Mono8, 1, 0, 0, 255},     // 4095 >> 4
        {PixelFormat::Mono12, {0xFF, 0xFF}, PixelFormat::Mono10, 1, 0, 0, 1023},   // stray bits saturate first
        {PixelFormat::RGB888Packed, {0, 0, 255}, PixelFormat::Mono8, 1, 0, 0, 76}, // red: 0.299 * 255 = 76.2
        {PixelFormat::BGR888Packed, {255, 255, 255}, PixelFormat::YUV444Packed, 1, 0, 1, 128},
        {PixelFormat::BGR888Packed, {255, 255, 255}, PixelFormat::YUV444Packed, 1, 0, 0, 255},
        {PixelFormat::YUV444Packed, {0, 128, 128}, PixelFormat::RGB888Packed, 1, 0, 0, 0},
        {PixelFormat::YUV444Packed, {100, 128, 228}, PixelFormat::BGR888Packed, 1, 0, 0, 214}, // 100 + 100 / 0.877
        {PixelFormat::Mono8, {9, 9}, PixelFormat::YUV422Packed, 2, 1, 2, 128},
        {PixelFormat::YUV422Packed, {50, 60, 70, 80}, PixelFormat::YUV444_10Packed, 2, 1, 0, 280}, // Y1 70 << 2
        {PixelFormat::YUV422Packed, {50, 60, 70, 80}, PixelFormat::YUV444_10Packed, 2, 1, 2, 320}, // V 80 << 2
        {PixelFormat::YUV444Packed, {10, 20, 30, 10, 21, 30}, PixelFormat::YUV422_UYVYPacked, 2, 0, 1, 21}, // 20.5 up
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << pixelFormatName(k.sf) << " -> " << pixelFormatName(k.df));
        GuardedImage dst(k.df, k.width, 1);
        ASSERT_TRUE(convertPixelFormat(k.src.data(), 0, k.sf, dst.data(), 0, k.df, k.width, 1));
        EXPECT_EQ(channelValue(dst.data(), k.df, dst.pitch, k.width, 1, k.x, 0, k.c),
                  static_cast<std::uint32_t>(k.value));
        EXPECT_TRUE(dst.guardsIntact());
    }
}

TEST(ConvertPixelFormat, RgbThroughYuv444AtTheSameDepthComesBackWithinTwoSteps) {
    // 8-bit RGB is padded to 10 bits exactly, so only the rounding of Y, U and V (and of the result) remains:
    // B picks up at most 0.5 + 0.5 / 0.492 before its own rounding.
    GuardedImage rgb(PixelFormat::RGB888Packed, 64, 16);
    rgb.fillRandom(5, 255);
    // Keep colours inside the range YUV can hold without clipping.
    for (auto& b : rgb.bytes) {
        // Maps 0..255 to 64..191, keeping the colours away from clipping.
        b = static_cast<std::uint8_t>(64 + b / 2);
    }
    GuardedImage yuv(PixelFormat::YUV444_10Packed, 64, 16);
    GuardedImage back(PixelFormat::RGB101010Packed, 64, 16);
    ASSERT_TRUE(convertPixelFormat(rgb.data(), rgb.pitch, rgb.format, yuv.data(), yuv.pitch, yuv.format, 64, 16));
    ASSERT_TRUE(convertPixelFormat(yuv.data(), yuv.pitch, yuv.format, back.data(), back.pitch, back.format, 64, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 3; ++c) {
                const auto was = static_cast<int>(channelValue(rgb.data(), rgb.format, rgb.pitch, 64, 16, x, y, c));
                const auto now = static_cast<int>(channelValue(back.data(), back.format, back.pitch, 64, 16, x, y, c));
                ASSERT_LE(std::abs(4 * was - now), 2) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(ConvertPixelFormat, RowBandsGiveTheSameImageAsOneCall) {
    for (PixelFormat df : allFormats()) {
        for (int w : {12, 7}) {
            if (!widthFits(df, w)) {
                continue;
            }
            SCOPED_TRACE(::testing::Message() << pixelFormatName(df) << " width " << w);
            for (PixelFormat sf : {PixelFormat::RGB121212Packed, PixelFormat::Mono12Packed_V2}) {
                GuardedImage src(sf, w, 9, 1);
                // 4095 is the 12-bit maximum, so the samples fill the whole source range.
                src.fillRandom(3, 4095);
                GuardedImage whole(df, w, 9, 2), bands(df, w, 9, 2);
                ASSERT_TRUE(convertPixelFormat(src.data(), src.pitch, sf, whole.data(), whole.pitch, df, w, 9));
                // Each band writes only its own rows into the same buffer; byte equality with the
                // one-call result, padding included, shows that bands neither overlap nor write
                // outside their rows.
                forEachRowBand(9, 4, [&](int r0, int r1) {
                    EXPECT_TRUE(
                        convertPixelFormat(src.data(), src.pitch, sf, bands.data(), bands.pitch, df, w, 9, r0, r1));
                });
                EXPECT_EQ(whole.bytes, bands.bytes);
            }
        }
    }
}

TEST(ConvertPixelFormat, RefusesBadArguments) {
    GuardedImage src(PixelFormat::RGB888Packed, 6, 4);
    GuardedImage dst(PixelFormat::YUV422Packed, 6, 4);
    auto run = [&](const void* s, int sp, PixelFormat sf, void* d, int dp, PixelFormat df, int w, int h, int r0 = 0,
                   int r1 = -1) { return convertPixelFormat(s, sp, sf, d, dp, df, w, h, r0, r1); };
    const PixelFormat rgb = PixelFormat::RGB888Packed, yuv = PixelFormat::YUV422Packed;
    EXPECT_FALSE(run(nullptr, 18, rgb, dst.data(), 12, yuv, 6, 4));
    EXPECT_FALSE(run(src.data(), 18, rgb, nullptr, 12, yuv, 6, 4));
    // A destination that is the source buffer itself is refused.
    EXPECT_FALSE(run(src.data(), 18, rgb, src.data(), 18, rgb, 6, 4));       // in place
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 12, yuv, 5, 4));       // odd width for 4:2:2
    // RGB888 at width 6 needs 18 bytes per row and YUV422 needs 12; 17 and 11 are each one byte
    // short.
    EXPECT_FALSE(run(src.data(), 17, rgb, dst.data(), 12, yuv, 6, 4));       // source pitch too small
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 11, yuv, 6, 4));       // destination pitch too small
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 12, yuv, 0, 4));       // empty
    // A band with r0 > r1 is refused, and so is one whose end passes the height of 4.
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 12, yuv, 6, 4, 3, 2)); // bad band
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 12, yuv, 6, 4, 0, 5));
    // The last three calls give unsupported or out-of-range formats, for the source or for the
    // destination.
    EXPECT_FALSE(run(src.data(), 18, PixelFormat::Mono32, dst.data(), 12, yuv, 6, 4));
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 12, PixelFormat::YUV444Planar, 6, 4));
    EXPECT_FALSE(run(src.data(), 18, rgb, dst.data(), 12, static_cast<PixelFormat>(19), 6, 4));
    EXPECT_TRUE(dst.guardsIntact());
    // Every byte still holding kGuard shows that none of the refused calls wrote anything, even
    // partly.
    for (std::size_t i = 0; i < dst.bytes.size(); ++i) {
        ASSERT_EQ(dst.bytes[i], GuardedImage::kGuard) << "written although refused";
    }
}

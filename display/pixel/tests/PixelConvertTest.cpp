// Display conversion of every format against the per-pixel model, the YUV formula over all sample combinations,
// the row-end rules and the parallel split.
#include "PixelConvert.h"
#include "PixelReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tellurix::pixel;
using pixeltest::TestImage;

namespace {

constexpr std::uint8_t kGuard = 0xA5;

// Destination with guard bytes after every row and after the last one.
struct Screen {
    int width, height;
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;
    Screen(int w, int h, int rowGuard = 5)
        : width(w), height(h), stride(3 * w + rowGuard), bytes(static_cast<std::size_t>(stride * h + 16), kGuard) {}
    std::uint8_t* Data() { return bytes.data(); }
    const std::uint8_t* Pixel(int x, int y) const { return bytes.data() + y * stride + 3 * x; }
    // Index of the first guard byte that was overwritten, or -1.
    long DamagedGuard() const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const long y = static_cast<long>(i) / stride, col = static_cast<long>(i) % stride;
            const bool guard = y >= height || col >= 3 * width;
            if (guard && bytes[i] != kGuard) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
};

// Compares every pixel with the model; returns a description of the first difference.
std::string CompareWithModel(const TestImage& img, const Screen& screen, int shift) {
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            std::uint8_t want[3];
            pixeltest::RefDisplayPixel(img, x, y, shift, want);
            const std::uint8_t* got = screen.Pixel(x, y);
            if (std::memcmp(want, got, 3) != 0) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") got " + std::to_string(got[0]) +
                       "," + std::to_string(got[1]) + "," + std::to_string(got[2]) + " want " +
                       std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]);
            }
        }
    }
    return {};
}

// Runs a test on every conversion path this machine has.
class EveryPath : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!ForceConversionPath(GetParam())) {
            GTEST_SKIP() << GetParam() << " is not available on this processor";
        }
    }
    void TearDown() override { ForceConversionPath(nullptr); }
};

} // namespace

// Every displayable format, odd and SIMD-block-crossing widths, padded lines, every shift 0 to 8.
TEST_P(EveryPath, EveryFormatMatchesTheFormatTables) {
    std::mt19937 rng(1234);
    const int widths[] = {1, 2, 3, 5, 31, 67, 130};
    for (int format : pixeltest::DisplayableFormats()) {
        for (int w : widths) {
            for (int h = 1; h <= 6; h += 5) {
                for (const bool tight : {false, true}) {
                    // Padded lines (odd padding for some widths) and a padded screen, or both without padding.
                    const int padding = tight ? 0 : 1 + (w % 3) * 5;
                    const TestImage img = pixeltest::MakeImage(format, w, h, padding, rng);
                    for (int shift = 0; shift <= 8; ++shift) {
                        Screen screen(w, h, tight ? 0 : 5);
                        const ConvertResult r = ConvertToRGB(img.Desc(), screen.Data(), screen.stride, shift);
                        SCOPED_TRACE("format " + std::string(PixelFormatName(format)) + " width " + std::to_string(w) +
                                     " height " + std::to_string(h) + " shift " + std::to_string(shift) +
                                     (tight ? " tight" : " padded"));
                        ASSERT_EQ(r.status, ImageCheck::ok);
                        EXPECT_EQ(r.appliedShift, AppliedShift(format, shift));
                        ASSERT_EQ(CompareWithModel(img, screen, shift), "");
                        ASSERT_EQ(screen.DamagedGuard(), -1);
                    }
                }
            }
        }
    }
}

// All 2^24 combinations of Y, U and V through the 4:2:2 converters give the formula's bytes exactly.
TEST_P(EveryPath, Yuv422EveryCombinationIsExact) {
    const int w = 256; // one row per (U, V): pixel x has Y = x
    const int rows = 256 * 256;
    for (int format : {4, 17}) {
        if (std::string(GetParam()) != "avx512" && format == 17) {
            continue; // the table paths share one pixel routine for both orders
        }
        const bool yFirst = format == 4;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(2 * w) * rows);
        for (int uv = 0; uv < rows; ++uv) {
            std::uint8_t* row = src.data() + static_cast<std::size_t>(2 * w) * uv;
            const std::uint8_t U = static_cast<std::uint8_t>(uv >> 8), V = static_cast<std::uint8_t>(uv & 255);
            for (int p = 0; p < w / 2; ++p) {
                std::uint8_t* q = row + 4 * p;
                if (yFirst) {
                    q[0] = static_cast<std::uint8_t>(2 * p), q[1] = U, q[2] = static_cast<std::uint8_t>(2 * p + 1);
                    q[3] = V;
                } else {
                    q[0] = U, q[1] = static_cast<std::uint8_t>(2 * p), q[2] = V;
                    q[3] = static_cast<std::uint8_t>(2 * p + 1);
                }
            }
        }
        ImageDesc d;
        d.data = src.data();
        d.size = src.size();
        d.width = w;
        d.height = rows;
        d.format = static_cast<TImageBufferPixelFormat>(format);
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(3 * w) * rows);
        ASSERT_TRUE(ConvertToRGB(d, dst.data(), 3 * w, 0));
        long mismatches = 0;
        for (int uv = 0; uv < rows; ++uv) {
            for (int Y = 0; Y < w; ++Y) {
                std::uint8_t want[3];
                pixeltest::RefYuv(Y, uv >> 8, uv & 255, want);
                const std::uint8_t* got = dst.data() + (static_cast<std::size_t>(uv) * w + Y) * 3;
                if (std::memcmp(want, got, 3) != 0 && mismatches++ < 5) {
                    ADD_FAILURE() << "Y " << Y << " U " << (uv >> 8) << " V " << (uv & 255) << ": got " << int(got[0])
                                  << "," << int(got[1]) << "," << int(got[2]) << " want " << int(want[0]) << ","
                                  << int(want[1]) << "," << int(want[2]);
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "format " << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryPath, ::testing::Values("avx512", "avx2", "scalar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(PixelConvert, YuvBlackWhiteAndTruncatedRed) {
    struct Case {
        std::uint8_t y, u, v;
        std::uint8_t r, g, b;
    };
    // Y = 0, V = 255: R = 1.14 * 127 = 144.78 truncated; G = -73.8 limited to 0.
    const Case cases[] = {{0, 128, 128, 0, 0, 0}, {255, 128, 128, 255, 255, 255}, {0, 128, 255, 144, 0, 0}};
    for (const Case& c : cases) {
        for (int format : {4, 17, 26}) {
            std::vector<std::uint8_t> src;
            if (format == 4) {
                src = {c.y, c.u, c.y, c.v};
            } else if (format == 17) {
                src = {c.u, c.y, c.v, c.y};
            } else {
                src = {c.y, c.u, c.v, c.y, c.u, c.v};
            }
            ImageDesc d;
            d.data = src.data();
            d.size = src.size();
            d.width = 2;
            d.height = 1;
            d.format = static_cast<TImageBufferPixelFormat>(format);
            std::uint8_t rgb[6] = {};
            ASSERT_TRUE(ConvertToRGB(d, rgb, 6, 0));
            for (int px = 0; px < 2; ++px) {
                EXPECT_EQ(rgb[3 * px], c.r) << "format " << format;
                EXPECT_EQ(rgb[3 * px + 1], c.g) << "format " << format;
                EXPECT_EQ(rgb[3 * px + 2], c.b) << "format " << format;
            }
        }
    }
}

TEST(PixelConvert, TwelveBitShiftWindow) {
    struct Case {
        std::uint16_t value;
        int shift;
        std::uint8_t grey;
    };
    // 0xFFF >> 4 = 255; with shift 4 nothing is shifted and 0xFFF saturates; 0x0FF shows 15 or 255.
    const Case cases[] = {{0xFFF, 0, 255}, {0xFFF, 4, 255}, {0x0FF, 4, 255}, {0x0FF, 0, 15},
                          {0x0FF, 8, 255}, {0x010, 2, 4},   {0x800, 0, 128}};
    for (const Case& c : cases) {
        const std::uint8_t src[2] = {static_cast<std::uint8_t>(c.value & 0xFF),
                                     static_cast<std::uint8_t>(c.value >> 8)};
        ImageDesc d;
        d.data = src;
        d.size = 2;
        d.width = d.height = 1;
        d.format = ibpfMono12;
        std::uint8_t rgb[3] = {};
        const ConvertResult r = ConvertToRGB(d, rgb, 3, c.shift);
        ASSERT_TRUE(r);
        EXPECT_EQ(rgb[0], c.grey) << std::hex << c.value << " shift " << std::dec << c.shift;
        EXPECT_EQ(rgb[1], c.grey);
        EXPECT_EQ(rgb[2], c.grey);
    }
}

TEST(PixelConvert, Yuv411PixelFourUsesTheSecondGroupsChroma) {
    // Group 0: U=128 Y0..Y3=100 V=128 (grey); group 1: U=0 Y=100 V=255 (bytes 6 and 9).
    const std::uint8_t src[12] = {128, 100, 100, 128, 100, 100, 0, 100, 100, 255, 100, 100};
    ImageDesc d;
    d.data = src;
    d.size = sizeof src;
    d.width = 8;
    d.height = 1;
    d.format = ibpfYUV411_UYYVYY_Packed;
    std::uint8_t rgb[24] = {};
    ASSERT_TRUE(ConvertToRGB(d, rgb, 24, 0));
    std::uint8_t want[3];
    pixeltest::RefYuv(100, 0, 255, want);
    EXPECT_EQ(rgb[12], want[0]);
    EXPECT_EQ(rgb[13], want[1]);
    EXPECT_EQ(rgb[14], want[2]);
    EXPECT_EQ(rgb[9], 100); // pixel 3 is still grey
    EXPECT_EQ(rgb[11], 100);
}

// A line that ends inside a pixel pair or group: the last pixel takes V from the pair before it (or a neutral V
// when there is none) instead of reading past the line.
TEST(PixelConvert, OddWidthWithoutRoomForTheLastPairsChroma) {
    {
        // YUYV, width 3, tight lines of 6 bytes, 2 rows: Y0 U Y1 V Y2 U2 | ...
        const std::uint8_t src[12] = {50, 90, 60, 200, 70, 30, 50, 90, 60, 200, 70, 30};
        ImageDesc d;
        d.data = src;
        d.size = sizeof src;
        d.width = 3;
        d.height = 2;
        d.format = ibpfYUV422Packed;
        std::uint8_t rgb[18] = {};
        ASSERT_TRUE(ConvertToRGB(d, rgb, 9, 0));
        std::uint8_t want[3];
        pixeltest::RefYuv(70, 30, 200, want);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(0, std::memcmp(rgb + 9 * y + 6, want, 3)) << "row " << y;
        }
    }
    {
        // Width 1: no V in the line at all.
        const std::uint8_t src[2] = {80, 128};
        ImageDesc d;
        d.data = src;
        d.size = sizeof src;
        d.width = 1;
        d.height = 1;
        d.format = ibpfYUV422Packed;
        std::uint8_t rgb[3] = {};
        ASSERT_TRUE(ConvertToRGB(d, rgb, 3, 0));
        EXPECT_EQ(rgb[0], 80);
        EXPECT_EQ(rgb[1], 80);
        EXPECT_EQ(rgb[2], 80);
    }
    {
        // 4:1:1 width 6: the second group holds U Y4 Y5 only (3 bytes); V comes from byte 3.
        const std::uint8_t src[9] = {128, 10, 20, 250, 30, 40, 0, 50, 60};
        ImageDesc d;
        d.data = src;
        d.size = sizeof src;
        d.width = 6;
        d.height = 1;
        d.format = ibpfYUV411_UYYVYY_Packed;
        std::uint8_t rgb[18] = {};
        ASSERT_TRUE(ConvertToRGB(d, rgb, 18, 0));
        std::uint8_t want[3];
        pixeltest::RefYuv(60, 0, 250, want);
        EXPECT_EQ(0, std::memcmp(rgb + 15, want, 3));
    }
}

TEST(PixelConvert, RefusesWhatCannotBeShown) {
    std::vector<std::uint8_t> src(64, 7);
    std::uint8_t rgb[64 * 3];
    ImageDesc d;
    d.data = src.data();
    d.size = src.size();
    d.width = 8;
    d.height = 2;
    for (int format : {0, 10, 11, 19, 30, 99, -1}) {
        d.format = static_cast<TImageBufferPixelFormat>(format);
        EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::unsupportedFormat) << format;
    }
    d.format = ibpfMono16;
    d.linePitch = 8; // narrower than 8 words
    EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::badLayout);
    d.linePitch = 0;
    d.height = 5; // 80 bytes needed, 64 there
    EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::tooSmall);
    d.height = 2;
    EXPECT_EQ(ConvertToRGB(d, rgb, 23, 0).status, ImageCheck::badLayout); // destination row too short
    EXPECT_EQ(ConvertToRGB(d, nullptr, 24, 0).status, ImageCheck::badLayout);
    d.data = nullptr;
    EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::noData);
    d.data = src.data();
    d.width = 0;
    EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::noData);

    // Packed mono: 8 x 6 pixels need 72 bytes.
    d.format = ibpfMono12Packed_V1;
    d.width = 8;
    d.height = 6;
    EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::tooSmall);
    // A plane beyond the buffer.
    d.format = ibpfRGBx888Planar;
    d.height = 2;
    d.SetContiguousPlanes();
    d.planes[2].offset = 60;
    EXPECT_EQ(ConvertToRGB(d, rgb, 24, 0).status, ImageCheck::badLayout);
}

TEST(PixelConvert, SingleConvertersCheckTheirFormat) {
    std::vector<std::uint8_t> src(4 * 6 * 2, 0x40);
    ImageDesc d;
    d.data = src.data();
    d.size = src.size();
    d.width = 4;
    d.height = 2;
    d.format = ibpfMono12;
    std::uint8_t rgb[24];
    EXPECT_TRUE(Copy2ByteMonoImage(d, rgb, 12, 2));
    EXPECT_EQ(rgb[0], 255); // 0x4040 >> 2 saturates
    EXPECT_FALSE(CopyRGBImage(d, rgb, 12, 2, 1, 0, 4));
    d.format = ibpfRGBx888Packed;
    EXPECT_TRUE(CopyRGBImage(d, rgb, 12, 2, 1, 0, 4));
    EXPECT_FALSE(CopyRGBImage(d, rgb, 12, 2, 1, 0, 3)); // wrong pixel size for the format
    EXPECT_FALSE(Copy2ByteMonoImage(d, rgb, 12, 0));
    d.format = ibpfRGB121212Packed;
    EXPECT_TRUE(Copy2ByteRGBImage(d, rgb, 12, 4, 3));
    EXPECT_EQ(rgb[0], 255); // 0x4040 >> 4 saturates
    d.format = ibpfYUV444Packed;
    EXPECT_TRUE(ConvertPackedYUV444ToRGB(d, rgb, 12, 0, 1, 2, 0));
    EXPECT_FALSE(ConvertPackedYUV444ToRGB(d, rgb, 12, 0, 1, 3, 0));
    EXPECT_FALSE(ConvertPackedYUV422ToRGB(d, rgb, 12, 0));
    EXPECT_FALSE(ConvertPlanarYUVToRGB(d, rgb, 12));
    EXPECT_FALSE(ConvertPackedYUV411_UYYVYYToRGB(d, rgb, 12));
}

// Large back-to-back images go through the long-run paths (streaming stores after an unaligned head).
TEST(PixelConvert, LargeImagesMatchTheFormatTables) {
    std::mt19937 rng(77);
    for (int format : {1, 3, 9, 4, 7}) {
        const TestImage img = pixeltest::MakeImage(format, 1001, 301, 0, rng);
        for (int misalign : {0, 1, 17}) {
            std::vector<std::uint8_t> bytes(3 * 1001 * 301 + 64 + 16, kGuard);
            std::uint8_t* dst = bytes.data() + misalign;
            ASSERT_TRUE(ConvertToRGB(img.Desc(), dst, 3 * 1001, 0));
            std::string diff;
            for (int y = 0; y < 301 && diff.empty(); ++y) {
                for (int x = 0; x < 1001; ++x) {
                    std::uint8_t want[3];
                    pixeltest::RefDisplayPixel(img, x, y, 0, want);
                    if (std::memcmp(want, dst + 3 * (y * 1001 + x), 3) != 0) {
                        diff = "pixel " + std::to_string(x) + ", " + std::to_string(y);
                        break;
                    }
                }
            }
            EXPECT_EQ(diff, "") << "format " << format << " misalign " << misalign;
            for (int i = 0; i < misalign; ++i) {
                EXPECT_EQ(bytes[static_cast<std::size_t>(i)], kGuard);
            }
            for (std::size_t i = static_cast<std::size_t>(misalign) + 3 * 1001 * 301; i < bytes.size(); ++i) {
                ASSERT_EQ(bytes[i], kGuard) << "format " << format << " byte " << i;
            }
        }
    }
}

/*
 * Checks the pixel-format catalogue against fixed expectations. It covers names mapping to
 * enumerator values and back, bit depths and support flags, and the two packed 12-bit bit layouts.
 * It also covers Bayer parity names and site colours, how a parity changes under an area offset or
 * under mirroring, and the line pitch, channel offsets and buffer size that describeImage reports.
 * Every test calls the library directly on small literal inputs.
 */
#include "test_util.h"

#include <string>

using namespace imgtest;

// Probes every value from 0 to 39. Exactly 1..29 except 19 carry a name, 28 in all, and each name
// must look up back to the same value.
TEST(PixelFormat, NamesRoundTripAndUnknownNamesAreRejected) {
    int named = 0;
    for (int v = 0; v < 40; ++v) {
        const auto f = static_cast<PixelFormat>(v);
        const char* name = pixelFormatName(f);
        const bool expectName = v >= 1 && v <= 29 && v != 19;
        ASSERT_EQ(name != nullptr, expectName) << v;
        if (name) {
            ++named;
            PixelFormat back = PixelFormat::Undefined;
            EXPECT_TRUE(pixelFormatFromName(name, &back)) << name;
            EXPECT_EQ(back, f) << name;
        }
    }
    EXPECT_EQ(named, 28);
    PixelFormat f = PixelFormat::Mono16;
    // Lookup is case-sensitive: "mono8" fails although Mono8 exists. Empty and null names fail
    // too. A failed lookup leaves the output alone, so f is still Mono16 afterwards.
    EXPECT_FALSE(pixelFormatFromName("mono8", &f));
    EXPECT_FALSE(pixelFormatFromName("", &f));
    EXPECT_FALSE(pixelFormatFromName(nullptr, &f));
    EXPECT_EQ(f, PixelFormat::Mono16);
    EXPECT_STREQ(pixelFormatName(PixelFormat::YUV411_UYYVYY_Packed), "YUV411_UYYVYY_Packed");
    EXPECT_EQ(bitsPerChannel(PixelFormat::Mono12Packed_V1), 12);
    EXPECT_EQ(bitsPerChannel(PixelFormat::BGR101010Packed_V2), 10);
    // The unnamed value 19 and Mono32 both report 8 bits per channel, so a bit depth alone does
    // not show that a format is usable; isSupportedFormat refuses both.
    EXPECT_EQ(bitsPerChannel(static_cast<PixelFormat>(19)), 8);
    EXPECT_EQ(bitsPerChannel(PixelFormat::Mono32), 8);
    EXPECT_FALSE(isSupportedFormat(PixelFormat::Mono32));
    EXPECT_FALSE(isSupportedFormat(PixelFormat::YUV444Planar));
    EXPECT_FALSE(isSupportedFormat(static_cast<PixelFormat>(19)));
}

TEST(PixelFormat, PackedMonoReadersFollowTheDocumentedBitLayouts) {
    // Two 12-bit pixels share three bytes. Both layouts read pixel 1 as 0xAB1: the third byte,
    // then the high nibble of the middle byte. They differ on pixel 0: version 1 puts the middle
    // byte's low nibble on top (0x234), while version 2 puts it at the bottom (0x342).
    const std::uint8_t bytes[3] = {0x34, 0x12, 0xAB};
    EXPECT_EQ(mono12PackedV1Pixel(bytes, 0), 0x234);
    EXPECT_EQ(mono12PackedV1Pixel(bytes, 1), 0xAB1);
    EXPECT_EQ(mono12PackedV2Pixel(bytes, 0), 0x342);
    EXPECT_EQ(mono12PackedV2Pixel(bytes, 1), 0xAB1);
    // The packed size is ceil(3n / 2) bytes: 3 pixels need 4.5 bytes, so 5, and 4 pixels need
    // exactly 6.
    EXPECT_EQ(mono12PackedSize(3), 5u);
    EXPECT_EQ(mono12PackedSize(4), 6u);
}

TEST(PixelFormat, BayerParityNamesAndSiteColours) {
    EXPECT_STREQ(bayerParityName(BayerParity::GreenRed), "Green-red");
    EXPECT_STREQ(bayerParityName(BayerParity::RedGreen), "Red-green");
    EXPECT_STREQ(bayerParityName(BayerParity::BlueGreen), "Blue-green");
    EXPECT_STREQ(bayerParityName(BayerParity::GreenBlue), "Green-blue");
    EXPECT_STREQ(bayerParityName(BayerParity::Undefined), "Undefined");
    // A value outside the named parities yields nullptr rather than a name; Undefined still has
    // its own name.
    EXPECT_EQ(bayerParityName(static_cast<BayerParity>(4)), nullptr);
    // Line 0 and line 1 as the parity names say.
    EXPECT_EQ(bayerColorAt(BayerParity::RedGreen, 0, 0), BayerColor::Red);
    EXPECT_EQ(bayerColorAt(BayerParity::RedGreen, 1, 1), BayerColor::Blue);
    EXPECT_EQ(bayerColorAt(BayerParity::GreenRed, 1, 0), BayerColor::Red);
    EXPECT_EQ(bayerColorAt(BayerParity::GreenRed, 0, 1), BayerColor::Blue);
    EXPECT_EQ(bayerColorAt(BayerParity::BlueGreen, 0, 0), BayerColor::Blue);
    EXPECT_EQ(bayerColorAt(BayerParity::GreenBlue, 0, 1), BayerColor::Red);
}

// For each parity and area offsets 0..2 in x and y, bayerParityAtOffset must give the parity whose
// 2 x 2 cell equals the original read from (ox, oy). An offset of 2, one full period, must give
// the same result as 0.
TEST(PixelFormat, ParityFollowsAoiOffsetAndMirroring) {
    for (int p = 0; p < 4; ++p) {
        const auto parity = static_cast<BayerParity>(p);
        for (int ox = 0; ox < 3; ++ox) {
            for (int oy = 0; oy < 3; ++oy) {
                const BayerParity moved = bayerParityAtOffset(parity, ox, oy);
                for (int y = 0; y < 2; ++y) {
                    for (int x = 0; x < 2; ++x) {
                        EXPECT_EQ(bayerColorAt(moved, x, y), bayerColorAt(parity, x + ox, y + oy));
                    }
                }
            }
        }
        // Mirroring both ways maps the new (0, 0) to the old (w - 1, h - 1), so the result depends
        // on whether width and height are odd or even. Widths 4/5 and heights 2/3 cover all four
        // combinations.
        for (int w : {4, 5}) {
            for (int h : {2, 3}) {
                const BayerParity m = bayerParityAfterMirror(parity, w, h, true, true);
                EXPECT_EQ(bayerColorAt(m, 0, 0), bayerColorAt(parity, w - 1, h - 1));
                EXPECT_EQ(bayerColorAt(m, 1, 0), bayerColorAt(parity, w - 2, h - 1));
            }
        }
    }
    EXPECT_EQ(bayerParityAtOffset(BayerParity::Undefined, 1, 1), BayerParity::Undefined);
}

// Each format is described at 8 x 4 with pitch 0, and the reported pitch must be the minimum for
// width 8. For the two planar formats the offsets are plane starts. RGBx888Planar starts its
// planes at 0, 32 and 64, each 8 bytes by 4 lines. YUV422Planar has U at 32 and V at 48, so its 64
// bytes count as two full-pitch planes.
TEST(PixelFormat, GeometryOfEveryFormat) {
    struct Case {
        PixelFormat f;
        int bpp, channels, minPitch; // for width 8
        const char* desc[3];
        int offset[3]; // within the pixel, or plane offsets for height 4 and minimum pitch
    };
    const Case cases[] = {
        {PixelFormat::Mono8, 1, 1, 8, {"Mono"}, {0}},
        {PixelFormat::Mono16, 2, 1, 16, {"Mono"}, {0}},
        {PixelFormat::Mono10, 2, 1, 16, {"Mono"}, {0}},
        {PixelFormat::RGBx888Packed, 4, 3, 32, {"R", "G", "B"}, {2, 1, 0}},
        {PixelFormat::YUV422Packed, 2, 3, 16, {"Y", "U", "V"}, {0, 1, 3}},
        {PixelFormat::RGBx888Planar, 1, 3, 8, {"R", "G", "B"}, {0, 32, 64}},
        {PixelFormat::RGB888Packed, 3, 3, 24, {"R", "G", "B"}, {2, 1, 0}},
        {PixelFormat::YUV422Planar, 1, 3, 8, {"Y", "U", "V"}, {0, 32, 48}},
        {PixelFormat::RGB121212Packed, 6, 3, 48, {"R", "G", "B"}, {4, 2, 0}},
        {PixelFormat::YUV422_UYVYPacked, 2, 3, 16, {"U", "Y", "V"}, {0, 1, 2}},
        {PixelFormat::YUV422_10Packed, 4, 3, 32, {"Y", "U", "V"}, {0, 2, 6}},
        {PixelFormat::YUV422_UYVY_10Packed, 4, 3, 32, {"U", "Y", "V"}, {0, 2, 4}},
        {PixelFormat::BGR888Packed, 3, 3, 24, {"B", "G", "R"}, {2, 1, 0}},
        {PixelFormat::BGR101010Packed_V2, 4, 3, 32, {"B", "G", "R"}, {0, 0, 0}},
        {PixelFormat::YUV444_UYVPacked, 3, 3, 24, {"U", "Y", "V"}, {0, 1, 2}},
        {PixelFormat::YUV444_UYV_10Packed, 6, 3, 48, {"U", "Y", "V"}, {0, 2, 4}},
        {PixelFormat::YUV444Packed, 3, 3, 24, {"Y", "U", "V"}, {0, 1, 2}},
        {PixelFormat::YUV444_10Packed, 6, 3, 48, {"Y", "U", "V"}, {0, 2, 4}},
        {PixelFormat::YUV411_UYYVYY_Packed, 2, 3, 12, {"U", "Y", "V"}, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.f));
        ImageLayout l;
        ASSERT_TRUE(describeImage(c.f, 8, 4, 0, &l));
        EXPECT_EQ(l.bytesPerPixel, c.bpp);
        EXPECT_EQ(l.channelCount, c.channels);
        EXPECT_EQ(l.linePitch, c.minPitch);
        EXPECT_EQ(minimumLinePitch(c.f, 8), c.minPitch);
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_STREQ(l.channels[i].description, c.desc[i]);
            EXPECT_EQ(l.channels[i].offset, c.offset[i]);
        }
        const bool planar = c.f == PixelFormat::RGBx888Planar || c.f == PixelFormat::YUV422Planar;
        const std::size_t planes = c.f == PixelFormat::RGBx888Planar ? 3 : c.f == PixelFormat::YUV422Planar ? 2 : 1;
        // The size is planes x pitch x height, so YUV422Planar at minimum pitch gives 2 x 8 x 4 =
        // 64.
        EXPECT_EQ(l.size, planes * static_cast<std::size_t>(c.minPitch) * 4);
        // A padded pitch is kept and scales the size; a pitch below the minimum is refused.
        ASSERT_TRUE(describeImage(c.f, 8, 4, c.minPitch + 10, &l));
        EXPECT_EQ(l.linePitch, c.minPitch + 10);
        EXPECT_EQ(l.size, planes * static_cast<std::size_t>(c.minPitch + 10) * 4);
        // Only the single-plane layouts must report the padded pitch on their first channel.
        if (!planar) {
            EXPECT_EQ(l.channels[0].linePitch, c.minPitch + 10);
        }
        EXPECT_FALSE(describeImage(c.f, 8, 4, c.minPitch - 1, &l));
    }
}

// Refused cases: YUV422 needs an even width, YUV411 a multiple of 4, and a width cannot be
// negative. Mono32 is unsupported. RGB161616 at 65536 x 16384 needs 6 bytes for each of 2^30
// pixels, 6 GiB.
TEST(PixelFormat, GeometryRefusesImpossibleSizes) {
    ImageLayout l;
    EXPECT_FALSE(describeImage(PixelFormat::YUV422Packed, 7, 4, 0, &l));         // odd width
    EXPECT_FALSE(describeImage(PixelFormat::YUV411_UYYVYY_Packed, 6, 4, 0, &l)); // not a multiple of 4
    EXPECT_FALSE(describeImage(PixelFormat::Mono8, -1, 4, 0, &l));
    EXPECT_FALSE(describeImage(PixelFormat::Mono32, 8, 4, 0, &l));
    EXPECT_FALSE(describeImage(PixelFormat::RGB161616Packed, 1 << 16, 1 << 14, 0, &l)); // over 2 GiB
    // Packed 12-bit: no line padding, linear size ceil(3 n / 2), pitch ignored.
    ASSERT_TRUE(describeImage(PixelFormat::Mono12Packed_V1, 5, 3, 999, &l));
    // 5 x 3 = 15 pixels need 22.5 bytes, rounded up to 23, even though pitch 999 was requested.
    EXPECT_EQ(l.size, 23u);
    EXPECT_EQ(l.linePitch, 0);
    EXPECT_EQ(l.channelCount, 1);
    // Empty images are legal (0 x 0 buffers).
    ASSERT_TRUE(describeImage(PixelFormat::Mono8, 0, 0, 0, &l));
    EXPECT_EQ(l.size, 0u);
}

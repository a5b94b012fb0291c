// Packed mono readers, analysis channels and the value text.
#include "PixelFormat.h"
#include "PixelReference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tellurix::pixel;

namespace {

// The descriptor points into the vector, which must outlive it. The default pitch 0 is what these
// tests pass for tight lines.
ImageDesc Desc(const std::vector<std::uint8_t>& bytes, int format, int w, int h, std::ptrdiff_t pitch = 0) {
    ImageDesc d;
    d.data = bytes.data();
    d.size = bytes.size();
    d.width = w;
    d.height = h;
    d.linePitch = pitch;
    d.format = static_cast<TImageBufferPixelFormat>(format);
    return d;
}

// Each value becomes two little-endian bytes, low first; Words({0x0ABC}) is {0xBC, 0x0A}.
std::vector<std::uint8_t> Words(std::initializer_list<unsigned> words) {
    std::vector<std::uint8_t> b;
    for (unsigned w : words) {
        b.push_back(static_cast<std::uint8_t>(w & 0xFF));
        b.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return b;
}

} // namespace

// The same bytes read two ways. V1 pixel 0 puts nibble 0x2 of byte 1 above 0x34 to give 0x234,
// while V2 puts 0x34 above that nibble to give 0x342. Pixel 1 is 0xAB1 in both.
TEST(PackedMono, TheTwoLayoutsOfTheSameBytes) {
    const std::uint8_t b[3] = {0x34, 0x12, 0xAB};
    EXPECT_EQ(GetMono12Packed_V1Pixel(b, 0), 0x234);
    EXPECT_EQ(GetMono12Packed_V1Pixel(b, 1), 0xAB1);
    EXPECT_EQ(GetMono12Packed_V2Pixel(b, 0), 0x342);
    EXPECT_EQ(GetMono12Packed_V2Pixel(b, 1), 0xAB1);
    // With shift 4, the general V2 reader gives the 12-bit V2 value.
    EXPECT_EQ(GetMonoPacked_V2Pixel(b, 0, 4), 0x342);
    // The readers share one shape so that callers can take them as a parameter.
    PackedMonoReader readers[2] = {GetMono12Packed_V1Pixel, GetMono12Packed_V2Pixel};
    EXPECT_EQ(readers[0](b, 1), readers[1](b, 1));
}

// 1000 indices need 1500 bytes of the 1503 generated. Odd indices share their first byte with the
// even index before them.
TEST(PackedMono, ReadersAgreeWithTheLayoutFormulasAtEveryIndex) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> data(3 * 501);
    for (auto& v : data) {
        v = static_cast<std::uint8_t>(rng());
    }
    data[0] = data[1] = data[2] = 0xFF; // extreme values: 0xFFF twice
    for (long long i = 0; i < 1000; ++i) {
        ASSERT_EQ(GetMono12Packed_V1Pixel(data.data(), i), pixeltest::RefV1(data.data(), i)) << i;
        ASSERT_EQ(GetMono12Packed_V2Pixel(data.data(), i), pixeltest::RefV2(data.data(), i)) << i;
    }
    EXPECT_EQ(GetMono12Packed_V1Pixel(data.data(), 0), 0xFFF);
    EXPECT_EQ(GetMono12Packed_V2Pixel(data.data(), 1), 0xFFF);
}

// The shift sets the bit depth at 8 plus the shift.
TEST(PackedMono, V2WithOtherShiftsIsLimitedToItsBitDepth) {
    const std::uint8_t b[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetMonoPacked_V2Pixel(b, 0, 0), 0xFF);   // (0xFF << 0) | 0xF limited to 8 bits
    EXPECT_EQ(GetMonoPacked_V2Pixel(b, 0, 2), 0x3FF);  // 10 bits
    EXPECT_EQ(GetMonoPacked_V2Pixel(b, 1, 8), 0xFF0F); // 16 bits: (0xFF << 8) | (0xFF >> 4)
}

// One pixel of every format: analysis channels (order and limiting) and the value text.
TEST(PixelRead, ChannelsAndValueTextPerFormat) {
    // One tiny image per case: a position, the expected analysis channels in order, and the exact
    // value text.
    struct Case {
        int format;
        int w, h;
        std::vector<std::uint8_t> bytes;
        int x, y;
        std::vector<int> channels;
        std::string text;
    };
    // Analysis values are limited to the format's bit depth, while the text shows the raw word.
    // Format 8 reads 0xFFFF as 0x3FFF, and format 20 reads V 2000 as 1023. RGB channels always
    // come out R, G, B whatever the memory order.
    const std::vector<Case> cases = {
        {1, 2, 1, {7, 200}, 1, 0, {200}, "200"},
        {2, 1, 1, Words({0xFFFF}), 0, 0, {0xFFFF}, "65535"},
        {6, 2, 1, Words({5, 0x0FFF}), 1, 0, {0x3FF}, "4095"}, // analysis limits to 10 bits, text is raw
        {7, 1, 1, Words({0x0ABC}), 0, 0, {0xABC}, "2748"},
        {8, 1, 1, Words({0xFFFF}), 0, 0, {0x3FFF}, "65535"},
        {3, 1, 1, {1, 2, 3, 4}, 0, 0, {3, 2, 1}, "3(R), 2(G), 1(B)"},
        {9, 2, 1, {1, 2, 3, 4, 5, 6}, 1, 0, {6, 5, 4}, "6(R), 5(G), 4(B)"},
        {22, 1, 1, {1, 2, 3}, 0, 0, {1, 2, 3}, "1(R), 2(G), 3(B)"},
        {13, 1, 1, Words({1, 2, 0x7FF}), 0, 0, {0x3FF, 2, 1}, "2047(R), 2(G), 1(B)"},
        {16, 1, 1, Words({10, 20, 30}), 0, 0, {30, 20, 10}, "30(R), 20(G), 10(B)"},
        {23, 1, 1, {0x01, 0x08, 0x30, 0x00}, 0, 0, {1, 2, 3}, "1(R), 2(G), 3(B)"},
        {18, 2, 1, {0x34, 0x12, 0xAB}, 1, 0, {0xAB1}, "2737"},
        {28, 2, 1, {0x34, 0x12, 0xAB}, 0, 0, {0x234}, "564"},
        // YUYV: pixel 0 Y first; U-first formats report channels in memory order, text as Y, U, V.
        {4, 2, 1, {10, 20, 30, 40}, 1, 0, {30, 20, 40}, "30(Y), 20(U), 40(V)"},
        {17, 2, 1, {10, 20, 30, 40}, 0, 0, {10, 20, 30}, "20(Y), 10(U), 30(V)"},
        {17, 2, 1, {10, 20, 30, 40}, 1, 0, {10, 40, 30}, "40(Y), 10(U), 30(V)"},
        {20, 2, 1, Words({100, 200, 300, 2000}), 0, 0, {100, 200, 1023}, "100(Y), 200(U), 2000(V)"},
        {21, 2, 1, Words({1, 2, 3, 4}), 1, 0, {1, 4, 3}, "4(Y), 1(U), 3(V)"},
        {26, 1, 1, {1, 2, 3}, 0, 0, {1, 2, 3}, "1(Y), 2(U), 3(V)"},
        {24, 1, 1, {1, 2, 3}, 0, 0, {1, 2, 3}, "2(Y), 1(U), 3(V)"},
        {27, 1, 1, Words({500, 600, 700}), 0, 0, {500, 600, 700}, "500(Y), 600(U), 700(V)"},
        {25, 1, 1, Words({500, 600, 700}), 0, 0, {500, 600, 700}, "600(Y), 500(U), 700(V)"},
        {29, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 4, 0, {7, 8, 10}, "8(Y), 7(U), 10(V)"},
        {29, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, 0, {1, 6, 4}, "6(Y), 1(U), 4(V)"},
    };
    // Each buffer must pass CheckImage first, and the channel count must match
    // AnalysisChannelCount.
    for (const Case& c : cases) {
        const ImageDesc d = Desc(c.bytes, c.format, c.w, c.h);
        SCOPED_TRACE(std::string(PixelFormatName(c.format)) + " x " + std::to_string(c.x));
        ASSERT_EQ(CheckImage(d), ImageCheck::ok);
        ChannelSamples s;
        ASSERT_TRUE(ReadAnalysisChannels(d, c.x, c.y, s));
        ASSERT_EQ(s.count, static_cast<int>(c.channels.size()));
        ASSERT_EQ(AnalysisChannelCount(c.format), s.count);
        for (int i = 0; i < s.count; ++i) {
            EXPECT_EQ(s.value[i], c.channels[static_cast<std::size_t>(i)]) << "channel " << i;
        }
        EXPECT_EQ(GetPixelValueText(d, c.x, c.y), c.text);
    }
}

TEST(PixelRead, PlanarFormats) {
    // 3 x 2 RGB planes with padded lines; YUV422 planar with half-width chroma planes.
    std::vector<std::uint8_t> bytes(64, 0);
    ImageDesc d;
    d.data = bytes.data();
    d.size = bytes.size();
    d.width = 3;
    d.height = 2;
    d.format = ibpfRGBx888Planar;
    d.planes[0] = {0, 4};
    d.planes[1] = {10, 4};
    d.planes[2] = {20, 5};
    // Pixel (2, 1) of each plane sits at offset + pitch + 2: bytes 6, 16 and 27.
    bytes[0 + 4 + 2] = 11;
    bytes[10 + 4 + 2] = 22;
    bytes[20 + 5 + 2] = 33;
    EXPECT_EQ(GetPixelValueText(d, 2, 1), "11(R), 22(G), 33(B)");
    EXPECT_STREQ(AnalysisChannelName(ibpfRGBx888Planar, 2), "B");

    d.format = ibpfYUV422Planar;
    d.SetContiguousPlanes(); // Y 3 x 2 at 0, U 2 x 2 at 6, V 2 x 2 at 10
    EXPECT_EQ(d.planes[1].offset, 6);
    EXPECT_EQ(d.planes[2].offset, 10);
    bytes.assign(64, 0);
    bytes[3 + 2] = 90; // Y (2, 1)
    // The contiguous chroma planes are (3 + 1) / 2 = 2 wide with pitch 2, so x = 2 maps to column
    // 1 and row 1 adds 2.
    bytes[6 + 2 + 1] = 91;
    bytes[10 + 2 + 1] = 92;
    EXPECT_EQ(GetPixelValueText(d, 2, 1), "90(Y), 91(U), 92(V)");
    ChannelSamples s;
    // Channel 1 comes from the half-width U plane, as the text does.
    ASSERT_TRUE(ReadAnalysisChannels(d, 2, 1, s));
    EXPECT_EQ(s.value[1], 91);
    EXPECT_STREQ(AnalysisChannelName(ibpfYUV422Planar, 0), "Y");
}

// Formats 0, 10, 11, 19 and 30 have no reader. Analysis fails, the channel count is 0 and the text
// is the unsupported message.
TEST(PixelRead, FormatsWithoutReaderAndPositionsOutside) {
    const std::vector<std::uint8_t> bytes(64, 1);
    for (int format : {0, 10, 11, 19, 30}) {
        const ImageDesc d = Desc(bytes, format, 4, 4);
        ChannelSamples s;
        EXPECT_FALSE(ReadAnalysisChannels(d, 0, 0, s)) << format;
        EXPECT_EQ(AnalysisChannelCount(format), 0);
        EXPECT_EQ(GetPixelValueText(d, 0, 0), "Unsupported format");
    }
    // Bounds are half-open: 4 equals the width and height and is outside, while (3, 3) is the last
    // pixel and reads the fill value 1.
    const ImageDesc d = Desc(bytes, ibpfMono8, 4, 4);
    ChannelSamples s;
    EXPECT_FALSE(ReadAnalysisChannels(d, -1, 0, s));
    EXPECT_FALSE(ReadAnalysisChannels(d, 0, 4, s));
    EXPECT_EQ(GetPixelValueText(d, 4, 0), "-");
    EXPECT_EQ(GetPixelValueText(d, 3, 3), "1");
}

// The value text of a 4:2:2 pixel names the samples the display used, also at the end of an odd-width line.
TEST(PixelRead, Yuv422ValueTextAtTheEndOfOddLines) {
    // YUYV width 3, tight: Y0 U Y1 V Y2 U2 -> pixel 2 uses U2 and the V of the pair before.
    const std::vector<std::uint8_t> yuyv = {1, 2, 3, 4, 5, 6};
    // Pixel 2 starts its pair at byte 2 * (2 & ~1) = 4. Y is 5 and U is 6, and only byte 3 of the
    // earlier pair holds a V.
    EXPECT_EQ(GetPixelValueText(Desc(yuyv, ibpfYUV422Packed, 3, 1), 2, 0), "5(Y), 6(U), 4(V)");
    // With room for the whole pair the pair's own V is used.
    const std::vector<std::uint8_t> padded = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(GetPixelValueText(Desc(padded, ibpfYUV422Packed, 3, 1, 8), 2, 0), "5(Y), 6(U), 8(V)");
    // UYVY width 1: no V in the line, the neutral value stands in.
    const std::vector<std::uint8_t> uyvy = {9, 10};
    EXPECT_EQ(GetPixelValueText(Desc(uyvy, ibpfYUV422_UYVYPacked, 1, 1), 0, 0), "10(Y), 9(U), 128(V)");
}

// For every displayable format and analysis channel, one row read must equal single-pixel reads
// and fit the format's bit depth.
TEST(PixelRead, ChannelRowsMatchSinglePixels) {
    std::mt19937 rng(3);
    for (int format : pixeltest::DisplayableFormats()) {
        const pixeltest::TestImage img = pixeltest::MakeImage(format, 37, 3, 5, rng);
        const ImageDesc d = img.Desc();
        for (int c = 0; c < AnalysisChannelCount(format); ++c) {
            std::vector<std::uint16_t> row(30, 0);
            // 7 + 30 = 37 ends exactly at the line end, so this call must succeed; starting at 8
            // below runs one pixel past.
            ASSERT_TRUE(ReadChannelRow(d, c, 2, 7, 30, row.data()));
            for (int i = 0; i < 30; ++i) {
                ChannelSamples s;
                ASSERT_TRUE(ReadAnalysisChannels(d, 7 + i, 2, s));
                ASSERT_EQ(row[static_cast<std::size_t>(i)], s.value[c]) << format << " channel " << c;
                ASSERT_LE(s.value[c], (1u << GetChannelBitDepth(format)) - 1u);
            }
        }
        std::uint16_t out[40];
        EXPECT_FALSE(ReadChannelRow(d, 0, 2, 8, 30, out)); // runs past the line end
        // Channel index 3 is rejected even for a single pixel.
        EXPECT_FALSE(ReadChannelRow(d, 3, 0, 0, 1, out));
    }
}

TEST(PixelRead, PixelDataLine) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const ImageDesc d = Desc(bytes, ibpfMono8, 4, 3);
    // Row 1 starts at byte 4 with the tight pitch, so (2, 1) is byte 6, value 7.
    EXPECT_EQ(GetPixelDataLine(&d, 2, 1), "(2, 1): 7");
    // Each coordinate is checked on its own. One out of range prints -1 while the other stays, as
    // the next two lines show.
    EXPECT_EQ(GetPixelDataLine(&d, -3, 5), "(-1, -1): -");
    EXPECT_EQ(GetPixelDataLine(&d, -1, 2), "(-1, 2): -"); // left of the image on row 2
    EXPECT_EQ(GetPixelDataLine(&d, 4, 0), "(-1, 0): -");
    // A null descriptor or null data prints a bare "-" without coordinates.
    EXPECT_EQ(GetPixelDataLine(nullptr, 0, 0), "-");
    ImageDesc empty = d;
    empty.data = nullptr;
    EXPECT_EQ(GetPixelDataLine(&empty, 0, 0), "-");
    // An in-range pixel of a format without a reader still prints its coordinates.
    const ImageDesc mono32 = Desc(bytes, ibpfMono32, 1, 1);
    EXPECT_EQ(GetPixelDataLine(&mono32, 0, 0), "(0, 0): Unsupported format");
}

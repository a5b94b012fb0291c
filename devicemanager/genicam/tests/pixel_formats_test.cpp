#include "tzdm_genicam/pixel_formats.h"

#include <gtest/gtest.h>

using namespace tzdm::genicam;

TEST(PixelFormats, MapByMemoryLayout) {
    // Values: TImageBufferPixelFormat; parities: TBayerMosaicParity.
    const struct {
        std::uint32_t pfnc;
        int format;
        int parity;
        int bytesPerPixel;
    } cases[] = {
        {0x01080001u, 1, -1, 1},  // Mono8
        {0x01100003u, 6, -1, 2},  // Mono10
        {0x01100005u, 7, -1, 2},  // Mono12
        {0x01100025u, 8, -1, 2},  // Mono14
        {0x01100007u, 2, -1, 2},  // Mono16
        {0x010C0047u, 28, -1, 2}, // Mono12p: low byte first, "V1"
        {0x010C0006u, 18, -1, 2}, // GigE Mono12Packed: high bits first, "V2"
        {0x01080008u, 1, 0, 1},   // BayerGR8 -> Green-red
        {0x01080009u, 1, 1, 1},   // BayerRG8 -> Red-green
        {0x0108000Bu, 1, 2, 1},   // BayerBG8 -> Blue-green
        {0x0108000Au, 1, 3, 1},   // BayerGB8 -> Green-blue
        {0x0110000Du, 6, 1, 2},   // BayerRG10
        {0x01100012u, 7, 3, 2},   // BayerGB12
        {0x0110002Eu, 2, 0, 2},   // BayerGR16
        {0x02180014u, 22, -1, 3}, // RGB8: R, G, B in memory = "BGR888Packed"
        {0x02180015u, 9, -1, 3},  // BGR8: B, G, R in memory = "RGB888Packed"
        {0x02200017u, 3, -1, 4},  // BGRa8 = "RGBx888Packed"
        {0x02300019u, 13, -1, 6}, // BGR10
        {0x02100032u, 4, -1, 2},  // YUV422_8 (Y0 U Y1 V)
        {0x0210001Fu, 17, -1, 2}, // YUV422_8_UYVY
        {0x020C001Eu, 29, -1, 2}, // YUV411_8_UYYVYY
    };
    for (const auto& c : cases) {
        const BufferFormat format = mapPixelFormat(c.pfnc);
        EXPECT_EQ(format.pixelFormat, c.format) << std::hex << c.pfnc;
        EXPECT_EQ(format.bayerParity, c.parity) << std::hex << c.pfnc;
        EXPECT_EQ(format.bytesPerPixel, c.bytesPerPixel) << std::hex << c.pfnc;
    }
}

TEST(PixelFormats, UnknownFormatsHaveNoEquivalent) {
    // RGB10 (words R, G, B) has no buffer format with that order; Coord3D_A8 none at all.
    for (std::uint32_t pfnc : {0x02300018u, 0x010800B1u, 0u}) {
        const BufferFormat format = mapPixelFormat(pfnc);
        EXPECT_EQ(format.pixelFormat, 0) << std::hex << pfnc;
        EXPECT_EQ(format.bayerParity, -1);
        EXPECT_EQ(pfncName(pfnc), nullptr);
    }
    EXPECT_EQ(mapPixelFormat(0x02300018u).bytesPerPixel, 6);
    EXPECT_STREQ(pfncName(0x01080009u), "BayerRG8");
}

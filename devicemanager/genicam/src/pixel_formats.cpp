/*
 * Translates pixel-format codes that the camera reports into the device manager's buffer formats
 * and names. Both lookups scan the kFormats table in order and stop at the first entry whose code
 * matches. Codes that are not in the table still get a buffer format from mapPixelFormat, built
 * from the code's bit width alone.
 */
#include "tzdm_genicam/pixel_formats.h"

#include <cstddef>

namespace tzdm::genicam {

namespace {

// Device manager buffer formats (values of TImageBufferPixelFormat).
enum : int {
    kMono8 = 1,
    kMono16 = 2,
    kRGBx888Packed = 3,
    kYUV422Packed = 4,
    kRGBx888Planar = 5,
    kMono10 = 6,
    kMono12 = 7,
    kMono14 = 8,
    kRGB888Packed = 9,
    kRGB101010Packed = 13,
    kRGB121212Packed = 14,
    kRGB141414Packed = 15,
    kRGB161616Packed = 16,
    kYUV422_UYVYPacked = 17,
    kMono12Packed_V2 = 18,
    kBGR888Packed = 22,
    kYUV444_UYVPacked = 24,
    kMono12Packed_V1 = 28,
    kYUV411_UYYVYY_Packed = 29,
};

// Bayer parities (TBayerMosaicParity): the colours of the first line from the left.
enum : int { kGreenRed = 0, kRedGreen = 1, kBlueGreen = 2, kGreenBlue = 3 };

// One table row: the camera's pixel-format code, its name as returned by pfncName, and the device
// manager format it maps to.
struct Entry {
    std::uint32_t pfnc;
    const char* name;
    BufferFormat format;
};

// Bayer rows reuse the mono formats of the same depth and put their parity in the second value;
// every other row has -1 there.
constexpr Entry kFormats[] = {
    {0x01080001u, "Mono8", {kMono8, -1, 1}},
    {0x01100003u, "Mono10", {kMono10, -1, 2}},
    {0x01100005u, "Mono12", {kMono12, -1, 2}},
    {0x01100025u, "Mono14", {kMono14, -1, 2}},
    {0x01100007u, "Mono16", {kMono16, -1, 2}},
    {0x010C0047u, "Mono12p", {kMono12Packed_V1, -1, 2}},
    {0x010C0006u, "Mono12Packed", {kMono12Packed_V2, -1, 2}},
    {0x01080008u, "BayerGR8", {kMono8, kGreenRed, 1}},
    {0x01080009u, "BayerRG8", {kMono8, kRedGreen, 1}},
    {0x0108000Au, "BayerGB8", {kMono8, kGreenBlue, 1}},
    {0x0108000Bu, "BayerBG8", {kMono8, kBlueGreen, 1}},
    {0x0110000Cu, "BayerGR10", {kMono10, kGreenRed, 2}},
    {0x0110000Du, "BayerRG10", {kMono10, kRedGreen, 2}},
    {0x0110000Eu, "BayerGB10", {kMono10, kGreenBlue, 2}},
    {0x0110000Fu, "BayerBG10", {kMono10, kBlueGreen, 2}},
    {0x01100010u, "BayerGR12", {kMono12, kGreenRed, 2}},
    {0x01100011u, "BayerRG12", {kMono12, kRedGreen, 2}},
    {0x01100012u, "BayerGB12", {kMono12, kGreenBlue, 2}},
    {0x01100013u, "BayerBG12", {kMono12, kBlueGreen, 2}},
    {0x0110002Eu, "BayerGR16", {kMono16, kGreenRed, 2}},
    {0x0110002Fu, "BayerRG16", {kMono16, kRedGreen, 2}},
    {0x01100030u, "BayerGB16", {kMono16, kGreenBlue, 2}},
    {0x01100031u, "BayerBG16", {kMono16, kBlueGreen, 2}},
    // Colour: matched by memory order. The camera's RGB8 holds R, G, B in memory, which is the device manager's
    // "BGR888Packed"; BGR8 (B, G, R) is "RGB888Packed"; BGRa8 (B, G, R, A) is "RGBx888Packed".
    {0x02180014u, "RGB8", {kBGR888Packed, -1, 3}},
    {0x02180015u, "BGR8", {kRGB888Packed, -1, 3}},
    {0x02200017u, "BGRa8", {kRGBx888Packed, -1, 4}},
    {0x02300019u, "BGR10", {kRGB101010Packed, -1, 6}},
    {0x0230001Bu, "BGR12", {kRGB121212Packed, -1, 6}},
    {0x0230004Au, "BGR14", {kRGB141414Packed, -1, 6}},
    {0x0230004Bu, "BGR16", {kRGB161616Packed, -1, 6}},
    {0x02180021u, "RGB8_Planar", {kRGBx888Planar, -1, 1}},
    {0x02100032u, "YUV422_8", {kYUV422Packed, -1, 2}},
    {0x0210001Fu, "YUV422_8_UYVY", {kYUV422_UYVYPacked, -1, 2}},
    {0x02180020u, "YUV8_UYV", {kYUV444_UYVPacked, -1, 3}},
    {0x020C001Eu, "YUV411_8_UYYVYY", {kYUV411_UYYVYY_Packed, -1, 2}},
};

// Linear scan. The table is small and each code appears in it once, so the first match is the only
// match.
const Entry* find(std::uint32_t pfnc) noexcept {
    for (const Entry& entry : kFormats) {
        if (entry.pfnc == pfnc) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// An unknown code keeps the other fields of a default BufferFormat, and its bytes per pixel are
// rounded up from its bit count. For example, 12 bits gives (12 + 7) / 8 = 2 and 24 bits gives 3.
BufferFormat mapPixelFormat(std::uint32_t pfnc) noexcept {
    if (const Entry* entry = find(pfnc)) {
        return entry->format;
    }
    BufferFormat unknown;
    // Rounding up means a width that is not a multiple of 8 never reports too few bytes.
    unknown.bytesPerPixel = (pfncBitsPerPixel(pfnc) + 7) / 8;
    return unknown;
}

// The result is nullptr for a code outside the table, so callers must check it before using it as
// a string.
const char* pfncName(std::uint32_t pfnc) noexcept {
    const Entry* entry = find(pfnc);
    return entry ? entry->name : nullptr;
}

} // namespace tzdm::genicam

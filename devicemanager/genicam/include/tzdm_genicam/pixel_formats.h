// Mapping of the cameras' pixel formats (PFNC / GigE Vision codes) onto the device manager's image buffer formats.
#pragma once

#include <cstdint>

namespace tzdm::genicam {

/// A camera format as the device manager delivers it: the image buffer format value (`TImageBufferPixelFormat`),
/// the Bayer mosaic parity (`TBayerMosaicParity`, -1 for none) and the bytes per pixel of the buffer.
struct BufferFormat {
    int pixelFormat = 0; ///< 0 = the camera format has no equivalent (the frame is delivered, but not displayable)
    int bayerParity = -1;
    int bytesPerPixel = 0;
};

/// Maps a PFNC pixel format code. Memory layouts are matched, not names: the camera's "RGB8" (R, G, B in memory) is
/// the device manager's "BGR888Packed" (22), "BGR8" is "RGB888Packed" (9); Bayer formats arrive as mono formats with
/// their parity; "Mono12p" is "Mono12Packed_V1" (28) and the GigE "Mono12Packed" is "Mono12Packed_V2" (18).
BufferFormat mapPixelFormat(std::uint32_t pfnc) noexcept;

/// PFNC name of a code ("Mono8", "BayerRG10", ...), nullptr when unknown.
const char* pfncName(std::uint32_t pfnc) noexcept;

/// Bits per pixel as encoded in the PFNC code (bits 16 to 23).
inline int pfncBitsPerPixel(std::uint32_t pfnc) noexcept {
    return static_cast<int>((pfnc >> 16) & 0xFFu);
}

} // namespace tzdm::genicam

// Vector kernels of the Bayer conversion (AVX2, chosen at run time). Internal header.
#pragma once

#include <cstdint>

namespace tzdm::imaging::detail {

/// True when the CPU has AVX2 and the vector kernels are not switched off (setSimdEnabled).
bool demosaicSimdAvailable();

/// Switches the vector kernels off or on (tests run the scalar paths too). Not thread-safe against running
/// conversions; meant for tests.
void setSimdEnabled(bool enabled);
bool simdEnabled();

/// Bilinear Bayer row, 8-bit samples. a, b, c point at sample 0 of the padded rows above, at and below (two mirrored
/// samples before, at least 66 readable bytes after the last sample). c0/c1 = BayerColor of even/odd sites,
/// format = PixelFormat value of the 8-bit destination (RGB888Packed, BGR888Packed or RGBx888Packed).
void bilinearRow8Simd(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int w, int c0, int c1,
                      int format, std::uint8_t* dst);

} // namespace tzdm::imaging::detail

namespace tzdm::imaging::detail {

/// Colour twist of 8-bit interleaved pixels (bpp 3 or 4; ro/go/bo = byte offsets of R, G, B). Computes the same
/// IEEE float expression as the scalar path. Returns how many leading pixels it did (a multiple of 8); the caller
/// does the rest.
int colorTwistRow8Avx2(const std::uint8_t* s, std::uint8_t* d, int w, int bpp, int ro, int go, int bo,
                       const float c[3][3], const float o[3], float white);

} // namespace tzdm::imaging::detail

namespace tzdm::imaging::detail {

/// Bilinear Bayer row, 16-bit samples (padded rows as for the 8-bit kernel, at least 70 readable bytes after the last
/// sample). shift > 0 shifts results right, < 0 left. format = PixelFormat value of the destination: an 8-bit RGB
/// format or one of the 3-word formats.
void bilinearRow16Simd(const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c, int w, int c0, int c1,
                       int format, int shift, std::uint8_t* dst);

} // namespace tzdm::imaging::detail

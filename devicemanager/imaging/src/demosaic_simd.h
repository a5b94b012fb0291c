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

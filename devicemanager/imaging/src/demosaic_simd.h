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

/// Colour twist of an image of 8-bit interleaved pixels (bpp 3 or 4; ro/go/bo = byte offsets of R, G, B) in the
/// fixed point of applyColorTwist with 12 fractional bits: c = coefficients, o = offsets including the rounding half
/// (the caller guarantees |o| < 2^30). Reads only bytes of pixels and writes each pixel after reading it, so src ==
/// dst (same pitch) works.
void colorTwist8Avx2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch, int w, int h, int bpp,
                     int ro, int go, int bo, const std::int16_t c[3][3], const std::int32_t o[3]);

} // namespace tzdm::imaging::detail

namespace tzdm::imaging::detail {

/// Bilinear Bayer row, 16-bit samples (padded rows as for the 8-bit kernel, at least 70 readable bytes after the last
/// sample). shift > 0 shifts results right, < 0 left. format = PixelFormat value of the destination: an 8-bit RGB
/// format or one of the 3-word formats.
void bilinearRow16Simd(const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c, int w, int c0, int c1,
                       int format, int shift, std::uint8_t* dst);

} // namespace tzdm::imaging::detail

namespace tzdm::imaging::detail {

// Edge-aware conversion on column planes. A row is held as two arrays of signed words, its even columns and its odd
// columns (index k = column / 2); samples have at most 12 bits, so every intermediate fits a word. In a row whose
// green sites have parity p, the X sites (the row's other colour) have parity 1 - p; per row the green at the X sites
// (gn) and the colour difference X - green there (dn, stored with a bias of 0x8000) are kept, index k for column
// 2k + 1 - p.

/// Columns 0 .. 2k-1 of a row of 8-bit (or little-endian 16-bit) samples split into even and odd columns, for as many
/// whole blocks of 32 columns as fit in w; returns k (the caller does the rest).
int splitColumns8Simd(const std::uint8_t* s, int w, std::int16_t* even, std::int16_t* odd);
int splitColumns16Simd(const std::uint8_t* s, int w, std::int16_t* even, std::int16_t* odd);

/// Green and biased colour difference at the X sites k in [begin, end) of a row (whole blocks of 16: up to 15 more
/// are written). gs/ns = the row's green-site/X-site samples; the horizontal neighbours of X site k are gs[k +
/// leftOffset] and gs[k + leftOffset + 1]; up/down = the rows above and below at the same parity as ns.
void edgeAwareGreenRowSimd(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* up,
                           const std::int16_t* down, int leftOffset, int begin, int end, std::int16_t* gn,
                           std::int16_t* dn);

/// Edge-aware RGB of one row: gs/ns = its green-site and X-site samples, gn/dnb = its green and colour differences at
/// the X sites, dna/dnc = the colour differences of the rows above and below. greenEven: green sites are the even
/// columns; xIsRed: X is red. Every array is readable from index -1 to (w + 1) / 2 + 17. Results are clamped to
/// 0 .. white, shifted (> 0 right, < 0 left) and written as `format` (an 8-bit RGB format or a 3-word one); exactly w
/// pixels are written.
void edgeAwareRowSimd(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* gn, const std::int16_t* dna,
                      const std::int16_t* dnb, const std::int16_t* dnc, int w, bool greenEven, bool xIsRed, int white,
                      int format, int shift, std::uint8_t* dst);

} // namespace tzdm::imaging::detail

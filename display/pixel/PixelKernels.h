// Row kernels of the display conversion. Each set (portable, AVX-512) produces exactly the same bytes; the
// converters pick one set at start-up by the processor's features.
#ifndef TELLURIX_PIXEL_PIXELKERNELS_H
#define TELLURIX_PIXEL_PIXELKERNELS_H

#include <cstdint>

namespace tellurix {
namespace pixel {
namespace detail {

struct RowKernels {
    const char* name;
    // n grey bytes -> n RGB triplets.
    void (*grayToRgb)(const std::uint8_t* src, std::uint8_t* dst, int n);
    // n little-endian words -> n RGB triplets of min(255, word >> shift).
    void (*wordsToRgb)(const std::uint8_t* src, std::uint8_t* dst, int n, int shift);
    // n words -> n bytes min(255, word >> shift); the samples of the word YUV formats.
    void (*wordsToBytes)(const std::uint8_t* src, std::uint8_t* dst, int n, int shift);
    // n pixels of 4 bytes B, G, R, x -> RGB.
    void (*bgrxToRgb)(const std::uint8_t* src, std::uint8_t* dst, int n);
    // n pixels of 3 bytes B, G, R -> RGB.
    void (*bgrToRgb)(const std::uint8_t* src, std::uint8_t* dst, int n);
    // `pairs` pixel pairs of 4:2:2 byte samples (Y first: Y0 U Y1 V, else U Y0 V Y1) -> 2 * pairs RGB triplets.
    void (*yuv422ToRgb)(const std::uint8_t* src, std::uint8_t* dst, int pairs, bool yFirst);
    // n pixels of 3 byte samples with Y, U, V at the given offsets (0..2) -> RGB.
    void (*yuv444ToRgb)(const std::uint8_t* src, std::uint8_t* dst, int n, int offsetY, int offsetU, int offsetV);
    // `groups` groups of 4:1:1 samples (U Y0 Y1 V Y2 Y3) -> 4 * groups RGB triplets.
    void (*yuv411ToRgb)(const std::uint8_t* src, std::uint8_t* dst, int groups);
    // `pairs` pixel pairs from a Y row and U, V rows of one sample per pair -> 2 * pairs RGB triplets.
    void (*yuvPlanarToRgb)(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
                           int pairs);
};

// Table form of the YUV formula. For integral results the double-precision formula can end one lower than the
// real-valued floor, depending on Y: for R that happens for v = 50 and v = 100 below a Y threshold, for G at a few
// (u, v) combinations, which the table marks for the exact evaluation.
struct YuvTables {
    static constexpr std::int8_t kExact = -128;
    std::int16_t kR[256];        // floor(1.14 v)
    std::int16_t kB[256];        // floor(2.032 u)
    std::uint8_t rLowBelow[256]; // R is one lower for Y below this
    std::int8_t kG[65536];       // floor(-0.394 u - 0.581 v), index U * 256 + V, or kExact
    std::uint8_t clamp[1280];    // clamp[i + 640] = i limited to 0..255 (i from -640)
    YuvTables();                 // defined out of line: built by baseline code only
};

// The tables, built on first use.
const YuvTables& YuvTableData();

const RowKernels& PortableKernels();
// nullptr when the processor lacks AVX2.
const RowKernels* Avx2Kernels();
// nullptr when the processor or the compiler lacks what the kernels need.
const RowKernels* Avx512Kernels();

// Exact 4:2:2 conversion of one pixel pair (used by the portable kernels and for the pixels the fast kernels hand
// back).
void Yuv422PairToRgb(const std::uint8_t* pair, std::uint8_t* dst, bool yFirst);
// Exact conversion of one pixel from its three 8-bit samples.
void YuvPixelToRgb(int Y, int U, int V, std::uint8_t* rgb);

} // namespace detail
} // namespace pixel
} // namespace tellurix

#endif

// AVX2 kernels (this file is compiled with -mavx2; its functions run only after a CPU check).
#include "demosaic_simd.h"

#include "tzdm_imaging/pixel_format.h"

#include <immintrin.h>

#include <cstring>

namespace tzdm::imaging::detail {
namespace {

// Built at compile time: nothing in this file may run before the CPU check.
struct InterleaveMasks {
    alignas(16) std::uint8_t m3[3][3][16]; // [output chunk][channel][byte]
    constexpr InterleaveMasks() : m3{} {
        for (int k = 0; k < 3; ++k) {
            for (int ch = 0; ch < 3; ++ch) {
                for (int j = 0; j < 16; ++j) {
                    const int n = 16 * k + j;
                    m3[k][ch][j] = (n % 3 == ch) ? static_cast<std::uint8_t>(n / 3) : 0x80;
                }
            }
        }
    }
};
constexpr InterleaveMasks kMasks{};

inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

/// 16 pixels of three byte channels (first, second, third in memory order) to 48 interleaved bytes.
inline void interleave3(__m128i c0, __m128i c1, __m128i c2, std::uint8_t* out) {
    for (int k = 0; k < 3; ++k) {
        const __m128i a = _mm_shuffle_epi8(c0, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m3[k][0])));
        const __m128i b = _mm_shuffle_epi8(c1, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m3[k][1])));
        const __m128i c = _mm_shuffle_epi8(c2, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m3[k][2])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_or_si128(_mm_or_si128(a, b), c));
    }
}

/// 16 pixels B, G, R to 64 bytes B, G, R, 0.
inline void interleave4(__m128i b, __m128i g, __m128i r, std::uint8_t* out) {
    const __m128i bg0 = _mm_unpacklo_epi8(b, g);
    const __m128i bg1 = _mm_unpackhi_epi8(b, g);
    const __m128i zero = _mm_setzero_si128();
    const __m128i r0 = _mm_unpacklo_epi8(r, zero);
    const __m128i r1 = _mm_unpackhi_epi8(r, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg0, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg0, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(bg1, r1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(bg1, r1));
}

template <bool GreenFirst>
inline void block32(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, __m256i* xOut, __m256i* gOut,
                    __m256i* yOut) {
    const __m256i lo = _mm256_set1_epi16(0x00FF);
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i A = load(a), B = load(b), C = load(c);
    const __m256i aE = _mm256_and_si256(A, lo), aO = _mm256_srli_epi16(A, 8);
    const __m256i bE = _mm256_and_si256(B, lo), bO = _mm256_srli_epi16(B, 8);
    const __m256i cE = _mm256_and_si256(C, lo), cO = _mm256_srli_epi16(C, 8);
    __m256i xe, xo, ge, go, ye, yo;
    if constexpr (GreenFirst) {
        // Even sites green, odd sites the row colour X.
        const __m256i bOp = _mm256_srli_epi16(load(b - 2), 8);
        const __m256i bEn = _mm256_and_si256(load(b + 2), lo);
        const __m256i aEn = _mm256_and_si256(load(a + 2), lo);
        const __m256i cEn = _mm256_and_si256(load(c + 2), lo);
        ge = bE;
        xe = _mm256_avg_epu16(bOp, bO);
        ye = _mm256_avg_epu16(aE, cE);
        xo = bO;
        go = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(bE, bEn), _mm256_add_epi16(aO, cO)), two), 2);
        yo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(aE, aEn), _mm256_add_epi16(cE, cEn)), two), 2);
    } else {
        // Even sites the row colour X, odd sites green.
        const __m256i bOp = _mm256_srli_epi16(load(b - 2), 8);
        const __m256i bEn = _mm256_and_si256(load(b + 2), lo);
        const __m256i aOp = _mm256_srli_epi16(load(a - 2), 8);
        const __m256i cOp = _mm256_srli_epi16(load(c - 2), 8);
        xe = bE;
        ge = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(bOp, bO), _mm256_add_epi16(aE, cE)), two), 2);
        ye = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(aOp, aO), _mm256_add_epi16(cOp, cO)), two), 2);
        go = bO;
        xo = _mm256_avg_epu16(bE, bEn);
        yo = _mm256_avg_epu16(aO, cO);
    }
    *xOut = _mm256_or_si256(xe, _mm256_slli_epi16(xo, 8));
    *gOut = _mm256_or_si256(ge, _mm256_slli_epi16(go, 8));
    *yOut = _mm256_or_si256(ye, _mm256_slli_epi16(yo, 8));
}

template <bool GreenFirst>
void rowImpl(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int w, bool xIsRed, int format,
             std::uint8_t* dst) {
    const int bpp = format == static_cast<int>(PixelFormat::RGBx888Packed) ? 4 : 3;
    const bool rgbOrder = format == static_cast<int>(PixelFormat::BGR888Packed); // memory R, G, B
    alignas(32) std::uint8_t tail[32 * 4];
    for (int x = 0; x < w; x += 32) {
        __m256i X, G, Y;
        block32<GreenFirst>(a + x, b + x, c + x, &X, &G, &Y);
        const __m256i R = xIsRed ? X : Y;
        const __m256i Bl = xIsRed ? Y : X;
        const bool full = x + 32 <= w;
        std::uint8_t* out = full ? dst + static_cast<std::ptrdiff_t>(bpp) * x : tail;
        for (int half = 0; half < 2; ++half) {
            const __m128i r = half ? _mm256_extracti128_si256(R, 1) : _mm256_castsi256_si128(R);
            const __m128i g = half ? _mm256_extracti128_si256(G, 1) : _mm256_castsi256_si128(G);
            const __m128i bl = half ? _mm256_extracti128_si256(Bl, 1) : _mm256_castsi256_si128(Bl);
            std::uint8_t* o = out + 16 * bpp * half;
            if (bpp == 4) {
                interleave4(bl, g, r, o);
            } else if (rgbOrder) {
                interleave3(r, g, bl, o);
            } else {
                interleave3(bl, g, r, o);
            }
        }
        if (!full) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(bpp) * x, tail, static_cast<std::size_t>(bpp) * (w - x));
        }
    }
}

} // namespace

void bilinearRow8Simd(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int w, int c0, int c1,
                      int format, std::uint8_t* dst) {
    constexpr int kGreen = static_cast<int>(BayerColor::Green);
    constexpr int kRed = static_cast<int>(BayerColor::Red);
    if (c0 == kGreen) {
        rowImpl<true>(a, b, c, w, c1 == kRed, format, dst);
    } else {
        rowImpl<false>(a, b, c, w, c0 == kRed, format, dst);
    }
}

} // namespace tzdm::imaging::detail

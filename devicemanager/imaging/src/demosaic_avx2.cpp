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

namespace tzdm::imaging::detail {
namespace {

/// Byte `k` of each 4-byte lane gathered from interleaved pixels of `bpp` bytes (4 pixels per 128 bits).
inline __m128i gatherMask(int bpp, int k) {
    alignas(16) std::uint8_t m[16];
    for (int p = 0; p < 4; ++p) {
        m[4 * p] = static_cast<std::uint8_t>(bpp * p + k);
        m[4 * p + 1] = m[4 * p + 2] = m[4 * p + 3] = 0x80;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

inline __m256 channel8(__m128i lo, __m128i hi, __m128i mask) {
    return _mm256_cvtepi32_ps(_mm256_set_m128i(_mm_shuffle_epi8(hi, mask), _mm_shuffle_epi8(lo, mask)));
}

inline __m256i twist(const __m256 k[3][3], __m256 o, __m256 white, __m256 r, __m256 g, __m256 b, int i) {
    __m256 v = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k[i][0], r), _mm256_mul_ps(k[i][1], g)), _mm256_mul_ps(k[i][2], b)),
        o);
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), white);
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

} // namespace

int colorTwistRow8Avx2(const std::uint8_t* s, std::uint8_t* d, int w, int bpp, int ro, int go, int bo,
                       const float c[3][3], const float o[3], float white) {
    __m256 k[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            k[i][j] = _mm256_set1_ps(c[i][j]);
        }
    }
    const __m256 oo[3] = {_mm256_set1_ps(o[0]), _mm256_set1_ps(o[1]), _mm256_set1_ps(o[2])};
    const __m256 wv = _mm256_set1_ps(white);
    const __m128i mr = gatherMask(bpp, ro), mg = gatherMask(bpp, go), mb = gatherMask(bpp, bo);
    // Output: R, G, B as int32 lanes -> bytes at their offsets within 4-byte pixels, then packed to bpp bytes.
    alignas(16) std::uint8_t pack[16];
    for (int p = 0; p < 16; ++p) {
        pack[p] = 0x80;
    }
    for (int p = 0; p < 4; ++p) {
        for (int b = 0; b < 3; ++b) {
            pack[bpp * p + b] = static_cast<std::uint8_t>(4 * p + b);
        }
    }
    const __m128i packMask = _mm_load_si128(reinterpret_cast<const __m128i*>(pack));
    const int shiftR = 8 * ro, shiftG = 8 * go, shiftB = 8 * bo;
    int x = 0;
    // Reads 16 bytes at pixel x + 4, so stop while a full 16-byte load stays inside the row.
    for (; x + 8 <= w && bpp * (x + 4) + 16 <= bpp * w; x += 8) {
        const std::uint8_t* p = s + bpp * x;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * bpp));
        const __m256 r = channel8(lo, hi, mr), g = channel8(lo, hi, mg), b = channel8(lo, hi, mb);
        const __m256i R = twist(k, oo[0], wv, r, g, b, 0);
        const __m256i G = twist(k, oo[1], wv, r, g, b, 1);
        const __m256i B = twist(k, oo[2], wv, r, g, b, 2);
        const __m256i px = _mm256_or_si256(_mm256_or_si256(_mm256_sllv_epi32(R, _mm256_set1_epi32(shiftR)),
                                                           _mm256_sllv_epi32(G, _mm256_set1_epi32(shiftG))),
                                           _mm256_sllv_epi32(B, _mm256_set1_epi32(shiftB)));
        std::uint8_t* q = d + bpp * x;
        if (bpp == 4) {
            // Keep the unused fourth byte.
            const __m256i keep =
                _mm256_and_si256(_mm256_set_m128i(hi, lo), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_or_si256(px, keep));
        } else {
            const __m128i a = _mm_shuffle_epi8(_mm256_castsi256_si128(px), packMask);
            const __m128i bb = _mm_shuffle_epi8(_mm256_extracti128_si256(px, 1), packMask);
            // 12 bytes each; no 16-byte stores, which would touch pixels not read yet (in-place use).
            _mm_storel_epi64(reinterpret_cast<__m128i*>(q), a);
            const int a2 = _mm_extract_epi32(a, 2);
            std::memcpy(q + 8, &a2, 4);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 12), bb);
            const int b2 = _mm_extract_epi32(bb, 2);
            std::memcpy(q + 20, &b2, 4);
        }
    }
    return x;
}

} // namespace tzdm::imaging::detail

namespace tzdm::imaging::detail {
namespace {

struct WordInterleaveMasks {
    alignas(16) std::uint8_t m[3][3][16]; // [output chunk][channel][byte]
    constexpr WordInterleaveMasks() : m{} {
        for (int k = 0; k < 3; ++k) {
            for (int ch = 0; ch < 3; ++ch) {
                for (int j = 0; j < 16; ++j) {
                    const int n = 16 * k + j;
                    const int wi = n / 2;
                    m[k][ch][j] = (wi % 3 == ch) ? static_cast<std::uint8_t>(2 * (wi / 3) + n % 2) : 0x80;
                }
            }
        }
    }
};
constexpr WordInterleaveMasks kWordMasks{};

/// 8 pixels of three word channels (memory order) to 48 bytes.
inline void interleave3w(__m128i c0, __m128i c1, __m128i c2, std::uint8_t* out) {
    for (int k = 0; k < 3; ++k) {
        const __m128i a = _mm_shuffle_epi8(c0, _mm_load_si128(reinterpret_cast<const __m128i*>(kWordMasks.m[k][0])));
        const __m128i b = _mm_shuffle_epi8(c1, _mm_load_si128(reinterpret_cast<const __m128i*>(kWordMasks.m[k][1])));
        const __m128i c = _mm_shuffle_epi8(c2, _mm_load_si128(reinterpret_cast<const __m128i*>(kWordMasks.m[k][2])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_or_si128(_mm_or_si128(a, b), c));
    }
}

inline __m256i loadw(const std::uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i avg32(__m256i a, __m256i b) {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_set1_epi32(1)), 1);
}

inline __m256i mean4(__m256i a, __m256i b, __m256i c, __m256i d) {
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(c, d)), _mm256_set1_epi32(2)), 2);
}

/// 16 pixels (8 pairs in 32-bit lanes) of X (row colour), G and Y as pixel-ordered words.
template <bool GreenFirst>
inline void block16(const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c, __m256i* xOut,
                    __m256i* gOut, __m256i* yOut) {
    const __m256i lo = _mm256_set1_epi32(0xFFFF);
    const __m256i A = loadw(a), B = loadw(b), C = loadw(c);
    const __m256i aE = _mm256_and_si256(A, lo), aO = _mm256_srli_epi32(A, 16);
    const __m256i bE = _mm256_and_si256(B, lo), bO = _mm256_srli_epi32(B, 16);
    const __m256i cE = _mm256_and_si256(C, lo), cO = _mm256_srli_epi32(C, 16);
    const __m256i bOp = _mm256_srli_epi32(loadw(b - 2), 16);
    const __m256i bEn = _mm256_and_si256(loadw(b + 2), lo);
    __m256i xe, xo, ge, go, ye, yo;
    if constexpr (GreenFirst) {
        const __m256i aEn = _mm256_and_si256(loadw(a + 2), lo);
        const __m256i cEn = _mm256_and_si256(loadw(c + 2), lo);
        ge = bE;
        xe = avg32(bOp, bO);
        ye = avg32(aE, cE);
        xo = bO;
        go = mean4(bE, bEn, aO, cO);
        yo = mean4(aE, aEn, cE, cEn);
    } else {
        const __m256i aOp = _mm256_srli_epi32(loadw(a - 2), 16);
        const __m256i cOp = _mm256_srli_epi32(loadw(c - 2), 16);
        xe = bE;
        ge = mean4(bOp, bO, aE, cE);
        ye = mean4(aOp, aO, cOp, cO);
        go = bO;
        xo = avg32(bE, bEn);
        yo = avg32(aO, cO);
    }
    *xOut = _mm256_or_si256(xe, _mm256_slli_epi32(xo, 16));
    *gOut = _mm256_or_si256(ge, _mm256_slli_epi32(go, 16));
    *yOut = _mm256_or_si256(ye, _mm256_slli_epi32(yo, 16));
}

inline __m256i shiftWords(__m256i v, int shift) {
    if (shift > 0) {
        return _mm256_srl_epi16(v, _mm_cvtsi32_si128(shift));
    }
    if (shift < 0) {
        return _mm256_sll_epi16(v, _mm_cvtsi32_si128(-shift));
    }
    return v;
}

template <bool GreenFirst>
void row16Impl(const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c, int w, bool xIsRed, int format,
               int shift, std::uint8_t* dst) {
    const bool out8 = format == static_cast<int>(PixelFormat::RGB888Packed) ||
                      format == static_cast<int>(PixelFormat::BGR888Packed) ||
                      format == static_cast<int>(PixelFormat::RGBx888Packed);
    const int bpp = format == static_cast<int>(PixelFormat::RGBx888Packed) ? 4 : out8 ? 3 : 6;
    const bool rgbOrder = format == static_cast<int>(PixelFormat::BGR888Packed);
    alignas(32) std::uint8_t tail[16 * 6];
    for (int x = 0; x < w; x += 16) {
        __m256i X, G, Y;
        block16<GreenFirst>(a + x, b + x, c + x, &X, &G, &Y);
        const __m256i R = shiftWords(xIsRed ? X : Y, shift);
        const __m256i Bl = shiftWords(xIsRed ? Y : X, shift);
        const __m256i Gs = shiftWords(G, shift);
        const bool full = x + 16 <= w;
        std::uint8_t* out = full ? dst + static_cast<std::ptrdiff_t>(bpp) * x : tail;
        if (out8) {
            // Words hold values <= 255 after the shift: pack to bytes (the 256-bit pack works per 128-bit lane).
            const __m128i r = _mm_packus_epi16(_mm256_castsi256_si128(R), _mm256_extracti128_si256(R, 1));
            const __m128i g = _mm_packus_epi16(_mm256_castsi256_si128(Gs), _mm256_extracti128_si256(Gs, 1));
            const __m128i bl = _mm_packus_epi16(_mm256_castsi256_si128(Bl), _mm256_extracti128_si256(Bl, 1));
            if (bpp == 4) {
                interleave4(bl, g, r, out);
            } else if (rgbOrder) {
                interleave3(r, g, bl, out);
            } else {
                interleave3(bl, g, r, out);
            }
        } else {
            for (int half = 0; half < 2; ++half) {
                const __m128i r = half ? _mm256_extracti128_si256(R, 1) : _mm256_castsi256_si128(R);
                const __m128i g = half ? _mm256_extracti128_si256(Gs, 1) : _mm256_castsi256_si128(Gs);
                const __m128i bl = half ? _mm256_extracti128_si256(Bl, 1) : _mm256_castsi256_si128(Bl);
                interleave3w(bl, g, r, out + 48 * half);
            }
        }
        if (!full) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(bpp) * x, tail, static_cast<std::size_t>(bpp) * (w - x));
        }
    }
}

} // namespace

void bilinearRow16Simd(const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c, int w, int c0, int c1,
                       int format, int shift, std::uint8_t* dst) {
    constexpr int kGreen = static_cast<int>(BayerColor::Green);
    constexpr int kRed = static_cast<int>(BayerColor::Red);
    if (c0 == kGreen) {
        row16Impl<true>(a, b, c, w, c1 == kRed, format, shift, dst);
    } else {
        row16Impl<false>(a, b, c, w, c0 == kRed, format, shift, dst);
    }
}

} // namespace tzdm::imaging::detail

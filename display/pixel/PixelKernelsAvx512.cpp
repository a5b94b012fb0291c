// AVX-512 row kernels (F, BW, DQ, VBMI). Compiled for any x86-64 processor; used only after the processor
// reported the features. Everything here lives in an anonymous namespace so that no inline function compiled
// with these instructions can be picked by the linker for code running elsewhere.
#include "PixelKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined register, which its own
// uninitialised-use analysis then reports at every call site.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define TZ_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")))
#endif

namespace tellurix {
namespace pixel {
namespace detail {

#ifdef TZ_AVX512

namespace {

// Byte-index tables of the permutes, built once.
struct Tables {
    alignas(64) std::uint8_t gray[3][64];   // grey byte of each output byte
    alignas(64) std::uint8_t bgrx[3][64];   // 4-byte BGRx -> RGB, two-source tables
    alignas(64) std::uint8_t bgr[3][64];    // 3-byte BGR -> RGB, two-source tables
    alignas(64) std::uint8_t yuvY[2][64];   // [yFirst] word lane i: the Y byte of pixel i
    alignas(64) std::uint8_t yuvU[2][64];   // ... its U byte
    alignas(64) std::uint8_t yuvV[2][64];   // ... its V byte
    alignas(64) std::uint8_t planes[2][64]; // R (bytes 0-31), G (32-63), B (64-95) -> 96 RGB bytes
    Tables() {
        for (int j = 0; j < 64; ++j) {
            for (int k = 0; k < 3; ++k) {
                const int b = 64 * k + j; // output byte
                const int p = b / 3, c = b % 3;
                gray[k][j] = static_cast<std::uint8_t>(p);
                bgrx[k][j] = static_cast<std::uint8_t>(4 * p + 2 - c - 64 * k);
                const int src = 3 * p + 2 - c;
                const int base = k == 0 ? 0 : (k == 1 ? 32 : 64);
                bgr[k][j] = static_cast<std::uint8_t>(src - base);
            }
            for (int f = 0; f < 2; ++f) {
                const bool yFirst = f == 1;
                const int i = j / 2; // word lane = pixel
                const int pair = 4 * (i / 2);
                yuvY[f][j] = static_cast<std::uint8_t>(yFirst ? 2 * i : 2 * i + 1);
                yuvU[f][j] = static_cast<std::uint8_t>(yFirst ? pair + 1 : pair);
                yuvV[f][j] = static_cast<std::uint8_t>(yFirst ? pair + 3 : pair + 2);
            }
            for (int k = 0; k < 2; ++k) {
                const int b = 64 * k + j;
                const int p = (b / 3) & 31, c = b % 3;
                planes[k][j] = static_cast<std::uint8_t>(32 * c + p);
            }
        }
    }
};

const Tables& T() {
    static const Tables tables;
    return tables;
}

TZ_AVX512 inline __m512i Load(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

TZ_AVX512 inline __mmask64 FirstBytes(int n) {
    return n >= 64 ? ~0ULL : (n <= 0 ? 0ULL : ((1ULL << n) - 1ULL));
}

// The three permutes that spread 64 grey bytes over 192 RGB bytes. Kept in registers: loading them inside the
// loops would be repeated on every block, since the stores might alias the tables.
struct GrayIndex {
    __m512i i0, i1, i2;
};

TZ_AVX512 inline GrayIndex LoadGrayIndex(const Tables& t) {
    return {Load(t.gray[0]), Load(t.gray[1]), Load(t.gray[2])};
}

// 64 grey bytes to 192 RGB bytes; `n` (1..64) of them valid.
TZ_AVX512 inline void ExpandGray(__m512i g, std::uint8_t* dst, int n, const GrayIndex& ix) {
    const __m512i r0 = _mm512_permutexvar_epi8(ix.i0, g);
    const __m512i r1 = _mm512_permutexvar_epi8(ix.i1, g);
    const __m512i r2 = _mm512_permutexvar_epi8(ix.i2, g);
    if (n == 64) {
        _mm512_storeu_si512(dst, r0);
        _mm512_storeu_si512(dst + 64, r1);
        _mm512_storeu_si512(dst + 128, r2);
    } else {
        _mm512_mask_storeu_epi8(dst, FirstBytes(3 * n), r0);
        _mm512_mask_storeu_epi8(dst + 64, FirstBytes(3 * n - 64), r1);
        _mm512_mask_storeu_epi8(dst + 128, FirstBytes(3 * n - 128), r2);
    }
}

TZ_AVX512 void GrayToRgb(const std::uint8_t* src, std::uint8_t* dst, int n) {
    const GrayIndex ix = LoadGrayIndex(T());
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        ExpandGray(Load(src + i), dst + 3 * i, 64, ix);
    }
    if (i < n) {
        const int r = n - i;
        ExpandGray(_mm512_maskz_loadu_epi8(FirstBytes(r), src + i), dst + 3 * i, r, ix);
    }
}

// 64 words (n of them valid) to 64 bytes min(255, word >> shift).
TZ_AVX512 inline __m512i WordsToBytes64(const std::uint8_t* src, int n, __m128i count) {
    const __m512i limit = _mm512_set1_epi16(255);
    __m512i a, b;
    if (n == 64) {
        a = Load(src);
        b = Load(src + 64);
    } else {
        a = _mm512_maskz_loadu_epi8(FirstBytes(2 * n), src);
        b = _mm512_maskz_loadu_epi8(FirstBytes(2 * n - 64), src + 64);
    }
    a = _mm512_min_epu16(_mm512_srl_epi16(a, count), limit);
    b = _mm512_min_epu16(_mm512_srl_epi16(b, count), limit);
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(a)), _mm512_cvtepi16_epi8(b), 1);
}

TZ_AVX512 void WordsToRgb(const std::uint8_t* src, std::uint8_t* dst, int n, int shift) {
    const GrayIndex ix = LoadGrayIndex(T());
    const __m128i count = _mm_cvtsi32_si128(shift);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        ExpandGray(WordsToBytes64(src + 2 * i, 64, count), dst + 3 * i, 64, ix);
    }
    if (i < n) {
        const int r = n - i;
        ExpandGray(WordsToBytes64(src + 2 * i, r, count), dst + 3 * i, r, ix);
    }
}

TZ_AVX512 void WordsToBytes(const std::uint8_t* src, std::uint8_t* dst, int n, int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm512_storeu_si512(dst + i, WordsToBytes64(src + 2 * i, 64, count));
    }
    if (i < n) {
        const int r = n - i;
        _mm512_mask_storeu_epi8(dst + i, FirstBytes(r), WordsToBytes64(src + 2 * i, r, count));
    }
}

TZ_AVX512 void BgrxToRgb(const std::uint8_t* src, std::uint8_t* dst, int n) {
    const Tables& t = T();
    const __m512i i0 = Load(t.bgrx[0]), i1 = Load(t.bgrx[1]), i2 = Load(t.bgrx[2]);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const std::uint8_t* s = src + 4 * i;
        const __m512i a = Load(s), b = Load(s + 64), c = Load(s + 128), d = Load(s + 192);
        std::uint8_t* o = dst + 3 * i;
        _mm512_storeu_si512(o, _mm512_permutex2var_epi8(a, i0, b));
        _mm512_storeu_si512(o + 64, _mm512_permutex2var_epi8(b, i1, c));
        _mm512_storeu_si512(o + 128, _mm512_permutex2var_epi8(c, i2, d));
    }
    if (i < n) {
        const int r = n - i, bytes = 4 * r;
        const std::uint8_t* s = src + 4 * i;
        const __m512i a = _mm512_maskz_loadu_epi8(FirstBytes(bytes), s);
        const __m512i b = _mm512_maskz_loadu_epi8(FirstBytes(bytes - 64), s + 64);
        const __m512i c = _mm512_maskz_loadu_epi8(FirstBytes(bytes - 128), s + 128);
        const __m512i d = _mm512_maskz_loadu_epi8(FirstBytes(bytes - 192), s + 192);
        std::uint8_t* o = dst + 3 * i;
        _mm512_mask_storeu_epi8(o, FirstBytes(3 * r), _mm512_permutex2var_epi8(a, i0, b));
        _mm512_mask_storeu_epi8(o + 64, FirstBytes(3 * r - 64), _mm512_permutex2var_epi8(b, i1, c));
        _mm512_mask_storeu_epi8(o + 128, FirstBytes(3 * r - 128), _mm512_permutex2var_epi8(c, i2, d));
    }
}

TZ_AVX512 void BgrToRgb(const std::uint8_t* src, std::uint8_t* dst, int n) {
    const Tables& t = T();
    const __m512i i0 = Load(t.bgr[0]), i1 = Load(t.bgr[1]), i2 = Load(t.bgr[2]);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const std::uint8_t* s = src + 3 * i;
        const __m512i a = Load(s), b = Load(s + 64), c = Load(s + 128);
        const __m512i m0 = Load(s + 32), m1 = Load(s + 96);
        std::uint8_t* o = dst + 3 * i;
        _mm512_storeu_si512(o, _mm512_permutex2var_epi8(a, i0, b));
        _mm512_storeu_si512(o + 64, _mm512_permutex2var_epi8(m0, i1, m1));
        _mm512_storeu_si512(o + 128, _mm512_permutex2var_epi8(b, i2, c));
    }
    for (; i < n; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
    }
}

// 16 pixel pairs (64 bytes) of 4:2:2 samples to 96 RGB bytes. The integer formulas give the floor of the exact
// real-valued formula; where the double-precision formula rounds differently (a handful of Y, U, V combinations,
// all with an integral real result) the R term is corrected in place and the affected G pixels are returned in the
// mask for an exact recomputation.
TZ_AVX512 inline __mmask32 Yuv422Block(__m512i in, std::uint8_t* dst, int nBytes, const __m512i idxY,
                                       const __m512i idxU, const __m512i idxV, const __m512i idxO0,
                                       const __m512i idxO1) {
    const __mmask64 lowBytes = 0x5555555555555555ULL;
    const __m512i Y = _mm512_maskz_permutexvar_epi8(lowBytes, idxY, in);
    const __m512i u = _mm512_sub_epi16(_mm512_maskz_permutexvar_epi8(lowBytes, idxU, in), _mm512_set1_epi16(128));
    const __m512i v = _mm512_sub_epi16(_mm512_maskz_permutexvar_epi8(lowBytes, idxV, in), _mm512_set1_epi16(128));

    // R = Y + floor(1.14 v) = Y + v + floor((7 v + 900) / 50) - 18.
    const __m512i qR = _mm512_srli_epi16(
        _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(v, _mm512_set1_epi16(7)), _mm512_set1_epi16(900)),
                           _mm512_set1_epi16(41944)),
        5);
    __m512i R = _mm512_add_epi16(_mm512_add_epi16(Y, v), _mm512_sub_epi16(qR, _mm512_set1_epi16(18)));
    // 1.14 * 50 and 1.14 * 100 lie just below 57 and 114: small Y end one lower.
    const __mmask32 rLow =
        (_mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(50)) & _mm512_cmplt_epi16_mask(Y, _mm512_set1_epi16(8))) |
        (_mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(100)) & _mm512_cmplt_epi16_mask(Y, _mm512_set1_epi16(15)));
    R = _mm512_mask_sub_epi16(R, rLow, R, _mm512_set1_epi16(1));

    // B = Y + floor(2.032 u) = Y + 2 u + floor((4 u + 625) / 125) - 5.
    const __m512i qB = _mm512_srli_epi16(
        _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_slli_epi16(u, 2), _mm512_set1_epi16(625)), _mm512_set1_epi16(33555)),
        6);
    const __m512i B =
        _mm512_add_epi16(_mm512_add_epi16(Y, _mm512_slli_epi16(u, 1)), _mm512_sub_epi16(qB, _mm512_set1_epi16(5)));

    // G = Y + floor((-394 u - 581 v) / 1000), the division in single precision (exact for these integers).
    const __m512i coef = _mm512_set1_epi32(
        static_cast<int>((0xFFFFu & static_cast<unsigned>(-581)) << 16 | (0xFFFFu & static_cast<unsigned>(-394))));
    const __m512i bias = _mm512_set1_epi32(125000);
    const __m512 thousand = _mm512_set1_ps(1000.0f);
    const __m512 qLo = _mm512_div_ps(
        _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(u, v), coef), bias)), thousand);
    const __m512 qHi = _mm512_div_ps(
        _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(u, v), coef), bias)), thousand);
    const __m512 fLo = _mm512_roundscale_ps(qLo, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 fHi = _mm512_roundscale_ps(qHi, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512i kG = _mm512_sub_epi16(_mm512_packs_epi32(_mm512_cvttps_epi32(fLo), _mm512_cvttps_epi32(fHi)),
                                        _mm512_set1_epi16(125));
    const __m512i G = _mm512_add_epi16(Y, kG);
    // An integral quotient with non-zero chroma: the double formula may end one lower.
    const __m512i exact = _mm512_packs_epi32(_mm512_movm_epi32(_mm512_cmp_ps_mask(qLo, fLo, _CMP_EQ_OQ)),
                                             _mm512_movm_epi32(_mm512_cmp_ps_mask(qHi, fHi, _CMP_EQ_OQ)));
    const __m512i chroma = _mm512_or_si512(u, v);
    const __mmask32 gCheck = _mm512_movepi16_mask(exact) & _mm512_test_epi16_mask(chroma, chroma);

    const __m512i zero = _mm512_setzero_si512();
    const __m256i r8 = _mm512_cvtusepi16_epi8(_mm512_max_epi16(R, zero));
    const __m256i g8 = _mm512_cvtusepi16_epi8(_mm512_max_epi16(G, zero));
    const __m256i b8 = _mm512_cvtusepi16_epi8(_mm512_max_epi16(B, zero));
    const __m512i rg = _mm512_inserti64x4(_mm512_castsi256_si512(r8), g8, 1);
    const __m512i bb = _mm512_castsi256_si512(b8);
    const __m512i o0 = _mm512_permutex2var_epi8(rg, idxO0, bb);
    const __m512i o1 = _mm512_permutex2var_epi8(rg, idxO1, bb);
    if (nBytes == 96) {
        _mm512_storeu_si512(dst, o0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), _mm512_castsi512_si256(o1));
    } else {
        _mm512_mask_storeu_epi8(dst, FirstBytes(nBytes), o0);
        _mm512_mask_storeu_epi8(dst + 64, FirstBytes(nBytes - 64), o1);
    }
    return gCheck;
}

TZ_AVX512 void Yuv422ToRgb(const std::uint8_t* src, std::uint8_t* dst, int pairs, bool yFirst) {
    const Tables& t = T();
    const int f = yFirst ? 1 : 0;
    const __m512i idxY = Load(t.yuvY[f]), idxU = Load(t.yuvU[f]), idxV = Load(t.yuvV[f]);
    const __m512i idxO0 = Load(t.planes[0]), idxO1 = Load(t.planes[1]);
    for (int p = 0; p < pairs; p += 16) {
        const int n = pairs - p < 16 ? pairs - p : 16;
        const std::uint8_t* s = src + 4 * p;
        std::uint8_t* d = dst + 6 * p;
        const __m512i in = n == 16 ? Load(s) : _mm512_maskz_loadu_epi8(FirstBytes(4 * n), s);
        __mmask32 check = Yuv422Block(in, d, 6 * n, idxY, idxU, idxV, idxO0, idxO1);
        check &= static_cast<__mmask32>(FirstBytes(2 * n));
        while (check) {
            const int i = __builtin_ctz(check);
            check &= check - 1;
            const std::uint8_t* pair = s + 4 * (i / 2);
            std::uint8_t rgb[6];
            Yuv422PairToRgb(pair, rgb, yFirst);
            d[3 * i + 1] = rgb[3 * (i & 1) + 1];
        }
    }
}

const RowKernels kAvx512 = {"avx512", GrayToRgb, WordsToRgb, WordsToBytes, BgrxToRgb, BgrToRgb, Yuv422ToRgb};

} // namespace

const RowKernels* Avx512Kernels() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) {
        T();
        return &kAvx512;
    }
    return nullptr;
}

#pragma GCC diagnostic pop

#else

const RowKernels* Avx512Kernels() {
    return nullptr;
}

#endif

} // namespace detail
} // namespace pixel
} // namespace tellurix

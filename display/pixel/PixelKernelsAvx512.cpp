// AVX-512 row kernels (F, BW, DQ, VBMI). Compiled for any x86-64 processor; used only after the processor
// reported the features. Everything here lives in an anonymous namespace so that no inline function compiled
// with these instructions can be picked by the linker for code running elsewhere.
#include "PixelKernels.h"

#include <cstddef>
#include <cstdint>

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
    alignas(64) std::uint8_t gray[3][64];   // grey byte of each output byte, within its 16-byte lane
    alignas(64) std::uint8_t bgrx[3][64];   // 4-byte BGRx -> RGB, two-source tables
    alignas(64) std::uint8_t bgr[32];       // 3-byte BGR -> RGB within 32 bytes (30 of them used)
    alignas(64) std::uint8_t yuvY[2][64];   // [yFirst] word lane i: the Y byte of pixel i
    alignas(64) std::uint8_t yuvU[2][64];   // ... its U byte
    alignas(64) std::uint8_t yuvV[2][64];   // ... its V byte
    alignas(64) std::uint8_t planes[2][64]; // R (bytes 0-31), G (32-63), B (64-95) -> 96 RGB bytes
    alignas(64) std::uint8_t yuv444[64];    // word lane i: byte 3 i (plus the sample offset)
    alignas(64) std::uint8_t yuv411[3][64]; // word lane i: its Y, U, V byte in 8 groups of 6 bytes
    alignas(64) std::uint8_t planar[3][64]; // word lane i: Y at i, U at 32 + i / 2, V at 48 + i / 2
    Tables() {
        for (int j = 0; j < 64; ++j) {
            for (int k = 0; k < 3; ++k) {
                const int b = 64 * k + j; // output byte
                const int p = b / 3, c = b % 3;
                // In-lane shuffle after the 16-byte source lanes were arranged as in ExpandGray.
                static const int srcLane[3][4] = {{0, 0, 0, 1}, {1, 1, 2, 2}, {2, 3, 3, 3}};
                gray[k][j] = static_cast<std::uint8_t>(p - 16 * srcLane[k][j / 16]);
                bgrx[k][j] = static_cast<std::uint8_t>(4 * p + 2 - c - 64 * k);
            }
            if (j < 32) {
                bgr[j] = static_cast<std::uint8_t>(j < 30 ? 3 * (j / 3) + 2 - j % 3 : j);
            }
            for (int f = 0; f < 2; ++f) {
                const bool yFirst = f == 1;
                const int i = j / 2; // word lane = pixel
                const int pair = 4 * (i / 2);
                yuvY[f][j] = static_cast<std::uint8_t>(yFirst ? 2 * i : 2 * i + 1);
                yuvU[f][j] = static_cast<std::uint8_t>(yFirst ? pair + 1 : pair);
                yuvV[f][j] = static_cast<std::uint8_t>(yFirst ? pair + 3 : pair + 2);
            }
            {
                const int i = j / 2;
                static const int yOffset[4] = {1, 2, 4, 5};
                yuv444[j] = static_cast<std::uint8_t>(3 * i);
                yuv411[0][j] = static_cast<std::uint8_t>(6 * (i / 4) + yOffset[i % 4]);
                yuv411[1][j] = static_cast<std::uint8_t>(6 * (i / 4));
                yuv411[2][j] = static_cast<std::uint8_t>(6 * (i / 4) + 3);
                planar[0][j] = static_cast<std::uint8_t>(i);
                planar[1][j] = static_cast<std::uint8_t>(32 + i / 2);
                planar[2][j] = static_cast<std::uint8_t>(48 + i / 2);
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

// Long runs start their block stores at a 64-byte boundary of the destination, so that no store straddles two
// cache lines.
constexpr int kLongRun = 1 << 18;

// Pixels to convert before dst + 3 * pixels is 64-byte aligned (43 * 3 = 1 modulo 64).
inline int AlignHead(const std::uint8_t* dst, int n) {
    const unsigned misalign =
        static_cast<unsigned>(0u - static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(dst))) & 63u;
    const int head = static_cast<int>((misalign * 43u) & 63u);
    return head < n ? head : n;
}

// Runs `run` on a short run whole, on a long one first up to the 64-byte boundary of the destination, then on the
// rest.
template <typename Run>
TZ_AVX512 inline void LongRun(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int n, Run run) {
    if (n < kLongRun) {
        run(src, dst, n);
        return;
    }
    const int head = AlignHead(dst, n);
    run(src, dst, head);
    run(src + static_cast<std::ptrdiff_t>(srcStep) * head, dst + 3 * static_cast<std::ptrdiff_t>(head), n - head);
}

// The three shuffles that spread 64 grey bytes over 192 RGB bytes. Kept in registers: loading them inside the
// loops would be repeated on every block, since the stores might alias the tables.
struct GrayIndex {
    __m512i i0, i1, i2;
};

TZ_AVX512 inline GrayIndex LoadGrayIndex(const Tables& t) {
    return {Load(t.gray[0]), Load(t.gray[1]), Load(t.gray[2])};
}

// 64 grey bytes to 192 RGB bytes; `n` (1..64) of them valid.
TZ_AVX512 inline void ExpandGray(__m512i g, std::uint8_t* dst, int n, const GrayIndex& ix) {
    // Output lane L of block k draws from one 16-byte source lane: first arrange the lanes, then shuffle within
    // them (cheaper than a full byte permute of the same register three times).
    const __m512i r0 = _mm512_shuffle_epi8(_mm512_shuffle_i64x2(g, g, _MM_SHUFFLE(1, 0, 0, 0)), ix.i0);
    const __m512i r1 = _mm512_shuffle_epi8(_mm512_shuffle_i64x2(g, g, _MM_SHUFFLE(2, 2, 1, 1)), ix.i1);
    const __m512i r2 = _mm512_shuffle_epi8(_mm512_shuffle_i64x2(g, g, _MM_SHUFFLE(3, 3, 3, 2)), ix.i2);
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

TZ_AVX512 void GrayToRgbRun(const std::uint8_t* src, std::uint8_t* dst, int n) {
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

TZ_AVX512 void GrayToRgb(const std::uint8_t* src, std::uint8_t* dst, int n) {
    LongRun(src, 1, dst, n, [](const std::uint8_t* s, std::uint8_t* d, int k) { GrayToRgbRun(s, d, k); });
}

TZ_AVX512 void WordsToRgbRun(const std::uint8_t* src, std::uint8_t* dst, int n, int shift) {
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

TZ_AVX512 void WordsToRgb(const std::uint8_t* src, std::uint8_t* dst, int n, int shift) {
    LongRun(src, 2, dst, n, [shift](const std::uint8_t* s, std::uint8_t* d, int k) { WordsToRgbRun(s, d, k, shift); });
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

// 10 pixels per step: a byte permute of 32 loaded bytes, of which the first 30 are needed; the 2 bytes more that
// each store writes are rewritten by the next step. (Measured faster than whole-register two-source permutes.)
TZ_AVX512 void BgrToRgb(const std::uint8_t* src, std::uint8_t* dst, int n) {
    const __m256i ix = _mm256_load_si256(reinterpret_cast<const __m256i*>(T().bgr));
    const std::ptrdiff_t bytes = 3 * static_cast<std::ptrdiff_t>(n);
    std::ptrdiff_t o = 0;
    for (; o + 32 <= bytes; o += 30) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                            _mm256_permutexvar_epi8(ix, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + o))));
    }
    for (std::ptrdiff_t i = o / 3; i < n; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
    }
}

// 32 pixels from their Y, U, V samples (one per 16-bit lane) to 96 RGB bytes (nBytes of them stored). The integer
// formulas give the floor of the real-valued formula; where the double-precision formula rounds differently (a
// handful of Y, U, V combinations, all with an integral real result) R is corrected in place and the G of the
// affected pixels is recomputed exactly afterwards.
TZ_AVX512 inline void YuvCore(const __m512i Y, const __m512i U, const __m512i V, std::uint8_t* dst, int nBytes,
                              const __m512i idxO0, const __m512i idxO1) {
    const __m512i u = _mm512_sub_epi16(U, _mm512_set1_epi16(128));
    const __m512i v = _mm512_sub_epi16(V, _mm512_set1_epi16(128));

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
    const __m512i integral = _mm512_packs_epi32(_mm512_movm_epi32(_mm512_cmp_ps_mask(qLo, fLo, _CMP_EQ_OQ)),
                                                _mm512_movm_epi32(_mm512_cmp_ps_mask(qHi, fHi, _CMP_EQ_OQ)));
    const __m512i chroma = _mm512_or_si512(u, v);
    __mmask32 gCheck = _mm512_movepi16_mask(integral) & _mm512_test_epi16_mask(chroma, chroma);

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
    gCheck &= static_cast<__mmask32>(FirstBytes(nBytes / 3));
    if (gCheck) {
        alignas(64) std::int16_t ys[32], us[32], vs[32];
        _mm512_store_si512(ys, Y);
        _mm512_store_si512(us, U);
        _mm512_store_si512(vs, V);
        while (gCheck) {
            const int i = __builtin_ctz(gCheck);
            gCheck &= gCheck - 1;
            std::uint8_t rgb[3];
            YuvPixelToRgb(ys[i], us[i], vs[i], rgb);
            dst[3 * i + 1] = rgb[1];
        }
    }
}

struct OutIndex {
    __m512i o0, o1;
};

TZ_AVX512 inline OutIndex LoadOutIndex(const Tables& t) {
    return {Load(t.planes[0]), Load(t.planes[1])};
}

constexpr __mmask64 kLowBytes = 0x5555555555555555ULL;

TZ_AVX512 void Yuv422ToRgb(const std::uint8_t* src, std::uint8_t* dst, int pairs, bool yFirst) {
    const Tables& t = T();
    const int f = yFirst ? 1 : 0;
    const __m512i idxY = Load(t.yuvY[f]), idxU = Load(t.yuvU[f]), idxV = Load(t.yuvV[f]);
    const OutIndex out = LoadOutIndex(t);
    for (int p = 0; p < pairs; p += 16) {
        const int n = pairs - p < 16 ? pairs - p : 16;
        const std::uint8_t* s = src + 4 * p;
        const __m512i in = n == 16 ? Load(s) : _mm512_maskz_loadu_epi8(FirstBytes(4 * n), s);
        YuvCore(_mm512_maskz_permutexvar_epi8(kLowBytes, idxY, in), _mm512_maskz_permutexvar_epi8(kLowBytes, idxU, in),
                _mm512_maskz_permutexvar_epi8(kLowBytes, idxV, in), dst + 6 * p, 6 * n, out.o0, out.o1);
    }
}

TZ_AVX512 void Yuv444ToRgb(const std::uint8_t* src, std::uint8_t* dst, int n, int oY, int oU, int oV) {
    const Tables& t = T();
    const OutIndex out = LoadOutIndex(t);
    // Word lane i takes byte 3 i + offset of the 96 bytes of 32 pixels.
    const __m512i base = Load(t.yuv444);
    const __m512i idxY = _mm512_add_epi8(base, _mm512_set1_epi8(static_cast<char>(oY)));
    const __m512i idxU = _mm512_add_epi8(base, _mm512_set1_epi8(static_cast<char>(oU)));
    const __m512i idxV = _mm512_add_epi8(base, _mm512_set1_epi8(static_cast<char>(oV)));
    for (int i = 0; i < n; i += 32) {
        const int k = n - i < 32 ? n - i : 32;
        const std::uint8_t* s = src + 3 * i;
        __m512i a, b;
        if (k == 32) {
            a = Load(s);
            b = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64)));
        } else {
            a = _mm512_maskz_loadu_epi8(FirstBytes(3 * k), s);
            b = _mm512_maskz_loadu_epi8(FirstBytes(3 * k - 64), s + 64);
        }
        YuvCore(_mm512_maskz_permutex2var_epi8(kLowBytes, a, idxY, b),
                _mm512_maskz_permutex2var_epi8(kLowBytes, a, idxU, b),
                _mm512_maskz_permutex2var_epi8(kLowBytes, a, idxV, b), dst + 3 * i, 3 * k, out.o0, out.o1);
    }
}

TZ_AVX512 void Yuv411ToRgb(const std::uint8_t* src, std::uint8_t* dst, int groups) {
    const Tables& t = T();
    const OutIndex out = LoadOutIndex(t);
    const __m512i idxY = Load(t.yuv411[0]), idxU = Load(t.yuv411[1]), idxV = Load(t.yuv411[2]);
    for (int g = 0; g < groups; g += 8) {
        const int k = groups - g < 8 ? groups - g : 8;
        const __m512i in = _mm512_maskz_loadu_epi8(FirstBytes(6 * k), src + 6 * g);
        YuvCore(_mm512_maskz_permutexvar_epi8(kLowBytes, idxY, in), _mm512_maskz_permutexvar_epi8(kLowBytes, idxU, in),
                _mm512_maskz_permutexvar_epi8(kLowBytes, idxV, in), dst + 12 * g, 12 * k, out.o0, out.o1);
    }
}

TZ_AVX512 void YuvPlanarToRgb(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
                              int pairs) {
    const Tables& t = T();
    const OutIndex out = LoadOutIndex(t);
    const __m512i idxY = Load(t.planar[0]), idxU = Load(t.planar[1]), idxV = Load(t.planar[2]);
    for (int p = 0; p < pairs; p += 16) {
        const int k = pairs - p < 16 ? pairs - p : 16;
        const __mmask32 ym = static_cast<__mmask32>(FirstBytes(2 * k));
        const __mmask16 cm = static_cast<__mmask16>(FirstBytes(k));
        // Bytes 0-31 Y, 32-47 U, 48-63 V.
        const __m512i in =
            _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_maskz_loadu_epi8(ym, y + 2 * p)),
                               _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_maskz_loadu_epi8(cm, u + p)),
                                                       _mm_maskz_loadu_epi8(cm, v + p), 1),
                               1);
        YuvCore(_mm512_maskz_permutexvar_epi8(kLowBytes, idxY, in), _mm512_maskz_permutexvar_epi8(kLowBytes, idxU, in),
                _mm512_maskz_permutexvar_epi8(kLowBytes, idxV, in), dst + 6 * p, 6 * k, out.o0, out.o1);
    }
}

const RowKernels kAvx512 = {"avx512", GrayToRgb,   WordsToRgb,  WordsToBytes, BgrxToRgb,
                            BgrToRgb, Yuv422ToRgb, Yuv444ToRgb, Yuv411ToRgb,  YuvPlanarToRgb};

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

// AVX2 kernels (this file is compiled with -mavx2; its functions run only after a CPU check).
#include "demosaic_simd.h"

#include "tzdm_imaging/pixel_format.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

namespace tzdm::imaging::detail {
namespace {

// Built at compile time: nothing in this file may run before the CPU check.
struct InterleaveMasks {
    // For output chunk k (bytes 16k .. 16k + 15 of 48) and channel ch, byte j names the source
    // byte of ch that lands there, or is 0x80, which makes pshufb write zero. Example: k = 1, j =
    // 0 is output byte 16; 16 % 3 == 1, so channel 1 supplies its byte 16 / 3 = 5, the second
    // channel of pixel 5.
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
    // Each output byte is selected in exactly one channel's mask and zeroed in the other two, so
    // ORing the three shuffles yields the interleaved chunk; the loop writes bytes 0-15, 16-31 and
    // 32-47 in turn.
    for (int k = 0; k < 3; ++k) {
        const __m128i a = _mm_shuffle_epi8(c0, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m3[k][0])));
        const __m128i b = _mm_shuffle_epi8(c1, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m3[k][1])));
        const __m128i c = _mm_shuffle_epi8(c2, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m3[k][2])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_or_si128(_mm_or_si128(a, b), c));
    }
}

/// 16 pixels B, G, R to 64 bytes B, G, R, 0.
inline void interleave4(__m128i b, __m128i g, __m128i r, std::uint8_t* out) {
    // The byte unpacks pair B with G and R with a zero byte; the word unpacks then join each (B,
    // G) word with its (R, 0) word, so the four stores hold pixels 0-3, 4-7, 8-11 and 12-15.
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

// Each 16-bit element of a row load holds column 2i in its low byte and column 2i + 1 in its high
// byte, so one pass yields 16 even and 16 odd sites. a, b and c are the rows above, at and below
// the output row. Loads at b - 2 and at a, b or c + 2 move one element to reach the left or right
// neighbour column, so bytes from two before to 33 past each pointer are read.
template <bool GreenFirst>
inline void block32(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, __m256i* xOut, __m256i* gOut,
                    __m256i* yOut) {
    // lo keeps the low (even) byte and the high bytes come from a logical shift by 8, so every
    // sample is a zero-extended word and a sum of four (at most 4 * 255 + 2) cannot overflow.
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
        // avg_epu16 rounds halves up, (p + q + 1) >> 1. For element i, bOp's high byte is column
        // 2i - 1 and bO is column 2i + 1, the left and right neighbours of the green site 2i.
        xe = _mm256_avg_epu16(bOp, bO);
        ye = _mm256_avg_epu16(aE, cE);
        xo = bO;
        // The odd site is X; its green is the rounded mean of the four edge neighbours (left and
        // right in b, above and below in a and c). Example: 10, 12, 20, 22 gives (64 + 2) >> 2 =
        // 16.
        go = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(bE, bEn), _mm256_add_epi16(aO, cO)), two), 2);
        // Y at an X site is the rounded mean of its four diagonal neighbours, columns 2i and 2i +
        // 2 of rows a and c.
        yo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(aE, aEn), _mm256_add_epi16(cE, cEn)), two), 2);
    } else {
        // Even sites the row colour X, odd sites green.
        const __m256i bOp = _mm256_srli_epi16(load(b - 2), 8);
        const __m256i bEn = _mm256_and_si256(load(b + 2), lo);
        // Mirrors the green-first case: the even site is X, so its diagonals are columns 2i - 1
        // and 2i + 1 of rows a and c, reached through the load one element back.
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

// Demosaics one row 32 pixels at a time: block32 gives X (the row's own non-green colour), G and
// Y, and xIsRed decides which of X and Y is red. The last block still computes 32 pixels, reading
// source past w, but only w - x of them reach dst.
template <bool GreenFirst>
void rowImpl(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int w, bool xIsRed, int format,
             std::uint8_t* dst) {
    const int bpp = format == static_cast<int>(PixelFormat::RGBx888Packed) ? 4 : 3;
    const bool rgbOrder = format == static_cast<int>(PixelFormat::BGR888Packed); // memory R, G, B
    // tail holds one block at the widest layout, 32 pixels of 4 bytes.
    alignas(32) std::uint8_t tail[32 * 4];
    for (int x = 0; x < w; x += 32) {
        __m256i X, G, Y;
        block32<GreenFirst>(a + x, b + x, c + x, &X, &G, &Y);
        const __m256i R = xIsRed ? X : Y;
        const __m256i Bl = xIsRed ? Y : X;
        // Example: w = 40 gives a full block at x = 0 and a partial one at x = 32, whose 8 pixels
        // (24 bytes at three bytes per pixel) are copied from tail.
        const bool full = x + 32 <= w;
        std::uint8_t* out = full ? dst + static_cast<std::ptrdiff_t>(bpp) * x : tail;
        for (int half = 0; half < 2; ++half) {
            // Each 128-bit half of the vectors holds 16 consecutive pixels, so half 1 writes 16 *
            // bpp bytes further on.
            const __m128i r = half ? _mm256_extracti128_si256(R, 1) : _mm256_castsi256_si128(R);
            const __m128i g = half ? _mm256_extracti128_si256(G, 1) : _mm256_castsi256_si128(G);
            const __m128i bl = half ? _mm256_extracti128_si256(Bl, 1) : _mm256_castsi256_si128(Bl);
            std::uint8_t* o = out + 16 * bpp * half;
            // Four-byte output is always B, G, R, 0; three-byte output is R, G, B only for
            // BGR888Packed and B, G, R otherwise.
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

// c0 and c1 are the colours of the row's even and odd columns. When the even column is green X is
// the odd column's colour, so xIsRed tests c1; otherwise X is c0. Y is whichever of red and blue X
// is not.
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

/// Bytes `k0` and `k1` of each of the four `bpp`-byte pixels at the start of a 128-bit lane, as the two words of a
/// 32-bit slot (k1 < 0: a zero word).
inline __m256i pairMask(int bpp, int k0, int k1) {
    alignas(16) std::uint8_t m[16];
    for (int p = 0; p < 4; ++p) {
        // Example: bpp = 3, k0 = 0, k1 = 1, p = 2: slot bytes 8 and 10 take source bytes 6 and 7
        // and bytes 9 and 11 are zeroed, giving two zero-extended words.
        m[4 * p] = static_cast<std::uint8_t>(bpp * p + k0);
        m[4 * p + 2] = k1 < 0 ? 0x80 : static_cast<std::uint8_t>(bpp * p + k1);
        m[4 * p + 1] = m[4 * p + 3] = 0x80;
    }
    // pshufb works within each 128-bit lane, so the same 16-byte pattern is broadcast to both
    // lanes, each holding its own four pixels.
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}

/// SmallOffset: every offset fits a signed word and rides in the blue madd as (B, 1) x (c2, o); otherwise it is added.
template <int Bpp, bool SmallOffset>
void colorTwist8Impl(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch, int w, int h, int ro,
                     int go, int bo, const std::int16_t c[3][3], const std::int32_t o[3]) {
    // Per output channel: madd of (R, G) with (c0, c1) plus madd of (B, 0 or 1) with (c2, 0 or o), plus the offset.
    __m256i krg[3], kb[3], ko[3];
    // Puts lo in the low word and hi in the high word of every 32-bit element, matching
    // madd_epi16, which returns p.lo * k.lo + p.hi * k.hi for each element.
    auto pair = [](std::int32_t lo, std::int32_t hi) {
        return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(lo) |
                                                  (static_cast<std::uint32_t>(static_cast<std::uint16_t>(hi)) << 16)));
    };
    for (int i = 0; i < 3; ++i) {
        krg[i] = pair(c[i][0], c[i][1]);
        // With SmallOffset the high word of b1 is 1 (from oneHigh), so this madd yields B * c2 + o
        // and no separate add is needed; otherwise that word is 0 and the offset comes from ko.
        kb[i] = pair(c[i][2], SmallOffset ? o[i] : 0);
        ko[i] = _mm256_set1_epi32(o[i]);
    }
    const __m256i oneHigh = _mm256_set1_epi32(SmallOffset ? 0x10000 : 0);
    // mrg gives (R, G) word pairs and mb gives (B, 0); both zero-extend the bytes, so the signed
    // madd sees 0 .. 255 as positive values.
    const __m256i mrg = pairMask(Bpp, ro, go), mb = pairMask(Bpp, bo, -1);
    // After the packs each lane holds R0-3, G0-3, B0-3, B0-3 (bytes); this puts them in pixel order.
    alignas(16) std::uint8_t order[16];
    for (int i = 0; i < 16; ++i) {
        order[i] = 0x80;
    }
    for (int p = 0; p < 4; ++p) {
        // Example: Bpp = 3, ro = 2, go = 1, bo = 0: pixel 1's output bytes 5, 4 and 3 take packed
        // bytes 1, 5 and 9. Bytes no channel claims stay 0x80 and come out zero.
        order[Bpp * p + ro] = static_cast<std::uint8_t>(p);
        order[Bpp * p + go] = static_cast<std::uint8_t>(4 + p);
        order[Bpp * p + bo] = static_cast<std::uint8_t>(8 + p);
    }
    const __m256i orderMask = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(order)));
    // Selects byte 3 of each 32-bit pixel, which the four-byte store ORs back into the results.
    const __m256i fourthByte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Eight pixels: each lane takes four of them (16 bytes from the pixel on; three-byte pixels use 12 of them).
    // Writes the eight results and, for three-byte pixels, the 4 source bytes that followed them: a step in place may
    // rewrite only what it has read.
    auto step = [&](const std::uint8_t* p, std::uint8_t* q) {
        // _mm256_loadu2_m128i takes the high address first: the low lane reads pixels 0-3 from p,
        // the high lane pixels 4-7 from p + 4 * Bpp.
        const __m256i in =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 4 * Bpp), reinterpret_cast<const __m128i*>(p));
        const __m256i rg = _mm256_shuffle_epi8(in, mrg);
        const __m256i b1 = _mm256_or_si256(_mm256_shuffle_epi8(in, mb), oneHigh);
        __m256i v[3];
        for (int i = 0; i < 3; ++i) {
            // |sum| < 3 * 2^15 * 255 + 2^30 < 2^31; the shift keeps the sign, the packs saturate to 0 .. 255.
            __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rg, krg[i]), _mm256_madd_epi16(b1, kb[i]));
            if constexpr (!SmallOffset) {
                sum = _mm256_add_epi32(sum, ko[i]);
            }
            // The arithmetic shift divides by 4096 rounding down, so a coefficient of 4096 passes
            // a channel through and offsets share the scale. Example: R = 100, coefficients (4096,
            // 0, 0), o = 2048 gives (409600 + 2048) >> 12 = 100.
            v[i] = _mm256_srai_epi32(sum, 12);
        }
        // packs_epi32 works per lane, so each lane keeps its own four pixels: R0-3 and G0-3 as
        // words here, B0-3 twice in bbw.
        const __m256i rgw = _mm256_packs_epi32(v[0], v[1]);
        const __m256i bbw = _mm256_packs_epi32(v[2], v[2]);
        // packus_epi16 saturates the words to 0 .. 255, then orderMask moves each byte to its
        // place within the pixel.
        const __m256i px = _mm256_shuffle_epi8(_mm256_packus_epi16(rgw, bbw), orderMask);
        if constexpr (Bpp == 4) {
            // Keep the unused fourth byte.
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(q + 16), reinterpret_cast<__m128i*>(q),
                                 _mm256_or_si256(px, _mm256_and_si256(in, fourthByte)));
        } else {
            // Lane 0: results 0-11 then 4 bytes the high lane's store covers; lane 1: results 12-23, then source
            // bytes 24-27 unchanged.
            const __m256i out = _mm256_blend_epi32(px, in, 0x88);
            // The second store must follow the first: it covers bytes 12-27 and replaces the
            // source bytes that lane 0 wrote at 12-15 with results 12-15.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(out));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 12), _mm256_extracti128_si256(out, 1));
        }
    };
    // Steps read and write 4 * Bpp + 16 bytes from the first pixel; the last pixels of a row go through a buffer.
    const int span = 4 * Bpp + 16;
    // Example: Bpp = 3, w = 20: (60 - 28) / 3 = 10, and a step at x = 10 touches bytes 30 .. 57 of
    // the 60.
    const int end = Bpp * w >= span ? (Bpp * w - span) / Bpp : -1; // last x whose bytes lie within the row
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(srcPitch) * y;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(dstPitch) * y;
        int x = 0;
        // Paired steps run only while both x and x + 8 are at most end. With end = 10 one pair
        // covers pixels 0-15, the single-step loop finds 16 > 10, and the last 4 pixels go through
        // tmp.
        for (; x + 8 <= end; x += 16) {
            // When src and dst differ, the 4 source bytes a three-byte step copies past its
            // results land on pixel x + 8, which a later step or the tail rewrites.
            step(s + Bpp * x, d + Bpp * x);
            step(s + Bpp * (x + 8), d + Bpp * (x + 8));
        }
        for (; x <= end; x += 8) {
            step(s + Bpp * x, d + Bpp * x);
        }
        while (x < w) {
            const int n = w - x < 8 ? w - x : 8;
            // tmp is zeroed so bytes past the n copied pixels are defined; step reads at most 32
            // of its 64 bytes, and only Bpp * n result bytes are copied out.
            alignas(32) std::uint8_t tmp[64] = {};
            std::memcpy(tmp, s + Bpp * x, static_cast<std::size_t>(Bpp) * n);
            step(tmp, tmp);
            std::memcpy(d + Bpp * x, tmp, static_cast<std::size_t>(Bpp) * n);
            x += n;
        }
    }
}

} // namespace

void colorTwist8Avx2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch, int w, int h, int bpp,
                     int ro, int go, int bo, const std::int16_t c[3][3], const std::int32_t o[3]) {
    // Offsets that fit a signed 16-bit word can ride in the blue madd; any offset outside -32768
    // .. 32767 selects the path that adds them as 32-bit values.
    bool small = true;
    for (int i = 0; i < 3; ++i) {
        small = small && o[i] >= -32768 && o[i] <= 32767;
    }
    // Any bpp other than 4 takes the three-byte path.
    if (bpp == 4) {
        if (small) {
            colorTwist8Impl<4, true>(src, srcPitch, dst, dstPitch, w, h, ro, go, bo, c, o);
        } else {
            colorTwist8Impl<4, false>(src, srcPitch, dst, dstPitch, w, h, ro, go, bo, c, o);
        }
    } else if (small) {
        colorTwist8Impl<3, true>(src, srcPitch, dst, dstPitch, w, h, ro, go, bo, c, o);
    } else {
        colorTwist8Impl<3, false>(src, srcPitch, dst, dstPitch, w, h, ro, go, bo, c, o);
    }
}

} // namespace tzdm::imaging::detail

namespace tzdm::imaging::detail {
namespace {

struct WordInterleaveMasks {
    // Output byte n belongs to word n / 2, whose channel is that word's index mod 3; it takes byte
    // n % 2 of that channel's word for pixel wi / 3. Example: n = 14 is word 7, channel 1, pixel
    // 2, so it takes byte 4, the low byte of pixel 2's word.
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
    // Eight pixels of three 2-byte words fill 48 bytes; as in interleave3, each output byte comes
    // from exactly one channel.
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

// Rounded mean (a + b + 1) >> 1 on 32-bit lanes.
inline __m256i avg32(__m256i a, __m256i b) {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_set1_epi32(1)), 1);
}

// Rounded mean of four computed in 32 bits, so four samples up to 65535 add without overflow.
// Example: 1, 2, 3, 4 gives (10 + 2) >> 2 = 3.
inline __m256i mean4(__m256i a, __m256i b, __m256i c, __m256i d) {
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(c, d)), _mm256_set1_epi32(2)), 2);
}

/// 16 pixels (8 pairs in 32-bit lanes) of X (row colour), G and Y as pixel-ordered words.
template <bool GreenFirst>
inline void block16(const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c, __m256i* xOut,
                    __m256i* gOut, __m256i* yOut) {
    // Each 32-bit element holds an even column (low word) and the next odd column (high word), 16
    // samples per load; b - 2 and b + 2 are one element away, so reads run from two samples before
    // to 17 after each pointer.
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

// A positive shift moves words right, a negative one left, by a count held in a register; both are
// logical, and a left shift drops bits above bit 15.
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
    // Byte formats give 4 bytes for RGBx888Packed and 3 otherwise; any other format gets 6, three
    // 16-bit words.
    const int bpp = format == static_cast<int>(PixelFormat::RGBx888Packed) ? 4 : out8 ? 3 : 6;
    const bool rgbOrder = format == static_cast<int>(PixelFormat::BGR888Packed);
    // tail holds one 16-pixel block at the widest layout, 6 bytes each.
    alignas(32) std::uint8_t tail[16 * 6];
    for (int x = 0; x < w; x += 16) {
        __m256i X, G, Y;
        block16<GreenFirst>(a + x, b + x, c + x, &X, &G, &Y);
        // The shift is applied to X, Y and G before any packing.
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
            // Same byte layouts as rowImpl, but one call covers all 16 pixels of the block.
            if (bpp == 4) {
                interleave4(bl, g, r, out);
            } else if (rgbOrder) {
                interleave3(r, g, bl, out);
            } else {
                interleave3(bl, g, r, out);
            }
        } else {
            // Word output is always B, G, R; each half holds 8 pixels, written as 48 bytes.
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

// Same c0 / c1 dispatch as bilinearRow8Simd, with the shift passed through to row16Impl.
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

// Edge-aware conversion on column planes: each source row is split into its even and its odd columns, so every vector
// lane works on sites of one colour and no lane computes a value that is thrown away.
namespace tzdm::imaging::detail {
namespace {

inline __m256i loadi(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void storei(std::int16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

/// Masks that interleave three byte channels whose lanes hold columns split by parity (even columns 0-7 in bytes 0-7,
/// odd columns in bytes 8-15 of each lane) into 48 bytes of 16 pixels per lane.
struct PlaneInterleaveMasks {
    // Pixel p of a lane sits at byte p / 2 when even and 8 + p / 2 when odd. Example: pixel 5 is
    // at byte 10, pixel 4 at byte 2.
    alignas(16) std::uint8_t m3[3][3][16]; // [output chunk][channel][byte]
    alignas(16) std::uint8_t pixelOrder[16];
    constexpr PlaneInterleaveMasks() : m3{}, pixelOrder{} {
        for (int k = 0; k < 3; ++k) {
            for (int ch = 0; ch < 3; ++ch) {
                for (int j = 0; j < 16; ++j) {
                    const int n = 16 * k + j;
                    const int p = n / 3;
                    // As in InterleaveMasks, output byte n is channel n % 3 of pixel n / 3, but
                    // the pixel is read from its parity-split position.
                    m3[k][ch][j] = (n % 3 == ch) ? static_cast<std::uint8_t>((p & 1) ? 8 + p / 2 : p / 2) : 0x80;
                }
            }
        }
        for (int p = 0; p < 16; ++p) {
            // pixelOrder undoes the split: result byte p takes pixel p.
            pixelOrder[p] = static_cast<std::uint8_t>((p & 1) ? 8 + p / 2 : p / 2);
        }
    }
};
constexpr PlaneInterleaveMasks kPlaneMasks{};

// Broadcasts a 16-byte pattern to both lanes, since pshufb shuffles within each lane.
inline __m256i mask256(const std::uint8_t* m) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}

/// 32 pixels of three byte channels (memory order), each packed from its even and odd columns, to 96 bytes.
inline void interleavePlanes3(__m256i c0, __m256i c1, __m256i c2, std::uint8_t* out) {
    __m256i t[3];
    for (int k = 0; k < 3; ++k) {
        // Lane 0 of t[k] is chunk k of pixels 0-15, lane 1 chunk k of pixels 16-31.
        t[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c0, mask256(kPlaneMasks.m3[k][0])),
                                               _mm256_shuffle_epi8(c1, mask256(kPlaneMasks.m3[k][1]))),
                               _mm256_shuffle_epi8(c2, mask256(kPlaneMasks.m3[k][2])));
    }
    // Each nibble of the immediate picks a lane (0 and 1 from the first source, 2 and 3 from the
    // second): bytes 0-31 get chunks 0 and 1 of pixels 0-15, bytes 32-63 chunk 2 of pixels 0-15
    // and chunk 0 of 16-31, bytes 64-95 chunks 1 and 2 of 16-31.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(t[0], t[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(t[2], t[0], 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(t[1], t[2], 0x31));
}

/// 32 pixels B, G, R (packed from column planes) to 128 bytes B, G, R, 0.
inline void interleavePlanes4(__m256i b, __m256i g, __m256i r, std::uint8_t* out) {
    // Restores pixel order so the per-lane unpacks see pixels 0-15 in lane 0 and 16-31 in lane 1.
    const __m256i order = mask256(kPlaneMasks.pixelOrder);
    b = _mm256_shuffle_epi8(b, order);
    g = _mm256_shuffle_epi8(g, order);
    r = _mm256_shuffle_epi8(r, order);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
    const __m256i r0 = _mm256_unpacklo_epi8(r, zero), r1 = _mm256_unpackhi_epi8(r, zero);
    // q0 holds pixels 0-3 (low lane) and 16-19 (high lane), q1 4-7 and 20-23, q2 8-11 and 24-27,
    // q3 12-15 and 28-31; the permutes put pixels 0-15 in the first 64 bytes and 16-31 in the
    // rest.
    const __m256i q0 = _mm256_unpacklo_epi16(bg0, r0), q1 = _mm256_unpackhi_epi16(bg0, r0);
    const __m256i q2 = _mm256_unpacklo_epi16(bg1, r1), q3 = _mm256_unpackhi_epi16(bg1, r1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 96), _mm256_permute2x128_si256(q2, q3, 0x31));
}

/// 32 pixels of three word channels (memory order), each given as even and odd columns, to 192 bytes.
inline void interleavePlanesWords(const __m256i even[3], const __m256i odd[3], std::uint8_t* out) {
    __m256i lo[3], hi[3];
    // even[c] holds pixels 0, 2, ..., 14 in lane 0 and 16, ..., 30 in lane 1; odd[c] holds the
    // pixels after them.
    for (int c = 0; c < 3; ++c) {
        lo[c] = _mm256_unpacklo_epi16(even[c], odd[c]); // pixels 0-7 | 16-23
        hi[c] = _mm256_unpackhi_epi16(even[c], odd[c]); // pixels 8-15 | 24-31
    }
    // Groups of 8 pixels: 0-7 and 8-15 in the low lanes, 16-23 and 24-31 in the high ones.
    for (int gi = 0; gi < 4; ++gi) {
        const __m256i* v = (gi & 1) ? hi : lo;
        const bool upper = gi >= 2;
        auto half = [upper](__m256i x) { return upper ? _mm256_extracti128_si256(x, 1) : _mm256_castsi256_si128(x); };
        interleave3w(half(v[0]), half(v[1]), half(v[2]), out + 48 * gi);
    }
}

/// Destination layouts of the vector edge-aware path.
enum class OutKind { Bgr8, Rgb8, Bgrx8, Words };

// Builds one output row from column planes indexed by column pair j (columns 2j and 2j + 1): gs
// and ns are the row's green and non-green samples, gn green already interpolated at its non-green
// sites, dnb the row's biased colour differences and dna, dnc the other rows'. Shift carries only
// the sign of shift; the amount comes from the runtime value.
template <bool GreenEven, bool XIsRed, OutKind K, int Shift>
void edgeAwareRowImpl(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* gn, const std::int16_t* dna,
                      const std::int16_t* dnb, const std::int16_t* dnc, int w, int white, int shift,
                      std::uint8_t* dst) {
    constexpr int bpp = K == OutKind::Bgrx8 ? 4 : K == OutKind::Words ? 6 : 3;
    // Index offsets: the row's colour differences left of a green site, the other rows' left of an X site.
    constexpr int kl = GreenEven ? -1 : 0;
    constexpr int ka = GreenEven ? 0 : -1;
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i bias = _mm256_set1_epi16(static_cast<std::int16_t>(0x8000));
    const __m256i zero = _mm256_setzero_si256(), wv = _mm256_set1_epi16(static_cast<std::int16_t>(white));
    // sr and sl hold the two possible counts; only the one matching Shift is used.
    const __m128i sr = _mm_cvtsi32_si128(shift > 0 ? shift : 0);
    const __m128i sl = _mm_cvtsi32_si128(shift < 0 ? -shift : 0);
    auto finish = [&](__m256i v, bool clampIt) {
        if constexpr (K == OutKind::Words) {
            if (clampIt) {
                // Words have no saturating store, so values built from colour differences are
                // clamped to 0 .. white here; samples passed with clampIt false are not clamped.
                v = _mm256_min_epi16(_mm256_max_epi16(v, zero), wv);
            }
            if constexpr (Shift > 0) {
                v = _mm256_srl_epi16(v, sr);
            } else if constexpr (Shift < 0) {
                v = _mm256_sll_epi16(v, sl);
            }
        } else {
            // Bytes: white >> shift is 255, so the saturating pack that follows clamps (an arithmetic shift keeps
            // negative values negative).
            static_assert(Shift >= 0, "8-bit destinations come from sources of at least 8 bits");
            (void)clampIt;
            if constexpr (Shift > 0) {
                v = _mm256_sra_epi16(v, sr);
            }
        }
        return v;
    };
    // Columns 2j .. 2j+31: green sites are the even (GreenEven) or odd columns, X sites the others. Channels R, G, B.
    auto block = [&](int j, __m256i even[3], __m256i odd[3]) {
        // Colour differences carry a bias of 0x8000: avg_epu16 of two biased values is the biased rounded mean, and
        // the sum of four biased values is the plain sum (modulo 2^16, in which it fits).
        const __m256i g = loadi(gs + j);
        // XOR with 0x8000 biases g as well, and the two biases sum to 0x10000, which vanishes
        // modulo 2^16. Example: g = 100, differences -30 and -20 stored as 0x8000 - 30 and 0x8000
        // - 20: their avg is 0x8000 - 25, so gx = 75.
        const __m256i gb = _mm256_xor_si256(g, bias);
        const __m256i gx = _mm256_add_epi16(gb, _mm256_avg_epu16(loadi(dnb + j + kl), loadi(dnb + j + kl + 1)));
        const __m256i gy = _mm256_add_epi16(gb, _mm256_avg_epu16(loadi(dna + j), loadi(dnc + j)));
        const __m256i x = loadi(ns + j);
        const __m256i xg = loadi(gn + j);
        const __m256i d4 = _mm256_add_epi16(_mm256_add_epi16(loadi(dna + j + ka), loadi(dna + j + ka + 1)),
                                            _mm256_add_epi16(loadi(dnc + j + ka), loadi(dnc + j + ka + 1)));
        // The four biased differences sum to their plain signed sum; +2 and an arithmetic shift by
        // 2 give the rounded mean, added to the interpolated green.
        const __m256i xy = _mm256_add_epi16(xg, _mm256_srai_epi16(_mm256_add_epi16(d4, two), 2));
        // green and own point at even or odd, so one code path fills both parities; channel
        // indices 0, 1, 2 are R, G, B.
        __m256i* green = GreenEven ? even : odd;
        __m256i* own = GreenEven ? odd : even;
        constexpr int xc = XIsRed ? 0 : 2, yc = XIsRed ? 2 : 0;
        green[xc] = finish(gx, true);
        green[1] = finish(g, false);
        green[yc] = finish(gy, true);
        own[xc] = finish(x, false);
        own[1] = finish(xg, false);
        own[yc] = finish(xy, true);
    };
    auto store = [&](const __m256i even[3], const __m256i odd[3], std::uint8_t* out) {
        if constexpr (K == OutKind::Words) {
            // interleave3w takes the channels in memory order B, G, R
            const __m256i e[3] = {even[2], even[1], even[0]}, o[3] = {odd[2], odd[1], odd[0]};
            interleavePlanesWords(e, o, out);
        } else {
            // The per-lane pack puts even columns in bytes 0-7 and odd columns in bytes 8-15 of
            // each lane, the layout kPlaneMasks expects, and saturates to 0 .. 255.
            const __m256i r = _mm256_packus_epi16(even[0], odd[0]);
            const __m256i g = _mm256_packus_epi16(even[1], odd[1]);
            const __m256i b = _mm256_packus_epi16(even[2], odd[2]);
            if constexpr (K == OutKind::Bgrx8) {
                interleavePlanes4(b, g, r, out);
            } else if constexpr (K == OutKind::Rgb8) {
                interleavePlanes3(r, g, b, out);
            } else {
                interleavePlanes3(b, g, r, out);
            }
        }
    };
    __m256i even[3], odd[3];
    int j = 0;
    // Each block covers 16 plane elements, 32 pixels. Example: w = 70 runs j = 0 and j = 16,
    // pixels 0-63.
    for (; 2 * j + 32 <= w; j += 16) {
        block(j, even, odd);
        store(even, odd, dst + static_cast<std::ptrdiff_t>(bpp) * 2 * j);
    }
    // For w = 70 this sets j = 35 - 16 = 19 and recomputes pixels 38-69. An odd w, or w below 32,
    // goes through tail, sized for 32 pixels of 6 bytes.
    if (2 * j < w && w >= 32 && w % 2 == 0) {
        // The last 32 pixels again, overlapping the block before (same values): no partial store.
        j = w / 2 - 16;
        block(j, even, odd);
        store(even, odd, dst + static_cast<std::ptrdiff_t>(bpp) * 2 * j);
    } else if (2 * j < w) {
        alignas(32) std::uint8_t tail[32 * 6];
        block(j, even, odd);
        store(even, odd, tail);
        std::memcpy(dst + static_cast<std::ptrdiff_t>(bpp) * 2 * j, tail, static_cast<std::size_t>(bpp) * (w - 2 * j));
    }
}

template <bool GreenEven, bool XIsRed, OutKind K>
void edgeAwareRowShift(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* gn, const std::int16_t* dna,
                       const std::int16_t* dnb, const std::int16_t* dnc, int w, int white, int shift,
                       std::uint8_t* dst) {
    // Byte kinds never instantiate Shift -1, which the static_assert in finish rejects; for them
    // any shift of zero or less runs unshifted.
    if (shift > 0) {
        edgeAwareRowImpl<GreenEven, XIsRed, K, 1>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
    } else if constexpr (K == OutKind::Words) {
        if (shift < 0) {
            edgeAwareRowImpl<GreenEven, XIsRed, K, -1>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
        } else {
            edgeAwareRowImpl<GreenEven, XIsRed, K, 0>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
        }
    } else {
        edgeAwareRowImpl<GreenEven, XIsRed, K, 0>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
    }
}

template <bool GreenEven, bool XIsRed>
void edgeAwareRowFormat(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* gn, const std::int16_t* dna,
                        const std::int16_t* dnb, const std::int16_t* dnc, int w, int white, int format, int shift,
                        std::uint8_t* dst) {
    // RGB888Packed maps to B, G, R in memory and BGR888Packed to R, G, B, as in the bilinear rows;
    // any other format writes 16-bit words.
    switch (static_cast<PixelFormat>(format)) {
    case PixelFormat::RGB888Packed:
        edgeAwareRowShift<GreenEven, XIsRed, OutKind::Bgr8>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
        break;
    case PixelFormat::BGR888Packed:
        edgeAwareRowShift<GreenEven, XIsRed, OutKind::Rgb8>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
        break;
    case PixelFormat::RGBx888Packed:
        edgeAwareRowShift<GreenEven, XIsRed, OutKind::Bgrx8>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
        break;
    default:
        edgeAwareRowShift<GreenEven, XIsRed, OutKind::Words>(gs, ns, gn, dna, dnb, dnc, w, white, shift, dst);
        break;
    }
}

} // namespace

// Each step splits 32 bytes into 16 even and 16 odd samples, zero-extended to int16. Returns the
// number of column pairs done and leaves the other w - 2k columns to the caller; example: w = 70
// returns 32, covering 64 columns.
int splitColumns8Simd(const std::uint8_t* s, int w, std::int16_t* even, std::int16_t* odd) {
    const __m256i lo = _mm256_set1_epi16(0x00FF);
    int k = 0;
    for (; 2 * k + 32 <= w; k += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * k));
        storei(even + k, _mm256_and_si256(v, lo));
        storei(odd + k, _mm256_srli_epi16(v, 8));
    }
    return k;
}

// s holds 16-bit samples; two loads cover 32 of them, the low and high words of each 32-bit
// element being an even and an odd column.
int splitColumns16Simd(const std::uint8_t* s, int w, std::int16_t* even, std::int16_t* odd) {
    const __m256i lo = _mm256_set1_epi32(0xFFFF);
    int k = 0;
    for (; 2 * k + 32 <= w; k += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * k + 32));
        // packus_epi32 works per lane, so e's 64-bit groups hold the even columns of samples 0-7,
        // 16-23, 8-15 and 24-31; permute4x64 with 0xD8 (order 0, 2, 1, 3) restores column order.
        // Values already fit 0 .. 65535, so the saturation changes none.
        const __m256i e = _mm256_packus_epi32(_mm256_and_si256(a, lo), _mm256_and_si256(b, lo));
        const __m256i o = _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
        storei(even + k, _mm256_permute4x64_epi64(e, 0xD8));
        storei(odd + k, _mm256_permute4x64_epi64(o, 0xD8));
    }
    return k;
}

// Interpolates green at a row's non-green sites, 16 at a time, from the green neighbours left and
// right (gs at k + leftOffset and the element after) and from up and down, then stores the biased
// difference ns - green in dn for edgeAwareRowImpl. Each step writes 16 entries from k, so begin
// .. end is covered in whole groups of 16.
void edgeAwareGreenRowSimd(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* up,
                           const std::int16_t* down, int leftOffset, int begin, int end, std::int16_t* gn,
                           std::int16_t* dn) {
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i bias = _mm256_set1_epi16(static_cast<std::int16_t>(0x8000));
    for (int k = begin; k < end; k += 16) {
        const __m256i l = loadi(gs + k + leftOffset), r = loadi(gs + k + leftOffset + 1);
        const __m256i u = loadi(up + k), d = loadi(down + k);
        const __m256i dh = _mm256_abs_epi16(_mm256_sub_epi16(l, r));
        const __m256i dv = _mm256_abs_epi16(_mm256_sub_epi16(u, d));
        const __m256i mean4 = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(l, r), _mm256_add_epi16(_mm256_add_epi16(u, d), two)), 2);
        // Averages along the smaller gradient: dv > dh uses left and right, dh > dv uses up and
        // down, and equal gradients keep the mean of all four. Example: l = 100, r = 104, u = 50,
        // d = 150 gives dh = 4, dv = 100 and green 102.
        __m256i g = _mm256_blendv_epi8(mean4, _mm256_avg_epu16(l, r), _mm256_cmpgt_epi16(dv, dh));
        g = _mm256_blendv_epi8(g, _mm256_avg_epu16(u, d), _mm256_cmpgt_epi16(dh, dv));
        storei(gn + k, g);
        // Example: ns = 80 with green 102 stores -22 XOR 0x8000, which is 0x8000 - 22.
        storei(dn + k, _mm256_xor_si256(_mm256_sub_epi16(loadi(ns + k), g), bias));
    }
}

// Turns the runtime greenEven and xIsRed into one of four instantiations; edgeAwareRowFormat and
// edgeAwareRowShift then pick the output kind from format and the branch from the sign of shift.
void edgeAwareRowSimd(const std::int16_t* gs, const std::int16_t* ns, const std::int16_t* gn, const std::int16_t* dna,
                      const std::int16_t* dnb, const std::int16_t* dnc, int w, bool greenEven, bool xIsRed, int white,
                      int format, int shift, std::uint8_t* dst) {
    if (greenEven) {
        if (xIsRed) {
            edgeAwareRowFormat<true, true>(gs, ns, gn, dna, dnb, dnc, w, white, format, shift, dst);
        } else {
            edgeAwareRowFormat<true, false>(gs, ns, gn, dna, dnb, dnc, w, white, format, shift, dst);
        }
    } else if (xIsRed) {
        edgeAwareRowFormat<false, true>(gs, ns, gn, dna, dnb, dnc, w, white, format, shift, dst);
    } else {
        edgeAwareRowFormat<false, false>(gs, ns, gn, dna, dnb, dnc, w, white, format, shift, dst);
    }
}

} // namespace tzdm::imaging::detail

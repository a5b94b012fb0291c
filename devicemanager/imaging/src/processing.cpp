/*
 * Implements the image operations that work on whole frames in memory: per-channel lookup tables,
 * white balance (applying and estimating it), an affine colour matrix, plain 8- and 16-bit LUTs,
 * gain/offset and gamma table builders, and mirroring. Each public entry point checks its
 * arguments first and returns false before any pixel is touched. applyWhiteBalance and
 * applyGainOffsetKnee only build three tables of whiteLevel+1 entries and pass them to
 * applyChannelTables. That function finds each sample's channel either from the Bayer parity or
 * from the byte offsets rgbAccess gives. applyColorTwist converts the matrix to fixed point once
 * and then runs either a vector kernel or a scalar loop.
 */
#include "tzdm_imaging/processing.h"

#include "demosaic_simd.h"
#include "format_writer.h"

#include <cmath>
#include <cstring>

namespace tzdm::imaging {
namespace {

using detail::load16;
using detail::store16;

// Accepts exactly these five Mono formats. The per-channel code treats them as one sample per
// pixel, which may form a Bayer mosaic: one byte for Mono8 and one 16-bit word for the others.
bool isBayerFormat(PixelFormat f) {
    return f == PixelFormat::Mono8 || f == PixelFormat::Mono10 || f == PixelFormat::Mono12 ||
           f == PixelFormat::Mono14 || f == PixelFormat::Mono16;
}

// Accepts only the four parities numbered 0..3. Callers that also allow Undefined test for it on
// their own, as channelImage does.
bool validParity(BayerParity p) {
    return static_cast<int>(p) >= 0 && static_cast<int>(p) <= 3;
}

/// Where the R, G, B samples of one pixel lie in the interleaved colour formats.
struct RgbAccess {
    // False for any format that rgbAccess does not map; callers reject the image in that case.
    bool ok = false;
    bool words = false; // 16-bit samples
    // When set, pixelPitch is 1 byte and each channel lives in its own plane of pitch * height
    // bytes.
    bool planar = false;
    int pixelPitch = 0; // bytes
    int offset[3] = {}; // byte offset of R, G, B within the pixel (interleaved) or plane index (planar)
};

// Maps each colour format to where its samples sit; every other format comes back with ok false.
// For example, RGB888Packed stores B, G, R in bytes 0, 1, 2 of a 3-byte pixel, so R's offset is 2
// and B's is 0.
RgbAccess rgbAccess(PixelFormat f) {
    RgbAccess a;
    switch (f) {
    case PixelFormat::RGB888Packed:
        a = {true, false, false, 3, {2, 1, 0}};
        break;
    case PixelFormat::BGR888Packed:
        a = {true, false, false, 3, {0, 1, 2}};
        break;
    case PixelFormat::RGBx888Packed:
        // The fourth byte of each pixel is padding and no channel addresses it.
        a = {true, false, false, 4, {2, 1, 0}};
        break;
    case PixelFormat::RGBx888Planar:
        a = {true, false, true, 1, {0, 1, 2}};
        break;
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
        // Three 16-bit words in the order B, G, R in a 6-byte pixel, so R sits at byte 4 and B at
        // byte 0.
        a = {true, true, false, 6, {4, 2, 0}};
        break;
    default:
        break;
    }
    return a;
}

// Shared precondition: non-null data, at least 1 x 1 pixels, a supported format, and a pitch no
// smaller than the format's minimum. A minimum of 0 or below means the width cannot be expressed
// in that format, and the image is rejected.
bool checkImage(const void* data, int pitch, int width, int height, PixelFormat format) {
    return data && width >= 1 && height >= 1 && isSupportedFormat(format) && minimumLinePitch(format, width) > 0 &&
           pitch >= minimumLinePitch(format, width);
}

/// Images that the per-channel operations accept: a Bayer mosaic or plain mono (parity Undefined) or RGB.
bool channelImage(const void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity) {
    if (!checkImage(data, pitch, width, height, format)) {
        return false;
    }
    if (isBayerFormat(format)) {
        // A mono image with Undefined parity is accepted as a single plain channel; any other
        // parity must be one of the four real ones.
        return parity == BayerParity::Undefined || validParity(parity);
    }
    return rgbAccess(format).ok;
}

} // namespace

// Rewrites every sample in place as tables[c][sample], where c is the sample's colour (0..2). A
// null entry in tables leaves that channel untouched; a null tables array fails. Each table needs
// whiteLevel+1 entries. For 8-bit data the tables are read only at indices 0..255, and only the
// low byte of each entry is kept.
bool applyChannelTables(void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                        const std::uint16_t* const tables[3]) {
    if (!tables || !channelImage(data, pitch, width, height, format, parity)) {
        return false;
    }
    auto* base = static_cast<std::uint8_t*>(data);
    const std::uint32_t white = whiteLevel(format);
    const std::size_t n = static_cast<std::size_t>(white) + 1;
    const bool bytes = bitsPerChannel(format) == 8;
    // Narrows the 16-bit tables once into byte tables, so the 8-bit inner loops index a 256-entry
    // array directly.
    std::vector<std::uint8_t> t8[3];
    if (bytes) {
        for (int c = 0; c < 3; ++c) {
            if (tables[c]) {
                t8[c].resize(256);
                for (std::size_t i = 0; i < 256; ++i) {
                    t8[c][i] = static_cast<std::uint8_t>(tables[c][i]);
                }
            }
        }
    }
    // Clamps out-of-range words to the last entry. For example, a 12-bit image has n = 4096, so a
    // stray word of 5000 reads entry 4095.
    auto map16 = [&](int c, std::uint8_t* p) {
        const std::uint32_t v = load16(p);
        store16(p, tables[c][v < n ? v : n - 1]);
    };
    if (isBayerFormat(format)) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = base + static_cast<std::ptrdiff_t>(pitch) * y;
            // With a parity, the even and odd columns of a row are two Bayer sites of fixed
            // colour, so each column class gets its own table and a step of 2. bayerColorAt only
            // needs the column's parity here, so par stands in for x.
            for (int par = 0; par < 2; ++par) {
                const int c = parity == BayerParity::Undefined ? 0 : static_cast<int>(bayerColorAt(parity, par, y));
                if (!tables[c]) {
                    continue;
                }
                const int step = parity == BayerParity::Undefined ? 1 : 2;
                // Without a parity, tables[0] already covers the whole row in one pass with step
                // 1, so the odd-column pass is skipped.
                if (parity == BayerParity::Undefined && par == 1) {
                    break;
                }
                if (bytes) {
                    const std::uint8_t* t = t8[c].data();
                    for (int x = par; x < width; x += step) {
                        row[x] = t[row[x]];
                    }
                } else {
                    for (int x = par; x < width; x += step) {
                        map16(c, row + 2 * x);
                    }
                }
            }
        }
        return true;
    }
    const RgbAccess a = rgbAccess(format);
    if (a.planar) {
        for (int c = 0; c < 3; ++c) {
            if (!tables[c]) {
                continue;
            }
            // Plane c starts c * pitch * height bytes into the buffer, which matches rgbAccess's
            // plane indices.
            std::uint8_t* plane = base + static_cast<std::ptrdiff_t>(pitch) * height * c;
            const std::uint8_t* t = t8[c].data();
            for (int y = 0; y < height; ++y) {
                std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(pitch) * y;
                for (int x = 0; x < width; ++x) {
                    row[x] = t[row[x]];
                }
            }
        }
        return true;
    }
    // Interleaved formats: every channel is revisited in each row at its byte offset within each
    // pixel.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(pitch) * y;
        for (int c = 0; c < 3; ++c) {
            if (!tables[c]) {
                continue;
            }
            if (a.words) {
                for (int x = 0; x < width; ++x) {
                    map16(c, row + a.pixelPitch * x + a.offset[c]);
                }
            } else {
                const std::uint8_t* t = t8[c].data();
                for (int x = 0; x < width; ++x) {
                    std::uint8_t& v = row[a.pixelPitch * x + a.offset[c]];
                    v = t[v];
                }
            }
        }
    }
    return true;
}

// Gains must be finite and non-negative; NaN fails the >= test. A Bayer image needs a real parity,
// because each site's colour decides its gain.
bool applyWhiteBalance(void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                       const WhiteBalanceGains& gains) {
    const double g[3] = {gains.red, gains.green, gains.blue};
    for (double v : g) {
        if (!(v >= 0) || !std::isfinite(v)) {
            return false;
        }
    }
    if (isBayerFormat(format) && !validParity(parity)) {
        return false; // white balance needs to know the colour of each site
    }
    if (!channelImage(data, pitch, width, height, format, parity)) {
        return false;
    }
    const std::uint32_t white = whiteLevel(format);
    // One buffer holds the three tables back to back, each white+1 entries long. Entry v is
    // round(v * gain) capped at white. For example, with gain 1.25 on 8-bit data, 100 becomes 125
    // and 220 becomes 275, which is capped to 255.
    std::vector<std::uint16_t> t(3 * (static_cast<std::size_t>(white) + 1));
    const std::uint16_t* tables[3];
    for (int c = 0; c < 3; ++c) {
        std::uint16_t* tc = t.data() + c * (static_cast<std::size_t>(white) + 1);
        for (std::uint32_t v = 0; v <= white; ++v) {
            const double o = std::floor(v * g[c] + 0.5);
            tc[v] = static_cast<std::uint16_t>(o > white ? white : o);
        }
        tables[c] = tc;
    }
    return applyChannelTables(data, pitch, width, height, format, parity, tables);
}

// Estimates gains that bring the mean red and blue up or down to the mean green over the area of
// interest, leaving out saturated samples (>= white). An area of zero width or height means the
// whole image. For example, means of R 80, G 120 and B 60 give gains of 1.5, 1.0 and 2.0.
// Statistics, when asked for, are written even if the call then fails on a zero mean.
bool computeWhiteBalance(const void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                         const Rect& aoiIn, WhiteBalanceGains* gains, WhiteBalanceStatistics* statistics) {
    if (!gains || (isBayerFormat(format) && !validParity(parity)) ||
        !channelImage(data, pitch, width, height, format, parity)) {
        return false;
    }
    Rect aoi = aoiIn;
    if (aoi.width == 0 || aoi.height == 0) {
        aoi = {0, 0, width, height};
    }
    // Comparing x with width - aoi.width, rather than x + aoi.width with width, keeps the test
    // free of int overflow.
    if (aoi.x < 0 || aoi.y < 0 || aoi.width < 0 || aoi.height < 0 || aoi.x > width - aoi.width ||
        aoi.y > height - aoi.height) {
        return false;
    }
    const auto* base = static_cast<const std::uint8_t*>(data);
    const std::uint32_t white = whiteLevel(format);
    const bool bytes = bitsPerChannel(format) == 8;
    double sum[3] = {0, 0, 0};
    std::size_t count[3] = {0, 0, 0};
    std::size_t used = 0;
    if (isBayerFormat(format)) {
        // Work on 2 x 2 cells (one site of each colour): a cell with any saturated site is left out as a whole,
        // since a colour cast may have pushed only some of its colours into saturation. Samples of an incomplete
        // cell at the right or bottom edge of the area count on their own.
        auto sampleAt = [&](int x, int y) -> std::uint32_t {
            const std::uint8_t* row = base + static_cast<std::ptrdiff_t>(pitch) * y;
            return bytes ? row[x] : load16(row + 2 * x);
        };
        const int x1 = aoi.x + aoi.width, y1 = aoi.y + aoi.height;
        for (int y = aoi.y; y < y1; y += 2) {
            for (int x = aoi.x; x < x1; x += 2) {
                // cw and chh are the cell's columns and rows inside the area; each is 1 at an odd
                // right or bottom edge. k walks the cell row by row, so with cw 2 the values k =
                // 0..3 map to (0,0), (1,0), (0,1), (1,1).
                const int cw = x + 1 < x1 ? 2 : 1, chh = y + 1 < y1 ? 2 : 1;
                const bool complete = cw == 2 && chh == 2;
                std::uint32_t v[4];
                bool saturated = false;
                for (int k = 0; k < cw * chh; ++k) {
                    v[k] = sampleAt(x + k % cw, y + k / cw);
                    saturated = saturated || v[k] >= white;
                }
                if (complete && saturated) {
                    continue;
                }
                // An incomplete edge cell reaches this loop even when it holds a saturated sample;
                // that sample alone is skipped.
                for (int k = 0; k < cw * chh; ++k) {
                    if (v[k] >= white) {
                        continue;
                    }
                    // Colours come from image coordinates, not area coordinates, so an area
                    // starting on an odd row or column still reads the right colour.
                    const int c = static_cast<int>(bayerColorAt(parity, x + k % cw, y + k / cw));
                    sum[c] += v[k];
                    ++count[c];
                    // In the mosaic path, used counts single samples; in the colour path below it
                    // counts whole pixels.
                    ++used;
                }
            }
        }
    } else {
        const RgbAccess a = rgbAccess(format);
        for (int y = aoi.y; y < aoi.y + aoi.height; ++y) {
            for (int x = aoi.x; x < aoi.x + aoi.width; ++x) {
                std::uint32_t v[3];
                for (int c = 0; c < 3; ++c) {
                    // In a planar image, channel c's row y lies height * offset[c] + y rows into
                    // the buffer.
                    const std::uint8_t* p =
                        a.planar ? base + static_cast<std::ptrdiff_t>(pitch) * (height * a.offset[c] + y) + x
                                 : base + static_cast<std::ptrdiff_t>(pitch) * y + a.pixelPitch * x + a.offset[c];
                    v[c] = a.words ? load16(p) : *p;
                }
                // A pixel is dropped as a whole if any one of its channels is saturated, so its
                // colour never enters the means skewed.
                if (v[0] >= white || v[1] >= white || v[2] >= white) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    sum[c] += v[c];
                    ++count[c];
                }
                ++used;
            }
        }
    }
    double mean[3];
    for (int c = 0; c < 3; ++c) {
        mean[c] = count[c] ? sum[c] / static_cast<double>(count[c]) : 0.0;
    }
    if (statistics) {
        *statistics = {mean[0], mean[1], mean[2], used};
    }
    // A channel with no usable samples, or an all-black one, has mean 0, which would make a gain
    // zero or infinite; the call fails instead.
    if (!(mean[0] > 0) || !(mean[1] > 0) || !(mean[2] > 0)) {
        return false;
    }
    *gains = {mean[1] / mean[0], 1.0, mean[1] / mean[2]};
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

ColorMatrix combine(const ColorMatrix& a, const ColorMatrix& b) {
    // Composes two affine 3x4 colour matrices so that the result equals applying b first and then
    // a. The 3x3 parts multiply, and the new offset is a's 3x3 applied to b's offset plus a's own
    // offset.
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
        r.m[i][3] = a.m[i][0] * b.m[0][3] + a.m[i][1] * b.m[1][3] + a.m[i][2] * b.m[2][3] + a.m[i][3];
    }
    return r;
}

ColorMatrix resultingColorMatrix(const ColorMatrix* inputCorrection, const ColorMatrix& twist,
                                 const ColorMatrix* outputCorrection) {
    // Order of application: inputCorrection, then twist, then outputCorrection. A null pointer
    // drops that stage.
    ColorMatrix r = inputCorrection ? combine(twist, *inputCorrection) : twist;
    return outputCorrection ? combine(*outputCorrection, r) : r;
}

namespace {

/// The matrix in fixed point (see applyColorTwist): out = clamp((c0 R + c1 G + c2 B + o) >> shift, 0, white), where
/// o already holds the rounding half.
struct TwistFixed {
    // Coefficients scaled by 2^shift and rounded.
    std::int64_t c[3][3];
    // Offsets already scaled by white and 2^shift, plus half of 2^shift so that the final shift
    // rounds.
    std::int64_t o[3];
    int shift;
    std::int64_t white;
};

// Negative sums are clamped to 0 before the shift, so the shift only ever sees non-negative
// values. Example for 8-bit data, where shift is 12: a coefficient of 1.0 becomes 4096, so R = 200
// gives 819200 + 2048 = 821248, and 821248 >> 12 = 200.
inline std::uint32_t twistChannel(const TwistFixed& k, int i, std::int64_t r, std::int64_t g, std::int64_t b) {
    const std::int64_t v = k.c[i][0] * r + k.c[i][1] * g + k.c[i][2] * b + k.o[i];
    if (v < 0) {
        return 0;
    }
    const std::int64_t q = v >> k.shift;
    return static_cast<std::uint32_t>(q > k.white ? k.white : q);
}

/// Interleaved 8-bit pixels; ro/go/bo = byte offsets of R, G, B within a pixel of `bpp` bytes.
template <int Bpp, int Ro, int Go, int Bo>
void twistRow8(const std::uint8_t* s, std::uint8_t* d, int w, const TwistFixed& k) {
    // All three samples of a pixel are read before any is written, so s and d may be the same row.
    for (int x = 0; x < w; ++x) {
        const std::int64_t r = s[Bpp * x + Ro], g = s[Bpp * x + Go], b = s[Bpp * x + Bo];
        d[Bpp * x + Ro] = static_cast<std::uint8_t>(twistChannel(k, 0, r, g, b));
        d[Bpp * x + Go] = static_cast<std::uint8_t>(twistChannel(k, 1, r, g, b));
        d[Bpp * x + Bo] = static_cast<std::uint8_t>(twistChannel(k, 2, r, g, b));
        if constexpr (Bpp == 4) {
            // The padding byte of 4-byte pixels is copied unchanged.
            d[4 * x + 3] = s[4 * x + 3];
        }
    }
}

} // namespace

// Applies an affine 3x4 matrix to every pixel of an RGB-family image, writing from src to dst. The
// two may be one buffer only if their pitches match. Column 3 is a fraction of white, so 0.1 adds
// about 10 % of full scale. Any non-finite entry fails before any output is written. Each output
// is clamped to 0..white.
bool applyColorTwist(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height, PixelFormat format,
                     const ColorMatrix& matrix) {
    const RgbAccess a = rgbAccess(format);
    if (!a.ok || !checkImage(src, srcPitch, width, height, format) ||
        !checkImage(dst, dstPitch, width, height, format)) {
        return false;
    }
    if (src == dst && srcPitch != dstPitch) {
        return false;
    }
    TwistFixed k;
    const double white = whiteLevel(format);
    // The fixed point has bits + 4 fractional bits: shift 12 for 8-bit data and 20 for 16-bit
    // data.
    k.shift = bitsPerChannel(format) + 4;
    k.white = static_cast<std::int64_t>(white);
    const double one = std::ldexp(1.0, k.shift);
    // Limits that keep every sum within 64 bits; a matrix near them saturates every pixel anyway.
    const double maxCoefficient = std::ldexp(1.0, 20);
    const double maxOffset = std::ldexp(1.0, 36);
    auto clampTo = [](double v, double limit) { return v < -limit ? -limit : v > limit ? limit : v; };
    // The vector path multiplies 16-bit coefficients and adds a 32-bit offset.
    bool small = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(matrix.m[i][j])) {
                return false;
            }
            // Worst case with 16-bit data: a coefficient of 2^20 scaled by 2^20 times a sample
            // below 2^16 stays under 2^56 per term. The offset is at most 2^56, so the sum fits in
            // int64.
            k.c[i][j] = std::llround(clampTo(matrix.m[i][j], maxCoefficient) * one);
            // The vector kernel takes int16 coefficients and int32 offsets, so it is used only
            // when every value fits those ranges.
            small = small && k.c[i][j] >= -32768 && k.c[i][j] <= 32767;
        }
        if (!std::isfinite(matrix.m[i][3])) {
            return false;
        }
        k.o[i] = std::llround(clampTo(matrix.m[i][3] * white, maxOffset) * one) + (std::int64_t{1} << (k.shift - 1));
        small = small && k.o[i] > -(std::int64_t{1} << 30) && k.o[i] < (std::int64_t{1} << 30);
    }
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    // The vector path handles only 8-bit interleaved formats, and only when demosaicSimdAvailable
    // reports support; it receives the same fixed-point values, narrowed.
    if (small && detail::demosaicSimdAvailable() && !a.planar && !a.words) {
        std::int16_t c[3][3];
        std::int32_t o[3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                c[i][j] = static_cast<std::int16_t>(k.c[i][j]);
            }
            o[i] = static_cast<std::int32_t>(k.o[i]);
        }
        detail::colorTwist8Avx2(s, srcPitch, d, dstPitch, width, height, a.pixelPitch, a.offset[0], a.offset[1],
                                a.offset[2], c, o);
        return true;
    }
    if (a.planar) {
        // sp and dp are the size of one plane in bytes; the G and B planes follow the R plane at
        // these distances.
        const std::ptrdiff_t sp = static_cast<std::ptrdiff_t>(srcPitch) * height;
        const std::ptrdiff_t dp = static_cast<std::ptrdiff_t>(dstPitch) * height;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* sr = s + static_cast<std::ptrdiff_t>(srcPitch) * y;
            std::uint8_t* dr = d + static_cast<std::ptrdiff_t>(dstPitch) * y;
            for (int x = 0; x < width; ++x) {
                const std::int64_t r = sr[x], g = sr[sp + x], b = sr[2 * sp + x];
                dr[x] = static_cast<std::uint8_t>(twistChannel(k, 0, r, g, b));
                dr[dp + x] = static_cast<std::uint8_t>(twistChannel(k, 1, r, g, b));
                dr[2 * dp + x] = static_cast<std::uint8_t>(twistChannel(k, 2, r, g, b));
            }
        }
        return true;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* sr = s + static_cast<std::ptrdiff_t>(srcPitch) * y;
        std::uint8_t* dr = d + static_cast<std::ptrdiff_t>(dstPitch) * y;
        switch (format) {
        case PixelFormat::RGB888Packed:
            twistRow8<3, 2, 1, 0>(sr, dr, width, k);
            break;
        case PixelFormat::BGR888Packed:
            twistRow8<3, 0, 1, 2>(sr, dr, width, k);
            break;
        case PixelFormat::RGBx888Packed:
            twistRow8<4, 2, 1, 0>(sr, dr, width, k);
            break;
        // Only the 16-bit interleaved formats get here, because planar formats and formats
        // rgbAccess rejects have already been handled or refused.
        default: // 3 words B, G, R
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = sr + 6 * x;
                // Word order B, G, R, matching rgbAccess's offsets {4, 2, 0}.
                const std::int64_t b = load16(p), g = load16(p + 2), r = load16(p + 4);
                std::uint8_t* q = dr + 6 * x;
                store16(q + 4, twistChannel(k, 0, r, g, b));
                store16(q + 2, twistChannel(k, 1, r, g, b));
                store16(q, twistChannel(k, 2, r, g, b));
            }
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

bool applyLut8(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch, int samplesPerRow, int height,
               const std::uint8_t lut[256]) {
    // Maps samplesPerRow bytes of each row through a 256-entry table. Each pitch must be at least
    // samplesPerRow.
    if (!src || !dst || !lut || samplesPerRow < 1 || height < 1 || srcPitch < samplesPerRow ||
        dstPitch < samplesPerRow) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(srcPitch) * y;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(dstPitch) * y;
        int x = 0;
        // Eight samples are loaded as one 64-bit word and the word is rebuilt byte by byte. Lane k
        // is read and written at the same shift 8k, so byte order does not affect the result. The
        // tail of fewer than eight samples is done one at a time.
        for (; x + 8 <= samplesPerRow; x += 8) {
            std::uint64_t in;
            std::memcpy(&in, s + x, 8);
            std::uint64_t outv = 0;
            for (int k = 0; k < 8; ++k) {
                outv |= static_cast<std::uint64_t>(lut[(in >> (8 * k)) & 0xFF]) << (8 * k);
            }
            std::memcpy(d + x, &outv, 8);
        }
        for (; x < samplesPerRow; ++x) {
            d[x] = lut[s[x]];
        }
    }
    return true;
}

bool applyLut16(const void* src, int srcPitch, void* dst, int dstPitch, int samplesPerRow, int height,
                const std::uint16_t* lut, std::size_t lutSize) {
    // lutSize must be 1..65536, and each pitch must hold samplesPerRow 16-bit words. Samples at or
    // above lutSize-1 read the last entry; for example, a 1024-entry table maps the value 1500
    // through lut[1023].
    if (!src || !dst || !lut || lutSize < 1 || lutSize > 65536 || samplesPerRow < 1 || height < 1 ||
        srcPitch < 2 * samplesPerRow || dstPitch < 2 * samplesPerRow) {
        return false;
    }
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    const std::uint32_t last = static_cast<std::uint32_t>(lutSize - 1);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* sr = s + static_cast<std::ptrdiff_t>(srcPitch) * y;
        std::uint8_t* dr = d + static_cast<std::ptrdiff_t>(dstPitch) * y;
        for (int x = 0; x < samplesPerRow; ++x) {
            const std::uint32_t v = load16(sr + 2 * x);
            store16(dr + 2 * x, lut[v < last ? v : last]);
        }
    }
    return true;
}

// Fills 2^bits entries, with bits clamped to 1..16, so the caller's table must hold that many.
// Each entry is round(v * gain + add), clamped to 0..white, where add is the sum of both
// percentages applied to white. Example: bits 8, gain 2, offsets 5 % and 0 % give add = 12.75, so
// v = 100 becomes floor(200 + 12.75 + 0.5) = 213.
void makeGainOffsetTable(int bits, double gain, double offset_pc, double masterOffset_pc, std::uint16_t* table) {
    bits = bits < 1 ? 1 : bits > 16 ? 16 : bits;
    const std::uint32_t white = (1u << bits) - 1u;
    const double add = (masterOffset_pc + offset_pc) / 100.0 * white;
    for (std::uint32_t v = 0; v <= white; ++v) {
        double o = std::floor(v * gain + add + 0.5);
        o = o < 0 ? 0 : o > white ? white : o;
        // A NaN result passes both clamps unchanged, so it is mapped to 0 here.
        table[v] = static_cast<std::uint16_t>(std::isnan(o) ? 0 : o);
    }
}

bool applyGainOffsetKnee(void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                         const GainOffsetKnee& knee) {
    // The image is checked first, then every setting; a non-finite value fails before any pixel
    // changes. A mono image with Undefined parity uses only channels[0]'s table.
    if (!channelImage(data, pitch, width, height, format, parity)) {
        return false;
    }
    if (!std::isfinite(knee.masterOffset_pc)) {
        return false;
    }
    for (const auto& c : knee.channels) {
        if (!std::isfinite(c.gain) || !std::isfinite(c.offset_pc)) {
            return false;
        }
    }
    const int bits = bitsPerChannel(format);
    // The table length follows the format's white level, which is what makeGainOffsetTable fills
    // for bitsPerChannel bits.
    const std::size_t n = static_cast<std::size_t>(whiteLevel(format)) + 1;
    std::vector<std::uint16_t> t(3 * n);
    const std::uint16_t* tables[3];
    for (int c = 0; c < 3; ++c) {
        makeGainOffsetTable(bits, knee.channels[c].gain, knee.channels[c].offset_pc, knee.masterOffset_pc,
                            t.data() + c * n);
        tables[c] = t.data() + c * n;
    }
    return applyChannelTables(data, pitch, width, height, format, parity, tables);
}

// Entry v is round(white * (v / white)^(1 / gamma)); a gamma that is not positive and finite gives
// the identity table. Example with bits 8 and gamma 2.2: v = 64 becomes 255 * 0.251^0.4545, about
// 136.
void makeGammaTable(int bits, double gamma, std::uint16_t* table) {
    bits = bits < 1 ? 1 : bits > 16 ? 16 : bits;
    const std::uint32_t white = (1u << bits) - 1u;
    const double inv = gamma > 0 && std::isfinite(gamma) ? 1.0 / gamma : 1.0;
    for (std::uint32_t v = 0; v <= white; ++v) {
        table[v] = static_cast<std::uint16_t>(std::floor(white * std::pow(static_cast<double>(v) / white, inv) + 0.5));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Mirror

namespace {

/// Mirrors one row of `w` pixels of a format with a fixed pixel size, from `s` to `d` (no overlap).
void mirrorRowFixed(const std::uint8_t* s, std::uint8_t* d, int w, int bpp) {
    // Pixel x of d takes pixel w-1-x of s. mirror always passes a copy of the row as s, never the
    // row being written.
    for (int x = 0; x < w; ++x) {
        std::memcpy(d + static_cast<std::ptrdiff_t>(bpp) * x, s + static_cast<std::ptrdiff_t>(bpp) * (w - 1 - x),
                    static_cast<std::size_t>(bpp));
    }
}

/// Pixel groups that share chroma: `group` pixels in `bytes` bytes, with the byte positions of the Y samples
/// (sample size `ys` bytes). The groups are reversed and the Y samples inside each group too.
void mirrorRowGroups(const std::uint8_t* s, std::uint8_t* d, int w, int group, int bytes, const int* yPos, int ys) {
    // Whole groups are copied in reverse order so that each keeps its shared chroma, then the Y
    // samples are reversed inside each group. For example, with YUYV (yPos {0, 2}) the group Y0 U
    // Y1 V becomes Y1 U Y0 V. Only w / group whole groups are handled.
    const int groups = w / group;
    for (int k = 0; k < groups; ++k) {
        const std::uint8_t* gs = s + static_cast<std::ptrdiff_t>(bytes) * (groups - 1 - k);
        std::uint8_t* gd = d + static_cast<std::ptrdiff_t>(bytes) * k;
        std::memcpy(gd, gs, static_cast<std::size_t>(bytes));
        for (int i = 0; i < group; ++i) {
            std::memcpy(gd + yPos[i], gs + yPos[group - 1 - i], static_cast<std::size_t>(ys));
        }
    }
}

// Unpacks every pixel into 16-bit values, then writes rows back through a FormatWriter with rows
// and/or columns reversed. Because the whole image is unpacked before any writing, d may be the
// same buffer as s.
bool mirrorPacked12(const std::uint8_t* s, std::uint8_t* d, int w, int h, PixelFormat f, bool hor, bool ver) {
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<std::uint16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = f == PixelFormat::Mono12Packed_V1 ? mono12PackedV1Pixel(s, i) : mono12PackedV2Pixel(s, i);
    }
    ImageLayout l;
    describeImage(f, w, h, 0, &l);
    detail::FormatWriter writer(f, w, h, l, d, 0, h);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* sr = v.data() + static_cast<std::size_t>(ver ? h - 1 - y : y) * w;
        for (int x = 0; x < w; ++x) {
            row[static_cast<std::size_t>(x)] = sr[hor ? w - 1 - x : x];
        }
        writer.writeMonoRow(y, row.data());
    }
    writer.needsNextRowHead(h);
    return true;
}

} // namespace

bool mirror(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height, PixelFormat format,
            bool horizontal, bool vertical) {
    if (!src || !dst || width < 1 || height < 1 || !isSupportedFormat(format)) {
        return false;
    }
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    if (format == PixelFormat::Mono12Packed_V1 || format == PixelFormat::Mono12Packed_V2) {
        return mirrorPacked12(s, d, width, height, format, horizontal, vertical);
    }
    ImageLayout ls, ld;
    if (!describeImage(format, width, height, srcPitch, &ls) || !describeImage(format, width, height, dstPitch, &ld)) {
        return false;
    }
    if (src == dst && srcPitch != dstPitch) {
        return false;
    }
    // Planes: (offset, pitch, row bytes) for source and destination; interleaved formats have one.
    struct Plane {
        // Byte offset of the plane in the source (so) and destination (doff).
        std::ptrdiff_t so, doff;
        // Source and destination pitch of this plane, and its width in samples.
        int sp, dp, width;
    };
    std::vector<Plane> planes;
    int bpp = 0;
    const int* yPos = nullptr;
    int group = 0, groupBytes = 0, ySize = 1;
    // Byte positions of the Y samples within one chroma group. In the 10-bit layouts samples are 2
    // bytes wide, so Y sits at 0 and 4 (YUYV) or at 2 and 6 (UYVY). UYYVYY holds four Y samples in
    // 6 bytes.
    static constexpr int kYuyv[2] = {0, 2}, kUyvy[2] = {1, 3}, kYuyv10[2] = {0, 4}, kUyvy10[2] = {2, 6},
                         k411[4] = {1, 2, 4, 5};
    switch (format) {
    case PixelFormat::RGBx888Planar:
        for (int c = 0; c < 3; ++c) {
            planes.push_back({ls.channels[c].offset, ld.channels[c].offset, srcPitch, dstPitch, width});
        }
        bpp = 1;
        break;
    case PixelFormat::YUV422Planar:
        // Y plane per pixel; U and V planes hold one sample per pair, mirrored per pair.
        planes.push_back({0, 0, srcPitch, dstPitch, width});
        // The U and V planes are half as wide as Y and use half the pitch, and are mirrored one
        // sample per pair of pixels.
        planes.push_back({ls.channels[1].offset, ld.channels[1].offset, srcPitch / 2, dstPitch / 2, width / 2});
        planes.push_back({ls.channels[2].offset, ld.channels[2].offset, srcPitch / 2, dstPitch / 2, width / 2});
        bpp = 1;
        break;
    case PixelFormat::YUV422Packed:
        group = 2, groupBytes = 4, yPos = kYuyv;
        break;
    case PixelFormat::YUV422_UYVYPacked:
        group = 2, groupBytes = 4, yPos = kUyvy;
        break;
    case PixelFormat::YUV422_10Packed:
        group = 2, groupBytes = 8, yPos = kYuyv10, ySize = 2;
        break;
    case PixelFormat::YUV422_UYVY_10Packed:
        group = 2, groupBytes = 8, yPos = kUyvy10, ySize = 2;
        break;
    case PixelFormat::YUV411_UYYVYY_Packed:
        group = 4, groupBytes = 6, yPos = k411;
        break;
    default:
        // Every other format has fixed-size pixels, whose size is taken from the source layout.
        bpp = ls.bytesPerPixel;
        break;
    }
    if (planes.empty()) {
        planes.push_back({0, 0, srcPitch, dstPitch, width});
    }
    // For example, YUV422Packed at width 640 gives 320 groups * 4 = 1280 bytes; RGB888 at width
    // 640 gives 640 * 3 = 1920 bytes.
    const int rowBytes = group ? width / group * groupBytes : width * bpp;
    std::vector<std::uint8_t> tmp(2 * static_cast<std::size_t>(rowBytes));
    std::uint8_t* t0 = tmp.data();
    std::uint8_t* t1 = tmp.data() + rowBytes;
    for (const Plane& p : planes) {
        const int pw = p.width;
        // Grouped formats are interleaved and have one plane, so the full group row is copied.
        const int bytes = group ? rowBytes : pw * bpp;
        auto out = [&](const std::uint8_t* from, int y) {
            std::uint8_t* row = d + p.doff + static_cast<std::ptrdiff_t>(p.dp) * y;
            if (!horizontal) {
                std::memcpy(row, from, static_cast<std::size_t>(bytes));
            } else if (group) {
                mirrorRowGroups(from, row, width, group, groupBytes, yPos, ySize);
            } else {
                mirrorRowFixed(from, row, pw, bpp);
            }
        };
        auto in = [&](int y) { return s + p.so + static_cast<std::ptrdiff_t>(p.sp) * y; };
        if (vertical) {
            // (height + 1) / 2 passes swap row pairs from the outside in; for an odd height the
            // middle row has yb == y and is written once.
            for (int y = 0; y < (height + 1) / 2; ++y) {
                const int yb = height - 1 - y;
                std::memcpy(t0, in(y), static_cast<std::size_t>(bytes));
                std::memcpy(t1, in(yb), static_cast<std::size_t>(bytes));
                out(t1, y);
                if (yb != y) {
                    out(t0, yb);
                }
            }
        } else {
            for (int y = 0; y < height; ++y) {
                std::memcpy(t0, in(y), static_cast<std::size_t>(bytes));
                out(t0, y);
            }
        }
    }
    return true;
}

} // namespace tzdm::imaging

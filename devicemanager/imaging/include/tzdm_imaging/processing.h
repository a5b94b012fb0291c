// Host image processing of the device manager library: Bayer to RGB conversion, white balance (with calibration),
// colour twist, look-up tables, gain/offset knee and mirroring.
//
// Conventions for every function here:
// - Images are passed as (data, line pitch in bytes, width, height, pixel format). Rows lie one line pitch apart;
//   bytes between the end of a row's pixels and the next row (line padding) are never read or written.
// - The caller owns all memory. Nothing is allocated that outlives the call; nothing is kept between calls.
// - Every function is pure with respect to its arguments and thread-safe: concurrent calls on different images, or
//   on disjoint row bands of the same image where a function takes a row range, are fine.
// - A function returns false, and writes nothing, when an argument is out of range (null pointer, size < 1, pitch
//   below the format's minimum, unsupported format or parity).
// - Sample values are unsigned integers at the format's bit depth, right-aligned in their words; results are
//   rounded to nearest (halves up) and saturated to 0 .. white (2^bits - 1).
// - Data pointers need no particular alignment.
#pragma once

#include "tzdm_imaging/pixel_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace tzdm::imaging {

// ---------------------------------------------------------------------------------------------------------------
// Bayer to RGB

enum class DemosaicMode : int {
    /// Each missing colour is the rounded mean of the nearest samples of that colour in the 3 x 3 neighbourhood
    /// (2 or 4 samples).
    Bilinear = 0,
    /// Green at red/blue sites is interpolated along the direction of the smaller green gradient (horizontal or
    /// vertical, the mean of both on a tie); red and blue are then interpolated as bilinear colour differences
    /// (R - G, B - G) to the interpolated green plane. Fewer zipper and false-colour artefacts on edges.
    EdgeAware = 1,
};

/// Converts a Bayer mosaic to RGB.
/// - `src`: Mono8, Mono10, Mono12, Mono14 or Mono16 samples with mosaic `parity` (not Undefined); width, height >= 2.
/// - `dst`: RGB888Packed (B, G, R bytes), BGR888Packed (R, G, B), RGBx888Packed (B, G, R, 0) or one of
///   RGB101010/121212/141414/161616Packed (B, G, R words). Samples are computed at the source depth and then shifted
///   to the destination depth (right shift rounds down, e.g. 12-bit source to 8-bit output = result >> 4; a left
///   shift pads with zeros).
/// - Borders: the mosaic is continued by mirroring about the first/last row and column (reflect without repeating
///   the edge), which keeps the colour pattern, so border pixels are interpolated like inner ones.
/// - Rows [rowBegin, rowEnd) of the destination are written (rowEnd < 0 = all); the source is read from rowBegin-2 to
///   rowEnd+1 (clamped), so bands may run on several threads. `src` and `dst` must not overlap.
bool demosaic(const void* src, int srcPitch, int width, int height, PixelFormat srcFormat, BayerParity parity,
              void* dst, int dstPitch, PixelFormat dstFormat, DemosaicMode mode = DemosaicMode::Bilinear,
              int rowBegin = 0, int rowEnd = -1);

// ---------------------------------------------------------------------------------------------------------------
// White balance

struct WhiteBalanceGains {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
};

/// Rectangle in pixels; width or height 0 in an argument means the whole image.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// Multiplies every red, green and blue sample by its gain (gains >= 0), in place.
/// Formats: a Bayer mosaic (Mono8/10/12/14/16 with `parity` set; the colour of each site comes from the parity) or
/// interleaved/planar RGB (RGB888Packed, BGR888Packed, RGBx888Packed, RGBx888Planar, RGB101010..161616Packed;
/// `parity` is ignored). out = min(white, round(in * gain)).
bool applyWhiteBalance(void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                       const WhiteBalanceGains& gains);

/// Result of a white balance calibration.
struct WhiteBalanceStatistics {
    double meanRed = 0; ///< over the unsaturated samples of the area
    double meanGreen = 0;
    double meanBlue = 0;
    std::size_t samples = 0; ///< pixels (RGB) or sites (Bayer) that were used
};

/// Computes gains that make the area `aoi` neutral: green 1, red = mean green / mean red, blue = mean green / mean
/// blue. Saturated samples (at white) are left out: for RGB the whole pixel, for a Bayer mosaic the whole 2 x 2 cell
/// (a colour cast may push only some colours of a highlight into saturation). Formats as applyWhiteBalance.
/// Returns false (gains untouched) when the area is outside the image or holds no usable red, green or blue sample
/// (mean 0), e.g. a black or fully saturated area.
bool computeWhiteBalance(const void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                         const Rect& aoi, WhiteBalanceGains* gains, WhiteBalanceStatistics* statistics = nullptr);

// ---------------------------------------------------------------------------------------------------------------
// Colour twist

/// A 3 x 3 colour matrix plus offset. Row i computes output channel i (0 = R, 1 = G, 2 = B) from the input
/// (R, G, B): out_i = m[i][0] R + m[i][1] G + m[i][2] B + m[i][3] * white. The offset is a fraction of full scale,
/// so one matrix means the same on 8- and 16-bit data.
struct ColorMatrix {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

/// a after b: the matrix that applies b first, then a (offsets included).
ColorMatrix combine(const ColorMatrix& a, const ColorMatrix& b);

/// The resulting matrix of the host colour pipeline: output correction x twist x input correction, where a disabled
/// stage counts as the identity.
ColorMatrix resultingColorMatrix(const ColorMatrix* inputCorrection, const ColorMatrix& twist,
                                 const ColorMatrix* outputCorrection);

/// Applies `matrix` to every pixel. Formats: RGB888Packed, BGR888Packed, RGBx888Packed (the unused byte is copied),
/// RGBx888Planar, RGB101010..161616Packed. `src` == `dst` (same pitch) works in place; other overlaps do not.
/// Arithmetic, in fixed point with f = bits per channel + 4 fractional bits (12 for 8-bit data), defined exactly so
/// that every build gives the same bytes: coefficients c = round(m[i][j] * 2^f) and offset o = round(m[i][3] * white
/// * 2^f) (rounded half away from zero; coefficients limited to +-2^20, offsets to +-2^36 before); out_i = floor((c0 R
/// + c1 G + c2 B + o + 2^(f-1)) / 2^f) in integers, saturated to 0 .. white. That is the exact result rounded half up,
/// with coefficients accurate to 2^-(f+1). Returns false for a matrix with a value that is not finite.
bool applyColorTwist(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height, PixelFormat format,
                     const ColorMatrix& matrix);

// ---------------------------------------------------------------------------------------------------------------
// Look-up tables, gain/offset knee

/// 8-bit LUT over raw samples: dst[i] = lut[src[i]] for `samplesPerRow` bytes of each row (e.g. 3 x width for
/// RGB888Packed). In place when src == dst.
bool applyLut8(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch, int samplesPerRow, int height,
               const std::uint8_t lut[256]);

/// 16-bit LUT over raw little-endian word samples: dst = lut[min(src, lutSize - 1)] for `samplesPerRow` words of each
/// row. lutSize 1..65536 (typically 2^bits). In place when src == dst.
bool applyLut16(const void* src, int srcPitch, void* dst, int dstPitch, int samplesPerRow, int height,
                const std::uint16_t* lut, std::size_t lutSize);

/// Per-channel tables on a whole image, in place: `tables[c]` (each with white + 1 entries, values <= white) maps
/// channel c; c = 0 for mono, 0/1/2 = R/G/B for RGB formats and for the sites of a Bayer mosaic (`parity` set).
/// Formats as applyWhiteBalance. A null table leaves its channel unchanged.
bool applyChannelTables(void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                        const std::uint16_t* const tables[3]);

/// Gain/offset knee: out = round(in * gain_c + (masterOffset_pc + offset_pc_c) / 100 * white), saturated.
struct GainOffsetKnee {
    double masterOffset_pc = 0.0;
    struct Channel {
        double gain = 1.0;
        double offset_pc = 0.0;
    };
    Channel channels[3]; ///< mono: [0]; RGB and Bayer: R, G, B
};

/// Fills `table` (white + 1 entries for `bits` bits, 1..16) for one knee channel.
void makeGainOffsetTable(int bits, double gain, double offset_pc, double masterOffset_pc, std::uint16_t* table);

/// Applies the knee in place. Formats as applyWhiteBalance.
bool applyGainOffsetKnee(void* data, int pitch, int width, int height, PixelFormat format, BayerParity parity,
                         const GainOffsetKnee& knee);

/// Fills a gamma table: out = round(white * (in / white)^(1 / gamma)), for a display gamma such as 1.8.
void makeGammaTable(int bits, double gamma, std::uint16_t* table);

// ---------------------------------------------------------------------------------------------------------------
// Mirror

/// Mirrors left-right and/or top-bottom. Every supported format works (pixel pairs and groups of the YUV formats
/// are kept intact; the packed 12-bit formats are repacked). `src` == `dst` with the same pitch works in place.
/// A Bayer mosaic changes parity: see bayerParityAfterMirror().
bool mirror(const void* src, int srcPitch, void* dst, int dstPitch, int width, int height, PixelFormat format,
            bool horizontal, bool vertical);

// ---------------------------------------------------------------------------------------------------------------
// Threads

/// Runs f(rowBegin, rowEnd) over `height` rows split into `threads` bands (the calling thread takes the first band).
template <typename F> void forEachRowBand(int height, int threads, F&& f) {
    threads = std::max(1, std::min(threads, height));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back([&f, t, height, threads] { f(height * t / threads, height * (t + 1) / threads); });
    }
    f(0, height / threads);
    for (auto& th : pool) {
        th.join();
    }
}

} // namespace tzdm::imaging

/*
 * Converts images of the supported pixel formats into 8-bit RGB rows in a caller-supplied buffer,
 * 3 bytes per pixel. A public converter first checks the image and destination through Prepare or
 * Accept. It then hands a row range to a per-format row converter, which calls functions from a
 * RowKernels table. That table is the set pinned by ForceConversionPath, or else one picked once
 * (AVX-512, AVX2 or the portable scalar set). ConvertToRGBParallel splits the rows into bands that
 * separate threads convert into disjoint destination rows. The YUV products and tables in detail
 * are built on their first use.
 */
#include "PixelConvert.h"
#include "PixelInternal.h"
#include "PixelKernels.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace tellurix {
namespace pixel {

using namespace detail;

namespace detail {

namespace {

// The products of the YUV formula for every 8-bit chroma sample, computed exactly as the formula does, so that
// Y + kR[V] etc. give the same doubles as the formula written out.
struct YuvProducts {
    double r[256];  // 1.14 * v
    double g1[256]; // 0.394 * u
    double g2[256]; // 0.581 * v
    double b[256];  // 2.032 * u
    // Index i stands for the sample value i, whose centred chroma is i - 128, so index 128 holds
    // products of 0.
    YuvProducts() {
        for (int i = 0; i < 256; ++i) {
            const int c = i - 128;
            r[i] = 1.14 * c;
            g1[i] = 0.394 * c;
            g2[i] = 0.581 * c;
            b[i] = 2.032 * c;
        }
    }
};

// Built on the first call; the language guarantees a function-local static is initialised once,
// even when the first calls are concurrent.
const YuvProducts& Products() {
    static const YuvProducts products;
    return products;
}

} // namespace

namespace {

// For positive b this rounds the quotient down, where C++ division truncates toward zero:
// FloorDiv(-7, 2) = -4, while -7 / 2 = -3.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

#include "PixelKernelsPortable.inc"

// The initialiser order must match the field order of RowKernels. "scalar" is the name
// ConversionPathName reports and ForceConversionPath matches for this set.
const RowKernels kPortable = {"scalar",  GrayToRgbK,   WordsToRgbK,  WordsToBytesK, BgrxToRgbK,
                              BgrToRgbK, Yuv422ToRgbK, Yuv444ToRgbK, Yuv411ToRgbK,  YuvPlanarToRgbK};

} // namespace

YuvTables::YuvTables() {
    for (int i = 0; i < 256; ++i) {
        const int c = i - 128;
        // Integer forms of the factors 57/50 = 1.14 and 254/125 = 2.032, floored: c = -1 gives kR
        // = FloorDiv(-57, 50) = -2.
        kR[i] = static_cast<std::int16_t>(FloorDiv(57 * c, 50));
        kB[i] = static_cast<std::int16_t>(FloorDiv(254 * c, 125));
        rLowBelow[i] = static_cast<std::uint8_t>(c == 50 ? 8 : (c == 100 ? 15 : 0));
    }
    for (int U = 0; U < 256; ++U) {
        for (int V = 0; V < 256; ++V) {
            const int u = U - 128, v = V - 128;
            // t is 1000 times the green term -0.394u - 0.581v. A whole multiple of 1000, with u
            // and v not both 0, stores the marker kExact; every other pair stores floor(t / 1000).
            const int t = -394 * u - 581 * v;
            const bool integral = t % 1000 == 0 && (u != 0 || v != 0);
            kG[U * 256 + V] = integral ? kExact : static_cast<std::int8_t>(FloorDiv(t, 1000));
        }
    }
    for (int i = 0; i < 1280; ++i) {
        // clamp[i] holds ClampToByte(i - 640), so a sum s in -640..639 is looked up as clamp[s +
        // 640].
        clamp[i] = ClampToByte(i - 640);
    }
}

const YuvTables& YuvTableData() {
    static const YuvTables tables;
    return tables;
}

const RowKernels& PortableKernels() {
    return kPortable;
}

void YuvPixelToRgb(int Y, int U, int V, std::uint8_t* rgb) {
    const YuvProducts& p = Products();
    const double y = Y;
    rgb[0] = ClampToByte(static_cast<int>(y + p.r[V]));
    rgb[1] = ClampToByte(static_cast<int>(y - p.g1[U] - p.g2[V]));
    rgb[2] = ClampToByte(static_cast<int>(y + p.b[U]));
}

// Four samples cover two pixels that share one U and one V: Y0 U Y1 V when yFirst, otherwise U Y0
// V Y1.
void Yuv422PairToRgb(const std::uint8_t* pair, std::uint8_t* dst, bool yFirst) {
    if (yFirst) {
        YuvPixelToRgb(pair[0], pair[1], pair[3], dst);
        YuvPixelToRgb(pair[2], pair[1], pair[3], dst + 3);
    } else {
        YuvPixelToRgb(pair[1], pair[0], pair[2], dst);
        YuvPixelToRgb(pair[3], pair[0], pair[2], dst + 3);
    }
}

} // namespace detail

namespace {

// Kernel set chosen by ForceConversionPath; nullptr for the automatic choice.
const RowKernels* g_forced = nullptr;

// A forced set wins. Otherwise the choice is made on the first call and kept: AVX-512 if offered,
// then AVX2, then the portable set. A null pointer from a getter means that set isn't available.
const RowKernels& Kernels() {
    if (g_forced) {
        return *g_forced;
    }
    static const RowKernels* best = [] {
        if (const RowKernels* k = Avx512Kernels()) {
            return k;
        }
        if (const RowKernels* k = Avx2Kernels()) {
            return k;
        }
        return &PortableKernels();
    }();
    return *best;
}

bool DestinationOk(const ImageDesc& image, const std::uint8_t* dst, std::ptrdiff_t dstStride) {
    // Each destination row takes 3 bytes per pixel, so a 640-pixel image needs a stride of at
    // least 1920.
    return dst && dstStride >= 3 * static_cast<std::ptrdiff_t>(image.width);
}

// Row converters: rows y0..y1-1 of an image that passed CheckImage.

// Rows that lie back to back in the source (`rowBytes` apart) and in the destination are converted as one long
// row; returns the pixel count of that row, or 0 when the rows must be taken one by one.
int MergedRow(const ImageDesc& image, std::ptrdiff_t pitch, std::ptrdiff_t rowBytes, std::ptrdiff_t dstStride, int y0,
              int y1) {
    // Merging needs a source without padding (pitch equals the packed row size) and a stride of
    // exactly 3 * width. For example, Mono8 with width 100, rows 0..50, pitch 100 and stride 300
    // gives one kernel call over 5000 pixels. The 2^30 cap keeps the count within int.
    const long long pixels = static_cast<long long>(image.width) * (y1 - y0);
    if (pitch != rowBytes || dstStride != 3 * static_cast<std::ptrdiff_t>(image.width) || pixels > (1 << 30)) {
        return 0;
    }
    return static_cast<int>(pixels);
}

void GrayRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int y0, int y1) {
    const RowKernels& k = Kernels();
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    if (const int n = MergedRow(image, pitch, image.width, dstStride, y0, y1)) {
        k.grayToRgb(RowPtr(image, pitch, y0), dst + y0 * dstStride, n);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        k.grayToRgb(RowPtr(image, pitch, y), dst + y * dstStride, image.width);
    }
}

void MonoWordRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift, int y0, int y1) {
    const RowKernels& k = Kernels();
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    if (const int n = MergedRow(image, pitch, 2 * static_cast<std::ptrdiff_t>(image.width), dstStride, y0, y1)) {
        k.wordsToRgb(RowPtr(image, pitch, y0), dst + y0 * dstStride, n, shift);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        k.wordsToRgb(RowPtr(image, pitch, y), dst + y * dstStride, image.width, shift);
    }
}

void RgbByteRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int oR, int oG, int oB, int bpp,
                 int y0, int y1) {
    const RowKernels& k = Kernels();
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    int w = image.width;
    // A merged band becomes one row of n pixels, and the loop runs once.
    if (const int n = MergedRow(image, pitch, static_cast<std::ptrdiff_t>(bpp) * w, dstStride, y0, y1)) {
        w = n;
        y1 = y0 + 1;
    }
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* s = RowPtr(image, pitch, y);
        std::uint8_t* d = dst + y * dstStride;
        // Red at byte 2 and blue at byte 0 use the swap kernels. Red at byte 0 in a 3-byte pixel
        // is already RGB and is copied. Any other placement takes the per-byte loop.
        if (bpp == 4 && oR == 2 && oG == 1 && oB == 0) {
            k.bgrxToRgb(s, d, w);
        } else if (bpp == 3 && oR == 2 && oG == 1 && oB == 0) {
            k.bgrToRgb(s, d, w);
        } else if (bpp == 3 && oR == 0 && oG == 1 && oB == 2) {
            std::memcpy(d, s, 3 * static_cast<std::size_t>(w));
        } else {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = s + static_cast<std::ptrdiff_t>(x) * bpp;
                d[3 * x] = p[oR];
                d[3 * x + 1] = p[oG];
                d[3 * x + 2] = p[oB];
            }
        }
    }
}

void RgbWordRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift, int wordsPerPixel,
                 int y0, int y1) {
    // Words B, G, R -> bytes B, G, R in a row buffer -> RGB.
    const RowKernels& k = Kernels();
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    const int w = image.width;
    // This path goes row by row through a 3 * width byte buffer and never merges rows.
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(w));
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* s = RowPtr(image, pitch, y);
        if (wordsPerPixel == 3) {
            // With three words per pixel, the row is 3 * width consecutive words converted in one
            // kernel call. Other word counts take the three leading words of each pixel one at a
            // time.
            k.wordsToBytes(s, bgr.data(), 3 * w, shift);
        } else {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    bgr[3 * static_cast<std::size_t>(x) + c] =
                        static_cast<std::uint8_t>(ShiftLimit(LoadU16(s + 2 * (x * wordsPerPixel + c)), shift));
                }
            }
        }
        k.bgrToRgb(bgr.data(), dst + y * dstStride, w);
    }
}

void Bgr101010Rows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift, int y0, int y1) {
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* s = RowPtr(image, pitch, y);
        std::uint8_t* d = dst + y * dstStride;
        for (int x = 0; x < image.width; ++x) {
            // Bits 0-9, 10-19 and 20-29 go to output bytes 0, 1 and 2 through ShiftLimit, the same
            // field order as ReadRaw. Bits 30-31 are ignored.
            const std::uint32_t v = LoadU32(s + 4 * x);
            d[3 * x] = static_cast<std::uint8_t>(ShiftLimit(v & 0x3FFu, shift));
            d[3 * x + 1] = static_cast<std::uint8_t>(ShiftLimit((v >> 10) & 0x3FFu, shift));
            d[3 * x + 2] = static_cast<std::uint8_t>(ShiftLimit((v >> 20) & 0x3FFu, shift));
        }
    }
}

void PackedMonoRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift, int y0, int y1) {
    const RowKernels& k = Kernels();
    const std::uint8_t* data = Bytes(image);
    const int w = image.width;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) + 1);
    const bool v1 = image.format == ibpfMono12Packed_V1;
    for (int y = y0; y < y1; ++y) {
        // Packed mono data has no line pitch. A row starts at pixel index y * width, and an even
        // pixel index i starts a 3-byte pair at byte 3 * i / 2.
        const std::int64_t base = static_cast<std::int64_t>(y) * w;
        int x = 0;
        // Unpack whole 3-byte pairs inline; a row that starts or ends inside a pair uses the readers.
        if (base & 1) {
            grey[0] = static_cast<std::uint8_t>(
                ShiftLimit(v1 ? GetMono12Packed_V1Pixel(data, base) : GetMono12Packed_V2Pixel(data, base), shift));
            x = 1;
        }
        // base + x is even here, so p points at the start of a pair. Example: width 5, row 1 has
        // base 5. Pixel 0 comes from the reader, and pixels 1-2 and 3-4 come from bytes 9-11 and
        // 12-14.
        const std::uint8_t* p = data + (3 * (base + x)) / 2;
        for (; x + 1 < w; x += 2, p += 3) {
            unsigned a, b;
            if (v1) {
                // These are the bit layouts of GetMono12Packed_V1Pixel and of
                // GetMono12Packed_V2Pixel with n = 4, written inline.
                a = (p[1] & 0x0Fu) * 256u + p[0];
                b = p[2] * 16u + (p[1] >> 4);
            } else {
                a = (static_cast<unsigned>(p[0]) << 4) | (p[1] & 0x0Fu);
                b = (static_cast<unsigned>(p[2]) << 4) | (p[1] >> 4);
            }
            grey[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(ShiftLimit(a, shift));
            grey[static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(ShiftLimit(b, shift));
        }
        // A row that ends inside a pair leaves one pixel, which the reader takes; in row 0 of
        // width 5 this is pixel 4.
        if (x < w) {
            const std::int64_t i = base + x;
            grey[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
                ShiftLimit(v1 ? GetMono12Packed_V1Pixel(data, i) : GetMono12Packed_V2Pixel(data, i), shift));
        }
        k.grayToRgb(grey.data(), dst + y * dstStride, w);
    }
}

void RgbPlanarRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int y0, int y1) {
    const int w = image.width;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* r = PlaneRow(image, 0, w, y);
        const std::uint8_t* g = PlaneRow(image, 1, w, y);
        const std::uint8_t* b = PlaneRow(image, 2, w, y);
        std::uint8_t* d = dst + y * dstStride;
        for (int x = 0; x < w; ++x) {
            d[3 * x] = r[x];
            d[3 * x + 1] = g[x];
            d[3 * x + 2] = b[x];
        }
    }
}

void YuvPlanarRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int y0, int y1) {
    const RowKernels& k = Kernels();
    const int w = image.width;
    // The kernel converts w / 2 full pairs. An odd last pixel uses chroma index w / 2: with w = 5,
    // pixels 0-3 go through the kernel and pixel 4 uses chroma sample 2.
    const int cw = (w + 1) / 2;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* py = PlaneRow(image, 0, w, y);
        const std::uint8_t* pu = PlaneRow(image, 1, cw, y);
        const std::uint8_t* pv = PlaneRow(image, 2, cw, y);
        std::uint8_t* d = dst + y * dstStride;
        k.yuvPlanarToRgb(py, pu, pv, d, w / 2);
        if (w & 1) {
            YuvPixelToRgb(py[w - 1], pu[w / 2], pv[w / 2], d + 3 * (w - 1));
        }
    }
}

void Yuv422Rows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift, int y0, int y1) {
    const RowKernels& k = Kernels();
    const int format = image.format;
    const bool yFirst = Yuv422YFirst(format);
    const bool words = Yuv422SampleBytes(format) == 2;
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    const int w = image.width;
    const int pairs = w / 2;
    // Only 8-bit data of even width can merge, because each row is then whole pairs of 2 * w bytes
    // and no pair spans two lines.
    if (!words && w % 2 == 0) {
        if (const int n = MergedRow(image, pitch, 2 * static_cast<std::ptrdiff_t>(w), dstStride, y0, y1)) {
            k.yuv422ToRgb(RowPtr(image, pitch, y0), dst + y0 * dstStride, n / 2, yFirst);
            return;
        }
    }
    // Word formats are first reduced to bytes, 2 * w samples per row, through wordsToBytes with
    // the shift, into this buffer that is reused across rows.
    std::vector<std::uint8_t> samples(words ? 2 * static_cast<std::size_t>(w) : 0);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = RowPtr(image, pitch, y);
        std::uint8_t* d = dst + y * dstStride;
        const std::uint8_t* s = row;
        if (words) {
            k.wordsToBytes(row, samples.data(), 2 * w, shift);
            s = samples.data();
        }
        k.yuv422ToRgb(s, d, pairs, yFirst);
        if (w & 1) {
            // The last pixel of an odd width: its pair may be cut by the end of the line.
            const int x = w - 1;
            const Yuv422Pos pos = Yuv422Positions(format, x, RowBytesAvailable(image, pitch, y));
            auto sample = [&](std::ptrdiff_t i) -> int {
                if (words) {
                    // A missing word chroma sample is 512 before the shift, the word counterpart
                    // of byte 128.
                    return ShiftLimit(i >= 0 ? LoadU16(row + 2 * i) : 512u, shift);
                }
                return i >= 0 ? row[i] : 128;
            };
            YuvPixelToRgb(sample(pos.y), sample(pos.u), sample(pos.v), d + 3 * x);
        }
    }
}

void Yuv444Rows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int oY, int oU, int oV, int shift,
                int y0, int y1) {
    const RowKernels& k = Kernels();
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    // Word variants go through a 3 * w sample buffer. oY, oU and oV pick the sample within each
    // 3-sample pixel.
    const bool words = image.format == ibpfYUV444_UYV_10Packed || image.format == ibpfYUV444_10Packed;
    const int w = image.width;
    std::vector<std::uint8_t> samples(words ? 3 * static_cast<std::size_t>(w) : 0);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* s = RowPtr(image, pitch, y);
        if (words) {
            k.wordsToBytes(s, samples.data(), 3 * w, shift);
            s = samples.data();
        }
        k.yuv444ToRgb(s, dst + y * dstStride, w, oY, oU, oV);
    }
}

void Yuv411Rows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int y0, int y1) {
    const RowKernels& k = Kernels();
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    const int w = image.width;
    // The kernel handles whole 4-pixel groups. The trailing 1 to 3 pixels are located with
    // Yuv411Positions, and a missing V becomes 128.
    const int fullGroups = w / 4;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = RowPtr(image, pitch, y);
        std::uint8_t* d = dst + y * dstStride;
        k.yuv411ToRgb(row, d, fullGroups);
        const std::ptrdiff_t avail = RowBytesAvailable(image, pitch, y);
        for (int x = 4 * fullGroups; x < w; ++x) {
            const Yuv422Pos pos = Yuv411Positions(x, avail);
            YuvPixelToRgb(row[pos.y], row[pos.u], pos.v >= 0 ? row[pos.v] : 128, d + 3 * x);
        }
    }
}

// Converts rows y0..y1-1 of a checked image; false for formats without conversion.
bool ConvertRows(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift, int y0, int y1) {
    // For the packed RGB formats the offsets name the bytes holding red, green and blue.
    // RGB888Packed and RGBx888Packed pass 2, 1, 0 and reach the swap kernels; BGR888Packed passes
    // 0, 1, 2 and is copied as is. The UYV 4:4:4 formats put Y at sample 1 and U at sample 0.
    switch (image.format) {
    case ibpfMono8:
        GrayRows(image, dst, dstStride, y0, y1);
        return true;
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
        MonoWordRows(image, dst, dstStride, shift, y0, y1);
        return true;
    case ibpfRGBx888Packed:
        RgbByteRows(image, dst, dstStride, 2, 1, 0, 4, y0, y1);
        return true;
    case ibpfRGB888Packed:
        RgbByteRows(image, dst, dstStride, 2, 1, 0, 3, y0, y1);
        return true;
    case ibpfBGR888Packed:
        RgbByteRows(image, dst, dstStride, 0, 1, 2, 3, y0, y1);
        return true;
    case ibpfRGBx888Planar:
        RgbPlanarRows(image, dst, dstStride, y0, y1);
        return true;
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        Yuv422Rows(image, dst, dstStride, shift, y0, y1);
        return true;
    case ibpfYUV422Planar:
        YuvPlanarRows(image, dst, dstStride, y0, y1);
        return true;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        RgbWordRows(image, dst, dstStride, shift, 3, y0, y1);
        return true;
    case ibpfMono12Packed_V2:
    case ibpfMono12Packed_V1:
        PackedMonoRows(image, dst, dstStride, shift, y0, y1);
        return true;
    case ibpfBGR101010Packed_V2:
        Bgr101010Rows(image, dst, dstStride, shift, y0, y1);
        return true;
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444_UYV_10Packed:
        Yuv444Rows(image, dst, dstStride, 1, 0, 2, shift, y0, y1);
        return true;
    case ibpfYUV444Packed:
    case ibpfYUV444_10Packed:
        Yuv444Rows(image, dst, dstStride, 0, 1, 2, shift, y0, y1);
        return true;
    case ibpfYUV411_UYYVYY_Packed:
        Yuv411Rows(image, dst, dstStride, y0, y1);
        return true;
    default:
        return false;
    }
}

// The image is checked first, then the destination. appliedShift is derived only when both pass,
// and status tells the caller which check failed.
ConvertResult Prepare(const ImageDesc& image, const std::uint8_t* dst, std::ptrdiff_t dstStride, int selectedShift) {
    ConvertResult result;
    result.status = CheckImage(image);
    if (result.status == ImageCheck::ok && !DestinationOk(image, dst, dstStride)) {
        result.status = ImageCheck::badLayout;
    }
    if (result.status == ImageCheck::ok) {
        result.appliedShift = AppliedShift(image.format, selectedShift);
    }
    return result;
}

// The checks of the single converters: a valid image of one of the accepted formats and a valid destination.
bool Accept(const ImageDesc& image, const std::uint8_t* dst, std::ptrdiff_t dstStride,
            std::initializer_list<int> formats) {
    // The format list is tested first, so an image of another format is refused without running
    // CheckImage.
    if (std::find(formats.begin(), formats.end(), static_cast<int>(image.format)) == formats.end()) {
        return false;
    }
    return CheckImage(image) == ImageCheck::ok && DestinationOk(image, dst, dstStride);
}

int ClampShift(int shift) {
    // The single converters take the caller's shift directly, limited to 0..16. The full
    // converters instead derive it through AppliedShift.
    return shift < 0 ? 0 : (shift > 16 ? 16 : shift);
}

} // namespace

// All rows are converted on the calling thread. When a check fails, dst is left untouched and the
// result carries the status.
ConvertResult ConvertToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int selectedShift) {
    ConvertResult result = Prepare(image, dst, dstStride, selectedShift);
    if (result) {
        ConvertRows(image, dst, dstStride, result.appliedShift, 0, image.height);
    }
    return result;
}

ConvertResult ConvertToRGBParallel(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride,
                                   int selectedShift, int threadCount) {
    ConvertResult result = Prepare(image, dst, dstStride, selectedShift);
    if (!result) {
        return result;
    }
    // threadCount is limited to 1..height, so zero or negative counts give one band, and an image
    // shorter than the thread count gets one band per row.
    const int bands = std::max(1, std::min(threadCount, image.height));
    if (bands == 1) {
        ConvertRows(image, dst, dstStride, result.appliedShift, 0, image.height);
        return result;
    }
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(bands - 1));
    // Rows are split in 64-bit arithmetic: height 1000 with 3 bands gives starts 0, 333 and 666,
    // and end 1000.
    auto bandStart = [&](int b) { return static_cast<int>(static_cast<long long>(image.height) * b / bands); };
    // Band 0 belongs to the calling thread, and started is the index of the next band still to get
    // a worker.
    int started = 1;
    try {
        for (; started < bands; ++started) {
            const int y0 = bandStart(started), y1 = bandStart(started + 1);
            // Workers hold image and result by reference; the joins below keep both valid until
            // every worker has finished. Capacity was reserved, so adding a worker never moves the
            // thread objects already running.
            workers.emplace_back([&image, dst, dstStride, &result, y0, y1] {
                ConvertRows(image, dst, dstStride, result.appliedShift, y0, y1);
            });
        }
    } catch (const std::exception&) {
        // No more threads to be had: the calling thread converts the bands that got none.
    }
    // The calling thread converts band 0 while the workers run. It then converts, as one range,
    // any bands from `started` on that got no thread.
    ConvertRows(image, dst, dstStride, result.appliedShift, 0, bandStart(1));
    if (started < bands) {
        ConvertRows(image, dst, dstStride, result.appliedShift, bandStart(started), image.height);
    }
    // Every worker is joined before returning, so dst is fully written when the caller sees the
    // result.
    for (std::thread& t : workers) {
        t.join();
    }
    return result;
}

bool Copy2ByteMonoImage(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift) {
    if (!Accept(image, dst, dstStride, {ibpfMono16, ibpfMono10, ibpfMono12, ibpfMono14})) {
        return false;
    }
    MonoWordRows(image, dst, dstStride, ClampShift(shift), 0, image.height);
    return true;
}

bool CopyRGBImage(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int offsetR, int offsetG,
                  int offsetB, int bytesPerPixel) {
    if (!Accept(image, dst, dstStride, {ibpfRGBx888Packed, ibpfRGB888Packed, ibpfBGR888Packed})) {
        return false;
    }
    // The caller's byte count must equal the format's pixel size, and each offset must lie inside
    // a pixel, or nothing is copied.
    const int bpp = InterleavedBytesPerPixel(image.format);
    if (bytesPerPixel != bpp || offsetR < 0 || offsetG < 0 || offsetB < 0 || offsetR >= bpp || offsetG >= bpp ||
        offsetB >= bpp) {
        return false;
    }
    RgbByteRows(image, dst, dstStride, offsetR, offsetG, offsetB, bytesPerPixel, 0, image.height);
    return true;
}

bool Copy2ByteRGBImage(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift,
                       int wordsPerPixel) {
    // Besides the format, wordsPerPixel must be 3.
    if (!Accept(image, dst, dstStride,
                {ibpfRGB101010Packed, ibpfRGB121212Packed, ibpfRGB141414Packed, ibpfRGB161616Packed}) ||
        wordsPerPixel != 3) {
        return false;
    }
    RgbWordRows(image, dst, dstStride, ClampShift(shift), wordsPerPixel, 0, image.height);
    return true;
}

bool ConvertPlanarYUVToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride) {
    if (!Accept(image, dst, dstStride, {ibpfYUV422Planar})) {
        return false;
    }
    YuvPlanarRows(image, dst, dstStride, 0, image.height);
    return true;
}

bool ConvertPackedYUV422ToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift) {
    if (!Accept(image, dst, dstStride,
                {ibpfYUV422Packed, ibpfYUV422_UYVYPacked, ibpfYUV422_10Packed, ibpfYUV422_UYVY_10Packed})) {
        return false;
    }
    Yuv422Rows(image, dst, dstStride, ClampShift(shift), 0, image.height);
    return true;
}

bool ConvertPackedYUV444ToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int offsetY,
                              int offsetU, int offsetV, int shift) {
    if (!Accept(image, dst, dstStride,
                {ibpfYUV444_UYVPacked, ibpfYUV444_UYV_10Packed, ibpfYUV444Packed, ibpfYUV444_10Packed})) {
        return false;
    }
    // Each offset must be 0, 1 or 2, naming a sample within the 3-sample pixel.
    for (int o : {offsetY, offsetU, offsetV}) {
        if (o < 0 || o > 2) {
            return false;
        }
    }
    Yuv444Rows(image, dst, dstStride, offsetY, offsetU, offsetV, ClampShift(shift), 0, image.height);
    return true;
}

bool ConvertPackedYUV411_UYYVYYToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride) {
    if (!Accept(image, dst, dstStride, {ibpfYUV411_UYYVYY_Packed})) {
        return false;
    }
    Yuv411Rows(image, dst, dstStride, 0, image.height);
    return true;
}

// Reports the forced set if there is one, otherwise the automatic choice, which this call makes if
// it hasn't been made yet.
const char* ConversionPathName() {
    return Kernels().name;
}

bool ForceConversionPath(const char* name) {
    // A null name returns to the automatic choice.
    if (!name) {
        g_forced = nullptr;
        return true;
    }
    const std::string wanted = name;
    // Sets whose getter returns null are skipped, so only an available set can be forced. An
    // unknown name returns false and leaves the current choice in place.
    for (const RowKernels* k : {Avx512Kernels(), Avx2Kernels(), &PortableKernels()}) {
        if (k && wanted == k->name) {
            g_forced = k;
            return true;
        }
    }
    return false;
}

} // namespace pixel
} // namespace tellurix

/*
 * Maps pixel format values to names and channel depths through one table, and from it decides
 * which formats are supported, how many bytes a row needs and where each channel lies in an image
 * buffer. minimumLinePitch gives the pitch describeImage uses when the caller passes 0, and a
 * positive width it returns 0 for makes describeImage fail. The Bayer helpers name parities and
 * work out, through bayerColorAt, which parity applies once the image origin moves by an offset or
 * the image is mirrored. Every function is noexcept and reports bad input through its return
 * value.
 */
#include "tzdm_imaging/pixel_format.h"

#include <climits>
#include <cstring>

namespace tzdm::imaging {
namespace {

// name is null for values that have no format (0 and 19); bits is the depth of one channel sample.
struct FormatInfo {
    const char* name;
    int bits;
};

// Indexed by the format value 0..29.
constexpr FormatInfo kFormats[30] = {
    {nullptr, 8},                 // 0
    {"Mono8", 8},                 // 1
    {"Mono16", 16},               // 2
    {"RGBx888Packed", 8},         // 3
    {"YUV422Packed", 8},          // 4
    {"RGBx888Planar", 8},         // 5
    {"Mono10", 10},               // 6
    {"Mono12", 12},               // 7
    {"Mono14", 14},               // 8
    {"RGB888Packed", 8},          // 9
    {"YUV444Planar", 8},          // 10
    {"Mono32", 32},               // 11
    {"YUV422Planar", 8},          // 12
    {"RGB101010Packed", 10},      // 13
    {"RGB121212Packed", 12},      // 14
    {"RGB141414Packed", 14},      // 15
    {"RGB161616Packed", 16},      // 16
    {"YUV422_UYVYPacked", 8},     // 17
    {"Mono12Packed_V2", 12},      // 18
    {nullptr, 8},                 // 19
    {"YUV422_10Packed", 10},      // 20
    {"YUV422_UYVY_10Packed", 10}, // 21
    {"BGR888Packed", 8},          // 22
    {"BGR101010Packed_V2", 10},   // 23
    {"YUV444_UYVPacked", 8},      // 24
    {"YUV444_UYV_10Packed", 10},  // 25
    {"YUV444Packed", 8},          // 26
    {"YUV444_10Packed", 10},      // 27
    {"Mono12Packed_V1", 12},      // 28
    {"YUV411_UYYVYY_Packed", 8},  // 29
};

// Checks the raw enum value, so a cast from an unchecked integer yields nullptr instead of
// indexing outside the table.
const FormatInfo* info(PixelFormat format) {
    const int v = static_cast<int>(format);
    return (v >= 0 && v < 30) ? &kFormats[v] : nullptr;
}

} // namespace

// Returns nullptr both out of range and for the unnamed slots 0 and 19.
const char* pixelFormatName(PixelFormat format) noexcept {
    const FormatInfo* i = info(format);
    return i ? i->name : nullptr;
}

// Exact, case-sensitive linear search; *format is written only on a match, and unnamed slots are
// skipped. YUV444Planar and Mono32 are found as well, though isSupportedFormat rejects them.
bool pixelFormatFromName(const char* name, PixelFormat* format) noexcept {
    if (!name || !format) {
        return false;
    }
    for (int v = 0; v < 30; ++v) {
        if (kFormats[v].name && std::strcmp(kFormats[v].name, name) == 0) {
            *format = static_cast<PixelFormat>(v);
            return true;
        }
    }
    return false;
}

// Examples: Mono12 gives 12, RGB101010Packed gives 10, and slot 19 gives the 8 from its table
// entry.
int bitsPerChannel(PixelFormat format) noexcept {
    const FormatInfo* i = info(format);
    // Mono32 has no reader anywhere; the program treats everything outside 2..28 as 8 bits.
    if (!i || format == PixelFormat::Mono32) {
        return 8;
    }
    return i->bits;
}

// Mono32 is not counted as mono here.
bool isMonoFormat(PixelFormat format) noexcept {
    switch (format) {
    case PixelFormat::Mono8:
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono14:
    case PixelFormat::Mono16:
    case PixelFormat::Mono12Packed_V1:
    case PixelFormat::Mono12Packed_V2:
        return true;
    default:
        return false;
    }
}

// A format must have a name and be neither YUV444Planar nor Mono32; minimumLinePitch and
// describeImage both begin with this check.
bool isSupportedFormat(PixelFormat format) noexcept {
    const FormatInfo* i = info(format);
    return i && i->name && format != PixelFormat::YUV444Planar && format != PixelFormat::Mono32;
}

// Values outside the five enumerators fall through the switch to nullptr.
const char* bayerParityName(BayerParity parity) noexcept {
    switch (parity) {
    case BayerParity::Undefined:
        return "Undefined";
    case BayerParity::GreenRed:
        return "Green-red";
    case BayerParity::RedGreen:
        return "Red-green";
    case BayerParity::BlueGreen:
        return "Blue-green";
    case BayerParity::GreenBlue:
        return "Green-blue";
    }
    return nullptr;
}

// Only the offsets modulo 2 matter; the & 1 masks also handle negative offsets, since -1 & 1 is 1.
BayerParity bayerParityAtOffset(BayerParity parity, int offsetX, int offsetY) noexcept {
    if (parity == BayerParity::Undefined) {
        return parity;
    }
    // The parity's site 0 moves: find the parity whose site 0 is the colour at (offsetX, offsetY) and whose site 1
    // matches the colour one to the right.
    const BayerColor c0 = bayerColorAt(parity, offsetX & 1, offsetY & 1);
    // Two horizontally adjacent colours are matched against the first two sites of each of the
    // four candidates, tried in enum order; the first match wins.
    const BayerColor c1 = bayerColorAt(parity, (offsetX & 1) + 1, offsetY & 1);
    for (int p = 0; p < 4; ++p) {
        const auto candidate = static_cast<BayerParity>(p);
        if (bayerColorAt(candidate, 0, 0) == c0 && bayerColorAt(candidate, 1, 0) == c1) {
            return candidate;
        }
    }
    return BayerParity::Undefined; // not reached
}

// Example: mirroring a 640-wide image horizontally gives offset 639, which is odd; for width 641
// the offset 640 is even, so the x offset has no effect.
BayerParity bayerParityAfterMirror(BayerParity parity, int width, int height, bool horizontal, bool vertical) noexcept {
    // After a horizontal mirror the new pixel 0 was pixel width-1; likewise for rows.
    return bayerParityAtOffset(parity, horizontal ? width - 1 : 0, vertical ? height - 1 : 0);
}

// Bytes of one unpadded row, or 0 for a negative width, an unsupported format, a width the chroma
// grouping cannot split, the packed 12-bit formats or a result above INT_MAX. Width 0 gives 0 for
// every format.
int minimumLinePitch(PixelFormat format, int width) noexcept {
    if (width < 0 || !isSupportedFormat(format)) {
        return 0;
    }
    const long long w = width;
    long long pitch = 0;
    switch (format) {
    case PixelFormat::Mono8:
    case PixelFormat::RGBx888Planar:
        pitch = w;
        break;
    case PixelFormat::YUV422Planar:
        // 4:2:2 formats share chroma between pixel pairs, so an odd width has no valid row.
        if (w % 2) {
            return 0;
        }
        pitch = w;
        break;
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono14:
    case PixelFormat::Mono16:
        pitch = 2 * w;
        break;
    case PixelFormat::YUV422Packed:
    case PixelFormat::YUV422_UYVYPacked:
        if (w % 2) {
            return 0;
        }
        pitch = 2 * w;
        break;
    case PixelFormat::YUV422_10Packed:
    case PixelFormat::YUV422_UYVY_10Packed:
        if (w % 2) {
            return 0;
        }
        pitch = 4 * w;
        break;
    case PixelFormat::RGBx888Packed:
    case PixelFormat::BGR101010Packed_V2:
        pitch = 4 * w;
        break;
    case PixelFormat::RGB888Packed:
    case PixelFormat::BGR888Packed:
    case PixelFormat::YUV444_UYVPacked:
    case PixelFormat::YUV444Packed:
        pitch = 3 * w;
        break;
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
    case PixelFormat::YUV444_UYV_10Packed:
    case PixelFormat::YUV444_10Packed:
        pitch = 6 * w;
        break;
    case PixelFormat::YUV411_UYYVYY_Packed:
        if (w % 4) {
            return 0;
        }
        // Six bytes for each group of four pixels: width 8 gives 12 bytes.
        pitch = 3 * w / 2;
        break;
    // Packed 12-bit pixels are numbered across rows with no row boundary, so no pitch exists;
    // describeImage sizes them separately.
    case PixelFormat::Mono12Packed_V1:
    case PixelFormat::Mono12Packed_V2:
    default:
        return 0;
    }
    // w is long long, so 6 * w cannot overflow before this check.
    return pitch > INT_MAX ? 0 : static_cast<int>(pitch);
}

// Writes *layout only on success; channelCount starts at 3 and the single-channel formats lower
// it.
bool describeImage(PixelFormat format, int width, int height, int linePitch, ImageLayout* layout) noexcept {
    if (!layout || !isSupportedFormat(format) || width < 0 || height < 0 || linePitch < 0) {
        return false;
    }
    ImageLayout l;
    l.channelCount = 3;
    const bool packed12 = format == PixelFormat::Mono12Packed_V1 || format == PixelFormat::Mono12Packed_V2;
    if (packed12) {
        // Pixels take 1.5 bytes each, rounded up over the whole image: 5 x 3 pixels need (45 + 1)
        // / 2 = 23 bytes. The caller's linePitch is not used and 0 is reported.
        const unsigned long long size = (3ull * static_cast<unsigned long long>(width) * height + 1) / 2;
        if (size > INT_MAX) {
            return false;
        }
        l.bytesPerPixel = 2;
        l.channelCount = 1;
        l.linePitch = 0;
        l.size = static_cast<std::size_t>(size);
        l.channels[0] = {0, 0, 0, "Mono"};
        *layout = l;
        return true;
    }
    const int minPitch = minimumLinePitch(format, width);
    // Width 0 gives minPitch 0 legitimately, so only a positive width with pitch 0 is refused.
    if (minPitch == 0 && width > 0) {
        return false; // illegal width for this format
    }
    // A linePitch of 0 asks for the tightest pitch; a larger one keeps padding after each row,
    // e.g. width 10 in RGB888Packed needs 30 bytes but 32 is accepted.
    const int lp = linePitch == 0 ? minPitch : linePitch;
    if (lp < minPitch) {
        return false;
    }
    l.linePitch = lp;
    // plane is computed in 64 bits, so the size check at the end catches overflow; channel offsets
    // count bytes from the buffer start to the channel's first sample.
    const long long plane = static_cast<long long>(lp) * height;
    long long size = plane;
    auto set = [&](int i, long long offset, int pitch, int pixelPitch, const char* desc) {
        l.channels[i] = {static_cast<std::ptrdiff_t>(offset), pitch, pixelPitch, desc};
    };
    switch (format) {
    case PixelFormat::Mono8:
        l.bytesPerPixel = 1;
        l.channelCount = 1;
        set(0, 0, lp, 1, "Mono");
        break;
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono14:
    case PixelFormat::Mono16:
        l.bytesPerPixel = 2;
        l.channelCount = 1;
        set(0, 0, lp, 2, "Mono");
        break;
    case PixelFormat::RGBx888Packed:
        l.bytesPerPixel = 4;
        set(0, 2, lp, 4, "R");
        set(1, 1, lp, 4, "G");
        set(2, 0, lp, 4, "B");
        break;
    case PixelFormat::RGB888Packed:
        l.bytesPerPixel = 3;
        set(0, 2, lp, 3, "R");
        set(1, 1, lp, 3, "G");
        set(2, 0, lp, 3, "B");
        break;
    case PixelFormat::BGR888Packed:
        l.bytesPerPixel = 3;
        set(0, 2, lp, 3, "B");
        set(1, 1, lp, 3, "G");
        set(2, 0, lp, 3, "R");
        break;
    case PixelFormat::RGBx888Planar:
        l.bytesPerPixel = 1;
        set(0, 0, lp, 1, "R");
        set(1, plane, lp, 1, "G");
        set(2, 2 * plane, lp, 1, "B");
        // Three full planes R, G, B follow one another, each lp * height bytes.
        size = 3 * plane;
        break;
    case PixelFormat::YUV422Planar:
        l.bytesPerPixel = 1;
        set(0, 0, lp, 1, "Y");
        set(1, plane, lp / 2, 1, "U");
        set(2, plane + static_cast<long long>(lp / 2) * height, lp / 2, 1, "V");
        // The U and V planes each have pitch lp / 2 over the same height, so together they add one
        // plane.
        size = 2 * plane;
        break;
    case PixelFormat::YUV422Packed:
        l.bytesPerPixel = 2;
        set(0, 0, lp, 2, "Y");
        set(1, 1, lp, 4, "U");
        set(2, 3, lp, 4, "V");
        break;
    case PixelFormat::YUV422_UYVYPacked:
        l.bytesPerPixel = 2;
        set(0, 0, lp, 4, "U");
        set(1, 1, lp, 2, "Y");
        set(2, 2, lp, 4, "V");
        break;
    case PixelFormat::YUV422_10Packed:
        l.bytesPerPixel = 4;
        set(0, 0, lp, 4, "Y");
        set(1, 2, lp, 8, "U");
        set(2, 6, lp, 8, "V");
        break;
    case PixelFormat::YUV422_UYVY_10Packed:
        l.bytesPerPixel = 4;
        set(0, 0, lp, 8, "U");
        set(1, 2, lp, 4, "Y");
        set(2, 4, lp, 8, "V");
        break;
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
        l.bytesPerPixel = 6;
        set(0, 4, lp, 6, "R");
        set(1, 2, lp, 6, "G");
        set(2, 0, lp, 6, "B");
        break;
    // All three channels share offset 0 because they are bit fields of one 32-bit word, not
    // separate bytes.
    case PixelFormat::BGR101010Packed_V2:
        l.bytesPerPixel = 4;
        set(0, 0, lp, 4, "B");
        set(1, 0, lp, 4, "G");
        set(2, 0, lp, 4, "R");
        break;
    case PixelFormat::YUV444_UYVPacked:
        l.bytesPerPixel = 3;
        set(0, 0, lp, 3, "U");
        set(1, 1, lp, 3, "Y");
        set(2, 2, lp, 3, "V");
        break;
    case PixelFormat::YUV444Packed:
        l.bytesPerPixel = 3;
        set(0, 0, lp, 3, "Y");
        set(1, 1, lp, 3, "U");
        set(2, 2, lp, 3, "V");
        break;
    case PixelFormat::YUV444_UYV_10Packed:
        l.bytesPerPixel = 6;
        set(0, 0, lp, 6, "U");
        set(1, 2, lp, 6, "Y");
        set(2, 4, lp, 6, "V");
        break;
    case PixelFormat::YUV444_10Packed:
        l.bytesPerPixel = 6;
        set(0, 0, lp, 6, "Y");
        set(1, 2, lp, 6, "U");
        set(2, 4, lp, 6, "V");
        break;
    case PixelFormat::YUV411_UYYVYY_Packed:
        l.bytesPerPixel = 2;
        set(0, 0, lp, 6, "U");
        set(1, 1, lp, 1, "Y");
        set(2, 3, lp, 6, "V");
        break;
    default:
        return false;
    }
    // Images over INT_MAX bytes are refused, so every size and offset stays within int.
    if (size > INT_MAX) {
        return false;
    }
    l.size = static_cast<std::size_t>(size);
    *layout = l;
    return true;
}

} // namespace tzdm::imaging

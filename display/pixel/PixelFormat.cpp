/*
 * Maps pixel format and Bayer parity values to names and back through two constant tables, derives
 * bit depth and display shift from the format table, and validates an ImageDesc before any reader
 * or converter touches its bytes. Format lookups index kFormats directly by value, while parity
 * lookups scan kParities because parity values start at -1. CheckImage dispatches on format:
 * bit-packed mono is sized by linear pixel count, planar formats check each plane with PlaneFits,
 * and every other displayable format is checked as interleaved rows against EffectiveLinePitch.
 */
#include "PixelFormat.h"
#include "PixelInternal.h"

#include <cstdio>

namespace tellurix {
namespace pixel {

namespace {

// One entry per format value; `readable` alone decides IsDisplayable, so a false entry makes
// CheckImage report unsupportedFormat.
struct FormatInfo {
    const char* name; // nullptr: no name, no reader
    int bits;         // bits per channel
    bool readable;    // displayed, analysed, described
};

// Indexed by format value 0..29.
const FormatInfo kFormats[] = {
    {nullptr, 8, false},                // 0
    {"Mono8", 8, true},                 // 1
    {"Mono16", 16, true},               // 2
    {"RGBx888Packed", 8, true},         // 3
    {"YUV422Packed", 8, true},          // 4
    {"RGBx888Planar", 8, true},         // 5
    {"Mono10", 10, true},               // 6
    {"Mono12", 12, true},               // 7
    {"Mono14", 14, true},               // 8
    {"RGB888Packed", 8, true},          // 9
    {"YUV444Planar", 8, false},         // 10
    {"Mono32", 32, false},              // 11
    {"YUV422Planar", 8, true},          // 12
    {"RGB101010Packed", 10, true},      // 13
    {"RGB121212Packed", 12, true},      // 14
    {"RGB141414Packed", 14, true},      // 15
    {"RGB161616Packed", 16, true},      // 16
    {"YUV422_UYVYPacked", 8, true},     // 17
    {"Mono12Packed_V2", 12, true},      // 18
    {nullptr, 8, false},                // 19
    {"YUV422_10Packed", 10, true},      // 20
    {"YUV422_UYVY_10Packed", 10, true}, // 21
    {"BGR888Packed", 8, true},          // 22
    {"BGR101010Packed_V2", 10, true},   // 23
    {"YUV444_UYVPacked", 8, true},      // 24
    {"YUV444_UYV_10Packed", 10, true},  // 25
    {"YUV444Packed", 8, true},          // 26
    {"YUV444_10Packed", 10, true},      // 27
    {"Mono12Packed_V1", 12, true},      // 28
    {"YUV411_UYYVYY_Packed", 8, true},  // 29
};
constexpr int kFormatCount = static_cast<int>(sizeof(kFormats) / sizeof(kFormats[0]));

// Bounds check before indexing, so -1 or 30 yields nullptr, which PixelFormatName passes on and
// IsDisplayable turns into false.
const FormatInfo* Info(int format) {
    return (format >= 0 && format < kFormatCount) ? &kFormats[format] : nullptr;
}

struct ParityInfo {
    int value;
    const char* name;
    const char* planes[4];
};

// planes[] is indexed by BayerPlane, (y & 1) * 2 + (x & 1); for bmpRG an odd row, odd column pixel
// is plane 3, "B".
const ParityInfo kParities[] = {
    {bmpUndefined, "Undefined", {nullptr, nullptr, nullptr, nullptr}},
    {bmpGR, "Green-red", {"G(red)", "R", "B", "G(blue)"}},
    {bmpRG, "Red-green", {"R", "G(red)", "G(blue)", "B"}},
    {bmpBG, "Blue-green", {"B", "G(blue)", "G(red)", "R"}},
    {bmpGB, "Green-blue", {"G(blue)", "B", "R", "G(red)"}},
};

const ParityInfo* Parity(int parity) {
    for (const ParityInfo& p : kParities) {
        if (p.value == parity) {
            return &p;
        }
    }
    return nullptr;
}

// Byte count helpers in 64 bits so that no product of the image's dimensions can overflow.
using i64 = long long;

// Pitch 0 means the plane's rows are exactly planeWidth bytes. The last row needs only planeWidth
// bytes, not a full pitch: width 5, height 4, chroma width 3, pitch 0, offset 20 gives end 20 + 3
// * 3 + 3 = 32, so size must be at least 32.
bool PlaneFits(const ImageDesc& image, int plane, int planeWidth) {
    const PlaneDesc& p = image.planes[plane];
    const i64 pitch = p.linePitch != 0 ? p.linePitch : planeWidth;
    if (p.offset < 0 || pitch < planeWidth) {
        return false;
    }
    if (image.size == 0) {
        return true;
    }
    // height is positive here because CheckImage rejects non-positive heights before calling
    // PlaneFits.
    const i64 end = static_cast<i64>(p.offset) + static_cast<i64>(image.height - 1) * pitch + planeWidth;
    return end <= static_cast<i64>(image.size);
}

} // namespace

const char* PixelFormatName(int format) {
    const FormatInfo* info = Info(format);
    return info ? info->name : nullptr;
}

// An unknown name returns ibpfMono8, itself a valid format, so only a non-empty `error` tells
// failure from a genuine "Mono8".
TImageBufferPixelFormat PixelFormatFromString(const std::string& name, std::string* error) {
    if (error) {
        error->clear();
    }
    for (int f = 0; f < kFormatCount; ++f) {
        if (kFormats[f].name && name == kFormats[f].name) {
            return static_cast<TImageBufferPixelFormat>(f);
        }
    }
    if (error) {
        *error = "Unsupported pixel format(" + name + ").\n";
    }
    return ibpfMono8;
}

const char* BayerParityName(int parity) {
    const ParityInfo* p = Parity(parity);
    return p ? p->name : nullptr;
}

// "Undefined" and an unknown name both return bmpUndefined; only the `error` text tells them
// apart.
TBayerMosaicParity BayerParityFromString(const std::string& name, std::string* error) {
    if (error) {
        error->clear();
    }
    for (const ParityInfo& p : kParities) {
        if (name == p.name) {
            return static_cast<TBayerMosaicParity>(p.value);
        }
    }
    if (error) {
        *error = "Unsupported bayer parity(" + name + ").\n";
    }
    return bmpUndefined;
}

const char* BayerPlaneDescription(int parity, int plane) {
    const ParityInfo* p = Parity(parity);
    if (!p || plane < 0 || plane > 3) {
        return nullptr;
    }
    return p->planes[plane];
}

// The range check keeps the table index valid; e.g. Mono12 (7) gives 12 and RGB161616Packed (16)
// gives 16.
int GetChannelBitDepth(int format) {
    if (format < 2 || format > 28) {
        return 8;
    }
    return kFormats[format].bits;
}

// Mono12 with selection 2: (12 - 8) - 2 = 2; selection 6 gives -2, raised to 0. Mono16 with
// selection 0 gives 8.
int AppliedShift(int format, int selectedShift) {
    if (selectedShift < 0) {
        selectedShift = 0;
    }
    const int shift = (GetChannelBitDepth(format) - 8) - selectedShift;
    return shift > 0 ? shift : 0;
}

bool IsDisplayable(int format) {
    const FormatInfo* info = Info(format);
    return info && info->readable;
}

// The 0 for planar, bit-packed and YUV411 formats is never used as a row size, because CheckImage
// and EffectiveLinePitch handle those formats separately.
int InterleavedBytesPerPixel(int format) {
    switch (format) {
    case ibpfMono8:
        return 1;
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
        return 2;
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        return 3;
    case ibpfRGBx888Packed:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfBGR101010Packed_V2:
        return 4;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return 6;
    default:
        return 0;
    }
}

// YUV422Planar of width 5, height 4: chroma width 3, planes at offsets 0, 20 and 32 with pitches
// 5, 3 and 3. Non-positive dimensions count as 0.
void ImageDesc::SetContiguousPlanes() {
    const std::ptrdiff_t w = width > 0 ? width : 0;
    const std::ptrdiff_t h = height > 0 ? height : 0;
    const std::ptrdiff_t chromaWidth = format == ibpfYUV422Planar ? (w + 1) / 2 : w;
    planes[0] = {0, w};
    planes[1] = {w * h, chromaWidth};
    planes[2] = {w * h + chromaWidth * h, chromaWidth};
}

// A non-zero linePitch is returned unchanged, even when negative; CheckImage then fails it as
// smaller than the row size.
std::ptrdiff_t EffectiveLinePitch(const ImageDesc& image) {
    if (image.linePitch != 0) {
        return image.linePitch;
    }
    const std::ptrdiff_t w = image.width;
    switch (image.format) {
    case ibpfYUV411_UYYVYY_Packed:
        // Four 4:1:1 pixels take six bytes; width 5 gives (15 + 1) / 2 = 8 bytes.
        return (3 * w + 1) / 2;
    default:
        return w * InterleavedBytesPerPixel(image.format);
    }
}

// The format is checked before the data, so an unsupported format with null data reports
// unsupportedFormat.
ImageCheck CheckImage(const ImageDesc& image) {
    if (!IsDisplayable(image.format)) {
        return ImageCheck::unsupportedFormat;
    }
    if (!image.data || image.width <= 0 || image.height <= 0) {
        return ImageCheck::noData;
    }
    const i64 w = image.width;
    const i64 h = image.height;
    switch (image.format) {
    case ibpfMono12Packed_V1:
    case ibpfMono12Packed_V2: {
        // Bit-packed mono ignores linePitch; width 3, height 1 needs (9 + 1) / 2 = 5 bytes.
        const i64 bytes = (3 * w * h + 1) / 2;
        return (image.size == 0 || bytes <= static_cast<i64>(image.size)) ? ImageCheck::ok : ImageCheck::tooSmall;
    }
    case ibpfRGBx888Planar:
        for (int p = 0; p < 3; ++p) {
            if (!PlaneFits(image, p, image.width)) {
                return ImageCheck::badLayout;
            }
        }
        return ImageCheck::ok;
    case ibpfYUV422Planar:
        if (!PlaneFits(image, 0, image.width) || !PlaneFits(image, 1, (image.width + 1) / 2) ||
            !PlaneFits(image, 2, (image.width + 1) / 2)) {
            return ImageCheck::badLayout;
        }
        return ImageCheck::ok;
    default:
        break;
    }
    // Interleaved rows: the bytes that belong to a row's pixels must lie within the line pitch and the last row
    // within the buffer.
    i64 rowBytes = 0;
    if (image.format == ibpfYUV411_UYYVYY_Packed) {
        rowBytes = (3 * w + 1) / 2;
    } else {
        rowBytes = w * InterleavedBytesPerPixel(image.format);
    }
    const i64 pitch = EffectiveLinePitch(image);
    if (pitch < rowBytes) {
        return ImageCheck::badLayout;
    }
    // Only the last row may end short of a full pitch: RGB888Packed of width 4, pitch 16 and
    // height 2 needs 16 + 12 = 28 bytes.
    if (image.size != 0 && (h - 1) * pitch + rowBytes > static_cast<i64>(image.size)) {
        return ImageCheck::tooSmall;
    }
    return ImageCheck::ok;
}

} // namespace pixel
} // namespace tellurix

// Helpers shared by the pixel readers and the converters; not part of the public interface.
#ifndef TELLURIX_PIXEL_PIXELINTERNAL_H
#define TELLURIX_PIXEL_PIXELINTERNAL_H

#include "PixelFormat.h"

#include <cstdint>
#include <cstring>

namespace tellurix {
namespace pixel {
namespace detail {

// Little-endian 16-bit sample; the data need not be aligned.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline const std::uint8_t* Bytes(const ImageDesc& image) {
    return static_cast<const std::uint8_t*>(image.data);
}

inline const std::uint8_t* RowPtr(const ImageDesc& image, std::ptrdiff_t pitch, int y) {
    return Bytes(image) + static_cast<std::ptrdiff_t>(y) * pitch;
}

inline std::ptrdiff_t PlanePitch(const ImageDesc& image, int plane, int planeWidth) {
    return image.planes[plane].linePitch != 0 ? image.planes[plane].linePitch : planeWidth;
}

inline const std::uint8_t* PlaneRow(const ImageDesc& image, int plane, int planeWidth, int y) {
    return Bytes(image) + image.planes[plane].offset +
           static_cast<std::ptrdiff_t>(y) * PlanePitch(image, plane, planeWidth);
}

// 4:2:2 packed formats: 4 and 20 have Y first (YUYV), 17 and 21 U first (UYVY).
inline bool IsYuv422Packed(int format) {
    return format == 4 || format == 17 || format == 20 || format == 21;
}
inline bool Yuv422YFirst(int format) {
    return (format & ~16) == 4;
}
inline int Yuv422SampleBytes(int format) {
    return format >= 20 ? 2 : 1;
}

// Bytes of row y that may be read: the line pitch, and for the last row of an image whose size is known no more
// than what the buffer holds.
inline std::ptrdiff_t RowBytesAvailable(const ImageDesc& image, std::ptrdiff_t pitch, int y) {
    if (image.size != 0 && y == image.height - 1) {
        const std::ptrdiff_t rest =
            static_cast<std::ptrdiff_t>(image.size) - static_cast<std::ptrdiff_t>(image.height - 1) * pitch;
        return rest < pitch ? rest : pitch;
    }
    return pitch;
}

// Sample positions of one 4:2:2 pixel (in samples from the row start). The V sample of a pixel pair cut by the end
// of the row (odd width, no room behind the last pixel) is taken from the previous pair, or is missing (-1) when
// there is none.
struct Yuv422Pos {
    std::ptrdiff_t y, u, v;
};

inline Yuv422Pos Yuv422Positions(int format, int x, std::ptrdiff_t rowBytes) {
    const std::ptrdiff_t pair = 2 * static_cast<std::ptrdiff_t>(x & ~1);
    Yuv422Pos p;
    if (Yuv422YFirst(format)) {
        p = {2 * static_cast<std::ptrdiff_t>(x), pair + 1, pair + 3};
    } else {
        p = {2 * static_cast<std::ptrdiff_t>(x) + 1, pair, pair + 2};
    }
    const int ss = Yuv422SampleBytes(format);
    if ((p.v + 1) * ss > rowBytes) {
        p.v = pair >= 4 ? p.v - 4 : -1;
    }
    return p;
}

// Byte positions of one 4:1:1 (U Y0 Y1 V Y2 Y3) pixel; V of a group cut by the row end as for 4:2:2.
inline Yuv422Pos Yuv411Positions(int x, std::ptrdiff_t rowBytes) {
    static const int yOffset[4] = {1, 2, 4, 5};
    const std::ptrdiff_t group = 6 * static_cast<std::ptrdiff_t>(x / 4);
    Yuv422Pos p{group + yOffset[x & 3], group, group + 3};
    if (p.v + 1 > rowBytes) {
        p.v = group >= 6 ? p.v - 6 : -1;
    }
    return p;
}

// 4:4:4 packed: sample offsets of Y, U, V within a pixel.
struct Yuv444Layout {
    int y, u, v;
};
inline Yuv444Layout Yuv444Offsets(int format) {
    return (format == 24 || format == 25) ? Yuv444Layout{1, 0, 2} : Yuv444Layout{0, 1, 2};
}

// The display formula on 8-bit samples, in double precision, truncated toward zero and limited to 0..255.
inline std::uint8_t ClampToByte(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void YuvToRgb(int Y, int U, int V, std::uint8_t* rgb) {
    const int u = U - 128;
    const int v = V - 128;
    rgb[0] = ClampToByte(static_cast<int>(Y + 1.14 * v));
    rgb[1] = ClampToByte(static_cast<int>(Y - 0.394 * u - 0.581 * v));
    rgb[2] = ClampToByte(static_cast<int>(Y + 2.032 * u));
}

// Sample shifted into the 8-bit window and limited.
inline int ShiftLimit(unsigned value, int shift) {
    const unsigned s = value >> shift;
    return s > 255u ? 255 : static_cast<int>(s);
}

} // namespace detail
} // namespace pixel
} // namespace tellurix

#endif

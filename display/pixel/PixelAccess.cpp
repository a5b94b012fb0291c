// Reading single pixels: the packed mono readers, the analysis channels and the value text.
#include "PixelFormat.h"
#include "PixelInternal.h"

#include <cstdio>

namespace tellurix {
namespace pixel {

using namespace detail;

// Two 12-bit pixels share 3 bytes, and o = index + index / 2 is the first byte holding part of
// this pixel. An even pixel takes its low 8 bits from byte o and its high nibble from the low
// nibble of byte o+1. An odd pixel takes its low nibble from the high nibble of byte o and its
// high 8 bits from byte o+1. Example bytes 0x34, 0x52, 0x67: pixel 0 = 0x234 = 564, pixel 1 =
// 0x675 = 1653.
std::uint16_t GetMono12Packed_V1Pixel(const std::uint8_t* data, std::int64_t index) {
    const std::int64_t o = index + index / 2;
    if ((index & 1) == 0) {
        return static_cast<std::uint16_t>((data[o + 1] & 0x0F) * 256 + data[o]);
    }
    return static_cast<std::uint16_t>(data[o + 1] * 16 + (data[o] >> 4));
}

// Same 3-byte pairs, but the whole byte is the high part. An even pixel is byte o shifted left by
// n with the low nibble of byte o+1 below it. An odd pixel is byte o+1 shifted by n with the high
// nibble of byte o below it. With n = 4 and bytes 0xAB, 0xCD, 0xEF: pixel 0 = 0xABD, pixel 1 =
// 0xEFC.
std::uint16_t GetMonoPacked_V2Pixel(const std::uint8_t* data, std::int64_t index, int n) {
    // n beyond 8 would push bits out of the 16-bit result; keep the shift within what the type can hold.
    if (n < 0) {
        n = 0;
    } else if (n > 8) {
        n = 8;
    }
    const std::int64_t o = (3 * index) / 2;
    unsigned value = 0;
    if ((index & 1) == 0) {
        value = (static_cast<unsigned>(data[o]) << n) | (data[o + 1] & 0x0Fu);
    } else {
        value = (static_cast<unsigned>(data[o + 1]) << n) | (static_cast<unsigned>(data[o]) >> 4);
    }
    const std::uint16_t v16 = static_cast<std::uint16_t>(value);
    // The result is capped at 2^(n+8) - 1: n = 4 gives 4095, n = 8 gives 65535.
    const std::uint16_t limit = static_cast<std::uint16_t>((1u << (n + 8)) - 1u);
    return v16 > limit ? limit : v16;
}

std::uint16_t GetMono12Packed_V2Pixel(const std::uint8_t* data, std::int64_t index) {
    return GetMonoPacked_V2Pixel(data, index, 4);
}

namespace {

// Raw channel samples of one pixel in analysis order (memory order for the U-first YUV formats). Returns the number
// of channels, 0 for formats without a reader.
int ReadRaw(const ImageDesc& image, int x, int y, unsigned out[3]) {
    const int format = image.format;
    const std::uint8_t* data = Bytes(image);
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    const std::uint8_t* row = RowPtr(image, pitch, y);
    switch (format) {
    case ibpfMono8:
        out[0] = row[x];
        return 1;
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
        out[0] = LoadU16(row + 2 * static_cast<std::ptrdiff_t>(x));
        return 1;
    case ibpfMono12Packed_V2:
        // The packed mono formats ignore the line pitch and address pixel y * width + x from the
        // start of the data, as if the lines had no padding.
        out[0] = GetMono12Packed_V2Pixel(data, static_cast<std::int64_t>(y) * image.width + x);
        return 1;
    case ibpfMono12Packed_V1:
        out[0] = GetMono12Packed_V1Pixel(data, static_cast<std::int64_t>(y) * image.width + x);
        return 1;
    case ibpfRGBx888Packed:
    case ibpfRGB888Packed: {
        // Red comes from byte 2 and blue from byte 0 of each pixel. The RGBx variant steps 4 bytes
        // and ignores byte 3.
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * (format == ibpfRGBx888Packed ? 4 : 3);
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        return 3;
    }
    case ibpfBGR888Packed: {
        // This format is read in memory order, with byte 0 as red.
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return 3;
    }
    case ibpfRGBx888Planar:
        for (int c = 0; c < 3; ++c) {
            out[c] = PlaneRow(image, c, image.width, y)[x];
        }
        return 3;
    case ibpfYUV422Planar: {
        // Chroma planes hold one sample per two pixels, rounded up: width 5 gives 3 chroma
        // samples, and pixel 4 uses chroma sample 2.
        const int cw = (image.width + 1) / 2;
        out[0] = PlaneRow(image, 0, image.width, y)[x];
        out[1] = PlaneRow(image, 1, cw, y)[x / 2];
        out[2] = PlaneRow(image, 2, cw, y)[x / 2];
        return 3;
    }
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed: {
        // Three 16-bit words per pixel, red in the third word and blue in the first. The values
        // come back unshifted.
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 6;
        out[0] = LoadU16(p + 4);
        out[1] = LoadU16(p + 2);
        out[2] = LoadU16(p);
        return 3;
    }
    case ibpfBGR101010Packed_V2: {
        // Bits 0-9 become the first channel, 10-19 the second and 20-29 the third. Bits 30-31 are
        // dropped.
        const std::uint32_t w = LoadU32(row + static_cast<std::ptrdiff_t>(x) * 4);
        out[0] = w & 0x3FFu;
        out[1] = (w >> 10) & 0x3FFu;
        out[2] = (w >> 20) & 0x3FFu;
        return 3;
    }
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed: {
        // ss is 1 for byte samples and 2 for word samples. The positions are sample indices, not
        // byte offsets, computed with the bytes this line has, and are negative where a chroma
        // sample is missing.
        const int ss = Yuv422SampleBytes(format);
        const Yuv422Pos pos = Yuv422Positions(format, x, RowBytesAvailable(image, pitch, y));
        auto sample = [&](std::ptrdiff_t i) -> unsigned {
            if (i < 0) {
                return ss == 1 ? 128u : 512u; // no chroma sample in this line: neutral
            }
            return ss == 1 ? row[i] : LoadU16(row + 2 * i);
        };
        const unsigned Y = sample(pos.y), U = sample(pos.u), V = sample(pos.v);
        // Y-first formats return Y, U, V. The others keep memory order U, Y, V, which
        // AnalysisChannelName and GetPixelValueText expect.
        if (Yuv422YFirst(format)) {
            out[0] = Y;
            out[1] = U;
        } else {
            out[0] = U;
            out[1] = Y;
        }
        out[2] = V;
        return 3;
    }
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed: {
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return 3;
    }
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed: {
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 6;
        out[0] = LoadU16(p);
        out[1] = LoadU16(p + 2);
        out[2] = LoadU16(p + 4);
        return 3;
    }
    case ibpfYUV411_UYYVYY_Packed: {
        // Y and U are read unconditionally. Only V can be missing, at the end of a cut-off group,
        // and then it reads as the neutral 128.
        const Yuv422Pos pos = Yuv411Positions(x, RowBytesAvailable(image, pitch, y));
        out[0] = row[pos.u];
        out[1] = row[pos.y];
        out[2] = pos.v >= 0 ? row[pos.v] : 128u;
        return 3;
    }
    default:
        return 0;
    }
}

// A null data pointer counts as outside, so callers that check this never read from a missing
// buffer.
bool Inside(const ImageDesc& image, int x, int y) {
    return image.data && x >= 0 && y >= 0 && x < image.width && y < image.height;
}

} // namespace

// Formats that aren't displayable report 0, which makes every channel index invalid for them in
// AnalysisChannelName and ReadChannelRow.
int AnalysisChannelCount(int format) {
    switch (format) {
    case ibpfMono8:
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono12Packed_V1:
    case ibpfMono12Packed_V2:
        return 1;
    default:
        return IsDisplayable(format) ? 3 : 0;
    }
}

// Names follow the order ReadRaw returns, so the U-first formats call channel 0 "U". A channel
// outside 0..count-1 gives null.
const char* AnalysisChannelName(int format, int channel) {
    const int n = AnalysisChannelCount(format);
    if (channel < 0 || channel >= n) {
        return nullptr;
    }
    if (n == 1) {
        return "Mono";
    }
    static const char* const rgb[3] = {"R", "G", "B"};
    static const char* const yuv[3] = {"Y", "U", "V"};
    static const char* const uyv[3] = {"U", "Y", "V"};
    switch (format) {
    case ibpfYUV422Packed:
    case ibpfYUV422_10Packed:
    case ibpfYUV422Planar:
    case ibpfYUV444Packed:
    case ibpfYUV444_10Packed:
        return yuv[channel];
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV411_UYYVYY_Packed:
        return uyv[channel];
    default:
        return rgb[channel];
    }
}

bool ReadAnalysisChannels(const ImageDesc& image, int x, int y, ChannelSamples& out) {
    if (!IsDisplayable(image.format) || !Inside(image, x, y)) {
        return false;
    }
    unsigned raw[3] = {0, 0, 0};
    const int n = ReadRaw(image, x, y, raw);
    // Samples above the format's channel depth are clamped: a value of 1500 at a depth of 10 bits
    // becomes 1023. Channels past n are set to 0, so all three entries are always defined.
    const unsigned limit = (1u << GetChannelBitDepth(image.format)) - 1u;
    out.count = n;
    for (int c = 0; c < 3; ++c) {
        const unsigned v = c < n ? raw[c] : 0u;
        out.value[c] = static_cast<std::uint16_t>(v > limit ? limit : v);
    }
    // count is set even when n is 0; the false return then marks the samples as unread.
    return n > 0;
}

bool ReadChannelRow(const ImageDesc& image, int channel, int y, int x0, int count, std::uint16_t* out) {
    // Writing x0 > width - count avoids computing x0 + count, which could overflow int. Together
    // with x0 >= 0 and count >= 0, it keeps the whole span inside the row. A count of 0 passes and
    // writes nothing.
    if (!IsDisplayable(image.format) || !image.data || y < 0 || y >= image.height || x0 < 0 || count < 0 ||
        x0 > image.width - count || channel < 0 || channel >= AnalysisChannelCount(image.format) || !out) {
        return false;
    }
    const std::ptrdiff_t pitch = EffectiveLinePitch(image);
    const std::uint8_t* row = RowPtr(image, pitch, y);
    switch (image.format) {
    case ibpfMono8:
        for (int i = 0; i < count; ++i) {
            out[i] = row[x0 + i];
        }
        return true;
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14: {
        const unsigned limit = (1u << GetChannelBitDepth(image.format)) - 1u;
        const std::uint8_t* p = row + 2 * static_cast<std::ptrdiff_t>(x0);
        for (int i = 0; i < count; ++i) {
            const unsigned v = LoadU16(p + 2 * i);
            out[i] = static_cast<std::uint16_t>(v > limit ? limit : v);
        }
        return true;
    }
    // Other formats go pixel by pixel through ReadAnalysisChannels. The span and the channel were
    // already checked against the image and the channel count.
    default: {
        ChannelSamples s;
        for (int i = 0; i < count; ++i) {
            ReadAnalysisChannels(image, x0 + i, y, s);
            out[i] = s.value[channel];
        }
        return true;
    }
    }
}

std::string GetPixelValueText(const ImageDesc& image, int x, int y) {
    if (!IsDisplayable(image.format)) {
        return "Unsupported format";
    }
    // The format is tested before the position, so any position in an unsupported format reads
    // "Unsupported format".
    if (!Inside(image, x, y)) {
        return "-";
    }
    unsigned raw[3] = {0, 0, 0};
    const int n = ReadRaw(image, x, y, raw);
    char text[96];
    if (n == 1) {
        // A mono value is printed as one plain number, without the depth clamp of
        // ReadAnalysisChannels.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(raw[0]));
        return text;
    }
    const char* names = nullptr;
    unsigned a = raw[0], b = raw[1], c = raw[2];
    switch (image.format) {
    case ibpfYUV422Packed:
    case ibpfYUV422_10Packed:
    case ibpfYUV422Planar:
    case ibpfYUV444Packed:
    case ibpfYUV444_10Packed:
        names = "%d(Y), %d(U), %d(V)";
        break;
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV411_UYYVYY_Packed:
        names = "%d(Y), %d(U), %d(V)";
        // Memory order here is U, Y, V. Swapping the first two prints Y first, like the other YUV
        // formats, and V stays in place.
        a = raw[1];
        b = raw[0];
        break;
    default:
        names = "%d(R), %d(G), %d(B)";
        break;
    }
    std::snprintf(text, sizeof text, names, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
    return text;
}

std::string GetPixelDataLine(const ImageDesc* image, int x, int y) {
    if (!image || !image->data) {
        return "-";
    }
    const bool xInside = x >= 0 && x < image->width;
    const bool yInside = y >= 0 && y < image->height;
    char head[64];
    // An axis outside the image shows as -1 and the value as "-": x = 5, y = -3 in a 10 x 10 image
    // gives "(5, -1): -".
    std::snprintf(head, sizeof head, "(%d, %d): ", xInside ? x : -1, yInside ? y : -1);
    return std::string(head) + (xInside && yInside ? GetPixelValueText(*image, x, y) : std::string("-"));
}

} // namespace pixel
} // namespace tellurix

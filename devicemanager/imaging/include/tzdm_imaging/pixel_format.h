// Pixel formats, Bayer mosaic parities and image geometry of the device manager's image buffers.
//
// Everything here is a pure function over plain values: no state, no allocation, safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tzdm::imaging {

/// Pixel format of an image buffer. The numeric values are those of the library's `TImageBufferPixelFormat`
/// (the two enumerations are interchangeable by value). "word" = unsigned 16-bit little-endian sample; samples of
/// 10/12/14/16-bit formats are right-aligned in their words.
enum class PixelFormat : int {
    Undefined = 0,
    Mono8 = 1,                 ///< 1 byte
    Mono16 = 2,                ///< 1 word
    RGBx888Packed = 3,         ///< 4 bytes: B, G, R, unused
    YUV422Packed = 4,          ///< pixel pairs in 4 bytes: Y0, U, Y1, V
    RGBx888Planar = 5,         ///< three byte planes R, G, B
    Mono10 = 6,                ///< 1 word
    Mono12 = 7,                ///< 1 word
    Mono14 = 8,                ///< 1 word
    RGB888Packed = 9,          ///< 3 bytes: B, G, R
    YUV444Planar = 10,         ///< named only; never produced
    Mono32 = 11,               ///< named only; never produced
    YUV422Planar = 12,         ///< planes Y (full width), U, V (one sample per pixel pair)
    RGB101010Packed = 13,      ///< 3 words: B, G, R
    RGB121212Packed = 14,      ///< 3 words: B, G, R
    RGB141414Packed = 15,      ///< 3 words: B, G, R
    RGB161616Packed = 16,      ///< 3 words: B, G, R
    YUV422_UYVYPacked = 17,    ///< pixel pairs in 4 bytes: U, Y0, V, Y1
    Mono12Packed_V2 = 18,      ///< two pixels in 3 bytes, layout V2, linear addressing without line padding
    YUV422_10Packed = 20,      ///< pixel pairs in 4 words: Y0, U, Y1, V
    YUV422_UYVY_10Packed = 21, ///< pixel pairs in 4 words: U, Y0, V, Y1
    BGR888Packed = 22,         ///< 3 bytes: R, G, B
    BGR101010Packed_V2 = 23,   ///< one 32-bit word: bits 0-9 R, 10-19 G, 20-29 B
    YUV444_UYVPacked = 24,     ///< 3 bytes: U, Y, V
    YUV444_UYV_10Packed = 25,  ///< 3 words: U, Y, V
    YUV444Packed = 26,         ///< 3 bytes: Y, U, V
    YUV444_10Packed = 27,      ///< 3 words: Y, U, V
    Mono12Packed_V1 = 28,      ///< two pixels in 3 bytes, layout V1, linear addressing without line padding
    YUV411_UYYVYY_Packed = 29, ///< four pixels in 6 bytes: U, Y0, Y1, V, Y2, Y3
};

/// Bayer mosaic parity (`TBayerMosaicParity`): the two colours of the first line from the left.
enum class BayerParity : int {
    Undefined = -1, ///< no Bayer pattern
    GreenRed = 0,   ///< G R / B G
    RedGreen = 1,   ///< R G / G B
    BlueGreen = 2,  ///< B G / G R
    GreenBlue = 3,  ///< G B / R G
};

/// Colour of one Bayer site.
enum class BayerColor : int { Red = 0, Green = 1, Blue = 2 };

/// The name of a format as the library's dictionaries spell it ("Mono8", "RGBx888Packed", ...), or nullptr for a value
/// without a name (0, 19, 30 and up).
const char* pixelFormatName(PixelFormat format) noexcept;

/// Exact, case-sensitive lookup of a format name. Returns false (and leaves `*format` alone) for an unknown text.
bool pixelFormatFromName(const char* name, PixelFormat* format) noexcept;

/// Bits per channel sample (8 for the 8-bit formats and for values without a name).
int bitsPerChannel(PixelFormat format) noexcept;

/// Largest sample value of the format: (1 << bitsPerChannel) - 1.
inline std::uint32_t whiteLevel(PixelFormat format) noexcept {
    return (std::uint32_t{1} << bitsPerChannel(format)) - 1u;
}

/// True for the single-channel formats (Mono8/10/12/14/16 and both packed 12-bit layouts); these are the formats a
/// Bayer mosaic is delivered in.
bool isMonoFormat(PixelFormat format) noexcept;

/// True for every format the functions of this library can produce and read (all named formats except YUV444Planar
/// and Mono32).
bool isSupportedFormat(PixelFormat format) noexcept;

/// Name of a parity ("Green-red", ..., "Undefined"); nullptr for values outside -1..3.
const char* bayerParityName(BayerParity parity) noexcept;

/// Colour of the Bayer site at (x, y) of an image with the given parity (parity must not be Undefined).
inline BayerColor bayerColorAt(BayerParity parity, int x, int y) noexcept {
    // Site index s = (y & 1) * 2 + (x & 1); per parity the colours of sites 0..3.
    static constexpr BayerColor table[4][4] = {
        {BayerColor::Green, BayerColor::Red, BayerColor::Blue, BayerColor::Green},  // Green-red
        {BayerColor::Red, BayerColor::Green, BayerColor::Green, BayerColor::Blue},  // Red-green
        {BayerColor::Blue, BayerColor::Green, BayerColor::Green, BayerColor::Red},  // Blue-green
        {BayerColor::Green, BayerColor::Blue, BayerColor::Red, BayerColor::Green}}; // Green-blue
    return table[static_cast<int>(parity) & 3][((y & 1) << 1) | (x & 1)];
}

/// Parity of the image that starts at (offsetX, offsetY) of a mosaic with parity `parity` (an odd offset changes the
/// parity). Undefined stays Undefined; negative offsets are treated by their lowest bit.
BayerParity bayerParityAtOffset(BayerParity parity, int offsetX, int offsetY) noexcept;

/// The mosaic after mirroring an image of the given size horizontally and/or vertically.
BayerParity bayerParityAfterMirror(BayerParity parity, int width, int height, bool horizontal, bool vertical) noexcept;

/// One channel of an image buffer as the library describes it.
struct ChannelLayout {
    std::ptrdiff_t offset = 0;    ///< byte offset of the channel's first sample from the data start
    int linePitch = 0;            ///< bytes from one row to the next
    int pixelPitch = 0;           ///< bytes from one pixel to the next (0 for the packed 12-bit formats)
    const char* description = ""; ///< channel name ("Mono", "R", "Y", ...); static storage
};

/// Geometry of one image of a given format and size.
struct ImageLayout {
    int bytesPerPixel = 0;     ///< as the library reports it (YUV411: 2, packed 12-bit: 2)
    int channelCount = 0;      ///< 1 for mono, 3 for colour and YUV
    int linePitch = 0;         ///< line pitch of channel 0 (0 for the packed 12-bit formats: linear addressing)
    std::size_t size = 0;      ///< bytes of pixel data
    ChannelLayout channels[3]; ///< in the order of the analysis channels
};

/// Smallest line pitch of channel 0 for a width (the packed 12-bit formats: 0, they have no lines). 0 for an
/// unsupported format or a width the format cannot hold (YUV 4:2:2 needs an even width, 4:1:1 a multiple of 4).
int minimumLinePitch(PixelFormat format, int width) noexcept;

/// Fills `layout` for an image of `width` x `height` with channel-0 line pitch `linePitch` (0 = the minimum; a
/// pitch below the minimum is refused; the packed 12-bit formats ignore it). Returns false for unsupported formats,
/// a negative size, an illegal width or a size that does not fit in an int.
bool describeImage(PixelFormat format, int width, int height, int linePitch, ImageLayout* layout) noexcept;

/// Pixel readers of the packed 12-bit layouts, addressed by the linear pixel index i = y * width + x.
inline std::uint16_t mono12PackedV1Pixel(const std::uint8_t* data, std::size_t i) noexcept {
    const std::size_t o = i + i / 2;
    return (i & 1) ? static_cast<std::uint16_t>(data[o + 1] * 16 + (data[o] >> 4))
                   : static_cast<std::uint16_t>((data[o + 1] & 0x0F) * 256 + data[o]);
}
inline std::uint16_t mono12PackedV2Pixel(const std::uint8_t* data, std::size_t i) noexcept {
    const std::size_t o = (3 * i) / 2;
    return (i & 1) ? static_cast<std::uint16_t>((data[o + 1] << 4) | (data[o] >> 4))
                   : static_cast<std::uint16_t>((data[o] << 4) | (data[o + 1] & 0x0F));
}

/// Bytes of a packed 12-bit image of n pixels: ceil(3 n / 2).
inline std::size_t mono12PackedSize(std::size_t pixels) noexcept {
    return (3 * pixels + 1) / 2;
}

} // namespace tzdm::imaging

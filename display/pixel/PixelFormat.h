// Pixel formats of the image buffers: names, bit depths, memory layouts, reading single pixels and the value text.
// Nothing here depends on the window toolkit or on the device manager library; an image is handed over as a plain
// ImageDesc that the caller fills from its image buffer.
#ifndef TELLURIX_PIXEL_PIXELFORMAT_H
#define TELLURIX_PIXEL_PIXELFORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tellurix {
namespace pixel {

// Values match the device manager library's pixel format enumeration. Values 0, 19 and 30 upwards have no name and
// no reader; they can still be stored in a variable of this type (the underlying type is fixed).
enum TImageBufferPixelFormat : int {
    ibpfMono8 = 1,
    ibpfMono16 = 2,
    ibpfRGBx888Packed = 3,
    ibpfYUV422Packed = 4,
    ibpfRGBx888Planar = 5,
    ibpfMono10 = 6,
    ibpfMono12 = 7,
    ibpfMono14 = 8,
    ibpfRGB888Packed = 9,
    ibpfYUV444Planar = 10,
    ibpfMono32 = 11,
    ibpfYUV422Planar = 12,
    ibpfRGB101010Packed = 13,
    ibpfRGB121212Packed = 14,
    ibpfRGB141414Packed = 15,
    ibpfRGB161616Packed = 16,
    ibpfYUV422_UYVYPacked = 17,
    ibpfMono12Packed_V2 = 18,
    ibpfYUV422_10Packed = 20,
    ibpfYUV422_UYVY_10Packed = 21,
    ibpfBGR888Packed = 22,
    ibpfBGR101010Packed_V2 = 23,
    ibpfYUV444_UYVPacked = 24,
    ibpfYUV444_UYV_10Packed = 25,
    ibpfYUV444Packed = 26,
    ibpfYUV444_10Packed = 27,
    ibpfMono12Packed_V1 = 28,
    ibpfYUV411_UYYVYY_Packed = 29
};

// The colours of the first two lines of a Bayer mosaic; values match the device manager library.
enum TBayerMosaicParity : int { bmpUndefined = -1, bmpGR = 0, bmpRG = 1, bmpBG = 2, bmpGB = 3 };

// The program's name of a pixel format ("Mono8", ...), nullptr for values without a name.
const char* PixelFormatName(int format);

// Exact, case-sensitive lookup of a pixel format name. An unknown name yields ibpfMono8; when `error` is given it
// receives "Unsupported pixel format(<name>).\n" (empty on success) for the caller's error log.
TImageBufferPixelFormat PixelFormatFromString(const std::string& name, std::string* error = nullptr);

// "Undefined", "Green-red", "Red-green", "Blue-green", "Green-blue"; nullptr for other values.
const char* BayerParityName(int parity);

// Exact lookup of a Bayer parity name. An unknown name yields bmpUndefined; `error` receives
// "Unsupported bayer parity(<name>).\n" (empty on success).
TBayerMosaicParity BayerParityFromString(const std::string& name, std::string* error = nullptr);

// The Bayer plane of a pixel: (y & 1) * 2 + (x & 1).
inline int BayerPlane(int x, int y) {
    return (y & 1) * 2 + (x & 1);
}

// Legend of Bayer plane 0..3 for a parity ("G(red)", "R", ...); nullptr for bmpUndefined or invalid arguments.
const char* BayerPlaneDescription(int parity, int plane);

// Bits per channel of a format. Values outside 2..28 (and 19) count as 8.
int GetChannelBitDepth(int format);

// The shift that brings a sample of this format into the 8-bit display window when the user selected
// `selectedShift` (0..8): max(0, (bits per channel - 8) - selectedShift). Negative selections count as 0.
int AppliedShift(int format, int selectedShift);

// True for the formats that the display conversion, the analysis channels and the value text handle.
bool IsDisplayable(int format);

// Bytes of one pixel for interleaved formats (3 for RGB888Packed, 2 for YUV422Packed, ...); 0 for the planar and
// bit-packed formats and for formats without a reader.
int InterleavedBytesPerPixel(int format);

// One plane of a planar format (RGBx888Planar, YUV422Planar): one byte per sample.
struct PlaneDesc {
    std::ptrdiff_t offset = 0;    // from ImageDesc::data, in bytes
    std::ptrdiff_t linePitch = 0; // bytes from one line to the next; 0 = lines without padding
};

// What the readers need to know about an image. Rows of interleaved formats lie `linePitch` bytes apart (0 means
// rows without padding). The bit-packed mono formats are addressed by linear pixel index from `data`, without
// padding. Planar formats use `planes`: RGBx888Planar planes R, G, B of full width; YUV422Planar plane Y of full
// width and planes U, V of (width + 1) / 2 samples.
struct ImageDesc {
    const void* data = nullptr;
    // Bytes readable from `data`. When non-zero every reader and converter checks that the image lies inside; 0
    // means the caller vouches for the layout.
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    std::ptrdiff_t linePitch = 0;
    TImageBufferPixelFormat format = ibpfMono8;
    PlaneDesc planes[3];
    TBayerMosaicParity bayerParity = bmpUndefined;

    // Lays the planes of a planar format one after another without padding (plane 0 at offset 0).
    void SetContiguousPlanes();
};

// Why an image cannot be read.
enum class ImageCheck {
    ok,
    unsupportedFormat, // no reader for the format
    noData,            // null data pointer, or width or height not positive
    badLayout,         // negative or too small line pitch, planes outside the image
    tooSmall           // the image needs more bytes than `size` holds
};

// Validates an image description for the readers and converters.
ImageCheck CheckImage(const ImageDesc& image);

// Line pitch actually used for the interleaved rows (linePitch, or the packed row size when linePitch is 0).
std::ptrdiff_t EffectiveLinePitch(const ImageDesc& image);

// --- Bit-packed 12-bit mono -------------------------------------------------------------------------------------
// Two pixels in three bytes, addressed by the linear pixel index i = y * width + x.
// V1: even i: (b[o+1] & 0x0F) * 256 + b[o]; odd i: b[o+1] * 16 + (b[o] >> 4), o = i + i / 2.
// V2: even i: (b[o] << n) | (b[o+1] & 0x0F); odd i: (b[o+1] << n) | (b[o] >> 4), o = 3 * i / 2, limited to
//     (1 << (n + 8)) - 1 compared as unsigned 16-bit; n = 4 for Mono12Packed_V2.
std::uint16_t GetMono12Packed_V1Pixel(const std::uint8_t* data, std::int64_t index);
std::uint16_t GetMonoPacked_V2Pixel(const std::uint8_t* data, std::int64_t index, int n);
std::uint16_t GetMono12Packed_V2Pixel(const std::uint8_t* data, std::int64_t index);

// The shape shared by the packed mono readers, for code that takes the reader as a parameter.
using PackedMonoReader = std::uint16_t (*)(const std::uint8_t* data, std::int64_t index);

// --- Analysis channels ---------------------------------------------------------------------------------------------
// Channels the analysis sees, at full bit depth: mono formats 1 channel; RGB formats R, G, B; YUV formats in the
// order of the format table (Y, U, V or U, Y, V). 0 for formats that are not analysed.
int AnalysisChannelCount(int format);

// Name of analysis channel `channel` of a format ("R", "Y", "U", ... ; "Mono" for the single mono channel).
const char* AnalysisChannelName(int format, int channel);

struct ChannelSamples {
    int count = 0;
    std::uint16_t value[3] = {0, 0, 0};
};

// Reads the analysis channels of pixel (x, y). Samples are limited to 2^bits - 1 of the format. Returns false for
// formats without channels or coordinates outside the image. The caller checks the image once with CheckImage.
bool ReadAnalysisChannels(const ImageDesc& image, int x, int y, ChannelSamples& out);

// Reads `count` samples of analysis channel `channel` from row y, starting at column x0, into out (the fast path for
// histograms and profiles). Returns false for invalid arguments (nothing written).
bool ReadChannelRow(const ImageDesc& image, int channel, int y, int x0, int count, std::uint16_t* out);

// --- Value text ---------------------------------------------------------------------------------------------------
// The values of pixel (x, y) as shown in the status bar: "%d" for mono, "%d(R), %d(G), %d(B)" for RGB,
// "%d(Y), %d(U), %d(V)" for YUV formats, raw values at full bit depth; "Unsupported format" for formats without a
// reader and "-" for coordinates outside the image.
std::string GetPixelValueText(const ImageDesc& image, int x, int y);

// The pixel data line of the status bar for image position (x, y): "-" without an image or image data; otherwise
// "(x, y): " with a coordinate outside the image written as -1, followed by "-" when the position lies outside,
// else by the value text.
std::string GetPixelDataLine(const ImageDesc* image, int x, int y);

} // namespace pixel
} // namespace tellurix

#endif

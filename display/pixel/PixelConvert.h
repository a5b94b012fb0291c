// Conversion of whole images into 8-bit RGB for the screen.
//
// Every converter writes width x height pixel triplets R, G, B into `dst`, one row every `dstStride` bytes
// (dstStride >= 3 * width), and reads the image row by row. Samples wider than 8 bits are shifted right by the
// applied shift (AppliedShift) and limited to 255. YUV samples are turned into RGB with
//   u = U - 128, v = V - 128, R = Y + 1.14 v, G = Y - 0.394 u - 0.581 v, B = Y + 2.032 u
// in double precision, truncated toward zero and limited to 0..255; the fast paths give the same bytes.
#ifndef TELLURIX_PIXEL_PIXELCONVERT_H
#define TELLURIX_PIXEL_PIXELCONVERT_H

#include "PixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace tellurix {
namespace pixel {

struct ConvertResult {
    ImageCheck status = ImageCheck::ok; // ok, or why nothing was written
    int appliedShift = 0;               // the shift used for samples wider than 8 bits
    explicit operator bool() const { return status == ImageCheck::ok; }
};

// Converts an image of any displayable format with the user's shift selection (0..8). Writes nothing unless the
// image passes CheckImage and the destination is valid (status badLayout for a null or too narrow destination).
ConvertResult ConvertToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int selectedShift);

// As ConvertToRGB, with the rows split into `threadCount` bands converted side by side (the calling thread takes
// one band). The result is the same as that of ConvertToRGB.
ConvertResult ConvertToRGBParallel(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride,
                                   int selectedShift, int threadCount);

// The converters behind ConvertToRGB, for callers that pick the conversion themselves. Each returns false without
// writing when the image or destination is invalid or the format does not fit the converter. `shift` is the shift
// actually applied (not the user's selection).

// One word per pixel (Mono10/12/14/16): grey = min(255, word >> shift).
bool Copy2ByteMonoImage(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift);
// Byte RGB: R, G, B taken from the given byte offsets within each pixel of `bytesPerPixel` bytes.
bool CopyRGBImage(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int offsetR, int offsetG,
                  int offsetB, int bytesPerPixel);
// Word RGB: R = word 2, G = word 1, B = word 0 of each pixel of `wordsPerPixel` words, each min(255, word >> shift).
bool Copy2ByteRGBImage(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift,
                       int wordsPerPixel);
// YUV422Planar.
bool ConvertPlanarYUVToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride);
// YUV422Packed, YUV422_UYVYPacked (byte samples) and YUV422_10Packed, YUV422_UYVY_10Packed (word samples).
bool ConvertPackedYUV422ToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int shift);
// 4:4:4 packed, 3 samples per pixel at the given sample offsets; byte or word samples by the image's format.
bool ConvertPackedYUV444ToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride, int offsetY,
                              int offsetU, int offsetV, int shift);
// YUV411_UYYVYY_Packed.
bool ConvertPackedYUV411_UYYVYYToRGB(const ImageDesc& image, std::uint8_t* dst, std::ptrdiff_t dstStride);

// Which instruction set the fast paths use on this machine ("avx512", "avx2" or "scalar").
const char* ConversionPathName();

// Makes the conversions use one path ("avx512", "avx2", "scalar"), or the best one for the processor again
// (nullptr), for comparisons in tests and benchmarks. Returns false when this machine cannot run that path. Not
// thread-safe; call it while no conversion runs.
bool ForceConversionPath(const char* name);

} // namespace pixel
} // namespace tellurix

#endif

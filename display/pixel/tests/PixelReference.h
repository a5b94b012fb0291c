// A slow, per-pixel model of the display conversion, written straight from the format tables and independent of
// the library's own code, plus a small owner of test images with an exactly sized buffer.
#ifndef TELLURIX_PIXEL_TESTS_PIXELREFERENCE_H
#define TELLURIX_PIXEL_TESTS_PIXELREFERENCE_H

#include "PixelFormat.h"

#include <cstdint>
#include <random>
#include <vector>

namespace pixeltest {

// The display formula on 8-bit samples, literally.
void RefYuv(int Y, int U, int V, std::uint8_t rgb[3]);

// Packed 12-bit mono readers, literally.
unsigned RefV1(const std::uint8_t* b, long long i);
unsigned RefV2(const std::uint8_t* b, long long i);

// An image in a buffer of exactly the bytes it needs (AddressSanitizer reports any read past it).
struct TestImage {
    int format = 0;
    int width = 0, height = 0;
    long pitch = 0; // interleaved formats
    long planePitch[3] = {0, 0, 0};
    long planeOffset[3] = {0, 0, 0};
    std::vector<std::uint8_t> bytes;

    tellurix::pixel::ImageDesc Desc(bool withSize = true) const;
};

// Builds an image of the format with random content (and a share of extreme sample values), with `padding` extra
// bytes at the end of every line. 4:2:2 and 4:1:1 lines always hold their last pixel pair or group completely.
TestImage MakeImage(int format, int width, int height, int padding, std::mt19937& rng);

// The RGB of pixel (x, y) as the format table defines it, with the user's shift selection.
void RefDisplayPixel(const TestImage& img, int x, int y, int selectedShift, std::uint8_t rgb[3]);

// Formats that are displayed.
const std::vector<int>& DisplayableFormats();

} // namespace pixeltest

#endif

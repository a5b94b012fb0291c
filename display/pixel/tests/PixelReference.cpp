/*
 * Builds test images and computes, one pixel at a time, the RGB each format's byte layout should
 * display. MakeImage sizes a buffer to exactly the bytes a format needs and fills it with random
 * bytes weighted toward 0 and 255. Depending on the format, that buffer holds padded lines,
 * separate planes with gaps, or one packed 12-bit stream, and MakeImage records the pitch or plane
 * offsets it used. TestImage::Desc copies those fields into an ImageDesc for the library under
 * test. RefDisplayPixel reads the same fields, shifts samples wider than 8 bits by the applied
 * shift, and sends YUV through RefYuv. RowBytes, Bits, MakeImage and RefDisplayPixel have to agree
 * on each format listed in DisplayableFormats.
 */
#include "PixelReference.h"

namespace pixeltest {

namespace {

// Clamps before the narrowing cast so bright or dark YUV saturates instead of wrapping; Y = 250
// with V = 255 gives 250 + 1.14 * 127 = 394, stored as 255.
int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A little-endian 16-bit sample, low byte first: bytes {0xBC, 0x0A} give 0x0ABC.
unsigned Word(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

// Sample width per format. Anything not listed, including unknown values, counts as 8 bits, which
// makes Applied return 0.
int Bits(int format) {
    switch (format) {
    case 2:
    case 16:
        return 16;
    case 6:
    case 13:
    case 20:
    case 21:
    case 23:
    case 25:
    case 27:
        return 10;
    case 7:
    case 14:
    case 18:
    case 28:
        return 12;
    case 8:
    case 15:
        return 14;
    default:
        return 8;
    }
}

// The same rule the tests expect of AppliedShift: a 12-bit format with selection 1 gives (12 - 8)
// - 1 = 3, and a selection beyond the extra bits gives 0.
int Applied(int format, int s) {
    const int a = (Bits(format) - 8) - s;
    return a > 0 ? a : 0;
}

// Saturates instead of wrapping when the shift keeps more than 8 bits. 0xABC >> 3 = 343 becomes
// 255, while 0xABC >> 4 = 171 passes unchanged.
int Sh(unsigned v, int a) {
    const unsigned r = v >> a;
    return r > 255 ? 255 : static_cast<int>(r);
}

// Bytes in one line of w pixels. Pair formats round w up to whole pairs and format 29 to whole
// groups of 4 pixels in 6 bytes, so w = 5 gives 12 bytes there. Formats with no entry return 0.
long RowBytes(int format, int w) {
    switch (format) {
    case 1:
        return w;
    case 2:
    case 6:
    case 7:
    case 8:
        return 2L * w;
    case 3:
    case 23:
        return 4L * w;
    case 9:
    case 22:
    case 24:
    case 26:
        return 3L * w;
    case 13:
    case 14:
    case 15:
    case 16:
    case 25:
    case 27:
        return 6L * w;
    case 4:
    case 17:
        return 4L * ((w + 1) / 2);
    case 20:
    case 21:
        return 8L * ((w + 1) / 2);
    case 29:
        return 6L * ((w + 3) / 4);
    default:
        return 0;
    }
}

} // namespace

// U and V are centred on 128. The int casts truncate each float result toward zero before
// clamping. Y = 100 with U = V = 128 gives gray 100.
void RefYuv(int Y, int U, int V, std::uint8_t rgb[3]) {
    const int u = U - 128, v = V - 128;
    rgb[0] = static_cast<std::uint8_t>(Clamp255(static_cast<int>(Y + 1.14 * v)));
    rgb[1] = static_cast<std::uint8_t>(Clamp255(static_cast<int>(Y - 0.394 * u - 0.581 * v)));
    rgb[2] = static_cast<std::uint8_t>(Clamp255(static_cast<int>(Y + 2.032 * u)));
}

// Two pixels share 3 bytes, and o = i + i / 2 is the first of them (i = 3 gives 4). An even pixel
// puts the low nibble of byte o + 1 above byte o. An odd pixel puts byte o + 1 above the high
// nibble of byte o.
unsigned RefV1(const std::uint8_t* b, long long i) {
    const long long o = i + i / 2;
    return (i % 2 == 0) ? (b[o + 1] & 0x0F) * 256u + b[o] : b[o + 1] * 16u + (b[o] >> 4);
}

// For i >= 0, (3 * i) / 2 names the same byte as in RefV1. Here an even pixel puts byte o above
// the low nibble of byte o + 1, and an odd pixel puts byte o + 1 above the high nibble of byte o.
unsigned RefV2(const std::uint8_t* b, long long i) {
    const long long o = (3 * i) / 2;
    const unsigned v = (i % 2 == 0) ? ((b[o] << 4) | (b[o + 1] & 0x0F)) : ((b[o + 1] << 4) | (b[o] >> 4));
    return v > 0xFFF ? 0xFFF : v;
}

// Copies every layout field as MakeImage left it. Pitch stays 0 for planar and packed-mono images,
// and the plane fields stay 0 for interleaved ones.
tellurix::pixel::ImageDesc TestImage::Desc(bool withSize) const {
    tellurix::pixel::ImageDesc d;
    d.data = bytes.data();
    d.size = withSize ? bytes.size() : 0;
    d.width = width;
    d.height = height;
    d.linePitch = pitch;
    d.format = static_cast<tellurix::pixel::TImageBufferPixelFormat>(format);
    for (int p = 0; p < 3; ++p) {
        d.planes[p].offset = planeOffset[p];
        d.planes[p].linePitch = planePitch[p];
    }
    return d;
}

TestImage MakeImage(int format, int width, int height, int padding, std::mt19937& rng) {
    TestImage img;
    img.format = format;
    img.width = width;
    img.height = height;
    std::size_t size = 0;
    if (format == 18 || format == 28) {
        // One stream of width * height pixels at 1.5 bytes each, rounded up, with no line pitch; a
        // 3 x 3 image takes (27 + 1) / 2 = 14 bytes.
        size = (3 * static_cast<std::size_t>(width) * height + 1) / 2;
    } else if (format == 5 || format == 12) {
        // Each plane starts 7 * p bytes after the previous one ends. For format 12 at 4 x 2 with
        // padding 1, Y spans 0..8, U is 2 wide at 16 with pitch 3 and ends at 21, and V starts at
        // 35, giving 40 bytes.
        long offset = 0;
        for (int p = 0; p < 3; ++p) {
            const int pw = (format == 12 && p > 0) ? (width + 1) / 2 : width;
            img.planeOffset[p] = offset + 7 * p; // planes need not touch each other
            img.planePitch[p] = pw + padding;
            offset = img.planeOffset[p] + (height - 1) * img.planePitch[p] + pw;
        }
        size = static_cast<std::size_t>(offset);
    } else {
        // The last line carries no padding, so the buffer ends at the last byte of the final pixel
        // and any read beyond it leaves the vector.
        const long row = RowBytes(format, width);
        img.pitch = row + padding;
        size = static_cast<std::size_t>((height - 1) * img.pitch + row);
    }
    img.bytes.resize(size);
    // One draw in 16 forces a 0 byte and one in 16 forces 255, so extreme samples turn up far more
    // often than a uniform fill would give.
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 15);
    for (std::size_t i = 0; i < size; ++i) {
        const int k = pick(rng);
        img.bytes[i] = static_cast<std::uint8_t>(k == 0 ? 0 : (k == 1 ? 255 : byte(rng)));
    }
    return img;
}

void RefDisplayPixel(const TestImage& img, int x, int y, int s, std::uint8_t rgb[3]) {
    const std::uint8_t* data = img.bytes.data();
    // Only the interleaved cases use this row. The planar and packed-mono cases address data
    // directly, where pitch is 0.
    const std::uint8_t* row = data + y * img.pitch;
    const int f = img.format;
    const int a = Applied(f, s);
    auto set = [&](int r, int g, int b) {
        rgb[0] = static_cast<std::uint8_t>(r);
        rgb[1] = static_cast<std::uint8_t>(g);
        rgb[2] = static_cast<std::uint8_t>(b);
    };
    switch (f) {
    case 1:
        set(row[x], row[x], row[x]);
        return;
    case 2:
    case 6:
    case 7:
    case 8: {
        const int g = Sh(Word(row + 2 * x), a);
        set(g, g, g);
        return;
    }
    case 3:
        set(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        return;
    case 9:
        set(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        return;
    case 22:
        set(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        return;
    case 5: {
        int c[3];
        for (int p = 0; p < 3; ++p) {
            c[p] = data[img.planeOffset[p] + y * img.planePitch[p] + x];
        }
        set(c[0], c[1], c[2]);
        return;
    }
    case 4:
    case 17:
    case 20:
    case 21: {
        // (f & ~16) == 4 holds for 4 and 20, which put Y first, but not for 17 and 21. Formats 20
        // and 21 hold 16-bit words, which are shifted.
        const bool yFirst = (f & ~16) == 4;
        const bool words = f >= 20;
        // pair is the sample index where the pixel's pair starts. For x = 3 with Y first, it is 4,
        // so Y is sample 6, U sample 5 and V sample 7.
        const long pair = 2L * (x & ~1);
        auto sample = [&](long i) { return words ? Sh(Word(row + 2 * i), a) : row[i]; };
        if (yFirst) {
            RefYuv(sample(2L * x), sample(pair + 1), sample(pair + 3), rgb);
        } else {
            RefYuv(sample(2L * x + 1), sample(pair), sample(pair + 2), rgb);
        }
        return;
    }
    case 12: {
        const std::uint8_t* py = data + img.planeOffset[0] + y * img.planePitch[0];
        const std::uint8_t* pu = data + img.planeOffset[1] + y * img.planePitch[1];
        const std::uint8_t* pv = data + img.planeOffset[2] + y * img.planePitch[2];
        // The chroma planes are half width, so pixels 2x and 2x + 1 share column x.
        RefYuv(py[x], pu[x / 2], pv[x / 2], rgb);
        return;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
        // Three words per pixel with B at offset 0 and R at offset 4, each shifted and saturated.
        const std::uint8_t* p = row + 6 * x;
        set(Sh(Word(p + 4), a), Sh(Word(p + 2), a), Sh(Word(p), a));
        return;
    }
    case 18:
    case 28: {
        const long long i = static_cast<long long>(y) * img.width + x;
        // The pixel index runs across lines without padding, so pixel (x, y) is number y * width +
        // x in the stream.
        const int g = Sh(f == 18 ? RefV2(data, i) : RefV1(data, i), a);
        set(g, g, g);
        return;
    }
    case 23: {
        const std::uint8_t* p = row + 4 * x;
        // Three 10-bit fields in a little-endian 32-bit word, R in the low bits.
        const unsigned w = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
        set(Sh(w & 0x3FF, a), Sh((w >> 10) & 0x3FF, a), Sh((w >> 20) & 0x3FF, a));
        return;
    }
    case 24:
        RefYuv(row[3 * x + 1], row[3 * x], row[3 * x + 2], rgb);
        return;
    case 26:
        RefYuv(row[3 * x], row[3 * x + 1], row[3 * x + 2], rgb);
        return;
    case 25: {
        const std::uint8_t* p = row + 6 * x;
        // Format 25 stores U, Y, V per pixel, while format 27 stores Y, U, V.
        RefYuv(Sh(Word(p + 2), a), Sh(Word(p), a), Sh(Word(p + 4), a), rgb);
        return;
    }
    case 27: {
        const std::uint8_t* p = row + 6 * x;
        RefYuv(Sh(Word(p), a), Sh(Word(p + 2), a), Sh(Word(p + 4), a), rgb);
        return;
    }
    case 29: {
        // Four pixels share 6 bytes: U at 0, V at 3, and the Ys at 1, 2, 4 and 5. Pixel x = 6 is
        // group 6 and reads Y at byte 8.
        const long g = 6L * (x / 4);
        static const int yo[4] = {1, 2, 4, 5};
        RefYuv(row[g + yo[x % 4]], row[g], row[g + 3], rgb);
        return;
    }
    // Formats with no layout here display as black.
    default:
        set(0, 0, 0);
        return;
    }
}

// The 26 entries are 1..29 without 10, 11 and 19, the set IsDisplayable is tested against.
const std::vector<int>& DisplayableFormats() {
    static const std::vector<int> formats = {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 15,
                                             16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    return formats;
}

} // namespace pixeltest

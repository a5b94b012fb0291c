// Helpers of the imaging tests: guarded image buffers and slow per-pixel readers.
#pragma once

#include "tzdm_imaging/pixel_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace imgtest {

using namespace tzdm::imaging;

/// An image buffer whose line padding and trailing bytes hold a known pattern, so a test can check afterwards that
/// nothing outside the pixels was written.
struct GuardedImage {
    // Written into every byte up front; only bytes marked as pixels may differ from it afterwards.
    static constexpr std::uint8_t kGuard = 0xA5;
    // Extra bytes past layout.size that catch writes running off the end of the image.
    static constexpr std::size_t kTail = 64;
    PixelFormat format;
    int width, height, pitch;
    ImageLayout layout{};
    std::vector<std::uint8_t> bytes;
    std::vector<bool> pixelByte; // true for bytes that belong to pixels

    GuardedImage(PixelFormat f, int w, int h, int extraPitch = 0) : format(f), width(w), height(h) {
        const int minPitch = minimumLinePitch(f, w);
        // A format whose minimum pitch is 0 keeps pitch 0 and gets no extra pitch.
        pitch = minPitch ? minPitch + extraPitch : 0;
        EXPECT_TRUE(describeImage(f, w, h, pitch, &layout)) << pixelFormatName(f) << " " << w << "x" << h;
        // The tail is guarded too; markPixels then marks only bytes inside the layout.
        bytes.assign(layout.size + kTail, kGuard);
        pixelByte.assign(bytes.size(), false);
        markPixels();
    }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    std::uint8_t* row(int y) { return bytes.data() + static_cast<std::ptrdiff_t>(pitch) * y; }
    const std::uint8_t* row(int y) const { return bytes.data() + static_cast<std::ptrdiff_t>(pitch) * y; }

    /// Every byte that is not pixel data still holds the guard pattern.
    ::testing::AssertionResult guardsIntact() const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (!pixelByte[i] && bytes[i] != kGuard) {
                return ::testing::AssertionFailure() << "guard byte " << i << " overwritten (" << int(bytes[i]) << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Only pixel bytes get random values, so guards stay intact after the fill.
    void fillRandom(std::uint32_t seed, std::uint32_t maxValue) {
        std::mt19937 rng(seed);
        const int bits = bitsPerChannel(format);
        for (std::size_t i = 0; i < layout.size; ++i) {
            if (pixelByte[i]) {
                bytes[i] = static_cast<std::uint8_t>(rng());
            }
        }
        // For word formats with a nonzero pixel pitch on channel 0, each little-endian word is
        // reduced modulo maxValue + 1; for example, with maxValue 1023, the word 65535 becomes
        // 1023.
        if (bits > 8 && layout.channels[0].pixelPitch != 0) {
            // word formats: keep samples within maxValue
            for (int y = 0; y < height; ++y) {
                // rowBytes() / 2 words cover the tight part of each row.
                for (int x = 0; x < rowBytes() / 2; ++x) {
                    std::uint8_t* p = row(y) + 2 * x;
                    const std::uint32_t v = (p[0] | (p[1] << 8)) % (maxValue + 1);
                    p[0] = static_cast<std::uint8_t>(v);
                    p[1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
        }
    }

    // The tight row length, without padding.
    int rowBytes() const { return minimumLinePitch(format, width); }

private:
    void markPixels() {
        // Packed Mono12 marks every byte up to layout.size as pixel data, so only the tail is
        // checked.
        if (format == PixelFormat::Mono12Packed_V1 || format == PixelFormat::Mono12Packed_V2) {
            for (std::size_t i = 0; i < layout.size; ++i) {
                pixelByte[i] = true;
            }
            return;
        }
        if (format == PixelFormat::RGBx888Planar || format == PixelFormat::YUV422Planar) {
            for (int c = 0; c < 3; ++c) {
                // One byte per sample in each plane; the two chroma planes of YUV422Planar are
                // half as wide.
                const int w = (format == PixelFormat::YUV422Planar && c > 0) ? width / 2 : width;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < w; ++x) {
                        pixelByte[layout.channels[c].offset +
                                  static_cast<std::size_t>(layout.channels[c].linePitch) * y + x] = true;
                    }
                }
            }
            return;
        }
        // Remaining formats: the first rowBytes() bytes of each row are pixels and the rest is
        // padding.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < rowBytes(); ++x) {
                pixelByte[static_cast<std::size_t>(pitch) * y + x] = true;
            }
        }
    }
};

// Little-endian 16-bit read.
inline std::uint32_t word(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

/// Analysis channel c of pixel (x, y), read the slow way from the memory layout of each format.
inline std::uint32_t channelValue(const std::uint8_t* d, PixelFormat f, int pitch, int width, int height, int x, int y,
                                  int c) {
    const std::uint8_t* row = d + static_cast<std::ptrdiff_t>(pitch) * y;
    // Linear pixel index for the packed Mono12 readers, which take no pitch.
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    switch (f) {
    case PixelFormat::Mono8:
        return row[x];
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono14:
    case PixelFormat::Mono16:
        return word(row + 2 * x);
    case PixelFormat::Mono12Packed_V1:
        return mono12PackedV1Pixel(d, i);
    case PixelFormat::Mono12Packed_V2:
        return mono12PackedV2Pixel(d, i);
    case PixelFormat::RGBx888Packed:
        // c = 0 reads byte 2, so the bytes are laid out B, G, R, x.
        return row[4 * x + 2 - c];
    case PixelFormat::RGB888Packed:
        return row[3 * x + 2 - c];
    case PixelFormat::BGR888Packed:
        // Here channel 0 is byte 0.
        return row[3 * x + c];
    case PixelFormat::RGBx888Planar:
        // Planes are taken to be pitch * height bytes apart.
        return d[static_cast<std::ptrdiff_t>(pitch) * height * c + static_cast<std::ptrdiff_t>(pitch) * y + x];
    case PixelFormat::YUV422Planar:
        if (c == 0) {
            return row[x];
        }
        // The Y plane comes first, then U and V planes, each pitch / 2 wide, sampled at x / 2.
        return d[static_cast<std::ptrdiff_t>(pitch) * height +
                 static_cast<std::ptrdiff_t>(pitch / 2) * height * (c - 1) +
                 static_cast<std::ptrdiff_t>(pitch / 2) * y + x / 2];
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
        // Six bytes per pixel; channel c is the word at index 2 - c.
        return word(row + 6 * x + 2 * (2 - c));
    case PixelFormat::BGR101010Packed_V2: {
        const std::uint32_t v = word(row + 4 * x) | (word(row + 4 * x + 2) << 16);
        return (v >> (10 * c)) & 0x3FF; // channels R, G, B = bits 0-9, 10-19, 20-29
    }
    case PixelFormat::YUV422Packed:
    case PixelFormat::YUV422_10Packed:
    case PixelFormat::YUV422_UYVYPacked:
    case PixelFormat::YUV422_UYVY_10Packed: {
        const bool words = f == PixelFormat::YUV422_10Packed || f == PixelFormat::YUV422_UYVY_10Packed;
        const bool yFirst = f == PixelFormat::YUV422Packed || f == PixelFormat::YUV422_10Packed;
        auto sample = [&](int s) { return words ? word(row + 2 * s) : row[s]; };
        // Worked example: for x = 5, the group starts at sample 8. YUYV puts Y at 10, U at 9 and V
        // at 11; UYVY puts Y at 11, U at 8 and V at 10.
        const int pair = 2 * (x & ~1);
        // channel order Y, U, V for both orders here
        if (c == 0) {
            return sample(yFirst ? 2 * x : 2 * x + 1);
        }
        return sample(pair + (yFirst ? (c == 1 ? 1 : 3) : (c == 1 ? 0 : 2)));
    }
    case PixelFormat::YUV444_UYVPacked:
        // Byte order U, Y, V.
        return row[3 * x + (c == 0 ? 1 : c == 1 ? 0 : 2)];
    case PixelFormat::YUV444Packed:
        return row[3 * x + c];
    case PixelFormat::YUV444_UYV_10Packed:
        return word(row + 6 * x + 2 * (c == 0 ? 1 : c == 1 ? 0 : 2));
    case PixelFormat::YUV444_10Packed:
        return word(row + 6 * x + 2 * c);
    case PixelFormat::YUV411_UYYVYY_Packed: {
        // Six bytes per four pixels, ordered U Y Y V Y Y; for x = 6, group 1 starts at byte 6 and
        // Y is byte 10.
        static constexpr int yo[4] = {1, 2, 4, 5};
        const std::uint8_t* g = row + 6 * (x / 4);
        return c == 0 ? g[yo[x % 4]] : c == 1 ? g[0] : g[3];
    }
    default:
        // An unhandled format records a test failure and reads as 0.
        ADD_FAILURE() << "no reader";
        return 0;
    }
}

inline int channelCount(PixelFormat f) {
    return isMonoFormat(f) ? 1 : 3;
}

/// All formats the library produces.
inline std::vector<PixelFormat> allFormats() {
    std::vector<PixelFormat> v;
    // Probes enum values 1 to 29 and keeps those that isSupportedFormat accepts.
    for (int i = 1; i <= 29; ++i) {
        if (isSupportedFormat(static_cast<PixelFormat>(i))) {
            v.push_back(static_cast<PixelFormat>(i));
        }
    }
    return v;
}

/// Smallest width step a format allows.
inline int widthStep(PixelFormat f) {
    // Width must be a multiple of the step: 2 for YUV 4:2:2, 4 for YUV 4:1:1.
    switch (f) {
    case PixelFormat::YUV422Packed:
    case PixelFormat::YUV422_UYVYPacked:
    case PixelFormat::YUV422_10Packed:
    case PixelFormat::YUV422_UYVY_10Packed:
    case PixelFormat::YUV422Planar:
        return 2;
    case PixelFormat::YUV411_UYYVYY_Packed:
        return 4;
    default:
        return 1;
    }
}

} // namespace imgtest

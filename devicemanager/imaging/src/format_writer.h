// Writes rows of samples into any supported pixel format. Internal header.
#pragma once

#include "tzdm_imaging/pixel_format.h"

#include <cstdint>

namespace tzdm::imaging::detail {

inline void store16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t load16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

/// Luminance of the YUV formats and of the colour to grey conversion (BT.601 weights), unrounded.
inline double luma(double r, double g, double b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

/// Bit depth at which the RGB samples for a colour format are computed (8 or 10 for YUV formats, the format's own
/// depth otherwise).
int rgbDepthFor(PixelFormat format);

/// Writes rows [r0, r1) of one image. Mono formats take one sample row, the others R, G, B sample rows at
/// rgbDepthFor(format) bits; YUV formats convert (BT.601: Y = 0.299 R + 0.587 G + 0.114 B, U = 0.492 (B - Y) + mid,
/// V = 0.877 (R - Y) + mid; 4:2:2 and 4:1:1 average the chroma of their pixel group).
class FormatWriter {
public:
    FormatWriter(PixelFormat format, int width, int height, const ImageLayout& layout, std::uint8_t* dst, int r0,
                 int r1);
    bool packed() const { return packed_; }
    std::uint8_t* row(int y) const { return dst_ + static_cast<std::ptrdiff_t>(layout_.linePitch) * y; }
    void writeMonoRow(int y, const std::uint16_t* v);
    void writeRgbRow(int y, const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b);
    /// YUV formats only: Y, U, V sample rows at rgbDepthFor(format) bits (chroma per pixel; 4:2:2 and 4:1:1 take the
    /// rounded mean of their group's chroma).
    void writeYuvRow(int y, const std::uint16_t* yy, const std::uint16_t* u, const std::uint16_t* v);
    /// Packed 12-bit only: true when the band's last triplet needs the first sample of row r1 (then call
    /// finishPackedBand with it). Writes a lone last pixel of the image itself.
    bool needsNextRowHead(int r1);
    void finishPackedBand(std::uint16_t nextHead);

private:
    template <typename YuvAt> void writeYuv(int y, YuvAt yuvAt);
    void writePair(std::size_t evenIndex, std::uint32_t a, std::uint32_t b);
    void writeLone(std::size_t evenIndex, std::uint32_t a);

    PixelFormat format_;
    int width_;
    int height_;
    ImageLayout layout_;
    std::uint8_t* dst_;
    int r0_;
    bool packed_;
    bool pending_ = false;
    std::uint32_t pendingValue_ = 0;
    std::size_t pendingIndex_ = 0;
};

/// Reads the stamp sample (G or Y or mono) of pixel i of row 0.
bool readStampSample(const std::uint8_t* data, PixelFormat format, const ImageLayout& layout, int i,
                     std::uint32_t* sample);

} // namespace tzdm::imaging::detail

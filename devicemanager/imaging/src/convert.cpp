// Conversion between pixel formats: each row is read into sample rows at the source depth, shifted to the
// destination's working depth, moved to the destination's colour model and written by the format writer.
#include "tzdm_imaging/convert.h"

#include "format_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tzdm::imaging {
namespace {

using detail::load16;

// Converts one image between pixel formats, one row at a time. RowReader unpacks a source row into
// up to three 16-bit sample rows at the source depth. RowConverter shifts those rows to the
// destination's working depth and changes the colour model where needed. FormatWriter packs the
// rows into the destination. convertPixelFormat checks the arguments and copies rows directly when
// both formats are equal. Rows are handled only within [rowBegin, rowEnd), so separate bands can
// run on separate threads without sharing state.
enum class Model { Grey, Rgb, Yuv };

// Mono formats give Grey and the listed YUV formats give Yuv; every other value, including ones
// describeImage would refuse, falls to Rgb.
Model modelOf(PixelFormat f) {
    if (isMonoFormat(f)) {
        return Model::Grey;
    }
    switch (f) {
    case PixelFormat::YUV422Packed:
    case PixelFormat::YUV422_UYVYPacked:
    case PixelFormat::YUV422Planar:
    case PixelFormat::YUV422_10Packed:
    case PixelFormat::YUV422_UYVY_10Packed:
    case PixelFormat::YUV444_UYVPacked:
    case PixelFormat::YUV444_UYV_10Packed:
    case PixelFormat::YUV444Packed:
    case PixelFormat::YUV444_10Packed:
    case PixelFormat::YUV411_UYYVYY_Packed:
        return Model::Yuv;
    default:
        return Model::Rgb;
    }
}

bool isPacked12(PixelFormat f) {
    return f == PixelFormat::Mono12Packed_V1 || f == PixelFormat::Mono12Packed_V2;
}

/// Reads one row of any supported format into up to three sample rows at the format's depth: grey into c[0], RGB
/// into R, G, B, YUV into Y, U, V (chroma repeated for every pixel of its group).
class RowReader {
public:
    // The layout is stored by value, and the white level is taken from the source format so that
    // word samples can be clamped to it.
    RowReader(const std::uint8_t* src, PixelFormat format, int width, const ImageLayout& layout)
        : s_(src), f_(format), w_(width), l_(layout), white_(whiteLevel(format)) {}

    // Each channel row must hold `width` samples; for a grey source only c[0] is written.
    void read(int y, std::uint16_t* c[3]) const {
        const int w = w_;
        // For the packed 12-bit formats linePitch is 0, so row equals s_ and those formats are
        // read by linear pixel index instead.
        const std::uint8_t* row = s_ + static_cast<std::ptrdiff_t>(l_.linePitch) * y;
        // Stray high bits saturate rather than wrap: a Mono10 word of 0x0400 reads as 1023.
        auto word = [this](const std::uint8_t* p) {
            const std::uint32_t v = load16(p);
            return static_cast<std::uint16_t>(v > white_ ? white_ : v);
        };
        // o0..o2 are the byte offsets, within a pixel of bpp bytes, of the samples that go to
        // c[0], c[1] and c[2].
        auto bytes3 = [&](int o0, int o1, int o2, int bpp) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(bpp) * x;
                c[0][x] = p[o0];
                c[1][x] = p[o1];
                c[2][x] = p[o2];
            }
        };
        // The offsets are byte offsets inside a 6-byte pixel of three words.
        auto words3 = [&](int o0, int o1, int o2) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(6) * x;
                c[0][x] = word(p + o0);
                c[1][x] = word(p + o1);
                c[2][x] = word(p + o2);
            }
        };
        // 4:2:2 packed: pair of `bytes` bytes, sample size `ss`, positions of Y0, U, Y1, V in samples.
        auto pairs = [&](int ss, int y0, int u, int y1, int v) {
            // The width is even here because describeImage refuses odd widths for 4:2:2, so every
            // pair is complete.
            for (int x = 0; x + 1 < w; x += 2) {
                // A pair takes 4 samples, i.e. 4 * ss bytes, and x advances by 2, hence 2 * ss
                // bytes per x.
                const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(2 * ss) * x;
                auto at = [&](int k) { return ss == 1 ? p[k] : word(p + 2 * k); };
                c[0][x] = at(y0);
                c[0][x + 1] = at(y1);
                c[1][x] = c[1][x + 1] = at(u);
                c[2][x] = c[2][x + 1] = at(v);
            }
        };
        switch (f_) {
        case PixelFormat::Mono8:
            for (int x = 0; x < w; ++x) {
                c[0][x] = row[x];
            }
            return;
        case PixelFormat::Mono10:
        case PixelFormat::Mono12:
        case PixelFormat::Mono14:
        case PixelFormat::Mono16:
            for (int x = 0; x < w; ++x) {
                c[0][x] = word(row + 2 * x);
            }
            return;
        case PixelFormat::Mono12Packed_V1:
        case PixelFormat::Mono12Packed_V2: {
            // Pixel (x, y) has linear index y * width + x because these formats have no line
            // padding.
            const std::size_t i0 = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const bool v1 = f_ == PixelFormat::Mono12Packed_V1;
            for (int x = 0; x < w; ++x) {
                c[0][x] = v1 ? mono12PackedV1Pixel(s_, i0 + x) : mono12PackedV2Pixel(s_, i0 + x);
            }
            return;
        }
        case PixelFormat::RGBx888Packed:
            bytes3(2, 1, 0, 4);
            return;
        case PixelFormat::RGB888Packed:
            bytes3(2, 1, 0, 3);
            return;
        case PixelFormat::BGR888Packed:
            bytes3(0, 1, 2, 3);
            return;
        case PixelFormat::RGBx888Planar:
            for (int k = 0; k < 3; ++k) {
                // Each plane is found at its channel offset from the channel-0 row start.
                const std::uint8_t* p = row + l_.channels[k].offset;
                for (int x = 0; x < w; ++x) {
                    c[k][x] = p[x];
                }
            }
            return;
        case PixelFormat::RGB101010Packed:
        case PixelFormat::RGB121212Packed:
        case PixelFormat::RGB141414Packed:
        case PixelFormat::RGB161616Packed:
            // Words are stored B, G, R at bytes 0, 2, 4, so R is read from byte 4.
            words3(4, 2, 0);
            return;
        case PixelFormat::BGR101010Packed_V2:
            for (int x = 0; x < w; ++x) {
                // The 32-bit word is built from two little-endian halves; each 10-bit field is
                // masked, so it cannot exceed 1023.
                const std::uint32_t v = load16(row + 4 * x) | (load16(row + 4 * x + 2) << 16);
                c[0][x] = static_cast<std::uint16_t>(v & 0x3FFu);
                c[1][x] = static_cast<std::uint16_t>((v >> 10) & 0x3FFu);
                c[2][x] = static_cast<std::uint16_t>((v >> 20) & 0x3FFu);
            }
            return;
        case PixelFormat::YUV422Packed:
            // YUV422Packed stores Y0, U, Y1, V, so Y0 is at 0, U at 1, Y1 at 2 and V at 3; the
            // UYVY variants swap these positions.
            pairs(1, 0, 1, 2, 3);
            return;
        case PixelFormat::YUV422_UYVYPacked:
            pairs(1, 1, 0, 3, 2);
            return;
        case PixelFormat::YUV422_10Packed:
            pairs(2, 0, 1, 2, 3);
            return;
        case PixelFormat::YUV422_UYVY_10Packed:
            pairs(2, 1, 0, 3, 2);
            return;
        case PixelFormat::YUV422Planar: {
            // The chroma planes have their own offset and pitch, and pixel x takes chroma sample x
            // / 2.
            const std::uint8_t* u =
                s_ + l_.channels[1].offset + static_cast<std::ptrdiff_t>(l_.channels[1].linePitch) * y;
            const std::uint8_t* v =
                s_ + l_.channels[2].offset + static_cast<std::ptrdiff_t>(l_.channels[2].linePitch) * y;
            for (int x = 0; x < w; ++x) {
                c[0][x] = row[x];
                c[1][x] = u[x / 2];
                c[2][x] = v[x / 2];
            }
            return;
        }
        case PixelFormat::YUV444_UYVPacked:
            bytes3(1, 0, 2, 3);
            return;
        case PixelFormat::YUV444Packed:
            bytes3(0, 1, 2, 3);
            return;
        case PixelFormat::YUV444_UYV_10Packed:
            words3(2, 0, 4);
            return;
        case PixelFormat::YUV444_10Packed:
            words3(0, 2, 4);
            return;
        case PixelFormat::YUV411_UYYVYY_Packed:
            // Each group of 4 pixels takes 6 bytes (U, Y0, Y1, V, Y2, Y3); pixels 4..7 read from
            // bytes 6..11.
            for (int x = 0; x + 3 < w; x += 4) {
                const std::uint8_t* g = row + static_cast<std::ptrdiff_t>(6) * (x / 4);
                c[0][x] = g[1];
                c[0][x + 1] = g[2];
                c[0][x + 2] = g[4];
                c[0][x + 3] = g[5];
                for (int k = 0; k < 4; ++k) {
                    c[1][x + k] = g[0];
                    c[2][x + k] = g[3];
                }
            }
            return;
        default:
            return;
        }
    }

private:
    const std::uint8_t* s_;
    PixelFormat f_;
    int w_;
    ImageLayout l_;
    std::uint32_t white_;
};

// Rounds half up and saturates to 0 .. white: 254.5 becomes 255, -3 becomes 0, and 300 becomes 255
// when white is 255.
inline std::uint16_t quant(double v, double white) {
    return static_cast<std::uint16_t>(std::clamp(std::floor(v + 0.5), 0.0, white));
}

/// Converts row y of the source into the writer (or, with `headOnly`, returns the first destination sample of a
/// grey destination without writing: the packed 12-bit band end).
class RowConverter {
public:
    // The shift is the source depth minus the working depth, e.g. Mono12 to RGB888Packed gives 12
    // - 8 = 4. The three rows share one buffer of 3 * width samples.
    RowConverter(const RowReader& reader, PixelFormat srcFormat, PixelFormat dstFormat, int width)
        : reader_(reader), srcModel_(modelOf(srcFormat)), dstModel_(modelOf(dstFormat)),
          shift_(bitsPerChannel(srcFormat) - detail::rgbDepthFor(dstFormat)), depth_(detail::rgbDepthFor(dstFormat)),
          w_(width), buf_(static_cast<std::size_t>(width) * 3) {
        c_[0] = buf_.data();
        c_[1] = buf_.data() + width;
        c_[2] = buf_.data() + 2 * static_cast<std::size_t>(width);
    }

    /// Samples of row y at the destination depth and in the destination's model (grey: c[0] only).
    std::uint16_t* const* convert(int y) {
        reader_.read(y, c_);
        // A grey source fills only c[0], so only that row is shifted.
        const int n = srcModel_ == Model::Grey ? 1 : 3;
        const int w = w_;
        // A right shift rounds down (4095 >> 4 = 255); a left shift pads with zeros (Mono8 255 to
        // 16 bits gives 255 << 8 = 65280).
        if (shift_ > 0) {
            for (int k = 0; k < n; ++k) {
                for (int x = 0; x < w; ++x) {
                    c_[k][x] = static_cast<std::uint16_t>(c_[k][x] >> shift_);
                }
            }
        } else if (shift_ < 0) {
            for (int k = 0; k < n; ++k) {
                for (int x = 0; x < w; ++x) {
                    c_[k][x] = static_cast<std::uint16_t>(c_[k][x] << -shift_);
                }
            }
        }
        // At depth 8 this gives white 255 and mid 128; at depth 10 it gives 1023 and 512.
        const double white = static_cast<double>((1u << depth_) - 1u);
        const double mid = static_cast<double>(1u << (depth_ - 1));
        if (srcModel_ == Model::Grey && dstModel_ != Model::Grey) {
            if (dstModel_ == Model::Rgb) {
                std::memcpy(c_[1], c_[0], sizeof(std::uint16_t) * static_cast<std::size_t>(w));
                std::memcpy(c_[2], c_[0], sizeof(std::uint16_t) * static_cast<std::size_t>(w));
            } else {
                // Neutral chroma is mid, so a grey pixel keeps U = V = 128 at depth 8.
                std::fill(c_[1], c_[1] + w, static_cast<std::uint16_t>(mid));
                std::fill(c_[2], c_[2] + w, static_cast<std::uint16_t>(mid));
            }
        } else if (srcModel_ == Model::Rgb && dstModel_ == Model::Grey) {
            for (int x = 0; x < w; ++x) {
                c_[0][x] = quant(detail::luma(c_[0][x], c_[1][x], c_[2][x]), white);
            }
        } else if (srcModel_ == Model::Yuv && dstModel_ == Model::Rgb) {
            // G is computed from unrounded R and B. For example, Y = 100, V = 228, U = 128 at
            // depth 8 gives R = 100 + 100 / 0.877 ≈ 214.03, which quantises to 214.
            for (int x = 0; x < w; ++x) {
                const double yy = c_[0][x], u = c_[1][x] - mid, v = c_[2][x] - mid;
                const double r = yy + v / 0.877;
                const double b = yy + u / 0.492;
                const double g = (yy - 0.299 * r - 0.114 * b) / 0.587;
                c_[0][x] = quant(r, white);
                c_[1][x] = quant(g, white);
                c_[2][x] = quant(b, white);
            }
        }
        // RGB to YUV is done by the writer; YUV to grey keeps Y; same models need nothing.
        return c_;
    }

    Model sourceModel() const { return srcModel_; }

private:
    // The reader is held by reference, so it must outlive the converter; both are locals of
    // convertPixelFormat.
    const RowReader& reader_;
    Model srcModel_;
    Model dstModel_;
    int shift_;
    int depth_;
    int w_;
    std::vector<std::uint16_t> buf_;
    std::uint16_t* c_[3];
};

} // namespace

bool convertPixelFormat(const void* src, int srcPitch, PixelFormat srcFormat, void* dst, int dstPitch,
                        PixelFormat dstFormat, int width, int height, int rowBegin, int rowEnd) {
    // Only identical pointers are refused here; other overlaps are not detected.
    if (!src || !dst || src == dst || width < 1 || height < 1 || srcPitch < 0 || dstPitch < 0) {
        return false;
    }
    ImageLayout ls, ld;
    // A packed 12-bit format is described with pitch 0 whatever was passed, because it has no
    // lines. describeImage also refuses unsupported formats, illegal widths and pitches below the
    // minimum.
    if (!describeImage(srcFormat, width, height, isPacked12(srcFormat) ? 0 : srcPitch, &ls) ||
        !describeImage(dstFormat, width, height, isPacked12(dstFormat) ? 0 : dstPitch, &ld)) {
        return false;
    }
    if (rowEnd < 0) {
        rowEnd = height;
    }
    if (rowBegin < 0 || rowBegin > rowEnd || rowEnd > height) {
        return false;
    }
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    // The bands of a packed copy must not write the same triplet twice, which is why ownership is
    // split by each triplet's first pixel.
    if (srcFormat == dstFormat && isPacked12(dstFormat)) {
        // Same packed format: copy the byte triplets the band owns (those whose first pixel lies in it), the lone
        // last pixel's two bytes with the last band.
        const auto w = static_cast<std::size_t>(width);
        // Returns the byte offset of the first triplet whose first pixel has index at least row *
        // width. For width 5 and row 1: (5 + 1) / 2 * 3 = 9, so the triplet at byte 6 (pixels 4
        // and 5) stays with row 0.
        auto tripletStart = [&](int row) { return (static_cast<std::size_t>(row) * w + 1) / 2 * 3; };
        const std::size_t b0 = tripletStart(rowBegin);
        // The last band copies up to the image size, which includes the two bytes of a lone final
        // pixel.
        const std::size_t b1 = rowEnd == height ? ld.size : tripletStart(rowEnd);
        if (b1 > b0) {
            std::memcpy(d + b0, s + b0, b1 - b0);
        }
        return true;
    }
    if (srcFormat == dstFormat) {
        // Same format: copy the rows of each plane (one plane for the interleaved formats).
        const bool planar = dstFormat == PixelFormat::RGBx888Planar || dstFormat == PixelFormat::YUV422Planar;
        for (int c = 0; c < (planar ? 3 : 1); ++c) {
            // Only the pixel bytes are copied, so line padding is untouched: the minimum pitch for
            // interleaved formats, width bytes for a plane, and width / 2 for a YUV422Planar
            // chroma plane.
            const std::size_t bytes = !planar ? static_cast<std::size_t>(minimumLinePitch(dstFormat, width))
                                      : dstFormat == PixelFormat::YUV422Planar && c > 0
                                          ? static_cast<std::size_t>(width / 2)
                                          : static_cast<std::size_t>(width);
            const std::ptrdiff_t so = planar ? ls.channels[c].offset : 0, doff = planar ? ld.channels[c].offset : 0;
            const int sp = planar ? ls.channels[c].linePitch : ls.linePitch;
            const int dp = planar ? ld.channels[c].linePitch : ld.linePitch;
            for (int y = rowBegin; y < rowEnd; ++y) {
                std::memcpy(d + doff + static_cast<std::ptrdiff_t>(dp) * y,
                            s + so + static_cast<std::ptrdiff_t>(sp) * y, bytes);
            }
        }
        return true;
    }
    const RowReader reader(s, srcFormat, width, ls);
    RowConverter conv(reader, srcFormat, dstFormat, width);
    detail::FormatWriter writer(dstFormat, width, height, ld, d, rowBegin, rowEnd);
    const Model dm = modelOf(dstFormat);
    // An RGB source goes to a YUV destination as RGB, leaving the writer to form Y, U and V
    // itself; grey and YUV sources already carry YUV samples after conversion.
    const bool yuvSamples = dm == Model::Yuv && conv.sourceModel() != Model::Rgb;
    for (int y = rowBegin; y < rowEnd; ++y) {
        std::uint16_t* const* c = conv.convert(y);
        if (dm == Model::Grey) {
            writer.writeMonoRow(y, c[0]);
        } else if (yuvSamples) {
            writer.writeYuvRow(y, c[0], c[1], c[2]);
        } else {
            writer.writeRgbRow(y, c[0], c[1], c[2]);
        }
    }
    // A triplet whose first pixel is this band's last may need the first pixel of row rowEnd. That
    // row is converted only to pass its first sample, which is already at the destination depth.
    if (writer.packed() && writer.needsNextRowHead(rowEnd)) {
        writer.finishPackedBand(conv.convert(rowEnd)[0][0]);
    }
    return true;
}

} // namespace tzdm::imaging

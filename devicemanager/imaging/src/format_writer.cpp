/*
 * Turns rows of sample values into the bytes of one pixel format. FormatWriter takes mono rows,
 * RGB rows (converted to YUV where the format needs it) or ready YUV rows; readStampSample reads
 * one green, luma or mono sample back from a row. Rows are found through the layout's line pitch.
 * The two packed 12-bit mono formats are the exception: they are addressed by the running pixel
 * index y * width, because two pixels share three bytes, even across a row end. A writer covers
 * one band of rows starting at r0. For packed output it keeps a row's unpaired last pixel pending,
 * and after the band the caller asks needsNextRowHead and, on true, passes the next row's first
 * sample to finishPackedBand.
 */
#include "format_writer.h"

#include <algorithm>
#include <cmath>

namespace tzdm::imaging::detail {
namespace {

// One pixel's luma and two chroma values as unrounded doubles, before quant turns them into stored
// samples.
struct Yuv {
    double y, u, v;
};

// Uses the BT.601 weights from luma and centres both chroma values on mid, so a grey pixel (r = g
// = b) gives u = v = mid, e.g. 128 for 8-bit output.
Yuv toYuv(double r, double g, double b, double mid) {
    const double y = luma(r, g, b);
    return {y, 0.492 * (b - y) + mid, 0.877 * (r - y) + mid};
}

// Rounds half up and clamps to 0 .. max: 127.5 gives 128, -3 gives 0 and 300 with max 255 gives
// 255.
std::uint32_t quant(double v, double max) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(v + 0.5), 0.0, max));
}

} // namespace

// The four 10-bit YUV formats give 10 here; every other format, the 8-bit YUV ones included, takes
// bitsPerChannel.
int rgbDepthFor(PixelFormat format) {
    switch (format) {
    case PixelFormat::YUV422_10Packed:
    case PixelFormat::YUV422_UYVY_10Packed:
    case PixelFormat::YUV444_UYV_10Packed:
    case PixelFormat::YUV444_10Packed:
        return 10;
    default:
        return bitsPerChannel(format);
    }
}

// packed_ is fixed here and selects the pixel-index addressing of writeMonoRow for the two packed
// 12-bit formats.
FormatWriter::FormatWriter(PixelFormat format, int width, int height, const ImageLayout& layout, std::uint8_t* dst,
                           int r0, int /*r1*/)
    : format_(format), width_(width), height_(height), layout_(layout), dst_(dst), r0_(r0),
      packed_(format == PixelFormat::Mono12Packed_V1 || format == PixelFormat::Mono12Packed_V2) {}

// Packs two 12-bit samples into the three bytes of pair evenIndex / 2, so pixel 6 lands at byte 9.
// With a = 0xABC and b = 0x123, V1 gives BC 3A 12 and V2 gives AB 3C 12; both put b's low nibble
// above a nibble of a in the middle byte.
void FormatWriter::writePair(std::size_t evenIndex, std::uint32_t a, std::uint32_t b) {
    std::uint8_t* p = dst_ + evenIndex / 2 * 3;
    if (format_ == PixelFormat::Mono12Packed_V1) {
        p[0] = static_cast<std::uint8_t>(a);
        p[1] = static_cast<std::uint8_t>(((a >> 8) & 0x0F) | ((b & 0x0F) << 4));
        p[2] = static_cast<std::uint8_t>(b >> 4);
    } else {
        p[0] = static_cast<std::uint8_t>(a >> 4);
        p[1] = static_cast<std::uint8_t>((a & 0x0F) | ((b & 0x0F) << 4));
        p[2] = static_cast<std::uint8_t>(b >> 4);
    }
}

// Writes only the first two bytes of a triplet, for the last pixel of an image with an odd pixel
// count: 15 pixels take (45 + 1) / 2 = 23 bytes, and the lone pixel 14 fills bytes 21 and 22.
void FormatWriter::writeLone(std::size_t evenIndex, std::uint32_t a) {
    std::uint8_t* p = dst_ + evenIndex / 2 * 3;
    if (format_ == PixelFormat::Mono12Packed_V1) {
        p[0] = static_cast<std::uint8_t>(a);
        p[1] = static_cast<std::uint8_t>((a >> 8) & 0x0F);
    } else {
        p[0] = static_cast<std::uint8_t>(a >> 4);
        p[1] = static_cast<std::uint8_t>(a & 0x0F);
    }
}

// Packed rows use the pixel index i0 = y * width instead of the line pitch (describeImage reports
// pitch 0 for them), and a pair can straddle two rows.
void FormatWriter::writeMonoRow(int y, const std::uint16_t* v) {
    const int w = width_;
    if (packed_) {
        const std::size_t i0 = static_cast<std::size_t>(y) * w;
        int x = 0;
        if (i0 & 1) {
            // Pixel 0 completes the triplet begun by the previous row's last pixel; it belongs to the band that owns
            // that pixel.
            if (pending_) {
                writePair(pendingIndex_, pendingValue_, v[0]);
                pending_ = false;
            } else if (y != r0_) {
                // cannot happen: the previous row of this band left its last pixel pending
            }
            // Pixel 0 was skipped or already paired, so pairing resumes at pixel 1, whose index i0
            // + 1 is even.
            x = 1;
        }
        // With w = 5, row 0 writes pairs (0,1) and (2,3) and leaves pixel 4 pending; row 1 starts
        // at index 5, pairs it with that pixel, then writes (1,2) and (3,4) at indices 6 and 8.
        for (; x + 1 < w; x += 2) {
            writePair(i0 + x, v[x], v[x + 1]);
        }
        // An odd leftover waits for the next row, finishPackedBand or needsNextRowHead to complete
        // its triplet.
        if (x < w) {
            pending_ = true;
            pendingValue_ = v[x];
            pendingIndex_ = i0 + x;
        }
        return;
    }
    std::uint8_t* d = row(y);
    // Mono8 keeps the low byte of each sample; the other mono formats store little-endian 16-bit
    // words.
    if (format_ == PixelFormat::Mono8) {
        for (int x = 0; x < w; ++x) {
            d[x] = static_cast<std::uint8_t>(v[x]);
        }
    } else {
        for (int x = 0; x < w; ++x) {
            store16(d + 2 * x, v[x]);
        }
    }
}

// Call after a band's last row with r1, its end. If the band reaches the image end, the pending
// pixel is the image's last and is written alone; otherwise true means the caller must supply
// sample 0 of row r1.
bool FormatWriter::needsNextRowHead(int r1) {
    if (!pending_) {
        return false;
    }
    if (r1 >= height_) {
        writeLone(pendingIndex_, pendingValue_);
        pending_ = false;
        return false;
    }
    return true;
}

// Completes the pending pair with nextHead, the first sample of the next row; without a pending
// pixel nothing is written.
void FormatWriter::finishPackedBand(std::uint16_t nextHead) {
    if (pending_) {
        writePair(pendingIndex_, pendingValue_, nextHead);
        pending_ = false;
    }
}

// Samples are cast to bytes or 16-bit words (or masked to 10 bits), not clamped. Byte order
// matches the channel offsets of describeImage: RGBx888Packed and RGB888Packed store B first,
// BGR888Packed stores R first.
void FormatWriter::writeRgbRow(int y, const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b) {
    const int w = width_;
    std::uint8_t* d = row(y);
    switch (format_) {
    case PixelFormat::RGBx888Packed:
        for (int x = 0; x < w; ++x) {
            d[4 * x] = static_cast<std::uint8_t>(b[x]);
            d[4 * x + 1] = static_cast<std::uint8_t>(g[x]);
            d[4 * x + 2] = static_cast<std::uint8_t>(r[x]);
            d[4 * x + 3] = 0;
        }
        return;
    case PixelFormat::RGB888Packed:
        for (int x = 0; x < w; ++x) {
            d[3 * x] = static_cast<std::uint8_t>(b[x]);
            d[3 * x + 1] = static_cast<std::uint8_t>(g[x]);
            d[3 * x + 2] = static_cast<std::uint8_t>(r[x]);
        }
        return;
    case PixelFormat::BGR888Packed:
        for (int x = 0; x < w; ++x) {
            d[3 * x] = static_cast<std::uint8_t>(r[x]);
            d[3 * x + 1] = static_cast<std::uint8_t>(g[x]);
            d[3 * x + 2] = static_cast<std::uint8_t>(b[x]);
        }
        return;
    // d is already row y of the R plane; the G and B planes are reached through the channel
    // offsets, one and two whole planes further on.
    case PixelFormat::RGBx888Planar:
        for (int x = 0; x < w; ++x) {
            d[layout_.channels[0].offset + x] = static_cast<std::uint8_t>(r[x]);
            d[layout_.channels[1].offset + x] = static_cast<std::uint8_t>(g[x]);
            d[layout_.channels[2].offset + x] = static_cast<std::uint8_t>(b[x]);
        }
        return;
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
        for (int x = 0; x < w; ++x) {
            store16(d + 6 * x, b[x]);
            store16(d + 6 * x + 2, g[x]);
            store16(d + 6 * x + 4, r[x]);
        }
        return;
    case PixelFormat::BGR101010Packed_V2:
        for (int x = 0; x < w; ++x) {
            // One little-endian 32-bit word per pixel: R in bits 0-9, G in 10-19, B in 20-29,
            // written as two 16-bit halves, with bits 30-31 zero.
            const std::uint32_t word = (r[x] & 0x3FFu) | ((g[x] & 0x3FFu) << 10) | ((b[x] & 0x3FFu) << 20);
            store16(d + 4 * x, word & 0xFFFFu);
            store16(d + 4 * x + 2, word >> 16);
        }
        return;
    default:
        break;
    }
    // YUV formats.
    const double mid = rgbDepthFor(format_) == 10 ? 512.0 : 128.0;
    // mid, the chroma zero level, is half the output range: 512 for the 10-bit YUV formats, 128
    // otherwise. Non-YUV formats reaching here write nothing, through writeYuv's default.
    writeYuv(y, [&](int x) { return toYuv(r[x], g[x], b[x], mid); });
}

// Chroma comes per pixel; writeYuv still averages, rounds and clamps it as it does for converted
// RGB.
void FormatWriter::writeYuvRow(int y, const std::uint16_t* yy, const std::uint16_t* u, const std::uint16_t* v) {
    writeYuv(y, [&](int x) {
        return Yuv{static_cast<double>(yy[x]), static_cast<double>(u[x]), static_cast<double>(v[x])};
    });
}

// yuvAt(x) yields pixel x's unquantised Y, U, V, so both callers share one packing routine; quant
// clamps at 1023 or 255 by depth.
template <typename YuvAt> void FormatWriter::writeYuv(int y, YuvAt yuvAt) {
    const int w = width_;
    std::uint8_t* d = row(y);
    const int lp = layout_.linePitch;
    const bool ten = rgbDepthFor(format_) == 10;
    const double max = ten ? 1023.0 : 255.0;
    switch (format_) {
    case PixelFormat::YUV422Packed:
    case PixelFormat::YUV422_UYVYPacked:
    case PixelFormat::YUV422_10Packed:
    case PixelFormat::YUV422_UYVY_10Packed:
    case PixelFormat::YUV422Planar: {
        const bool yFirst = format_ == PixelFormat::YUV422Packed || format_ == PixelFormat::YUV422_10Packed;
        // Only whole pairs are written, so a last odd pixel would be dropped; minimumLinePitch
        // rejects odd widths for these formats. Chroma is the pair's mean before rounding, so u
        // values 100 and 101 give 101.
        for (int x = 0; x + 1 < w; x += 2) {
            const Yuv a = yuvAt(x);
            const Yuv c = yuvAt(x + 1);
            const std::uint32_t y0 = quant(a.y, max), y1 = quant(c.y, max);
            const std::uint32_t u = quant((a.u + c.u) / 2, max), v = quant((a.v + c.v) / 2, max);
            if (format_ == PixelFormat::YUV422Planar) {
                d[x] = static_cast<std::uint8_t>(y0);
                d[x + 1] = static_cast<std::uint8_t>(y1);
                // The U and V planes have pitch lp / 2, so row y's chroma starts half * y bytes
                // into each plane, at pair index x / 2.
                const std::ptrdiff_t half = lp / 2;
                dst_[layout_.channels[1].offset + half * y + x / 2] = static_cast<std::uint8_t>(u);
                dst_[layout_.channels[2].offset + half * y + x / 2] = static_cast<std::uint8_t>(v);
                continue;
            }
            // The Y-first formats store Y0 U Y1 V; the UYVY formats store U Y0 V Y1.
            const std::uint32_t s[4] = {yFirst ? y0 : u, yFirst ? u : y0, yFirst ? y1 : v, yFirst ? v : y1};
            // 10-bit samples take a 16-bit word each, so a pair spans 8 bytes from 4 * x; 8-bit
            // pairs span 4 bytes from 2 * x.
            if (ten) {
                for (int k = 0; k < 4; ++k) {
                    store16(d + 4 * x + 2 * k, s[k]);
                }
            } else {
                for (int k = 0; k < 4; ++k) {
                    d[2 * x + k] = static_cast<std::uint8_t>(s[k]);
                }
            }
        }
        return;
    }
    case PixelFormat::YUV444_UYVPacked:
    case PixelFormat::YUV444Packed:
    case PixelFormat::YUV444_UYV_10Packed:
    case PixelFormat::YUV444_10Packed: {
        const bool uFirst = format_ == PixelFormat::YUV444_UYVPacked || format_ == PixelFormat::YUV444_UYV_10Packed;
        for (int x = 0; x < w; ++x) {
            const Yuv p = yuvAt(x);
            const std::uint32_t yy = quant(p.y, max), u = quant(p.u, max), v = quant(p.v, max);
            // The order is U Y V for the UYV formats and Y U V otherwise; 10-bit samples take
            // 16-bit words, 6 bytes per pixel.
            const std::uint32_t s[3] = {uFirst ? u : yy, uFirst ? yy : u, v};
            if (ten) {
                for (int k = 0; k < 3; ++k) {
                    store16(d + 6 * x + 2 * k, s[k]);
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    d[3 * x + k] = static_cast<std::uint8_t>(s[k]);
                }
            }
        }
        return;
    }
    case PixelFormat::YUV411_UYYVYY_Packed:
        // Each four pixels become six bytes U Y0 Y1 V Y2 Y3, with chroma averaged over the four.
        // Trailing pixels of a width not divisible by 4 are skipped, a width minimumLinePitch
        // rejects.
        for (int x = 0; x + 3 < w; x += 4) {
            Yuv p[4];
            for (int k = 0; k < 4; ++k) {
                p[k] = yuvAt(x + k);
            }
            std::uint8_t* gp = d + 6 * (x / 4);
            gp[0] = static_cast<std::uint8_t>(quant((p[0].u + p[1].u + p[2].u + p[3].u) / 4, max));
            gp[1] = static_cast<std::uint8_t>(quant(p[0].y, max));
            gp[2] = static_cast<std::uint8_t>(quant(p[1].y, max));
            gp[3] = static_cast<std::uint8_t>(quant((p[0].v + p[1].v + p[2].v + p[3].v) / 4, max));
            gp[4] = static_cast<std::uint8_t>(quant(p[2].y, max));
            gp[5] = static_cast<std::uint8_t>(quant(p[3].y, max));
        }
        return;
    // Formats with no YUV packing, YUV444Planar among them, leave the row untouched.
    default:
        return;
    }
}

// Byte offsets follow the packings written above. Returns false, leaving *s unchanged, for a
// format it does not list.
bool readStampSample(const std::uint8_t* d, PixelFormat format, const ImageLayout& layout, int i, std::uint32_t* s) {
    switch (format) {
    case PixelFormat::Mono8:
    case PixelFormat::YUV422Planar:
        *s = d[i];
        return true;
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono14:
    case PixelFormat::Mono16:
        *s = load16(d + 2 * i);
        return true;
    case PixelFormat::Mono12Packed_V1:
        *s = mono12PackedV1Pixel(d, static_cast<std::size_t>(i));
        return true;
    case PixelFormat::Mono12Packed_V2:
        *s = mono12PackedV2Pixel(d, static_cast<std::size_t>(i));
        return true;
    case PixelFormat::RGBx888Packed:
        *s = d[4 * i + 1];
        return true;
    case PixelFormat::RGB888Packed:
    case PixelFormat::BGR888Packed:
        *s = d[3 * i + 1];
        return true;
    case PixelFormat::RGBx888Planar:
        *s = d[layout.channels[1].offset + i];
        return true;
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
        *s = load16(d + 6 * i + 2);
        return true;
    case PixelFormat::BGR101010Packed_V2:
        *s = ((load16(d + 4 * i) | (load16(d + 4 * i + 2) << 16)) >> 10) & 0x3FFu;
        return true;
    // For pixel i = x + 1, Y1 of the pair at x is byte 2x + 2 = 2i, so even and odd pixels share
    // one formula; the other 4:2:2 cases rely on the same fact.
    case PixelFormat::YUV422Packed:
        *s = d[2 * i];
        return true;
    case PixelFormat::YUV422_UYVYPacked:
        *s = d[2 * i + 1];
        return true;
    case PixelFormat::YUV422_10Packed:
        *s = load16(d + 4 * i);
        return true;
    case PixelFormat::YUV422_UYVY_10Packed:
        *s = load16(d + 4 * i + 2);
        return true;
    case PixelFormat::YUV444_UYVPacked:
        *s = d[3 * i + 1];
        return true;
    case PixelFormat::YUV444Packed:
        *s = d[3 * i];
        return true;
    case PixelFormat::YUV444_UYV_10Packed:
        *s = load16(d + 6 * i + 2);
        return true;
    case PixelFormat::YUV444_10Packed:
        *s = load16(d + 6 * i);
        return true;
    case PixelFormat::YUV411_UYYVYY_Packed: {
        // Byte offsets of Y0..Y3 inside a six-byte U Y0 Y1 V Y2 Y3 group: pixel 6 reads byte 6 + 4
        // = 10.
        static constexpr int off[4] = {1, 2, 4, 5};
        *s = d[6 * (i / 4) + off[i % 4]];
        return true;
    }
    default:
        return false;
    }
}

} // namespace tzdm::imaging::detail

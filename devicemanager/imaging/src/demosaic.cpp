// Bayer to RGB conversion.
//
// Source rows are copied into padded rows (two samples of mirrored border on each side), so the inner loops never
// test for borders. Rows outside the image are mirrored likewise (row -1 = row 1, row h = row h - 2), which keeps the
// colour pattern of the mosaic.
#include "tzdm_imaging/processing.h"

#include "demosaic_simd.h"
#include "format_writer.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace tzdm::imaging {
namespace detail {
namespace {
std::atomic<bool> g_simd{true};
} // namespace

bool demosaicSimdAvailable() {
    static const bool cpu = __builtin_cpu_supports("avx2");
    return cpu && g_simd.load(std::memory_order_relaxed);
}

void setSimdEnabled(bool enabled) {
    g_simd.store(enabled, std::memory_order_relaxed);
}

bool simdEnabled() {
    return g_simd.load(std::memory_order_relaxed);
}
} // namespace detail

namespace {

constexpr int kPad = 2;    // mirrored samples on each side of a padded row
constexpr int kSlack = 64; // extra samples after the right pad so vector loops may read past the end

inline int reflect(int i, int n) {
    if (i < 0) {
        return -i;
    }
    if (i >= n) {
        return 2 * (n - 1) - i;
    }
    return i;
}

/// Padded copies of source rows, as 16-bit samples (or bytes for 8-bit input), with a small cache keyed by row.
template <typename T> class PaddedRows {
public:
    PaddedRows(const std::uint8_t* src, int pitch, int width, int height, int slots)
        : src_(src), pitch_(pitch), w_(width), h_(height), stride_(width + 2 * kPad + kSlack),
          buf_(static_cast<std::size_t>(stride_) * slots, 0), tags_(static_cast<std::size_t>(slots), -1) {}

    /// Padded row y (any y in -2 .. h+1, mirrored); element [kPad + x] is sample x.
    const T* row(int y) {
        const int r = reflect(y, h_);
        const int slot = static_cast<int>(static_cast<unsigned>(r) % tags_.size());
        T* p = buf_.data() + static_cast<std::size_t>(stride_) * slot;
        if (tags_[static_cast<std::size_t>(slot)] != r) {
            tags_[static_cast<std::size_t>(slot)] = r;
            const std::uint8_t* s = src_ + static_cast<std::ptrdiff_t>(pitch_) * r;
            std::memcpy(p + kPad, s, sizeof(T) * static_cast<std::size_t>(w_));
            p[kPad - 1] = p[kPad + 1];
            p[kPad - 2] = p[kPad + 2 < kPad + w_ ? kPad + 2 : kPad];
            p[kPad + w_] = p[kPad + w_ - 2];
            p[kPad + w_ + 1] = p[kPad + w_ - 3 >= kPad ? kPad + w_ - 3 : kPad + w_ - 1];
        }
        return p;
    }

private:
    const std::uint8_t* src_;
    int pitch_;
    int w_;
    int h_;
    int stride_;
    std::vector<T> buf_;
    std::vector<int> tags_;
};

/// Output writer: R, G, B sample rows (at source depth) into the destination format.
struct RgbOut {
    PixelFormat format;
    int shift; // > 0: right shift, < 0: left shift
    template <typename T> void write(std::uint8_t* d, const T* r, const T* g, const T* b, int w) const {
        // Samples above the source's white (stray high bits) saturate in 8-bit outputs.
        const unsigned max = bitsPerChannel(format) == 8 ? 255u : 65535u;
        auto conv = [this, max](unsigned v) -> unsigned {
            v = shift >= 0 ? v >> shift : v << -shift;
            return v > max ? max : v;
        };
        switch (format) {
        case PixelFormat::RGB888Packed:
            for (int x = 0; x < w; ++x) {
                d[3 * x] = static_cast<std::uint8_t>(conv(b[x]));
                d[3 * x + 1] = static_cast<std::uint8_t>(conv(g[x]));
                d[3 * x + 2] = static_cast<std::uint8_t>(conv(r[x]));
            }
            break;
        case PixelFormat::BGR888Packed:
            for (int x = 0; x < w; ++x) {
                d[3 * x] = static_cast<std::uint8_t>(conv(r[x]));
                d[3 * x + 1] = static_cast<std::uint8_t>(conv(g[x]));
                d[3 * x + 2] = static_cast<std::uint8_t>(conv(b[x]));
            }
            break;
        case PixelFormat::RGBx888Packed:
            for (int x = 0; x < w; ++x) {
                d[4 * x] = static_cast<std::uint8_t>(conv(b[x]));
                d[4 * x + 1] = static_cast<std::uint8_t>(conv(g[x]));
                d[4 * x + 2] = static_cast<std::uint8_t>(conv(r[x]));
                d[4 * x + 3] = 0;
            }
            break;
        default: // 3 words B, G, R
            for (int x = 0; x < w; ++x) {
                detail::store16(d + 6 * x, conv(b[x]));
                detail::store16(d + 6 * x + 2, conv(g[x]));
                detail::store16(d + 6 * x + 4, conv(r[x]));
            }
            break;
        }
    }
};

/// Bilinear: per output row, R, G, B rows from the padded source rows above, at and below.
template <typename T>
void bilinearRow(const T* a, const T* b, const T* c, int w, BayerColor c0, BayerColor c1, T* out[3]) {
    // out[0] = R, out[1] = G, out[2] = B. Sites at even x have colour c0, odd x colour c1 (one is green).
    a += kPad;
    b += kPad;
    c += kPad;
    for (int x = 0; x < w; ++x) {
        const BayerColor site = (x & 1) ? c1 : c0;
        const unsigned self = b[x];
        if (site == BayerColor::Green) {
            // Row neighbours carry the row's other colour, column neighbours the remaining one.
            const BayerColor rowColor = (x & 1) ? c0 : c1;
            const unsigned h2 = (b[x - 1] + b[x + 1] + 1u) >> 1;
            const unsigned v2 = (a[x] + c[x] + 1u) >> 1;
            out[1][x] = static_cast<T>(self);
            if (rowColor == BayerColor::Red) {
                out[0][x] = static_cast<T>(h2);
                out[2][x] = static_cast<T>(v2);
            } else {
                out[2][x] = static_cast<T>(h2);
                out[0][x] = static_cast<T>(v2);
            }
        } else {
            const unsigned g4 = (b[x - 1] + b[x + 1] + a[x] + c[x] + 2u) >> 2;
            const unsigned d4 = (a[x - 1] + a[x + 1] + c[x - 1] + c[x + 1] + 2u) >> 2;
            out[1][x] = static_cast<T>(g4);
            if (site == BayerColor::Red) {
                out[0][x] = static_cast<T>(self);
                out[2][x] = static_cast<T>(d4);
            } else {
                out[2][x] = static_cast<T>(self);
                out[0][x] = static_cast<T>(d4);
            }
        }
    }
}

inline int absDiff(int a, int b) {
    return a > b ? a - b : b - a;
}

/// Edge-aware green for one padded row (result padded like the source: index kPad + x).
template <typename T>
void edgeAwareGreen(const T* a, const T* b, const T* c, int w, BayerColor c0, BayerColor c1, int* g) {
    for (int x = -kPad; x < w + kPad; ++x) {
        const BayerColor site = (x & 1) ? c1 : c0;
        const int i = kPad + x;
        if (site == BayerColor::Green) {
            g[i] = b[i];
            continue;
        }
        if (x < -1 || x > w) {
            g[i] = b[i]; // only x = -1 and x = w are ever read; the outer pad is not
            continue;
        }
        const int l = b[i - 1], r = b[i + 1], u = a[i], d = c[i];
        const int dh = absDiff(l, r);
        const int dv = absDiff(u, d);
        if (dh < dv) {
            g[i] = (l + r + 1) >> 1;
        } else if (dv < dh) {
            g[i] = (u + d + 1) >> 1;
        } else {
            g[i] = (l + r + u + d + 2) >> 2;
        }
    }
}

template <typename T>
void edgeAwareRow(const T* sa, const T* sb, const T* sc, const int* ga, const int* gb, const int* gc, int w,
                  BayerColor c0, BayerColor c1, int white, T* out[3]) {
    auto clampv = [white](int v) { return static_cast<T>(v < 0 ? 0 : v > white ? white : v); };
    sa += kPad;
    sb += kPad;
    sc += kPad;
    ga += kPad;
    gb += kPad;
    gc += kPad;
    for (int x = 0; x < w; ++x) {
        const BayerColor site = (x & 1) ? c1 : c0;
        const int g = gb[x];
        out[1][x] = static_cast<T>(g);
        if (site == BayerColor::Green) {
            const BayerColor rowColor = (x & 1) ? c0 : c1;
            const int dh = (sb[x - 1] - gb[x - 1]) + (sb[x + 1] - gb[x + 1]);
            const int dv = (sa[x] - ga[x]) + (sc[x] - gc[x]);
            const T hv = clampv(g + ((dh + 1) >> 1));
            const T vv = clampv(g + ((dv + 1) >> 1));
            if (rowColor == BayerColor::Red) {
                out[0][x] = hv;
                out[2][x] = vv;
            } else {
                out[2][x] = hv;
                out[0][x] = vv;
            }
        } else {
            const int dd =
                (sa[x - 1] - ga[x - 1]) + (sa[x + 1] - ga[x + 1]) + (sc[x - 1] - gc[x - 1]) + (sc[x + 1] - gc[x + 1]);
            const T other = clampv(g + ((dd + 2) >> 2));
            if (site == BayerColor::Red) {
                out[0][x] = static_cast<T>(sb[x]);
                out[2][x] = other;
            } else {
                out[2][x] = static_cast<T>(sb[x]);
                out[0][x] = other;
            }
        }
    }
}

/// Source rows split into even and odd columns (signed words) for the vector edge-aware path: column c at
/// plane[c & 1][kPlaneOff + (c >> 1)], with the mirrored columns -2, -1, w and w + 1, zeros further out (never used
/// for results). A small cache keyed by row, as PaddedRows.
constexpr int kPlaneOff = 16;

inline int planeStride(int width) {
    return (kPlaneOff + width / 2 + 64 + 15) & ~15;
}

template <typename T> class SplitRows {
public:
    SplitRows(const std::uint8_t* src, int pitch, int width, int height, int white, int slots)
        : src_(src), pitch_(pitch), w_(width), h_(height), white_(white), stride_(planeStride(width)),
          buf_(static_cast<std::size_t>(stride_) * 2 * slots, 0), tags_(static_cast<std::size_t>(slots), -1) {}

    struct Planes {
        const std::int16_t* col[2]; // even, odd columns; [k] = column 2k (+1)
    };

    /// Row y (mirrored), or nullptr planes when the row holds a sample above white (the vector path then hands the
    /// image to the scalar one, which keeps such samples as they are).
    bool row(int y, Planes* out) {
        const int r = reflect(y, h_);
        const int slot = static_cast<int>(static_cast<unsigned>(r) % tags_.size());
        std::int16_t* e = buf_.data() + static_cast<std::size_t>(stride_) * (2 * slot) + kPlaneOff;
        std::int16_t* o = e + stride_;
        if (tags_[static_cast<std::size_t>(slot)] != r) {
            tags_[static_cast<std::size_t>(slot)] = -1;
            const std::uint8_t* s = src_ + static_cast<std::ptrdiff_t>(pitch_) * r;
            int k = sizeof(T) == 1 ? detail::splitColumns8Simd(s, w_, e, o) : detail::splitColumns16Simd(s, w_, e, o);
            for (; 2 * k < w_; ++k) {
                e[k] = static_cast<std::int16_t>(sample(s, 2 * k));
                if (2 * k + 1 < w_) {
                    o[k] = static_cast<std::int16_t>(sample(s, 2 * k + 1));
                }
            }
            if constexpr (sizeof(T) == 2) {
                std::uint16_t max = 0;
                const auto* ue = reinterpret_cast<const std::uint16_t*>(e);
                const auto* uo = reinterpret_cast<const std::uint16_t*>(o);
                for (int i = 0; i < (w_ + 1) / 2; ++i) {
                    max = ue[i] > max ? ue[i] : max;
                }
                for (int i = 0; i < w_ / 2; ++i) {
                    max = uo[i] > max ? uo[i] : max;
                }
                if (max > white_) {
                    return false;
                }
            }
            std::int16_t* planes[2] = {e, o};
            for (int c : {-2, -1, w_, w_ + 1}) {
                const int m = mirror(c);
                planes[c & 1][c >> 1] = planes[m & 1][m >> 1];
            }
            tags_[static_cast<std::size_t>(slot)] = r;
        }
        out->col[0] = e;
        out->col[1] = o;
        return true;
    }

private:
    static unsigned sample(const std::uint8_t* s, int x) {
        T v;
        std::memcpy(&v, s + sizeof(T) * static_cast<std::size_t>(x), sizeof(T));
        return v;
    }
    int mirror(int c) const {
        while (c < 0 || c >= w_) {
            c = c < 0 ? -c : 2 * (w_ - 1) - c;
        }
        return c;
    }

    const std::uint8_t* src_;
    int pitch_;
    int w_;
    int h_;
    int white_;
    int stride_;
    std::vector<std::int16_t> buf_;
    std::vector<int> tags_;
};

/// Edge-aware conversion with the vector kernels (samples of at most 12 bits). Same results as
/// edgeAwareGreen/edgeAwareRow. Returns false, possibly after writing some rows, when a sample above white turns up;
/// the caller then converts the rows again with the scalar path.
template <typename T>
bool edgeAwareSimd(const std::uint8_t* src, int srcPitch, int w, int h, int white, BayerParity parity,
                   std::uint8_t* dst, int dstPitch, const RgbOut& out, int r0, int r1) {
    SplitRows<T> rows(src, srcPitch, w, h, white, 8);
    const int stride = planeStride(w);
    // Per cached row: green, then biased colour difference at the X sites.
    std::vector<std::int16_t> buf(static_cast<std::size_t>(stride) * 6, 0);
    int tag[3] = {-1000, -1000, -1000};
    const std::int16_t* green[3];
    const std::int16_t* diff[3];
    auto greenEvenAt = [parity](int y) { return bayerColorAt(parity, 0, y) == BayerColor::Green; };
    auto greenRow = [&](int y, int k) -> bool {
        const int r = reflect(y, h);
        const int slot = r % 3;
        std::int16_t* g = buf.data() + static_cast<std::size_t>(stride) * (2 * slot) + kPlaneOff;
        std::int16_t* d = g + stride;
        if (tag[slot] != r) {
            tag[slot] = -1000;
            typename SplitRows<T>::Planes a, b, c;
            if (!rows.row(r - 1, &a) || !rows.row(r, &b) || !rows.row(r + 1, &c)) {
                return false;
            }
            // Green sites at parity p, X sites at 1 - p; the rows above and below have their green at 1 - p.
            const int p = greenEvenAt(r) ? 0 : 1;
            // X sites from column -1 (or -2) to w + 1: the colour pass reads columns -1 .. w.
            detail::edgeAwareGreenRowSimd(b.col[p], b.col[1 - p], a.col[1 - p], c.col[1 - p], p == 0 ? 0 : -1, -1,
                                          w / 2 + 2, g, d);
            tag[slot] = r;
        }
        green[k] = g;
        diff[k] = d;
        return true;
    };
    for (int y = r0; y < r1; ++y) {
        if (!greenRow(y - 1, 0) || !greenRow(y, 1) || !greenRow(y + 1, 2)) {
            return false;
        }
        typename SplitRows<T>::Planes s;
        if (!rows.row(y, &s)) {
            return false;
        }
        const bool greenEven = greenEvenAt(y);
        const int p = greenEven ? 0 : 1;
        const bool xIsRed = bayerColorAt(parity, 1 - p, y) == BayerColor::Red;
        detail::edgeAwareRowSimd(s.col[p], s.col[1 - p], green[1], diff[0], diff[1], diff[2], w, greenEven, xIsRed,
                                 white, static_cast<int>(out.format), out.shift,
                                 dst + static_cast<std::ptrdiff_t>(dstPitch) * y);
    }
    return true;
}

template <typename T>
void runDemosaic(const std::uint8_t* src, int srcPitch, int w, int h, int bits, BayerParity parity, std::uint8_t* dst,
                 int dstPitch, const RgbOut& out, DemosaicMode mode, int r0, int r1) {
    const int white = (1 << bits) - 1;
    std::vector<T> rgb(static_cast<std::size_t>(w) * 3);
    T* ch[3] = {rgb.data(), rgb.data() + w, rgb.data() + 2 * w};
    if (mode == DemosaicMode::Bilinear) {
        PaddedRows<T> rows(src, srcPitch, w, h, 4);
        const bool out8 = out.format == PixelFormat::RGB888Packed || out.format == PixelFormat::BGR888Packed ||
                          out.format == PixelFormat::RGBx888Packed;
        // Vector paths: 8-bit samples to 8-bit RGB; word samples to any destination.
        const bool simd = detail::demosaicSimdAvailable() && (sizeof(T) == 1 ? out8 : true);
        for (int y = r0; y < r1; ++y) {
            const T* a = rows.row(y - 1);
            const T* b = rows.row(y);
            const T* c = rows.row(y + 1);
            const BayerColor c0 = bayerColorAt(parity, 0, y);
            const BayerColor c1 = bayerColorAt(parity, 1, y);
            std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(dstPitch) * y;
            if (simd) {
                if constexpr (sizeof(T) == 1) {
                    detail::bilinearRow8Simd(a + kPad, b + kPad, c + kPad, w, static_cast<int>(c0),
                                             static_cast<int>(c1), static_cast<int>(out.format), d);
                } else {
                    detail::bilinearRow16Simd(a + kPad, b + kPad, c + kPad, w, static_cast<int>(c0),
                                              static_cast<int>(c1), static_cast<int>(out.format), out.shift, d);
                }
                continue;
            }
            bilinearRow(a, b, c, w, c0, c1, ch);
            out.write(d, ch[0], ch[1], ch[2], w);
        }
        return;
    }
    if (bits <= 12 && detail::demosaicSimdAvailable() &&
        edgeAwareSimd<T>(src, srcPitch, w, h, white, parity, dst, dstPitch, out, r0, r1)) {
        return;
    }
    // Edge-aware: green rows y-1, y, y+1 are needed; they need source rows y-2 .. y+2.
    PaddedRows<T> rows(src, srcPitch, w, h, 8);
    const int gstride = w + 2 * kPad;
    std::vector<int> gbuf(static_cast<std::size_t>(gstride) * 3);
    int gtag[3] = {-1000, -1000, -1000};
    auto greenRow = [&](int y) -> const int* {
        const int r = reflect(y, h);
        const int slot = r % 3;
        int* g = gbuf.data() + static_cast<std::size_t>(gstride) * slot;
        if (gtag[slot] != r) {
            gtag[slot] = r;
            edgeAwareGreen(rows.row(r - 1), rows.row(r), rows.row(r + 1), w, bayerColorAt(parity, 0, r),
                           bayerColorAt(parity, 1, r), g);
        }
        return g;
    };
    for (int y = r0; y < r1; ++y) {
        // Rows -1 and h mirror rows 1 and h - 2; their green is the green of those rows.
        const int* ga = greenRow(y - 1);
        const int* gb = greenRow(y);
        const int* gc = greenRow(y + 1);
        const T* a = rows.row(y - 1);
        const T* b = rows.row(y);
        const T* c = rows.row(y + 1);
        edgeAwareRow(a, b, c, ga, gb, gc, w, bayerColorAt(parity, 0, y), bayerColorAt(parity, 1, y), white, ch);
        out.write(dst + static_cast<std::ptrdiff_t>(dstPitch) * y, ch[0], ch[1], ch[2], w);
    }
}

} // namespace

bool demosaic(const void* src, int srcPitch, int width, int height, PixelFormat srcFormat, BayerParity parity,
              void* dst, int dstPitch, PixelFormat dstFormat, DemosaicMode mode, int rowBegin, int rowEnd) {
    if (!src || !dst || width < 2 || height < 2 || parity == BayerParity::Undefined || static_cast<int>(parity) < 0 ||
        static_cast<int>(parity) > 3) {
        return false;
    }
    if (mode != DemosaicMode::Bilinear && mode != DemosaicMode::EdgeAware) {
        return false;
    }
    const bool src8 = srcFormat == PixelFormat::Mono8;
    const bool src16 = srcFormat == PixelFormat::Mono10 || srcFormat == PixelFormat::Mono12 ||
                       srcFormat == PixelFormat::Mono14 || srcFormat == PixelFormat::Mono16;
    if (!src8 && !src16) {
        return false;
    }
    switch (dstFormat) {
    case PixelFormat::RGB888Packed:
    case PixelFormat::BGR888Packed:
    case PixelFormat::RGBx888Packed:
    case PixelFormat::RGB101010Packed:
    case PixelFormat::RGB121212Packed:
    case PixelFormat::RGB141414Packed:
    case PixelFormat::RGB161616Packed:
        break;
    default:
        return false;
    }
    if (srcPitch < minimumLinePitch(srcFormat, width) || dstPitch < minimumLinePitch(dstFormat, width)) {
        return false;
    }
    if (rowEnd < 0) {
        rowEnd = height;
    }
    if (rowBegin < 0 || rowBegin > rowEnd || rowEnd > height) {
        return false;
    }
    const int bits = bitsPerChannel(srcFormat);
    const RgbOut out{dstFormat, bits - bitsPerChannel(dstFormat)};
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    if (src8) {
        runDemosaic<std::uint8_t>(s, srcPitch, width, height, bits, parity, d, dstPitch, out, mode, rowBegin, rowEnd);
    } else {
        // The row cache copies with memcpy, so words need no alignment.
        runDemosaic<std::uint16_t>(s, srcPitch, width, height, bits, parity, d, dstPitch, out, mode, rowBegin, rowEnd);
    }
    return true;
}

} // namespace tzdm::imaging

// The virtual sensor's picture: a moving test chart (or a test pattern) in any delivered pixel format.
#include "CameraControl.h"
#include "Driver.h"

#ifdef TZDM_HAVE_IMAGING
#include "tzdm_imaging/convert.h"
#include "tzdm_imaging/processing.h"
#include "tzdm_imaging/sensor.h"
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tzdm {

namespace {

// Fills one frame buffer with the simulated camera's picture. renderFrame is the entry point. With
// the imaging library built in, it keeps a FrameSource per caller, holding a sensor model rebuilt
// only when its configuration changes, scratch buffers and cached host tables. It then runs sensor
// rendering, the camera's own processing, white balance, Bayer conversion, colour twist, knee and
// look-up tables, host mirror and pixel-format conversion, recording timings and flags in
// FrameResult. When the sensor model rejects a configuration, or the library is absent,
// renderFallback draws the scene function directly into the delivered layout. Both paths report an
// average level.
struct RGB {
    float r, g, b;
};

// The scene at sensor position (x, y) in 0..1 per colour before exposure and gain.
inline RGB scene(int pattern, int x, int y, int w, int h, int64_t frame) {
    // Pattern values other than the three handled here, including the frame counter, fall through
    // to the moving chart.
    switch (pattern) {
    case ctmHorizontalRamp: {
        float v = w > 1 ? static_cast<float>(x) / static_cast<float>(w - 1) : 0.f;
        return {v, v, v};
    }
    case ctmVerticalRamp: {
        float v = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.f;
        return {v, v, v};
    }
    case ctmFlatField:
        return {0.5f, 0.5f, 0.5f};
    default:
        break;
    }
    // Moving chart: colour bars, grey ramp, fine detail, and a bright square moving across.
    const int sq = std::max(8, h / 8);
    // The square moves 8 pixels per frame and wraps at the width: with w = 640, frame 85 puts it
    // at x = 680 % 640 = 40. std::max guards against a zero width.
    const int sx = static_cast<int>((frame * 8) % std::max(1, w));
    const int sy = h / 2 - sq / 2;
    if (x >= sx && x < sx + sq && y >= sy && y < sy + sq) {
        return {0.95f, 0.95f, 0.95f};
    }
    if (y < h / 3) {
        static const RGB bars[8] = {{0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.1f}, {0.1f, 0.9f, 0.9f}, {0.1f, 0.9f, 0.1f},
                                    {0.9f, 0.1f, 0.9f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.9f}, {0.1f, 0.1f, 0.1f}};
        // Eight bars, each w/8 wide; min(7, ...) keeps the index in range. For example, w = 640
        // and x = 639 give 639*8/640 = 7.
        return bars[std::min(7, x * 8 / std::max(1, w))];
    }
    if (y < 2 * h / 3) {
        float v = w > 1 ? static_cast<float>(x) / static_cast<float>(w - 1) : 0.f;
        return {v, v, v};
    }
    // Bottom third: a 2-pixel checkerboard left of centre and a coarser 8-pixel one with lower
    // contrast right of centre.
    float v = ((x / 2 + y / 2) & 1) ? 0.7f : 0.3f;
    if (x > w / 2) {
        v = ((x / 8 + y / 8) & 1) ? 0.6f : 0.4f;
    }
    return {v, v, v};
}

// The first table index is the parity (masked to 0..3), then the pixel's row and column parity.
// For example, parity 1 at (x=1, y=0) reads table[1][0][1] = 1, green.
inline int bayerColour(int parity, int x, int y) {
    // 0 red, 1 green, 2 blue.
    static const int table[4][2][2] = {
        {{1, 0}, {2, 1}}, // GR
        {{0, 1}, {1, 2}}, // RG
        {{2, 1}, {1, 0}}, // BG
        {{1, 2}, {0, 1}}, // GB
    };
    return table[parity & 3][y & 1][x & 1];
}

// Stores the low 16 bits of v, low byte first.
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

} // namespace

// The built-in test picture, used when the sensor model is not available for a format.
static void renderFallback(const CaptureParams& cp, int64_t frameNr, const ImageGeometry& g, uint8_t* data,
                           double& average) {
    // The mirror and offset settings are applied in sample, so all three layout branches below see
    // the same scene.
    const int w = g.width, h = g.height;
    // Unity brightness is 10 ms of exposure, and gain in dB becomes an amplitude factor: 20000 µs
    // at 6 dB gives 2 × 1.995 ≈ 3.99.
    const float scale = static_cast<float>(cp.exposureUs / 10000.0 * std::pow(10.0, cp.gainDb / 20.0));
    // The black level is given in percent of full scale.
    const float black = static_cast<float>(cp.blackLevel / 100.0);
    const int bits = g.bitsPerChannel;
    // Full-scale code for the depth, capped at 16 bits: 8 bits give 255 and 12 bits give 4095.
    const float white = static_cast<float>((1u << std::min(bits, 16)) - 1u);
    auto level = [&](float v) -> uint32_t {
        float s = v * scale + black;
        s = std::clamp(s, 0.f, 1.f);
        // Rounds to the nearest code: scene 0.5 with scale 1, no black level and 8 bits gives
        // 0.5*255 + 0.5 = 128.
        return static_cast<uint32_t>(s * white + 0.5f);
    };
    double sum = 0;
    // A parity of 0 or more means a mosaic is delivered, and each site then keeps only its own
    // colour.
    const bool bayerRaw = cp.bayerParity >= 0;
    const int sensorParity = bayerRaw ? cp.bayerParity : 0;
    auto sample = [&](int x, int y) -> RGB {
        const int sxp = cp.mirrorLR ? (w - 1 - x) : x;
        const int syp = cp.mirrorTD ? (h - 1 - y) : y;
        // Mirroring picks the source pixel from the opposite edge. The offsets are added both to
        // the coordinates and to the extent given to scene, so a region of interest shows a
        // shifted part of the chart.
        return scene(cp.pattern, sxp + cp.offsetX, syp + cp.offsetY, w + cp.offsetX, h + cp.offsetY, frameNr);
    };
    const int fmt = g.format;
    // Formats 18 and 28 are single-channel too but bit-packed, so they skip this branch for the
    // packed one below.
    if (g.channelCount == 1 && fmt != 18 && fmt != 28) {
        // Mono (or raw Bayer delivered as mono).
        for (int y = 0; y < h; ++y) {
            uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(g.linePitch);
            for (int x = 0; x < w; ++x) {
                RGB c = sample(x, y);
                // A mosaic takes the colour of the site, and mono output uses luma weights: pure
                // red becomes 0.299.
                float v = bayerRaw ? (bayerColour(sensorParity, x, y) == 0   ? c.r
                                      : bayerColour(sensorParity, x, y) == 1 ? c.g
                                                                             : c.b)
                                   : 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
                const uint32_t s = level(v);
                sum += s;
                // One, two or four bytes per sample; the four-byte case uses the host's byte
                // order.
                if (g.bytesPerPixel == 1) {
                    row[x] = static_cast<uint8_t>(s);
                } else if (g.bytesPerPixel == 2) {
                    put16(row + 2 * x, s);
                } else {
                    uint32_t s32 = s;
                    std::memcpy(row + 4 * x, &s32, 4);
                }
            }
        }
    } else if (fmt == 18 || fmt == 28) {
        // Packed 12-bit, linear addressing.
        std::memset(data, 0, static_cast<size_t>(g.size));
        // The buffer was zeroed first because pixels share bytes and each write keeps the
        // neighbour's nibble by masking. Pixels are numbered across the whole image, ignoring the
        // line pitch. Pixel i starts at byte 3i/2, so pixels 4 and 5 both use byte 7.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                RGB c = sample(x, y);
                const uint32_t s = level(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
                sum += s;
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                const size_t o = (3 * i) / 2;
                // Even pixel: low 8 bits at o, high 4 bits in the low nibble of o+1. Odd pixel:
                // low 4 bits in the high nibble of o, high 8 bits at o+1. For example, s = 0xABC
                // on an even pixel writes 0xBC and then 0xA.
                if (fmt == 28) {
                    if ((i & 1) == 0) {
                        data[o] = static_cast<uint8_t>(s & 0xFF);
                        data[o + 1] = static_cast<uint8_t>((data[o + 1] & 0xF0) | ((s >> 8) & 0x0F));
                    } else {
                        data[o] = static_cast<uint8_t>((data[o] & 0x0F) | ((s & 0x0F) << 4));
                        data[o + 1] = static_cast<uint8_t>(s >> 4);
                    }
                } else {
                    if ((i & 1) == 0) {
                        data[o] = static_cast<uint8_t>(s >> 4);
                        data[o + 1] = static_cast<uint8_t>((data[o + 1] & 0xF0) | (s & 0x0F));
                    } else {
                        data[o + 1] = static_cast<uint8_t>(s >> 4);
                        data[o] = static_cast<uint8_t>((data[o] & 0xF0) | (s & 0x0F));
                    }
                }
            }
        }
    } else {
        // Colour and YUV formats: every pixel from the scene's RGB.
        for (int y = 0; y < h; ++y) {
            uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(g.linePitch);
            for (int x = 0; x < w; ++x) {
                RGB c = sample(x, y);
                // Each colour is levelled on its own, and Y, U and V are derived from the levelled
                // codes. U and V are centred on half scale, so at 8 bits a grey pixel gets U = V =
                // 128.
                const uint32_t r = level(c.r), gg = level(c.g), b = level(c.b);
                const float yf =
                    0.299f * static_cast<float>(r) + 0.587f * static_cast<float>(gg) + 0.114f * static_cast<float>(b);
                const float half = (white + 1.f) / 2.f;
                const uint32_t Y = static_cast<uint32_t>(std::clamp(yf, 0.f, white));
                const uint32_t U =
                    static_cast<uint32_t>(std::clamp(half + 0.492f * (static_cast<float>(b) - yf), 0.f, white));
                const uint32_t V =
                    static_cast<uint32_t>(std::clamp(half + 0.877f * (static_cast<float>(r) - yf), 0.f, white));
                // For colour and YUV output the average is taken over Y.
                sum += Y;
                switch (fmt) {
                // Four bytes per pixel: blue, green, red, then a zero byte.
                case 3:
                    row[4 * x] = static_cast<uint8_t>(b);
                    row[4 * x + 1] = static_cast<uint8_t>(gg);
                    row[4 * x + 2] = static_cast<uint8_t>(r);
                    row[4 * x + 3] = 0;
                    break;
                // Three bytes per pixel in blue, green, red order; 22 uses red, green, blue.
                case 9:
                    row[3 * x] = static_cast<uint8_t>(b);
                    row[3 * x + 1] = static_cast<uint8_t>(gg);
                    row[3 * x + 2] = static_cast<uint8_t>(r);
                    break;
                case 22:
                    row[3 * x] = static_cast<uint8_t>(r);
                    row[3 * x + 1] = static_cast<uint8_t>(gg);
                    row[3 * x + 2] = static_cast<uint8_t>(b);
                    break;
                // Six bytes per pixel: three 16-bit values, low byte first, in blue, green, red
                // order.
                case 13:
                case 14:
                case 15:
                case 16:
                    put16(row + 6 * x, b);
                    put16(row + 6 * x + 2, gg);
                    put16(row + 6 * x + 4, r);
                    break;
                case 23: {
                    // One 32-bit word: 10 bits each for red (lowest), green and blue, with the top
                    // 2 bits left at 0.
                    const uint32_t word = (r & 0x3FF) | ((gg & 0x3FF) << 10) | ((b & 0x3FF) << 20);
                    std::memcpy(row + 4 * x, &word, 4);
                    break;
                }
                // Three full planes of w*h bytes that ignore linePitch: R, G, B for 5 and Y, U, V
                // for 10.
                case 5:
                case 10: {
                    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
                    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                    data[at] = static_cast<uint8_t>(fmt == 5 ? r : Y);
                    data[plane + at] = static_cast<uint8_t>(fmt == 5 ? gg : U);
                    data[2 * plane + at] = static_cast<uint8_t>(fmt == 5 ? b : V);
                    break;
                }
                // A full Y plane followed by U and V planes of half width and full height. Both
                // pixels of a pair write the same chroma byte, and the odd pixel's value remains.
                case 12: {
                    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
                    data[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                        static_cast<uint8_t>(Y);
                    const size_t half2 = static_cast<size_t>(w / 2);
                    const size_t at = static_cast<size_t>(y) * half2 + static_cast<size_t>(x / 2);
                    data[plane + at] = static_cast<uint8_t>(U);
                    data[plane + half2 * static_cast<size_t>(h) + at] = static_cast<uint8_t>(V);
                    break;
                }
                case 4:
                    // Two bytes per pixel: Y, then a chroma byte that alternates U on even columns
                    // and V on odd ones. 17 swaps the two bytes, and 20 and 21 are the same orders
                    // with 16-bit values.
                    row[2 * x] = static_cast<uint8_t>(Y);
                    row[2 * x + 1] = static_cast<uint8_t>((x & 1) ? V : U);
                    break;
                case 17:
                    row[2 * x] = static_cast<uint8_t>((x & 1) ? V : U);
                    row[2 * x + 1] = static_cast<uint8_t>(Y);
                    break;
                case 20:
                    put16(row + 4 * x, Y);
                    put16(row + 4 * x + 2, (x & 1) ? V : U);
                    break;
                case 21:
                    put16(row + 4 * x, (x & 1) ? V : U);
                    put16(row + 4 * x + 2, Y);
                    break;
                case 24:
                    // Three bytes per pixel, U Y V for 24 and Y U V for 26; 25 and 27 are the same
                    // orders with 16-bit values.
                    row[3 * x] = static_cast<uint8_t>(U);
                    row[3 * x + 1] = static_cast<uint8_t>(Y);
                    row[3 * x + 2] = static_cast<uint8_t>(V);
                    break;
                case 26:
                    row[3 * x] = static_cast<uint8_t>(Y);
                    row[3 * x + 1] = static_cast<uint8_t>(U);
                    row[3 * x + 2] = static_cast<uint8_t>(V);
                    break;
                case 25:
                    put16(row + 6 * x, U);
                    put16(row + 6 * x + 2, Y);
                    put16(row + 6 * x + 4, V);
                    break;
                case 27:
                    put16(row + 6 * x, Y);
                    put16(row + 6 * x + 2, U);
                    put16(row + 6 * x + 4, V);
                    break;
                case 29: {
                    // Groups of four pixels in 6 bytes: U, Y0, Y1, V, Y2, Y3.
                    uint8_t* grp = row + (x / 4) * 6;
                    static const int yPos[4] = {1, 2, 4, 5};
                    grp[yPos[x & 3]] = static_cast<uint8_t>(Y);
                    if ((x & 3) == 0) {
                        grp[0] = static_cast<uint8_t>(U);
                        grp[3] = static_cast<uint8_t>(V);
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    // The first 8 bytes are overwritten with the frame number, lowest byte first, so frame 258
    // starts with 02 01 00. The average was summed before this stamp.
    if (cp.pattern == ctmFrameCounter && g.size >= 8) {
        const uint64_t nr = static_cast<uint64_t>(frameNr);
        for (int i = 0; i < 8; ++i) {
            data[i] = static_cast<uint8_t>((nr >> (8 * i)) & 0xFF);
        }
    }
    const double n = static_cast<double>(w) * static_cast<double>(h);
    // The average is the mean of the levelled codes (Y for colour), and 0 for an empty frame.
    average = n > 0 ? sum / n : 0.0;
}

#ifdef TZDM_HAVE_IMAGING
namespace im = tzdm::imaging;

// The host's gain/offset knee and look-up tables for one depth, rebuilt only when their definition changes.
struct HostTables {
    // key serialises every input of the tables so buildHostTables can skip a rebuild when nothing
    // has changed; each table has one entry per code of the image's depth.
    std::vector<double> key; // what the tables were built from
    std::vector<std::uint16_t> table[3];
};

namespace {

// Table value of one host look-up table at `x` in its input domain (0 .. 2^inBits - 1), in its output domain.
double lutValue(const HostLutParams& s, double x) {
    // Full-scale codes of the two domains: 10 input bits give inMax = 1023.
    const double inMax = std::ldexp(1.0, s.inBits) - 1.0;
    const double outMax = std::ldexp(1.0, s.outBits) - 1.0;
    switch (s.mode) {
    case lutmDirect: {
        // Without values, direct mode scales linearly between the domains. Otherwise x is rounded
        // and clamped into the list, so inputs beyond its end repeat the last entry.
        if (s.directValues.empty()) {
            return x / inMax * outMax;
        }
        const auto i =
            static_cast<size_t>(std::clamp(std::lround(x), 0L, static_cast<long>(s.directValues.size() - 1)));
        return static_cast<double>(s.directValues[i]);
    }
    case lutmInterpolated: {
        // Points sorted by input; threshold holds the last point's output, the other modes draw straight lines.
        const size_t n = std::min(s.inputValues.size(), s.outputValues.size());
        if (n == 0) {
            return x / inMax * outMax;
        }
        std::vector<std::pair<double, double>> pts;
        for (size_t k = 0; k < n; ++k) {
            pts.emplace_back(static_cast<double>(s.inputValues[k]), static_cast<double>(s.outputValues[k]));
        }
        std::sort(pts.begin(), pts.end());
        // Below the first point the output holds the first point's value, and past the last point
        // it holds the last one's. Linear example with points (0,0) and (100,200): x = 50 gives t
        // = 0.5 and an output of 100.
        if (x <= pts.front().first) {
            return pts.front().second;
        }
        for (size_t k = 1; k < pts.size(); ++k) {
            if (x < pts[k].first) {
                if (s.interpolation == lutimThreshold) {
                    return pts[k - 1].second;
                }
                const double t = (x - pts[k - 1].first) / (pts[k].first - pts[k - 1].first);
                return pts[k - 1].second + t * (pts[k].second - pts[k - 1].second);
            }
        }
        return pts.back().second;
    }
    default: {
        // Gamma: out = (1 + alpha) * u^(1/gamma) - alpha; a linear start below the threshold meets the curve there.
        const double g = s.gamma > 0 ? s.gamma : 1.0;
        auto curve = [&](double u) { return (1.0 + s.gammaAlpha) * std::pow(u, 1.0 / g) - s.gammaAlpha; };
        double u = x / inMax;
        double y;
        // Linear start: below the threshold, given in input codes, the curve is replaced by the
        // line from 0 to the curve's value at the threshold. With u_t = 0.1 and u = 0.05 the
        // result is half of curve(0.1).
        if (s.gammaMode == lutgmLinearStart && s.gammaStartThreshold > 0 && x < s.gammaStartThreshold) {
            const double ut = std::min(1.0, s.gammaStartThreshold / inMax);
            y = ut > 0 ? u * curve(ut) / ut : 0.0;
        } else {
            y = curve(u);
        }
        // Clamped to 0..1 of the curve and then scaled to output codes.
        return std::clamp(y, 0.0, 1.0) * outMax;
    }
    }
}

void buildHostTables(const CaptureParams& cp, int bits, bool mono, HostTables& t) {
    // Each list's size is pushed before its contents, so {1},{2,3} and {1,2},{3} give different
    // keys.
    std::vector<double> key = {static_cast<double>(bits), mono ? 1.0 : 0.0, cp.knee ? 1.0 : 0.0, cp.hostLut ? 1.0 : 0.0,
                               cp.kneeMasterOffsetPc};
    for (int c = 0; c < 3; ++c) {
        key.insert(key.end(), {cp.kneeGain[c], cp.kneeOffsetPc[c]});
        const HostLutParams& l = cp.lut[c];
        key.insert(key.end(), {static_cast<double>(l.mode), static_cast<double>(l.interpolation),
                               static_cast<double>(l.inBits), static_cast<double>(l.outBits), l.gamma, l.gammaAlpha,
                               static_cast<double>(l.gammaMode), static_cast<double>(l.gammaStartThreshold)});
        for (const auto* v : {&l.inputValues, &l.outputValues, &l.directValues}) {
            key.push_back(static_cast<double>(v->size()));
            key.insert(key.end(), v->begin(), v->end());
        }
    }
    if (key == t.key) {
        return;
    }
    t.key = std::move(key);
    // Every code 0..white of the image's depth gets an entry: 8 bits give 256.
    const int white = (1 << bits) - 1;
    std::vector<std::uint16_t> knee(static_cast<size_t>(white) + 1);
    for (int c = 0; c < 3; ++c) {
        auto& out = t.table[c];
        out.resize(static_cast<size_t>(white) + 1);
        // With the knee off, an identity table feeds the look-up stage.
        if (cp.knee) {
            im::makeGainOffsetTable(bits, cp.kneeGain[c], cp.kneeOffsetPc[c], cp.kneeMasterOffsetPc, knee.data());
        } else {
            for (int v = 0; v <= white; ++v) {
                knee[static_cast<size_t>(v)] = static_cast<std::uint16_t>(v);
            }
        }
        // Mono data and mosaics go through the first table at every site; RGB data through one table per colour.
        const HostLutParams& l = cp.lut[mono ? 0 : c];
        const double inMax = std::ldexp(1.0, l.inBits) - 1.0;
        const double outMax = std::ldexp(1.0, l.outBits) - 1.0;
        for (int v = 0; v <= white; ++v) {
            const int k = knee[static_cast<size_t>(v)];
            double y = k;
            if (cp.hostLut) {
                // Knee output is rescaled into the LUT's input domain and the result back to the
                // image depth. At 8 bits with a 12-bit LUT, code 128 enters as 128*4095/255 ≈
                // 2055.5, and an output of 2048 returns as 2048/4095*255 ≈ 127.5, which rounds to
                // 128.
                y = lutValue(l, k * inMax / white) / outMax * white;
            }
            out[static_cast<size_t>(v)] =
                static_cast<std::uint16_t>(std::clamp(std::lround(y), 0L, static_cast<long>(white)));
        }
    }
}

} // namespace

// Kept between frames through the caller's shared_ptr. valid records that sensor was built from
// config, and the raw and rgb buffers only ever grow.
struct FrameSource {
    std::unique_ptr<im::VirtualSensor> sensor;
    im::SensorConfig config;
    bool valid = false;
    std::vector<uint8_t> raw; // the sensor's frame before the host processing
    std::vector<uint8_t> rgb; // the Bayer conversion's result before the conversion to the delivered format
    CameraScratch camera;     // the camera's own processing of the raw frame
    HostTables tables;        // the host's gain/offset knee and look-up tables
};

namespace {

// Every configuration field compared here triggers a rebuild of the sensor when it changes.
bool sameConfig(const im::SensorConfig& a, const im::SensorConfig& b) {
    return a.sensorWidth == b.sensorWidth && a.sensorHeight == b.sensorHeight && a.binningH == b.binningH &&
           a.binningV == b.binningV && a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.width == b.width &&
           a.height == b.height && a.format == b.format && a.colorSensor == b.colorSensor &&
           a.cfaParity == b.cfaParity && a.pattern == b.pattern && a.frameCounterStamp == b.frameCounterStamp &&
           a.seed == b.seed;
}

// The RGB formats the Bayer conversion can write straight into the delivered image.
bool demosaicTarget(int format) {
    return format == ibpfRGB888Packed || format == ibpfBGR888Packed || format == ibpfRGBx888Packed ||
           (format >= ibpfRGB101010Packed && format <= ibpfRGB161616Packed);
}

// Pattern values without a case become the moving chart.
im::TestPattern patternOf(int p) {
    switch (p) {
    case ctmHorizontalRamp:
        return im::TestPattern::HorizontalRamp;
    case ctmVerticalRamp:
        return im::TestPattern::VerticalRamp;
    case ctmFrameCounter:
        return im::TestPattern::FrameCounter;
    case ctmFlatField:
        return im::TestPattern::FlatField;
    default:
        return im::TestPattern::MovingChart;
    }
}

// Mean of channel 0 over every 4th row and column (cheap enough for every frame).
double sampledAverage(const ImageGeometry& g, const uint8_t* data) {
    // Packed 12-bit frames have no byte-addressable samples, so they report 0, as does an empty
    // frame.
    if (g.width == 0 || g.height == 0 || g.format == ibpfMono12Packed_V1 || g.format == ibpfMono12Packed_V2) {
        return 0.0;
    }
    const ChannelGeom& c = g.channels[0];
    // Depths above 8 bits are read as two bytes, low first. A 640×480 frame samples 160×120 =
    // 19200 pixels.
    const bool word = g.bitsPerChannel > 8;
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < g.height; y += 4) {
        const uint8_t* row = data + c.offset + static_cast<size_t>(y) * static_cast<size_t>(c.linePitch);
        for (int x = 0; x < g.width; x += 4) {
            const uint8_t* px = row + static_cast<size_t>(x) * static_cast<size_t>(c.pixelPitch);
            sum += word ? static_cast<double>(px[0] | (px[1] << 8)) : px[0];
            ++n;
        }
    }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

} // namespace

bool renderFrame(std::shared_ptr<FrameSource>& src, const CaptureParams& cp, int64_t frameNr, const ImageGeometry& g,
                 uint8_t* data, FrameResult& out) {
    // The source is created on the caller's first frame and kept for later ones.
    if (!src) {
        src = std::make_shared<FrameSource>();
    }
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    const auto t0 = Clock::now();
    // The pipeline: the sensor renders its raw format (a mosaic on colour sensors), the camera reverses it when asked;
    // the host then applies white balance, the Bayer conversion, the colour twist, the gain/offset knee and the
    // look-up tables and the mirror, and converts the result to the delivered format. A frame whose processing is
    // skipped, and a raw format asked for, leave the sensor data as it is.
    const bool skip = cp.skipProcessing;
    const auto outFormat = static_cast<im::PixelFormat>(g.format);
    const bool bayerOut = cp.bayerParity >= 0; // raw mosaic delivered
    const bool colour = cp.colourSensor;
    im::SensorConfig cfg;
    cfg.sensorWidth = cp.sensorWidth;
    cfg.sensorHeight = cp.sensorHeight;
    cfg.binningH = cp.binning;
    cfg.offsetX = cp.offsetX;
    cfg.offsetY = cp.offsetY;
    cfg.width = g.width;
    cfg.height = g.height;
    cfg.colorSensor = colour;
    cfg.cfaParity = colour ? static_cast<im::BayerParity>(cp.sensorParity) : im::BayerParity::Undefined;
    cfg.format = static_cast<im::PixelFormat>(cp.sensorFormat);
    // The sensor always renders one channel (a mosaic on colour sensors), so a non-mono sensor
    // format is replaced by Mono8.
    if (!im::isMonoFormat(cfg.format)) {
        cfg.format = im::PixelFormat::Mono8;
    }
    cfg.pattern = patternOf(cp.pattern);
    cfg.seed = cp.noiseSeed;
    // Rebuilt only when the configuration changes or the last one was rejected. A rejected
    // configuration draws the fallback picture and still returns true; valid stays false, so the
    // next frame validates again.
    if (!src->valid || !sameConfig(src->config, cfg)) {
        if (!im::VirtualSensor::validate(cfg)) {
            src->valid = false;
            renderFallback(cp, frameNr, g, data, out.average);
            out.parity = cp.bayerParity;
            return true;
        }
        src->sensor = std::make_unique<im::VirtualSensor>(cfg);
        src->config = cfg;
        src->valid = true;
    }
    im::ExposureParams ep;
    ep.exposure_us = cp.exposureUs;
    // The gain combines the dB gain with the iris factor, which is floored at 1e-4 so the gain is
    // never zero: 6 dB with factor 0.5 gives about 1.0.
    ep.gain = std::pow(10.0, cp.gainDb / 20.0) * std::max(1e-4, cp.camera.irisFactor);
    // The black level is a percentage of the sensor format's white level: 5 % of 255 is 12.75, and
    // negative results are raised to 0.
    ep.blackLevel = cp.blackLevel / 100.0 * static_cast<double>(im::whiteLevel(cfg.format));
    if (ep.blackLevel < 0) {
        ep.blackLevel = 0;
    }
    ep.temporalNoise = cp.temporalNoise;
    ep.fixedPatternNoise = cp.fixedPatternNoise;
    // The camera's reverse flags change the mosaic's parity.
    const bool reversed = cp.mirrorLR || cp.mirrorTD;
    // Parity after the camera's reversed readout, used by its processing, white balance and the
    // Bayer conversion.
    im::BayerParity parity = src->sensor->outputParity();
    if (reversed && parity != im::BayerParity::Undefined) {
        parity = im::bayerParityAfterMirror(parity, g.width, g.height, cp.mirrorLR, cp.mirrorTD);
    }
    const im::WhiteBalanceGains gains{cp.wb[0], cp.wb[1], cp.wb[2]};
    // White balance is applied only when a gain differs from 1 and processing isn't skipped.
    const bool applyWb = !skip && (cp.wb[0] != 1.0 || cp.wb[1] != 1.0 || cp.wb[2] != 1.0);
    const bool hostMirror = !skip && (cp.hostMirrorLR || cp.hostMirrorTD);
    im::ImageLayout raw;
    if (!src->sensor->layout(0, &raw)) {
        return false;
    }
    // Large frames are rendered on both cores.
    const int threads = static_cast<int64_t>(g.width) * g.height >= 512 * 512 ? 2 : 1;
    // The sensor's raw frame with the camera's own processing (CameraControl.h). What treats each pixel on its own
    // (measuring, the look-up tables) follows the sensor band by band, while the band's rows are still in the cache;
    // zoom and defocus need the whole frame first.
    const int sensorBits = im::bitsPerChannel(cfg.format);
    const bool packedRaw =
        static_cast<int>(cfg.format) == ibpfMono12Packed_V1 || static_cast<int>(cfg.format) == ibpfMono12Packed_V2;
    auto renderRaw = [&](uint8_t* dst, size_t size, int pitch) {
        const CameraFrameParams& cam = cp.camera;
        // Packed samples bypass the camera processing and are only rendered and, if reversed,
        // mirrored.
        if (packedRaw) {
            // The camera processes whole samples only.
            return src->sensor->renderParallel(static_cast<uint64_t>(frameNr), ep, dst, size, pitch, threads) &&
                   (!reversed ||
                    im::mirror(dst, pitch, dst, pitch, g.width, g.height, cfg.format, cp.mirrorLR, cp.mirrorTD));
        }
        // Reversal, whole-frame effects or processing that can't run per row need the complete
        // frame before the camera processes it.
        if (reversed || cameraNeedsWholeFrame(cam) || !cameraProcessesRows(cam)) {
            // A reversed readout is the whole frame mirrored before the camera processes it.
            if (!src->sensor->renderParallel(static_cast<uint64_t>(frameNr), ep, dst, size, pitch, threads) ||
                (reversed &&
                 !im::mirror(dst, pitch, dst, pitch, g.width, g.height, cfg.format, cp.mirrorLR, cp.mirrorTD))) {
                return false;
            }
            out.cameraMean = applyCameraProcessing(src->camera, cam, dst, pitch, g.width, g.height, sensorBits,
                                                   static_cast<int>(parity), threads);
            return true;
        }
        prepareCameraRows(src->camera, cam, sensorBits);
        // Bands of a few rows (about 8 KiB): the sensor's output is still in the first-level cache when the camera
        // maps it. Bands of 32 KiB and more cost as much as a separate pass over the frame.
        const int band = std::max(4, (8 << 10) / std::max(1, pitch));
        CameraMeasure parts[2]; // one per thread: threads is 1 or 2
        std::atomic<bool> ok{true};
        im::forEachRowBand(g.height, threads, [&](int r0, int r1) {
            // Each thread accumulates into its own entry, chosen by whether its range starts at
            // row 0, and the entries are merged after both finish.
            CameraMeasure& m = parts[r0 == 0 ? 0 : 1];
            for (int y = r0; y < r1; y += band) {
                const int y1 = std::min(r1, y + band);
                if (!src->sensor->render(static_cast<uint64_t>(frameNr), ep, dst, size, pitch, y, y1)) {
                    // A failed band stops only this thread's remaining bands; the failure is
                    // returned once forEachRowBand is done.
                    ok = false;
                    return;
                }
                processCameraRows(src->camera, cam, dst, pitch, g.width, g.height, sensorBits, static_cast<int>(parity),
                                  y, y1, m);
            }
        });
        parts[0].sum += parts[1].sum;
        parts[0].count += parts[1].count;
        out.cameraMean = cameraMeasuredMean(parts[0], sensorBits);
        return ok.load();
    };
    // Measures gains over the centred half-width, half-height area and reports them in out without
    // applying them to this frame.
    auto calibrate = [&](const void* img, int pitch, im::PixelFormat f, im::BayerParity par) {
        if (!cp.wbCalibrate || skip) {
            return;
        }
        im::WhiteBalanceGains wb;
        // A centred area of a quarter of the image: the chart's grey ramp and patches.
        im::Rect area{g.width / 4, g.height / 4, g.width / 2, g.height / 2};
        out.wbCalibrated = im::computeWhiteBalance(img, pitch, g.width, g.height, f, par, area, &wb);
        out.wbFailed = !out.wbCalibrated;
        out.wbGains[0] = wb.red;
        out.wbGains[1] = wb.green;
        out.wbGains[2] = wb.blue;
    };
    // Gain/offset knee and look-up tables in one pass, then the host mirror; a mirrored mosaic changes parity.
    auto finishHost = [&](uint8_t* img, int pitch, im::PixelFormat f, im::BayerParity& par) {
        if (skip) {
            return true;
        }
        if (cp.knee || cp.hostLut) {
            HostTables& t = src->tables;
            // Tables are keyed by the depth and channel layout of the image actually processed,
            // which differ between the raw, RGB and direct paths.
            buildHostTables(cp, im::bitsPerChannel(f), im::isMonoFormat(f), t);
            const std::uint16_t* tables[3] = {t.table[0].data(), t.table[1].data(), t.table[2].data()};
            if (!im::applyChannelTables(img, pitch, g.width, g.height, f, par, tables)) {
                return false;
            }
            out.kneeApplied = cp.knee;
            out.lutApplied = cp.hostLut;
        }
        if (hostMirror) {
            if (!im::mirror(img, pitch, img, pitch, g.width, g.height, f, cp.hostMirrorLR, cp.hostMirrorTD)) {
                return false;
            }
            if (par != im::BayerParity::Undefined) {
                par = im::bayerParityAfterMirror(par, g.width, g.height, cp.hostMirrorLR, cp.hostMirrorTD);
            }
            out.mirrored = true;
        }
        return true;
    };
    // Sensor-format path: taken when processing is skipped, a mosaic is delivered, or a mono
    // sensor already renders the delivered format. Rendering goes straight into data, so a
    // delivered format that differs from the sensor format fails the frame.
    if (skip || bayerOut || (!colour && outFormat == cfg.format)) {
        // The sensor's data as it is (white balance of a delivered mosaic included).
        if (static_cast<int>(cfg.format) != g.format || !renderRaw(data, static_cast<size_t>(g.size), g.linePitch)) {
            return false;
        }
        const auto t1 = Clock::now();
        out.sensorSeconds = seconds(t0, t1);
        // White balance and its calibration act on mosaics only.
        if (parity != im::BayerParity::Undefined) {
            if (applyWb) {
                im::applyWhiteBalance(data, g.linePitch, g.width, g.height, cfg.format, parity, gains);
                out.wbApplied = true;
            }
            calibrate(data, g.linePitch, cfg.format, parity);
        }
        if (!finishHost(data, g.linePitch, cfg.format, parity)) {
            return false;
        }
        out.parity = static_cast<int>(parity);
        out.average = sampledAverage(g, data);
        out.processingSeconds = seconds(t1, Clock::now());
        return true;
    }
    // Grows to the sensor's layout size and is never shrunk, so later frames reuse it.
    if (src->raw.size() < raw.size) {
        src->raw.resize(raw.size);
    }
    if (!renderRaw(src->raw.data(), src->raw.size(), raw.linePitch)) {
        return false;
    }
    const auto t1 = Clock::now();
    out.sensorSeconds = seconds(t0, t1);
    const uint8_t* processed = src->raw.data();
    int processedPitch = raw.linePitch;
    im::PixelFormat processedFormat = cfg.format;
    // Mono sensor with another delivered format: knee and tables run on the raw frame, which is
    // converted below.
    if (!colour) {
        im::BayerParity none = im::BayerParity::Undefined;
        if (!finishHost(src->raw.data(), raw.linePitch, cfg.format, none)) {
            return false;
        }
    } else {
        if (applyWb) {
            im::applyWhiteBalance(src->raw.data(), raw.linePitch, g.width, g.height, cfg.format, parity, gains);
            out.wbApplied = true;
        }
        calibrate(src->raw.data(), raw.linePitch, cfg.format, parity);
        // Bayer conversion straight into the delivered image when it is an RGB format the conversion writes,
        // otherwise into RGB at the sensor's depth, converted afterwards.
        const int bits = im::bitsPerChannel(cfg.format);
        const bool direct = demosaicTarget(g.format);
        // Without a direct target the conversion writes RGB at the sensor's depth: a 12-bit sensor
        // gives RGB121212 in src->rgb, converted afterwards.
        const im::PixelFormat rgb = direct       ? outFormat
                                    : bits <= 8  ? im::PixelFormat::RGB888Packed
                                    : bits <= 10 ? im::PixelFormat::RGB101010Packed
                                    : bits <= 12 ? im::PixelFormat::RGB121212Packed
                                    : bits <= 14 ? im::PixelFormat::RGB141414Packed
                                                 : im::PixelFormat::RGB161616Packed;
        uint8_t* rgbData = data;
        int rgbPitch = g.linePitch;
        if (!direct) {
            rgbPitch = im::minimumLinePitch(rgb, g.width);
            const size_t need = static_cast<size_t>(rgbPitch) * static_cast<size_t>(g.height);
            if (src->rgb.size() < need) {
                src->rgb.resize(need);
            }
            rgbData = src->rgb.data();
        }
        const im::DemosaicMode mode =
            cp.demosaicMode == bcmAdaptiveEdgeSensing ? im::DemosaicMode::EdgeAware : im::DemosaicMode::Bilinear;
        std::atomic<bool> ok{true};
        // Row bands are converted independently, and any failing band fails the frame.
        im::forEachRowBand(g.height, threads, [&](int r0, int r1) {
            if (!im::demosaic(src->raw.data(), raw.linePitch, g.width, g.height, cfg.format, parity, rgbData, rgbPitch,
                              rgb, mode, r0, r1)) {
                ok = false;
            }
        });
        if (!ok) {
            return false;
        }
        out.debayered = true;
        // With only the camera transform on, the host part is the identity. combine merges both
        // matrices so one pass applies them, and the camera matrix has no offset column.
        if (cp.twist || cp.camera.colourTransform) {
            // The camera's colour transformation of its RGB output, then the host's colour twist: one pass.
            im::ColorMatrix m;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    m.m[r][c] = cp.twist ? cp.twistMatrix[r][c] : (r == c ? 1.0 : 0.0);
                }
            }
            if (cp.camera.colourTransform) {
                im::ColorMatrix camera;
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) {
                        camera.m[r][c] = cp.camera.colourMatrix[r][c];
                    }
                    camera.m[r][3] = 0.0;
                }
                m = im::combine(m, camera);
            }
            im::applyColorTwist(rgbData, rgbPitch, rgbData, rgbPitch, g.width, g.height, rgb, m);
            // twisted reports only the host's twist, not the camera transform.
            out.twisted = cp.twist;
        }
        im::BayerParity none = im::BayerParity::Undefined;
        if (!finishHost(rgbData, rgbPitch, rgb, none)) {
            return false;
        }
        // A converted image no longer carries a mosaic, so no parity is reported.
        out.parity = -1;
        if (direct) {
            out.average = sampledAverage(g, data);
            out.processingSeconds = seconds(t1, Clock::now());
            return true;
        }
        processed = rgbData;
        processedPitch = rgbPitch;
        processedFormat = rgb;
    }
    const auto t2 = Clock::now();
    out.processingSeconds = seconds(t1, t2);
    // Conversion to the delivered format.
    std::atomic<bool> ok{true};
    // The final conversion also runs in row bands; the processing time was taken before it and the
    // conversion time after.
    im::forEachRowBand(g.height, threads, [&](int r0, int r1) {
        if (!im::convertPixelFormat(processed, processedPitch, processedFormat, data, g.linePitch, outFormat, g.width,
                                    g.height, r0, r1)) {
            ok = false;
        }
    });
    if (!ok) {
        return false;
    }
    out.converted = true;
    out.parity = -1;
    out.average = sampledAverage(g, data);
    out.conversionSeconds = seconds(t2, Clock::now());
    return true;
}
#else
// An empty type so callers hold the same shared_ptr in either build.
struct FrameSource {};

// Without the imaging library every frame is the fallback picture; the source is never allocated
// and the result is always true.
bool renderFrame(std::shared_ptr<FrameSource>&, const CaptureParams& cp, int64_t frameNr, const ImageGeometry& g,
                 uint8_t* data, FrameResult& out) {
    renderFallback(cp, frameNr, g, data, out.average);
    out.parity = cp.bayerParity;
    return true;
}
#endif

} // namespace tzdm

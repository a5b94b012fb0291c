/*
 * Simulates a camera sensor that renders synthetic frames into a caller's buffer in any supported
 * pixel format. The constructor validates a SensorConfig, and build() precomputes data for the
 * physical patterns (moving chart and flat field): the chart radiance of every area-of-interest
 * row over one scroll period, and per-pixel fixed-pattern noise. render turns exposure parameters
 * into a RowModel, produces each row's samples with rowValues and hands them to a FormatWriter.
 * renderParallel splits the rows into bands rendered on separate threads into the same buffer, and
 * decodeFrameCounter reads back the frame number stamped into row 0.
 */
#include "tzdm_imaging/sensor.h"

#include "format_writer.h"
#include "sensor_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tzdm::imaging {
namespace {

using detail::hash32;
using detail::mix64;
using detail::normalFromHash;

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    float r, g, b;
};

// The weights sum to 1, so a grey radiance keeps its value.
float luminance(const Rgb& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

/// The static test chart at unbinned sensor pixel (sx, sy) of a sw x sh sensor; radiance 1.0 = white.
Rgb chartAt(int sx, int sy, int sw, int sh) {
    // u and v are normalised pixel-centre coordinates. By v: bars in the top 30 %, a smooth ramp
    // up to 37.5 %, a wedge up to 45 %; below that, fine detail on the left half and a zone plate
    // on the right.
    const double u = (sx + 0.5) / sw;
    const double v = (sy + 0.5) / sh;
    if (v < 0.30) {
        // Colour bars at 75 %: white, yellow, cyan, green, magenta, red, blue, black.
        static constexpr Rgb bars[8] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                        {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
        // The clamp matters because build samples one padding column past an odd binned width,
        // which can put sx beyond the sensor; such columns reuse the last bar.
        const int i = std::min(7, static_cast<int>(u * 8));
        return {0.75f * bars[i].r, 0.75f * bars[i].g, 0.75f * bars[i].b};
    }
    if (v < 0.375) {
        const float g = static_cast<float>(std::min(1.0, u)); // smooth grey ramp
        return {g, g, g};
    }
    if (v < 0.45) {
        // Levels 0, 0.1, ... 1.0; the clamp keeps u values at or above 10/11 on the final level.
        const float g = static_cast<float>(std::min(10, static_cast<int>(u * 11)) / 10.0); // 11-step wedge
        return {g, g, g};
    }
    if (u < 0.5) {
        // Fine-detail zone: blocks of line pairs with periods of 2 to 16 pixels, vertical lines above, horizontal
        // lines below, a checkerboard strip at the bottom.
        static constexpr int periods[8] = {2, 3, 4, 5, 6, 8, 10, 16};
        // u below 0.5 times 16 gives blocks 0..7, each one sixteenth of the width.
        const int block = std::min(7, static_cast<int>(u * 16));
        const int p = periods[block];
        float g;
        if (v < 0.63) {
            g = (sx % p) * 2 < p ? 0.85f : 0.1f;
        } else if (v < 0.81) {
            g = (sy % p) * 2 < p ? 0.85f : 0.1f;
        } else {
            g = ((sx / p + sy / p) & 1) ? 0.85f : 0.1f;
        }
        return {g, g, g};
    }
    // Zone plate (concentric rings whose frequency rises to about half the sampling rate at the edge) on the right.
    const double cx = 0.75 * sw;
    const double cy = 0.725 * sh;
    const double rmax = std::max(0.25 * sw, 0.275 * sh);
    const double dx = sx + 0.5 - cx;
    const double dy = sy + 0.5 - cy;
    const double r2 = dx * dx + dy * dy;
    // The phase grows as r^2 / rmax, so the local frequency is r / (2 rmax) cycles per pixel; that
    // reaches 0.5 at r = rmax. The slightly lower green and blue give the rings a warm tint.
    const double g = 0.45 + 0.35 * std::cos(kPi * 0.5 * r2 / rmax);
    const float tint = static_cast<float>(g);
    return {tint, tint * 0.97f, tint * 0.92f};
}

// Luminance: mono output of a mono scene. Mosaic: one colour sample per site from a colour sensor
// with a defined parity. Color: three channels for RGB formats.
enum class OutputKind { Luminance, Mosaic, Color };

// Radiance 1.0 maps to 32768 and the clamp stops near 2.0; for example, 0.75 gives 24576.5, which
// is truncated to 24576.
std::uint16_t toQ15(float radiance) {
    const float q = radiance * 32768.0f + 0.5f;
    return static_cast<std::uint16_t>(std::clamp(q, 0.0f, 65535.0f));
}

// Deterministic in seed, salt and binned sensor coordinates, so a pixel keeps the same noise
// whatever the area-of-interest offset. The result is a normal sample times 32, rounded and
// clamped to +-127; RowModel's prnuScale and dsnuScale divide the 32 back out.
std::int8_t fpnSample(std::uint64_t seed, std::uint32_t salt, int bx, int by) {
    const auto key = static_cast<std::uint32_t>(mix64(seed ^ (0x5bd1e995ull * (salt + 1))));
    const std::uint32_t h =
        hash32(key ^ hash32(static_cast<std::uint32_t>(by) * 0x9E3779B1u + static_cast<std::uint32_t>(bx)));
    const float q = std::nearbyint(normalFromHash(h) * 32.0f);
    return static_cast<std::int8_t>(std::clamp(q, -127.0f, 127.0f));
}

} // namespace

struct VirtualSensor::Impl {
    SensorConfig cfg;
    OutputKind kind = OutputKind::Luminance;
    // Bayer parity of the area of interest's top-left sample; Undefined unless the output is a
    // mosaic.
    BayerParity outParity = BayerParity::Undefined;
    int binnedW = 0;
    int binnedH = 0;
    int period = 0; ///< width of the scrolling chart planes (binned width rounded up to even)
    int channels = 1;
    int bits = 8;
    std::uint32_t white = 255;
    // In Sum binning mode the signal is multiplied by the number of binned pixels; in other modes
    // it stays 1.
    float binFactor = 1;
    /// Chart radiance (Q15) for the AOI rows over the full scroll period: planes[c][y * period + px].
    std::vector<std::uint16_t> planes[3];
    /// Fixed-pattern noise per AOI pixel and channel.
    std::vector<std::int8_t> prnu[3];
    std::vector<std::int8_t> dsnu[3];
    // Components above 1.0 so that the disc overexposes at the full-scale exposure; 1.6 still fits
    // in Q15 (52429).
    Rgb discColor{1.6f, 1.5f, 1.3f};

    void build();
    void renderRows(std::uint64_t frame, const ExposureParams& p, detail::FormatWriter& writer, int r0, int r1) const;
    void rowValues(std::uint64_t frame, const detail::RowModel& model, int y, std::uint16_t* ch[3],
                   std::uint16_t* scratch, std::uint8_t* out8 = nullptr) const;
    detail::RowModel model(const ExposureParams& p) const;
};

bool VirtualSensor::validate(const SensorConfig& c, std::string* why) {
    // Checks the fields in order and reports the first problem through why, when why is non-null.
    // The area of interest is in binned pixels: a 4000-wide sensor with binningH 2 has 2000
    // columns, so offsetX + width must not exceed 2000.
    auto fail = [why](const char* text) {
        if (why) {
            *why = text;
        }
        return false;
    };
    if (c.sensorWidth < 1 || c.sensorHeight < 1 || c.sensorWidth > 65536 || c.sensorHeight > 65536) {
        return fail("sensor size out of range");
    }
    if (c.binningH < 1 || c.binningV < 1 || c.binningH > 16 || c.binningV > 16) {
        return fail("binning out of range");
    }
    const int bw = c.sensorWidth / c.binningH;
    const int bh = c.sensorHeight / c.binningV;
    // Written as offsetX > bw - width so that the test cannot overflow int.
    if (c.width < 1 || c.height < 1 || c.offsetX < 0 || c.offsetY < 0 || c.offsetX > bw - c.width ||
        c.offsetY > bh - c.height) {
        return fail("AOI outside the sensor");
    }
    if (!isSupportedFormat(c.format)) {
        return fail("unsupported pixel format");
    }
    ImageLayout l;
    if (!describeImage(c.format, c.width, c.height, 0, &l)) {
        return fail("width not possible in this pixel format");
    }
    // Parity and pattern are checked by their numeric values: -1..3 and 0..5.
    if (static_cast<int>(c.cfaParity) < -1 || static_cast<int>(c.cfaParity) > 3) {
        return fail("bad Bayer parity");
    }
    if (static_cast<int>(c.pattern) < 0 || static_cast<int>(c.pattern) > 5) {
        return fail("bad test pattern");
    }
    if (!(c.fullWellElectrons > 0) || !(c.fullScaleExposure_us > 0) || !(c.readNoiseElectrons >= 0) ||
        !(c.dsnuElectrons >= 0) || !(c.prnuPercent >= 0) || !std::isfinite(c.fullWellElectrons) ||
        !std::isfinite(c.fullScaleExposure_us) || !std::isfinite(c.readNoiseElectrons) ||
        !std::isfinite(c.dsnuElectrons) || !std::isfinite(c.prnuPercent)) {
        return fail("sensor model parameters out of range");
    }
    return true;
}

// Throws std::invalid_argument carrying the reason from validate; otherwise it stores the config
// and precomputes the planes and noise.
VirtualSensor::VirtualSensor(const SensorConfig& config) : impl_(std::make_unique<Impl>()) {
    std::string why;
    if (!validate(config, &why)) {
        throw std::invalid_argument("VirtualSensor: " + why);
    }
    impl_->cfg = config;
    impl_->build();
}

VirtualSensor::~VirtualSensor() = default;

const SensorConfig& VirtualSensor::config() const noexcept {
    return impl_->cfg;
}

bool VirtualSensor::layout(int linePitch, ImageLayout* out) const noexcept {
    return describeImage(impl_->cfg.format, impl_->cfg.width, impl_->cfg.height, linePitch, out);
}

BayerParity VirtualSensor::outputParity() const noexcept {
    return impl_->outParity;
}

void VirtualSensor::Impl::build() {
    const SensorConfig& c = cfg;
    binnedW = c.sensorWidth / c.binningH;
    binnedH = c.sensorHeight / c.binningV;
    // An odd binned width is rounded up to even, so that 2-pixel scroll steps cycle through the
    // whole period in period / 2 frames.
    period = binnedW + (binnedW & 1);
    bits = bitsPerChannel(c.format);
    white = whiteLevel(c.format);
    binFactor = c.binningMode == BinningMode::Sum ? static_cast<float>(c.binningH * c.binningV) : 1.0f;
    if (isMonoFormat(c.format)) {
        // A mono format from a colour sensor without a defined parity falls back to luminance.
        kind = (c.colorSensor && c.cfaParity != BayerParity::Undefined) ? OutputKind::Mosaic : OutputKind::Luminance;
        channels = 1;
    } else {
        kind = OutputKind::Color;
        channels = 3;
    }
    outParity =
        kind == OutputKind::Mosaic ? bayerParityAtOffset(c.cfaParity, c.offsetX, c.offsetY) : BayerParity::Undefined;

    const bool physical = c.pattern == TestPattern::MovingChart || c.pattern == TestPattern::FlatField;
    // The synthetic ramp and counter patterns are computed per row and need neither planes nor
    // fixed-pattern noise.
    if (!physical) {
        return;
    }
    // The planes cover only the area-of-interest rows, but every column of the scroll period,
    // because the chart scrolls horizontally.
    const std::size_t planeSize = static_cast<std::size_t>(period) * c.height;
    const bool colorScene = c.colorSensor;
    for (int ch = 0; ch < channels; ++ch) {
        planes[ch].assign(planeSize, 0);
    }
    const float inv = 1.0f / static_cast<float>(c.binningH * c.binningV);
    for (int y = 0; y < c.height; ++y) {
        const int by = c.offsetY + y;
        for (int px = 0; px < period; ++px) {
            Rgb acc{0, 0, 0};
            if (c.pattern == TestPattern::FlatField) {
                acc = {0.5f, 0.5f, 0.5f};
            } else {
                // Box average over binningH x binningV sensor pixels; Sum mode is applied later
                // through binFactor.
                for (int j = 0; j < c.binningV; ++j) {
                    for (int i = 0; i < c.binningH; ++i) {
                        const Rgb s = chartAt(px * c.binningH + i, by * c.binningV + j, c.sensorWidth, c.sensorHeight);
                        acc.r += s.r;
                        acc.g += s.g;
                        acc.b += s.b;
                    }
                }
                acc = {acc.r * inv, acc.g * inv, acc.b * inv};
            }
            // A mono sensor sees the scene as grey at the scene's luminance.
            if (!colorScene) {
                const float l = luminance(acc);
                acc = {l, l, l};
            }
            const std::size_t idx = static_cast<std::size_t>(y) * period + px;
            switch (kind) {
            case OutputKind::Luminance:
                planes[0][idx] = toQ15(luminance(acc));
                break;
            case OutputKind::Mosaic: {
                // The colour comes from the absolute binned column px and row by, so the mosaic
                // stays aligned with the sensor while the chart scrolls.
                const BayerColor col = bayerColorAt(c.cfaParity, px, by);
                planes[0][idx] = toQ15(col == BayerColor::Red ? acc.r : col == BayerColor::Green ? acc.g : acc.b);
                break;
            }
            case OutputKind::Color:
                planes[0][idx] = toQ15(acc.r);
                planes[1][idx] = toQ15(acc.g);
                planes[2][idx] = toQ15(acc.b);
                break;
            }
        }
    }
    // The salts 2ch and 2ch+1 keep the PRNU and DSNU of each channel independent of each other.
    const std::size_t n = static_cast<std::size_t>(c.width) * c.height;
    for (int ch = 0; ch < channels; ++ch) {
        prnu[ch].resize(n);
        dsnu[ch].resize(n);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * c.width + x;
                prnu[ch][i] = fpnSample(c.seed, 2 * ch, c.offsetX + x, c.offsetY + y);
                dsnu[ch][i] = fpnSample(c.seed, 2 * ch + 1, c.offsetX + x, c.offsetY + y);
            }
        }
    }
}

// electronsPerUnit turns a Q15 radiance into electrons: 1.0 (32768) at the full-scale exposure
// gives the full well, times binFactor. dnPerElectron maps the full well to white times gain.
// Example: a 10000 e- full well, 8-bit output, gain 1 and the full-scale exposure turn Q15 16384
// into 5000 e- and 127.5 DN above black.
detail::RowModel VirtualSensor::Impl::model(const ExposureParams& p) const {
    detail::RowModel m;
    const double fw = cfg.fullWellElectrons;
    m.electronsPerUnit = static_cast<float>(fw * p.exposure_us / cfg.fullScaleExposure_us * binFactor / 32768.0);
    m.prnuScale = static_cast<float>(cfg.prnuPercent / 100.0 / 32.0);
    m.dsnuScale = static_cast<float>(cfg.dsnuElectrons / 32.0);
    m.readVariance = static_cast<float>(cfg.readNoiseElectrons * cfg.readNoiseElectrons);
    m.dnPerElectron = static_cast<float>(white / fw * p.gain);
    m.black = static_cast<float>(p.blackLevel);
    m.white = static_cast<float>(white);
    m.temporalNoise = p.temporalNoise;
    m.fixedPatternNoise = p.fixedPatternNoise;
    return m;
}

double VirtualSensor::expectedValue(double radiance, const ExposureParams& p) const noexcept {
    const SensorConfig& c = impl_->cfg;
    // Noise-free mean of the same model, not clamped to white. Example: radiance 0.5, white 255,
    // the full-scale exposure, gain 2 and black 10 give 265.
    return p.blackLevel + radiance * impl_->white * p.exposure_us / c.fullScaleExposure_us * impl_->binFactor * p.gain;
}

/// Computes the samples of AOI row y (per channel, in output units) into ch[0..channels).
/// With `out8` (8-bit mono output of the chart or flat field only) the samples go straight there as bytes.
void VirtualSensor::Impl::rowValues(std::uint64_t frame, const detail::RowModel& m, int y, std::uint16_t* ch[3],
                                    std::uint16_t* scratch, std::uint8_t* out8) const {
    const SensorConfig& c = cfg;
    const int w = c.width;
    switch (c.pattern) {
    case TestPattern::HorizontalRamp:
    case TestPattern::VerticalRamp:
    case TestPattern::DiagonalRamp:
    case TestPattern::FrameCounter: {
        // The synthetic patterns skip the sensor model and noise. Ramps move by one step per frame
        // and use 64-bit arithmetic. Example: width 256 and 8-bit output, at frame 0, put 0 at x =
        // 0 and 255 at x = 255. FrameCounter leaves every sample 0 apart from the stamp.
        const std::uint64_t wv = static_cast<std::uint64_t>(w);
        const std::uint64_t hv = static_cast<std::uint64_t>(c.height);
        for (int x = 0; x < w; ++x) {
            std::uint64_t v = 0;
            if (c.pattern == TestPattern::HorizontalRamp) {
                v = w > 1 ? ((x + frame) % wv) * white / (wv - 1) : 0;
            } else if (c.pattern == TestPattern::VerticalRamp) {
                v = c.height > 1 ? ((y + frame) % hv) * white / (hv - 1) : 0;
            } else if (c.pattern == TestPattern::DiagonalRamp) {
                const std::uint64_t n = wv + hv - 1;
                v = n > 1 ? ((static_cast<std::uint64_t>(x) + y + frame) % n) * white / (n - 1) : 0;
            }
            for (int k = 0; k < channels; ++k) {
                ch[k][x] = static_cast<std::uint16_t>(v);
            }
        }
        break;
    }
    case TestPattern::MovingChart:
    case TestPattern::FlatField: {
        const int by = c.offsetY + y;
        // Chart scroll: 2 binned pixels per frame, so the colour filter keeps its parity.
        const int shift = static_cast<int>((2 * (frame % static_cast<std::uint64_t>(period / 2 > 0 ? period / 2 : 1))) %
                                           static_cast<std::uint64_t>(period));
        // Moving bright disc (chart only): a Lissajous path over the whole sensor.
        bool disc = false;
        int dx0 = 0, dx1 = -1;
        if (c.pattern == TestPattern::MovingChart) {
            const double f = static_cast<double>(frame % 1000000007ull);
            const double cx = binnedW * (0.5 + 0.38 * std::sin(2 * kPi * f / 240.0));
            const double cy = binnedH * (0.5 + 0.38 * std::sin(2 * kPi * f / 157.0 + 0.7));
            // The radius is at least 2 binned pixels, otherwise 1/14 of the smaller binned
            // dimension. The disc's row span is turned into area-of-interest columns and clamped;
            // disc stays false when the span misses the area.
            const double r = std::max(2.0, std::min(binnedW, binnedH) / 14.0);
            const double dy = by + 0.5 - cy;
            if (std::fabs(dy) < r) {
                const double hw = std::sqrt(r * r - dy * dy);
                dx0 = std::max(0, static_cast<int>(std::ceil(cx - hw - 0.5)) - c.offsetX);
                dx1 = std::min(w - 1, static_cast<int>(std::floor(cx + hw - 0.5)) - c.offsetX);
                disc = dx0 <= dx1;
            }
        }
        const std::uint32_t bx0 = static_cast<std::uint32_t>(c.offsetX);
        for (int k = 0; k < channels; ++k) {
            // Gather the scrolled chart row: two contiguous segments of the plane.
            const std::uint16_t* plane = planes[k].data() + static_cast<std::size_t>(y) * period;
            // offsetX < binnedW <= period and shift < period, so one subtraction always wraps
            // start into the plane.
            int start = c.offsetX + shift;
            if (start >= period) {
                start -= period;
            }
            // The width never exceeds the period, so the row wraps at most once.
            const int first = std::min(w, period - start);
            std::memcpy(scratch, plane + start, sizeof(std::uint16_t) * first);
            if (first < w) {
                std::memcpy(scratch + first, plane, sizeof(std::uint16_t) * (w - first));
            }
            if (disc) {
                for (int x = dx0; x <= dx1; ++x) {
                    // The disc replaces chart radiance before the noise model runs, so it gets the
                    // same noise as the chart.
                    Rgb col = discColor;
                    if (!c.colorSensor) {
                        const float l = luminance(col);
                        col = {l, l, l};
                    }
                    float v;
                    if (kind == OutputKind::Luminance) {
                        v = luminance(col);
                    } else if (kind == OutputKind::Mosaic) {
                        const BayerColor bc = bayerColorAt(c.cfaParity, c.offsetX + x, by);
                        v = bc == BayerColor::Red ? col.r : bc == BayerColor::Green ? col.g : col.b;
                    } else {
                        v = k == 0 ? col.r : k == 1 ? col.g : col.b;
                    }
                    scratch[x] = toQ15(v);
                }
            }
            const std::size_t fpnRow = static_cast<std::size_t>(y) * w;
            // The temporal-noise key depends on seed, frame, channel and row, so rendering the
            // same frame again or in separate bands reproduces identical samples.
            const auto key = static_cast<std::uint32_t>(mix64(c.seed * 0x9E3779B97F4A7C15ull ^
                                                              mix64(frame + 0x632BE59BD9B4E019ull * (k + 1)) ^
                                                              (static_cast<std::uint64_t>(by) << 40)));
            if (out8) {
                detail::sensorRow8(scratch, prnu[k].data() + fpnRow, dsnu[k].data() + fpnRow, w, key, bx0, m, out8);
            } else {
                detail::sensorRow16(scratch, prnu[k].data() + fpnRow, dsnu[k].data() + fpnRow, w, key, bx0, m, ch[k]);
            }
        }
        break;
    }
    }
    // The frame number goes into the first eight samples of row 0, lowest byte first, each shifted
    // to the sample's top 8 bits (0x2A becomes 0x2A0 in 12-bit output). Images narrower than 8
    // pixels get only as many bytes as they have columns.
    if (y == 0 && (c.frameCounterStamp || c.pattern == TestPattern::FrameCounter)) {
        const int n = std::min(8, w);
        for (int i = 0; i < n; ++i) {
            const auto v = static_cast<std::uint16_t>(((frame >> (8 * i)) & 0xFFu) << (bits - 8));
            if (out8) {
                out8[i] = static_cast<std::uint8_t>(v);
                continue;
            }
            for (int k = 0; k < channels; ++k) {
                ch[k][i] = v;
            }
        }
    }
}

void VirtualSensor::Impl::renderRows(std::uint64_t frame, const ExposureParams& p, detail::FormatWriter& writer, int r0,
                                     int r1) const {
    // The model is built once per band. The buffer holds three channel rows plus the scratch row
    // that rowValues gathers the chart into.
    const detail::RowModel m = model(p);
    const int w = cfg.width;
    std::vector<std::uint16_t> buf(static_cast<std::size_t>(w) * 4);
    std::uint16_t* ch[3] = {buf.data(), buf.data() + w, buf.data() + 2 * w};
    std::uint16_t* scratch = buf.data() + 3 * w;
    // Fast path: the sensor model writes 8-bit mono or mosaic samples straight into the destination row.
    const bool physical = cfg.pattern == TestPattern::MovingChart || cfg.pattern == TestPattern::FlatField;
    // The synthetic patterns still go through the channel buffers, because the fast path only
    // covers the sensor kernels.
    const bool direct8 = cfg.format == PixelFormat::Mono8 && physical;
    for (int y = r0; y < r1; ++y) {
        if (direct8) {
            rowValues(frame, m, y, ch, scratch, writer.row(y));
            continue;
        }
        rowValues(frame, m, y, ch, scratch);
        if (channels == 1) {
            writer.writeMonoRow(y, ch[0]);
        } else {
            writer.writeRgbRow(y, ch[0], ch[1], ch[2]);
        }
    }
    // The packed 12-bit layouts may need the first pixel of the next row to complete the band's last triplet.
    if (writer.packed() && writer.needsNextRowHead(r1)) {
        // Row r1 is computed only so that its first sample can complete the band's last packed
        // triplet.
        rowValues(frame, m, r1, ch, scratch);
        writer.finishPackedBand(ch[0][0]);
    }
}

bool VirtualSensor::render(std::uint64_t frameNumber, const ExposureParams& params, void* dst, std::size_t dstSize,
                           int linePitch, int rowBegin, int rowEnd) const {
    const Impl& d = *impl_;
    if (rowEnd < 0) {
        rowEnd = d.cfg.height;
    }
    if (!dst || rowBegin < 0 || rowBegin > rowEnd || rowEnd > d.cfg.height) {
        return false;
    }
    if (!(params.exposure_us >= 0) || !std::isfinite(params.exposure_us) || !(params.gain > 0) ||
        !std::isfinite(params.gain) || !std::isfinite(params.blackLevel)) {
        return false;
    }
    ImageLayout l;
    if (!layout(linePitch, &l) || dstSize < l.size) {
        return false;
    }
    detail::FormatWriter writer(d.cfg.format, d.cfg.width, d.cfg.height, l, static_cast<std::uint8_t*>(dst), rowBegin,
                                rowEnd);
    d.renderRows(frameNumber, params, writer, rowBegin, rowEnd);
    return true;
}

bool VirtualSensor::renderParallel(std::uint64_t frameNumber, const ExposureParams& params, void* dst,
                                   std::size_t dstSize, int linePitch, int threads) const {
    const int h = impl_->cfg.height;
    // Clamping to the height gives every band at least one row. Band t covers rows h*t/threads up
    // to h*(t+1)/threads; with h 1080 and 4 threads, that is 0-270, 270-540, and so on. The
    // calling thread renders band 0.
    threads = std::clamp(threads, 1, std::max(1, h));
    if (threads == 1) {
        return render(frameNumber, params, dst, dstSize, linePitch);
    }
    std::vector<std::thread> pool;
    // Results are kept in a vector of char rather than vector<bool>, so that threads writing
    // neighbouring flags write separate bytes.
    std::vector<char> ok(static_cast<std::size_t>(threads), 0);
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Each thread builds its own FormatWriter through render and writes only its own rows
            // of the shared buffer.
            ok[t] = render(frameNumber, params, dst, dstSize, linePitch, h * t / threads, h * (t + 1) / threads);
        });
    }
    ok[0] = render(frameNumber, params, dst, dstSize, linePitch, 0, h / threads);
    for (auto& th : pool) {
        th.join();
    }
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

bool decodeFrameCounter(const void* data, int linePitch, int width, int height, PixelFormat format,
                        std::uint64_t* frameNumber) noexcept {
    // Reverses the stamp that rowValues writes: the top 8 bits of each of the first eight samples
    // of row 0 are assembled lowest byte first. A width below 8 fails, because the full 64-bit
    // number needs all eight samples.
    if (!data || !frameNumber || width < 8 || height < 1 || !isSupportedFormat(format)) {
        return false;
    }
    ImageLayout l;
    if (!describeImage(format, width, height, linePitch, &l)) {
        return false;
    }
    std::uint64_t v = 0;
    const int shift = bitsPerChannel(format) - 8;
    for (int i = 0; i < 8; ++i) {
        std::uint32_t s = 0;
        if (!detail::readStampSample(static_cast<const std::uint8_t*>(data), format, l, i, &s)) {
            return false;
        }
        v |= static_cast<std::uint64_t>((s >> shift) & 0xFFu) << (8 * i);
    }
    *frameNumber = v;
    return true;
}

} // namespace tzdm::imaging

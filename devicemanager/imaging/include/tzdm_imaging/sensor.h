// The virtual sensor: a deterministic scene generator with a simple physical sensor model.
//
// A VirtualSensor is built once per geometry (sensor size, binning, AOI, output format, pattern, seed) and then
// renders any number of frames. Building precomputes the scene and the fixed-pattern noise (tens of milliseconds for
// 5 MP); rendering is cheap (well over 100 frames/s at 5 MP Mono8 or Bayer8 on one core).
//
// Thread safety: a constructed VirtualSensor is immutable. `render` is const and may run concurrently on any number
// of threads, including on disjoint row bands of the same frame; the result does not depend on how a frame is split.
// All output goes to caller-provided memory.
//
// Determinism: the image is a pure function of (config, exposure parameters, frame number); two sensors built from
// the same config produce identical bytes on every machine (noise uses integer hashing and IEEE float operations
// without fused multiply-add).
#pragma once

#include "tzdm_imaging/pixel_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tzdm::imaging {

/// What the sensor shows.
enum class TestPattern : int {
    MovingChart = 0,    ///< the default scene: colour bars, grey ramp, fine-detail zone and a bright moving disc on a
                        ///< chart that scrolls 2 pixels per frame; goes through the full sensor model
    FlatField = 1,      ///< uniform radiance 0.5 through the full sensor model (exposure, gain, noise, black level)
    HorizontalRamp = 2, ///< digital: value(x) = ((x + frame) mod W) * white / (W - 1), noiseless, same in every channel
    VerticalRamp = 3,   ///< digital: value(y) = ((y + frame) mod H) * white / (H - 1)
    DiagonalRamp = 4,   ///< digital: value = ((x + y + frame) mod (W + H - 1)) * white / (W + H - 2)
    FrameCounter = 5,   ///< digital: black image with the frame counter stamped into the first pixels
};

/// How binned pixels combine.
enum class BinningMode : int {
    Average = 0, ///< brightness unchanged by binning
    Sum = 1,     ///< charge adds up: brightness times binH * binV
};

/// Geometry and fixed properties of a virtual sensor. Changing any of these means building a new VirtualSensor.
struct SensorConfig {
    int sensorWidth = 2448;  ///< full sensor, unbinned pixels
    int sensorHeight = 2048; ///< full sensor, unbinned pixels
    int binningH = 1;        ///< 1..16
    int binningV = 1;        ///< 1..16
    BinningMode binningMode = BinningMode::Average;
    /// AOI in binned pixels: 0 <= offsetX, offsetX + width <= sensorWidth / binningH (likewise vertically).
    int offsetX = 0;
    int offsetY = 0;
    int width = 2448;
    int height = 2048;
    /// Output format. Mono formats deliver the luminance, or the Bayer mosaic when `colorSensor` is set and
    /// `cfaParity` is not Undefined. Colour and YUV formats deliver the scene in colour (grey on a mono sensor).
    /// Every format for which isSupportedFormat() is true can be produced; widths must suit the format (even for YUV
    /// 4:2:2, a multiple of 4 for 4:1:1).
    PixelFormat format = PixelFormat::Mono8;
    bool colorSensor = false;
    /// Parity of the colour filter at binned sensor pixel (0, 0). The delivered image's parity follows the AOI
    /// offset: see VirtualSensor::outputParity().
    BayerParity cfaParity = BayerParity::RedGreen;
    TestPattern pattern = TestPattern::MovingChart;
    /// Stamp the frame number into the first 8 pixels of row 0 (also for patterns other than FrameCounter).
    bool frameCounterStamp = false;
    /// Seed of the fixed-pattern and temporal noise (and nothing else: the scene itself is fixed).
    std::uint64_t seed = 1;
    /// Sensor model (used by MovingChart and FlatField).
    double fullWellElectrons = 10000.0;  ///< electrons at the format's white (gain 1)
    double fullScaleExposure_us = 20000; ///< exposure at which radiance 1.0 reaches white at gain 1
    double readNoiseElectrons = 6.0;     ///< temporal read noise, standard deviation
    double dsnuElectrons = 20.0;         ///< fixed-pattern offset noise (dark signal non-uniformity), std. deviation
    double prnuPercent = 1.0;            ///< fixed-pattern gain noise (photo response non-uniformity), std. deviation
};

/// Per-frame parameters; may change from frame to frame without rebuilding the sensor.
struct ExposureParams {
    double exposure_us = 10000.0;  ///< exposure time; brightness is linear in exposure x gain
    double gain = 1.0;             ///< linear gain factor (10^(dB/20) for a gain in dB); must be > 0
    double blackLevel = 0.0;       ///< offset added to every pixel, in sample units of the output format
    bool temporalNoise = true;     ///< shot and read noise
    bool fixedPatternNoise = true; ///< per-pixel offset (DSNU) and gain (PRNU)
};

class VirtualSensor {
public:
    /// Checks a config; on failure returns false and, when `why` is given, a short English reason.
    static bool validate(const SensorConfig& config, std::string* why = nullptr);

    /// Builds the sensor; throws std::invalid_argument when validate() fails.
    explicit VirtualSensor(const SensorConfig& config);
    ~VirtualSensor();
    VirtualSensor(const VirtualSensor&) = delete;
    VirtualSensor& operator=(const VirtualSensor&) = delete;

    const SensorConfig& config() const noexcept;

    /// Geometry of the delivered image with channel-0 line pitch `linePitch` (0 = minimum).
    bool layout(int linePitch, ImageLayout* out) const noexcept;

    /// Parity of the delivered image: Undefined unless a Bayer mosaic is delivered; otherwise cfaParity moved by the
    /// AOI offset.
    BayerParity outputParity() const noexcept;

    /// Renders frame `frameNumber` (which drives all motion and the temporal noise) into `dst`, a buffer of `dstSize`
    /// bytes laid out as layout(linePitch). Only rows [rowBegin, rowEnd) are written (rowEnd < 0 = to the last row),
    /// so several threads can fill one frame; for the packed 12-bit formats a band owns the byte triplets whose first
    /// pixel lies in it. Bytes of line padding are not touched. Returns false (and writes nothing) for a too small
    /// buffer, a pitch below the minimum, a bad row range or exposure parameters out of range.
    bool render(std::uint64_t frameNumber, const ExposureParams& params, void* dst, std::size_t dstSize,
                int linePitch = 0, int rowBegin = 0, int rowEnd = -1) const;

    /// Renders a whole frame on `threads` threads (1 = the calling thread only).
    bool renderParallel(std::uint64_t frameNumber, const ExposureParams& params, void* dst, std::size_t dstSize,
                        int linePitch, int threads) const;

    /// Mean expected sample value (without noise, clipping ignored) for scene radiance `radiance` (1.0 = the chart's
    /// white) under `params`; useful to check brightness.
    double expectedValue(double radiance, const ExposureParams& params) const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Reads back the frame counter stamped into the first 8 pixels of row 0 (one byte of the little-endian counter per
/// pixel, placed in the 8 most significant bits of the sample; the Y sample for YUV formats, G for RGB formats).
/// Returns false when the image is narrower than 8 pixels or the format is unsupported.
bool decodeFrameCounter(const void* data, int linePitch, int width, int height, PixelFormat format,
                        std::uint64_t* frameNumber) noexcept;

} // namespace tzdm::imaging

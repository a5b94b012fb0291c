/*
 * Exercises VirtualSensor's rendering through its public calls: repeatability per seed and frame,
 * the brightness law in exposure and gain, temporal and fixed-pattern noise statistics, AOI
 * cropping with its Bayer parity shift, binning, every pixel format rendered whole or in row
 * bands, exact ramp values, colour bars, and rejection of bad settings. The helpers below build a
 * small valid 96 x 64 configuration, render one whole frame into a vector sized from layout(0),
 * and average bytes. Every render goes through layout() first, so the buffer always matches the
 * configured format and size.
 */
#include "test_util.h"

#include "tzdm_imaging/processing.h"
#include "tzdm_imaging/sensor.h"

#include <cmath>
#include <stdexcept>

using namespace imgtest;

namespace {

// Sensor and AOI are both 96 x 64 with zero offsets, so a test that changes a single field starts
// from a configuration the constructor accepts.
SensorConfig smallConfig(PixelFormat f = PixelFormat::Mono8) {
    SensorConfig c;
    c.sensorWidth = 96;
    c.sensorHeight = 64;
    c.width = 96;
    c.height = 64;
    c.format = f;
    return c;
}

// EXPECT rather than ASSERT lets a failing layout or render be recorded while the test goes on
// with the zero-filled buffer.
std::vector<std::uint8_t> renderFrame(const VirtualSensor& s, std::uint64_t frame, const ExposureParams& p = {}) {
    ImageLayout l;
    EXPECT_TRUE(s.layout(0, &l));
    std::vector<std::uint8_t> buf(l.size);
    EXPECT_TRUE(s.render(frame, p, buf.data(), buf.size()));
    return buf;
}

// Averages raw bytes, which equals the pixel mean only for one-byte formats such as Mono8.
double mean(const std::vector<std::uint8_t>& v) {
    double s = 0;
    for (auto b : v) {
        s += b;
    }
    return s / static_cast<double>(v.size());
}

} // namespace

TEST(Sensor, FramesAreDeterministicPerSeedAndMove) {
    const SensorConfig c = smallConfig();
    VirtualSensor a(c), b(c);
    EXPECT_EQ(renderFrame(a, 5), renderFrame(b, 5)); // same seed, same frame: same bytes
    EXPECT_NE(renderFrame(a, 5), renderFrame(a, 6)); // motion and temporal noise
    SensorConfig other = c;
    other.seed = 2;
    // Only the seed differs, so the differing bytes come from the seed-dependent noise.
    EXPECT_NE(renderFrame(VirtualSensor(other), 5), renderFrame(a, 5));
    // Without noise, the seed does not matter and the chart still moves.
    ExposureParams quiet;
    quiet.temporalNoise = false;
    quiet.fixedPatternNoise = false;
    // With both noise kinds off, two sensors with different seeds must match byte for byte.
    EXPECT_EQ(renderFrame(VirtualSensor(other), 5, quiet), renderFrame(a, 5, quiet));
    EXPECT_NE(renderFrame(a, 5, quiet), renderFrame(a, 6, quiet));
}

TEST(Sensor, BrightnessFollowsExposureTimesGainAndSaturates) {
    SensorConfig c = smallConfig(PixelFormat::Mono12);
    c.pattern = TestPattern::FlatField;
    VirtualSensor s(c);
    ExposureParams p;
    p.temporalNoise = false;
    p.fixedPatternNoise = false;
    auto level = [&](double exposure, double gain, double black) {
        p.exposure_us = exposure;
        p.gain = gain;
        p.blackLevel = black;
        const auto buf = renderFrame(s, 3, p);
        // Bytes 100 and 101 form the little-endian Mono12 sample of pixel 50 in row 0.
        return static_cast<double>(buf[100] | (buf[101] << 8)); // flat: every pixel alike
    };
    const double base = level(4000, 1.0, 0);
    EXPECT_NEAR(base, s.expectedValue(0.5, p), 1.0);
    // Worked value: 4095 full scale x radiance 0.5 x 4000 / 20000 us = 409.5 counts.
    EXPECT_NEAR(base, 4095 * 0.5 * 4000 / 20000, 1.0);
    EXPECT_NEAR(level(8000, 1.0, 0), 2 * base, 1.0);
    EXPECT_NEAR(level(4000, 2.0, 0), 2 * base, 1.0);
    EXPECT_NEAR(level(2000, 4.0, 0), 2 * base, 1.0); // only the product counts
    // The black level adds straight counts on top of the exposure signal.
    EXPECT_NEAR(level(4000, 1.0, 100), base + 100, 1.0);
    // 100000 us at gain 8 is far beyond full scale, so the sample clips to exactly 4095.
    EXPECT_EQ(level(100000, 8.0, 0), 4095.0); // saturates at white
    EXPECT_EQ(level(0, 1.0, 0), 0.0);

    // The moving chart follows the same law on average.
    VirtualSensor chart(smallConfig());
    ExposureParams q;
    q.exposure_us = 5000;
    const double m1 = mean(renderFrame(chart, 1, q));
    q.exposure_us = 10000;
    const double m2 = mean(renderFrame(chart, 1, q));
    // The chart keeps its noise here, hence the tolerance of 0.1 on the ratio.
    EXPECT_NEAR(m2 / m1, 2.0, 0.1);
}

TEST(Sensor, NoiseIsMeasurableAndSwitchable) {
    SensorConfig c = smallConfig(PixelFormat::Mono16);
    c.pattern = TestPattern::FlatField;
    VirtualSensor s(c);
    auto values = [&](std::uint64_t frame, const ExposureParams& p) {
        const auto buf = renderFrame(s, frame, p);
        std::vector<double> v(buf.size() / 2);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Mono16 samples are two bytes each, little-endian.
            v[i] = buf[2 * i] | (buf[2 * i + 1] << 8);
        }
        return v;
    };
    auto stddev = [](const std::vector<double>& v) {
        double m = 0, q = 0;
        for (double x : v) {
            m += x;
        }
        m /= static_cast<double>(v.size());
        for (double x : v) {
            q += (x - m) * (x - m);
        }
        // Sample standard deviation with n - 1 in the denominator.
        return std::sqrt(q / static_cast<double>(v.size() - 1));
    };
    ExposureParams p; // 10 ms at full scale 20 ms: 5000 electrons at radiance 0.5
    p.fixedPatternNoise = false;
    const auto a = values(1, p), b = values(2, p);
    std::vector<double> diff(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff[i] = a[i] - b[i];
    }
    // Temporal: sqrt(shot^2 + read^2) electrons, times 65535 / 10000 per electron; a difference of two frames has
    // sqrt(2) times that.
    const double sigma = std::sqrt(2500.0 + 36.0) * 65535.0 / 10000.0;
    // Worked value: sqrt(2536) is about 50.4 electrons; times 6.5535 counts per electron gives
    // about 330 counts, with a 10 % tolerance.
    EXPECT_NEAR(stddev(diff) / std::sqrt(2.0), sigma, 0.1 * sigma);
    // Fixed pattern only: frames are identical, but pixels differ.
    p.temporalNoise = false;
    p.fixedPatternNoise = true;
    EXPECT_EQ(values(1, p), values(2, p));
    // Equal frames but a spread above 5 counts shows that the fixed pattern is per pixel, not per
    // frame.
    EXPECT_GT(stddev(values(1, p)), 5.0);
    // No noise at all: a flat field is flat.
    p.fixedPatternNoise = false;
    EXPECT_EQ(stddev(values(1, p)), 0.0);
}

TEST(Sensor, AoiIsACropOfTheFullSensorAndMovesTheBayerParity) {
    SensorConfig full = smallConfig();
    full.colorSensor = true;
    full.cfaParity = BayerParity::RedGreen;
    SensorConfig aoi = full;
    aoi.offsetX = 13;
    aoi.offsetY = 7;
    aoi.width = 40;
    aoi.height = 21;
    VirtualSensor sf(full), sa(aoi);
    EXPECT_EQ(sf.outputParity(), BayerParity::RedGreen);
    // The parity expected at offset (13, 7) comes from the library's own helper, not from a table.
    EXPECT_EQ(sa.outputParity(), bayerParityAtOffset(BayerParity::RedGreen, 13, 7));
    const auto f = renderFrame(sf, 9), a = renderFrame(sa, 9);
    for (int y = 0; y < aoi.height; ++y) {
        for (int x = 0; x < aoi.width; ++x) {
            // Mono8 with tight rows, so the byte index is y * width + x in both images.
            ASSERT_EQ(a[static_cast<std::size_t>(y) * aoi.width + x],
                      f[static_cast<std::size_t>(y + 7) * full.width + x + 13])
                << x << "," << y;
        }
    }
}

TEST(Sensor, BinningChangesGeometryAndBrightnessByMode) {
    SensorConfig c = smallConfig(PixelFormat::Mono12);
    c.pattern = TestPattern::FlatField;
    c.binningH = 2;
    c.binningV = 2;
    c.width = 48;
    c.height = 32;
    ExposureParams p;
    p.temporalNoise = p.fixedPatternNoise = false;
    p.exposure_us = 4000;
    VirtualSensor avg(c);
    ImageLayout l;
    ASSERT_TRUE(avg.layout(0, &l));
    // 2 x 2 binning turns the 96 x 64 sensor into 48 x 32; at 2 bytes per Mono12 pixel that is
    // 3072 bytes.
    EXPECT_EQ(l.size, 48u * 32 * 2);
    c.binningMode = BinningMode::Sum;
    VirtualSensor sum(c);
    const auto a = renderFrame(avg, 0, p), s = renderFrame(sum, 0, p);
    // Sum mode adds the four binned pixels, so it is about four times the average mode.
    EXPECT_NEAR(static_cast<double>(s[0] | (s[1] << 8)), 4.0 * (a[0] | (a[1] << 8)), 2.0);
    // 49 exceeds 96 / 2 = 48 binned columns.
    c.width = 49; // wider than the binned sensor
    EXPECT_FALSE(VirtualSensor::validate(c));
    EXPECT_THROW(VirtualSensor{c}, std::invalid_argument);
}

TEST(Sensor, EveryFormatRendersInBandsWithPaddingUntouchedAndCarriesTheFrameCounter) {
    for (PixelFormat f : allFormats()) {
        for (bool color : {false, true}) {
            SCOPED_TRACE(::testing::Message() << pixelFormatName(f) << " colour " << color);
            SensorConfig c = smallConfig(f);
            c.sensorWidth = 100;
            // Formats with a width step of 2 or 4 get 36, a multiple of both.
            c.width = widthStep(f) == 1 ? 37 : 36; // odd widths where the format allows them
            c.height = 11;
            c.colorSensor = color;
            c.frameCounterStamp = true;
            VirtualSensor s(c);
            // Five spare bytes per row give each line padding that has to stay at the guard value.
            GuardedImage whole(f, c.width, c.height, 5);
            GuardedImage bands(f, c.width, c.height, 5);
            // All eight bytes of this counter differ, so a truncated or reordered stamp cannot
            // decode back to it.
            const std::uint64_t frame = 0x0123456789ABCDEFull;
            ASSERT_TRUE(s.render(frame, {}, whole.data(), whole.layout.size, whole.pitch));
            EXPECT_TRUE(whole.guardsIntact());
            // Both buffers start out as guards, so rendering band by band must give the same bytes
            // as one whole render, padding included.
            forEachRowBand(c.height, 4, [&](int r0, int r1) {
                EXPECT_TRUE(s.render(frame, {}, bands.data(), bands.layout.size, bands.pitch, r0, r1));
            });
            EXPECT_EQ(whole.bytes, bands.bytes);
            std::uint64_t decoded = 0;
            ASSERT_TRUE(decodeFrameCounter(whole.data(), whole.pitch, c.width, c.height, f, &decoded));
            EXPECT_EQ(decoded, frame);
            // Buffer too small or pitch too small: refused, nothing written.
            GuardedImage small(f, c.width, c.height);
            EXPECT_FALSE(s.render(frame, {}, small.data(), small.layout.size - 1, small.pitch));
            EXPECT_TRUE(small.guardsIntact());
            // Even pixel bytes still hold the guard, so nothing was written before the refusal.
            for (std::size_t i = 0; i < small.layout.size; ++i) {
                ASSERT_EQ(small.bytes[i], GuardedImage::kGuard);
            }
        }
    }
}

TEST(Sensor, DigitalRampsHaveExactValues) {
    SensorConfig c = smallConfig(PixelFormat::Mono10);
    c.width = 50;
    c.height = 20;
    c.pattern = TestPattern::HorizontalRamp;
    VirtualSensor h(c);
    const auto buf = renderFrame(h, 7);
    for (int x = 0; x < 50; ++x) {
        // Worked value: at frame 7, x = 0 gives 7 * 1023 / 49 = 146.
        const std::uint32_t expect = static_cast<std::uint32_t>((x + 7) % 50) * 1023 / 49;
        // Row 3 starts at byte 300 (50 pixels x 2 bytes), and pixel x sits at 2 * x within it.
        EXPECT_EQ(word(&buf[static_cast<std::size_t>(3 * 100 + 2 * x)]), expect) << x;
    }
    c.pattern = TestPattern::VerticalRamp;
    c.format = PixelFormat::RGB888Packed;
    VirtualSensor v(c);
    const auto rgb = renderFrame(v, 2);
    for (int y = 0; y < 20; ++y) {
        // Worked value: at frame 2, y = 0 gives 2 * 255 / 19 = 26.
        const std::uint32_t expect = static_cast<std::uint32_t>((y + 2) % 20) * 255 / 19;
        for (int ch = 0; ch < 3; ++ch) {
            // Pitch 150 is 50 pixels x 3 bytes; equal channels mean grey.
            EXPECT_EQ(channelValue(rgb.data(), c.format, 150, 50, 20, 11, y, ch), expect);
        }
    }
}

TEST(Sensor, ColourSensorShowsColourBarsInMosaicAndRgb) {
    SensorConfig c = smallConfig(PixelFormat::RGB888Packed);
    c.sensorWidth = c.width = 160;
    c.colorSensor = true;
    VirtualSensor s(c);
    ExposureParams p;
    p.temporalNoise = false;
    p.fixedPatternNoise = false;
    // Frame 0: no scroll. The red bar (6th of 8) lies at x = 100..119 in the top band.
    const auto rgb = renderFrame(s, 0, p);
    const int x = 110, y = 5;
    // Channel 0 is red in channelValue's order.
    const auto r = channelValue(rgb.data(), c.format, 480, 160, 64, x, y, 0);
    const auto g = channelValue(rgb.data(), c.format, 480, 160, 64, x, y, 1);
    EXPECT_NEAR(r, s.expectedValue(0.75, p), 1.0); // bars at 75 %
    // A pure red bar leaves green near zero.
    EXPECT_LT(g, 3u);
    // Same scene as a mosaic, converted on the host: the same colour comes back.
    c.format = PixelFormat::Mono8;
    // Without an offset, the output parity is the configured GreenBlue, and the demosaic step
    // takes it from outputParity().
    c.cfaParity = BayerParity::GreenBlue;
    VirtualSensor m(c);
    const auto raw = renderFrame(m, 0, p);
    std::vector<std::uint8_t> out(160 * 64 * 3);
    ASSERT_TRUE(demosaic(raw.data(), 160, 160, 64, PixelFormat::Mono8, m.outputParity(), out.data(), 480,
                         PixelFormat::RGB888Packed));
    EXPECT_NEAR(channelValue(out.data(), PixelFormat::RGB888Packed, 480, 160, 64, x, y, 0), r, 2.0);
    EXPECT_NEAR(channelValue(out.data(), PixelFormat::RGB888Packed, 480, 160, 64, x, y, 1), g, 2.0);
}

TEST(Sensor, RejectsBadConfigAndParameters) {
    struct Bad {
        const char* what;
        void (*change)(SensorConfig&);
    };
    // Each entry breaks exactly one field of an otherwise valid configuration.
    const Bad bad[] = {
        {"zero size", [](SensorConfig& c) { c.width = 0; }},
        {"AOI outside", [](SensorConfig& c) { c.offsetX = 1; }},
        {"negative offset", [](SensorConfig& c) { c.offsetY = -1; }},
        {"binning", [](SensorConfig& c) { c.binningH = 0; }},
        {"format", [](SensorConfig& c) { c.format = PixelFormat::Mono32; }},
        {"odd YUV width",
         [](SensorConfig& c) {
             c.format = PixelFormat::YUV422Packed;
             // 95 is odd, while YUV422Packed needs an even width.
             c.width = 95;
         }},
        {"parity", [](SensorConfig& c) { c.cfaParity = static_cast<BayerParity>(7); }},
        {"full well", [](SensorConfig& c) { c.fullWellElectrons = 0; }},
        {"NaN noise", [](SensorConfig& c) { c.readNoiseElectrons = std::nan(""); }},
    };
    for (const Bad& b : bad) {
        SensorConfig c = smallConfig();
        b.change(c);
        std::string why;
        EXPECT_FALSE(VirtualSensor::validate(c, &why)) << b.what;
        // Each failing validation has to give a reason.
        EXPECT_FALSE(why.empty());
    }
    VirtualSensor s(smallConfig());
    // Exactly one Mono8 frame, so only the parameters can cause these refusals.
    std::vector<std::uint8_t> buf(96 * 64);
    ExposureParams p;
    p.gain = 0;
    EXPECT_FALSE(s.render(0, p, buf.data(), buf.size()));
    p.gain = 1;
    p.exposure_us = -1;
    EXPECT_FALSE(s.render(0, p, buf.data(), buf.size()));
    // A reversed row range, 10 to 5, is refused.
    EXPECT_FALSE(s.render(0, {}, buf.data(), buf.size(), 0, 10, 5));
    // Row 65 lies past the 64-row image.
    EXPECT_FALSE(s.render(0, {}, buf.data(), buf.size(), 0, 0, 65));
    EXPECT_FALSE(s.render(0, {}, nullptr, buf.size()));
}

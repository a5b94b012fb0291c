// The virtual sensor and the host image processing side by side with OpenCV at 2448 x 2048, one thread.
// Pairs share a name prefix; compare their times (ratio = OpenCV time / our time, > 1 means we are faster).
#include "tzdm_imaging/imaging.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace img = tzdm::imaging;

namespace {

// Every frame and output image is kW x kH; an 8-bit frame of this size is 2448 * 2048 = 5,013,504
// bytes, about 5 MP, the size the sensor benchmarks allocate.
constexpr int kW = 2448;
constexpr int kH = 2048;

// The input frames below are built on first use (a sensor plus a rendered frame: ~150 ms). Every benchmark fetches
// them, and touches its output image, before its timed loop: otherwise the first benchmark to use a frame times its
// construction, which a short run (--benchmark_min_time, a loaded machine) reports as the conversion's time.

/// A realistic Bayer frame from our sensor (the content matters for the edge-aware paths).
const cv::Mat& bayer8() {
    // A function-local static initialised from a lambda: the sensor renders once, on the first
    // call, and every later call returns the same Mat, so the ~150 ms cost lands wherever that
    // first call happens.
    static const cv::Mat m = [] {
        img::SensorConfig c;
        c.colorSensor = true;
        c.cfaParity = img::BayerParity::RedGreen;
        img::VirtualSensor s(c);
        cv::Mat out(kH, kW, CV_8UC1);
        // Renders frame number 7 with default exposure; the size is out.total() bytes because
        // CV_8UC1 holds one byte per pixel, and out.step is the row pitch in bytes.
        s.render(7, img::ExposureParams{}, out.data, out.total(), static_cast<int>(out.step));
        return out;
    }();
    return m;
}

const cv::Mat& bayer12() {
    static const cv::Mat m = [] {
        img::SensorConfig c;
        c.colorSensor = true;
        c.cfaParity = img::BayerParity::RedGreen;
        c.format = img::PixelFormat::Mono12;
        img::VirtualSensor s(c);
        cv::Mat out(kH, kW, CV_16UC1);
        // Mono12 samples occupy 16-bit words, hence CV_16UC1 and a size of total() * 2 = 2448 *
        // 2048 * 2 = 10,027,008 bytes.
        s.render(7, img::ExposureParams{}, out.data, out.total() * 2, static_cast<int>(out.step));
        return out;
    }();
    return m;
}

const cv::Mat& rgb8() {
    static const cv::Mat m = [] {
        cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
        // Built from bayer8(), so the first call to rgb8() also builds the Bayer frame if it does
        // not exist yet; no DemosaicMode is passed, so demosaic's default mode is used.
        img::demosaic(bayer8().data, static_cast<int>(bayer8().step), kW, kH, img::PixelFormat::Mono8,
                      img::BayerParity::RedGreen, out.data, static_cast<int>(out.step), img::PixelFormat::RGB888Packed);
        return out;
    }();
    return m;
}

// ------------------------------------------------------------------------------------------------ sensor

void sensorFrames(benchmark::State& state, bool bayer) {
    // bayer selects a colour sensor; both variants write one byte per pixel into the same kW * kH
    // buffer.
    img::SensorConfig c;
    c.colorSensor = bayer;
    img::VirtualSensor s(c);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kW) * kH);
    std::uint64_t frame = 0;
    img::ExposureParams p; // temporal and fixed-pattern noise on
    for (auto _ : state) {
        // frame++ gives every iteration a new frame number, so no two renders in a run use the
        // same one; DoNotOptimize keeps the writes to buf from being dropped.
        s.render(frame++, p, buf.data(), buf.size());
        benchmark::DoNotOptimize(buf.data());
    }
    // kIsRate divides the iteration count by the elapsed time, so this counter reads as frames per
    // second.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_Sensor_Mono8(benchmark::State& state) {
    sensorFrames(state, false);
}
void BM_Sensor_Bayer8(benchmark::State& state) {
    sensorFrames(state, true);
}
BENCHMARK(BM_Sensor_Mono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sensor_Bayer8)->Unit(benchmark::kMillisecond);

// The sensor's cost per frame must not depend on the exposure (the shot noise is drawn the same way at every signal
// level): the same 5 MP Mono8 frame at exposures from 0.1 ms to beyond saturation.
void BM_Sensor_Mono8_Exposure_us(benchmark::State& state) {
    img::VirtualSensor s(img::SensorConfig{});
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kW) * kH);
    std::uint64_t frame = 0;
    img::ExposureParams p;
    // state.range(0) is the Arg value in microseconds; the four Args below give 0.1, 1, 10 and 30
    // ms.
    p.exposure_us = static_cast<double>(state.range(0));
    for (auto _ : state) {
        s.render(frame++, p, buf.data(), buf.size());
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sensor_Mono8_Exposure_us)->Arg(100)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_Sensor_Mono8_TwoThreads(benchmark::State& state) {
    img::VirtualSensor s(img::SensorConfig{});
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kW) * kH);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // The two-thread variant of the default Mono8 render, on the same frame size, so its
        // frames/s compares directly with BM_Sensor_Mono8.
        s.renderParallel(frame++, img::ExposureParams{}, buf.data(), buf.size(), 0, 2);
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// With work on more than one thread the main thread's CPU time would understate the cost, so
// wall-clock time is measured instead.
BENCHMARK(BM_Sensor_Mono8_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------------------------------------------ Bayer

void BM_Bayer8Bilinear_Ours(benchmark::State& state) {
    // Allocated and zero-filled before the loop so its pages are touched outside the timing, as
    // the note above the frame builders requires; every benchmark below follows this pattern.
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src8 = bayer8();
    for (auto _ : state) {
        img::demosaic(src8.data, static_cast<int>(src8.step), kW, kH, img::PixelFormat::Mono8,
                      img::BayerParity::RedGreen, out.data, static_cast<int>(out.step), img::PixelFormat::RGB888Packed,
                      img::DemosaicMode::Bilinear);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer8Bilinear_OpenCV(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src8 = bayer8();
    for (auto _ : state) {
        // OpenCV writes B, G, R order and ours R, G, B; the byte count is the same, so only the
        // time is compared.
        cv::cvtColor(src8, out, cv::COLOR_BayerRG2BGR);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Bayer8Bilinear_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer8Bilinear_OpenCV)->Unit(benchmark::kMillisecond);

void BM_Bayer8EdgeAware_Ours(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src8 = bayer8();
    for (auto _ : state) {
        img::demosaic(src8.data, static_cast<int>(src8.step), kW, kH, img::PixelFormat::Mono8,
                      img::BayerParity::RedGreen, out.data, static_cast<int>(out.step), img::PixelFormat::RGB888Packed,
                      img::DemosaicMode::EdgeAware);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer8EdgeAware_OpenCV(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src8 = bayer8();
    for (auto _ : state) {
        // _EA selects OpenCV's edge-aware Bayer interpolation, the counterpart of
        // DemosaicMode::EdgeAware.
        cv::cvtColor(src8, out, cv::COLOR_BayerRG2BGR_EA);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Bayer8EdgeAware_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer8EdgeAware_OpenCV)->Unit(benchmark::kMillisecond);

// 12-bit mosaic. Ours: direct, to 8-bit RGB (display path) and to 12-bit RGB words. OpenCV: convert to 8 bit, then
// demosaic (its fastest path to 8-bit RGB); and its direct 16-bit demosaic.
void BM_Bayer12Bilinear_Ours_To8(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src12 = bayer12();
    for (auto _ : state) {
        img::demosaic(src12.data, static_cast<int>(src12.step), kW, kH, img::PixelFormat::Mono12,
                      img::BayerParity::RedGreen, out.data, static_cast<int>(out.step), img::PixelFormat::RGB888Packed);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer12Bilinear_OpenCV_Convert8ThenDemosaic(benchmark::State& state) {
    // tmp starts empty: the first convertTo allocates it inside the timed loop and later
    // iterations reuse that buffer.
    cv::Mat tmp, out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src12 = bayer12();
    for (auto _ : state) {
        // Dividing by 16 maps 12 bits to 8: 4095 / 16 = 255.94, which rounds to 256 and saturates
        // to 255; 2048 becomes 128.
        src12.convertTo(tmp, CV_8U, 1.0 / 16);
        cv::cvtColor(tmp, out, cv::COLOR_BayerRG2BGR);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer12Bilinear_Ours_To16(benchmark::State& state) {
    // RGB121212Packed holds three 16-bit words per pixel, matching CV_16UC3: 6 bytes per pixel,
    // 14,688 bytes per row.
    cv::Mat out(kH, kW, CV_16UC3, cv::Scalar::all(0));
    const cv::Mat& src12 = bayer12();
    for (auto _ : state) {
        img::demosaic(src12.data, static_cast<int>(src12.step), kW, kH, img::PixelFormat::Mono12,
                      img::BayerParity::RedGreen, out.data, static_cast<int>(out.step),
                      img::PixelFormat::RGB121212Packed);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer12Bilinear_OpenCV_Direct16(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_16UC3, cv::Scalar::all(0));
    const cv::Mat& src12 = bayer12();
    for (auto _ : state) {
        // On a CV_16UC1 source cvtColor keeps 16-bit depth, so this writes 16-bit BGR with no
        // 8-bit step.
        cv::cvtColor(src12, out, cv::COLOR_BayerRG2BGR);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer12EdgeAware_Ours_To8(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src12 = bayer12();
    for (auto _ : state) {
        img::demosaic(src12.data, static_cast<int>(src12.step), kW, kH, img::PixelFormat::Mono12,
                      img::BayerParity::RedGreen, out.data, static_cast<int>(out.step), img::PixelFormat::RGB888Packed,
                      img::DemosaicMode::EdgeAware);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Bayer12EdgeAware_OpenCV_Convert8ThenDemosaic(benchmark::State& state) {
    cv::Mat tmp, out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat& src12 = bayer12();
    for (auto _ : state) {
        src12.convertTo(tmp, CV_8U, 1.0 / 16);
        cv::cvtColor(tmp, out, cv::COLOR_BayerRG2BGR_EA);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Bayer12Bilinear_Ours_To8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer12Bilinear_OpenCV_Convert8ThenDemosaic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer12Bilinear_Ours_To16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer12Bilinear_OpenCV_Direct16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer12EdgeAware_Ours_To8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer12EdgeAware_OpenCV_Convert8ThenDemosaic)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------------------ colour twist

img::ColorMatrix saturationMatrix(double k) {
    // Saturation: mix of luminance and colour, the wizard's typical matrix.
    img::ColorMatrix m;
    // BT.601 luma weights; they sum to 1.
    const double l[3] = {0.299, 0.587, 0.114};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Each row is (1 - k) times the luma weights plus k on the diagonal, so every row sums
            // to 1 and grey stays grey. For k = 1.4 the red row is 1.2804, -0.2348, -0.0456.
            m.m[i][j] = (1 - k) * l[j] + (i == j ? k : 0.0);
        }
        // The fourth column is an offset added after the 3 x 3 product; the OpenCV version scales
        // it by 255, giving 2.55 on 8-bit values.
        m.m[i][3] = 0.01;
    }
    return m;
}

void BM_ColorTwist8_Ours(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const img::ColorMatrix m = saturationMatrix(1.4);
    const cv::Mat& rgb = rgb8();
    for (auto _ : state) {
        img::applyColorTwist(rgb.data, static_cast<int>(rgb.step), out.data, static_cast<int>(out.step), kW, kH,
                             img::PixelFormat::RGB888Packed, m);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_ColorTwist8_OpenCV(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const img::ColorMatrix m = saturationMatrix(1.4);
    // OpenCV works on B, G, R channel order: reorder rows and columns accordingly.
    cv::Matx34f t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Index i maps to 2 - i: 0 and 2 swap and 1 stays, so m[0][1] lands in t(2, 1).
            t(2 - i, 2 - j) = static_cast<float>(m.m[i][j]);
        }
        t(2 - i, 3) = static_cast<float>(m.m[i][3] * 255);
    }
    const cv::Mat& rgb = rgb8();
    for (auto _ : state) {
        // cv::transform multiplies each 3-channel pixel by the 3 x 3 part of t and adds its fourth
        // column, saturating the result to 8 bits.
        cv::transform(rgb, out, t);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_ColorTwist8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorTwist8_OpenCV)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------------------ LUT

std::vector<std::uint8_t> gammaLut() {
    // 256 entries, one per 8-bit input value; makeGammaTable fills 16-bit words, which are
    // converted to bytes element by element on return.
    std::vector<std::uint16_t> t(256);
    img::makeGammaTable(8, 1.8, t.data());
    return std::vector<std::uint8_t>(t.begin(), t.end());
}

void BM_Lut8_Ours(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const auto lut = gammaLut();
    const cv::Mat& rgb = rgb8();
    for (auto _ : state) {
        // The width is 3 * kW = 7344 samples: the table is applied to each of the three channel
        // bytes alike, so a packed RGB row is treated as one long row of bytes.
        img::applyLut8(rgb.data, static_cast<int>(rgb.step), out.data, static_cast<int>(out.step), 3 * kW, kH,
                       lut.data());
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_Lut8_OpenCV(benchmark::State& state) {
    cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
    const auto v = gammaLut();
    // This Mat constructor wraps v's memory without copying, so v must outlive lut, which it does
    // here; const_cast only satisfies the non-const pointer parameter. cv::LUT applies this
    // single-channel table to all three channels.
    cv::Mat lut(1, 256, CV_8UC1, const_cast<std::uint8_t*>(v.data()));
    const cv::Mat& rgb = rgb8();
    for (auto _ : state) {
        cv::LUT(rgb, lut, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Lut8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lut8_OpenCV)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Set before any benchmark runs so every OpenCV call in this file uses one thread, matching
    // the single-threaded code it is compared with.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    // Returns true when arguments are left that the benchmark library did not recognise; the
    // program then exits with 1 instead of running.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

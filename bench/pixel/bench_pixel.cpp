// Display conversion of a 2448 x 2048 image, one thread, side by side with OpenCV's nearest operation and with a
// plain copy of the RGB output. bench/pixel/ratio_table.py turns the JSON output into the table of ratios.
#include "PixelConvert.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace px = tellurix::pixel;

namespace {

// Full 2448 x 2048 frame; the RGB output is 3 * kW = 7344 bytes per row.
constexpr int kW = 2448;
constexpr int kH = 2048;

// One source image of random content, a 3-byte-per-pixel destination and the ImageDesc the
// converter reads; desc.data points into src, so a copy of a Frame would still describe the
// original's bytes.
struct Frame {
    std::vector<std::uint8_t> src;
    std::vector<std::uint8_t> dst;
    px::ImageDesc desc;
    Frame(px::TImageBufferPixelFormat format, int bytesPerPixel, unsigned wordMask = 0xFFFF) {
        src.resize(static_cast<std::size_t>(kW) * kH * bytesPerPixel);
        // Fixed seed: every run and every format starts from the same pseudo-random sequence.
        std::mt19937 rng(42);
        // Two-byte formats other than the YUV 4:2:2 ones hold one little-endian word per pixel,
        // masked to the format's depth; YUV 4:2:2 and every other size get plain random bytes, so
        // the mask is ignored there.
        if (bytesPerPixel == 2 && format != px::ibpfYUV422Packed && format != px::ibpfYUV422_UYVYPacked) {
            for (std::size_t i = 0; i < src.size(); i += 2) {
                // For Mono10 the mask is 0x3FF, so words range from 0 to 1023; the low byte is
                // stored first, then the high byte.
                const unsigned w = rng() & wordMask;
                src[i] = static_cast<std::uint8_t>(w);
                src[i + 1] = static_cast<std::uint8_t>(w >> 8);
            }
        } else {
            for (auto& b : src) {
                b = static_cast<std::uint8_t>(rng());
            }
        }
        // 2448 * 2048 * 3 = 15,040,512 bytes of RGB output.
        dst.resize(static_cast<std::size_t>(kW) * kH * 3);
        desc.data = src.data();
        desc.size = src.size();
        desc.width = kW;
        desc.height = kH;
        desc.format = format;
    }
};

void Ours(benchmark::State& state, px::TImageBufferPixelFormat format, int bytesPerPixel, unsigned mask) {
    Frame f(format, bytesPerPixel, mask);
    // The Arg value: 1 runs ConvertToRGB, any other count runs ConvertToRGBParallel with that many
    // threads.
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const px::ConvertResult r = threads == 1 ? px::ConvertToRGB(f.desc, f.dst.data(), 3 * kW, 0)
                                                 : px::ConvertToRGBParallel(f.desc, f.dst.data(), 3 * kW, 0, threads);
        // A failed conversion ends the loop and marks the benchmark as skipped rather than timing
        // failures.
        if (!r) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(f.dst.data());
        // ClobberMemory makes the compiler treat the destination writes as observed, so the
        // conversion cannot be optimised away.
        benchmark::ClobberMemory();
    }
    // The label names the conversion path that ran, which tells forced scalar and AVX2 runs apart
    // from the default in the output.
    state.SetLabel(px::ConversionPathName());
    // One item per pixel, so items/s is pixels per second and comparable across every benchmark
    // here.
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void OursScalar(benchmark::State& state, px::TImageBufferPixelFormat format, int bytesPerPixel, unsigned mask) {
    // Forced before Ours runs and cleared with nullptr after it, so benchmarks registered later
    // use the default path selection again.
    px::ForceConversionPath("scalar");
    Ours(state, format, bytesPerPixel, mask);
    px::ForceConversionPath(nullptr);
}

void OursAvx2(benchmark::State& state, px::TImageBufferPixelFormat format, int bytesPerPixel, unsigned mask) {
    // When the path cannot be forced nothing was changed, so there is nothing to clear before
    // returning.
    if (!px::ForceConversionPath("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    Ours(state, format, bytesPerPixel, mask);
    px::ForceConversionPath(nullptr);
}

void CvCvtColor(benchmark::State& state, int srcType, int code) {
    // OpenCV is held to one thread inside each of its benchmarks, since this file's main is the
    // default one.
    cv::setNumThreads(1);
    cv::Mat src(kH, kW, srcType), dst(kH, kW, CV_8UC3);
    cv::randu(src, 0, 255);
    for (auto _ : state) {
        cv::cvtColor(src, dst, code);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

// The 16-bit mono path: scale to 8 bits (the shift of the display), then grey to RGB.
void CvMono16(benchmark::State& state, int bits) {
    cv::setNumThreads(1);
    cv::Mat src(kH, kW, CV_16UC1), grey(kH, kW, CV_8UC1), dst(kH, kW, CV_8UC3);
    // Values up to (1 << bits) - 1, for example 4095 for 12 bits.
    cv::randu(src, 0, (1 << bits) - 1);
    // The display shift expressed as a scale: 12 bits gives 1 / 16, 16 bits gives 1 / 256 and 10
    // bits gives 1 / 4.
    const double scale = 1.0 / (1 << (bits - 8));
    for (auto _ : state) {
        src.convertTo(grey, CV_8U, scale);
        cv::cvtColor(grey, dst, cv::COLOR_GRAY2RGB);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void Memcpy3(benchmark::State& state) {
    // Copies exactly as many bytes as one RGB output image holds, as a reference for the cost of
    // moving that output.
    std::vector<std::uint8_t> src(static_cast<std::size_t>(kW) * kH * 3, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

} // namespace

BENCHMARK(Memcpy3)->Unit(benchmark::kMicrosecond);

// Arg(1) and Arg(2) run the conversion on one and two threads; 0xFF is passed but unused, since
// one-byte formats take the random-byte branch.
BENCHMARK_CAPTURE(Ours, Mono8, px::ibpfMono8, 1, 0xFFu)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursScalar, Mono8, px::ibpfMono8, 1, 0xFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvCvtColor, Mono8, CV_8UC1, cv::COLOR_GRAY2RGB)->Unit(benchmark::kMicrosecond);

// Mono10 words are masked to 0x3FF; the other Mono entries below are masked to their own depth.
BENCHMARK_CAPTURE(Ours, Mono10, px::ibpfMono10, 2, 0x3FFu)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvMono16, Mono10, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, Mono12, px::ibpfMono12, 2, 0xFFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvMono16, Mono12, 12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, Mono14, px::ibpfMono14, 2, 0x3FFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvMono16, Mono14, 14)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, Mono16, px::ibpfMono16, 2, 0xFFFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursScalar, Mono16, px::ibpfMono16, 2, 0xFFFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvMono16, Mono16, 16)->Unit(benchmark::kMicrosecond);

// Four- and three-byte formats take the random-byte branch, so a mask of 0 has no effect.
BENCHMARK_CAPTURE(Ours, RGBx888Packed, px::ibpfRGBx888Packed, 4, 0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursScalar, RGBx888Packed, px::ibpfRGBx888Packed, 4, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvCvtColor, RGBx888Packed, CV_8UC4, cv::COLOR_BGRA2RGB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, RGB888Packed, px::ibpfRGB888Packed, 3, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursScalar, RGB888Packed, px::ibpfRGB888Packed, 3, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvCvtColor, RGB888Packed, CV_8UC3, cv::COLOR_BGR2RGB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, BGR888Packed, px::ibpfBGR888Packed, 3, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvCvtColor, BGR888Packed, CV_8UC3, cv::COLOR_BGR2RGB)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Ours, YUV422Packed, px::ibpfYUV422Packed, 2, 0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursScalar, YUV422Packed, px::ibpfYUV422Packed, 2, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
// YUYV byte order is paired with ibpfYUV422Packed here, and UYVY with ibpfYUV422_UYVYPacked below.
BENCHMARK_CAPTURE(CvCvtColor, YUV422Packed, CV_8UC2, cv::COLOR_YUV2RGB_YUYV)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, YUV422_UYVYPacked, px::ibpfYUV422_UYVYPacked, 2, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CvCvtColor, YUV422_UYVYPacked, CV_8UC2, cv::COLOR_YUV2RGB_UYVY)->Unit(benchmark::kMicrosecond);

// The AVX2 path (the compiler's vectorisation of the portable loops), for machines without AVX-512.
BENCHMARK_CAPTURE(OursAvx2, Mono8, px::ibpfMono8, 1, 0xFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursAvx2, Mono12, px::ibpfMono12, 2, 0xFFFu)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursAvx2, RGBx888Packed, px::ibpfRGBx888Packed, 4, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursAvx2, RGB888Packed, px::ibpfRGB888Packed, 3, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursAvx2, YUV422Packed, px::ibpfYUV422Packed, 2, 0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Formats without an OpenCV counterpart, for the record.
BENCHMARK_CAPTURE(Ours, YUV422_10Packed, px::ibpfYUV422_10Packed, 4, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Six bytes per pixel take the random-byte branch, so these 16-bit words are not limited to 12
// bits.
BENCHMARK_CAPTURE(Ours, RGB121212Packed, px::ibpfRGB121212Packed, 6, 0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, YUV444Packed, px::ibpfYUV444Packed, 3, 0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

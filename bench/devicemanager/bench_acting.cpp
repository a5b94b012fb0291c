// What the camera features that act on the images cost per frame: a virtual camera at full resolution producing
// frames as fast as it can (the frame pacing lifted), plain against with its look-up table, automatic exposure and
// gain, or its sequencer running, in one run. "cpu_ms_per_frame" is the process's CPU time per delivered frame;
// "cost_ratio_to_plain" divides it by the plain run's on the same camera (1.0 = no extra cost).
//
// The reference: OpenCV's table lookup (cv::LUT) over a Mono8 frame of the same size, one thread, "cpu_ms_per_frame"
// alike; compare it with the look-up table run's extra CPU time over the plain run.
//
// Run from a Release build; a sanitizer build measures the sanitizer.
#include "BenchCamera.h"

#include <benchmark/benchmark.h>
#ifdef TZDM_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

#include <chrono>
#include <sys/resource.h>
#include <map>
#include <string>

using namespace benchcam;

// The virtual cameras this program measures.
Library& benchcam::library() {
    static Library lib("VD1,VD2");
    return lib;
}

namespace {

// CPU time of the whole process (the library's engine and sensor threads do nearly all the work): robust against other
// load on the machine, unlike the frame rate.
double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

enum class Acting { Plain, Lut, AutoControls, Sequencer, LutAndAutoControls, LutAndSequencer };

// CPU milliseconds per frame of the plain runs, per camera, for the ratios.
std::map<std::string, double>& plainCost() {
    static std::map<std::string, double> rates;
    return rates;
}

bool configure(HDRV drv, Acting acting) {
    if (acting == Acting::Plain) {
        return true;
    }
    const bool lut = acting == Acting::Lut || acting == Acting::LutAndAutoControls || acting == Acting::LutAndSequencer;
    const bool autoControls = acting == Acting::AutoControls || acting == Acting::LutAndAutoControls;
    const bool sequencer = acting == Acting::Sequencer || acting == Acting::LutAndSequencer;
    // An inverting table for every pixel.
    std::string all(4 * 1024, '\0');
    for (int i = 0; i < 1024; ++i) {
        const unsigned v = static_cast<unsigned>(4095 - 4 * i);
        for (int b = 0; b < 4; ++b) {
            all[static_cast<size_t>(4 * i + b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
        }
    }
    bool ok =
        !lut || (OBJ_SetBinary(setting(drv, "LUTValueAll"), all.data(), static_cast<unsigned>(all.size()), 0) == 0 &&
                 OBJ_SetI(setting(drv, "Camera/GenICam/LUTControl/LUTEnable"), 1, 0) == 0);
    if (autoControls) {
        ok = ok && OBJ_SetS(setting(drv, "ExposureAuto"), "Continuous", 0) == 0 &&
             OBJ_SetS(setting(drv, "GainAuto"), "Continuous", 0) == 0;
    }
    if (sequencer) {
        int result = 0;
        ok = ok && OBJ_SetS(setting(drv, "SequencerConfigurationMode"), "On", 0) == 0;
        for (int i = 0; ok && i < 4; ++i) {
            ok = OBJ_SetI64(setting(drv, "SequencerSetSelector"), i, 0) == 0 &&
                 OBJ_SetF(setting(drv, "ExposureTime"), 2000.0 * (i + 1), 0) == 0 &&
                 OBJ_Execute(setting(drv, "SequencerSetSave"), nullptr, nullptr, &result) == 0 && result == 0;
        }
        ok = ok && OBJ_SetS(setting(drv, "SequencerConfigurationMode"), "Off", 0) == 0 &&
             OBJ_SetS(setting(drv, "SequencerMode"), "On", 0) == 0;
    }
    return ok;
}

void runFlatOut(benchmark::State& state, const char* serial, const char* pixelFormat, Acting acting) {
    Camera cam(serial);
    const HDRV drv = cam.drv();
    if (drv < 0) {
        state.SkipWithError("camera not available");
        return;
    }
    if (OBJ_SetS(setting(drv, "Camera/GenICam/ImageFormatControl/PixelFormat"), pixelFormat, 0) != 0 ||
        OBJ_SetF(setting(drv, "ExposureTime"), 5000.0, 0) != 0 ||
        OBJ_SetF(find(drv, "SimulatedFrameRate"), 100000.0, 0) != 0 || !configure(drv, acting)) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    double fps = 0, cpuMs = 0;
    for (auto _ : state) {
        DMR_AcquisitionStart(drv);
        int nr = -1;
        while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
        }
        for (int i = 0; i < 10 && DMR_ImageRequestWaitFor(drv, 2000, 0, &nr) == 0; ++i) {
            DMR_ImageRequestUnlock(drv, nr);
            DMR_ImageRequestSingle(drv, 0, nullptr);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuSeconds();
        int64_t n = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
            if (DMR_ImageRequestWaitFor(drv, 2000, 0, &nr) != 0) {
                state.SkipWithError("no frame");
                break;
            }
            ++n;
            DMR_ImageRequestUnlock(drv, nr);
            DMR_ImageRequestSingle(drv, 0, nullptr);
        }
        fps = static_cast<double>(n) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpuMs = n > 0 ? (processCpuSeconds() - c0) * 1000.0 / static_cast<double>(n) : 0.0;
        stopAndDrain(drv);
    }
    state.counters["fps"] = fps;
    state.counters["cpu_ms_per_frame"] = cpuMs;
    if (acting == Acting::Plain) {
        plainCost()[serial] = cpuMs;
    } else if (plainCost().count(serial) != 0 && plainCost()[serial] > 0) {
        state.counters["cost_ratio_to_plain"] = cpuMs / plainCost()[serial];
    }
}

void BM_FlatOut_Mono8_Plain(benchmark::State& s) {
    runFlatOut(s, "VX100001", "Mono8", Acting::Plain);
}
void BM_FlatOut_Mono8_LutAndAutoControls(benchmark::State& s) {
    runFlatOut(s, "VX100001", "Mono8", Acting::LutAndAutoControls);
}
void BM_FlatOut_Mono8_LutAndSequencer(benchmark::State& s) {
    runFlatOut(s, "VX100001", "Mono8", Acting::LutAndSequencer);
}
void BM_FlatOut_Mono8_Lut(benchmark::State& s) {
    runFlatOut(s, "VX100001", "Mono8", Acting::Lut);
}
void BM_FlatOut_Mono8_AutoControls(benchmark::State& s) {
    runFlatOut(s, "VX100001", "Mono8", Acting::AutoControls);
}
void BM_FlatOut_Mono8_Sequencer(benchmark::State& s) {
    runFlatOut(s, "VX100001", "Mono8", Acting::Sequencer);
}
void BM_FlatOut_Bayer8_Plain(benchmark::State& s) {
    runFlatOut(s, "VX200001", "BayerRG8", Acting::Plain);
}
void BM_FlatOut_Bayer8_LutAndAutoControls(benchmark::State& s) {
    runFlatOut(s, "VX200001", "BayerRG8", Acting::LutAndAutoControls);
}
void BM_FlatOut_Bayer8_LutAndSequencer(benchmark::State& s) {
    runFlatOut(s, "VX200001", "BayerRG8", Acting::LutAndSequencer);
}
#ifdef TZDM_BENCH_OPENCV
void BM_Reference_OpenCvLut_Mono8(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat frame(1216, 1936, CV_8UC1), mapped;
    cv::randu(frame, 0, 256);
    cv::Mat table(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        table.at<unsigned char>(i) = static_cast<unsigned char>(255 - i);
    }
    const double c0 = processCpuSeconds();
    int64_t n = 0;
    for (auto _ : state) {
        cv::LUT(frame, table, mapped);
        benchmark::DoNotOptimize(mapped.data);
        ++n;
    }
    state.counters["cpu_ms_per_frame"] = n > 0 ? (processCpuSeconds() - c0) * 1000.0 / static_cast<double>(n) : 0.0;
}
BENCHMARK(BM_Reference_OpenCvLut_Mono8)->Unit(benchmark::kMillisecond);
#endif

// Plain first: the ratios refer to it.
BENCHMARK(BM_FlatOut_Mono8_Plain)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Mono8_Lut)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Mono8_AutoControls)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Mono8_Sequencer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Mono8_LutAndAutoControls)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Mono8_LutAndSequencer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Bayer8_Plain)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Bayer8_LutAndAutoControls)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatOut_Bayer8_LutAndSequencer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

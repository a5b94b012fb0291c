// The device manager library as the program uses it: one request cycle (queue, finish, wait, unlock) on a small
// image, and the frame rate a virtual camera delivers at full resolution compared with the rate it promises.
//
// Run from a Release build; a sanitizer build measures the sanitizer. The library's storage folders go to a
// temporary folder so that no user setting changes the cameras.
#include "BenchCamera.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace benchcam;

// The virtual cameras this program measures.
Library& benchcam::library() {
    static Library lib("VD1,VD2,VD3,VD4");
    return lib;
}

namespace {

// ---- one request cycle on a 64 x 64 image (the frame pacing lifted) ---------------------------------------------

void BM_RequestCycle_64x64(benchmark::State& state) {
    Camera cam("VK400001",
               dilDeviceSpecific); // grey, device specific: every queued request gets a frame, no start needed
    const HDRV drv = cam.drv();
    if (drv < 0 || OBJ_SetI(setting(drv, "Camera/Aoi/W"), 64, 0) != 0 ||
        OBJ_SetI(setting(drv, "Camera/Aoi/H"), 64, 0) != 0 ||
        OBJ_SetF(find(drv, "SimulatedFrameRate"), 100000.0, 0) != 0) {
        state.SkipWithError("camera not available");
        return;
    }
    for (auto _ : state) {
        int nr = -1;
        if (DMR_ImageRequestSingle(drv, 0, nullptr) != 0 || DMR_ImageRequestWaitFor(drv, 1000, 0, &nr) != 0) {
            state.SkipWithError("request cycle failed");
            break;
        }
        DMR_ImageRequestUnlock(drv, nr);
    }
    state.counters["cycles_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RequestCycle_64x64)->UseRealTime();

// ---- delivered against promised frame rate at full resolution ----------------------------------------------------

/// Runs a continuous acquisition with every request queued for `seconds` and reports the rate the camera promised
/// ("tzResultingFrameRate"), the rate delivered and the frames lost.
void runLive(benchmark::State& state, const char* serial, const char* pixelFormat, bool fastest) {
    Camera cam(serial);
    const HDRV drv = cam.drv();
    if (drv < 0 || OBJ_SetS(setting(drv, "Camera/GenICam/ImageFormatControl/PixelFormat"), pixelFormat, 0) != 0) {
        state.SkipWithError("camera not available");
        return;
    }
    // The sensor data as it is (a colour camera delivers Bayer-converted images otherwise).
    OBJ_SetS(setting(drv, "ImageDestination/PixelFormat"), "Auto", 0);
    if (fastest) {
        OBJ_SetS(setting(drv, "tzDeviceClockFrequency"), "tzClock66MHz", 0);
        OBJ_SetF(setting(drv, "ExposureTime"), 1000.0, 0);
    }
    double promised = 0;
    OBJ_GetF(setting(drv, "tzResultingFrameRate"), &promised, 0);
    HOBJ stats = -1;
    DMR_FindList(drv, nullptr, dmltStatistics, 0, &stats);
    double delivered = 0;
    double reported = 0; // the statistics' "FramesPerSecond" at the end of the run
    int64_t frames = 0;
    for (auto _ : state) {
        if (DMR_AcquisitionStart(drv) != 0) {
            state.SkipWithError("no start");
            return;
        }
        int nr = -1;
        while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
        }
        // Settle, then count for two seconds.
        for (int i = 0; i < 5 && DMR_ImageRequestWaitFor(drv, 1000, 0, &nr) == 0; ++i) {
            DMR_ImageRequestUnlock(drv, nr);
            DMR_ImageRequestSingle(drv, 0, nullptr);
        }
        int lost0 = 0;
        OBJ_GetI(find(stats, "LostImagesCount"), &lost0, 0);
        const auto t0 = std::chrono::steady_clock::now();
        int64_t n = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
            if (DMR_ImageRequestWaitFor(drv, 1000, 0, &nr) != 0) {
                state.SkipWithError("no frame");
                return;
            }
            ++n;
            DMR_ImageRequestUnlock(drv, nr);
            DMR_ImageRequestSingle(drv, 0, nullptr);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int lost1 = 0;
        OBJ_GetI(find(stats, "LostImagesCount"), &lost1, 0);
        OBJ_GetF(find(stats, "FramesPerSecond"), &reported, 0);
        DMR_AcquisitionStop(drv);
        delivered = static_cast<double>(n) / s;
        frames = n;
        state.counters["lost"] = lost1 - lost0;
    }
    state.counters["promised_fps"] = promised;
    state.counters["delivered_fps"] = delivered;
    state.counters["delivered_to_promised"] = promised > 0 ? delivered / promised : 0.0;
    state.counters["statistics_fps"] = reported;
    state.counters["statistics_to_promised"] = promised > 0 ? reported / promised : 0.0;
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_Live_Mono8_FullSensor_Default(benchmark::State& state) {
    runLive(state, "VX100001", "Mono8", false);
}
void BM_Live_Mono8_FullSensor_Fastest(benchmark::State& state) {
    runLive(state, "VX100001", "Mono8", true);
}
void BM_Live_Bayer8_FullSensor_Fastest(benchmark::State& state) {
    runLive(state, "VX200001", "BayerRG8", true);
}
BENCHMARK(BM_Live_Mono8_FullSensor_Default)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Live_Mono8_FullSensor_Fastest)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Live_Bayer8_FullSensor_Fastest)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

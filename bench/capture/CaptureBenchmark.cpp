// The capture thread's own cost per request, measured as processor time of the worker thread, side by side with the
// bare request cycle of the library (queue, wait, unlock on a thread of its own) on the same virtual camera. A stand-in
// window pumps its event queue at the display timer's default rate (50 per second), fetches the announced request and
// hands back the one it showed before, and collects the skipped count when it handles a skipped event; the largest
// number of events waiting in its queue is reported. The worker never touches pixels, so its cost per request does
// not depend on the image size; the full-sensor run shows it beside the library's own work at a camera's frame rate.
#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "CaptureTestSupport.h"

using namespace Ostara::acquire;
using namespace std::chrono_literals;

namespace {

DeviceManager* g_manager = nullptr;

double ThreadCpuSeconds(pthread_t thread) {
    clockid_t clock = 0;
    if (pthread_getcpuclockid(thread, &clock) != 0) {
        return 0.0;
    }
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Geometry {
    const char* serial;
    int width;  // 0: the full sensor
    int height; // 0: the full sensor
    double framesPerSecond;
};

void Configure(VirtualCamera& camera, const Geometry& g) {
    camera.Write("SimulatedFrameRate", std::to_string(g.framesPerSecond));
    if (g.width > 0) {
        camera.MakeFast(g.framesPerSecond);
    }
}

struct RunResult {
    double wallSeconds = 0;
    double workerCpuSeconds = 0;
    size_t requests = 0;
    int maxQueued = 0;
};

/// Live mode of a capture thread with one display for the given time.
RunResult RunCaptureThread(const Geometry& g, std::chrono::seconds duration) {
    VirtualCamera camera(*g_manager, g.serial, 32);
    Configure(camera, g);
    EventSink sink;
    RunResult result;
    {
        CaptureThread thread(camera.fi(), camera.device(), &sink, MAIN_WINDOW_ID, 1);
        thread.SetActive();
        thread.Start();
        const pthread_t worker = static_cast<pthread_t>(thread.GetId());
        thread.SetLiveMode(true, false);
        const double cpuStart = ThreadCpuSeconds(worker);
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + duration;
        int previous = -1;
        size_t readySeen = 0;
        size_t skippedSeen = 0;
        sink.ResetMaxQueued();
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms); // the display update timer
            sink.Pump();
            if (sink.Count(imageReadyEvent) > readySeen) {
                readySeen = sink.Count(imageReadyEvent);
                RequestData data;
                thread.GetImageData(data);
                if (previous != -1 && previous != data.requestNr) {
                    thread.UnlockRequest(previous, false);
                }
                previous = data.requestNr;
            }
            if (sink.Count(imageSkippedEvent) > skippedSeen) { // the window's skipped handler collects the count
                skippedSeen = sink.Count(imageSkippedEvent);
                thread.GetSkippedImageCount();
            }
        }
        result.workerCpuSeconds = ThreadCpuSeconds(worker) - cpuStart;
        result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sink.Pump();
        result.requests = sink.Infos().size();
        result.maxQueued = sink.MaxQueued();
        thread.SetLiveMode(false, false);
        if (previous != -1) {
            thread.UnlockRequest(previous, false);
        }
        sink.PumpUntil([&] { return camera.BusyRequests() == static_cast<int>(thread.GetLockedRequestCount()); }, 5s);
    }
    return result;
}

/// The library's own request cycle on a thread of its own: keep every request queued, wait, hand back.
RunResult RunBareCycle(const Geometry& g, std::chrono::seconds duration) {
    VirtualCamera camera(*g_manager, g.serial, 32);
    Configure(camera, g);
    const HDRV hDrv = camera.device()->hDrv();
    const int control = ImageRequestControl(camera.device(), "Base").getNumber();
    std::atomic<bool> stop{false};
    std::atomic<size_t> requests{0};
    RunResult result;
    std::thread cycle([&] {
        while (DMR_ImageRequestSingle(hDrv, control, nullptr) == 0) {
        }
        DMR_AcquisitionStart(hDrv);
        while (!stop) {
            int nr = -1;
            if (DMR_ImageRequestWaitFor(hDrv, 200, 0, &nr) == 0) {
                DMR_ImageRequestUnlock(hDrv, nr);
                ++requests;
                DMR_ImageRequestSingle(hDrv, control, nullptr);
            }
        }
        DMR_AcquisitionStop(hDrv);
        DMR_ImageRequestReset(hDrv, 0, 0);
        int nr = -1;
        while (DMR_ImageRequestWaitFor(hDrv, 100, 0, &nr) == 0) {
            DMR_ImageRequestUnlock(hDrv, nr);
        }
    });
    const pthread_t worker = cycle.native_handle();
    const double cpuStart = ThreadCpuSeconds(worker);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(duration);
    result.workerCpuSeconds = ThreadCpuSeconds(worker) - cpuStart;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.requests = requests.load();
    stop = true;
    cycle.join();
    return result;
}

void Report(benchmark::State& state, const RunResult& r) {
    const double requests = static_cast<double>(std::max<size_t>(r.requests, 1));
    state.counters["requests_per_s"] = static_cast<double>(r.requests) / r.wallSeconds;
    state.counters["cpu_us_per_request"] = r.workerCpuSeconds / requests * 1e6;
    state.counters["requests_per_cpu_s"] = requests / std::max(r.workerCpuSeconds, 1e-9);
    state.counters["core_pc"] = r.workerCpuSeconds / r.wallSeconds * 100.0;
    state.counters["max_event_queue"] = r.maxQueued;
    state.SetIterationTime(r.wallSeconds);
}

const Geometry kSmall{"VK300001", 64, 64, 100000.0}; // as fast as the virtual sensor goes
const Geometry kLarge{"VX100001", 0, 0, 100.0};      // the largest virtual sensor: 1936 x 1216

void BM_CaptureThread_64x64(benchmark::State& state) {
    for (auto _ : state) {
        Report(state, RunCaptureThread(kSmall, std::chrono::seconds(10)));
    }
}

void BM_BareRequestCycle_64x64(benchmark::State& state) {
    for (auto _ : state) {
        Report(state, RunBareCycle(kSmall, std::chrono::seconds(5)));
    }
}

void BM_CaptureThread_FullSensor_100fps(benchmark::State& state) {
    for (auto _ : state) {
        Report(state, RunCaptureThread(kLarge, std::chrono::seconds(10)));
    }
}

void BM_BareRequestCycle_FullSensor_100fps(benchmark::State& state) {
    for (auto _ : state) {
        Report(state, RunBareCycle(kLarge, std::chrono::seconds(5)));
    }
}

BENCHMARK(BM_CaptureThread_64x64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BareRequestCycle_64x64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CaptureThread_FullSensor_100fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BareRequestCycle_FullSensor_100fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    char userDir[] = "/tmp/tellurix-capture-bench-XXXXXX";
    if (mkdtemp(userDir) == nullptr) {
        return 1;
    }
    setenv("XDG_DATA_HOME", userDir, 1);
    setenv("TZDM_GLOBAL_DIR", userDir, 1);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    {
        DeviceManager manager;
        g_manager = &manager;
        benchmark::RunSpecifiedBenchmarks();
        g_manager = nullptr;
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(userDir);
    return 0;
}

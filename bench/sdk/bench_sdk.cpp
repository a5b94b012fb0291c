// The wrappers side by side with the library calls they make, on the virtual camera VX100001. Each pair does the same
// work; the ratio of their times is the wrapper's cost.
#include "ostara/acquire/Acquire.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Ostara::acquire;

namespace {

/// One open camera for the whole run.
struct Camera {
    // The environment is set before DeviceManager is constructed below; TZDM_VIRTUAL_DEVICES is
    // passed with overwrite 0, so a value already in the environment is kept.
    Camera() {
        setenv("TZDM_VIRTUAL_DEVICES", "VD1", 0);
        // mkdtemp replaces the XXXXXX in place, so dir must be a writable array; on failure the
        // two storage variables keep their current values.
        char dir[] = "/tmp/tellurix_bench_sdk_XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            setenv("XDG_DATA_HOME", dir, 1);
            setenv("TZDM_GLOBAL_DIR", dir, 1);
        }
        manager = std::make_unique<DeviceManager>();
        // nullptr when no device has this serial; the wrapper objects then stay empty and ready()
        // skips every benchmark.
        pDev = manager->getDeviceBySerial("VX100001");
        if (pDev == nullptr) {
            return;
        }
        fi = std::make_unique<FunctionInterface>(pDev);
        control = std::make_unique<ImageRequestControl>(pDev);
        acquisition = std::make_unique<GenICam::AcquisitionControl>(pDev);
        format = std::make_unique<GenICam::ImageFormatControl>(pDev);
        // Raises the frame rate to its maximum when the property exists, for the request loop
        // benchmarks below.
        if (acquisition->AcquisitionFrameRate.isValid()) {
            acquisition->AcquisitionFrameRate.write(acquisition->AcquisitionFrameRate.getMaxValue());
        }
    }
    // Declared first, so destroyed last: members are destroyed in reverse order, so the wrapper
    // objects built from pDev are gone before the manager.
    std::unique_ptr<DeviceManager> manager;
    Device* pDev = nullptr;
    std::unique_ptr<FunctionInterface> fi;
    std::unique_ptr<ImageRequestControl> control;
    std::unique_ptr<GenICam::AcquisitionControl> acquisition;
    std::unique_ptr<GenICam::ImageFormatControl> format;
};

// Constructed on the first call only; every benchmark in the process shares this one open camera
// and its state.
Camera& camera() {
    static Camera c;
    return c;
}

bool ready(benchmark::State& state) {
    if (camera().pDev == nullptr) {
        state.SkipWithError("virtual camera VX100001 not available");
        return false;
    }
    return true;
}

// ---- counter reads -------------------------------------------------------------------------------------------------

void BM_ChangedCounter_C(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    // The handle is taken from the wrapper once, outside the loop, so only the C call is timed.
    const HOBJ h = camera().acquisition->ExposureTime.hObj();
    for (auto _ : state) {
        unsigned int counter = 0;
        OBJ_GetChangedCounter(h, &counter);
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_ChangedCounter_C);

void BM_ChangedCounter_Wrapper(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const PropertyF& exposure = camera().acquisition->ExposureTime;
    for (auto _ : state) {
        benchmark::DoNotOptimize(exposure.changedCounter());
    }
}
BENCHMARK(BM_ChangedCounter_Wrapper);

// ---- value reads ---------------------------------------------------------------------------------------------------

void BM_ReadInt64_C(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const HOBJ h = camera().format->Width.hObj();
    for (auto _ : state) {
        int64_t value = 0;
        OBJ_GetI64(h, &value, 0);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadInt64_C);

void BM_ReadInt64_Wrapper(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const PropertyI64& width = camera().format->Width;
    for (auto _ : state) {
        benchmark::DoNotOptimize(width.read());
    }
}
BENCHMARK(BM_ReadInt64_Wrapper);

void BM_ReadText_C(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const HOBJ h = camera().acquisition->ExposureTime.hObj();
    std::vector<char> buffer(8192);
    for (auto _ : state) {
        size_t size = buffer.size();
        OBJ_GetSFormattedEx(h, buffer.data(), &size, nullptr, 0);
        // Copies up to the first NUL, so the C side also pays for building a std::string, as readS
        // returns one.
        std::string text(buffer.data());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ReadText_C);

void BM_ReadText_Wrapper(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const PropertyF& exposure = camera().acquisition->ExposureTime;
    for (auto _ : state) {
        std::string text = exposure.readS();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ReadText_Wrapper);

// ---- handling of one finished request (locked: no waiting for the camera) ------------------------------------------

/// Queues one request and waits for it; returns its number, locked.
int lockOneRequest(benchmark::State& state) {
    Camera& c = camera();
    // A request is queued before the acquisition starts, and the wait allows 5000 ms; a failed
    // start is not checked and shows up as a failed wait.
    if (c.fi->imageRequestSingle(c.control->getNumber()) != 0) {
        state.SkipWithError("could not queue a request");
        return -1;
    }
    c.fi->acquisitionStart();
    int nr = -1;
    if (c.fi->imageRequestWaitFor(5000, 0, nr) != 0) {
        state.SkipWithError("no frame");
        return -1;
    }
    // The request stays locked, so its result and buffer can be read repeatedly with no waiting
    // until returnRequest unlocks it.
    return nr;
}

void returnRequest(int nr) {
    Camera& c = camera();
    c.fi->imageRequestUnlock(nr);
    // Unlocks before stopping, leaving no locked request and no running acquisition for the next
    // benchmark.
    c.fi->acquisitionStop();
}

void BM_RequestHandling_C(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const int nr = lockOneRequest(state);
    if (nr < 0) {
        return;
    }
    const HDRV hDrv = camera().pDev->hDrv();
    // The handles a C program would look up once, as the wrapper does.
    HOBJ hResult = -1, hFrameNr = -1;
    // Looked up once through the wrapper's request object; the timed loop then uses only the
    // handles.
    HOBJ hRequest = camera().fi->getRequest(nr)->hObj();
    OBJ_GetHandleEx(hRequest, "Result", &hResult, 0, 0);
    OBJ_GetHandleEx(hRequest, "Info/FrameNr", &hFrameNr, 0, 0);
    ImageBuffer* pBuffer = nullptr;
    // One descriptor, allocated before the loop, filled each iteration and released after it.
    DMR_AllocImageRequestBufferDesc(&pBuffer, 1);
    for (auto _ : state) {
        int result = 0;
        int64_t frameNr = 0;
        OBJ_GetI(hResult, &result, 0);
        OBJ_GetI64(hFrameNr, &frameNr, 0);
        DMR_GetImageRequestBuffer(hDrv, nr, pBuffer);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(frameNr);
        benchmark::DoNotOptimize(pBuffer->data);
    }
    DMR_ReleaseImageRequestBufferDesc(&pBuffer);
    returnRequest(nr);
}
BENCHMARK(BM_RequestHandling_C);

void BM_RequestHandling_Wrapper(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const int nr = lockOneRequest(state);
    if (nr < 0) {
        return;
    }
    const FunctionInterface& fi = *camera().fi;
    for (auto _ : state) {
        // getRequest is called on each iteration, so its cost is part of the wrapper's time.
        const Request* pRequest = fi.getRequest(nr);
        const TRequestResult result = pRequest->requestResult.read();
        const int64_type frameNr = pRequest->infoFrameNr.read();
        const ImageBufferDesc desc = pRequest->getImageBufferDesc();
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(frameNr);
        benchmark::DoNotOptimize(desc.getBuffer());
    }
    returnRequest(nr);
}
BENCHMARK(BM_RequestHandling_Wrapper);

// ---- the whole request loop at the camera's highest frame rate -----------------------------------------------------

void BM_RequestLoop_C(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    Camera& c = camera();
    const HDRV hDrv = c.pDev->hDrv();
    const int ctrl = c.control->getNumber();
    // Queues requests until the call fails, so every free request is waiting before the start.
    while (DMR_ImageRequestSingle(hDrv, ctrl, nullptr) == 0) {
    }
    DMR_AcquisitionStart(hDrv);
    // Result handles for at most 256 requests, looked up before timing; the loop indexes this
    // table by request number.
    HOBJ hResults[256];
    for (int i = 0; i < c.fi->requestCount() && i < 256; ++i) {
        OBJ_GetHandleEx(c.fi->getRequest(i)->hObj(), "Result", &hResults[i], 0, 0);
    }
    ImageBuffer* pBuffer = nullptr;
    DMR_AllocImageRequestBufferDesc(&pBuffer, 1);
    for (auto _ : state) {
        int nr = -1;
        if (DMR_ImageRequestWaitFor(hDrv, 5000, 0, &nr) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        int result = 0;
        OBJ_GetI(hResults[nr], &result, 0);
        DMR_GetImageRequestBuffer(hDrv, nr, pBuffer);
        benchmark::DoNotOptimize(pBuffer->data);
        // Unlock, then queue again, so each finished request goes back into the queue.
        DMR_ImageRequestUnlock(hDrv, nr);
        DMR_ImageRequestSingle(hDrv, ctrl, nullptr);
    }
    DMR_ReleaseImageRequestBufferDesc(&pBuffer);
    DMR_AcquisitionStop(hDrv);
    // After the stop, reset the queue and drain whatever still finishes within 200 ms per wait,
    // unlocking it, so the next benchmark starts with no locked requests.
    DMR_ImageRequestReset(hDrv, 0, 0);
    int nr = -1;
    while (DMR_ImageRequestWaitFor(hDrv, 200, 0, &nr) == 0) {
        DMR_ImageRequestUnlock(hDrv, nr);
    }
}
// 300 frames per run; real time is measured because the waiting for frames does not show up as CPU
// time.
BENCHMARK(BM_RequestLoop_C)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RequestLoop_Wrapper(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    Camera& c = camera();
    const FunctionInterface& fi = *c.fi;
    const int ctrl = c.control->getNumber();
    // The same sequence through the wrapper: fill the queue, start, then unlock and requeue each
    // frame.
    while (fi.imageRequestSingle(ctrl) == 0) {
    }
    fi.acquisitionStart();
    for (auto _ : state) {
        int nr = -1;
        if (fi.imageRequestWaitFor(5000, 0, nr) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        const Request* pRequest = fi.getRequest(nr);
        benchmark::DoNotOptimize(pRequest->requestResult.read());
        const ImageBufferDesc desc = pRequest->getImageBufferDesc();
        benchmark::DoNotOptimize(desc.getBuffer());
        fi.imageRequestUnlock(nr);
        fi.imageRequestSingle(ctrl);
    }
    // The same teardown as the C loop, so both leave the camera in the same state.
    fi.acquisitionStop();
    fi.imageRequestReset(0, 0);
    int nr = -1;
    while (fi.imageRequestWaitFor(200, 0, nr) == 0) {
        fi.imageRequestUnlock(nr);
    }
}
BENCHMARK(BM_RequestLoop_Wrapper)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

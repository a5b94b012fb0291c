// The component calls the property grids make on every refresh, at the C interface: a changed counter, a handle
// check, one value as text, and a walk of a whole camera tree reading every component's name, kind, flags and value
// as text (what a grid does when it builds a tree).
//
// Run from a Release build; a sanitizer build measures the sanitizer. The library's storage folders go to a
// temporary folder so that no user setting changes the cameras.
#include "BenchCamera.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace benchcam;

// The virtual cameras this program measures.
Library& benchcam::library() {
    static Library lib("VD1,VD3");
    return lib;
}

namespace {

// The cameras the benchmarks read, opened once for the whole program (the library closes them when it ends): 0 a
// camera in the GenICam layout, 1 one in the device specific layout; -1 for one that could not be opened.
HDRV driver(size_t device) {
    static const std::vector<HDRV> drivers = [] {
        std::vector<HDRV> v;
        for (const char* serial : {"VX100001", "VK300001"}) {
            HDEV dev = -1;
            HDRV drv = -1;
            const bool open =
                library().ok() && DMR_GetDevice(&dev, 1, serial, 0, '*') == 0 && DMR_OpenDevice(dev, &drv) == 0;
            v.push_back(open ? drv : -1);
        }
        return v;
    }();
    return device < drivers.size() ? drivers[device] : -1;
}

// A feature of a camera's capture setting "Base"; -1 when the camera or the feature is missing.
HOBJ feature(size_t device, const char* name) {
    const HDRV drv = driver(device);
    return drv >= 0 ? setting(drv, name) : -1;
}

char* allocText(const char* text, size_t size) {
    char* p = static_cast<char*>(std::malloc(size));
    if (p != nullptr) {
        std::memcpy(p, text, size);
    }
    return p;
}

void BM_GetChangedCounter(benchmark::State& state) {
    const HOBJ h = feature(0, "ExposureTime");
    if (h < 0) {
        state.SkipWithError("camera not available");
        return;
    }
    unsigned c = 0;
    for (auto _ : state) {
        OBJ_GetChangedCounter(h, &c);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_GetChangedCounter);

void BM_CheckHandle(benchmark::State& state) {
    const HOBJ h = feature(0, "ExposureTime");
    if (h < 0) {
        state.SkipWithError("camera not available");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(OBJ_CheckHandle(h, 2));
    }
}
BENCHMARK(BM_CheckHandle);

// One value as text in the library's own format: a double, and an enumeration (its dictionary text).
void readText(benchmark::State& state, const char* name) {
    const HOBJ h = feature(0, name);
    if (h < 0) {
        state.SkipWithError("feature not available");
        return;
    }
    char buf[256];
    for (auto _ : state) {
        size_t size = sizeof buf;
        if (OBJ_GetSFormattedEx(h, buf, &size, nullptr, 0) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buf[0]);
    }
}
void BM_ReadValueAsText_Double(benchmark::State& state) {
    readText(state, "ExposureTime");
}
void BM_ReadValueAsText_Enumeration(benchmark::State& state) {
    readText(state, "AcquisitionMode");
}
BENCHMARK(BM_ReadValueAsText_Double);
BENCHMARK(BM_ReadValueAsText_Enumeration);

constexpr int kToTheLast = 2147483647; // end index of a value range: up to the last value

// Every component below h: name, kind, flags and (properties) every value as text.
size_t walk(HOBJ h, std::vector<char>& buf) {
    size_t n = 1;
    char* name = nullptr;
    OBJ_GetSWithInplaceConstruction(h, strName, &name, &allocText, 0, 0);
    std::free(name);
    int kind = 0;
    unsigned flags = 0;
    OBJ_GetType(h, &kind);
    OBJ_GetFlags(h, &flags);
    benchmark::DoNotOptimize(flags);
    if ((kind & ckProperty) != 0) {
        size_t size = buf.size();
        if (OBJ_GetSArrayFormattedEx(h, buf.data(), &size, nullptr, ", ", 0, kToTheLast, 0) ==
            PH_INPUT_BUFFER_TOO_SMALL) {
            buf.resize(size);
            OBJ_GetSArrayFormattedEx(h, buf.data(), &size, nullptr, ", ", 0, kToTheLast, 0);
        }
        return n;
    }
    if (kind == ckList) {
        HOBJ c = -1;
        OBJ_GetFirstChild(h, &c);
        while (c >= 0) {
            n += walk(c, buf);
            OBJ_GetNextSibling(c, &c);
        }
    }
    return n;
}

void fullWalk(benchmark::State& state, size_t device) {
    const HDRV drv = driver(device);
    if (drv < 0) {
        state.SkipWithError("camera not available");
        return;
    }
    std::vector<char> buf(8192);
    size_t components = 0;
    for (auto _ : state) {
        components = walk(drv, buf);
    }
    state.counters["components"] = static_cast<double>(components);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(components) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_FullWalk_GenICamCamera(benchmark::State& state) {
    fullWalk(state, 0);
}
void BM_FullWalk_DeviceSpecificCamera(benchmark::State& state) {
    fullWalk(state, 1);
}
BENCHMARK(BM_FullWalk_GenICamCamera)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalk_DeviceSpecificCamera)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Costs of the GenICam driver.
//
// - Open: opening a camera, building its tree and reading every feature once (in-process fake camera; GigE Vision
//   fake camera on loopback when a private network namespace is possible).
// - Snapshot: what a window thread pays per refresh: reading a feature's state, every value counter, and the
//   component view of every feature.
// - Write: a write with its limit check and the refresh of what it invalidates.
// - GigE stream: frames per second from the GigE Vision fake camera at 512 x 512 and at its full sensor size, with
//   the number of incomplete frames (counters "fps", "incomplete").
// No reference library offers these operations; the figures stand alone.
#include "tzdm_genicam/component_view.h"
#include "tzdm_genicam/device.h"
#include "tzdm_genicam/discovery.h"
#include "tzdm_genicam/stream.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace tzdm::genicam;

namespace {

// Asks discovery for fake devices only, with USB3 off, and returns the first one found. If none is
// found it returns a default-constructed DeviceInfo.
DeviceInfo fakeInfo() {
    DiscoveryConfig config;
    config.usb3 = false;
    config.fake = true;
    const auto found = discoverDevices(config);
    return found.empty() ? DeviceInfo{} : found[0];
}

// A poll period of zero is the default here. The open status is left unread, so the result may be
// null when the fake camera cannot be opened.
std::unique_ptr<GenICamDevice> openFake(std::chrono::milliseconds poll = std::chrono::milliseconds(0)) {
    OpenOptions options;
    options.pollPeriod = poll;
    Status status = Status::CameraError;
    return GenICamDevice::open(fakeInfo(), options, &status);
}

// Each iteration opens a device and drops it at the end of the loop body, so the time covers both
// construction and teardown. The "features" counter keeps the tree size from the last iteration.
void BM_OpenFakeCamera(benchmark::State& state) {
    const DeviceInfo info = fakeInfo();
    std::size_t features = 0;
    for (auto _ : state) {
        OpenOptions options;
        options.pollPeriod = std::chrono::milliseconds(0);
        Status status = Status::CameraError;
        auto device = GenICamDevice::open(info, options, &status);
        if (!device) {
            state.SkipWithError("cannot open the fake camera");
            return;
        }
        features = device->tree().size();
    }
    state.counters["features"] = static_cast<double>(features);
}
BENCHMARK(BM_OpenFakeCamera)->Unit(benchmark::kMillisecond);

void BM_SnapshotState(benchmark::State& state) {
    auto device = openFake();
    // The result of find is dereferenced directly, so the fake camera's tree must contain a
    // feature named "Width".
    const FeatureIndex width = *device->tree().find("Width");
    for (auto _ : state) {
        benchmark::DoNotOptimize(device->state(width));
    }
}
BENCHMARK(BM_SnapshotState);

void BM_SnapshotReadInt(benchmark::State& state) {
    auto device = openFake();
    const FeatureIndex width = *device->tree().find("Width");
    std::int64_t value = 0;
    for (auto _ : state) {
        // The status that readInt returns is ignored, and the value arrives through the out
        // parameter. DoNotOptimize keeps the read from being dropped.
        device->readInt(width, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_SnapshotReadInt);

void BM_ValueCounters(benchmark::State& state) {
    auto device = openFake();
    for (auto _ : state) {
        benchmark::DoNotOptimize(device->valueCounters());
    }
    state.counters["features"] = static_cast<double>(device->tree().size());
}
BENCHMARK(BM_ValueCounters);

// A full refresh as the component engine would do it on the window thread: every feature's view.
void BM_ComponentViewOfEveryFeature(benchmark::State& state) {
    auto device = openFake();
    const FeatureTree& tree = device->tree();
    for (auto _ : state) {
        // Walks every index from 0 to size − 1. componentView is called with its default lost =
        // false, so writability follows the feature state.
        for (FeatureIndex i = 0; i < tree.size(); ++i) {
            benchmark::DoNotOptimize(componentView(tree[i], device->state(i)));
        }
    }
    state.counters["features"] = static_cast<double>(tree.size());
}
BENCHMARK(BM_ComponentViewOfEveryFeature)->Unit(benchmark::kMicrosecond);

void BM_WriteWidthWithRefresh(benchmark::State& state) {
    auto device = openFake();
    const FeatureIndex width = *device->tree().find("Width");
    std::int64_t value = 256;
    for (auto _ : state) {
        // Alternates between 256 and 320, starting with 320, so each write differs from the value
        // before it.
        value = value == 256 ? 320 : 256;
        if (device->writeInt(width, value) != Status::Ok) {
            state.SkipWithError("write failed");
            return;
        }
    }
    // Counts the features that a Width write refreshes: each entry in its invalidates list, plus
    // Width itself. For example, 3 invalidated features give 4.
    state.counters["refreshed"] = static_cast<double>(device->tree()[width].invalidates.size() + 1);
}
BENCHMARK(BM_WriteWidthWithRefresh)->Unit(benchmark::kMicrosecond);

// --- GigE Vision on loopback -----------------------------------------------------------------------------------------

bool gPrivateNetwork = false;
// A value of −1 means no child process exists. main kills and reaps the child only when this is
// positive.
pid_t gCamera = -1;

// Moves the process into a new network namespace, whose loopback interface starts down. It then
// sets IFF_UP on "lo" by reading its flags and writing them back. It returns false if any step
// fails. If unshare succeeded and a later step failed, the process stays in the new namespace
// anyway.
bool enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // Copying at most IFNAMSIZ − 1 bytes keeps the last byte of the zero-initialised name as the
    // terminator.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return up;
}

#ifdef TZDM_GV_FAKE_CAMERA
// Forks the fake camera, passing "lo" and "GVBENCH", with its stdout redirected into a pipe. The
// parent treats the first output on that pipe as the ready signal. If exec fails, the child exits
// with status 127.
bool startGigECamera() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    gCamera = ::fork();
    if (gCamera == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl(TZDM_GV_FAKE_CAMERA, TZDM_GV_FAKE_CAMERA, "lo", "GVBENCH", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    pollfd wait{fds[0], POLLIN, 0};
    char text[16] = {};
    // Ready requires three things: a successful fork, data arriving within 10000 ms, and a read of
    // more than zero bytes. If the child dies, read returns 0, because the parent has closed its
    // own write end.
    const bool ready = gCamera > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(fds[0], text, sizeof text - 1) > 0;
    ::close(fds[0]);
    return ready;
}

DeviceInfo gigeInfo() {
    DiscoveryConfig config;
    config.usb3 = false;
    // Discovery is aimed only at the loopback address where the forked camera answers.
    config.gigeAddresses = {"127.0.0.1"};
    const auto found = discoverDevices(config);
    return found.empty() ? DeviceInfo{} : found[0];
}

void BM_OpenGigECamera(benchmark::State& state) {
    const DeviceInfo info = gigeInfo();
    std::size_t features = 0;
    for (auto _ : state) {
        OpenOptions options;
        options.pollPeriod = std::chrono::milliseconds(0);
        Status status = Status::CameraError;
        auto device = GenICamDevice::open(info, options, &status);
        if (!device) {
            state.SkipWithError("cannot open the GigE Vision fake camera");
            return;
        }
        features = device->tree().size();
    }
    state.counters["features"] = static_cast<double>(features);
}

// Arguments: image width and height (square), requested frame rate.
void BM_GigEStream(benchmark::State& state) {
    OpenOptions options;
    Status status = Status::CameraError;
    auto device = GenICamDevice::open(gigeInfo(), options, &status);
    if (!device) {
        state.SkipWithError("cannot open the GigE Vision fake camera");
        return;
    }
    const auto side = state.range(0);
    device->writeInt(*device->tree().find("Width"), side);
    device->writeInt(*device->tree().find("Height"), side);
    device->writeFloat(*device->tree().find("AcquisitionFrameRate"), static_cast<double>(state.range(1)));
    auto stream = device->openStream(&status);
    if (!stream) {
        state.SkipWithError("cannot open the stream");
        return;
    }
    const std::size_t size = stream->payloadSize();
    // Sixteen buffers of one payload each are queued, and the cookie k identifies each buffer when
    // a frame returns.
    std::vector<std::vector<std::uint8_t>> blocks(16, std::vector<std::uint8_t>(size));
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        stream->queue(blocks[k].data(), size, k);
    }
    stream->start();
    Frame frame;
    // Warm-up: the first frames include the start.
    for (int k = 0; k < 5; ++k) {
        // A frame that fails during warm-up is simply not requeued, so it drops out of
        // circulation.
        if (stream->pop(std::chrono::seconds(5), frame) == Status::Ok) {
            stream->queue(frame.memory, frame.memorySize, frame.cookie);
        }
    }
    std::uint64_t frames = 0;
    std::uint64_t incomplete = 0;
    // Throughput is timed with steady_clock across the whole loop, separately from the library's
    // own timing.
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (stream->pop(std::chrono::seconds(5), frame) != Status::Ok) {
            state.SkipWithError("no frame");
            break;
        }
        ++frames;
        if (frame.status != FrameStatus::Complete) {
            ++incomplete;
        }
        // Requeuing each popped buffer keeps all sixteen circulating. If it were left out, the
        // stream would run out of buffers after 16 frames.
        stream->queue(frame.memory, frame.memorySize, frame.cookie);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stream->stop();
    // For example, 500 frames in 5.0 seconds give 100 fps.
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["incomplete"] = static_cast<double>(incomplete);
    // For example, 100 frames of a 1,000,000-byte payload in 1 second give 100 MB/s.
    state.counters["MB/s"] = static_cast<double>(frames * size) / seconds / 1e6;
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Before any thread exists (see the loopback tests).
    gPrivateNetwork = enterPrivateNetwork();
#ifdef TZDM_GV_FAKE_CAMERA
    // The GigE Vision benchmarks are registered only when both the namespace and the camera
    // process came up. Otherwise only the statically registered benchmarks run.
    if (gPrivateNetwork && startGigECamera()) {
        benchmark::RegisterBenchmark("BM_OpenGigECamera", BM_OpenGigECamera)->Unit(benchmark::kMillisecond);
        for (const auto& args : std::vector<std::vector<std::int64_t>>{
                 {512, 100}, {512, 400}, {512, 1000}, {2048, 25}, {2048, 50}, {2048, 100}}) {
            benchmark::RegisterBenchmark("BM_GigEStream", BM_GigEStream)
                ->Args(args)
                ->Iterations(args[0] == 512 ? 500 : 100)
                ->Unit(benchmark::kMillisecond);
        }
    }
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Kills and reaps the camera child once all benchmarks have finished.
    if (gCamera > 0) {
        ::kill(gCamera, SIGKILL);
        ::waitpid(gCamera, nullptr, 0);
    }
    return 0;
}

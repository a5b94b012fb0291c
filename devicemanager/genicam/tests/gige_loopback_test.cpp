// GigE Vision on loopback: discovery, a camera at a known address, streaming, and a camera killed mid-stream.
//
// The process moves into a network namespace of its own with only "lo" up before anything else runs, so that
// discovery broadcasts reach nothing but the fake camera started here. Without the rights for that (not root, no
// unshare) every test is skipped with a message.
#include "tzdm_genicam/device.h"
#include "tzdm_genicam/discovery.h"
#include "tzdm_genicam/stream.h"

#include <arv.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "private_network.h"

using namespace tzdm::genicam;

namespace {

// Set in main from enterPrivateNetwork's result before any test runs. SetUp skips every test while
// it is non-empty, so the non-empty starting text also makes tests skip if it is never set.
std::string gNamespaceProblem = "not tried"; // empty: the process is in its own network namespace

using tzdm::genicam::testsupport::enterPrivateNetwork;

// The fake camera process; stopped by its pid.
class CameraProcess {
public:
    // Forks and execs the fake camera binary on "lo" with the given serial, then reads the child's
    // stdout through a pipe. Returns true only once "ready" arrives within 10 s. If exec fails,
    // the child exits with 127, the pipe hits end of file, the read returns 0, and start reports
    // failure.
    bool start(const char* serial) {
        int pipeFds[2];
        // O_CLOEXEC closes both pipe ends in the exec'd camera. The dup2'd stdout copy carries no
        // close-on-exec flag, so it is the only write end the camera keeps.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            return false;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execl(TZDM_GV_FAKE_CAMERA, TZDM_GV_FAKE_CAMERA, "lo", serial, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // fork failed: the write end is already closed above, so only the read end remains to
        // release.
        if (pid_ < 0) {
            ::close(pipeFds[0]);
            return false;
        }
        // Wait for "ready" (the camera listens), at most 10 s.
        pollfd wait{pipeFds[0], POLLIN, 0};
        // Zeroed, and the read takes at most 15 bytes, so the text stays NUL-terminated for
        // strstr.
        char text[16] = {};
        const bool ready =
            ::poll(&wait, 1, 10000) == 1 && ::read(pipeFds[0], text, sizeof text - 1) > 0 && std::strstr(text, "ready");
        ::close(pipeFds[0]);
        if (!ready) {
            // A child that started but never reported ready would otherwise keep running after
            // start returns false.
            kill();
        }
        return ready;
    }

    // Sends SIGKILL, then reaps the child with waitpid. Resetting pid_ to -1 makes later calls,
    // such as the destructor after an explicit kill, do nothing. The pid_ > 0 guard keeps -1 from
    // ever reaching ::kill.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    ~CameraProcess() { kill(); }

private:
    pid_t pid_ = -1;
};

// USB3 off and GigE on, so discovery can only see the fake camera inside the private namespace.
DiscoveryConfig gigeOnly() {
    DiscoveryConfig config;
    config.usb3 = false;
    config.gige = true;
    return config;
}

class GigELoopback : public ::testing::Test {
protected:
    // Each test gets a freshly started camera with serial "GV01", killed again by CameraProcess's
    // destructor when the fixture ends.
    void SetUp() override {
        if (!gNamespaceProblem.empty()) {
            GTEST_SKIP() << "GigE Vision loopback tests need a private network namespace (root and unshare): "
                         << gNamespaceProblem;
        }
        ASSERT_TRUE(camera.start("GV01")) << "the fake camera did not start";
    }

    // Discovers GigE devices, expects exactly the fake camera, and opens it with a 200 ms poll
    // period. Returns null if nothing was found, or whatever open returned otherwise.
    std::unique_ptr<GenICamDevice> openFound() {
        const std::vector<DeviceInfo> found = discoverDevices(gigeOnly());
        EXPECT_EQ(found.size(), 1u);
        if (found.empty()) {
            return nullptr;
        }
        // Starts as a failure, so the expectation passes only if open actually reports Ok.
        Status status = Status::CameraError;
        std::string failure;
        OpenOptions options;
        options.pollPeriod = std::chrono::milliseconds(200);
        auto device = GenICamDevice::open(found[0], options, &status, &failure);
        EXPECT_EQ(status, Status::Ok) << failure;
        return device;
    }

    CameraProcess camera;
};

} // namespace

// With GigE left at its DiscoveryConfig default and USB3 off, discovery must find nothing. Turning
// GigE on must then find the camera on 127.0.0.1.
TEST_F(GigELoopback, DiscoveryOnlyWhenEnabled) {
    DiscoveryConfig off;
    off.usb3 = false;
    EXPECT_TRUE(discoverDevices(off).empty()) << "no GigE Vision search unless asked for";

    const std::vector<DeviceInfo> found = discoverDevices(gigeOnly());
    ASSERT_EQ(found.size(), 1u);
    const DeviceInfo& info = found[0];
    EXPECT_EQ(info.type, DeviceType::GEV);
    EXPECT_EQ(info.protocol, "GigEVision");
    EXPECT_EQ(info.ipAddress, "127.0.0.1");
    EXPECT_EQ(info.serial, "GV01");
    EXPECT_EQ(info.product, "Fake");
    EXPECT_EQ(info.vendor, "Aravis");
}

TEST_F(GigELoopback, KnownAddressWithoutBroadcast) {
    DiscoveryConfig config;
    config.usb3 = false;
    config.gigeAddresses = {"127.0.0.1"};
    // Snapshot of Aravis' own GigE interface device count. If it is unchanged after
    // discoverDevices, the listed address was contacted directly rather than through a broadcast
    // discovery.
    const unsigned listedBefore = arv_interface_get_n_devices(arv_gv_interface_get_instance());
    const std::vector<DeviceInfo> found = discoverDevices(config);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serial, "GV01");
    EXPECT_EQ(found[0].transportId, "127.0.0.1");
    // Aravis' own GigE Vision device list was not updated: no discovery ran.
    EXPECT_EQ(arv_interface_get_n_devices(arv_gv_interface_get_instance()), listedBefore);

    Status status = Status::CameraError;
    std::string failure;
    auto device = GenICamDevice::open(found[0], OpenOptions{}, &status, &failure);
    ASSERT_EQ(status, Status::Ok) << failure;
    EXPECT_TRUE(device->tree().find("Width"));
    EXPECT_EQ(device->info().ipAddress, "127.0.0.1");

    // While we hold it, a second search answers from what it knows instead of contacting the camera again.
    const std::vector<DeviceInfo> again = discoverDevices(config);
    // The second search runs while the device is open and must yield the same identity.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].identityKey(), found[0].identityKey());
}

// The camera runs at 100 fps into 8 queued blocks. Each popped frame is checked and its block
// requeued under the same cookie, so the 8 blocks carry all 100 frames. The measured rate is
// recorded as a test property.
TEST_F(GigELoopback, StreamsCompleteFramesAtHundredPerSecond) {
    auto device = openFound();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->writeFloat(*device->tree().find("AcquisitionFrameRate"), 100.0), Status::Ok);
    Status status = Status::CameraError;
    auto stream = device->openStream(&status);
    ASSERT_EQ(status, Status::Ok);
    const std::size_t size = stream->payloadSize();
    // 512 × 512 Mono8 is one byte per pixel: 262144 bytes.
    ASSERT_EQ(size, 512u * 512u);
    std::vector<std::vector<std::uint8_t>> blocks(8, std::vector<std::uint8_t>(size));
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        ASSERT_EQ(stream->queue(blocks[k].data(), size, k), Status::Ok);
    }
    ASSERT_EQ(stream->start(), Status::Ok);
    const auto begin = std::chrono::steady_clock::now();
    for (int n = 0; n < 100; ++n) {
        Frame frame;
        ASSERT_EQ(stream->pop(std::chrono::seconds(3), frame), Status::Ok) << "frame " << n;
        EXPECT_EQ(frame.status, FrameStatus::Complete) << "frame " << n;
        EXPECT_EQ(frame.width, 512);
        EXPECT_EQ(frame.format.pixelFormat, 1);
        const auto* pixels = static_cast<const std::uint8_t*>(frame.imageData);
        // Samples one pixel of the camera's ramp (x + y + frameId) mod 255. At x = 5, y = 3 the
        // index is 3·512 + 5 = 1541 and the expected value is (8 + frameId) % 255; frame id 250,
        // for example, gives 3.
        EXPECT_EQ(pixels[3 * 512 + 5], static_cast<std::uint8_t>((5 + 3 + frame.frameId) % 255));
        ASSERT_EQ(stream->queue(frame.memory, frame.memorySize, frame.cookie), Status::Ok);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(stream->stop(), Status::Ok);
    EXPECT_EQ(stream->statistics().incomplete, 0u);
    RecordProperty("frames_per_second", std::to_string(100.0 / seconds));
}

TEST_F(GigELoopback, KilledCameraEndsTheStreamAndComesBack) {
    auto device = openFound();
    ASSERT_TRUE(device);
    // Atomic so it can be read here whichever thread the listener runs on.
    std::atomic<bool> lostReported{false};
    device->setLostListener([&] { lostReported = true; });
    Status status = Status::CameraError;
    auto stream = device->openStream(&status);
    ASSERT_EQ(status, Status::Ok);
    std::vector<std::vector<std::uint8_t>> blocks(4, std::vector<std::uint8_t>(stream->payloadSize()));
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        ASSERT_EQ(stream->queue(blocks[k].data(), blocks[k].size(), k), Status::Ok);
    }
    ASSERT_EQ(stream->start(), Status::Ok);
    Frame frame;
    ASSERT_EQ(stream->pop(std::chrono::seconds(3), frame), Status::Ok);
    ASSERT_EQ(stream->queue(frame.memory, frame.memorySize, frame.cookie), Status::Ok);

    // After the kill, pop waits in 500 ms slices for up to 15 s. Frames that arrived before the
    // loss are requeued, a Timeout keeps waiting, and only DeviceLost ends the loop early.
    camera.kill();
    const auto killed = std::chrono::steady_clock::now();
    Status popped = Status::Ok;
    while (std::chrono::steady_clock::now() - killed < std::chrono::seconds(15)) {
        popped = stream->pop(std::chrono::milliseconds(500), frame);
        if (popped == Status::DeviceLost) {
            break;
        }
        if (popped == Status::Ok) {
            stream->queue(frame.memory, frame.memorySize, frame.cookie);
        }
    }
    const auto took = std::chrono::steady_clock::now() - killed;
    EXPECT_EQ(popped, Status::DeviceLost);
    // The 10 s limit is tighter than the 15 s loop, so a slow detection shows as a failed
    // expectation rather than an endless wait.
    EXPECT_LT(took, std::chrono::seconds(10)) << "the stream must end within 10 s";
    RecordProperty("seconds_until_lost", std::to_string(std::chrono::duration<double>(took).count()));
    EXPECT_TRUE(device->lost());
    // If the listener has not fired yet, it gets one more second before the expectation fails.
    EXPECT_TRUE(lostReported.load() || [&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return lostReported.load();
    }());
    // A dead camera does not block: answers come at once.
    const auto start = std::chrono::steady_clock::now();
    // On a lost device a write must return DeviceLost without waiting on the network, at most 200
    // ms.
    EXPECT_EQ(device->writeInt(*device->tree().find("Width"), 256), Status::DeviceLost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    // The registry sees it gone, and present again once it is back; then it opens again.
    DeviceRegistry registry;
    // Seeds the registry with this camera, so entry 0 is the one whose presence is tracked below.
    registry.update({device->info()});
    const auto closing = std::chrono::steady_clock::now();
    // The stream goes before its device; together they must close within 1 s even though the
    // camera is gone.
    stream.reset();
    device.reset();
    const auto closeTime = std::chrono::steady_clock::now() - closing;
    EXPECT_LT(closeTime, std::chrono::seconds(1)) << "closing a lost camera must not wait for it";
    RecordProperty("seconds_to_close", std::to_string(std::chrono::duration<double>(closeTime).count()));
    // The camera is dead, so discovery finds nothing and entry 0 is reported as changed and no
    // longer present.
    EXPECT_EQ(registry.update(discoverDevices(gigeOnly())).stateChanged, (std::vector<std::size_t>{0}));
    EXPECT_FALSE(registry.entry(0).present);

    // The same serial comes back, so the registry matches it to entry 0 and marks it present
    // again.
    ASSERT_TRUE(camera.start("GV01"));
    const std::vector<DeviceInfo> back = discoverDevices(gigeOnly());
    EXPECT_EQ(registry.update(back).stateChanged, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(registry.entry(0).present);
    ASSERT_EQ(back.size(), 1u);
    // The old connection is released in the background; until then the camera answers Busy, then it opens.
    std::unique_ptr<GenICamDevice> again;
    // Starts as Busy so the loop runs at least once. Open is retried every 200 ms, for up to 20 s,
    // only while it fails with Busy; any other failure ends the loop and its status name is
    // printed.
    Status status2 = Status::Busy;
    const auto reopening = std::chrono::steady_clock::now();
    while (!again && status2 == Status::Busy &&
           std::chrono::steady_clock::now() - reopening < std::chrono::seconds(20)) {
        again = GenICamDevice::open(back[0], OpenOptions{}, &status2);
        if (!again) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ASSERT_TRUE(again) << statusName(status2);
    // One second of grace, so a reconnection that is about to drop would already show as lost.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(again->lost());
}

// enterPrivateNetwork must run before InitGoogleTest or any other code could start threads.
int main(int argc, char** argv) {
    // Before any thread exists: a namespace change applies to the calling thread and what it starts later.
    gNamespaceProblem = enterPrivateNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

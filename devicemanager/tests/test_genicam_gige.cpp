// A GigE Vision camera through the library's C interface, on loopback: discovery only when enabled, live mode ended
// cleanly by a camera that dies, and the camera back after it returns.
//
// The process moves into a network namespace of its own with only "lo" up before anything else runs, so discovery
// broadcasts reach nothing but the fake camera started here. Without the rights for that every test is skipped.
#include "Fixture.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include "../genicam/tests/private_network.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string gNamespaceProblem = "not tried"; // empty: the process is in its own network namespace

using tzdm::genicam::testsupport::enterPrivateNetwork;

// The fake camera in a process of its own, stopped by its pid.
class CameraProcess {
public:
    bool start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::execl(TZDM_GV_FAKE_CAMERA, TZDM_GV_FAKE_CAMERA, "lo", "GV01", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        pollfd wait{fds[0], POLLIN, 0};
        char text[16] = {};
        const bool ready =
            ::poll(&wait, 1, 10000) == 1 && ::read(fds[0], text, sizeof text - 1) > 0 && std::strstr(text, "ready");
        ::close(fds[0]);
        if (!ready) {
            kill();
        }
        return ready;
    }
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

class GigECamera : public LibraryFixture {
protected:
    void SetUp() override {
        if (!gNamespaceProblem.empty()) {
            GTEST_SKIP() << "GigE Vision loopback tests need a private network namespace (root and unshare): "
                         << gNamespaceProblem;
        }
        unsetenv("TZDM_ARAVIS_FAKE");
        unsetenv("TZDM_GIGE_ADDRESSES");
        if (enableDiscovery()) {
            setenv("TZDM_GIGE_DISCOVERY", "1", 1);
        } else {
            unsetenv("TZDM_GIGE_DISCOVERY");
        }
        ASSERT_TRUE(camera.start()) << "the fake camera did not start";
        LibraryFixture::SetUp();
    }
    void TearDown() override {
        if (gNamespaceProblem.empty()) {
            LibraryFixture::TearDown();
        }
        unsetenv("TZDM_GIGE_DISCOVERY");
    }
    const char* devices() const override { return "none"; }
    virtual bool enableDiscovery() const { return true; }

    static int64_t i64(HOBJ h) {
        int64_t v = 0;
        EXPECT_EQ(OBJ_GetI64(h, &v, 0), 0);
        return v;
    }
    static int64_t requestValue(HDRV drv, int nr, const char* path) {
        HOBJ list = -1;
        EXPECT_EQ(DMR_FindList(drv, nullptr, dmltRequest, 0, &list), 0);
        HOBJ h = -1;
        EXPECT_EQ(OBJ_GetHandleEx(list, ("Entry " + std::to_string(nr) + "/" + path).c_str(), &h, 0, 0), 0);
        return i64(h);
    }
    static int requestControl(HDRV drv) {
        HOBJ rc = -1;
        EXPECT_EQ(DMR_FindList(drv, "Base", dmltRequestCtrl, 0, &rc), 0);
        return rc & 0xFFFF;
    }
    int64_t state() { return i64(find(device("GV01"), "State")); }

    CameraProcess camera;
};

class GigECameraDiscoveryOff : public GigECamera {
protected:
    bool enableDiscovery() const override { return false; }
};

} // namespace

TEST_F(GigECameraDiscoveryOff, IsFoundOnlyOnceTheDriverSwitchIsOn) {
    unsigned count = 0;
    ASSERT_EQ(DMR_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 0u) << "no broadcast unless enabled";
    HOBJ drivers = -1;
    ASSERT_EQ(OBJ_GetHandleEx(0, "Drivers", &drivers, 0, 0), 0);
    ASSERT_EQ(OBJ_SetI(find(drivers, "tzGenTLConsumer/GigEVisionDiscovery"), 1, 0), 0);
    ASSERT_EQ(DMR_UpdateDeviceList(0, 0), 0);
    ASSERT_EQ(DMR_GetDeviceCount(&count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(state(), dsPresent);
    // The switch survives the rebuilt driver list.
    EXPECT_EQ(i64(find(drivers, "tzGenTLConsumer/GigEVisionDiscovery")), 1);
}

TEST_F(GigECamera, DyingCameraEndsLiveModeAndComesBack) {
    HDRV drv = open("GV01");
    ASSERT_GE(drv, 0);
    HOBJ base = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
    EXPECT_EQ(text(find(base, "Camera/GenTL/Device/DeviceType")), "GEV");
    EXPECT_EQ(i64(find(base, "Camera/GenTL/Device/GevDeviceIPAddress")), 0x7F000001);
    const int rc = requestControl(drv);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, rc, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    for (int n = 0; n < 10; ++n) {
        int nr = -1;
        ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 3000, 0, &nr), 0);
        EXPECT_EQ(requestValue(drv, nr, "Result"), rrOK);
        ASSERT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
        ASSERT_EQ(DMR_ImageRequestSingle(drv, rc, nullptr), 0);
    }

    camera.kill();
    const auto killed = Clock::now();
    int64_t result = rrOK;
    // Loss detection runs on the transport's own timers; a loaded machine stretches it, so allow ample time here (the
    // printed figure is what matters for speed).
    while (Clock::now() - killed < std::chrono::seconds(40) && result != rrDeviceLost) {
        int nr = -1;
        if (DMR_ImageRequestWaitFor(drv, 500, 0, &nr) == 0) {
            result = requestValue(drv, nr, "Result");
            DMR_ImageRequestUnlock(drv, nr);
            if (result != rrDeviceLost) {
                DMR_ImageRequestSingle(drv, rc, nullptr); // as a capture loop does with any other result
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    std::printf("[ timing ] live mode ended %.2f s after the camera died\n", seconds);
    EXPECT_EQ(result, rrDeviceLost);
    EXPECT_EQ(state(), dsUnreachable);
    // A dead camera answers at once: from the snapshot for reads, with an error for writes.
    const auto t0 = Clock::now();
    HOBJ width = find(find(base, "Camera/GenICam"), "Width");
    EXPECT_GT(i64(width), 0);
    EXPECT_NE(OBJ_SetI64(width, 256, 0), 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(300));
    const auto closing = Clock::now();
    EXPECT_EQ(DMR_CloseDevice(drv, device("GV01")), 0);
    // The transport's own timeout for a dead camera is far longer than this.
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(5)) << "closing a dead camera must not wait for it";

    // Back again: present after the next search, and it opens (the old connection may still be being released).
    ASSERT_TRUE(camera.start());
    ASSERT_EQ(DMR_UpdateDeviceList(0, 0), 0);
    unsigned count = 0;
    ASSERT_EQ(DMR_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1u) << "the same device, not a new one";
    EXPECT_EQ(state(), dsPresent);
    drv = -1;
    int openResult = DMR_DEV_IN_USE;
    const auto reopening = Clock::now();
    while (openResult == DMR_DEV_IN_USE && Clock::now() - reopening < std::chrono::seconds(20)) {
        openResult = DMR_OpenDevice(device("GV01"), &drv);
        if (openResult != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ASSERT_EQ(openResult, 0);
    EXPECT_EQ(DMR_CloseDevice(drv, device("GV01")), 0);
}

int main(int argc, char** argv) {
    // Before any thread exists: a namespace change applies to the calling thread and what it starts later.
    gNamespaceProblem = enterPrivateNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

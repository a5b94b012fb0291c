/*
 * Helpers for the device tests. They find Aravis' fake camera through discovery, open it with a
 * chosen poll period and reach the simulated camera behind the driver. They also look features up
 * by name and wait on a condition until a deadline. Lookups and opens record a gtest failure and
 * return a fallback rather than aborting the test.
 */
#include "fake_camera.h"

#include <gtest/gtest.h>

#include <thread>

namespace tzdm::genicam::testing {

DeviceInfo fakeCameraInfo() {
    DiscoveryConfig config;
    config.usb3 = false;
    config.fake = true;
    const std::vector<DeviceInfo> found = discoverDevices(config);
    EXPECT_EQ(found.size(), 1u);
    // An empty DeviceInfo is returned when nothing is found; the EXPECT above has already failed
    // the test.
    return found.empty() ? DeviceInfo{} : found[0];
}

std::unique_ptr<GenICamDevice> openFakeCamera(std::chrono::milliseconds pollPeriod) {
    OpenOptions options;
    options.pollPeriod = pollPeriod;
    // A high limit keeps read throttling from holding the tests back.
    options.maxReadsPerSecond = 100000;
    // Starts as CameraError so that an open which never sets the status still fails the check.
    Status status = Status::CameraError;
    std::string failure;
    auto device = GenICamDevice::open(fakeCameraInfo(), options, &status, &failure);
    EXPECT_EQ(status, Status::Ok) << failure;
    EXPECT_TRUE(device);
    return device;
}

ArvFakeCamera* simulatedCamera(GenICamDevice& device) {
    auto* native = static_cast<ArvDevice*>(device.nativeHandle());
    return ARV_IS_FAKE_DEVICE(native) ? arv_fake_device_get_fake_camera(ARV_FAKE_DEVICE(native)) : nullptr;
}

FeatureIndex featureIndex(const GenICamDevice& device, const char* name) {
    auto index = device.tree().find(name);
    EXPECT_TRUE(index) << name;
    // Falling back to Root keeps the caller running after the recorded failure.
    return index.value_or(FeatureTree::kRoot);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // One last check after the deadline.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tzdm::genicam::testing

// Opening Aravis' in-process fake camera for the tests.
#pragma once

#include "tzdm_genicam/device.h"

#include <arv.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tzdm::genicam::testing {

/// The fake camera's description as discovery reports it.
DeviceInfo fakeCameraInfo();

/// Opens the fake camera (fails the test when that is impossible). A short poll period keeps the tests fast.
std::unique_ptr<GenICamDevice> openFakeCamera(std::chrono::milliseconds pollPeriod = std::chrono::milliseconds(20));

/// The simulated camera behind an open fake device: its registers can be changed "by the camera itself".
ArvFakeCamera* simulatedCamera(GenICamDevice& device);

/// Index of a feature that must exist.
FeatureIndex featureIndex(const GenICamDevice& device, const char* name);

/// Waits until `done` holds or `limit` passes; returns `done()`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace tzdm::genicam::testing

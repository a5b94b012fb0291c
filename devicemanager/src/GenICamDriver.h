// Real GenICam cameras as devices of the library: discovery, opening, the driver tree of an open camera, its request
// pump and its settings. The cameras are listed under the driver "tzGenTLConsumer" and use the GenICam interface
// layout; everything else (requests, statistics, image buffers) is shared with the virtual devices.
#pragma once

#include "Driver.h"

#include <mutex>

namespace tzdm {

// Searches the camera transports and merges the result into the device list: new cameras are appended, known ones
// turn present or unreachable. `tl` holds treeMutex; it is released while the transports are searched.
void updateCameraDevices(std::unique_lock<std::mutex>& tl);

// Fills the "tzGenTLConsumer" entry of the "Drivers" list (treeMutex held): the transport library, its version and
// the switch for GigE Vision discovery.
void describeCameraDriver(List* driver);

// Opens the camera of the device `hDev` and stores it in the device record's `camera`. `tl` holds treeMutex; it is
// released while the camera is contacted. `d` is looked up again afterwards (null when the device list went away).
// Returns 0 or an error code.
int openCamera(std::unique_lock<std::mutex>& tl, HDEV hDev, DeviceRecord*& d);

// Releases the camera transports and forgets every camera (DMR_Close, after every device was closed; no lock held).
void shutdownCameras();

} // namespace tzdm

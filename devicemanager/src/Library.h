// Devices, drivers and the manager state of the library.
#pragma once

#include "Engine.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

namespace tzdm {

Component* findComponent(List* base, const std::string& name, int mode, int maxDepth);

// Static description of a virtual device.
struct DeviceModel {
    std::string key;    // "VD1", "VD1b", "VD2", "VD3", "VD4"
    std::string serial; // no blanks
    std::string product;
    std::string family;
    std::string manufacturer = "ORVANE OPTICS";
    int firmwareVersion = 0;
    int deviceId = 0;
    bool colour = false;
    std::vector<int> layouts; // TDeviceInterfaceLayout values offered
    std::string deviceType;   // "U3V" or "GEV" (GenICam layout)
    int sensorWidth = 1280;
    int sensorHeight = 960;
    int bayerParity = -1;     // sensor mosaic of colour cameras (TBayerMosaicParity)
    bool secondNames = false; // GenICam tree with the second feature names (VD4)
    bool lens = true, sequencer = true, fileAccess = true;
    int cameraIndex = -1; // a real GenICam camera: its index in the camera registry (GenICamDriver.cpp)
};

// Geometry of an image in one pixel format (line pitch of channel 0, channel records).
struct ChannelGeom {
    int offset;
    int linePitch;
    int pixelPitch;
    const char* desc;
};
struct ImageGeometry {
    int format = 0;
    int width = 0, height = 0;
    int bytesPerPixel = 0;
    int linePitch = 0;
    int size = 0;
    int channelCount = 0;
    ChannelGeom channels[3] = {};
    int bitsPerChannel = 8;
};
bool computeGeometry(int format, int width, int height, ImageGeometry& g);
const char* pixelFormatName(int format);

class Driver;
class CameraBackend;

// One device of the manager list. Members guarded by Engine::treeMutex unless noted.
struct DeviceRecord {
    DeviceModel model;
    List* deviceList = nullptr;        // handle = HDEV
    List* driverFeatureList = nullptr; // DMR_GetDeviceInfoEx type 2
    Property* state = nullptr;
    Property* interfaceLayout = nullptr;
    Property* userControlledIP = nullptr;
    Property* loadSettings = nullptr;
    Property* autoLoadOrder = nullptr;
    Property* desiredAccess = nullptr;
    Property* grantedAccess = nullptr;
    Property* defaultRequestCount = nullptr;
    Property* simState = nullptr; // simulation: device state while closed
    Property* simFailNextOpen = nullptr;
    std::unique_ptr<Driver> driver;        // while open
    std::shared_ptr<CameraBackend> camera; // a real camera: from its open until its close
    int lockFd = -1;                       // per-user lock file while open
};

class Library {
public:
    static Library& get();
    bool initialized = false;                           // treeMutex
    List* devicesList = nullptr;                        // the manager list
    List* driversList = nullptr;                        // "Drivers"
    List* featureLists = nullptr;                       // parent of the device driver feature lists
    List* openDevices = nullptr;                        // parent of the driver lists
    std::vector<std::unique_ptr<DeviceRecord>> devices; // treeMutex; index = device index
    std::vector<std::string> enabledKeys;
    // A close frees a driver only when no call still uses it: neither a user of that driver (Driver::users) nor any
    // call that released treeMutex in the middle of its work (a camera access). Used with treeMutex.
    int unlockedCalls = 0; // treeMutex
    std::condition_variable usersCv;

    DeviceRecord* deviceByHandle(HDEV h);
    DeviceRecord* deviceByDriver(HDRV h); // null for a driver that is being closed
    void addDevice(const DeviceModel& m);
    void updateDriversList();
    std::string userDir() const;
    std::string globalDir() const;
};

// Builds the whole driver tree of an open device (treeMutex held); defined per layout.
std::unique_ptr<Driver> createDriver(DeviceRecord& dev);
// A device opened with read access: nothing below the camera lists of its capture settings can be written
// (treeMutex held; called again for settings created later).
void applyReadAccess(Driver& drv);

} // namespace tzdm

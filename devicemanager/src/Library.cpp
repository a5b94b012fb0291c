// The DMR_* functions for the library, devices, lists, requests and acquisition.
#include "CameraFeatures.h"
#include "GenICamDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tzdm {

namespace {
// Shorthand for the engine singleton that owns the tree and its lock.
Engine& E() {
    return Engine::get();
}
using Lock = std::lock_guard<std::mutex>;

// Builds the catalogue of virtual device models, from which DMR_Init and DMR_UpdateDeviceList add
// the ones whose key is configured. vd1b is a copy of vd1 and vd4 a copy of vd3; each differs only
// in the fields set after the copy.
std::vector<DeviceModel> allModels() {
    std::vector<DeviceModel> v;
    DeviceModel vd1;
    vd1.key = "VD1";
    vd1.serial = "VX100001";
    vd1.product = "tzOsprey-X 2.3M";
    vd1.family = "tzOsprey-X";
    vd1.firmwareVersion = 0x1061000;
    vd1.deviceId = 1;
    vd1.layouts = {dilGenICam};
    vd1.deviceType = "U3V";
    vd1.sensorWidth = 1936;
    vd1.sensorHeight = 1216;
    v.push_back(vd1);
    DeviceModel vd1b = vd1;
    vd1b.key = "VD1b";
    vd1b.serial = "VX100002";
    vd1b.firmwareVersion = 0x1061C20;
    vd1b.deviceId = 2;
    v.push_back(vd1b);
    DeviceModel vd2;
    vd2.key = "VD2";
    vd2.serial = "VX200001";
    vd2.product = "tzOsprey-X 2.3C";
    vd2.family = "tzOsprey-X";
    vd2.firmwareVersion = 0x1061C20;
    vd2.deviceId = 3;
    vd2.colour = true;
    vd2.bayerParity = bmpRG;
    vd2.layouts = {dilGenICam};
    vd2.deviceType = "GEV";
    vd2.sensorWidth = 1936;
    vd2.sensorHeight = 1216;
    v.push_back(vd2);
    DeviceModel vd3;
    vd3.key = "VD3";
    vd3.serial = "VK300001";
    vd3.product = "tzKestrel-104C";
    vd3.family = "tzKestrel";
    vd3.firmwareVersion = 0x2000100;
    vd3.deviceId = 4;
    vd3.colour = true;
    vd3.bayerParity = bmpGR;
    vd3.layouts = {dilDeviceSpecific};
    vd3.sensorWidth = 1280;
    vd3.sensorHeight = 1024;
    vd3.lens = vd3.sequencer = vd3.fileAccess = false;
    v.push_back(vd3);
    DeviceModel vd4 = vd3;
    vd4.key = "VD4";
    vd4.serial = "VK400001";
    vd4.product = "tzKestrel-104G";
    vd4.colour = false;
    // vd4 inherits vd3's colour and Bayer parity, so both are reset here for a mono model.
    vd4.bayerParity = -1;
    vd4.deviceId = 5;
    // Because vd4 has two interface layouts, its InterfaceLayout is writable while the device is
    // closed, through the layouts.size() > 1 test in DMR_Init and closeDeviceLocked.
    vd4.layouts = {dilDeviceSpecific, dilGenICam};
    vd4.deviceType = "U3V";
    vd4.secondNames = true;
    v.push_back(vd4);
    return v;
}

// Reads the keys of the enabled virtual devices from TZDM_VIRTUAL_DEVICES. An unset or empty value
// enables all five and "none" enables none. Otherwise the value is a comma-separated list with
// spaces trimmed and empty entries skipped, so " VD2 ,,VD4" gives VD2 and VD4. Unknown keys match
// no model, and duplicates are harmless because callers only test membership.
std::vector<std::string> configuredKeys() {
    const char* env = std::getenv("TZDM_VIRTUAL_DEVICES");
    if (env == nullptr || env[0] == '\0') {
        return {"VD1", "VD1b", "VD2", "VD3", "VD4"};
    }
    std::string s = env;
    if (s == "none") {
        return {};
    }
    std::vector<std::string> keys;
    size_t pos = 0;
    // A trailing comma leaves pos equal to the size, which yields one more empty piece that is
    // skipped. The loop ends at the break once no comma is left.
    while (pos <= s.size()) {
        size_t comma = s.find(',', pos);
        std::string k = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // For an all-space piece, find_first_not_of gives npos and the erase empties k. The second
        // erase then starts at npos+1, which is 0, and k stays empty.
        k.erase(0, k.find_first_not_of(' '));
        k.erase(k.find_last_not_of(' ') + 1);
        if (!k.empty()) {
            keys.push_back(k);
        }
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    return keys;
}

// One lock file per serial, under the user directory, so every process of the same user sees the
// same file.
std::string lockPath(const DeviceRecord& d) {
    return Library::get().userDir() + "/locks/" + d.model.serial + ".lock";
}

// Another live process holds the device's lock file.
bool lockedElsewhere(const DeviceRecord& d) {
    // This process holds the lock through its own open device, so the device is not held
    // elsewhere.
    if (d.lockFd >= 0) {
        return false;
    }
    // A missing or unreadable lock file means nobody has locked the device.
    int fd = ::open(lockPath(d).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // If the exclusive lock can be taken, nobody else holds it. The lock is dropped at once, so
    // the probe leaves nothing held.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!busy) {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return busy;
}

// Takes a non-blocking exclusive flock on the device's lock file and keeps the descriptor in
// d.lockFd until releaseLock. It returns false only when the flock is refused. If the directory
// cannot be made or the file cannot be opened, the open goes ahead with no lock held and lockFd
// stays -1.
bool takeLock(DeviceRecord& d) {
    const std::string dir = Library::get().userDir() + "/locks";
    if (!makeStorageDirs(dir)) {
        return true; // no storage: the device cannot be shared anyway
    }
    int fd = ::open(lockPath(d).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    d.lockFd = fd;
    return true;
}

// Safe to call when no lock is held: lockFd -1 makes it do nothing, and resetting it makes a
// second call do nothing.
void releaseLock(DeviceRecord& d) {
    if (d.lockFd >= 0) {
        ::flock(d.lockFd, LOCK_UN);
        ::close(d.lockFd);
        d.lockFd = -1;
    }
}

} // namespace

// A function-local static, built on first use; C++11 makes that initialisation thread-safe.
Library& Library::get() {
    static Library lib;
    return lib;
}

// XDG_DATA_HOME is used only when it is an absolute path. Otherwise the directory is
// HOME/.local/share, with /tmp standing in when HOME is unset.
std::string Library::userDir() const {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/tzDeviceManager";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share/tzDeviceManager";
}

// TZDM_GLOBAL_DIR overrides the global directory, and an empty value counts as unset.
std::string Library::globalDir() const {
    const char* g = std::getenv("TZDM_GLOBAL_DIR");
    return g != nullptr && g[0] != '\0' ? std::string(g) : std::string("/var/lib/tzDeviceManager");
}

// Linear search by the handle of the device's list, with the tree lock held by the caller.
DeviceRecord* Library::deviceByHandle(HDEV h) {
    for (auto& d : devices) {
        if (d->deviceList != nullptr && d->deviceList->handle == h) {
            return d.get();
        }
    }
    return nullptr;
}

// Finds the device whose open driver has handle h. Handles 0 and below never match. A driver whose
// close has begun is skipped, so new calls get an invalid handle while the close is still running.
DeviceRecord* Library::deviceByDriver(HDRV h) {
    if (h <= 0) {
        return nullptr;
    }
    for (auto& d : devices) {
        if (d->driver && !d->driver->closing && d->driver->driverList->handle == h) {
            return d.get();
        }
    }
    return nullptr;
}

// Creates a device record with its device list and driver feature list, both named by serial. The
// caller holds the tree lock. The record joins devices only after its lists and properties exist.
void Library::addDevice(const DeviceModel& m) {
    auto d = std::make_unique<DeviceRecord>();
    d->model = m;
    d->deviceList = E().addList(devicesList, m.serial, "The device " + m.serial);
    d->deviceList->contentDescriptor = m.product;
    d->driverFeatureList = E().addList(featureLists, m.serial, "Driver features of " + m.serial);
    buildDeviceProperties(*d);
    // A device is listed under the driver of its current interface layout.
    d->interfaceLayout->onChange.push_back([](Property&) { Library::get().updateDriversList(); });
    devices.push_back(std::move(d));
}

// Rebuilds the Drivers list from scratch. Entry 0 is the camera transport, which lists the devices
// in the GenICam layout; entry 1 is the virtual driver, which lists all the others. Each device
// therefore appears under exactly one entry. The tree lock is held.
void Library::updateDriversList() {
    E().clearList(driversList);
    const char* names[2] = {"tzGenTLConsumer", "tzVirtualDevice"};
    for (int i = 0; i < 2; ++i) {
        List* drv = E().addList(driversList, names[i], "A device driver");
        drv->contentDescriptor = i == 0 ? "GenTL consumer (virtual transport layer)" : "Virtual device driver";
        addString(drv, "FullPath", userDir() + "/../lib" + names[i] + ".so", "Where the driver lives");
        addString(drv, "Version", "1.0.0", "The driver's version");
        if (i == 0) {
            describeCameraDriver(drv); // the camera transport: its library, version and discovery switch
        }
        List* devs = E().addList(drv, "Devices", "Devices served by this driver");
        for (auto& d : devices) {
            // For example, VD4 in its device-specific layout gives genicam false, so it is listed
            // only under tzVirtualDevice.
            const bool genicam = getI(*d->interfaceLayout) == dilGenICam;
            if (genicam == (i == 0)) {
                addString(devs, d->model.serial, d->model.serial, "A device served by this driver");
            }
        }
    }
}

// Builds the driver list of a device that is being opened.
std::unique_ptr<Driver> createDriver(DeviceRecord& dev) {
    // The caller holds the tree lock. The driver's tree goes under OpenDevices, named by serial.
    // If that list cannot be added, nullptr is returned and DMR_OpenDevice fails with
    // DMR_DEV_OPEN_FAILED.
    auto drv = std::make_unique<Driver>(dev);
    Driver& d = *drv;
    // The layout is read once at open. DMR_OpenDevice then makes InterfaceLayout read-only, so the
    // value stays fixed while the device is open.
    d.layout = static_cast<int>(getI(*dev.interfaceLayout));
    d.driverList = E().addList(Library::get().openDevices, dev.model.serial, "The driver of " + dev.model.serial);
    if (d.driverList == nullptr) {
        return nullptr;
    }
    d.settingRoot = E().addList(d.driverList, "Setting", "The capture settings");
    d.requestList = E().addList(d.driverList, "Request", "The capture buffers");
    d.requestCtrlList = E().addList(d.driverList, "RequestCtrl", "The request controls");
    d.infoList = E().addList(d.driverList, "Info", "Driver and device information");
    d.statsList = E().addList(d.driverList, "Statistics", "Acquisition statistics");
    d.sysList = E().addList(d.driverList, "SystemSettings", "Settings of the driver");
    d.ioList = E().addList(d.driverList, "IOSubSystem", "Digital inputs and outputs", visLevel1);
    d.camDescList = E().addList(d.driverList, "CameraDescriptions", "Camera descriptions", visLevel2);
    d.devSpecList =
        E().addList(d.driverList, "DeviceSpecificData", "Device specific data and simulation controls", visLevel1);
    d.eventList = E().addList(d.driverList, "EventSubSystem", "Events", visLevel2);
    d.eventSettings = E().addList(d.eventList, "Settings", "Event settings", visLevel2);
    d.eventResults = E().addList(d.eventList, "Results", "Event results", visLevel2);
    d.imageMemList = E().addList(d.driverList, "ImageMemoryManager", "Image memory", visLevel2);

    // Info.
    addString(d.infoList, "DeviceDriverVersion", "1.0.0", "Version of the device driver", false, visLevel1);
    addString(d.infoList, "DriverDate", "2024-01-15", "Date of the driver", false, visLevel1);
    addString(d.infoList, "DriverVersion", "1.0.0", "Version of the driver");
    Property* st = addEnum(d.infoList, "State",
                           {{"Absent", dsAbsent},
                            {"Present", dsPresent},
                            {"Initializing", dsInitializing},
                            {"Unreachable", dsUnreachable}},
                           dsPresent, "The device's state", false);
    // The State value is not persistent, so saved settings never carry it.
    st->persistent = false;
    d.loadedSettings =
        addString(d.infoList, "LoadedSettings", "", "The setting loaded when the device was opened", false, visLevel1);
    Property* log = addString(d.infoList, "LogFile", "", "The driver's log file", false, visLevel2);
    log->representation = repFileName;
    addInt(d.infoList, "CaptureBufferAlignment", 64, 1, 0, "Alignment of the request buffers", false, visLevel2);

    // System settings.
    d.requestCount = addInt(d.sysList, "RequestCount", getI(*dev.defaultRequestCount), 1, 256,
                            "The number of capture buffers (refused while requests are in use)", true, visLevel0);
    addEnum(d.sysList, "WorkerPriority",
            {{"Normal", tprNormal}, {"AboveNormal", tprAboveNormal}, {"Highest", tprHighest}}, tprNormal,
            "Priority of the driver's threads", true, visLevel2);
    addInt(d.sysList, "AcquisitionIdleTimeMax_ms", 250, 1, 10000, "Longest idle time of the engine", true, visLevel2);
    // ImageProcessingMode exists only when userControlledIP is set at open time. Otherwise
    // d.ipMode keeps its value from Driver's construction.
    if (getI(*dev.userControlledIP) != 0) {
        d.ipMode = addEnum(d.sysList, "ImageProcessingMode",
                           {{"Default", ipmDefault}, {"ProcessLatestOnly", ipmProcessLatestOnly}}, ipmDefault,
                           "Whether every image or only the latest is processed", true, visLevel1);
    }
    addEnum(d.sysList, "ImageProcessingOptimization",
            {{"MaximizeSpeed", ipoMaximizeSpeed}, {"MinimizeMemoryUsage", ipoMinimizeMemoryUsage}}, ipoMaximizeSpeed,
            "What the processing optimises", true, visLevel2);

    // Statistics.
    Driver* dp = &d;
    // The handler keeps a raw driver pointer. The method lives in driverList, which
    // closeDeviceLocked removes before it resets the driver.
    E().addMethod(d.statsList, "ResetStatistics@i", "Resets every statistic", [dp](const std::vector<std::string>&) {
        dp->resetStatistics();
        return 0;
    });
    // Statistics are not writable and not persistent, so loading a setting never overwrites them.
    auto statI = [&](const char* n, const char* desc) {
        Property* p = addInt(d.statsList, n, 0, 1, 0, desc, false);
        p->persistent = false;
        return p;
    };
    auto statF = [&](const char* n, const char* desc, const char* fmt) {
        Property* p = addFloat(d.statsList, n, 0.0, 1.0, 0.0, desc, false, visLevel0, fmt);
        p->persistent = false;
        return p;
    };
    d.stFps = statF("FramesPerSecond", "Recent frame rate", "%.1f");
    d.stBandwidth = statF("BandwidthConsumed", "Recent bandwidth in kilobytes per second", "%.0f");
    d.stFrameCount = statI("FrameCount", "Frames captured");
    d.stErrors = statI("ErrorCount", "Requests that failed");
    d.stTimeouts = statI("TimedOutRequestsCount", "Requests that timed out");
    d.stAborted = statI("AbortedRequestsCount", "Requests that were aborted");
    d.stLost = statI("LostImagesCount", "Frames without a queued request");
    d.stIncomplete = statI("FramesIncompleteCount", "Incomplete frames");
    d.stCaptureTime = statF("CaptureTime_s", "Time the sensor took to deliver the last frame", "%.6f");
    d.stProcTime = statF("ImageProcTime_s", "Host processing time of the last request", "%.6f");
    d.stFormatTime = statF("FormatConvertTime_s", "Format conversion time of the last request", "%.6f");
    d.stQueueTime = statF("QueueTime_s", "Time the last request waited in the queue", "%.6f");
    d.stMissingAvg = statF("MissingDataAverage_pc", "Missing data averaged over the frames captured", "%.2f");
    statI("RetransmitCount", "Retransmitted packets");

    // Simulation controls.
    d.simFrameRate =
        addFloat(d.devSpecList, "SimulatedFrameRate", 0.0, 0.0, 100000.0,
                 "Overrides the frame rate of the virtual sensor (0: the camera's model)", true, visLevel1, "%.2f");
    d.simIncompletePc = addFloat(d.devSpecList, "SimulatedIncompleteFrames_pc", 0.0, 0.0, 100.0,
                                 "Percentage of frames delivered incomplete", true, visLevel1, "%.1f");
    d.simFailAfter = addInt(d.devSpecList, "SimulatedFailureAfterFrames", 0, 0, 1000000,
                            "Every frame from this frame number on fails (0: never)", true, visLevel1);
    d.simSkipEvery = addInt(d.devSpecList, "SimulatedProcessingSkipEvery", 0, 0, 1000000,
                            "With \"ProcessLatestOnly\": every n-th frame finds a newer one waiting and is delivered "
                            "unprocessed (0: only when the processing falls behind)",
                            true, visLevel1);
    // The simulation controls are not persistent, so a saved setting never brings them back.
    for (Property* p : {d.simFrameRate, d.simIncompletePc}) {
        p->persistent = false;
    }
    d.simFailAfter->persistent = false;
    d.simSkipEvery->persistent = false;
    // The virtual sensor's noise: temporal (shot and read noise) and fixed-pattern (per-pixel offset and gain).
    d.simTemporalNoise = addBool(d.devSpecList, "SimulatedTemporalNoise", true,
                                 "Shot and read noise of the virtual sensor", true, visLevel1);
    d.simFixedPatternNoise = addBool(d.devSpecList, "SimulatedFixedPatternNoise", true,
                                     "Per-pixel offset and gain of the virtual sensor", true, visLevel1);
    d.simNoiseSeed = addInt(d.devSpecList, "SimulatedNoiseSeed", 1, 0, 0x7FFFFFFF,
                            "Seed of the virtual sensor's noise: the same seed gives the same images", true, visLevel1);
    for (Property* p : {d.simTemporalNoise, d.simFixedPatternNoise, d.simNoiseSeed}) {
        p->persistent = false;
    }
    // A dictionary whose second text grows to any length: the callers' text buffers must grow with it.
    Property* longDict = addEnum(d.devSpecList, "SimulatedDictionary", {{"Short", 0}, {"Long", 1}}, 0,
                                 "A dictionary whose second entry's text has the length set below", true, visLevel2);
    Property* longText = addInt(d.devSpecList, "SimulatedDictionaryTextLength", 4, 4, 1 << 20,
                                "Length in bytes of the second text of \"SimulatedDictionary\"", true, visLevel2);
    // Each length change rebuilds the dictionary's second text as "Long" padded with '~'. A length
    // of 6 gives "Long~~", and the minimum of 4 gives "Long". touchAttr then marks the dictionary
    // as changed.
    longText->onChange.push_back([longDict](Property& p) {
        std::string t = "Long";
        t.resize(static_cast<size_t>(getI(p)), '~');
        longDict->idict[1].first = t;
        Engine::get().touchAttr(longDict);
    });
    longDict->persistent = false;
    longText->persistent = false;
    // Features that a real camera locks while it streams (image format, colour transformation, acquisition mode).
    d.simLockWhileStreaming = addBool(d.devSpecList, "SimulatedLockWhileStreaming", true,
                                      "Locks the features a camera cannot change while it streams", true, visLevel1);
    d.simLockWhileStreaming->persistent = false;
    // Applies the new switch at once, using the current streaming state, which is read under
    // reqMutex.
    d.simLockWhileStreaming->onChange.push_back([dp](Property&) {
        bool streaming = false;
        {
            std::lock_guard<std::mutex> lk(dp->reqMutex);
            streaming = dp->acquiring;
        }
        dp->setStreamingLocks(streaming);
    });
    // Only the VD3 model gets the feature zoo.
    if (dev.model.key == "VD3") {
        buildFeatureZoo(d, d.devSpecList);
    }

    // Capture settings, request control and requests.
    if (dev.camera) {
        // A real camera builds the setting tree from its own features instead of the virtual Base
        // setting.
        dev.camera->buildSetting(d); // a real camera: its own features
    } else {
        buildSetting(d, "Base", "");
    }
    d.requestCtrlBase = E().addList(d.requestCtrlList, "Base", "The request control used by default");
    addEnum(d.requestCtrlBase, "Mode", {{"Manual", ircmManual}, {"Live", ircmLive}}, ircmManual,
            "The request control's mode", true, visLevel2);
    addInt(d.requestCtrlBase, "ImageCount", 1, 1, 1, "Images per request", true, visLevel2);
    // The default is the handle of the first setting, so at least one setting must exist by now.
    d.rcSetting = addEnum(d.requestCtrlBase, "Setting", {}, d.settings.front()->list->handle,
                          "The capture setting used by the next queued request", true, visLevel0);
    d.rcSetting->persistent = false;
    addInt(d.requestCtrlBase, "ResultQueue", 0, 0, 0, "The result queue of finished requests", true, visLevel2);
    d.rcRequestToUse =
        addInt(d.requestCtrlBase, "RequestToUse", -1, -1, 255, "The request to use (-1: any free)", true, visLevel2);
    refreshSettingDictionary(d);
    // The requests are built from the RequestCount default, before the power-up user set is
    // loaded.
    d.buildRequests(static_cast<int>(getI(*d.requestCount)));
    loadPowerUpUserSet(d);
    // The onChange handler below clears the queue and the results and rebuilds the requests. The
    // change is therefore refused while any request is in a state other than idle.
    d.requestCount->validate = [dp](Property&, const ValueSet&) -> int {
        std::lock_guard<std::mutex> lk(dp->reqMutex);
        for (auto& r : dp->requests) {
            if (r->rstate != rsIdle) {
                return PH_NO_WRITE_RIGHTS;
            }
        }
        return 0;
    };
    // The queue and the results hold request numbers. They are cleared before the rebuild so that
    // no stale number can point past a shorter request list.
    d.requestCount->onChange.push_back([dp](Property& p) {
        std::lock_guard<std::mutex> lk(dp->reqMutex);
        dp->queue.clear();
        dp->results.clear();
        dp->buildRequests(static_cast<int>(getI(p)));
    });
    return drv;
}

// With read access (damRead), each setting's Camera list is marked readOnly, and every non-list
// component below it loses cflWriteable. Nested lists are walked with an explicit stack. Camera
// lists that are already readOnly are skipped, so a repeated call changes nothing, and settings
// without a Camera list are untouched.
void applyReadAccess(Driver& drv) {
    if (getI(*drv.dev.grantedAccess) != damRead) {
        return;
    }
    for (auto& s : drv.settings) {
        Component* c = findComponent(s->list, "Camera", smListsOnly, 0);
        if (c == nullptr || static_cast<List*>(c)->readOnly) {
            continue;
        }
        auto* camera = static_cast<List*>(c);
        camera->readOnly = true;
        std::vector<List*> lists{camera};
        while (!lists.empty()) {
            List* l = lists.back();
            lists.pop_back();
            for (auto& x : l->slots) {
                if (x && x->isList()) {
                    lists.push_back(static_cast<List*>(x.get()));
                } else if (x) {
                    E().setFlag(x.get(), cflWriteable, false);
                }
            }
        }
    }
}

} // namespace tzdm

using namespace tzdm;

namespace {

// Returns null for unknown handles and for drivers being closed. The caller holds the tree lock.
Driver* driverOf(HDRV h) {
    DeviceRecord* d = Library::get().deviceByDriver(h);
    return d != nullptr ? d->driver.get() : nullptr;
}

// Called with the tree lock in tl and returns with it held, though it releases the lock in
// between. First it marks the driver closing and wakes the result waits. It then stops the engine
// and camera unlocked, relocks, waits until no call uses the driver, and removes the driver tree.
// A device that is not open, or whose close another thread is running, gives DMR_DEV_NOT_OPEN; in
// the second case it comes only after that close ends.
int closeDeviceLocked(std::unique_lock<std::mutex>& tl, DeviceRecord& d) {
    Library& lib = Library::get();
    if (!d.driver) {
        return DMR_DEV_NOT_OPEN;
    }
    Driver* drv = d.driver.get();
    if (drv->closing) {
        // Another thread is closing it: done when that close is.
        lib.usersCv.wait(tl, [&] { return !d.driver || !d.driver->closing; });
        return DMR_DEV_NOT_OPEN;
    }
    {
        std::lock_guard<std::mutex> lk(drv->reqMutex);
        // From here on deviceByDriver skips this driver.
        drv->closing = true; // no new call finds the driver; the waits end
    }
    drv->resultCv.notify_all();
    // Stop the engine without the tree lock (its thread takes it).
    tl.unlock();
    drv->stopEngineThread();
    // The shared_ptr copy keeps the camera alive while the lock is released.
    const std::shared_ptr<CameraBackend> camera = d.camera;
    if (camera) {
        camera->close(); // stream and camera go before the requests' memory
    }
    tl.lock();
    // The calls still using the driver with the tree lock released finish before it goes.
    lib.usersCv.wait(tl, [&] { return drv->users == 0 && lib.unlockedCalls == 0; });
    E().removeComponent(drv->driverList);
    d.driver.reset();
    d.camera.reset();
    releaseLock(d);
    // The interface layout is writable again only for models with more than one layout, the same
    // rule DMR_Init applies.
    E().setFlag(d.interfaceLayout, cflWriteable, d.model.layouts.size() > 1);
    E().setFlag(d.userControlledIP, cflWriteable, true);
    if (d.simState != nullptr) {
        E().setFlag(d.simState, cflWriteable, true);
    }
    // Granted access is reset, so the next open copies desiredAccess again.
    setI(*d.grantedAccess, damNone);
    lib.usersCv.notify_all(); // concurrent closes of the same device
    return 0;
}

} // namespace

extern "C" {

// The first call builds the root lists and the configured virtual devices, starts the callback
// thread and searches for cameras. Later calls only return the Devices handle. DMR_Close clears
// initialized, so the next call builds everything again.
TZDM_API int DMR_Init(HDMR* pHDmr) {
    if (pHDmr == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    Library& lib = Library::get();
    std::unique_lock<std::mutex> tl(E().treeMutex);
    if (!lib.initialized) {
        E().createRoot();
        lib.devicesList = E().addList(E().root, "Devices", "The devices known to the device manager");
        lib.driversList = E().addList(E().root, "Drivers", "The loaded device drivers");
        lib.featureLists = E().addList(E().root, "DeviceDriverFeatures", "Driver features of every device", visLevel2);
        lib.openDevices = E().addList(E().root, "OpenDevices", "The drivers of the open devices", visLevel1);
        lib.devices.clear();
        lib.enabledKeys = configuredKeys();
        for (const DeviceModel& m : allModels()) {
            if (std::find(lib.enabledKeys.begin(), lib.enabledKeys.end(), m.key) != lib.enabledKeys.end()) {
                lib.addDevice(m);
            }
        }
        for (auto& d : lib.devices) {
            E().setFlag(d->interfaceLayout, cflWriteable, d->model.layouts.size() > 1);
        }
        lib.updateDriversList();
        lib.initialized = true;
        tl.unlock();
        E().startCallbackThread();
        tl.lock();
        // initialized is already set, so calls that run while the search has the lock released
        // find a complete tree.
        updateCameraDevices(tl); // real cameras (the lock is released while searching)
    }
    *pHDmr = lib.devicesList->handle;
    return 0;
}

// Closes every open device, stops the callback thread, destroys the tree and releases the camera
// transports, in that order. It returns DMR_NOT_INITIALIZED when nothing was initialised.
TZDM_API int DMR_Close(void) {
    Library& lib = Library::get();
    {
        std::unique_lock<std::mutex> tl(E().treeMutex);
        if (!lib.initialized) {
            return DMR_NOT_INITIALIZED;
        }
        // By index: the list may grow while a close has the lock released (records themselves stay put).
        for (size_t i = 0; i < lib.devices.size(); ++i) {
            if (lib.devices[i]->driver) {
                closeDeviceLocked(tl, *lib.devices[i]);
            }
        }
        // Cleared while the lock is still held, so calls that find initialized false are refused
        // from here on, before the callback thread stops.
        lib.initialized = false;
    }
    E().stopCallbackThread();
    std::unique_lock<std::mutex> tl(E().treeMutex);
    lib.devices.clear();
    E().destroyRoot();
    lib.devicesList = lib.driversList = lib.featureLists = lib.openDevices = nullptr;
    tl.unlock();
    shutdownCameras();
    return 0;
}

// The search mode and reserved are ignored. Configured virtual devices not yet known are appended.
// Keys removed from the configuration do not drop their devices, and existing device handles stay
// valid.
TZDM_API int DMR_UpdateDeviceList(unsigned int systemSearchMode, int reserved) {
    (void)systemSearchMode;
    (void)reserved;
    Library& lib = Library::get();
    std::unique_lock<std::mutex> tl(E().treeMutex);
    if (!lib.initialized) {
        return DMR_NOT_INITIALIZED;
    }
    // New configured devices are appended; known ones keep their index.
    const auto keys = configuredKeys();
    bool added = false;
    for (const DeviceModel& m : allModels()) {
        if (std::find(keys.begin(), keys.end(), m.key) == keys.end()) {
            continue;
        }
        bool known = false;
        for (auto& d : lib.devices) {
            // Devices are matched by model key, not by serial.
            known = known || d->model.key == m.key;
        }
        if (!known) {
            lib.addDevice(m);
            added = true;
        }
    }
    if (added) {
        lib.updateDriversList();
    }
    updateCameraDevices(tl); // real cameras (the lock is released while searching)
    return 0;
}

// Counts every record, virtual and camera, whatever its state.
TZDM_API int DMR_GetDeviceCount(unsigned int* pCount) {
    if (pCount == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    Lock tl(E().treeMutex);
    if (!Library::get().initialized) {
        return DMR_NOT_INITIALIZED;
    }
    *pCount = static_cast<unsigned>(Library::get().devices.size());
    return 0;
}

// Whether s matches pat, in which wc matches any run of characters. Greedy with one backtracking point, so that
// patterns with many wildcards stay linear in practice.
static bool wildcardMatch(const char* pat, const char* s, char wc) {
    // A wildcard character of '\0' means an exact comparison.
    if (wc == '\0') {
        return std::strcmp(pat, s) == 0; // no wildcard character
    }
    const char* star = nullptr; // the last wildcard seen in pat
    const char* resume = s;     // where in s the text after that wildcard is tried next
    // Trace of "a*c" against "abbc" with '*': 'a' matches, '*' records star, and 'c' fails against
    // 'b'. The search then resumes with the wildcard absorbing one more character. The next 'b'
    // fails the same way, then 'c' matches 'c', and both strings end, so the result is true.
    while (*s != '\0') {
        if (*pat == wc) {
            star = pat++;
            resume = s;
        } else if (*pat != '\0' && *pat == *s) {
            ++pat;
            ++s;
        } else if (star != nullptr) {
            pat = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    // Trailing wildcards match an empty rest, so "VX*" matches "VX".
    while (*pat == wc) {
        ++pat;
    }
    return *pat == '\0';
}

// *pHDev is set to -1 before any check, so every failure leaves it at -1. devNr picks among the
// matches in device-list order.
TZDM_API int DMR_GetDevice(HDEV* pHDev, int searchMode, const char* search, unsigned int devNr, char wildcard) {
    if (pHDev == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    *pHDev = -1;
    // Search strings longer than 4096 characters are refused.
    if (search == nullptr || std::strlen(search) > 4096) {
        return DMR_INVALID_PARAMETER;
    }
    Lock tl(E().treeMutex);
    Library& lib = Library::get();
    if (!lib.initialized) {
        return DMR_NOT_INITIALIZED;
    }
    unsigned matches = 0;
    for (auto& d : lib.devices) {
        std::string key;
        switch (searchMode) {
        case dsmSerial:
            key = d->model.serial;
            break;
        case dsmFamily:
            key = d->model.family;
            break;
        case dsmProduct:
            key = d->model.product;
            break;
        default:
            return DMR_INVALID_PARAMETER;
        }
        if (wildcardMatch(search, key.c_str(), wildcard)) {
            // The post-increment compares the count of earlier matches with devNr, so devNr 0
            // takes the first match and devNr 1 the second.
            if (matches++ == devNr) {
                *pHDev = d->deviceList->handle;
                return 0;
            }
        }
    }
    return DMR_DEV_NOT_FOUND;
}

// Both supported info types produce 4 bytes. A null or too-small buffer gets the needed size 4 in
// *pSize, together with DMR_INVALID_PARAMETER. The in-use flag is 1 only when the device is not
// open here and another open of its lock file holds the flock.
TZDM_API int DMR_GetDeviceInfoEx(HDEV hDev, int infoType, void* pData, size_t* pSize) {
    if (pSize == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    Lock tl(E().treeMutex);
    DeviceRecord* d = Library::get().deviceByHandle(hDev);
    if (d == nullptr) {
        return DMR_INVALID_DEVICE_HANDLE;
    }
    if (infoType != diiDeviceIsInUse && infoType != diiDeviceDriverFeatureList) {
        return PH_UNSUPPORTED_PARAMETER;
    }
    if (pData == nullptr || *pSize < 4) {
        *pSize = 4;
        return DMR_INVALID_PARAMETER;
    }
    if (infoType == diiDeviceIsInUse) {
        *static_cast<int*>(pData) = (!d->driver && lockedElsewhere(*d)) ? 1 : 0;
    } else {
        *static_cast<HOBJ*>(pData) = d->driverFeatureList->handle;
    }
    *pSize = 4;
    return 0;
}

// Checks that the device is not open and is present, applies the simulated failure, and takes the
// lock file. It then opens the real camera if there is one, builds the driver tree, freezes the
// layout flags, grants access and starts the engine. Finally it may auto-load a setting.
TZDM_API int DMR_OpenDevice(HDEV hDev, HDRV* pHDrv) {
    if (pHDrv == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    *pHDrv = -1;
    std::unique_lock<std::mutex> tl(E().treeMutex);
    DeviceRecord* d = Library::get().deviceByHandle(hDev);
    if (d == nullptr) {
        return DMR_INVALID_DEVICE_HANDLE;
    }
    if (d->driver) {
        return DMR_DEV_ALREADY_OPEN;
    }
    if (getI(*d->state) != dsPresent) {
        return DMR_DEV_ABSENT;
    }
    // A one-shot failure: the flag is cleared before failing, so the next open proceeds.
    if (getI(*d->simFailNextOpen) != 0) {
        setI(*d->simFailNextOpen, 0);
        return DMR_DEV_OPEN_FAILED;
    }
    if (!takeLock(*d)) {
        return DMR_DEV_IN_USE;
    }
    // A cameraIndex of 0 or above marks a device backed by a real camera.
    if (d->model.cameraIndex >= 0) {
        // A real camera is opened without the tree lock; the device record is looked up again afterwards.
        const int rc = openCamera(tl, hDev, d);
        if (rc != 0) {
            // d is null when the device list went away while the lock was released. The lock file
            // is released only when the record still exists.
            if (d != nullptr) {
                releaseLock(*d);
            }
            return rc;
        }
    }
    d->driver = createDriver(*d);
    if (!d->driver) {
        releaseLock(*d);
        d->camera.reset();
        return DMR_DEV_OPEN_FAILED;
    }
    E().setFlag(d->interfaceLayout, cflWriteable, false);
    E().setFlag(d->userControlledIP, cflWriteable, false);
    if (d->simState != nullptr) {
        E().setFlag(d->simState, cflWriteable, false); // a device vanishes only while it is closed
    }
    // The desired access becomes the granted access for this open, and applyReadAccess then
    // enforces damRead on the settings.
    setI(*d->grantedAccess, getI(*d->desiredAccess));
    applyReadAccess(*d->driver);
    Driver* drv = d->driver.get();
    // The engine starts only after access is applied and the tree is complete.
    drv->startEngine();
    *pHDrv = drv->driverList->handle;
    // Automatic setting load.
    if (getI(*d->loadSettings) == dlsAuto) {
        std::vector<std::string> names = d->autoLoadOrder->v.sv;
        tl.unlock();
        for (const std::string& n : names) {
            for (int scope : {sUser, sGlobal}) {
                if (OBJ_IsSettingAvailable(n.c_str(), sfNative, scope) == 0 &&
                    DMR_LoadSetting(*pHDrv, n.c_str(), sfNative, scope) == 0) {
                    std::lock_guard<std::mutex> tl2(E().treeMutex);
                    // The device may have been closed, or even reopened, while unlocked.
                    // LoadedSettings is written only when the same driver is still current.
                    const DeviceRecord* now = Library::get().deviceByDriver(*pHDrv);
                    if (now != nullptr && now->driver.get() == drv) {
                        setS(*drv->loadedSettings, n);
                    }
                    return 0;
                }
            }
        }
    }
    return 0;
}

// hDev must be the device of hDrv; otherwise nothing is closed and DMR_INVALID_DEVICE_HANDLE is
// returned.
TZDM_API int DMR_CloseDevice(HDRV hDrv, HDEV hDev) {
    std::unique_lock<std::mutex> tl(E().treeMutex);
    DeviceRecord* d = Library::get().deviceByDriver(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    if (d->deviceList->handle != hDev) {
        return DMR_INVALID_DEVICE_HANDLE;
    }
    return closeDeviceLocked(tl, *d);
}

// A device that is not open gives -1 and still returns 0.
TZDM_API int DMR_GetDriverHandle(HDEV hDev, HDRV* pHDrv) {
    if (pHDrv == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    Lock tl(E().treeMutex);
    DeviceRecord* d = Library::get().deviceByHandle(hDev);
    if (d == nullptr) {
        *pHDrv = -1;
        return DMR_INVALID_DEVICE_HANDLE;
    }
    *pHDrv = d->driver ? d->driver->driverList->handle : -1;
    return 0;
}

// listType selects a root list of the driver. A null or empty name returns that root itself; any
// other name is searched for among the lists at any depth below it. An unknown listType gives
// PH_INVALID_LIST_ID.
TZDM_API int DMR_FindList(HDRV hDrv, const char* name, int listType, int reserved, HOBJ* pList) {
    (void)reserved;
    if (pList == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    *pList = -1;
    Lock tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    List* root = nullptr;
    switch (listType) {
    case dmltSetting:
        root = d->settingRoot;
        break;
    case dmltRequest:
        root = d->requestList;
        break;
    case dmltRequestCtrl:
        root = d->requestCtrlList;
        break;
    case dmltInfo:
        root = d->infoList;
        break;
    case dmltStatistics:
        root = d->statsList;
        break;
    case dmltSystemSettings:
        root = d->sysList;
        break;
    case dmltIOSubSystem:
        root = d->ioList;
        break;
    case dmltCameraDescriptions:
        root = d->camDescList;
        break;
    case dmltDeviceSpecificData:
        root = d->devSpecList;
        break;
    case dmltEventSubSystemSettings:
        root = d->eventSettings;
        break;
    case dmltEventSubSystemResults:
        root = d->eventResults;
        break;
    case dmltImageMemoryManager:
        root = d->imageMemList;
        break;
    default:
        return PH_INVALID_LIST_ID;
    }
    if (name == nullptr || name[0] == '\0') {
        *pList = root->handle;
        return 0;
    }
    Component* c = findComponent(root, name, smListsOnly, SEARCH_DEPTH_UNLIMITED);
    if (c == nullptr) {
        return PH_COMPONENT_NOT_FOUND;
    }
    *pList = c->handle;
    return 0;
}

// ------------------------------------------------------------------------------------------------------------------
// Requests and acquisition
// ------------------------------------------------------------------------------------------------------------------

TZDM_API int DMR_ImageRequestSingle(HDRV hDrv, int requestCtrlNr, int* pRequestUsed) {
    // Queues one request. It takes RequestToUse when that request is idle, or otherwise the
    // lowest-numbered idle request. The request is marked queued with the selected setting and its
    // timeout, and the engine is woken. The tree lock is taken before reqMutex, the same order
    // used everywhere.
    Lock tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    // requestCtrlNr is compared with the low 16 bits of the Base request control's handle, the
    // only request control there is.
    if (requestCtrlNr != (d->requestCtrlBase->handle & 0xFFFF)) {
        return DMR_INVALID_REQUEST_CONTROL;
    }
    const HOBJ setting = static_cast<HOBJ>(getI(*d->rcSetting));
    SettingNodes* s = d->settingByHandle(setting);
    // When rcSetting names no setting, the timeout is 0 and the request records -1 as its setting.
    const int timeoutMs = s != nullptr ? static_cast<int>(getI(*s->timeout)) : 0;
    const int64_t toUse = getI(*d->rcRequestToUse);
    int chosen = -1;
    {
        std::lock_guard<std::mutex> lk(d->reqMutex);
        if (toUse >= 0) {
            if (static_cast<size_t>(toUse) < d->requests.size() &&
                d->requests[static_cast<size_t>(toUse)]->rstate == rsIdle) {
                chosen = static_cast<int>(toUse);
            }
        } else {
            for (auto& r : d->requests) {
                if (r->rstate == rsIdle) {
                    chosen = r->number;
                    break;
                }
            }
        }
        // A RequestToUse that is out of range or busy also ends here, with no fallback to another
        // idle request.
        if (chosen < 0) {
            return DMR_NO_FREE_REQUEST_AVAILABLE;
        }
        RequestSlot& r = *d->requests[static_cast<size_t>(chosen)];
        r.rstate = rsQueued;
        r.queuedAt = std::chrono::steady_clock::now();
        r.settingHandle = s != nullptr ? s->list->handle : -1;
        r.timeoutMs = timeoutMs;
        r.due = false;
        d->queue.push_back(chosen);
    }
    d->engineCv.notify_all();
    // The public State property is updated after reqMutex is released, still under the tree lock.
    setI(*d->requests[static_cast<size_t>(chosen)]->state, rsQueued);
    if (pRequestUsed != nullptr) {
        *pRequestUsed = chosen;
    }
    return 0;
}

// Waits up to timeout_ms for a finished request, marks it locked and returns its number. A timeout
// of 0 or less only checks without waiting. Only result queue 0 exists.
TZDM_API int DMR_ImageRequestWaitFor(HDRV hDrv, int timeout_ms, int queueNr, int* pRequestNr) {
    if (pRequestNr == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    *pRequestNr = -1;
    Library& lib = Library::get();
    std::unique_lock<std::mutex> tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    if (queueNr != 0) {
        return DMR_INVALID_PARAMETER;
    }
    // The wait holds no tree lock, so other calls go on. As a user of the driver it keeps a close from freeing the
    // driver until it has left; the close ends the wait.
    ++d->users;
    tl.unlock();
    int nr = -1;
    {
        std::unique_lock<std::mutex> lk(d->reqMutex);
        const auto pred = [d] { return d->closing || !d->results.empty(); };
        if (timeout_ms > 0) {
            // The predicate guards against spurious wakeups and ends the wait early when a close
            // starts.
            d->resultCv.wait_for(lk, std::chrono::milliseconds(timeout_ms), pred);
        }
        if (!d->closing && !d->results.empty()) {
            nr = d->results.front();
            d->results.pop_front();
            d->requests[static_cast<size_t>(nr)]->rstate = rsLocked;
        }
    }
    // The request's "State" follows under the tree lock (taken before the request lock, as everywhere); an unlock
    // that came in between has already set it free again.
    tl.lock();
    int rc = 0;
    // A close takes precedence, even over a result that was already taken.
    if (d->closing) {
        rc = DMR_DEV_NOT_OPEN; // the request goes with the device
    } else if (nr < 0) {
        rc = DMR_WAIT_TIMEOUT;
    } else {
        bool locked = false;
        {
            std::lock_guard<std::mutex> rl(d->reqMutex);
            locked = d->requests[static_cast<size_t>(nr)]->rstate == rsLocked;
        }
        if (locked) {
            setI(*d->requests[static_cast<size_t>(nr)]->state, rsLocked);
        }
        *pRequestNr = nr;
    }
    // The last user to leave wakes closeDeviceLocked, which waits for users to reach 0.
    if (--d->users == 0 && d->closing) {
        lib.usersCv.notify_all();
    }
    return rc;
}

// Unlocking a request that is not locked does nothing and still returns 0. Only a number out of
// range fails.
TZDM_API int DMR_ImageRequestUnlock(HDRV hDrv, int requestNr) {
    Lock tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    bool changed = false;
    {
        std::lock_guard<std::mutex> lk(d->reqMutex);
        if (requestNr < 0 || static_cast<size_t>(requestNr) >= d->requests.size()) {
            return DMR_INVALID_REQUEST_NUMBER;
        }
        RequestSlot& r = *d->requests[static_cast<size_t>(requestNr)];
        if (r.rstate == rsLocked) {
            r.rstate = rsIdle;
            changed = true;
        }
    }
    if (changed) {
        setI(*d->requests[static_cast<size_t>(requestNr)]->state, rsIdle);
    }
    return 0;
}

// Aborts every request still in the queue. Each one becomes ready without an image and is finished
// with rrAborted. The aborts are added to AbortedRequestsCount, and the requests are then appended
// to results so that waiters receive them. The control number and mode are ignored.
TZDM_API int DMR_ImageRequestReset(HDRV hDrv, int requestCtrlNr, int mode) {
    (void)requestCtrlNr;
    (void)mode;
    Lock tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    std::vector<int> aborted;
    {
        std::lock_guard<std::mutex> lk(d->reqMutex);
        aborted.assign(d->queue.begin(), d->queue.end());
        d->queue.clear();
        for (int nr : aborted) {
            // The state changes happen in the same locked section that empties the queue, so no
            // holder of reqMutex sees these requests as queued but missing from the queue.
            d->requests[static_cast<size_t>(nr)]->rstate = rsReady;
            d->requests[static_cast<size_t>(nr)]->hasImage = false;
        }
    }
    for (int nr : aborted) {
        d->finishWithoutImage(*d->requests[static_cast<size_t>(nr)], rrAborted);
    }
    if (!aborted.empty()) {
        setI(*d->stAborted, getI(*d->stAborted) + static_cast<int64_t>(aborted.size()));
    }
    {
        std::lock_guard<std::mutex> lk(d->reqMutex);
        for (int nr : aborted) {
            d->results.push_back(nr);
        }
    }
    if (d->dev.camera) {
        d->dev.camera->resetRequests(*d); // the requests queued in the camera's stream
    }
    d->resultCv.notify_all();
    return 0;
}

// Only drivers that need an explicit start accept it. framesLeft comes from the first setting:
// mode 2 gives -1, mode 1 gives FrameCount (for example 10), and any other mode gives 1. Missing
// properties count as mode 2 and count 1. Calling this while already acquiring returns 0 and
// changes nothing.
TZDM_API int DMR_AcquisitionStart(HDRV hDrv) {
    Lock tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    if (!d->needsExplicitStart()) {
        return DMR_ACQUISITION_START_NOT_NEEDED;
    }
    SettingNodes& b = *d->settings.front();
    const int64_t mode = b.acquisitionMode != nullptr ? getI(*b.acquisitionMode) : 2;
    const int64_t count = b.frameCount != nullptr ? getI(*b.frameCount) : 1;
    {
        std::lock_guard<std::mutex> lk(d->reqMutex);
        if (d->acquiring) {
            return 0;
        }
        d->acquiring = true;
        d->framesLeft = mode == 2 ? -1 : (mode == 1 ? static_cast<int>(count) : 1);
        d->pendingTriggers = 0;
    }
    d->setStreamingLocks(true);
    d->engineCv.notify_all();
    return 0;
}

// Succeeds for any valid handle, even when no acquisition is running. It clears acquiring, resets
// framesLeft to -1 and releases the streaming locks.
TZDM_API int DMR_AcquisitionStop(HDRV hDrv) {
    Lock tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    {
        std::lock_guard<std::mutex> lk(d->reqMutex);
        d->acquiring = false;
        d->framesLeft = -1;
    }
    d->setStreamingLocks(false);
    d->engineCv.notify_all();
    return 0;
}

} // extern "C"

// The device manager, its devices and the function interface of an open device.
#ifndef OSTARA_ACQUIRE_DEVICE_H
#define OSTARA_ACQUIRE_DEVICE_H

#include "ostara/acquire/Component.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ostara {
namespace acquire {

class Request;

/// The features of a device's "UserData" list. Initialised only when the device has such a list.
class UserData {
public:
    explicit UserData(HDEV hDev);
    /// Whether the device offers a "UserData" list and the members were bound.
    bool isInitialised() const { return initialised_; }
    /// The locator on the sub-list "Entries" (unbound while not initialised).
    const ComponentLocator& entriesLocator() const { return locator_; }

    EnumPropertyI<TUserDataReconnectBehaviour> reconnectBehaviour;
    PropertyI memoryAvailable_bytes;
    PropertyI memoryConsumed_bytes;

private:
    bool initialised_ = false;
    HDEV hDev_;
    ComponentLocator locator_;
};

/// One device the library reports. Copies share the device and driver handles.
class Device {
public:
    explicit Device(HDEV hDev);
    virtual ~Device() = default;

    /// Opens the device; raises "Open device failed" when the library refuses.
    void open();
    /// Closes the device when it is open.
    void close();
    /// Whether the device is open (asks the library: another owner may have opened or closed it).
    bool isOpen() const;
    /// Whether this program or another process uses the device.
    bool isInUse() const;
    /// The driver handle; -1 while the device is closed.
    HDRV hDrv() const;
    HDEV hDev() const { return pData_->hDev; }
    /// The device driver feature list (exists for open and closed devices).
    ComponentList deviceDriverFeatureList() const;
    const UserData& userData() const { return userData_; }

    // Device properties, in the order they are bound.
    EnumPropertyI<TDeviceClass> deviceClass;
    PropertyS family;
    PropertyS product;
    EnumPropertyI<TDeviceCapability> capabilities;
    PropertyS serial;
    EnumPropertyI<TDeviceState> state;
    PropertyI deviceID;
    PropertyS deviceVersion;
    PropertyI firmwareVersion;
    EnumPropertyI<TDeviceLoadSettings> loadSettings;
    PropertyS autoLoadSettingOrder;
    EnumPropertyI<TDeviceInterfaceLayout> interfaceLayout;
    PropertyS customDataDirectory;
    PropertyI defaultRequestCount;
    PropertyI resultQueueCount;
    EnumPropertyI<TBoolean> userControlledImageProcessingEnable;
    EnumPropertyI<TBoolean> allowUnrecommendedFeatures;
    EnumPropertyI<TAcquisitionStartStopBehaviour> acquisitionStartStopBehaviour;
    EnumPropertyI<THWUpdateResult> HWUpdateResult;
    PropertyS manufacturer;
    EnumPropertyI<TDeviceAccessMode> desiredAccess;
    EnumPropertyI<TDeviceAccessMode> grantedAccess;

private:
    struct Data {
        explicit Data(HDEV h) : hDev(h) {}
        const HDEV hDev;
        std::atomic<HDRV> hDrv{TZDM_INVALID_HANDLE}; // refreshed from the library; any thread may read it
    };
    HDRV refreshDriverHandle() const;

    std::shared_ptr<Data> pData_;
    UserData userData_;
};

/// The library and its device list. The program keeps one, alive from start to end; copies share the devices, and the
/// last copy closes the library.
class DeviceManager {
public:
    /// Initialises the library; raises "DMR_Init failed" when it cannot.
    DeviceManager();
    DeviceManager(const DeviceManager& other) = default;
    DeviceManager& operator=(const DeviceManager& other) = default;
    virtual ~DeviceManager() = default;

    /// Asks the library to look for new devices.
    void updateDeviceList() const;
    /// The number of devices ever reported (devices are never removed).
    unsigned int deviceCount() const;
    /// The device at index; std::out_of_range past the end. The pointer stays valid while the manager lives.
    Device* getDevice(unsigned int index) const;
    /// The device the library finds for the search (mode 1: by serial number); null when there is none.
    Device* getDevice(int searchMode, const std::string& searchString, unsigned int devNr = 0,
                      char wildcard = '*') const;
    Device* getDeviceBySerial(const std::string& serial, unsigned int devNr = 0, char wildcard = '*') const {
        return getDevice(dsmSerial, serial, devNr, wildcard);
    }
    /// The changed counter of the manager's list: moves whenever the device list changes.
    unsigned int changedCount() const;
    HDMR hDmr() const { return pData_->hDmr; }

private:
    struct Data {
        Data() = default;
        ~Data(); // deletes the devices, then closes the library
        HDMR hDmr = TZDM_INVALID_HANDLE;
        std::mutex lock;
        std::vector<std::unique_ptr<Device>> devices; // guarded by lock; only grows
        unsigned int lastChangedCounter = 0;          // guarded by lock
        bool counterRead = false;                     // guarded by lock
    };
    /// Appends the devices that appeared since the last refresh; needs Data::lock.
    void refresh() const;

    std::shared_ptr<Data> pData_;
};

/// Driver and device information of an open device (the info list).
class Info : public ComponentCollection {
public:
    explicit Info(Device* pDev);

    PropertyS deviceDriverVersion;
    PropertyS driverDate;
    PropertyS driverVersion;
    EnumPropertyI<TDeviceState> state;
    PropertyS loadedSettings;
    PropertyS logFile;
    PropertyI captureBufferAlignment;
    PropertyS recommendedListsForUIs;
};

/// Settings, requests and acquisition of an open device. Copies share one record, freed with the last copy.
class FunctionInterface {
public:
    explicit FunctionInterface(Device* pDev);
    virtual ~FunctionInterface() = default;
    FunctionInterface(const FunctionInterface&) = default;
    FunctionInterface& operator=(const FunctionInterface&) = default;

    Device* getDevice() const;
    HDRV hDrv() const;

    /// Brings the request objects in line with the driver's request list.
    void updateRequests() const;
    int requestCount() const;
    /// The request object for a request number; std::out_of_range past the end. The object lives until
    /// updateRequests() finds the driver has fewer requests.
    Request* getRequest(int nr) const;
    /// The request bound to the driver's current request layout; null when the driver has none.
    Request* getCurrentRequestLayout() const;

    /// Re-reads the capture setting names when the setting list changed.
    void updateSettings() const;
    /// The capture setting names (after updateSettings()).
    std::vector<std::string> getAvailableSettings() const;
    /// Creates a capture setting derived from parentName; pList (optional) receives the new list (or -1).
    /// Returns the library's code.
    int createSetting(const std::string& name, const std::string& parentName, ComponentList* pList = nullptr) const;

    // Acquisition; each returns the library's code.
    int acquisitionStart() const;
    int acquisitionStop() const;
    /// Queues one request configured by the request control requestCtrlNr; -2118 when none is free.
    int imageRequestSingle(int requestCtrlNr = 0, int* pRequestUsed = nullptr) const;
    /// Waits for a finished request; 0 and its number, or a nonzero code when nothing finished in time.
    int imageRequestWaitFor(int timeout_ms, int queueNr, int& requestNr) const;
    int imageRequestUnlock(int requestNr) const;
    int imageRequestReset(int requestCtrlNr = 0, int mode = 0) const;

    // Setting storage; each returns the library's code.
    int saveSetting(const std::string& name, TStorageFlag flags = sfNative, TScope scope = sUser) const;
    int loadSetting(const std::string& name, TStorageFlag flags = sfNative, TScope scope = sUser) const;
    int saveSettingToDefault(TScope scope = sUser) const;
    int loadSettingFromDefault(TScope scope = sUser) const;
    static int isSettingAvailable(const std::string& name, TStorageFlag flags = sfNative, TScope scope = sUser);
    static int deleteSetting(const std::string& name, TStorageFlag flags = sfNative, TScope scope = sUser);

    const ComponentList& requestList() const;
    const ComponentList& requestCtrlList() const;
    const ComponentList& settingList() const;
    /// "RequestCount" of the system settings.
    const PropertyI& requestCountProperty() const;
    /// "CaptureBufferAlignment" of the info list.
    const PropertyI& captureBufferAlignment() const;

private:
    struct Data;
    std::shared_ptr<Data> pData_;
};

} // namespace acquire
} // namespace Ostara

#endif

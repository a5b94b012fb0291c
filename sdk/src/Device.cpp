/*
 * Wraps the device manager's C API in C++ objects. DeviceManager initialises the library and keeps
 * one Device per device handle it has seen. Device binds the device's descriptive properties by
 * name and caches the driver handle of an open device. FunctionInterface opens its device and
 * forwards request, setting and acquisition calls using that handle. Each class keeps its state in
 * a Data object held through shared_ptr. The device list, the request objects and the setting
 * names are each cached against a library change counter and rebuilt under a mutex only when that
 * counter has moved.
 */
#include "ostara/acquire/Device.h"

#include "ostara/acquire/Request.h"

#include <stdexcept>

namespace Ostara {
namespace acquire {

using detail::check;

// ---------------------------------------------------------------------------------------------------------------------
// UserData
// ---------------------------------------------------------------------------------------------------------------------

UserData::UserData(HDEV hDev) : hDev_(hDev) {
    // When the device has no "UserData" component, or it is not a list, the constructor returns
    // before initialised_ is set and every member stays unbound.
    ComponentLocator locator(hDev);
    Component userData;
    if (!locator.bindComponent(userData, "UserData") || !userData.isList()) {
        return;
    }
    // From here on names resolve inside the UserData list rather than at device level, so
    // "ReconnectBehaviour" and the others are that list's children.
    locator_ = ComponentLocator(userData.hObj());
    locator_.bindComponent(reconnectBehaviour, "ReconnectBehaviour");
    locator_.bindComponent(memoryAvailable_bytes, "MemoryAvailable_bytes");
    locator_.bindComponent(memoryConsumed_bytes, "MemoryConsumed_bytes");
    locator_.bindSearchBase(userData.hObj(), "Entries");
    // Set only at the end, so initialised_ marks a UserData list that was found and had all of its
    // binds attempted.
    initialised_ = true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------------------------------------------------

Device::Device(HDEV hDev) : pData_(std::make_shared<Data>(hDev)), userData_(hDev) {
    // Each property is looked up by name at device level. The bool from bindComponent is ignored,
    // so a name the device lacks leaves that member unbound without stopping the others.
    ComponentLocator locator(hDev);
    locator.bindComponent(deviceClass, "DeviceClass");
    locator.bindComponent(family, "Family");
    locator.bindComponent(product, "Product");
    locator.bindComponent(capabilities, "Capabilities");
    locator.bindComponent(serial, "Serial");
    locator.bindComponent(state, "State");
    locator.bindComponent(deviceID, "DeviceID");
    locator.bindComponent(deviceVersion, "DeviceVersion");
    locator.bindComponent(firmwareVersion, "FirmwareVersion");
    locator.bindComponent(loadSettings, "LoadSettings");
    locator.bindComponent(autoLoadSettingOrder, "AutoLoadSettingOrder");
    locator.bindComponent(interfaceLayout, "InterfaceLayout");
    locator.bindComponent(customDataDirectory, "CustomDataDirectory");
    locator.bindComponent(defaultRequestCount, "DefaultRequestCount");
    locator.bindComponent(resultQueueCount, "ResultQueueCount");
    locator.bindComponent(userControlledImageProcessingEnable, "UserControlledImageProcessingEnable");
    locator.bindComponent(allowUnrecommendedFeatures, "AllowUnrecommendedFeatures");
    locator.bindComponent(acquisitionStartStopBehaviour, "AcquisitionStartStopBehaviour");
    locator.bindComponent(HWUpdateResult, "HWUpdateResult");
    locator.bindComponent(manufacturer, "Manufacturer");
    locator.bindComponent(desiredAccess, "DesiredAccess");
    locator.bindComponent(grantedAccess, "GrantedAccess");
}

// Always asks the library rather than trusting the cache, then overwrites pData_->hDrv. A closed
// device therefore resets the cache to TZDM_INVALID_HANDLE.
HDRV Device::refreshDriverHandle() const {
    HDRV hDrv = TZDM_INVALID_HANDLE;
    check(DMR_GetDriverHandle(pData_->hDev, &hDrv), "hDrv", __LINE__, TZDM_INVALID_HANDLE);
    pData_->hDrv = hDrv;
    return hDrv;
}

// The handle is cached only after a zero result. On failure raiseException throws on every path,
// so the cache is left untouched.
void Device::open() {
    HDRV hDrv = TZDM_INVALID_HANDLE;
    const int result = DMR_OpenDevice(pData_->hDev, &hDrv);
    if (result != 0) {
        ExceptionFactory::raiseException("open", __LINE__, result, TZDM_INVALID_HANDLE, "Open device failed");
    }
    pData_->hDrv = hDrv;
}

// Queries the live handle first, so closing works even when the cache is stale. A device that is
// not open is left alone, and no error is raised.
void Device::close() {
    const HDRV hDrv = refreshDriverHandle();
    if (hDrv != TZDM_INVALID_HANDLE) {
        check(DMR_CloseDevice(hDrv, pData_->hDev), "close", __LINE__, TZDM_INVALID_HANDLE);
        pData_->hDrv = TZDM_INVALID_HANDLE;
    }
}

// Has the side effect of refreshing the cached driver handle.
bool Device::isOpen() const {
    return refreshDriverHandle() != TZDM_INVALID_HANDLE;
}

// Fast path: a valid cached handle is returned without a library call. Only an invalid cache
// triggers a query, which also stores the result.
HDRV Device::hDrv() const {
    const HDRV hDrv = pData_->hDrv;
    return hDrv != TZDM_INVALID_HANDLE ? hDrv : refreshDriverHandle();
}

// An open device counts as in use without asking the library. Only a closed device is checked
// through diiDeviceIsInUse, which can report use by another process or handle.
bool Device::isInUse() const {
    if (isOpen()) {
        return true;
    }
    int inUse = 0;
    size_t size = sizeof(inUse);
    // size goes in as the buffer size of inUse; the library reads and may update it.
    const int result = DMR_GetDeviceInfoEx(pData_->hDev, diiDeviceIsInUse, &inUse, &size);
    if (result != 0) {
        ExceptionFactory::raiseException("isInUse", __LINE__, result, TZDM_INVALID_HANDLE,
                                         "Failed to check for device usage");
    }
    return inUse != 0;
}

// Wraps whatever handle the library reports. A nonzero result throws, so an empty list is never
// returned silently.
ComponentList Device::deviceDriverFeatureList() const {
    HOBJ hList = TZDM_INVALID_HANDLE;
    size_t size = sizeof(hList);
    const int result = DMR_GetDeviceInfoEx(pData_->hDev, diiDeviceDriverFeatureList, &hList, &size);
    if (result != 0) {
        ExceptionFactory::raiseException("deviceDriverFeatureList", __LINE__, result, TZDM_INVALID_HANDLE,
                                         "Failed to query handle of device driver feature list");
    }
    return ComponentList(hList);
}

// ---------------------------------------------------------------------------------------------------------------------
// DeviceManager
// ---------------------------------------------------------------------------------------------------------------------

DeviceManager::DeviceManager() : pData_(std::make_shared<Data>()) {
    const int result = DMR_Init(&pData_->hDmr);
    // A throw here destroys pData_, and with it the Data object. Resetting hDmr first makes its
    // destructor skip DMR_Close for a library that never initialised.
    if (result != 0) {
        pData_->hDmr = TZDM_INVALID_HANDLE; // nothing to close
        ExceptionFactory::raiseException("DeviceManager", __LINE__, result, TZDM_INVALID_HANDLE, "DMR_Init failed");
    }
}

// The Device objects are destroyed first, while the library is still initialised, and DMR_Close
// follows only when DMR_Init succeeded.
DeviceManager::Data::~Data() {
    devices.clear();
    if (hDmr != TZDM_INVALID_HANDLE) {
        DMR_Close();
    }
}

void DeviceManager::updateDeviceList() const {
    check(DMR_UpdateDeviceList(0, 0), "updateDeviceList", __LINE__, TZDM_INVALID_HANDLE);
}

// Reads the change counter of the device-manager object hDmr; refresh compares it against the
// value it last remembered.
unsigned int DeviceManager::changedCount() const {
    unsigned int counter = 0;
    check(OBJ_GetChangedCounter(pData_->hDmr, &counter), "changedCount", __LINE__, pData_->hDmr);
    return counter;
}

// Callers must already hold pData_->lock; refresh does not lock. The first call always reads,
// because counterRead is still false. Later calls return at once while the counter is unchanged.
void DeviceManager::refresh() const {
    const unsigned int counter = changedCount();
    if (pData_->counterRead && counter == pData_->lastChangedCounter) {
        return;
    }
    unsigned int count = 0;
    check(DMR_GetDeviceCount(&count), "refresh", __LINE__, TZDM_INVALID_HANDLE);
    // Only indices past the held count are looked up, and devices are never removed. Example: 2
    // devices held and count 4 means indices 2 and 3 are queried and appended.
    for (unsigned int i = static_cast<unsigned int>(pData_->devices.size()); i < count; ++i) {
        HDEV hDev = TZDM_INVALID_HANDLE;
        // The "*" search string with '*' as wildcard matches any serial, so the index alone
        // selects the device.
        if (DMR_GetDevice(&hDev, dsmSerial, "*", i, '*') == 0 && hDev != TZDM_INVALID_HANDLE) {
            pData_->devices.push_back(std::make_unique<Device>(hDev));
        }
    }
    // Remember the counter only once every device it announced is held, so a failed lookup is retried next time.
    if (pData_->devices.size() >= count) {
        // Example: with 2 held and count 4, if index 3 fails, size is 3, which is below 4. The
        // counter is not stored, so the next call queries index 3 again.
        pData_->lastChangedCounter = counter;
        pData_->counterRead = true;
    }
}

// Refreshes under the lock before counting, so a newly announced device is included.
unsigned int DeviceManager::deviceCount() const {
    std::lock_guard<std::mutex> lock(pData_->lock);
    refresh();
    return static_cast<unsigned int>(pData_->devices.size());
}

// The returned pointer stays valid while the manager's Data lives, because devices are never
// erased before its destructor.
Device* DeviceManager::getDevice(unsigned int index) const {
    std::lock_guard<std::mutex> lock(pData_->lock);
    refresh();
    if (index >= pData_->devices.size()) {
        throw std::out_of_range("DeviceManager::getDevice: index " + std::to_string(index) + " past the end (" +
                                std::to_string(pData_->devices.size()) + " devices)");
    }
    return pData_->devices[index].get();
}

// The library resolves the search into a handle. That handle is then matched against the held
// Device objects, so the result is always a pointer owned by the manager.
Device* DeviceManager::getDevice(int searchMode, const std::string& searchString, unsigned int devNr,
                                 char wildcard) const {
    std::lock_guard<std::mutex> lock(pData_->lock);
    refresh();
    HDEV hDev = TZDM_INVALID_HANDLE;
    if (DMR_GetDevice(&hDev, searchMode, searchString.c_str(), devNr, wildcard) != 0) {
        // A library lookup failure is reported as nullptr, not as an exception.
        return nullptr;
    }
    for (const auto& pDev : pData_->devices) {
        if (pDev->hDev() == hDev) {
            return pDev.get();
        }
    }
    // Also nullptr when the library found a device this manager does not yet hold.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// Info
// ---------------------------------------------------------------------------------------------------------------------

Info::Info(Device* pDev) : ComponentCollection(pDev) {
    // The locator is rooted at the device's dmltInfo list; that list's handle becomes hRoot_ and
    // each name below resolves inside it.
    DeviceComponentLocator locator(pDev, dmltInfo);
    hRoot_ = locator.hObj();
    locator.bindComponent(deviceDriverVersion, "DeviceDriverVersion");
    locator.bindComponent(driverDate, "DriverDate");
    locator.bindComponent(driverVersion, "DriverVersion");
    locator.bindComponent(state, "State");
    locator.bindComponent(loadedSettings, "LoadedSettings");
    locator.bindComponent(logFile, "LogFile");
    locator.bindComponent(captureBufferAlignment, "CaptureBufferAlignment");
    locator.bindComponent(recommendedListsForUIs, "RecommendedListsForUIs");
}

// ---------------------------------------------------------------------------------------------------------------------
// FunctionInterface
// ---------------------------------------------------------------------------------------------------------------------

struct FunctionInterface::Data {
    explicit Data(Device* p) : pDev(p) {}
    Device* const pDev; // the device manager keeps every device for the program's lifetime
    // Handles captured once in the constructor; the accessors below return references to them.
    ComponentList requestList;
    ComponentList requestCtrlList;
    ComponentList settingList;
    PropertyI requestCount;
    PropertyI captureBufferAlignment;
    // A Request numbered -1 bound to the CurrentRequestLayout; null when the info list has no such
    // component.
    std::unique_ptr<Request> pCurrentRequestLayout;
    // Lock order: requestLock and settingLock are never held together.
    std::mutex requestLock;
    std::vector<std::unique_ptr<Request>> requests; // guarded by requestLock
    // The driver builds its request lists anew whenever "RequestCount" is written, with new handles: the request
    // objects are bound again when its change counter moves.
    unsigned int requestCountCounter = 0; // guarded by requestLock
    mutable std::mutex settingLock;
    std::vector<std::string> settingNames; // guarded by settingLock
    unsigned int settingListCounter = 0;   // guarded by settingLock
    bool settingsRead = false;             // guarded by settingLock
};

// Opens the device when needed, so every later call through hDrv() has a driver handle to use.
FunctionInterface::FunctionInterface(Device* pDev) : pData_(std::make_shared<Data>(pDev)) {
    if (!pDev->isOpen()) {
        pDev->open();
    }
    pData_->settingList = ComponentList(DeviceComponentLocator(pDev, dmltSetting).hObj());
    pData_->requestList = ComponentList(DeviceComponentLocator(pDev, dmltRequest).hObj());
    pData_->requestCtrlList = ComponentList(DeviceComponentLocator(pDev, dmltRequestCtrl).hObj());
    DeviceComponentLocator(pDev, dmltSystemSettings).bindComponent(pData_->requestCount, "RequestCount");
    DeviceComponentLocator info(pDev, dmltInfo);
    info.bindComponent(pData_->captureBufferAlignment, "CaptureBufferAlignment");
    // Taking the snapshot before the first updateRequests stops that call from rebinding the
    // requests it is about to create. Without RequestCount the counter stays 0 and rebinding never
    // happens.
    if (pData_->requestCount.hObj() != TZDM_INVALID_HANDLE) {
        pData_->requestCountCounter = pData_->requestCount.changedCounter();
    }
    updateRequests();
    Component layout;
    // updateRequests has already run by now, so pCurrentRequestLayout was still null during that
    // first call and was not rebound.
    if (info.bindComponent(layout, "CurrentRequestLayout")) {
        pData_->pCurrentRequestLayout = std::make_unique<Request>(pDev, -1);
    }
}

Device* FunctionInterface::getDevice() const {
    return pData_->pDev;
}

HDRV FunctionInterface::hDrv() const {
    return pData_->pDev->hDrv();
}

// Brings the Request objects in line with the request list's current size. Example: 4 held and a
// list of 2 destroys requests 2 and 3, while 2 held and a list of 5 appends requests 2, 3 and 4.
void FunctionInterface::updateRequests() const {
    std::lock_guard<std::mutex> lock(pData_->requestLock);
    const size_t count = pData_->requestList.size();
    auto& requests = pData_->requests;
    if (requests.size() > count) {
        // The objects past the new size are destroyed here, so pointers previously returned for
        // them no longer refer to live Requests.
        requests.resize(count);
    }
    if (pData_->requestCount.hObj() != TZDM_INVALID_HANDLE) {
        const unsigned int counter = pData_->requestCount.changedCounter();
        if (counter != pData_->requestCountCounter) {
            // Rebound in place: callers keep their pointers. The driver only accepts a new count while every
            // request is idle, so nobody reads through these objects meanwhile.
            pData_->requestCountCounter = counter;
            for (size_t i = 0; i < requests.size(); ++i) {
                *requests[i] = Request(pData_->pDev, static_cast<int>(i));
            }
            if (pData_->pCurrentRequestLayout) {
                *pData_->pCurrentRequestLayout = Request(pData_->pDev, -1);
            }
        }
    }
    // Appended objects are new allocations; existing ones keep their addresses.
    for (size_t i = requests.size(); i < count; ++i) {
        requests.push_back(std::make_unique<Request>(pData_->pDev, static_cast<int>(i)));
    }
}

int FunctionInterface::requestCount() const {
    // updateRequests takes requestLock itself, and std::mutex is not recursive, so it has to run
    // before the lock here.
    updateRequests();
    std::lock_guard<std::mutex> lock(pData_->requestLock);
    return static_cast<int>(pData_->requests.size());
}

Request* FunctionInterface::getRequest(int nr) const {
    updateRequests();
    std::lock_guard<std::mutex> lock(pData_->requestLock);
    // Negative numbers and numbers past the end both throw std::out_of_range.
    if (nr < 0 || static_cast<size_t>(nr) >= pData_->requests.size()) {
        throw std::out_of_range("FunctionInterface::getRequest: request " + std::to_string(nr) + " does not exist (" +
                                std::to_string(pData_->requests.size()) + " requests)");
    }
    return pData_->requests[static_cast<size_t>(nr)].get();
}

// No refresh here; the object is rebound in place by updateRequests, so the pointer stays the
// same.
Request* FunctionInterface::getCurrentRequestLayout() const {
    return pData_->pCurrentRequestLayout.get();
}

// Reads the setting names again only when the list's change counter moved or on the first call.
// Names are gathered into a local vector and swapped in, so the cache is replaced in one step.
void FunctionInterface::updateSettings() const {
    std::lock_guard<std::mutex> lock(pData_->settingLock);
    const unsigned int counter = pData_->settingList.changedCounter();
    if (pData_->settingsRead && counter == pData_->settingListCounter) {
        return;
    }
    std::vector<std::string> names;
    for (Component c = pData_->settingList.firstChild(); c.isValid(); ++c) {
        names.push_back(c.name());
    }
    pData_->settingNames.swap(names);
    pData_->settingListCounter = counter;
    pData_->settingsRead = true;
}

// Returns a copy of the cached names without reading the list. The cache is filled only by
// updateSettings, which runs from createSetting.
std::vector<std::string> FunctionInterface::getAvailableSettings() const {
    std::lock_guard<std::mutex> lock(pData_->settingLock);
    return pData_->settingNames;
}

int FunctionInterface::createSetting(const std::string& name, const std::string& parentName,
                                     ComponentList* pList) const {
    HOBJ hList = TZDM_INVALID_HANDLE;
    const int result = DMR_CreateSetting(hDrv(), name.c_str(), parentName.c_str(), &hList);
    // Runs whether or not creation succeeded, so the cached names follow the list in both cases.
    updateSettings();
    if (pList != nullptr) {
        *pList = (result == 0 && hList != TZDM_INVALID_HANDLE) ? ComponentList(hList) : ComponentList();
    }
    // The library code is returned as is and never turned into an exception; callers must check
    // it.
    return result;
}

int FunctionInterface::acquisitionStart() const {
    // This and the calls below pass the library's result code through unchanged and never throw
    // for a nonzero result.
    return DMR_AcquisitionStart(hDrv());
}

int FunctionInterface::acquisitionStop() const {
    return DMR_AcquisitionStop(hDrv());
}

int FunctionInterface::imageRequestSingle(int requestCtrlNr, int* pRequestUsed) const {
    return DMR_ImageRequestSingle(hDrv(), requestCtrlNr, pRequestUsed);
}

int FunctionInterface::imageRequestWaitFor(int timeout_ms, int queueNr, int& requestNr) const {
    // Preset so the caller sees -1 whenever the library does not write a request number.
    requestNr = -1;
    return DMR_ImageRequestWaitFor(hDrv(), timeout_ms, queueNr, &requestNr);
}

int FunctionInterface::imageRequestUnlock(int requestNr) const {
    return DMR_ImageRequestUnlock(hDrv(), requestNr);
}

int FunctionInterface::imageRequestReset(int requestCtrlNr, int mode) const {
    return DMR_ImageRequestReset(hDrv(), requestCtrlNr, mode);
}

int FunctionInterface::saveSetting(const std::string& name, TStorageFlag flags, TScope scope) const {
    return DMR_SaveSetting(hDrv(), name.c_str(), flags, scope);
}

int FunctionInterface::loadSetting(const std::string& name, TStorageFlag flags, TScope scope) const {
    return DMR_LoadSetting(hDrv(), name.c_str(), flags, scope);
}

int FunctionInterface::saveSettingToDefault(TScope scope) const {
    return DMR_SaveSettingToDefault(hDrv(), scope);
}

int FunctionInterface::loadSettingFromDefault(TScope scope) const {
    return DMR_LoadSettingFromDefault(hDrv(), scope);
}

int FunctionInterface::isSettingAvailable(const std::string& name, TStorageFlag flags, TScope scope) {
    // Works without the device or its driver handle, by name, flags and scope only.
    return OBJ_IsSettingAvailable(name.c_str(), flags, scope);
}

int FunctionInterface::deleteSetting(const std::string& name, TStorageFlag flags, TScope scope) {
    return OBJ_DeleteSetting(name.c_str(), flags, scope);
}

const ComponentList& FunctionInterface::requestList() const {
    // These references point into the shared Data and stay valid while pData_ is held.
    return pData_->requestList;
}
const ComponentList& FunctionInterface::requestCtrlList() const {
    return pData_->requestCtrlList;
}
const ComponentList& FunctionInterface::settingList() const {
    return pData_->settingList;
}
const PropertyI& FunctionInterface::requestCountProperty() const {
    return pData_->requestCount;
}
const PropertyI& FunctionInterface::captureBufferAlignment() const {
    return pData_->captureBufferAlignment;
}

} // namespace acquire
} // namespace Ostara

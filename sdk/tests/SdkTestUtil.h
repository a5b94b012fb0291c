// Shared helpers of the device access layer tests: one device manager per test process, on the library's virtual
// cameras, with the library's storage in a private temporary folder.
#ifndef OSTARA_ACQUIRE_SDK_TEST_UTIL_H
#define OSTARA_ACQUIRE_SDK_TEST_UTIL_H

#include "ostara/acquire/Acquire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace sdktest {

using namespace Ostara::acquire;

/// The process-wide device manager (created on first use; closes the library at exit).
inline DeviceManager& deviceManager() {
    static std::unique_ptr<DeviceManager> pManager = [] {
        char dataDir[] = "/tmp/tellurix_sdk_test_XXXXXX";
        const char* pDir = mkdtemp(dataDir);
        if (pDir != nullptr) {
            setenv("XDG_DATA_HOME", pDir, 1);
            setenv("TZDM_GLOBAL_DIR", (std::string(pDir) + "/global").c_str(), 1);
        }
        return std::make_unique<DeviceManager>();
    }();
    return *pManager;
}

/// The virtual camera with that serial number, null when the library does not offer it (yet).
inline Device* findDevice(const std::string& serial) {
    return deviceManager().getDevice(dsmSerial, serial, 0, '*');
}

/// A closed device: closes it when a previous test left it open.
inline Device* closedDevice(const std::string& serial) {
    Device* pDev = findDevice(serial);
    if (pDev != nullptr && pDev->isOpen()) {
        pDev->close();
    }
    return pDev;
}

/// The handle of a component below base (a name or a path), -1 when there is none.
inline HOBJ findBelow(HOBJ base, const std::string& name, int mode = smAnyComponent) {
    HOBJ h = TZDM_INVALID_HANDLE;
    if (OBJ_GetHandleEx(base, name.c_str(), &h, mode, SEARCH_DEPTH_UNLIMITED) != 0) {
        return TZDM_INVALID_HANDLE;
    }
    return h;
}

/// Calls fn for every component below list (depth first, tree order) until fn returns true; returns that component.
template <typename FN> Component findInTree(HOBJ list, FN&& fn) {
    for (Component c = ComponentList(list).firstChild(); c.isValid(); ++c) {
        if (fn(c)) {
            return c;
        }
        if (c.isList()) {
            Component found = findInTree(c.hObj(), fn);
            if (found.isValid()) {
                return found;
            }
        }
    }
    return Component();
}

} // namespace sdktest

/// Skips the test (at run time) when the library does not offer the device.
#define SDK_REQUIRE_DEVICE(var, serial)                                                                                \
    Ostara::acquire::Device* var = sdktest::closedDevice(serial);                                                      \
    if (var == nullptr) {                                                                                              \
        GTEST_SKIP() << "virtual camera " << serial << " is not offered by the device manager library";                \
    }

#endif

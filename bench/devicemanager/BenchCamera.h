// What the device manager benchmarks share: the library started once per program with its storage folders in a
// temporary folder (so that no user setting changes the cameras), feature look-ups, and an open camera that is
// stopped, drained and closed again at the end of a benchmark.
#pragma once

#include "tzDeviceManager.h"

#include <cstdlib>
#include <string>

namespace benchcam {

class Library {
public:
    // virtualDevices: the value of TZDM_VIRTUAL_DEVICES, which virtual cameras the library offers.
    explicit Library(const char* virtualDevices) {
        char tmpl[] = "/tmp/tzdm-bench-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        dir_ = dir != nullptr ? dir : "/tmp";
        setenv("XDG_DATA_HOME", (dir_ + "/user").c_str(), 1);
        setenv("TZDM_GLOBAL_DIR", (dir_ + "/global").c_str(), 1);
        setenv("TZDM_VIRTUAL_DEVICES", virtualDevices, 1);
        ok_ = DMR_Init(&hDmr_) == 0;
    }
    ~Library() {
        DMR_Close();
        const std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool ok() const { return ok_; }

private:
    std::string dir_;
    HDMR hDmr_ = -1;
    bool ok_ = false;
};

// The library of this program, started on first use; each benchmark program defines it with the cameras it needs.
Library& library();

inline HOBJ find(HOBJ base, const char* name) {
    HOBJ h = -1;
    OBJ_GetHandleEx(base, name, &h, 0, SEARCH_DEPTH_UNLIMITED);
    return h;
}

// A feature of the capture setting "Base".
inline HOBJ setting(HDRV drv, const char* name) {
    HOBJ base = -1;
    DMR_FindList(drv, "Base", dmltSetting, 0, &base);
    return find(base, name);
}

// Stops the acquisition and hands every request back, so that the next run starts with all of them free.
inline void stopAndDrain(HDRV drv) {
    DMR_AcquisitionStop(drv);
    DMR_ImageRequestReset(drv, 0, 0);
    int nr = -1;
    while (DMR_ImageRequestWaitFor(drv, 0, 0, &nr) == 0) {
        DMR_ImageRequestUnlock(drv, nr);
    }
}

/// An open camera that is closed again at the end of the benchmark; drv() is negative when it could not be opened.
class Camera {
public:
    explicit Camera(const char* serial, int layout = dilGenICam) {
        HDEV dev = -1;
        if (library().ok() && DMR_GetDevice(&dev, 1, serial, 0, '*') == 0) {
            OBJ_SetI(find(dev, "InterfaceLayout"), layout, 0);
            DMR_OpenDevice(dev, &drv_);
        }
        dev_ = dev;
    }
    ~Camera() {
        if (drv_ >= 0) {
            stopAndDrain(drv_);
            DMR_CloseDevice(drv_, dev_);
        }
    }
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    HDRV drv() const { return drv_; }

private:
    HDEV dev_ = -1;
    HDRV drv_ = -1;
};

} // namespace benchcam

// Test fixture: the library with its storage folders in a temporary folder.
#pragma once

#include "tzDeviceManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The data pointer of the packed ImageBuffer sits at offset 20: read it by value, never bind a reference to it.
inline void* dataOf(const ImageBuffer* b) {
    void* p = b->data;
    return p;
}

// Each test gets its own temporary folder: SetUp points the user and global storage folders and
// the virtual device list there through environment variables before DMR_Init, and TearDown calls
// DMR_Close before deleting the folder.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array;
        // dir points into tmpl, which is why it is copied into dir_.
        char tmpl[] = "/tmp/tzdm-test-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        ASSERT_NE(dir, nullptr);
        dir_ = dir;
        setenv("XDG_DATA_HOME", (dir_ + "/user").c_str(), 1);
        setenv("TZDM_GLOBAL_DIR", (dir_ + "/global").c_str(), 1);
        // devices() is virtual, and SetUp runs on the fully built test object, so a subclass's
        // override chooses the device list.
        setenv("TZDM_VIRTUAL_DEVICES", devices(), 1);
        ASSERT_EQ(DMR_Init(&hDmr_), 0);
    }
    void TearDown() override {
        EXPECT_EQ(DMR_Close(), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    virtual const char* devices() const { return "VD1,VD1b,VD2,VD3,VD4"; }

    HDEV device(const char* serial) {
        HDEV h = -1;
        // On failure h stays -1, and EXPECT lets the test go on with that handle.
        EXPECT_EQ(DMR_GetDevice(&h, 1, serial, 0, '*'), 0);
        return h;
    }
    HDRV open(const char* serial) {
        HDRV drv = -1;
        EXPECT_EQ(DMR_OpenDevice(device(serial), &drv), 0);
        return drv;
    }
    static HOBJ find(HOBJ base, const char* name, int mode = 0) {
        HOBJ h = -1;
        EXPECT_EQ(OBJ_GetHandleEx(base, name, &h, mode, SEARCH_DEPTH_UNLIMITED), 0);
        return h;
    }
    // A feature of the capture setting "Base" (names below the driver list may repeat in the requests).
    static HOBJ cam(HDRV drv, const char* name) {
        HOBJ base = -1;
        EXPECT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
        return find(base, name);
    }
    static std::string text(HOBJ h, int index = 0, const char* format = nullptr) {
        // The buffer starts at 8 bytes; on PH_INPUT_BUFFER_TOO_SMALL the code takes size as the
        // length needed, resizes to it and retries once.
        std::vector<char> buf(8);
        size_t size = buf.size();
        int rc = OBJ_GetSFormattedEx(h, buf.data(), &size, format, index);
        if (rc == PH_INPUT_BUFFER_TOO_SMALL) {
            buf.resize(size);
            rc = OBJ_GetSFormattedEx(h, buf.data(), &size, format, index);
        }
        EXPECT_EQ(rc, 0);
        return rc == 0 ? std::string(buf.data()) : std::string();
    }
    static std::string query(HOBJ h, int q) {
        char* p = nullptr;
        // The library builds the string through alloc, so it is released with delete[] to match
        // the new[] there.
        EXPECT_EQ(OBJ_GetSWithInplaceConstruction(h, q, &p, &alloc, 0, 0), 0);
        std::string s = p != nullptr ? p : "";
        delete[] p;
        return s;
    }
    static char* alloc(const char* t, size_t size) {
        // Exactly size bytes are copied, so the string constructor reading p relies on size
        // counting the terminating zero.
        char* p = new char[size];
        std::memcpy(p, t, size);
        return p;
    }
    static int kind(HOBJ h) {
        int k = 0;
        EXPECT_EQ(OBJ_GetType(h, &k), 0);
        return k;
    }
    static unsigned flags(HOBJ h) {
        unsigned f = 0;
        EXPECT_EQ(OBJ_GetFlags(h, &f), 0);
        return f;
    }
    static double getF(HOBJ h) {
        double v = 0;
        EXPECT_EQ(OBJ_GetF(h, &v, 0), 0);
        return v;
    }
    static int64_t getI64(HOBJ h) {
        int64_t v = 0;
        EXPECT_EQ(OBJ_GetI64(h, &v, 0), 0);
        return v;
    }
    static unsigned counter(HOBJ h) {
        unsigned c = 0;
        EXPECT_EQ(OBJ_GetChangedCounter(h, &c), 0);
        return c;
    }
    std::string dir_;
    HDMR hDmr_ = -1;
};

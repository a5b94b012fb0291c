// Camera features with state of their own: device files, user sets, the demonstration features, the two interface
// layouts with the feature names the binding classes look for, simulation controls and setting portability.
#include "Fixture.h"

#include <fstream>
#include <map>

namespace {

// One property's state in a snapshot. text joins every value with "|" after each, so values a and
// b read "a|b|". flags keeps the property's flags so that writeable entries can be picked out.
struct Walked {
    std::string text;
    unsigned flags = 0;
};

class Features : public LibraryFixture {
protected:
    // Resolves a path relative to list and reports a failed call together with the path. The
    // handle stays -1 if nothing was found.
    static HOBJ child(HOBJ list, const char* path) {
        HOBJ h = -1;
        EXPECT_EQ(OBJ_GetHandleEx(list, path, &h, 0, 0), 0) << path;
        return h;
    }
    // Runs a method with all its parameters in one string, passing " " to OBJ_Execute with them,
    // and returns the method's own result. result starts at 12345 so that a method that never ran
    // does not read as 0. OBJ_Execute's return code goes to rc when a pointer is given.
    static int execute(HOBJ method, const char* params = nullptr, int* rc = nullptr) {
        int result = 12345;
        const int r = OBJ_Execute(method, params, " ", &result);
        if (rc != nullptr) {
            *rc = r;
        }
        return result;
    }
    // The device-specific data list is found by a null name, and name is then searched below it.
    static HOBJ devSpec(HDRV drv, const char* name) {
        HOBJ list = -1;
        EXPECT_EQ(DMR_FindList(drv, nullptr, dmltDeviceSpecificData, 0, &list), 0);
        return find(list, name);
    }
    // The driver feature list comes from device info on the device handle, so it is reachable
    // while the device is closed. size is the size of the handle written.
    static HOBJ driverFeature(HDEV dev, const char* name) {
        HOBJ list = -1;
        size_t size = sizeof list;
        EXPECT_EQ(DMR_GetDeviceInfoEx(dev, diiDeviceDriverFeatureList, &list, &size), 0);
        return find(list, name);
    }
    // Every property below a list with all its values as text, keyed by its path.
    static void walk(HOBJ list, const std::string& prefix, std::map<std::string, Walked>& out) {
        HOBJ h = -1;
        // An empty list, or one whose first child cannot be read, adds nothing.
        if (OBJ_GetFirstChild(list, &h) != 0) {
            return;
        }
        while (h >= 0) {
            // Paths start with "/" because the top prefix is empty, giving keys such as
            // "/UserSetControl/UserSetSelector". A later property with the same path replaces an
            // earlier one.
            const std::string path = prefix + "/" + query(h, strName);
            const int k = kind(h);
            if (k == ckList) {
                walk(h, path, out);
            } else if ((k & ckProperty) && k != ckPointerProperty) {
                unsigned n = 0;
                OBJ_GetValCount(h, &n);
                Walked w;
                w.flags = flags(h);
                // Each value index is formatted separately, so vectors and bit sets compare value
                // by value.
                for (unsigned i = 0; i < n; ++i) {
                    w.text += text(h, static_cast<int>(i)) + "|";
                }
                out[path] = w;
            }
            HOBJ next = -1;
            // A failing sibling query ends the walk just as a negative handle does.
            if (OBJ_GetNextSibling(h, &next) != 0) {
                break;
            }
            h = next;
        }
    }
    // Keeps only the properties writeable at the time of the walk, so read-only status and info
    // features take no part in before-and-after comparisons. A feature locked while streaming also
    // drops out.
    static std::map<std::string, std::string> writeableValues(HOBJ list) {
        std::map<std::string, Walked> all;
        walk(list, "", all);
        std::map<std::string, std::string> out;
        for (auto& [path, w] : all) {
            if (w.flags & cflWriteable) {
                out[path] = w.text;
            }
        }
        return out;
    }
    // A feature of the GenICam camera (names below "Base" may repeat in the host processing lists).
    static HOBJ gc(HDRV drv, const char* name) {
        // The GenICam list lies at "Camera/GenICam" below "Base". In the device-specific layout it
        // is absent, so child fails the expectation and returns -1.
        HOBJ genicam = child(baseSetting(drv), "Camera/GenICam");
        return find(genicam, name);
    }
    static HOBJ baseSetting(HDRV drv) {
        HOBJ base = -1;
        EXPECT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
        return base;
    }
};

// The file access features of one open camera, driven as a reader or writer of device files would.
class DeviceFile {
public:
    // h_ holds the handles in the order of names: 0 selector, 1 operation, 2 execute, 3 open mode,
    // 4 access buffer, 5 offset, 6 length, 7 status, 8 result, 9 file size. Every index used below
    // relies on this order.
    explicit DeviceFile(HDRV drv) {
        const char* names[] = {"FileSelector",     "FileOperationSelector", "FileOperationExecute",
                               "FileOpenMode",     "FileAccessBuffer",      "FileAccessOffset",
                               "FileAccessLength", "FileOperationStatus",   "FileOperationResult",
                               "FileSize"};
        HOBJ base = -1;
        EXPECT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
        for (int i = 0; i < 10; ++i) {
            // The search below Base has unlimited depth because the file features lie below
            // Camera/GenICam.
            EXPECT_EQ(OBJ_GetHandleEx(base, names[i], &h_[i], 0, SEARCH_DEPTH_UNLIMITED), 0);
            EXPECT_GE(h_[i], 0) << names[i];
        }
    }
    // Selects the file, operation (and mode) and executes; returns "FileOperationStatus" as text.
    std::string run(const char* file, const char* op, const char* mode = nullptr) {
        EXPECT_EQ(OBJ_SetS(h_[0], file, 0), 0);
        EXPECT_EQ(OBJ_SetS(h_[1], op, 0), 0);
        // Without a mode, FileOpenMode keeps whatever was written last.
        if (mode != nullptr) {
            EXPECT_EQ(OBJ_SetS(h_[3], mode, 0), 0);
        }
        int result = -1;
        // Both the call and the method result must be 0 even when the operation fails. The outcome
        // of the operation is read only from the status text.
        EXPECT_EQ(OBJ_Execute(h_[2], nullptr, nullptr, &result), 0);
        EXPECT_EQ(result, 0);
        return LibraryFixture_text(h_[7]);
    }
    // One chunk: returns the status; bytes go to / come from data.
    std::string write(const char* file, int64_t offset, const std::string& chunk, int64_t length) {
        // Offset, length and buffer are all written before run selects the file and executes.
        // length may be below the chunk's size; the extra bytes are transfer padding that the
        // write ignores.
        EXPECT_EQ(OBJ_SetI64(h_[5], offset, 0), 0);
        EXPECT_EQ(OBJ_SetI64(h_[6], length, 0), 0);
        EXPECT_EQ(OBJ_SetBinary(h_[4], chunk.data(), static_cast<unsigned>(chunk.size()), 0), 0);
        return run(file, "Write");
    }
    std::string read(const char* file, int64_t offset, int64_t length, std::string& data) {
        EXPECT_EQ(OBJ_SetI64(h_[5], offset, 0), 0);
        EXPECT_EQ(OBJ_SetI64(h_[6], length, 0), 0);
        const std::string st = run(file, "Read");
        unsigned n = 0;
        // After a read, the buffer size tells how many bytes came back. The buffer is copied only
        // when it is non-empty, so a read at the end leaves data empty.
        EXPECT_EQ(OBJ_GetBinaryBufferSize(h_[4], &n, 0), 0);
        data.assign(n, '\0');
        if (n > 0) {
            EXPECT_EQ(OBJ_GetBinary(h_[4], &data[0], n, 0), 0);
        }
        return st;
    }
    // FileOperationResult counts the bytes of the last operation. FileSize reports the file
    // currently selected.
    int64_t result() const { return i64(h_[8]); }
    int64_t size() const { return i64(h_[9]); }
    // The largest access buffer fixes the chunk size used by upload and download; the tests expect
    // 4096.
    unsigned chunk() const {
        unsigned n = 0;
        EXPECT_EQ(OBJ_GetBinaryBufferMaxSize(h_[4], &n), 0);
        return n;
    }
    HOBJ selector() const { return h_[0]; }
    HOBJ offsetFeature() const { return h_[5]; }

    // Uploads and downloads the way a device file stream does: chunk by chunk until a status is not "Success".
    bool upload(const char* file, const std::string& data) {
        // Opening for writing truncates the file, and a failed open stops before any data moves.
        if (run(file, "Open", "Write") != "Success") {
            return false;
        }
        const size_t b = chunk();
        // Trace for 10000 bytes with b = 4096: pieces start at 0, 4096 and 8192 and hold 4096,
        // 4096 and 1808 bytes. A last piece of 1810 bytes would travel as 1812 bytes with length
        // 1810. Each write must succeed and report exactly the announced length.
        for (size_t at = 0; at < data.size(); at += b) {
            std::string piece = data.substr(at, b);
            const int64_t n = static_cast<int64_t>(piece.size());
            piece.resize((piece.size() + 3) / 4 * 4, '\0'); // a transfer is a multiple of 4 bytes
            if (write(file, static_cast<int64_t>(at), piece, n) != "Success" || result() != n) {
                return false;
            }
        }
        return run(file, "Close") == "Success";
    }
    std::string download(const char* file, std::vector<int64_t>* chunks = nullptr) {
        std::string all;
        if (run(file, "Open", "Read") != "Success") {
            return all;
        }
        // Each read asks for a full chunk at the offset reached so far and appends only the bytes
        // FileOperationResult counts. A short read still reports "Success", so only a non-success
        // status ends the loop. For 10000 bytes the results are 4096, 4096, 1808, then 0 with
        // "Failure". The guard caps the loop at 10000 reads.
        for (int guard = 0; guard < 10000; ++guard) {
            std::string data;
            const std::string st = read(file, static_cast<int64_t>(all.size()), chunk(), data);
            if (chunks != nullptr) {
                chunks->push_back(result());
            }
            all += data.substr(0, static_cast<size_t>(result()));
            if (st != "Success") {
                break;
            }
        }
        // The file is closed even after the failed final read, and the close must succeed.
        EXPECT_EQ(run(file, "Close"), "Success");
        return all;
    }

private:
    // Status texts are read through a 64-byte buffer; a longer text would fail the expectation.
    static std::string LibraryFixture_text(HOBJ h) {
        char buf[64] = {};
        size_t n = sizeof buf;
        EXPECT_EQ(OBJ_GetSFormattedEx(h, buf, &n, nullptr, 0), 0);
        return buf;
    }
    static int64_t i64(HOBJ h) {
        int64_t v = -1;
        EXPECT_EQ(OBJ_GetI64(h, &v, 0), 0);
        return v;
    }
    // Each handle stays -1 until the constructor finds it.
    HOBJ h_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Fills n bytes from a linear congruential sequence, taking bits 16 to 23 of each state. The same
// seed always yields the same bytes, so uploaded data can be compared byte for byte after a
// download.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

} // namespace

// ------------------------------------------------------------------------------------------------------------------
// Device files
// ------------------------------------------------------------------------------------------------------------------

TEST_F(Features, FileRoundTripInChunksEndsWithAFailedReadAtTheEnd) {
    // With 4096-byte chunks, a 10000-byte upload downloads as 4096, 4096 and 1808 bytes. A final
    // read of 0 bytes at the end of the file ends the download.
    HDRV drv = open("VX100001");
    DeviceFile f(drv);
    ASSERT_EQ(f.chunk(), 4096u);
    const std::string data = pattern(10000, 7);
    ASSERT_TRUE(f.upload("UserFile", data));
    EXPECT_EQ(f.size(), 10000);
    std::vector<int64_t> chunks;
    EXPECT_EQ(f.download("UserFile", &chunks), data);
    EXPECT_EQ(chunks, (std::vector<int64_t>{4096, 4096, 1808, 0}));
    // Reading exactly at the end and beyond it: nothing, and not a success.
    ASSERT_EQ(f.run("UserFile", "Open", "Read"), "Success");
    std::string got;
    // At the end, and also far past it, a read transfers nothing, reports 0 and fails.
    EXPECT_EQ(f.read("UserFile", 10000, 4096, got), "Failure");
    EXPECT_EQ(f.result(), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(f.read("UserFile", 20000, 4096, got), "Failure");
    EXPECT_EQ(f.result(), 0);
    // A request for 4096 bytes at offset 9990 gets the last 10 bytes and still succeeds.
    EXPECT_EQ(f.read("UserFile", 9990, 4096, got), "Success");
    EXPECT_EQ(got, data.substr(9990));
    EXPECT_EQ(f.run("UserFile", "Close"), "Success");
}

TEST_F(Features, FileWritesIgnoreTransferPaddingAndOpeningForWritingStartsAnew) {
    HDRV drv = open("VX200001");
    DeviceFile f(drv);
    // The 5000-byte upload makes the file non-empty, so the truncation on the next open for
    // writing is visible.
    ASSERT_TRUE(f.upload("UserData", pattern(5000, 1)));
    ASSERT_EQ(f.run("UserData", "Open", "Write"), "Success");
    EXPECT_EQ(f.size(), 0); // truncated
    // The buffer holds 12 bytes, a multiple of 4, but the announced length is 10. Only the ten
    // digits are stored, as the size and the download below show.
    EXPECT_EQ(f.write("UserData", 0, std::string("0123456789\xEE\xEE", 12), 10), "Success");
    EXPECT_EQ(f.result(), 10);
    // Fewer bytes in the buffer than announced: refused, nothing written.
    EXPECT_EQ(f.write("UserData", 10, "abc", 8), "Failure");
    EXPECT_EQ(f.result(), 0);
    EXPECT_EQ(f.run("UserData", "Close"), "Success");
    EXPECT_EQ(f.size(), 10);
    EXPECT_EQ(f.download("UserData"), "0123456789");
}

TEST_F(Features, FileOperationsInTheWrongStateFailWithAStatus) {
    // Every misuse ends in a "Failure" status rather than a call error, since run requires both
    // the call and the method result to be 0.
    HDRV drv = open("VX100001");
    DeviceFile f(drv);
    std::string got;
    // Never written: reading cannot open it, and it reports size 0.
    EXPECT_EQ(f.run("UserData", "Open", "Read"), "Failure");
    EXPECT_EQ(f.size(), 0);
    // Not open.
    EXPECT_EQ(f.read("UserFile", 0, 16, got), "Failure");
    EXPECT_EQ(f.write("UserFile", 0, "abcd", 4), "Failure");
    EXPECT_EQ(f.run("UserFile", "Close"), "Failure");
    // Open twice; write to a file open for reading; read from one open for writing.
    ASSERT_EQ(f.run("UserFile", "Open", "Write"), "Success");
    // The second open fails and the file stays open for writing, which is why the write further
    // down succeeds.
    EXPECT_EQ(f.run("UserFile", "Open", "Write"), "Failure");
    EXPECT_EQ(f.read("UserFile", 0, 16, got), "Failure");
    EXPECT_EQ(f.run("UserFile", "Delete"), "Failure"); // still open
    ASSERT_EQ(f.write("UserFile", 0, "abcd", 4), "Success");
    ASSERT_EQ(f.run("UserFile", "Close"), "Success");
    ASSERT_EQ(f.run("UserFile", "Open", "Read"), "Success");
    // A file open for reading refuses writes.
    EXPECT_EQ(f.write("UserFile", 0, "wxyz", 4), "Failure");
    ASSERT_EQ(f.run("UserFile", "Close"), "Success");
    // The firmware image is read-only and cannot be deleted.
    EXPECT_EQ(f.run("DeviceFirmware", "Open", "Write"), "Failure");
    EXPECT_EQ(f.run("DeviceFirmware", "Delete"), "Failure");
    // Unknown file names are refused by the selector; offsets beyond the largest file by the offset's limit.
    EXPECT_EQ(OBJ_SetS(f.selector(), "NoSuchFile", 0), PH_INVALID_VALUE);
    int defined = 0;
    // The offset feature has a defined maximum. One above it is refused as too large before any
    // operation runs.
    ASSERT_EQ(OBJ_IsConstantDefined(f.offsetFeature(), limitMax, &defined), 0);
    EXPECT_EQ(defined, 1);
    int64_t maxOffset = 0;
    ASSERT_EQ(OBJ_GetI64(f.offsetFeature(), &maxOffset, limitMax), 0);
    EXPECT_EQ(OBJ_SetI64(f.offsetFeature(), maxOffset + 1, 0), PH_VAL_TOO_LARGE);
    // Delete removes the file.
    EXPECT_EQ(f.run("UserFile", "Delete"), "Success");
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(f.run("UserFile", "Open", "Read"), "Failure");
}

TEST_F(Features, FileWriteBeyondCapacityKeepsWhatFits) {
    // UserData on VX100001 holds 64 KiB. A write running past the end keeps what fits: 8 bytes at
    // capacity - 4 store 4 and report "Overflow". A write starting at the capacity stores nothing
    // and also reports "Overflow".
    HDRV drv = open("VX100001");
    DeviceFile f(drv);
    ASSERT_EQ(f.run("UserData", "Open", "Write"), "Success");
    const int64_t capacity = 64 * 1024;
    EXPECT_EQ(f.write("UserData", capacity - 4, "abcdefgh", 8), "Overflow");
    EXPECT_EQ(f.result(), 4);
    EXPECT_EQ(f.write("UserData", capacity, "abcd", 4), "Overflow");
    EXPECT_EQ(f.result(), 0);
    ASSERT_EQ(f.run("UserData", "Close"), "Success");
    // The 4 bytes kept by the overflowing write fill the file to exactly its capacity.
    EXPECT_EQ(f.size(), capacity);
}

TEST_F(Features, FilesPersistPerDeviceAndFirmwareNamesItsProduct) {
    // Device files survive closing the device and restarting the library on the same storage. They
    // belong to one device: VX100002, of the same product, has no UserFile, and each device's
    // firmware image differs.
    const std::string data = pattern(6000, 3);
    {
        HDRV drv = open("VX100001");
        DeviceFile f(drv);
        ASSERT_TRUE(f.upload("UserFile", data));
        // The device is closed before the library shuts down.
        ASSERT_EQ(DMR_CloseDevice(drv, device("VX100001")), 0);
    }
    // Another process run: the library is closed and started again on the same storage.
    ASSERT_EQ(DMR_Close(), 0);
    // DMR_Init stores the new manager handle in hDmr_, which the fixture's later calls use.
    ASSERT_EQ(DMR_Init(&hDmr_), 0);
    HDRV drv = open("VX100001");
    DeviceFile f(drv);
    // FileSize reports the selected file, so UserFile is selected before the size is read.
    ASSERT_EQ(OBJ_SetS(f.selector(), "UserFile", 0), 0);
    EXPECT_EQ(f.size(), 6000);
    EXPECT_EQ(f.download("UserFile"), data);
    // Files belong to their device: the second camera of the same product has none.
    HDRV other = open("VX100002");
    DeviceFile g(other);
    EXPECT_EQ(g.run("UserFile", "Open", "Read"), "Failure");
    const std::string fw = g.download("DeviceFirmware");
    // The checks compare the first four bytes and the 15 bytes from offset 8 of the firmware image
    // with fixed texts.
    ASSERT_GT(fw.size(), 64u);
    EXPECT_EQ(fw.substr(0, 4), "TZFW");
    EXPECT_EQ(fw.substr(8, 15), "tzOsprey-X 2.3M");
    EXPECT_NE(fw, f.download("DeviceFirmware")); // a body of its own per device
}

// ------------------------------------------------------------------------------------------------------------------
// User sets
// ------------------------------------------------------------------------------------------------------------------

TEST_F(Features, UserSetDefaultRestoresEveryCameraFeatureButNotHostProcessing) {
    // VX200001 is the only target on which the binding table requires the white balance and color
    // transformation features changed below.
    HDRV drv = open("VX200001");
    HOBJ genicam = child(baseSetting(drv), "Camera/GenICam");
    // The factory snapshot of every writeable GenICam feature. More than 30 entries shows that the
    // walk reached the nested lists.
    const auto factory = writeableValues(genicam);
    ASSERT_GT(factory.size(), 30u);
    // Change features of many kinds, also behind selectors.
    ASSERT_EQ(OBJ_SetF(gc(drv, "ExposureTime"), 22222.0, 0), 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "Gain"), 7.5, 0), 0);
    // Gain is changed under two selector values. The snapshot sees only the bank of the current
    // selector, so the DigitalAll bank is checked separately after loading.
    ASSERT_EQ(OBJ_SetS(gc(drv, "GainSelector"), "DigitalAll", 0), 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "Gain"), -3.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "PixelFormat"), "BayerRG10", 0), 0);
    ASSERT_EQ(OBJ_SetI64(gc(drv, "Width"), 640, 0), 0);
    ASSERT_EQ(OBJ_SetI64(gc(drv, "OffsetX"), 64, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "BalanceRatioSelector"), "Blue", 0), 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "BalanceRatio"), 2.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "ColorTransformationValueSelector"), "Gain12", 0), 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "ColorTransformationValue"), 0.25, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "AcquisitionMode"), "SingleFrame", 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "DeviceUserID"), "left", 0), 0);
    // This host processing feature lies outside Camera/GenICam, so it is not in the snapshot and
    // must keep its value through the load.
    HOBJ host = cam(drv, "BayerConversionMode");
    ASSERT_EQ(OBJ_SetS(host, "AdaptiveEdgeSensing", 0), 0);
    ASSERT_NE(writeableValues(genicam), factory);

    ASSERT_EQ(OBJ_SetS(gc(drv, "UserSetSelector"), "Default", 0), 0);
    // Loading "Default" restores the selectors too, so the whole snapshot compares equal again,
    // GainSelector included.
    EXPECT_EQ(execute(gc(drv, "UserSetLoad")), 0);
    EXPECT_EQ(writeableValues(genicam), factory);
    // Values behind a selector are the factory values too.
    ASSERT_EQ(OBJ_SetS(gc(drv, "GainSelector"), "DigitalAll", 0), 0);
    EXPECT_EQ(text(gc(drv, "Gain")), "0.00");
    // The 0.25 written under Gain12 reads 0.0000 again; this feature shows four decimals.
    ASSERT_EQ(OBJ_SetS(gc(drv, "ColorTransformationValueSelector"), "Gain12", 0), 0);
    EXPECT_EQ(text(gc(drv, "ColorTransformationValue")), "0.0000");
    EXPECT_EQ(text(host), "AdaptiveEdgeSensing"); // host processing is not the camera's
    // The factory set cannot be overwritten.
    EXPECT_EQ(execute(gc(drv, "UserSetSave")), PH_NO_WRITE_RIGHTS);
}

TEST_F(Features, UserSetSaveThenLoadRestoresWhatWasSavedAlsoAfterReopening) {
    // Saving UserSet1 keeps the current values, including those behind selectors, and loading it
    // restores them. The set lives with the device, so once it is chosen as UserSetDefault a
    // reopened device starts with it.
    HDEV dev = device("VX100001");
    HDRV drv = open("VX100001");
    HOBJ genicam = child(baseSetting(drv), "Camera/GenICam");
    ASSERT_EQ(OBJ_SetF(gc(drv, "ExposureTime"), 15000.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "GainSelector"), "DigitalAll", 0), 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "Gain"), 2.5, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "GainSelector"), "AnalogAll", 0), 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "Gain"), 12.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "PixelFormat"), "Mono12", 0), 0);
    ASSERT_EQ(OBJ_SetI64(gc(drv, "Height"), 600, 0), 0);
    ASSERT_EQ(OBJ_SetI64(gc(drv, "OffsetY"), 300, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "LUTSelector"), "LUT2", 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "LUTEnable"), "On", 0), 0);
    // The snapshot is taken while UserSetSelector holds its earlier value, which is why that entry
    // is dropped from the comparisons below.
    const auto saved = writeableValues(genicam);
    HOBJ sel = gc(drv, "UserSetSelector");
    ASSERT_EQ(OBJ_SetS(sel, "UserSet1", 0), 0);
    // UserSetSave writes the set named by the selector, here UserSet1.
    ASSERT_EQ(execute(gc(drv, "UserSetSave")), 0);
    // Loading a set never saved is reported by the method's result and changes nothing.
    ASSERT_EQ(OBJ_SetS(sel, "UserSet2", 0), 0);
    // Only the method result reports the missing set. Sizes are compared because the selector's
    // own value now differs from the snapshot.
    EXPECT_EQ(execute(gc(drv, "UserSetLoad")), DMR_SETTING_NOT_FOUND);
    EXPECT_EQ(writeableValues(genicam).size(), saved.size());

    ASSERT_EQ(OBJ_SetS(sel, "Default", 0), 0);
    ASSERT_EQ(execute(gc(drv, "UserSetLoad")), 0);
    // Default must differ from the saved values, or loading UserSet1 afterwards would prove
    // nothing.
    ASSERT_NE(writeableValues(genicam), saved);
    ASSERT_EQ(OBJ_SetS(sel, "UserSet1", 0), 0);
    ASSERT_EQ(execute(gc(drv, "UserSetLoad")), 0);
    auto back = writeableValues(genicam);
    back.erase("/UserSetControl/UserSetSelector"); // "UserSet1" now, "Default" when saved
    auto expected = saved;
    expected.erase("/UserSetControl/UserSetSelector");
    EXPECT_EQ(back, expected);

    // The set is kept by the device: closed and opened again it loads the same values.
    ASSERT_EQ(OBJ_SetS(gc(drv, "UserSetDefault"), "UserSet1", 0), 0);
    ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    // The old driver handle and every handle taken from it died with the close, so the lists are
    // looked up again.
    drv = open("VX100001");
    genicam = child(baseSetting(drv), "Camera/GenICam");
    EXPECT_EQ(text(gc(drv, "UserSetDefault")), "UserSet1");
    EXPECT_EQ(text(gc(drv, "ExposureTime")), "15000.0"); // loaded at start-up
    ASSERT_EQ(OBJ_SetS(gc(drv, "UserSetSelector"), "UserSet1", 0), 0);
    ASSERT_EQ(execute(gc(drv, "UserSetLoad")), 0);
    back = writeableValues(genicam);
    back.erase("/UserSetControl/UserSetSelector");
    back.erase("/UserSetControl/UserSetDefault"); // chosen after the save
    expected.erase("/UserSetControl/UserSetDefault");
    EXPECT_EQ(back, expected);
    // Loading while the camera streams is refused by the result.
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // While streaming, the method reports DMR_ACQUISITION_ENGINE_BUSY through its result.
    EXPECT_EQ(execute(gc(drv, "UserSetLoad")), DMR_ACQUISITION_ENGINE_BUSY);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
}

TEST_F(Features, DamagedUserSetChangesNothing) {
    HDRV drv = open("VX100002");
    HOBJ genicam = child(baseSetting(drv), "Camera/GenICam");
    ASSERT_EQ(OBJ_SetS(gc(drv, "UserSetSelector"), "UserSet1", 0), 0);
    ASSERT_EQ(execute(gc(drv, "UserSetSave")), 0);
    // User sets are stored as XML files per device serial below the fixture's storage folder; the
    // test damages this file directly.
    const std::string path = dir_ + "/user/tzDeviceManager/devices/VX100002/usersets/UserSet1.xml";
    std::ifstream in(path);
    ASSERT_TRUE(in.good());
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // v + 3 is the position just after the first "<v>". "x1" is inserted there so that the first
    // stored value no longer reads as a number.
    const size_t v = xml.find("<v>");
    ASSERT_NE(v, std::string::npos);
    // The exposure changes after the save, so any partial load would show as a difference from the
    // snapshot.
    ASSERT_EQ(OBJ_SetF(gc(drv, "ExposureTime"), 33333.0, 0), 0);
    const auto before = writeableValues(genicam);
    // Three damages are tried: the file cut in half, a non-numeric value, and a root element
    // naming another product.
    for (const std::string& bad : {xml.substr(0, xml.size() / 2), xml.substr(0, v + 3) + "x1" + xml.substr(v + 3),
                                   std::string("<tzUserSet version=\"1\" product=\"other\"/>")}) {
        // Each variant replaces the file. The temporary stream closes at the end of the statement,
        // before the load, and the selector still names UserSet1.
        std::ofstream(path) << bad;
        EXPECT_EQ(execute(gc(drv, "UserSetLoad")), PH_INVALID_FILE_CONTENT);
        EXPECT_EQ(writeableValues(genicam), before);
    }
}

// ------------------------------------------------------------------------------------------------------------------
// Demonstration features
// ------------------------------------------------------------------------------------------------------------------

TEST_F(Features, DemoFeaturesOfferEveryKindFlagAndRepresentation) {
    // The demonstration list in the device-specific data holds one feature for every kind, flag
    // and representation the table names, and it carries a content descriptor.
    HDRV drv = open("VK300001");
    HOBJ list = devSpec(drv, "DemoFeatures");
    ASSERT_GE(list, 0);
    EXPECT_EQ(query(list, strContentDescriptor).empty(), false);
    struct Case {
        const char* name;
        int kind;
        unsigned flagsSet;
        int representation;
    };
    const Case cases[] = {
        {"IndicatorLEDEnable", ckIntProperty, cflWriteable, repBoolean},
        {"FilterWheelSlot", ckIntProperty, cflDisplayAsEnumeration, repDefault},
        {"HostIPAddress", ckIntProperty, 0, repIPv4Address},
        {"GatewayIPAddress", ckInt64Property, 0, repIPv4Address},
        {"HostMACAddress", ckInt64Property, 0, repMACAddress},
        {"ExportFile", ckStringProperty, 0, repFileName},
        {"ExportFolder", ckStringProperty, 0, repDirectoryName},
        {"ImageDirectory", ckStringProperty, 0, repDefault},
        {"LogFilename", ckStringProperty, 0, repDefault},
        {"CalibrationData", ckStringProperty, cflBinaryData, repDefault},
        {"UserBuffer", ckPointerProperty, 0, repDefault},
        {"ScaleFactor", ckFloatProperty, 0, repDefault},
        {"Attenuation", ckFloatProperty, 0, repLogarithmic},
        {"EventNotifications", ckIntProperty, cflValueCombinations, repDefault},
        {"SamplePoints", ckIntProperty, cflDisplayAsList, repDefault},
        {"ChannelModes", ckIntProperty, cflDisplayAsList, repDefault},
        {"Coefficients", ckFloatProperty, cflFixedSize | cflDisplayAsList, repDefault},
        {"Tags", ckStringProperty, 0, repDefault},
        {"SequenceId", ckInt64Property, cflWriteable, repDefault},
        {"ChannelSelector", ckIntProperty, cflSelector, repDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HOBJ h = find(list, c.name);
        ASSERT_GE(h, 0);
        EXPECT_EQ(kind(h), c.kind);
        // Only the listed bits are required: a flagsSet of 0 checks nothing, and further flags may
        // be set.
        EXPECT_EQ(flags(h) & c.flagsSet, c.flagsSet);
        int rep = -1;
        ASSERT_EQ(OBJ_GetRepresentation(h, &rep), 0);
        EXPECT_EQ(rep, c.representation);
    }
    // The check box and the slot feature have no dictionary, ScaleFactor has four entries, and the
    // SamplePoints list has none.
    unsigned n = 0;
    ASSERT_EQ(OBJ_GetDictSize(find(list, "IndicatorLEDEnable"), &n), 0);
    EXPECT_EQ(n, 0u); // a check box without dictionary
    ASSERT_EQ(OBJ_GetDictSize(find(list, "FilterWheelSlot"), &n), 0);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(OBJ_GetDictSize(find(list, "ScaleFactor"), &n), 0);
    EXPECT_EQ(n, 4u);
    ASSERT_EQ(OBJ_GetDictSize(find(list, "SamplePoints"), &n), 0);
    EXPECT_EQ(n, 0u);
    int defined = 0;
    ASSERT_EQ(OBJ_IsConstantDefined(find(list, "Attenuation"), limitMin, &defined), 0);
    EXPECT_EQ(defined, 1);
    // Binary data: several values, room for 32 KiB.
    HOBJ blob = find(list, "CalibrationData");
    ASSERT_EQ(OBJ_GetBinaryBufferMaxSize(blob, &n), 0);
    EXPECT_GE(n, 32768u);
    ASSERT_EQ(OBJ_GetValCount(blob, &n), 0);
    EXPECT_GE(n, 2u);
    const std::string big(32769, '\x5a');
    // Index 1 takes up to 32768 bytes; one byte more is refused as too large.
    EXPECT_EQ(OBJ_SetBinary(blob, big.data(), 32768, 1), 0);
    EXPECT_EQ(OBJ_SetBinary(blob, big.data(), 32769, 1), PH_VAL_TOO_LARGE);
    // A bit set: "Off" is 0 and the text lists the set entries.
    HOBJ ev = find(list, "EventNotifications");
    EXPECT_EQ(text(ev), "");
    // Several entries are written as quoted names separated by a blank. These two combine to 9,
    // and 16 is refused.
    ASSERT_EQ(OBJ_SetS(ev, "\"FrameStart\" \"Error\"", 0), 0);
    int v = 0;
    ASSERT_EQ(OBJ_GetI(ev, &v, 0), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(OBJ_SetI(ev, 16, 0), PH_INVALID_VALUE);
    // Vectors: the variable ones grow and shrink, the dictionary one takes dictionary values only, the fixed one
    // keeps its size; the multi-value string shows its values one after the other.
    HOBJ pts = find(list, "SamplePoints");
    // The index follows the value, so 40 goes to index 3, while 1001 exceeds the limit. Removing
    // index 0 leaves three values.
    EXPECT_EQ(OBJ_SetI(pts, 40, 3), 0);
    EXPECT_EQ(OBJ_SetI(pts, 1001, 0), PH_VAL_TOO_LARGE);
    EXPECT_EQ(OBJ_RemoveVal(pts, 0), 0);
    ASSERT_EQ(OBJ_GetValCount(pts, &n), 0);
    EXPECT_EQ(n, 3u);
    HOBJ modes = find(list, "ChannelModes");
    EXPECT_EQ(OBJ_SetS(modes, "High", 3), 0);
    // ChannelModes accepts a dictionary text at index 3, but 7 is not one of its values.
    EXPECT_EQ(OBJ_SetI(modes, 7, 0), PH_INVALID_VALUE);
    HOBJ coeff = find(list, "Coefficients");
    // Every size change of the fixed vector fails with PH_NO_MODIFY_SIZE_RIGHTS, including a write
    // to index 4, which lies past its end.
    EXPECT_EQ(OBJ_SetValCount(coeff, 5), PH_NO_MODIFY_SIZE_RIGHTS);
    EXPECT_EQ(OBJ_RemoveVal(coeff, 0), PH_NO_MODIFY_SIZE_RIGHTS);
    EXPECT_EQ(OBJ_SetF(coeff, 1.0, 4), PH_NO_MODIFY_SIZE_RIGHTS);
    ASSERT_EQ(OBJ_GetValCount(find(list, "Tags"), &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(OBJ_SetS(find(list, "SensorSerial"), "x", 0), PH_NO_WRITE_RIGHTS);
    EXPECT_EQ(OBJ_SetF(find(list, "ScaleFactor"), 0.3, 0), PH_INVALID_VALUE);
    EXPECT_EQ(OBJ_SetF(find(list, "ScaleFactor"), 0.5, 0), 0);
    void* p = nullptr;
    // UserBuffer starts out holding a non-null pointer.
    ASSERT_EQ(OBJ_GetP(find(list, "UserBuffer"), &p, 0), 0);
    EXPECT_NE(p, nullptr);
}

TEST_F(Features, DemoFeaturesCoverVisibilityShadowingNamesAndSelectors) {
    // Walks the demonstration list: every visibility level from 0 to 3 must occur, some feature
    // must lack a description, and some must show a display name different from its name.
    HDRV drv = open("VK300001");
    HOBJ list = devSpec(drv, "DemoFeatures");
    int seen[4] = {};
    HOBJ h = -1;
    ASSERT_EQ(OBJ_GetFirstChild(list, &h), 0);
    bool undescribed = false, renamed = false;
    for (; h >= 0;) {
        int vis = -1;
        ASSERT_EQ(OBJ_GetVisibility(h, &vis), 0);
        ASSERT_GE(vis, 0);
        ASSERT_LE(vis, 3);
        ++seen[vis];
        undescribed = undescribed || query(h, strDescription).empty();
        // A display name counts only when it is non-empty and differs from the name.
        renamed = renamed || (query(h, strDisplayName) != query(h, strName) && !query(h, strDisplayName).empty());
        HOBJ next = -1;
        if (OBJ_GetNextSibling(h, &next) != 0) {
            break;
        }
        h = next;
    }
    for (int level = 0; level < 4; ++level) {
        EXPECT_GT(seen[level], 0) << "visibility level " << level;
    }
    EXPECT_TRUE(undescribed);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(query(find(list, "ExpTimeRaw"), strDisplayName), "Raw exposure time");
    // One feature hides another while it is on.
    HOBJ manual = find(list, "ManualWhiteLevel");
    EXPECT_FALSE(flags(manual) & cflInvisible);
    // AutoWhiteLevel "On" sets cflInvisible on ManualWhiteLevel, and "Off" clears it.
    ASSERT_EQ(OBJ_SetS(find(list, "AutoWhiteLevel"), "On", 0), 0);
    EXPECT_TRUE(flags(manual) & cflInvisible);
    ASSERT_EQ(OBJ_SetS(find(list, "AutoWhiteLevel"), "Off", 0), 0);
    EXPECT_FALSE(flags(manual) & cflInvisible);
    // A selector switches the values of the features it selects.
    HOBJ sel = find(list, "ChannelSelector");
    unsigned n = 0;
    // A null buffer with a count pointer returns just the number of selected features.
    ASSERT_EQ(OBJ_GetSelectedFeatures(sel, nullptr, &n), 0);
    EXPECT_EQ(n, 2u);
    HOBJ gain = find(list, "ChannelGain");
    // The write goes to the bank of the selector's starting value. Reading back under "Red" gives
    // 2.5, so that value is "Red", while "Blue" still holds 1.000.
    ASSERT_EQ(OBJ_SetF(gain, 2.5, 0), 0);
    ASSERT_EQ(OBJ_SetS(sel, "Blue", 0), 0);
    EXPECT_EQ(text(gain), "1.000");
    ASSERT_EQ(OBJ_SetS(sel, "Red", 0), 0);
    EXPECT_EQ(text(gain), "2.500");
}

TEST_F(Features, DemoMethodsParseTheirParameters) {
    // The parameter list gives the return type first and then one character per parameter: "v" and
    // "i" take none, "is" one, "vii" two. OBJ_Execute reports a wrong count or unparseable text;
    // the method's result reports a value out of range.
    HDRV drv = open("VK300001");
    HOBJ list = devSpec(drv, "DemoFeatures");
    struct Case {
        const char* method;
        const char* signature;
        const char* params;
        int rc;     // of OBJ_Execute
        int result; // of the method (checked when rc is 0)
    };
    const Case cases[] = {
        {"RestoreDemoDefaults", "v", nullptr, 0, 0},
        {"RunSelfTest", "i", nullptr, 0, 0},
        {"RunSelfTest", "i", "1", PH_WRONG_PARAM_COUNT, 0},
        {"SetImageDirectory", "is", "/tmp/images", 0, 0},
        {"SetImageDirectory", "is", nullptr, PH_WRONG_PARAM_COUNT, 0},
        {"SetSequenceId", "iI", "1099511627776", 0, 0},
        {"SetSequenceId", "iI", "1099511627777", 0, PH_VAL_TOO_LARGE},
        {"SetSequenceId", "iI", "-1", 0, PH_VAL_TOO_SMALL},
        {"SetSequenceId", "iI", "twelve", PH_INVALID_PARAMETER_LIST, 0},
        {"SetAttenuation", "if", "2.5", 0, 0},
        {"SetAttenuation", "if", "5000", 0, PH_VAL_TOO_LARGE},
        {"SetAttenuation", "if", "2.5 3", PH_WRONG_PARAM_COUNT, 0},
        {"AttachUserBuffer", "ip", "0x1000", 0, 0},
        {"AttachUserBuffer", "ip", "0", 0, PH_INVALID_INPUT_PARAMETER},
        {"SetSamplePoint", "vii", "1 77", 0, 0},
        {"SetSamplePoint", "vii", "9 1", 0, PH_VAL_ID_OUT_OF_BOUNDS},
        {"SetSamplePoint", "vii", "1", PH_WRONG_PARAM_COUNT, 0},
        {"SetSamplePoint", "vii", "1 2 3", PH_WRONG_PARAM_COUNT, 0},
    };
    // Cases run in order on one device, so the checks after the loop see the last call of each
    // method that acted. SequenceId keeps 2^40 = 1099511627776 because the later calls were
    // refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + (c.params ? c.params : "") + ")");
        HOBJ m = find(list, c.method);
        ASSERT_GE(m, 0);
        EXPECT_EQ(kind(m), ckMethod);
        EXPECT_EQ(query(m, strParameterList), c.signature);
        int rc = 0;
        const int result = execute(m, c.params, &rc);
        EXPECT_EQ(rc, c.rc);
        // The result is compared only when the call succeeded. When the parameters are refused,
        // the method never runs and execute returns its preset.
        if (rc == 0) {
            EXPECT_EQ(result, c.result);
        }
    }
    // The successful calls acted.
    EXPECT_EQ(text(find(list, "ImageDirectory")), "/tmp/images");
    int64_t id = 0;
    ASSERT_EQ(OBJ_GetI64(find(list, "SequenceId"), &id, 0), 0);
    EXPECT_EQ(id, int64_t{1} << 40);
    EXPECT_EQ(text(find(list, "Attenuation")), "2.500");
    void* p = nullptr;
    ASSERT_EQ(OBJ_GetP(find(list, "UserBuffer"), &p, 0), 0);
    EXPECT_EQ(p, reinterpret_cast<void*>(0x1000));
    EXPECT_EQ(text(find(list, "SamplePoints"), 1), "77");
    // The reset sets sample point 1 back to 20 and the image directory back to empty; its result
    // is not checked.
    execute(find(list, "RestoreDemoDefaults"));
    EXPECT_EQ(text(find(list, "SamplePoints"), 1), "20");
    EXPECT_EQ(text(find(list, "ImageDirectory")), "");
}

// A float with a step whose maximum is off the step grid: values round to the grid but never beyond the limits, so
// the maximum itself is accepted (as the highest grid value below it).
TEST_F(Features, FloatWritesRoundToTheStepInsideTheLimits) {
    // CoolerSetPoint lies on the grid -15 + 0.4k between -15 and 30. The highest grid value inside
    // the limits is -15 + 0.4 * 112 = 29.8, since the next one, 30.2, exceeds the maximum.
    HDRV drv = open("VK300001");
    HOBJ sp = devSpec(drv, "CoolerSetPoint");
    ASSERT_GE(sp, 0);
    double mn = 0, mx = 0, step = 0;
    ASSERT_EQ(OBJ_GetF(sp, &mn, limitMin), 0);
    ASSERT_EQ(OBJ_GetF(sp, &mx, limitMax), 0);
    ASSERT_EQ(OBJ_GetF(sp, &step, limitStep), 0);
    ASSERT_EQ(mn, -15.0);
    ASSERT_EQ(mx, 30.0);
    ASSERT_EQ(step, 0.4); // the grid ends at 29.8
    struct Case {
        double written;
        int rc;
        double stored; // refused: unchanged
    };
    // Traces: 29.95 rounds to 30.2, above the maximum, so 29.8 is stored. 29.7 is 0.1 from 29.8
    // and 0.3 from 29.4. 1.1 is nearest to 1.0 = -15 + 0.4 * 16. 30.3 lies beyond the maximum
    // itself and is refused, while 30.0 is accepted.
    const Case cases[] = {
        {30.0, 0, 29.8},  // the maximum
        {29.95, 0, 29.8}, // nearest grid value above the maximum
        {29.7, 0, 29.8},
        {1.1, 0, 1.0},
        {-15.0, 0, -15.0},
        {30.3, PH_VAL_TOO_LARGE, 1.0},
        {-16.0, PH_VAL_TOO_SMALL, 1.0},
    };
    ASSERT_EQ(OBJ_SetF(sp, 1.0, 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Before each refused write the value is reset to 1.0, so "unchanged" reads 1.0 even
        // though the previous case left -15.
        if (c.rc != 0) {
            ASSERT_EQ(OBJ_SetF(sp, 1.0, 0), 0);
        }
        EXPECT_EQ(OBJ_SetF(sp, c.written, 0), c.rc);
        double v = 0;
        ASSERT_EQ(OBJ_GetF(sp, &v, 0), 0);
        // Grid values are built from 0.4, which binary floating point cannot hold exactly, hence
        // the tolerance.
        EXPECT_NEAR(v, c.stored, 1e-9);
        EXPECT_LE(v, mx);
    }
    // The grid writes its text.
    ASSERT_EQ(OBJ_SetS(sp, "30.0", 0), 0);
    EXPECT_EQ(text(sp), "29.8");
}

// Integer and address parameters are what a user types: decimal (leading zeros included) or "0x" hexadecimal.
TEST_F(Features, MethodNumberParametersAreDecimalOrHexadecimal) {
    // Number parameters accept decimal, "0x" or "0X" hexadecimal and a leading "+". Leading zeros
    // stay decimal, so "010" is 10 and "08" is 8. OBJ_Execute refuses other forms and out-of-range
    // values, and the feature stays unchanged.
    HDRV drv = open("VK300001");
    HOBJ list = devSpec(drv, "DemoFeatures");
    const HOBJ setPoint = find(list, "SetSamplePoint"), setId = find(list, "SetSequenceId");
    const HOBJ attach = find(list, "AttachUserBuffer");
    const HOBJ points = find(list, "SamplePoints"), id = find(list, "SequenceId"), buffer = find(list, "UserBuffer");
    // UserBuffer is a pointer property, so its address is read as an integer to compare like the
    // others.
    auto value = [&](HOBJ h) {
        if (h == buffer) {
            void* p = nullptr;
            EXPECT_EQ(OBJ_GetP(h, &p, 0), 0);
            return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p));
        }
        int64_t v = -1;
        EXPECT_EQ(OBJ_GetI64(h, &v, 0), 0);
        return v;
    };
    struct Case {
        HOBJ method;
        const char* params;
        int rc;        // of OBJ_Execute; the method then reports 0
        HOBJ feature;  // what the method writes
        int64_t value; // expected afterwards (refused: unchanged)
    };
    // -1 marks a refused case, so no accepted case may expect the value -1.
    const int64_t before = -1; // marks the refused cases
    // SetSamplePoint takes the index first, and every case writes index 0, the value that value()
    // reads. "4294967296" is 2^32, one past what 32 bits hold. The twenty-digit value exceeds the
    // 64-bit range.
    const Case cases[] = {
        {setPoint, "0 010", 0, points, 10},
        {setPoint, "0 08", 0, points, 8},
        {setPoint, "0 0099", 0, points, 99},
        {setPoint, "0 0x1F", 0, points, 31},
        {setPoint, "0 0X20", 0, points, 32},
        {setPoint, "0 +7", 0, points, 7},
        {setId, "0100", 0, id, 100},
        {setId, "0x10000000000", 0, id, int64_t{1} << 40},
        {attach, "4096", 0, buffer, 4096},
        {attach, "0x2000", 0, buffer, 0x2000},
        {attach, "010", 0, buffer, 10},
        // Neither form, or beyond the parameter's type: refused before the method runs.
        {setPoint, "0 0b1", PH_INVALID_PARAMETER_LIST, points, before},
        {setPoint, "0 1e2", PH_INVALID_PARAMETER_LIST, points, before},
        {setPoint, "0 12abc", PH_INVALID_PARAMETER_LIST, points, before},
        {setPoint, "0 0x", PH_INVALID_PARAMETER_LIST, points, before},
        {setPoint, "0 0x1G", PH_INVALID_PARAMETER_LIST, points, before},
        {setPoint, "0 --1", PH_INVALID_PARAMETER_LIST, points, before},
        {setPoint, "0 4294967296", PH_INVALID_PARAMETER_LIST, points, before},
        {setId, "99999999999999999999", PH_INVALID_PARAMETER_LIST, id, before},
        {attach, "-1", PH_INVALID_PARAMETER_LIST, buffer, before},
        {attach, "0x1p4", PH_INVALID_PARAMETER_LIST, buffer, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(query(c.method, strName)) + "(" + c.params + ")");
        // The old value is read before each call, so a refused case can be compared with it.
        const int64_t old = value(c.feature);
        int rc = 0;
        const int result = execute(c.method, c.params, &rc);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_EQ(value(c.feature), c.value == before ? old : c.value);
    }
}

// ------------------------------------------------------------------------------------------------------------------
// Interface layouts and the names the binding classes look for
// ------------------------------------------------------------------------------------------------------------------

TEST_F(Features, BindingNamesFindComponentsOfTheRightKindInEveryLayout) {
    // Each binding names a feature with an optional second name, the kind it must have and the
    // targets that must offer it. Every target is opened in turn. Where its bit is set, the
    // feature must resolve to that kind; elsewhere the lookups must still succeed as calls but may
    // find nothing.
    constexpr int I = ckIntProperty, I64 = ckInt64Property, F = ckFloatProperty, S = ckStringProperty, M = ckMethod;
    struct Binding {
        const char* root; // below the setting "Base"
        const char* name;
        const char* second; // tried when the first name is missing
        int kind;
        unsigned devices; // bit per device below
    };
    // One bit per target: VX100001, VX200001, VK400001 in the GenICam layout, VK300001, and
    // VK400001 in the device-specific layout.
    enum : unsigned { vd1 = 1, vd2 = 2, vd4g = 4, vd3 = 8, vd4d = 16 };
    // genicam covers the three targets in the GenICam layout, and specific covers the two in the
    // device-specific layout.
    const unsigned genicam = vd1 | vd2 | vd4g, specific = vd3 | vd4d, full = vd1 | vd2; // full: lens, sequencer, files
    const Binding bindings[] = {
        // DeviceControl
        {"Camera/GenICam", "DeviceType", nullptr, I64, genicam},
        {"Camera/GenICam", "DeviceVendorName", nullptr, S, genicam},
        {"Camera/GenICam", "DeviceModelName", nullptr, S, genicam},
        {"Camera/GenICam", "DeviceSerialNumber", "DeviceID", S, genicam},
        {"Camera/GenICam", "DeviceID", nullptr, S, genicam},
        {"Camera/GenICam", "tzDeviceFirmwareSource", "FirmwareSource", I64, genicam},
        {"Camera/GenICam", "tzDeviceClockFrequency", nullptr, I64, genicam},
        {"Camera/GenICam", "DeviceLinkSpeed", nullptr, I64, vd1 | vd4g},
        {"Camera/GenICam", "DeviceReset", nullptr, M, genicam},
        {"Camera/GenICam", "DeviceTemperature", nullptr, F, genicam},
        // AcquisitionControl
        {"Camera/GenICam", "AcquisitionMode", nullptr, I64, genicam},
        {"Camera/GenICam", "AcquisitionFrameCount", nullptr, I64, genicam},
        {"Camera/GenICam", "AcquisitionFrameRate", "AcquisitionFrameRateAbs", F, genicam},
        {"Camera/GenICam", "tzAcquisitionFrameRateEnable", nullptr, I64, genicam},
        {"Camera/GenICam", "tzAcquisitionFrameRateLimitMode", nullptr, I64, genicam},
        {"Camera/GenICam", "tzResultingFrameRate", nullptr, F, genicam},
        {"Camera/GenICam", "ExposureTime", "ExposureTimeAbs", F, genicam},
        {"Camera/GenICam", "ExposureAuto", nullptr, I64, genicam},
        {"Camera/GenICam", "tzExposureAutoUpperLimit", nullptr, F, genicam},
        {"Camera/GenICam", "tzExposureAutoAverageGrey", nullptr, I64, genicam},
        {"Camera/GenICam", "tzExposureAutoMode", nullptr, I64, genicam},
        {"Camera/GenICam", "TriggerMode", nullptr, I64, genicam},
        {"Camera/GenICam", "TriggerSource", nullptr, I64, genicam},
        {"Camera/GenICam", "TriggerSoftware", nullptr, M, genicam},
        {"Camera/GenICam", "tzAcquisitionMemoryFrameCount", nullptr, I64, genicam},
        // AnalogControl
        {"Camera/GenICam", "GainSelector", nullptr, I64, genicam},
        {"Camera/GenICam", "Gain", "GainAbs", F, genicam},
        {"Camera/GenICam", "GainAuto", nullptr, I64, genicam},
        {"Camera/GenICam", "tzGainAutoMode", nullptr, I64, genicam},
        {"Camera/GenICam", "BlackLevelSelector", nullptr, I64, genicam},
        {"Camera/GenICam", "BlackLevel", "BlackLevelAbs", F, genicam},
        {"Camera/GenICam", "BalanceRatioSelector", nullptr, I64, vd2},
        {"Camera/GenICam", "BalanceRatio", "BalanceRatioAbs", F, vd2},
        {"Camera/GenICam", "BalanceWhiteAuto", nullptr, I64, vd2},
        // ImageFormatControl
        {"Camera/GenICam", "PixelFormat", nullptr, I64, genicam},
        {"Camera/GenICam", "Width", nullptr, I64, genicam},
        {"Camera/GenICam", "Height", nullptr, I64, genicam},
        {"Camera/GenICam", "OffsetX", nullptr, I64, genicam},
        {"Camera/GenICam", "OffsetY", nullptr, I64, genicam},
        {"Camera/GenICam", "WidthMax", nullptr, I64, genicam},
        {"Camera/GenICam", "HeightMax", nullptr, I64, genicam},
        {"Camera/GenICam", "SensorWidth", nullptr, I64, genicam},
        {"Camera/GenICam", "SensorHeight", nullptr, I64, genicam},
        {"Camera/GenICam", "TestPattern", "TestImageSelector", I64, genicam},
        // TransportLayerControl
        {"Camera/GenICam", "PayloadSize", nullptr, I64, genicam},
        {"Camera/GenICam", "tzGevSCBWControl", nullptr, I64, vd2},
        {"Camera/GenICam", "tzGevSCBW", nullptr, I64, vd2},
        {"Camera/GenICam", "GevCurrentIPAddress", nullptr, I64, vd2},
        {"Camera/GenICam", "GevMACAddress", nullptr, I64, vd2},
        // UserSetControl
        {"Camera/GenICam", "UserSetSelector", nullptr, I64, genicam},
        {"Camera/GenICam", "UserSetLoad", nullptr, M, genicam},
        {"Camera/GenICam", "UserSetSave", nullptr, M, genicam},
        {"Camera/GenICam", "UserSetDefault", "UserSetDefaultSelector", I64, genicam},
        // FileAccessControl
        {"Camera/GenICam", "FileSelector", nullptr, I64, full},
        {"Camera/GenICam", "FileOperationSelector", nullptr, I64, full},
        {"Camera/GenICam", "FileOperationExecute", nullptr, M, full},
        {"Camera/GenICam", "FileOpenMode", nullptr, I64, full},
        {"Camera/GenICam", "FileAccessBuffer", nullptr, S, full},
        {"Camera/GenICam", "FileAccessOffset", nullptr, I64, full},
        {"Camera/GenICam", "FileAccessLength", nullptr, I64, full},
        {"Camera/GenICam", "FileOperationStatus", nullptr, I64, full},
        {"Camera/GenICam", "FileOperationResult", nullptr, I64, full},
        {"Camera/GenICam", "FileSize", nullptr, I64, full},
        // LUTControl
        {"Camera/GenICam", "LUTSelector", nullptr, I64, genicam},
        {"Camera/GenICam", "LUTEnable", nullptr, I, genicam},
        {"Camera/GenICam", "LUTIndex", nullptr, I64, genicam},
        {"Camera/GenICam", "LUTValue", nullptr, I64, genicam},
        {"Camera/GenICam", "LUTValueAll", nullptr, S, genicam},
        // SequencerControl
        {"Camera/GenICam", "SequencerMode", nullptr, I64, full},
        {"Camera/GenICam", "SequencerConfigurationMode", nullptr, I64, full},
        {"Camera/GenICam", "SequencerFeatureSelector", nullptr, I64, full},
        {"Camera/GenICam", "SequencerFeatureEnable", nullptr, I, full},
        {"Camera/GenICam", "SequencerSetSelector", nullptr, I64, full},
        {"Camera/GenICam", "SequencerSetSave", nullptr, M, full},
        {"Camera/GenICam", "SequencerSetLoad", nullptr, M, full},
        {"Camera/GenICam", "SequencerSetActive", nullptr, I64, full},
        {"Camera/GenICam", "SequencerSetStart", nullptr, I64, full},
        {"Camera/GenICam", "SequencerPathSelector", nullptr, I64, full},
        {"Camera/GenICam", "SequencerSetNext", nullptr, I64, full},
        {"Camera/GenICam", "SequencerTriggerSource", nullptr, I64, full},
        {"Camera/GenICam", "SequencerTriggerActivation", nullptr, I64, full},
        // ColorTransformationControl
        {"Camera/GenICam", "ColorTransformationSelector", nullptr, I64, vd2},
        {"Camera/GenICam", "ColorTransformationEnable", nullptr, I, vd2},
        {"Camera/GenICam", "ColorTransformationValueSelector", nullptr, I64, vd2},
        {"Camera/GenICam", "ColorTransformationValue", nullptr, F, vd2},
        // DeviceModule
        {"Camera/GenTL/Device", "DeviceID", nullptr, S, genicam},
        {"Camera/GenTL/Device", "DeviceVendorName", nullptr, S, genicam},
        {"Camera/GenTL/Device", "DeviceModelName", nullptr, S, genicam},
        {"Camera/GenTL/Device", "DeviceType", nullptr, I64, genicam},
        {"Camera/GenTL/Device", "DeviceLinkSpeed", nullptr, I64, vd1 | vd4g},
        {"Camera/GenTL/Device", "GevDeviceIPAddress", nullptr, I64, vd2},
        {"Camera/GenTL/Device", "GevDeviceMACAddress", nullptr, I64, vd2},
        // tzLensControl
        {"Camera/GenICam/tzLensControl", "tzIrisType", nullptr, I64, full},
        {"Camera/GenICam/tzLensControl", "tzIrisMode", nullptr, I64, full},
        {"Camera/GenICam/tzLensControl", "tzIrisSignalLevelMin", nullptr, I64, full},
        {"Camera/GenICam/tzLensControl", "tzIrisSignalLevelMax", nullptr, I64, full},
        {"Camera/GenICam/tzLensControl", "tzDriveSelector", nullptr, I64, full},
        {"Camera/GenICam/tzLensControl", "tzDriveForward", nullptr, M, full},
        {"Camera/GenICam/tzLensControl", "tzDriveBackward", nullptr, M, full},
        {"Camera/GenICam/tzLensControl", "tzDriveDuration", nullptr, I64, full},
        {"Camera/GenICam/tzLensControl", "tzDriveLevel", nullptr, I64, full},
        // Device-specific camera: basic settings, Aviary and Kestrel settings, auto control, HDR.
        {"Camera", "ImageRequestTimeout_ms", nullptr, I, genicam | specific},
        {"Camera/Aoi", "H", nullptr, I, specific},
        {"Camera/Aoi", "X", nullptr, I, specific},
        {"Camera/Aoi", "Y", nullptr, I, specific},
        {"Camera/Aoi", "W", nullptr, I, specific},
        {"Camera", "PixelFormat", nullptr, I, specific},
        {"Camera", "AutoControlMode", nullptr, I, specific},
        {"Camera", "AutoGainControl", nullptr, I, specific},
        {"Camera", "AutoExposeControl", nullptr, I, specific},
        {"Camera", "Gain_dB", nullptr, F, specific},
        {"Camera", "Offset_pc", nullptr, F, specific},
        {"Camera", "PixelClock_KHz", nullptr, I, specific},
        {"Camera", "ExposeMode", nullptr, I, specific},
        {"Camera", "Expose_us", nullptr, I, specific},
        {"Camera", "BinningMode", nullptr, I, specific},
        {"Camera", "TestMode", nullptr, I, specific},
        {"Camera", "TriggerMode", nullptr, I, specific},
        {"Camera", "FrameDelay_us", nullptr, I, specific},
        {"Camera", "OffsetAutoCalibration", nullptr, I, specific},
        {"Camera", "OffsetCorrection_pc", nullptr, F, specific},
        {"Camera", "OffsetAutoBlackLevel", nullptr, I, specific},
        {"Camera", "OffsetAutoBlackSpeed", nullptr, I, specific},
        {"Camera", "LineDelay_clk", nullptr, I, specific},
        {"Camera", "AdvancedOptions", nullptr, I, specific},
        {"Camera", "FlashToExposeDelay_us", nullptr, I, specific},
        {"Camera", "FlashMode", nullptr, I, specific},
        {"Camera", "FlashType", nullptr, I, specific},
        {"Camera", "ShutterMode", nullptr, I, specific},
        {"Camera", "TriggerSource", nullptr, I, specific},
        {"Camera", "SensorTimingMode", nullptr, I, specific},
        {"Camera/AutoControlParameters", "AoiMode", nullptr, I, specific},
        {"Camera/AutoControlParameters", "DesiredAverageGreyValue", nullptr, I, specific},
        {"Camera/AutoControlParameters", "ControllerSpeed", nullptr, I, specific},
        {"Camera/AutoControlParameters", "ControllerDelay_Images", nullptr, I, specific},
        {"Camera/AutoControlParameters", "GainLowerLimit_dB", nullptr, F, specific},
        {"Camera/AutoControlParameters", "GainUpperLimit_dB", nullptr, F, specific},
        {"Camera/AutoControlParameters", "ExposeLowerLimit_us", nullptr, I, specific},
        {"Camera/AutoControlParameters", "ExposeUpperLimit_us", nullptr, I, specific},
        {"Camera/AutoControlParameters/ControllerParameter", "ControllerGain", nullptr, F, specific},
        {"Camera/AutoControlParameters/ControllerParameter", "IntegralTime_ms", nullptr, F, specific},
        {"Camera/AutoControlParameters/ControllerParameter", "DerivativeTime_ms", nullptr, F, specific},
        {"Camera/AutoControlParameters/Aoi", "W", nullptr, I, specific},
        {"Camera/HDRControl", "HDREnable", nullptr, I, specific},
        {"Camera/HDRControl", "HDRMode", nullptr, I, specific},
        {"Camera/HDRControl", "HDRKneePointCount", nullptr, I, specific},
        {"Camera/HDRControl/HDRKneePoints", "HDRControlVoltage_mV", nullptr, I, specific},
        {"Camera/HDRControl/HDRKneePoints", "HDRExposure_ppm", nullptr, I, specific},
        // Image destination (both layouts).
        {"ImageDestination", "PixelFormat", nullptr, I, genicam | specific},
    };
    struct Target {
        const char* serial;
        const char* layout;
        unsigned bit;
    };
    const Target targets[] = {{"VX100001", nullptr, vd1},
                              {"VX200001", nullptr, vd2},
                              {"VK400001", "GenICam", vd4g},
                              {"VK300001", nullptr, vd3},
                              {"VK400001", "DeviceSpecific", vd4d}};
    for (const Target& t : targets) {
        SCOPED_TRACE(std::string(t.serial) + (t.layout ? std::string(" ") + t.layout : std::string()));
        HDEV dev = device(t.serial);
        if (t.layout != nullptr) {
            // The layout must be written before opening, since it is read-only while the device is
            // open; VK400001 is opened once per layout.
            ASSERT_EQ(OBJ_SetS(find(dev, "InterfaceLayout"), t.layout, 0), 0);
        }
        HDRV drv = -1;
        ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
        HOBJ base = baseSetting(drv);
        for (const Binding& b : bindings) {
            SCOPED_TRACE(std::string(b.root) + "/" + b.name);
            HOBJ root = -1;
            // A missing component is not an error: the call returns 0 and the handle stays -1,
            // which the branch below relies on.
            ASSERT_EQ(OBJ_GetHandleEx(base, b.root, &root, smListsOnly, 0), 0);
            if (root < 0) {
                // The root list missing means the whole binding class is absent on this device.
                EXPECT_EQ(b.devices & t.bit, 0u) << "missing root";
                continue;
            }
            HOBJ h = -1;
            ASSERT_EQ(OBJ_GetHandleEx(root, b.name, &h, 0, SEARCH_DEPTH_UNLIMITED), 0);
            // The second name is tried only when the first finds nothing, so a device offering
            // both names resolves to the first.
            if (h < 0 && b.second != nullptr) {
                ASSERT_EQ(OBJ_GetHandleEx(root, b.second, &h, 0, SEARCH_DEPTH_UNLIMITED), 0);
            }
            // Optional bindings are still looked up, so a failing lookup call fails the test, but
            // what they find is not checked.
            if (!(b.devices & t.bit)) {
                continue; // optional there
            }
            ASSERT_GE(h, 0) << "not found";
            EXPECT_EQ(kind(h), b.kind);
        }
        // The second names are exactly the GenICam layout of the grey Kestrel camera.
        HOBJ probe = -1;
        // Both probes search the whole Base setting with unlimited depth, so a name must be absent
        // from every list to count as missing.
        ASSERT_EQ(OBJ_GetHandleEx(base, "ExposureTimeAbs", &probe, 0, SEARCH_DEPTH_UNLIMITED), 0);
        EXPECT_EQ(probe >= 0, t.bit == vd4g);
        ASSERT_EQ(OBJ_GetHandleEx(base, "DeviceSerialNumber", &probe, 0, SEARCH_DEPTH_UNLIMITED), 0);
        EXPECT_EQ(probe >= 0, t.bit == vd1 || t.bit == vd2);
        // Closing before the next target lets the second VK400001 target change the layout.
        ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    }
}

TEST_F(Features, LayoutIsChosenWhileClosedAndMovesTheDeviceBetweenDrivers) {
    // The layout decides which driver serves VK400001: in the device-specific layout it appears
    // under tzVirtualDevice, and in the GenICam layout under tzGenTLConsumer. Opening flips the
    // layout's writeability and bumps its attribute counter.
    HDEV dev = device("VK400001");
    HOBJ layout = find(dev, "InterfaceLayout");
    // A device counts as served when its serial is found in the Devices list of that driver, below
    // the root "Drivers" list.
    auto servedBy = [](const char* driver, const char* serial) {
        HOBJ drivers = find(0, "Drivers", smListsOnly);
        HOBJ devs = -1;
        const std::string path = std::string(driver) + "/Devices";
        EXPECT_EQ(OBJ_GetHandleEx(drivers, path.c_str(), &devs, smListsOnly, 0), 0);
        HOBJ h = -1;
        EXPECT_EQ(OBJ_GetHandleEx(devs, serial, &h, 0, 1), 0);
        return h >= 0;
    };
    ASSERT_EQ(OBJ_SetS(layout, "DeviceSpecific", 0), 0);
    EXPECT_TRUE(servedBy("tzVirtualDevice", "VK400001"));
    EXPECT_FALSE(servedBy("tzGenTLConsumer", "VK400001"));
    unsigned attr0 = 0;
    ASSERT_EQ(OBJ_GetChangedCounterAttr(layout, &attr0), 0);
    HDRV drv = open("VK400001");
    unsigned attr1 = 0;
    ASSERT_EQ(OBJ_GetChangedCounterAttr(layout, &attr1), 0);
    EXPECT_NE(attr1, attr0); // writeability changed
    EXPECT_EQ(OBJ_SetS(layout, "GenICam", 0), PH_NO_WRITE_RIGHTS);
    HOBJ genicam = -1;
    ASSERT_EQ(OBJ_GetHandleEx(baseSetting(drv), "Camera/GenICam", &genicam, smListsOnly, 0), 0);
    EXPECT_EQ(genicam, -1);
    // In the device-specific layout an acquisition start is answered with
    // DMR_ACQUISITION_START_NOT_NEEDED.
    EXPECT_EQ(DMR_AcquisitionStart(drv), DMR_ACQUISITION_START_NOT_NEEDED);
    ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);

    ASSERT_EQ(OBJ_SetS(layout, "GenICam", 0), 0);
    EXPECT_TRUE(servedBy("tzGenTLConsumer", "VK400001"));
    EXPECT_FALSE(servedBy("tzVirtualDevice", "VK400001"));
    drv = open("VK400001");
    ASSERT_EQ(OBJ_GetHandleEx(baseSetting(drv), "Camera/GenICam", &genicam, smListsOnly, 0), 0);
    EXPECT_GE(genicam, 0);
    HOBJ dup = -1;
    // In the GenICam layout no setting besides "Base" can be created.
    EXPECT_EQ(DMR_CreateSetting(drv, "Second", "Base", &dup), PH_UNSUPPORTED_OPERATION);
    // Devices offering one layout never let it be written.
    EXPECT_EQ(OBJ_SetS(find(device("VX100001"), "InterfaceLayout"), "DeviceSpecific", 0), PH_NO_WRITE_RIGHTS);
}

TEST_F(Features, HealthCheckInputs) {
    // Collects the inputs of a health check: the device type of each GenICam device, the firmware
    // versions of two devices of one product, and the GenTL consumer's path and device list.
    struct Case {
        const char* serial;
        const char* deviceType; // "Camera/GenTL/Device/DeviceType" in the GenICam layout
    };
    const Case cases[] = {{"VX100001", "U3V"}, {"VX100002", "U3V"}, {"VX200001", "GEV"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        HDRV drv = open(c.serial);
        HOBJ type = -1;
        ASSERT_EQ(OBJ_GetHandleEx(baseSetting(drv), "Camera/GenTL/Device/DeviceType", &type, 0, 0), 0);
        EXPECT_EQ(text(type), c.deviceType);
        EXPECT_EQ(kind(type), ckInt64Property);
    }
    // The outdated-firmware warning: two devices of one product with different versions, readable while closed.
    HDEV a = device("VX100001"), b = device("VX100002");
    int va = 0, vb = 0;
    ASSERT_EQ(OBJ_GetI(find(a, "FirmwareVersion"), &va, 0), 0);
    ASSERT_EQ(OBJ_GetI(find(b, "FirmwareVersion"), &vb, 0), 0);
    EXPECT_EQ(text(find(a, "Product")), text(find(b, "Product")));
    EXPECT_LT(va, vb);
    // The threshold lies between the two versions, so exactly one of the devices is below it.
    EXPECT_LT(va, 0x1061C20);
    EXPECT_GE(vb, 0x1061C20);
    // The firewall check: the GenTL driver has a path and serves devices.
    HOBJ drivers = find(0, "Drivers", smListsOnly);
    HOBJ path = -1, devs = -1;
    ASSERT_EQ(OBJ_GetHandleEx(drivers, "tzGenTLConsumer/FullPath", &path, 0, 0), 0);
    EXPECT_GE(path, 0);
    ASSERT_EQ(OBJ_GetHandleEx(drivers, "tzGenTLConsumer/Devices", &devs, smListsOnly, 0), 0);
    unsigned n = 0;
    ASSERT_EQ(OBJ_GetElementCount(devs, &n), 0);
    EXPECT_GE(n, 3u);
}

// ------------------------------------------------------------------------------------------------------------------
// Simulation controls
// ------------------------------------------------------------------------------------------------------------------

TEST_F(Features, SimulatedStateIsSetWhileClosedAndVanishedDevicesStayListed) {
    // Simulated presence can change only while the device is closed. Marking the device absent
    // bumps the manager counter, sets State and makes opening fail, yet the device stays listed
    // with readable properties. Marking it present again allows opening.
    HDEV dev = device("VX200001");
    // The switch comes from the driver feature list of the device handle, so it stays reachable
    // while the device is closed.
    HOBJ sim = driverFeature(dev, "SimulatedState");
    HDRV drv = open("VX200001");
    EXPECT_EQ(OBJ_SetS(sim, "Absent", 0), PH_NO_WRITE_RIGHTS); // an open device does not vanish by a switch
    EXPECT_EQ(text(find(dev, "State")), "Present");
    ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    const unsigned m0 = counter(hDmr_);
    ASSERT_EQ(OBJ_SetS(sim, "Absent", 0), 0);
    EXPECT_NE(counter(hDmr_), m0);
    EXPECT_EQ(text(find(dev, "State")), "Absent");
    EXPECT_EQ(DMR_OpenDevice(dev, &drv), DMR_DEV_ABSENT);
    // After the update the absent device keeps its place, so the count stays 5.
    ASSERT_EQ(DMR_UpdateDeviceList(0, 0), 0);
    unsigned count = 0;
    ASSERT_EQ(DMR_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(text(find(dev, "Product")), "tzOsprey-X 2.3C"); // still readable
    const unsigned m1 = counter(hDmr_);
    ASSERT_EQ(OBJ_SetS(sim, "Present", 0), 0);
    EXPECT_NE(counter(hDmr_), m1);
    ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
}

TEST_F(Features, LockWhileStreamingCanBeSwitchedOff) {
    // While VX200001 streams, PixelFormat and ColorTransformationValue are read-only. Switching
    // SimulatedLockWhileStreaming off makes them writeable during acquisition, switching it on
    // locks them again, and stopping unlocks them.
    HDRV drv = open("VX200001");
    HOBJ lock = devSpec(drv, "SimulatedLockWhileStreaming");
    HOBJ fmt = gc(drv, "PixelFormat");
    HOBJ ctv = gc(drv, "ColorTransformationValue");
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    EXPECT_FALSE(flags(fmt) & cflWriteable);
    EXPECT_FALSE(flags(ctv) & cflWriteable);
    EXPECT_EQ(OBJ_SetF(ctv, 0.5, 0), PH_NO_WRITE_RIGHTS);
    // The switch takes effect at once, without restarting acquisition.
    ASSERT_EQ(OBJ_SetS(lock, "Off", 0), 0);
    EXPECT_TRUE(flags(fmt) & cflWriteable);
    EXPECT_EQ(OBJ_SetF(ctv, 0.5, 0), 0);
    ASSERT_EQ(OBJ_SetS(lock, "On", 0), 0);
    EXPECT_FALSE(flags(ctv) & cflWriteable);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    EXPECT_TRUE(flags(ctv) & cflWriteable);
}

// ------------------------------------------------------------------------------------------------------------------
// User data and setting portability
// ------------------------------------------------------------------------------------------------------------------

TEST_F(Features, UserDataEntriesShareTheDeviceMemoryAndPersist) {
    // User data lives on the device handle and is usable without opening the device. Its entries
    // share the memory the device offers and survive a library restart.
    HDEV dev = device("VK300001");
    HOBJ ud = find(dev, "UserData", smListsOnly);
    ASSERT_GE(ud, 0);
    int avail = 0;
    ASSERT_EQ(OBJ_GetI(find(ud, "MemoryAvailable_bytes"), &avail, 0), 0);
    HOBJ entries = find(ud, "Entries", smListsOnly);
    HOBJ name0 = child(entries, "Entry-0/Name");
    HOBJ data0 = child(entries, "Entry-0/Data");
    HOBJ data1 = child(entries, "Entry-1/Data");
    ASSERT_EQ(OBJ_SetS(name0, "lens", 0), 0);
    const std::string bytes("\x00\x01\x02\xff", 4);
    ASSERT_EQ(OBJ_SetBinary(data0, bytes.data(), 4, 0), 0);
    int used = 0;
    ASSERT_EQ(OBJ_GetI(find(ud, "MemoryConsumed_bytes"), &used, 0), 0);
    // After a 4-character name and 4 data bytes, the consumed memory reads 8.
    EXPECT_EQ(used, 8);
    // avail - 8 + 1 is one byte more than avail leaves after the 8 bytes consumed, so the write to
    // the second entry is refused as too large.
    const std::string tooMuch(static_cast<size_t>(avail - 8 + 1), 'x');
    EXPECT_EQ(OBJ_SetBinary(data1, tooMuch.data(), static_cast<unsigned>(tooMuch.size()), 0), PH_VAL_TOO_LARGE);
    // Access "Read" makes the entry's name read-only.
    ASSERT_EQ(OBJ_SetS(child(entries, "Entry-0/Access"), "Read", 0), 0);
    EXPECT_EQ(OBJ_SetS(name0, "other", 0), PH_NO_WRITE_RIGHTS);
    // Kept by the device across library runs.
    ASSERT_EQ(DMR_Close(), 0);
    ASSERT_EQ(DMR_Init(&hDmr_), 0);
    // After DMR_Init every handle is looked up again.
    dev = device("VK300001");
    entries = find(find(dev, "UserData", smListsOnly), "Entries", smListsOnly);
    EXPECT_EQ(text(child(entries, "Entry-0/Name")), "lens");
    char got[4] = {};
    ASSERT_EQ(OBJ_GetBinary(child(entries, "Entry-0/Data"), got, 4, 0), 0);
    EXPECT_EQ(std::string(got, 4), bytes);
    EXPECT_EQ(text(child(entries, "Entry-0/Access")), "Read");
}

TEST_F(Features, SettingsMoveBetweenKestrelCamerasOfOneLayoutOnly) {
    // A setting file saved from VK300001 restores every writeable value of every setting, the
    // derived "Night" included, on a device of the same layout. VK400001 in the GenICam layout
    // refuses it with PH_INCOMPATIBLE_COMPONENTS and keeps every value.
    const std::string file = dir_ + "/kestrel.xml";
    HDEV dev3 = device("VK300001");
    HDRV drv = open("VK300001");
    HOBJ night = -1;
    ASSERT_EQ(DMR_CreateSetting(drv, "Night", "Base", &night), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Expose_us"), 25000, 0), 0);
    ASSERT_EQ(OBJ_SetF(cam(drv, "Gain_dB"), 6.5, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "FlashMode"), "Digout1", 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "AdvancedOptions"), "EnableNoiseReduction", 0), 0);
    ASSERT_EQ(OBJ_SetI(find(night, "Expose_us"), 90000, 0), 0);
    HOBJ settingRoot = -1;
    ASSERT_EQ(DMR_FindList(drv, nullptr, dmltSetting, 0, &settingRoot), 0);
    // The snapshot spans the whole setting root, so "Night" and its values are part of it.
    const auto saved = writeableValues(settingRoot);
    ASSERT_EQ(DMR_SaveSetting(drv, file.c_str(), sfFile, sUser), 0);
    // Another camera of the type: the same camera after every value was changed and the derived setting removed.
    ASSERT_EQ(DMR_CloseDevice(drv, dev3), 0);
    drv = open("VK300001");
    ASSERT_EQ(OBJ_SetI(cam(drv, "Expose_us"), 1234, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "ShutterMode"), "Rolling", 0), 0);
    ASSERT_EQ(DMR_FindList(drv, nullptr, dmltSetting, 0, &settingRoot), 0);
    ASSERT_NE(writeableValues(settingRoot), saved);
    // The load sets every value back, so the whole root equals the snapshot again.
    ASSERT_EQ(DMR_LoadSetting(drv, file.c_str(), sfFile, sUser), 0);
    EXPECT_EQ(writeableValues(settingRoot), saved);

    // The grey camera in the GenICam layout refuses it and keeps every value.
    HDEV dev4 = device("VK400001");
    // The layout is written while VK400001 is still closed.
    ASSERT_EQ(OBJ_SetS(find(dev4, "InterfaceLayout"), "GenICam", 0), 0);
    HDRV g = open("VK400001");
    HOBJ gRoot = -1;
    ASSERT_EQ(DMR_FindList(g, nullptr, dmltSetting, 0, &gRoot), 0);
    // The exposure is changed before the snapshot so that anything the refused load applied would
    // show.
    ASSERT_EQ(OBJ_SetF(cam(g, "ExposureTimeAbs"), 4321.0, 0), 0);
    const auto before = writeableValues(gRoot);
    EXPECT_EQ(DMR_LoadSetting(g, file.c_str(), sfFile, sUser), PH_INCOMPATIBLE_COMPONENTS);
    EXPECT_EQ(writeableValues(gRoot), before);
}

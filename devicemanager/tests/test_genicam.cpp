// A real GenICam camera through the library's C interface: Aravis' in-process fake camera (no network at all).
#include "Fixture.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the time since t0 in milliseconds as a double, taken from the steady clock so wall-clock
// changes cannot skew it; it is used only for the printed timings.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Test fixture that makes the library list the Aravis fake camera beside one virtual camera; each
// helper records a non-fatal failure with EXPECT and still returns, so callers check the returned
// handle themselves.
class FakeCamera : public LibraryFixture {
protected:
    void SetUp() override {
        // The variables are set or cleared before the base SetUp runs, so they are already in
        // place when the base fixture starts the library; the third argument 1 replaces any value
        // already in the environment.
        setenv("TZDM_ARAVIS_FAKE", "1", 1);
        // Both discovery variables are removed so values from the surrounding environment do not
        // reach the library during setup.
        unsetenv("TZDM_GIGE_DISCOVERY");
        unsetenv("TZDM_GIGE_ADDRESSES");
        LibraryFixture::SetUp();
    }
    void TearDown() override {
        // The base teardown runs first and the variable is removed afterwards, so it stays set
        // while the library is shut down.
        LibraryFixture::TearDown();
        unsetenv("TZDM_ARAVIS_FAKE");
    }
    // One virtual camera beside the fake one: the camera's serial must not collide and the indices stay apart.
    const char* devices() const override { return "VD1"; }

    // The fake camera's device handle (the device whose driver is the camera transport).
    HDEV camera() {
        // Walks every device index and returns the first device whose "Product" property reads
        // "Fake"; if none matches, it adds a failure and returns -1, which the callers'
        // ASSERT_GE(drv, 0) checks then catch.
        unsigned count = 0;
        EXPECT_EQ(DMR_GetDeviceCount(&count), 0);
        for (unsigned i = 0; i < count; ++i) {
            HDEV h = -1;
            EXPECT_EQ(DMR_GetDevice(&h, 1, "*", i, '*'), 0);
            HOBJ product = -1;
            if (OBJ_GetHandleEx(h, "Product", &product, 0, 0) == 0 && text(product) == "Fake") {
                return h;
            }
        }
        ADD_FAILURE() << "the fake camera is not listed";
        return -1;
    }
    HDRV openCamera() {
        // drv stays -1 if opening fails, so each test asserts drv >= 0 before using it.
        HDRV drv = -1;
        EXPECT_EQ(DMR_OpenDevice(camera(), &drv), 0);
        return drv;
    }
    static HOBJ feature(HDRV drv, const char* name) {
        // Searches the "Base" setting list at unlimited depth, so a slash path such as
        // "Camera/GenICam" or "ImageDestination/PixelFormat" resolves from its root.
        HOBJ base = -1;
        EXPECT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
        HOBJ h = -1;
        EXPECT_EQ(OBJ_GetHandleEx(base, name, &h, 0, SEARCH_DEPTH_UNLIMITED), 0) << name;
        return h;
    }
    // A feature of the camera (the host's lists have names of their own, e.g. "ImageDestination/PixelFormat").
    static HOBJ gc(HDRV drv, const char* name) {
        // The search runs under the Camera/GenICam list at unlimited depth, so a caller can pass
        // just "Width" and have it found inside its category, "ImageFormatControl".
        HOBJ base = feature(drv, "Camera/GenICam");
        HOBJ h = -1;
        EXPECT_EQ(OBJ_GetHandleEx(base, name, &h, 0, SEARCH_DEPTH_UNLIMITED), 0);
        EXPECT_GE(h, 0) << name;
        return h;
    }
    static int64_t i64(HOBJ h) {
        // Returns 0 when the read fails, and the EXPECT records that failure.
        int64_t v = 0;
        EXPECT_EQ(OBJ_GetI64(h, &v, 0), 0);
        return v;
    }
    static int64_t requestValue(HDRV drv, int nr, const char* path) {
        HOBJ list = -1;
        EXPECT_EQ(DMR_FindList(drv, nullptr, dmltRequest, 0, &list), 0);
        HOBJ h = -1;
        // For example nr 3 and path "Image/Width" give "Entry 3/Image/Width"; the search depth is
        // 0, so the whole path must match from the request list.
        const std::string full = "Entry " + std::to_string(nr) + "/" + path;
        EXPECT_EQ(OBJ_GetHandleEx(list, full.c_str(), &h, 0, 0), 0) << full;
        return i64(h);
    }
    static int64_t statistic(HDRV drv, const char* name) {
        HOBJ list = -1;
        EXPECT_EQ(DMR_FindList(drv, nullptr, dmltStatistics, 0, &list), 0);
        // find comes from the fixture and looks up the named counter in the statistics list.
        return i64(find(list, name));
    }
    static int requestControl(HDRV drv) {
        HOBJ rc = -1;
        EXPECT_EQ(DMR_FindList(drv, "Base", dmltRequestCtrl, 0, &rc), 0);
        // Only the low 16 bits of the handle are kept; this is the value passed as the
        // request-control argument to DMR_ImageRequestSingle.
        return rc & 0xFFFF;
    }
};

} // namespace

TEST_F(FakeCamera, IsListedUnderTheCameraDriverWithItsProperties) {
    unsigned count = 0;
    ASSERT_EQ(DMR_GetDeviceCount(&count), 0);
    // The count is the one device from devices() ("VD1") plus the fake camera.
    ASSERT_EQ(count, 2u) << "the virtual camera and the fake camera";
    const HDEV h = camera();
    ASSERT_GE(h, 0);
    HOBJ p = -1;
    ASSERT_EQ(OBJ_GetHandleEx(h, "Manufacturer", &p, 0, 0), 0);
    EXPECT_EQ(text(p), "Aravis");
    ASSERT_EQ(OBJ_GetHandleEx(h, "Serial", &p, 0, 0), 0);
    const std::string serial = text(p);
    EXPECT_FALSE(serial.empty());
    // find_first_of returns npos only when the serial holds neither a space nor a tab.
    EXPECT_EQ(serial.find_first_of(" \t"), std::string::npos);
    EXPECT_NE(serial, "VX100001");
    ASSERT_EQ(OBJ_GetHandleEx(h, "State", &p, 0, 0), 0);
    EXPECT_EQ(i64(p), dsPresent);
    ASSERT_EQ(OBJ_GetHandleEx(h, "InterfaceLayout", &p, 0, 0), 0);
    EXPECT_EQ(i64(p), dilGenICam);
    EXPECT_EQ(text(p), "GenICam");
    // The device is found by its serial like any other.
    HDEV bySerial = -1;
    // The serial is used as the search pattern at index 0, and the lookup must give back the same
    // handle that camera() found by product.
    ASSERT_EQ(DMR_GetDevice(&bySerial, 1, serial.c_str(), 0, '*'), 0);
    EXPECT_EQ(bySerial, h);

    // The camera driver: the transport library and its version, the camera among its devices.
    HOBJ drivers = -1;
    ASSERT_EQ(OBJ_GetHandleEx(0, "Drivers", &drivers, 0, 0), 0);
    HOBJ path = find(drivers, "tzGenTLConsumer/FullPath");
    EXPECT_NE(text(path).find("aravis"), std::string::npos) << text(path);
    // rfind with start position 0 can only match at the beginning, so this is a prefix test on the
    // version text.
    EXPECT_EQ(text(find(drivers, "tzGenTLConsumer/Version")).rfind("0.8.", 0), 0u);
    HOBJ listed = -1;
    // The driver lists its devices under their serials, so this lookup fails unless the fake
    // camera's serial is a child of Devices.
    EXPECT_EQ(OBJ_GetHandleEx(drivers, ("tzGenTLConsumer/Devices/" + serial).c_str(), &listed, 0, 0), 0);
    HOBJ gige = find(drivers, "tzGenTLConsumer/GigEVisionDiscovery");
    EXPECT_EQ(i64(gige), 0) << "GigE Vision discovery broadcasts: off unless asked for";

    // Searching again appends nothing and keeps every index.
    unsigned managerCounter = counter(hDmr_);
    ASSERT_EQ(DMR_UpdateDeviceList(0, 0), 0);
    ASSERT_EQ(DMR_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(camera(), h);
    EXPECT_EQ(counter(hDmr_), managerCounter);
}

TEST_F(FakeCamera, OpensWithItsFeatureTreeAndDeviceModule) {
    // Only openCamera is timed, and the result is printed, not asserted.
    const auto t0 = Clock::now();
    const HDRV drv = openCamera();
    const double openMs = msSince(t0);
    ASSERT_GE(drv, 0);
    std::printf("[ timing ] open and tree build of the fake camera: %.1f ms\n", openMs);

    HOBJ genicam = feature(drv, "Camera/GenICam");
    int kind = 0;
    ASSERT_EQ(OBJ_GetType(genicam, &kind), 0);
    EXPECT_EQ(kind, ckList);
    // Categories, typed features, and nodes outside the camera's categories that the binding classes look up.
    struct Expect {
        const char* name;
        int kind;
    };
    // Each entry pairs a node name with its expected component kind; every one is looked up at
    // unlimited depth under Camera/GenICam, so nodes outside the categories must be reachable too.
    for (const Expect& e : {Expect{"ImageFormatControl", ckList}, Expect{"Width", ckInt64Property},
                            Expect{"PixelFormat", ckInt64Property}, Expect{"ExposureTimeAbs", ckFloatProperty},
                            Expect{"AcquisitionFrameRate", ckFloatProperty}, Expect{"GainRaw", ckInt64Property},
                            Expect{"TriggerSoftware@i", ckMethod}, Expect{"DeviceVendorName", ckStringProperty}}) {
        HOBJ h = -1;
        ASSERT_EQ(OBJ_GetHandleEx(genicam, e.name, &h, 0, SEARCH_DEPTH_UNLIMITED), 0) << e.name;
        ASSERT_EQ(OBJ_GetType(h, &kind), 0) << e.name;
        EXPECT_EQ(kind, e.kind) << e.name;
    }
    HOBJ pf = gc(drv, "PixelFormat");
    EXPECT_EQ(text(pf), "Mono8");
    unsigned entries = 0;
    // The enumeration's dictionary must hold at least two entries, for example Mono8 and one more
    // format.
    ASSERT_EQ(OBJ_GetDictSize(pf, &entries), 0);
    EXPECT_GE(entries, 2u);
    unsigned flags = 0;
    ASSERT_EQ(OBJ_GetFlags(gc(drv, "PayloadSize"), &flags), 0);
    // With cflWriteable masked out the result must be 0 for the read-only PayloadSize, and nonzero
    // for Width below.
    EXPECT_EQ(flags & cflWriteable, 0u) << "read-only in the camera";
    ASSERT_EQ(OBJ_GetFlags(gc(drv, "Width"), &flags), 0);
    EXPECT_NE(flags & cflWriteable, 0u);
    // The transport's device module.
    EXPECT_EQ(text(feature(drv, "Camera/GenTL/Device/DeviceVendorName")), "Aravis");
    EXPECT_EQ(text(feature(drv, "Camera/GenTL/Device/DeviceModelName")), "Fake");
    HOBJ type = feature(drv, "Camera/GenTL/Device/DeviceType");
    EXPECT_FALSE(text(type).empty());

    // Host processing lists as for the virtual cameras.
    feature(drv, "ImageDestination/PixelFormat");
    feature(drv, "ImageRequestTimeout_ms");
    EXPECT_EQ(DMR_CloseDevice(drv, camera()), 0);
}

TEST_F(FakeCamera, WritesReachTheCameraAndMoveOnlyTheCountersOfWhatChanged) {
    const HDRV drv = openCamera();
    ASSERT_GE(drv, 0);
    HOBJ width = gc(drv, "Width");
    HOBJ height = gc(drv, "Height");
    HOBJ payload = gc(drv, "PayloadSize");
    HOBJ vendor = gc(drv, "DeviceVendorName");
    // Counters are captured before any write; the vendor counter checks that an unrelated feature
    // does not move.
    const unsigned vendorCounter = counter(vendor);
    const unsigned widthCounter = counter(width);
    const int64_t h = i64(height);

    ASSERT_EQ(OBJ_SetI64(width, 256, 0), 0);
    EXPECT_EQ(i64(width), 256);
    EXPECT_NE(counter(width), widthCounter);
    // The camera computed the new payload: the write reached it, and the features it invalidates were read again.
    EXPECT_EQ(i64(payload), 256 * h);
    // Text writes of an enumeration and a float go the same way.
    HOBJ pf = gc(drv, "PixelFormat");
    ASSERT_EQ(OBJ_SetS(pf, "Mono16", 0), 0);
    EXPECT_EQ(text(pf), "Mono16");
    // Mono16 takes two bytes per pixel, so the same size doubles, for example 2 * 256 * 100 =
    // 51200.
    EXPECT_EQ(i64(payload), 2 * 256 * h);
    ASSERT_EQ(OBJ_SetS(pf, "Mono8", 0), 0);
    HOBJ exposure = gc(drv, "ExposureTimeAbs");
    ASSERT_EQ(OBJ_SetF(exposure, 2500.0, 0), 0);
    double us = 0;
    ASSERT_EQ(OBJ_GetF(exposure, &us, 0), 0);
    // The tolerance lets the value read back differ by up to 1.0 from the value written.
    EXPECT_NEAR(us, 2500.0, 1.0);

    // Refused writes never reach the camera and change nothing.
    int64_t maxWidth = 0;
    HOBJ sensorWidth = gc(drv, "SensorWidth");
    maxWidth = i64(sensorWidth);
    const unsigned before = counter(width);
    // The limit comes from SensorWidth, so maxWidth + 1000 is out of range above and -5 is out of
    // range below; each refusal has its own error code.
    EXPECT_EQ(OBJ_SetI64(width, maxWidth + 1000, 0), PH_VAL_TOO_LARGE);
    EXPECT_EQ(OBJ_SetI64(width, -5, 0), PH_VAL_TOO_SMALL);
    EXPECT_EQ(OBJ_SetS(pf, "NoSuchFormat", 0), PH_INVALID_VALUE);
    EXPECT_EQ(OBJ_SetI64(payload, 4, 0), PH_NO_WRITE_RIGHTS);
    EXPECT_EQ(i64(width), 256);
    // Width keeps the 256 written earlier and its counter is unchanged, so none of the four
    // refused writes had any effect.
    EXPECT_EQ(counter(width), before);

    // A command.
    int result = -1;
    // The command runs with no arguments, and its result code must be 0.
    EXPECT_EQ(OBJ_Execute(gc(drv, "TriggerSoftware@i"), nullptr, nullptr, &result), 0);
    EXPECT_EQ(result, 0);

    // Without writes nothing moves, although the background poll keeps reading the camera.
    const unsigned w = counter(width);
    // The sleep of 1200 ms gives the background activity time to run; only the width and vendor
    // counters are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(counter(width), w);
    EXPECT_EQ(counter(vendor), vendorCounter);
    EXPECT_EQ(DMR_CloseDevice(drv, camera()), 0);
}

TEST_F(FakeCamera, ContinuousAcquisitionDeliversCompleteFramesWithTheCameraPattern) {
    const HDRV drv = openCamera();
    ASSERT_GE(drv, 0);
    // The frame rate is 200 per second, and four requests are queued before the start so the
    // engine has buffers from the first frame on.
    ASSERT_EQ(OBJ_SetF(gc(drv, "AcquisitionFrameRate"), 200.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "AcquisitionMode"), "Continuous", 0), 0);
    const int64_t width = i64(gc(drv, "Width"));
    const int64_t height = i64(gc(drv, "Height"));
    const int rc = requestControl(drv);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, rc, nullptr), 0);
    }
    // Settings cannot be stored while the camera streams.
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    EXPECT_EQ(DMR_SaveSetting(drv, (dir_ + "/streaming.xml").c_str(), 0, 1), DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW);

    ImageBuffer* desc = nullptr;
    // One descriptor is allocated, filled again for each frame by DMR_GetImageRequestBuffer, and
    // released once at the end.
    ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&desc, 1), 0);
    const auto t0 = Clock::now();
    std::set<int> used;
    int64_t previousId = -1;
    const int frames = 100;
    for (int n = 0; n < frames; ++n) {
        int nr = -1;
        // Each frame is waited for up to 3000 ms; the loop checks its result, geometry and format,
        // and checks that its frame id is strictly above the previous one.
        ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 3000, 0, &nr), 0) << "frame " << n;
        used.insert(nr);
        ASSERT_EQ(requestValue(drv, nr, "Result"), rrOK) << "frame " << n;
        EXPECT_EQ(requestValue(drv, nr, "Image/Width"), width);
        EXPECT_EQ(requestValue(drv, nr, "Image/Height"), height);
        EXPECT_EQ(requestValue(drv, nr, "Image/PixelFormat"), ibpfMono8);
        EXPECT_EQ(requestValue(drv, nr, "Image/BayerMosaicParity"), bmpUndefined);
        const int64_t id = requestValue(drv, nr, "Info/FrameID");
        EXPECT_GT(id, previousId);
        previousId = id;
        ASSERT_EQ(DMR_GetImageRequestBuffer(drv, nr, desc), 0);
        ASSERT_EQ(desc->width, width);
        ASSERT_EQ(desc->height, height);
        ASSERT_EQ(desc->pixelFormat, ibpfMono8);
        const auto* pixels = static_cast<const uint8_t*>(dataOf(desc));
        ASSERT_NE(pixels, nullptr);
        // The fake camera's ramp: (x + y + frame id) mod 255.
        for (int y = 0; y < height; y += 37) {
            for (int x = 0; x < width; x += 23) {
                // Rows are indexed width bytes apart, one byte per Mono8 pixel.
                ASSERT_EQ(pixels[y * width + x], static_cast<uint8_t>((x + y + id) % 255))
                    << "frame " << id << " at (" << x << ", " << y << ")";
            }
        }
        ASSERT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
        // The request is queued again right after its unlock, so the same four requests keep
        // circulating; that is why used must end with exactly four numbers.
        ASSERT_EQ(DMR_ImageRequestSingle(drv, rc, nullptr), 0);
    }
    const double seconds = msSince(t0) / 1000.0;
    // The rate is the frame count over the elapsed seconds; for example 100 frames in 0.5 s print
    // 200 frames/s.
    std::printf("[ timing ] %d frames of %lldx%lld Mono8 through the request engine: %.1f frames/s\n", frames,
                static_cast<long long>(width), static_cast<long long>(height), frames / seconds);
    EXPECT_EQ(used.size(), 4u) << "the requests take turns";
    EXPECT_EQ(DMR_AcquisitionStop(drv), 0);
    // After stop and reset, the loop drains the returned requests with a 200 ms wait and ends at
    // the first wait that does not return 0.
    EXPECT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    // Every request comes back: aborted from the camera's stream, or complete when its frame arrived before the stop.
    int returned = 0;
    for (int nr = -1; DMR_ImageRequestWaitFor(drv, 200, 0, &nr) == 0;) {
        const int64_t result = requestValue(drv, nr, "Result");
        EXPECT_TRUE(result == rrAborted || result == rrOK) << result;
        EXPECT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
        ++returned;
    }
    EXPECT_EQ(returned, 4);
    // FrameCount must be at least 100 because the loop consumed 100 complete frames; no frames may
    // be incomplete and no errors may be counted.
    EXPECT_GE(statistic(drv, "FrameCount"), frames);
    EXPECT_EQ(statistic(drv, "FramesIncompleteCount"), 0);
    EXPECT_EQ(statistic(drv, "ErrorCount"), 0);
    EXPECT_EQ(DMR_ReleaseImageRequestBufferDesc(&desc), 0);
    EXPECT_EQ(DMR_CloseDevice(drv, camera()), 0);
}

// First a raw BayerGB8 frame must be reported as Mono8 carrying its mosaic parity; then, with the
// host destination set to RGBx888Packed, the next frame comes back as three-channel colour with no
// parity.
TEST_F(FakeCamera, BayerFramesAreConvertedByTheHostWhenAColourFormatIsAsked) {
    const HDRV drv = openCamera();
    ASSERT_GE(drv, 0);
    ASSERT_EQ(OBJ_SetF(gc(drv, "AcquisitionFrameRate"), 100.0, 0), 0);
    HOBJ pf = gc(drv, "PixelFormat");
    ASSERT_EQ(OBJ_SetS(pf, "BayerGB8", 0), 0);
    const int rc = requestControl(drv);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, rc, nullptr), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    int nr = -1;
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 3000, 0, &nr), 0);
    EXPECT_EQ(requestValue(drv, nr, "Image/PixelFormat"), ibpfMono8);
    EXPECT_EQ(requestValue(drv, nr, "Image/BayerMosaicParity"), bmpGB) << "raw data with its mosaic";
    ASSERT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);

    ASSERT_EQ(OBJ_SetS(feature(drv, "ImageDestination/PixelFormat"), "RGBx888Packed", 0), 0);
    // This request is queued while acquisition is still running, so it takes the next frame in the
    // new destination format.
    ASSERT_EQ(DMR_ImageRequestSingle(drv, rc, nullptr), 0);
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 3000, 0, &nr), 0);
    EXPECT_EQ(requestValue(drv, nr, "Result"), rrOK);
    EXPECT_EQ(requestValue(drv, nr, "Image/PixelFormat"), ibpfRGBx888Packed);
    EXPECT_EQ(requestValue(drv, nr, "Image/BayerMosaicParity"), bmpUndefined);
    EXPECT_EQ(requestValue(drv, nr, "Image/ChannelCount"), 3);
    ASSERT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
    EXPECT_EQ(DMR_AcquisitionStop(drv), 0);
    EXPECT_EQ(DMR_CloseDevice(drv, camera()), 0);
}

TEST_F(FakeCamera, SettingsSaveAndLoadRoundTrip) {
    HDRV drv = openCamera();
    ASSERT_GE(drv, 0);
    const std::string file = dir_ + "/camera.xml";
    ASSERT_EQ(OBJ_SetI64(gc(drv, "Width"), 320, 0), 0);
    ASSERT_EQ(OBJ_SetI64(gc(drv, "OffsetX"), 16, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "PixelFormat"), "Mono16", 0), 0);
    // The host-side timeout is stored in the same file as the camera features, and the round trip
    // must restore both.
    ASSERT_EQ(OBJ_SetI64(feature(drv, "ImageRequestTimeout_ms"), 1234, 0), 0);
    ASSERT_EQ(DMR_SaveSetting(drv, file.c_str(), 0, 1), 0);

    ASSERT_EQ(OBJ_SetI64(gc(drv, "OffsetX"), 0, 0), 0);
    ASSERT_EQ(OBJ_SetI64(gc(drv, "Width"), 512, 0), 0);
    ASSERT_EQ(OBJ_SetS(gc(drv, "PixelFormat"), "Mono8", 0), 0);
    ASSERT_EQ(OBJ_SetI64(feature(drv, "ImageRequestTimeout_ms"), 2000, 0), 0);
    // The values changed just before the load must all be replaced by the saved ones.
    ASSERT_EQ(DMR_LoadSetting(drv, file.c_str(), 0, 1), 0);
    EXPECT_EQ(i64(gc(drv, "Width")), 320);
    EXPECT_EQ(i64(gc(drv, "OffsetX")), 16);
    EXPECT_EQ(text(gc(drv, "PixelFormat")), "Mono16");
    EXPECT_EQ(i64(feature(drv, "ImageRequestTimeout_ms")), 1234);
    // PayloadSize follows the restored Mono16 format and the width of 320, so it is 2 * 320 *
    // Height.
    EXPECT_EQ(i64(gc(drv, "PayloadSize")), 2 * 320 * i64(gc(drv, "Height")));

    // A file that names a feature the camera lacks changes nothing.
    FILE* f = std::fopen((dir_ + "/broken.xml").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The file's first entry is valid (Width 64) and its second names a feature the camera lacks.
    std::fprintf(f, "<tzSettings version=\"1\" product=\"Fake\" layout=\"2\" camera=\"1\"><Setting name=\"Base\">"
                    "<P path=\"Camera/GenICam/ImageFormatControl/Width\"><v>64</v></P>"
                    "<P path=\"Camera/GenICam/NoSuchFeature\"><v>1</v></P></Setting></tzSettings>");
    std::fclose(f);
    // The whole load is refused with PH_INVALID_FILE_CONTENT, and Width stays 320, so even the
    // valid entry was not applied.
    EXPECT_EQ(DMR_LoadSetting(drv, (dir_ + "/broken.xml").c_str(), 0, 1), PH_INVALID_FILE_CONTENT);
    EXPECT_EQ(i64(gc(drv, "Width")), 320);
    EXPECT_EQ(DMR_CloseDevice(drv, camera()), 0);
}

TEST_F(FakeCamera, ClosesAndOpensAgain) {
    // Three rounds each open the camera, start it and lock one request, then close; afterwards
    // DMR_GetDriverHandle must report -1 before the next open.
    for (int round = 0; round < 3; ++round) {
        const HDRV drv = openCamera();
        ASSERT_GE(drv, 0) << "round " << round;
        EXPECT_EQ(DMR_ImageRequestSingle(drv, requestControl(drv), nullptr), 0);
        EXPECT_EQ(DMR_AcquisitionStart(drv), 0);
        int nr = -1;
        EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 3000, 0, &nr), 0);
        // Closed while a request is locked and the camera streams: everything is released.
        EXPECT_EQ(DMR_CloseDevice(drv, camera()), 0);
        HDRV after = 0;
        EXPECT_EQ(DMR_GetDriverHandle(camera(), &after), 0);
        EXPECT_EQ(after, -1);
    }
}

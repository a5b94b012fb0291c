// Requests, acquisition and image buffers.
#include "Fixture.h"

#include "tzdm_imaging/convert.h"
#include "tzdm_imaging/processing.h"

#include <chrono>
#include <map>
#include <thread>

// Fixture for the request tests. The device list from devices() is handed to LibraryFixture, and
// the tests here open VX100001, VX200001 and VK300001 by serial. The two helpers read and write
// properties through the same find and cam lookups that the tests use.
class Requests : public LibraryFixture {
protected:
    // Three entries, comma separated. HostProcessing replaces this list with its own.
    const char* devices() const override { return "VD1,VD2,VD3"; }
    // Sets 64 x 48 at 500 frames per second, so one frame is due every 2 ms and the 2000 ms waits
    // below leave a wide margin. In the default format of LifeCycleAndErrors this gives 64 * 48 =
    // 3072 bytes, the size checked there. An ASSERT inside this void helper returns only from the
    // helper, so the calling test goes on after a failed set.
    void fast(HDRV drv) {
        // A small image at a high frame rate keeps the tests quick.
        ASSERT_EQ(OBJ_SetI(cam(drv, "Width"), 64, 0), 0);
        ASSERT_EQ(OBJ_SetI(cam(drv, "Height"), 48, 0), 0);
        ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedFrameRate"), 500.0, 0), 0);
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function. If the read
    // fails, the result stays 0, and every loop over n in the callers then runs zero times.
    int requestCount(HDRV drv) {
        int n = 0;
        EXPECT_EQ(OBJ_GetI(find(drv, "RequestCount"), &n, 0), 0);
        return n;
    }
};

TEST_F(Requests, LifeCycleAndErrors) {
    HDRV drv = open("VX100001");
    fast(drv);
    const int n = requestCount(drv);
    int nr = -1;
    // With nothing queued and a timeout of 0, the wait returns DMR_WAIT_TIMEOUT at once instead of
    // blocking.
    EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 0, 0, &nr), DMR_WAIT_TIMEOUT);
    // Request control 5 is rejected. Every other call in this test passes request control 0.
    EXPECT_EQ(DMR_ImageRequestSingle(drv, 5, nullptr), DMR_INVALID_REQUEST_CONTROL);
    // Queues all n requests, so the next call has nothing free and must return
    // DMR_NO_FREE_REQUEST_AVAILABLE.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), DMR_NO_FREE_REQUEST_AVAILABLE);
    // GenICam: nothing is captured before the start.
    EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 50, 0, &nr), DMR_WAIT_TIMEOUT);
    // RequestCount is refused for writing on this open driver. n therefore stays the request count
    // for the rest of the test.
    EXPECT_EQ(OBJ_SetI(find(drv, "RequestCount"), 4, 0), PH_NO_WRITE_RIGHTS);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // A second start while already running also returns 0.
    EXPECT_EQ(DMR_AcquisitionStart(drv), 0); // already running
    // The first request finished after the start. From here on, n - 1 requests are still queued.
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
    ASSERT_GE(nr, 0);
    HOBJ entry = -1;
    // A request's property list is found by the name "Entry " followed by its number, for example
    // "Entry 0".
    ASSERT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
    EXPECT_EQ(text(find(entry, "Result")), "OK");
    // The request stays locked for the application until it is unlocked.
    int state = -1;
    ASSERT_EQ(OBJ_GetI(find(entry, "State"), &state, 0), 0);
    EXPECT_EQ(state, rsLocked);
    // A fresh descriptor has pixel format Mono8 and no data pointer until
    // DMR_GetImageRequestBuffer fills it.
    ImageBuffer* desc = nullptr;
    ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&desc, 1), 0);
    EXPECT_EQ(desc->pixelFormat, ibpfMono8);
    EXPECT_EQ(dataOf(desc), nullptr);
    // Fills the descriptor from request nr: 64 x 48 Mono8, one byte per pixel, so the size is
    // 3072.
    ASSERT_EQ(DMR_GetImageRequestBuffer(drv, nr, desc), 0);
    EXPECT_EQ(desc->width, 64);
    EXPECT_EQ(desc->height, 48);
    EXPECT_NE(dataOf(desc), nullptr);
    EXPECT_EQ(desc->size, 64 * 48);
    void* dataProp = nullptr;
    // The request's "Image/Data" pointer equals the descriptor's data pointer. The descriptor
    // therefore refers to the request's own image memory while the request is locked.
    ASSERT_EQ(OBJ_GetP(find(entry, "Image/Data"), &dataProp, 0), 0);
    EXPECT_EQ(dataProp, dataOf(desc));
    // Unlocking hands the request back: its state goes from rsLocked to rsIdle.
    EXPECT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
    ASSERT_EQ(OBJ_GetI(find(entry, "State"), &state, 0), 0);
    EXPECT_EQ(state, rsIdle);
    EXPECT_EQ(DMR_ImageRequestUnlock(drv, nr), 0); // not locked: harmless
    // Request numbers out of range are rejected even though unlocking an idle request is accepted.
    EXPECT_EQ(DMR_ImageRequestUnlock(drv, 9999), DMR_INVALID_REQUEST_NUMBER);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // Reset while stopped returns every queued request. The drain loop below collects them until a
    // 100 ms wait times out.
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    // Everything queued comes back (finished or aborted); at the end every request is free again.
    int back = 0;
    while (DMR_ImageRequestWaitFor(drv, 100, 0, &nr) == 0) {
        ++back;
        ASSERT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
    }
    // n were queued and one was already taken and unlocked above, so exactly n - 1 come back.
    EXPECT_EQ(back, n - 1);
    // After the drain every request can be queued again. This shows that none is left locked or
    // lost.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    // A second reset with all n queued and acquisition stopped aborts them. AbortedRequestsCount
    // must therefore reach at least n.
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    int aborted = 0;
    HOBJ stats = -1;
    ASSERT_EQ(DMR_FindList(drv, nullptr, dmltStatistics, 0, &stats), 0);
    // The return value is not checked. If the read fails, aborted stays 0 and the next check fails
    // for any n above 0.
    OBJ_GetI(find(stats, "AbortedRequestsCount"), &aborted, 0);
    EXPECT_GE(aborted, n);
    // The release also sets the caller's pointer to null.
    EXPECT_EQ(DMR_ReleaseImageRequestBufferDesc(&desc), 0);
    EXPECT_EQ(desc, nullptr);
}

// This camera needs no start: DMR_AcquisitionStart returns DMR_ACQUISITION_START_NOT_NEEDED, and a
// queued request is captured straight away.
TEST_F(Requests, DeviceSpecificNeedsNoStartAndReportsTheSetting) {
    HDRV drv = open("VK300001");
    EXPECT_EQ(DMR_AcquisitionStart(drv), DMR_ACQUISITION_START_NOT_NEEDED);
    ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedFrameRate"), 500.0, 0), 0);
    HOBJ second = -1;
    // "Second" is created from "Base" and gets an AOI width of 320. The request control's
    // "Setting" then points at it, so only requests queued through that control use it.
    ASSERT_EQ(DMR_CreateSetting(drv, "Second", "Base", &second), 0);
    ASSERT_EQ(OBJ_SetI(find(second, "Camera/Aoi/W"), 320, 0), 0);
    HOBJ rc = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltRequestCtrl, 0, &rc), 0);
    ASSERT_EQ(OBJ_SetI(find(rc, "Setting"), second, 0), 0);
    // The low 16 bits of the request control's list handle are the request control number that
    // DMR_ImageRequestSingle takes.
    ASSERT_EQ(DMR_ImageRequestSingle(drv, rc & 0xFFFF, nullptr), 0);
    int nr = -1;
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
    HOBJ entry = -1;
    ASSERT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
    int used = 0;
    OBJ_GetI(find(entry, "Info/SettingUsed"), &used, 0);
    // "Info/SettingUsed" holds the handle of the setting the frame was taken with. The width of
    // 320 confirms that the setting was actually applied.
    EXPECT_EQ(used, second);
    int w = 0;
    OBJ_GetI(find(entry, "Image/Width"), &w, 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(text(find(entry, "Image/BayerMosaicParity")), "Green-red");
    DMR_ImageRequestUnlock(drv, nr);
}

TEST_F(Requests, MultiFrameStopsAfterTheFrameCountAndTriggerWaits) {
    HDRV drv = open("VX100001");
    fast(drv);
    // MultiFrame with AcquisitionFrameCount 3 and five requests queued: only three complete. After
    // that, the loop ends on the first 300 ms wait that times out.
    ASSERT_EQ(OBJ_SetS(find(drv, "AcquisitionMode"), "MultiFrame", 0), 0);
    ASSERT_EQ(OBJ_SetI64(cam(drv, "AcquisitionFrameCount"), 3, 0), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    int nr = -1, got = 0;
    while (DMR_ImageRequestWaitFor(drv, 300, 0, &nr) == 0) {
        ++got;
        DMR_ImageRequestUnlock(drv, nr);
    }
    EXPECT_EQ(got, 3);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // Reset returns the two requests that never got a frame. They are drained so that the trigger
    // part starts with every request free.
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    while (DMR_ImageRequestWaitFor(drv, 50, 0, &nr) == 0) {
        DMR_ImageRequestUnlock(drv, nr);
    }
    // Software trigger: one frame per trigger, otherwise the request times out.
    ASSERT_EQ(OBJ_SetS(find(drv, "AcquisitionMode"), "Continuous", 0), 0);
    // With TriggerMode On and a request timeout of 100 ms, the first request gets no trigger. It
    // comes back within the 2000 ms wait with the result "Timeout" instead of a frame.
    ASSERT_EQ(OBJ_SetS(cam(drv, "TriggerMode"), "On", 0), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "ImageRequestTimeout_ms"), 100, 0), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
    HOBJ entry = -1;
    ASSERT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
    EXPECT_EQ(text(find(entry, "Result")), "Timeout");
    DMR_ImageRequestUnlock(drv, nr);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    int result = -1;
    // One software trigger produces one frame for the newly queued request.
    ASSERT_EQ(OBJ_Execute(cam(drv, "TriggerSoftware"), nullptr, nullptr, &result), 0);
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
    ASSERT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
    EXPECT_EQ(text(find(entry, "Result")), "OK");
    // The request stays locked for the application until it is unlocked.
    int state = -1;
    ASSERT_EQ(OBJ_GetI(find(entry, "State"), &state, 0), 0);
    EXPECT_EQ(state, rsLocked);
    DMR_ImageRequestUnlock(drv, nr);
    DMR_AcquisitionStop(drv);
}

// Uses a flat test image so that the whole-image average scales directly with exposure and gain.
TEST_F(Requests, ImageContentFollowsExposureAndGain) {
    HDRV drv = open("VX100001");
    fast(drv);
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    // Each call sets exposure and gain, then starts, takes one frame and stops. Every average
    // therefore comes from one frame taken after the new values were set.
    auto average = [&](double exposure, double gainDb) {
        EXPECT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), exposure, 0), 0);
        EXPECT_EQ(OBJ_SetF(cam(drv, "Gain"), gainDb, 0), 0);
        EXPECT_EQ(DMR_AcquisitionStart(drv), 0);
        EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        int nr = -1;
        EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
        HOBJ entry = -1;
        EXPECT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
        double avg = 0;
        EXPECT_EQ(OBJ_GetF(find(entry, "Info/ImageAverage"), &avg, 0), 0);
        DMR_ImageRequestUnlock(drv, nr);
        EXPECT_EQ(DMR_AcquisitionStop(drv), 0);
        return avg;
    };
    const double dark = average(4000.0, 0.0);
    const double bright = average(8000.0, 0.0);
    // 6.0206 dB is 20 * log10(2), an amplitude gain of 2, so the average should double just as it
    // does when the exposure goes from 4000 to 8000.
    const double gained = average(4000.0, 6.0206); // x2
    // Requiring the dark average above 5 keeps the two ratios from dividing by a value near zero.
    // Each ratio must then be 2 within 0.1.
    ASSERT_GT(dark, 5.0);
    EXPECT_NEAR(bright / dark, 2.0, 0.1);
    EXPECT_NEAR(gained / dark, 2.0, 0.1);
}

TEST_F(Requests, WhiteBalanceCalibrationMakesGreyNeutral) {
    // The camera's balance ratios (GenICam layout) and the host's white balance parameter set (device specific).
    for (const char* serial : {"VX200001", "VK300001"}) {
        SCOPED_TRACE(serial);
        // The two serials use different property paths: GenICam balance ratios on VX200001, and
        // AOI, test mode and white balance parameter set on VK300001.
        const bool genicam = std::string(serial) == "VX200001";
        HDRV drv = open(serial);
        if (genicam) {
            fast(drv);
            ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "BalanceRatioSelector"), "Red", 0), 0);
            ASSERT_EQ(OBJ_SetF(cam(drv, "BalanceRatio"), 1.6, 0), 0); // a strong red cast
        } else {
            ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/Aoi/W"), 64, 0), 0);
            ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/Aoi/H"), 48, 0), 0);
            ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedFrameRate"), 500.0, 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "TestMode"), "FlatField", 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "ImageProcessing/WhiteBalance"), "User1", 0), 0);
            ASSERT_EQ(OBJ_SetF(cam(drv, "ImageProcessing/WhiteBalanceSettings-1/RedGain"), 1.6, 0), 0);
        }
        // Both cameras deliver RGB888Packed, so meanRGB can read three bytes per pixel.
        ASSERT_EQ(OBJ_SetS(cam(drv, "ImageDestination/PixelFormat"), "RGB888Packed", 0), 0);
        // Averages the centre half of each axis. For 64 x 48 that is rows 12 to 35 and columns 16
        // to 47, which is 24 * 32 = 768 pixels, the n computed below. The results are written as
        // R, G, B into rgb[0..2].
        auto meanRGB = [&](double rgb[3]) {
            const int start = DMR_AcquisitionStart(drv);
            // The GenICam camera returns 0 here, while the device-specific one returns
            // DMR_ACQUISITION_START_NOT_NEEDED. Both are accepted.
            EXPECT_TRUE(start == 0 || start == DMR_ACQUISITION_START_NOT_NEEDED);
            EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
            int nr = -1;
            EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
            ImageBuffer* b = nullptr;
            DMR_AllocImageRequestBufferDesc(&b, 1);
            EXPECT_EQ(DMR_GetImageRequestBuffer(drv, nr, b), 0);
            const auto* px = static_cast<const unsigned char*>(dataOf(b));
            double sum[3] = {0, 0, 0};
            const int w = b->width, h = b->height, lp = b->channels[0].linePitch;
            for (int y = h / 4; y < 3 * h / 4; ++y) {
                for (int x = w / 4; x < 3 * w / 4; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        // Bytes are stored B, G, R, so channel c reads byte 2 - c: red (c = 0) is
                        // byte 2 and blue (c = 2) is byte 0.
                        sum[c] += px[y * lp + 3 * x + (2 - c)]; // B, G, R bytes
                    }
                }
            }
            const double n = (h / 2) * (w / 2);
            for (int c = 0; c < 3; ++c) {
                rgb[c] = sum[c] / n;
            }
            DMR_ReleaseImageRequestBufferDesc(&b);
            DMR_ImageRequestUnlock(drv, nr);
            DMR_AcquisitionStop(drv);
        };
        double before[3];
        meanRGB(before);
        // The red gain of 1.6 must show as red above 1.4 times green before calibration.
        EXPECT_GT(before[0], before[1] * 1.4);
        // The next frame, the one taken by the meanRGB call below, is used for calibration.
        // Afterwards the property reads "Off" again.
        ASSERT_EQ(OBJ_SetS(cam(drv, "WhiteBalanceCalibration"), "Calibrate Next Frame", 0), 0);
        double calib[3];
        meanRGB(calib);
        EXPECT_EQ(text(cam(drv, "WhiteBalanceCalibration")), "Off");
        if (!genicam) {
            EXPECT_EQ(text(cam(drv, "ImageProcessing/WhiteBalanceSettings-1/WBResult")), "OK");
        }
        double after[3];
        meanRGB(after);
        // The frame after calibration must be neutral: red/green and blue/green both within 3 % of
        // 1.
        EXPECT_NEAR(after[0] / after[1], 1.0, 0.03);
        EXPECT_NEAR(after[2] / after[1], 1.0, 0.03);
        // Closes the driver before the loop opens the next serial.
        DMR_CloseDevice(drv, device(serial));
    }
}

// Runs 300 frames while keeping every free request queued. It checks that each queued request
// comes back exactly once and that all are free at the end.
TEST_F(Requests, RecordingSizedRunLosesAndLeaksNothing) {
    HDRV drv = open("VX100001");
    fast(drv);
    const int n = requestCount(drv);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    int queued = 0, received = 0;
    std::vector<int> held;
    int64_t lastFrame = -1;
    while (received < 300) {
        // Tops up the queue until queueing fails. queued counts every request handed in over the
        // whole run.
        while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
            ++queued;
        }
        int nr = -1;
        ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
        ++received;
        HOBJ entry = -1;
        ASSERT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
        int64_t frame = -1;
        OBJ_GetI64(find(entry, "Info/FrameNr"), &frame, 0);
        // Frame numbers must rise strictly from one delivered request to the next.
        EXPECT_GT(frame, lastFrame); // every request carries a new frame number
        lastFrame = frame;
        held.push_back(nr); // keep a few locked like a recording does, hand back in another order
        // Once four are held, the second one is unlocked. For example, [a, b, c, d] becomes [a, c,
        // d]. The oldest request, a, stays locked for the whole run, so requests are handed back
        // out of arrival order and one is held throughout.
        if (held.size() > 3) {
            ASSERT_EQ(DMR_ImageRequestUnlock(drv, held[1]), 0);
            held.erase(held.begin() + 1);
        }
    }
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // Stop and reset return whatever is still queued. These count as received as well, so received
    // can equal queued.
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    int nr = -1;
    while (DMR_ImageRequestWaitFor(drv, 100, 0, &nr) == 0) {
        ++received;
        DMR_ImageRequestUnlock(drv, nr);
    }
    // The up to three requests still held are unlocked only after the drain, since held ones are
    // not returned by the wait.
    for (int h : held) {
        DMR_ImageRequestUnlock(drv, h);
    }
    EXPECT_EQ(received, queued);
    // Every request must be free again, which would not be the case if one had been lost while
    // held or reset.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0) << "request " << i << " was not free";
    }
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
}

TEST_F(Requests, SimulatedFaultsGiveTheirResults) {
    HDRV drv = open("VX100001");
    fast(drv);
    HOBJ dsd = -1;
    // The device-specific data list holds the simulation controls for incomplete frames and
    // failure.
    ASSERT_EQ(DMR_FindList(drv, nullptr, dmltDeviceSpecificData, 0, &dsd), 0);
    // Queues one request, waits for it and returns its "Result" as an integer. The value 99 stays
    // if the read fails.
    auto next = [&] {
        EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        int nr = -1;
        EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
        HOBJ entry = -1;
        EXPECT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
        int result = 99;
        OBJ_GetI(find(entry, "Result"), &result, 0);
        DMR_ImageRequestUnlock(drv, nr);
        return result;
    };
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // Setting 100 % makes the next frame incomplete, and setting 0 % makes the following one OK.
    ASSERT_EQ(OBJ_SetF(find(dsd, "SimulatedIncompleteFrames_pc"), 100.0, 0), 0);
    EXPECT_EQ(next(), rrFrameIncomplete);
    ASSERT_EQ(OBJ_SetF(find(dsd, "SimulatedIncompleteFrames_pc"), 0.0, 0), 0);
    EXPECT_EQ(next(), rrOK);
    // A failure after one frame gives a negative result.
    ASSERT_EQ(OBJ_SetI(find(dsd, "SimulatedFailureAfterFrames"), 1, 0), 0);
    EXPECT_LT(next(), 0);
    HOBJ stats = -1;
    ASSERT_EQ(DMR_FindList(drv, nullptr, dmltStatistics, 0, &stats), 0);
    int errors = 0, incomplete = 0;
    OBJ_GetI(find(stats, "ErrorCount"), &errors, 0);
    OBJ_GetI(find(stats, "FramesIncompleteCount"), &incomplete, 0);
    // The three frames above gave exactly one error and one incomplete frame, and the statistics
    // count each of them once.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(incomplete, 1);
    int result = -1;
    // ResetStatistics sets ErrorCount back to 0.
    ASSERT_EQ(OBJ_Execute(find(stats, "ResetStatistics"), nullptr, nullptr, &result), 0);
    OBJ_GetI(find(stats, "ErrorCount"), &errors, 0);
    EXPECT_EQ(errors, 0);
    DMR_AcquisitionStop(drv);
}

namespace {

// Name and geometry of an 8 x 4 image per pixel format: bytes per pixel, size, and per channel its description, offset,
// pixel pitch and line pitch, in the order of the letters in the format's name (B, G, R for the two BGR formats).
struct ChannelCase {
    // Compared as a string with the buffer channel's description.
    const char* desc;
    int offset, pixelPitch, linePitch;
};
struct FormatCase {
    // The number passed to DMR_AllocImageBuffer and expected back in pixelFormat. 19 is not in the
    // table and is rejected in GeometryOfEveryFormat.
    int format;
    const char* name; // the dictionary text of "Image/PixelFormat"
    // Bytes per pixel and total bytes for 8 x 4. For the planar formats the total adds up the
    // planes: YUV422Planar is a Y plane of 32 bytes plus U and V planes of 16 bytes each, with a
    // line pitch of 4, at offsets 32 and 48.
    int bpp, size;
    // In the order of the buffer's channels array, which is the index used in the comparisons.
    std::vector<ChannelCase> channels;
};

// A function-local static built on first use and shared by GeometryOfEveryFormat and
// RequestsDescribeEveryDeliveredFormat.
const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {1, "Mono8", 1, 32, {{"Mono", 0, 1, 8}}},
        {2, "Mono16", 2, 64, {{"Mono", 0, 2, 16}}},
        {3, "RGBx888Packed", 4, 128, {{"R", 2, 4, 32}, {"G", 1, 4, 32}, {"B", 0, 4, 32}}},
        {4, "YUV422Packed", 2, 64, {{"Y", 0, 2, 16}, {"U", 1, 4, 16}, {"V", 3, 4, 16}}},
        {5, "RGBx888Planar", 1, 96, {{"R", 0, 1, 8}, {"G", 32, 1, 8}, {"B", 64, 1, 8}}},
        {6, "Mono10", 2, 64, {{"Mono", 0, 2, 16}}},
        {7, "Mono12", 2, 64, {{"Mono", 0, 2, 16}}},
        {8, "Mono14", 2, 64, {{"Mono", 0, 2, 16}}},
        {9, "RGB888Packed", 3, 96, {{"R", 2, 3, 24}, {"G", 1, 3, 24}, {"B", 0, 3, 24}}},
        {10, "YUV444Planar", 1, 96, {{"Y", 0, 1, 8}, {"U", 32, 1, 8}, {"V", 64, 1, 8}}},
        {11, "Mono32", 4, 128, {{"Mono", 0, 4, 32}}},
        {12, "YUV422Planar", 1, 64, {{"Y", 0, 1, 8}, {"U", 32, 1, 4}, {"V", 48, 1, 4}}},
        {13, "RGB101010Packed", 6, 192, {{"R", 4, 6, 48}, {"G", 2, 6, 48}, {"B", 0, 6, 48}}},
        {14, "RGB121212Packed", 6, 192, {{"R", 4, 6, 48}, {"G", 2, 6, 48}, {"B", 0, 6, 48}}},
        {15, "RGB141414Packed", 6, 192, {{"R", 4, 6, 48}, {"G", 2, 6, 48}, {"B", 0, 6, 48}}},
        {16, "RGB161616Packed", 6, 192, {{"R", 4, 6, 48}, {"G", 2, 6, 48}, {"B", 0, 6, 48}}},
        {17, "YUV422_UYVYPacked", 2, 64, {{"U", 0, 4, 16}, {"Y", 1, 2, 16}, {"V", 2, 4, 16}}},
        {18, "Mono12Packed_V2", 2, 48, {{"Mono", 0, 2, 12}}},
        {20, "YUV422_10Packed", 4, 128, {{"Y", 0, 4, 32}, {"U", 2, 8, 32}, {"V", 6, 8, 32}}},
        {21, "YUV422_UYVY_10Packed", 4, 128, {{"U", 0, 8, 32}, {"Y", 2, 4, 32}, {"V", 4, 8, 32}}},
        {22, "BGR888Packed", 3, 96, {{"B", 2, 3, 24}, {"G", 1, 3, 24}, {"R", 0, 3, 24}}},
        {23, "BGR101010Packed_V2", 4, 128, {{"B", 0, 4, 32}, {"G", 0, 4, 32}, {"R", 0, 4, 32}}},
        {24, "YUV444_UYVPacked", 3, 96, {{"U", 0, 3, 24}, {"Y", 1, 3, 24}, {"V", 2, 3, 24}}},
        {25, "YUV444_UYV_10Packed", 6, 192, {{"U", 0, 6, 48}, {"Y", 2, 6, 48}, {"V", 4, 6, 48}}},
        {26, "YUV444Packed", 3, 96, {{"Y", 0, 3, 24}, {"U", 1, 3, 24}, {"V", 2, 3, 24}}},
        {27, "YUV444_10Packed", 6, 192, {{"Y", 0, 6, 48}, {"U", 2, 6, 48}, {"V", 4, 6, 48}}},
        {28, "Mono12Packed_V1", 2, 48, {{"Mono", 0, 2, 12}}},
        {29, "YUV411_UYYVYY_Packed", 2, 48, {{"U", 0, 6, 12}, {"Y", 1, 1, 12}, {"V", 3, 6, 12}}},
    };
    return cases;
}

} // namespace

// Allocates each format at 8 x 4 and compares it with the table. It then checks that a copy has
// its own data with the same bytes and identical channel records.
TEST_F(Requests, GeometryOfEveryFormat) {
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        ImageBuffer* b = nullptr;
        ASSERT_EQ(DMR_AllocImageBuffer(&b, c.format, 8, 4), 0);
        EXPECT_EQ(b->pixelFormat, c.format);
        EXPECT_EQ(b->bytesPerPixel, c.bpp);
        EXPECT_EQ(b->size, c.size);
        ASSERT_EQ(b->channelCount, static_cast<int>(c.channels.size()));
        for (size_t i = 0; i < c.channels.size(); ++i) {
            const ChannelCase& ch = c.channels[i];
            const ImageChannel& got = b->channels[i];
            EXPECT_STREQ(got.description, ch.desc) << "channel " << i;
            EXPECT_EQ(got.channelOffset, ch.offset) << "channel " << i;
            EXPECT_EQ(got.pixelPitch, ch.pixelPitch) << "channel " << i;
            EXPECT_EQ(got.linePitch, ch.linePitch) << "channel " << i;
        }
        ImageBuffer* copy = nullptr;
        // Marks the last byte so that the copy check proves the data was copied and not only
        // allocated. size - 1 is valid because every table size is above 0.
        static_cast<unsigned char*>(b->data)[b->size - 1] = 0x5A;
        ASSERT_EQ(DMR_CopyImageBuffer(b, &copy, 0), 0);
        EXPECT_NE(dataOf(copy), dataOf(b));
        EXPECT_EQ(static_cast<unsigned char*>(copy->data)[copy->size - 1], 0x5A);
        ASSERT_EQ(copy->channelCount, b->channelCount);
        for (int i = 0; i < b->channelCount; ++i) {
            // The channel records must match byte for byte, not just field by field.
            EXPECT_EQ(std::memcmp(&copy->channels[i], &b->channels[i], sizeof(ImageChannel)), 0) << "channel " << i;
        }
        EXPECT_EQ(DMR_ReleaseImageBuffer(&copy), 0);
        EXPECT_EQ(DMR_ReleaseImageBuffer(&b), 0);
    }
    ImageBuffer* empty = nullptr;
    // A 0 x 0 buffer has no data and size 0 but still has to be released.
    ASSERT_EQ(DMR_AllocImageBuffer(&empty, 1, 0, 0), 0);
    EXPECT_EQ(dataOf(empty), nullptr);
    EXPECT_EQ(empty->size, 0);
    // A buffer from DMR_AllocImageBuffer is refused by the request-descriptor release with
    // DMR_INVALID_BUFFER and is left for DMR_ReleaseImageBuffer.
    EXPECT_EQ(DMR_ReleaseImageRequestBufferDesc(&empty), DMR_INVALID_BUFFER); // wrong release function
    EXPECT_EQ(DMR_ReleaseImageBuffer(&empty), 0);
    ImageBuffer* bad = nullptr;
    // 19 is the one number missing from the table and is refused.
    EXPECT_EQ(DMR_AllocImageBuffer(&bad, 19, 8, 4), DMR_INVALID_PARAMETER);
    EXPECT_EQ(DMR_AllocImageBuffer(&bad, 4, 7, 4), DMR_INVALID_PARAMETER); // YUV422 needs an even width
}

TEST_F(Requests, ColourCameraDeliversBayerWithParityAndConvertsOnRequest) {
    HDRV drv = open("VX200001");
    fast(drv);
    // The destination "Auto" delivers the sensor data unconverted. The frame therefore comes as
    // Mono8 with a Bayer parity instead of as colour.
    ASSERT_EQ(OBJ_SetS(cam(drv, "ImageDestination/PixelFormat"), "Auto", 0), 0); // the sensor data as it is
    ASSERT_EQ(OBJ_SetS(cam(drv, "Camera/GenICam/ImageFormatControl/PixelFormat"), "BayerRG8", 0), 0);
    // An X offset of 2 keeps the column phase of a 2 x 2 mosaic, since the shift is even.
    ASSERT_EQ(OBJ_SetI(cam(drv, "OffsetX"), 2, 0), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    int nr = -1;
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
    HOBJ entry = -1;
    ASSERT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
    EXPECT_EQ(text(find(entry, "Image/BayerMosaicParity")), "Red-green");
    EXPECT_EQ(text(find(entry, "Image/PixelFormat")), "Mono8");
    DMR_ImageRequestUnlock(drv, nr);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // Switching the destination to RGBx888Packed delivers converted colour frames.
    ASSERT_EQ(OBJ_SetS(cam(drv, "ImageDestination/PixelFormat"), "RGBx888Packed", 0), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    ASSERT_EQ(DMR_ImageRequestWaitFor(drv, 2000, 0, &nr), 0);
    ImageBuffer* b = nullptr;
    // The descriptor is allocated with the argument 1. After filling it holds three channels in
    // table order R, G, B, so channels[2] is "B".
    ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&b, 1), 0);
    ASSERT_EQ(DMR_GetImageRequestBuffer(drv, nr, b), 0);
    EXPECT_EQ(b->pixelFormat, ibpfRGBx888Packed);
    EXPECT_EQ(b->channelCount, 3); // the descriptor's channel array grew
    EXPECT_STREQ(b->channels[2].description, "B");
    DMR_ReleaseImageRequestBufferDesc(&b);
    DMR_ImageRequestUnlock(drv, nr);
    DMR_AcquisitionStop(drv);
}

// ---- host processing: delivered format and skipped processing ---------------------------------------------------

namespace {

// Everything a test needs from a request, copied out before the request is unlocked.
struct Captured {
    int64_t frameNr = -1;
    // parity stays -1 when the request has no "Image/BayerMosaicParity" value to read, which is
    // how the tests tell a non-mosaic frame.
    int format = 0, width = 0, height = 0, linePitch = 0, parity = -1;
    std::vector<unsigned char> bytes;
    // Maps each step name to its result value, for example "BayerConversion" to iprApplied.
    std::map<std::string, int> processing; // "ImageProcessingResults" entries
};

} // namespace

// Opens one of its cameras as 32 x 8 with a horizontal ramp and a raw destination. The setting
// "Converted" holds the processing under test, and rawAndConverted compares its frame with a raw
// frame taken at the same ramp position.
class HostProcessing : public Requests {
protected:
    // A camera with a noiseless ramp that repeats every `kWidth` frames, a request control and a second setting.
    static constexpr int kWidth = 32, kHeight = 8;
    // Overrides Requests' device list.
    const char* devices() const override { return "VD3,VD4"; }
    // UserControlledImageProcessingEnable and InterfaceLayout are set on the device before
    // DMR_OpenDevice. The layout set may be refused, but the read-back must show
    // dilDeviceSpecific.
    void setUpCamera(const char* serial, const char* sensorFormat) {
        HDEV dev = device(serial);
        ASSERT_EQ(OBJ_SetI(find(dev, "UserControlledImageProcessingEnable"), 1, 0), 0);
        const HOBJ layout = find(dev, "InterfaceLayout");
        OBJ_SetI(layout, dilDeviceSpecific, 0); // refused by cameras that have no other layout
        int value = 0;
        ASSERT_EQ(OBJ_GetI(layout, &value, 0), 0);
        ASSERT_EQ(value, dilDeviceSpecific);
        // drv_, converted_, rc_ and base_ are set here and used by capture and rawAndConverted.
        ASSERT_EQ(DMR_OpenDevice(dev, &drv_), 0);
        ASSERT_EQ(OBJ_SetI(cam(drv_, "Camera/Aoi/W"), kWidth, 0), 0);
        ASSERT_EQ(OBJ_SetI(cam(drv_, "Camera/Aoi/H"), kHeight, 0), 0);
        ASSERT_EQ(OBJ_SetS(cam(drv_, "Camera/PixelFormat"), sensorFormat, 0), 0);
        ASSERT_EQ(OBJ_SetS(cam(drv_, "TestMode"), "HorizontalRamp", 0), 0);
        ASSERT_EQ(OBJ_SetS(cam(drv_, "ImageDestination/PixelFormat"), "Raw", 0), 0);
        ASSERT_EQ(OBJ_SetF(find(drv_, "SimulatedFrameRate"), 1000.0, 0), 0);
        // "Converted" is created from "Base" after the sensor settings. It therefore shares them,
        // and only what a test changes on converted_ differs.
        ASSERT_EQ(DMR_CreateSetting(drv_, "Converted", "Base", &converted_), 0);
        ASSERT_EQ(DMR_FindList(drv_, "Base", dmltRequestCtrl, 0, &rc_), 0);
        ASSERT_EQ(DMR_FindList(drv_, "Base", dmltSetting, 0, &base_), 0);
    }
    // Selects the setting through the request control, takes one frame, and copies its number,
    // parity, processing results and bytes. On a timeout it records a failure and returns the
    // defaults, with frameNr -1 and no bytes.
    Captured capture(HOBJ setting) {
        Captured c;
        EXPECT_EQ(OBJ_SetI(find(rc_, "Setting"), setting, 0), 0);
        EXPECT_EQ(DMR_ImageRequestSingle(drv_, rc_ & 0xFFFF, nullptr), 0);
        int nr = -1;
        if (DMR_ImageRequestWaitFor(drv_, 2000, 0, &nr) != 0) {
            ADD_FAILURE() << "no frame";
            return c;
        }
        HOBJ entry = -1;
        EXPECT_EQ(DMR_FindList(drv_, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
        OBJ_GetI64(find(entry, "Info/FrameNr"), &c.frameNr, 0);
        OBJ_GetI(find(entry, "Image/BayerMosaicParity"), &c.parity, 0);
        HOBJ ipr = find(entry, "ImageProcessingResults");
        HOBJ h = -1;
        // Walks the children of "ImageProcessingResults" until the handle turns negative, storing
        // each one's value by its name.
        for (OBJ_GetFirstChild(ipr, &h); h >= 0; OBJ_GetNextSibling(h, &h)) {
            int v = -1;
            OBJ_GetI(h, &v, 0);
            c.processing[query(h, strName)] = v;
        }
        ImageBuffer* b = nullptr;
        EXPECT_EQ(DMR_AllocImageRequestBufferDesc(&b, 1), 0);
        EXPECT_EQ(DMR_GetImageRequestBuffer(drv_, nr, b), 0);
        c.format = b->pixelFormat;
        c.width = b->width;
        c.height = b->height;
        // The line pitch of channel 0, or 0 when the descriptor has no channels.
        c.linePitch = b->channelCount > 0 ? b->channels[0].linePitch : 0;
        const auto* p = static_cast<const unsigned char*>(dataOf(b));
        if (p != nullptr) {
            // Copies size bytes, so the checks do not depend on the request's memory after unlock.
            c.bytes.assign(p, p + b->size);
        }
        DMR_ReleaseImageRequestBufferDesc(&b);
        EXPECT_EQ(DMR_ImageRequestUnlock(drv_, nr), 0);
        return c;
    }
    /// A raw frame and, `kWidth` frames later (the same ramp position), the frame of the setting "Converted".
    std::pair<Captured, Captured> rawAndConverted() {
        // Each capture queues and waits for exactly one request, so frames follow one another.
        // After 31 more base frames the converted frame is raw + 32, the same ramp position.
        Captured raw = capture(base_);
        for (int i = 1; i < kWidth; ++i) {
            capture(base_);
        }
        Captured conv = capture(converted_);
        // Catches a dropped frame. Without this check the two frames could sit at different ramp
        // positions.
        EXPECT_EQ(conv.frameNr, raw.frameNr + kWidth);
        return {raw, conv};
    }
    // -1 until setUpCamera opens the device.
    HDRV drv_ = -1;
    HOBJ converted_ = -1, rc_ = -1, base_ = -1;
};

// For each destination format, builds the expected converted frame with the imaging library's
// functions from the raw frame and compares every byte.
TEST_F(HostProcessing, DeliveredFormatIsTheConversionOfTheSensorFrame) {
    namespace im = tzdm::imaging;
    struct Camera {
        const char* serial;
        const char* sensorFormat;
    };
    // A grey 12-bit sensor (conversion only) and a colour 8-bit sensor (Bayer conversion, then conversion).
    for (const Camera& k : {Camera{"VK400001", "Mono12"}, Camera{"VK300001", "Mono8"}}) {
        SCOPED_TRACE(k.serial);
        setUpCamera(k.serial, k.sensorFormat);
        // VK300001 is the colour sensor, and its raw frame is a mosaic with green-red parity.
        const bool colour = std::string(k.serial) == "VK300001";
        const int formats[] = {
            ibpfMono8,         ibpfMono16,       ibpfMono12Packed_V1,      ibpfMono12Packed_V2, ibpfRGBx888Packed,
            ibpfRGBx888Planar, ibpfRGB888Packed, ibpfBGR888Packed,         ibpfRGB121212Packed, ibpfBGR101010Packed_V2,
            ibpfYUV422Packed,  ibpfYUV422Planar, ibpfYUV411_UYYVYY_Packed, ibpfYUV444_10Packed};
        for (int f : formats) {
            SCOPED_TRACE(::testing::Message() << "format " << f);
            // Mono8 and RGBx888Packed have their own destination constants. Every other format is
            // idpfFormatBase plus its buffer format number.
            const int dest = f == ibpfMono8           ? idpfMono8
                             : f == ibpfRGBx888Packed ? idpfRGBx888Packed
                                                      : idpfFormatBase + f;
            ASSERT_EQ(OBJ_SetI(find(converted_, "ImageDestination/PixelFormat"), dest, 0), 0);
            auto [raw, conv] = rawAndConverted();
            ASSERT_EQ(conv.format, f);
            ASSERT_EQ(conv.width, kWidth);
            // A converted frame carries no mosaic, so its parity is -1. The colour camera's raw
            // frame reports bmpGR.
            ASSERT_EQ(conv.parity, -1);
            EXPECT_EQ(raw.parity, colour ? static_cast<int>(bmpGR) : -1);
            // The reference: the imaging library's Bayer conversion and format conversion of the raw frame.
            const auto rawFormat = static_cast<im::PixelFormat>(raw.format);
            std::vector<unsigned char> rgb;
            const void* src = raw.bytes.data();
            int srcPitch = raw.linePitch;
            im::PixelFormat srcFormat = rawFormat;
            // For colour, the reference first demosaics into RGB888Packed with a pitch of 3 * 32 =
            // 96. That RGB image is then the source of the format conversion.
            if (colour) {
                srcFormat = im::PixelFormat::RGB888Packed;
                srcPitch = 3 * kWidth;
                rgb.resize(static_cast<size_t>(srcPitch) * kHeight);
                ASSERT_TRUE(im::demosaic(raw.bytes.data(), raw.linePitch, kWidth, kHeight, rawFormat,
                                         im::BayerParity::GreenRed, rgb.data(), srcPitch, srcFormat));
                src = rgb.data();
            }
            std::vector<unsigned char> want(conv.bytes.size(), 0);
            // The two packed Mono12 formats get a destination pitch of 0 instead of the request's
            // line pitch.
            const bool packed = f == ibpfMono12Packed_V1 || f == ibpfMono12Packed_V2;
            // These four RGB formats are written directly by demosaic, so the reference does the
            // same instead of converting from RGB888Packed.
            if (colour && (f == ibpfRGBx888Packed || f == ibpfRGB888Packed || f == ibpfBGR888Packed ||
                           f == ibpfRGB121212Packed)) {
                // RGB formats the Bayer conversion writes itself.
                ASSERT_TRUE(im::demosaic(raw.bytes.data(), raw.linePitch, kWidth, kHeight, rawFormat,
                                         im::BayerParity::GreenRed, want.data(), conv.linePitch,
                                         static_cast<im::PixelFormat>(f)));
            } else {
                ASSERT_TRUE(im::convertPixelFormat(src, srcPitch, srcFormat, want.data(), packed ? 0 : conv.linePitch,
                                                   static_cast<im::PixelFormat>(f), kWidth, kHeight));
            }
            EXPECT_EQ(conv.bytes, want);
            // Bayer conversion is applied only on the colour camera and is not active on the grey
            // one.
            EXPECT_EQ(conv.processing["BayerConversion"], colour ? iprApplied : iprNotActive);
        }
        // Closes this camera before the next one is set up on the shared drv_.
        DMR_CloseDevice(drv_, device(k.serial));
    }
}

// Processes every frame until ImageProcessingMode is ProcessLatestOnly. After that, every third
// frame is delivered unprocessed, as the raw mosaic.
TEST_F(HostProcessing, ProcessLatestOnlyDeliversSkippedFramesUnprocessed) {
    setUpCamera("VK300001", "Mono8");
    ASSERT_EQ(OBJ_SetS(find(base_, "ImageDestination/PixelFormat"), "RGBx888Packed", 0), 0);
    // SimulatedProcessingSkipEvery 3 is set on the driver, but it has no effect until the mode
    // changes below.
    ASSERT_EQ(OBJ_SetI(find(drv_, "SimulatedProcessingSkipEvery"), 3, 0), 0);
    // Every image is processed in the default mode, whatever the simulation asks for.
    for (int i = 0; i < 4; ++i) {
        const Captured c = capture(base_);
        EXPECT_EQ(c.format, ibpfRGBx888Packed);
        EXPECT_EQ(c.processing.at("BayerConversion"), iprApplied);
    }
    ASSERT_EQ(OBJ_SetS(find(drv_, "ImageProcessingMode"), "ProcessLatestOnly", 0), 0);
    int skipped = 0;
    for (int i = 0; i < 9; ++i) {
        const Captured c = capture(base_);
        // The frames with (frameNr + 1) divisible by 3 are the ones skipped, for example 2, 5 and
        // 8. Any nine consecutive frames contain exactly three of them.
        const bool skip = (c.frameNr + 1) % 3 == 0;
        SCOPED_TRACE(::testing::Message() << "frame " << c.frameNr);
        if (skip) {
            ++skipped;
            // The sensor's mosaic as it is, with its parity, and the skipped steps reported.
            EXPECT_EQ(c.format, ibpfMono8);
            EXPECT_EQ(c.parity, static_cast<int>(bmpGR));
            // A skipped frame is the 32 x 8 Mono8 mosaic, 256 bytes.
            EXPECT_EQ(c.bytes.size(), static_cast<size_t>(kWidth * kHeight));
            EXPECT_EQ(c.processing.at("BayerConversion"), iprSkipped);
            EXPECT_EQ(c.processing.at("FormatConversion"), iprSkipped);
        } else {
            EXPECT_EQ(c.format, ibpfRGBx888Packed);
            EXPECT_EQ(c.parity, -1);
            EXPECT_EQ(c.processing.at("BayerConversion"), iprApplied);
        }
    }
    EXPECT_EQ(skipped, 3);
}

// Turns on gain/offset, a direct inverting LUT and a left-right mirror on "Converted". The
// reference applies the same per-pixel mappings to the mirrored raw pixel.
TEST_F(HostProcessing, GainOffsetKneeLookUpTableAndMirrorMapEveryPixel) {
    namespace im = tzdm::imaging;
    setUpCamera("VK400001", "Mono8");
    const std::string ip = "ImageProcessing/";
    ASSERT_EQ(OBJ_SetS(find(converted_, (ip + "GainOffsetKnee/GainOffsetKneeEnable").c_str()), "On", 0), 0);
    HOBJ channel0 = find(converted_, (ip + "GainOffsetKnee/GainOffsetKneeChannels/Channel-0").c_str());
    ASSERT_EQ(OBJ_SetF(find(channel0, "Gain"), 0.5, 0), 0);
    ASSERT_EQ(OBJ_SetF(find(channel0, "Offset_pc"), 10.0, 0), 0);
    // A direct table that inverts, then the mirror.
    ASSERT_EQ(OBJ_SetS(find(converted_, (ip + "LUTOperations/LUTEnable").c_str()), "On", 0), 0);
    ASSERT_EQ(OBJ_SetS(find(converted_, (ip + "LUTOperations/LUTMode").c_str()), "Direct", 0), 0);
    std::vector<int> invert(256);
    for (int k = 0; k < 256; ++k) {
        invert[static_cast<size_t>(k)] = 255 - k;
    }
    // Sets all 256 entries of LUT-0, one for each 8-bit input value.
    ASSERT_EQ(
        OBJ_SetIArray(find(converted_, (ip + "LUTOperations/LUTs/LUT-0/DirectValues").c_str()), invert.data(), 256, 0),
        0);
    ASSERT_EQ(OBJ_SetS(find(converted_, (ip + "Mirror/MirrorModeGlobal").c_str()), "LeftRight", 0), 0);
    auto [raw, conv] = rawAndConverted();
    ASSERT_EQ(conv.format, ibpfMono8);
    ASSERT_EQ(raw.bytes.size(), conv.bytes.size());
    std::vector<std::uint16_t> knee(256);
    // The gain/offset table for 8 bits with gain 0.5 and 10 % offset, from the imaging library.
    // The LUT then inverts its output as 255 - value.
    im::makeGainOffsetTable(8, 0.5, 10.0, 0.0, knee.data());
    std::vector<unsigned char> want(raw.bytes.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Mirroring only moves pixels, so reading the source column kWidth - 1 - x gives the
            // same result in any order of steps. At x = 0 it reads column 31.
            const unsigned char in = raw.bytes[static_cast<size_t>(y * kWidth + (kWidth - 1 - x))];
            want[static_cast<size_t>(y * kWidth + x)] = static_cast<unsigned char>(255 - knee[in]);
        }
    }
    EXPECT_EQ(conv.bytes, want);
    for (const char* step : {"GainOffsetKnee", "LUT", "Mirror"}) {
        EXPECT_EQ(conv.processing.at(step), iprApplied) << step;
        // The raw frame comes from base_, where none of these steps is on.
        EXPECT_EQ(raw.processing.at(step), iprNotActive) << step;
    }
}

// Mirrors a green-red mosaic and checks both the reported parity and that each pixel comes from
// the mirrored position.
TEST_F(HostProcessing, MirroredMosaicChangesItsParity) {
    setUpCamera("VK300001", "Mono8");
    struct Case {
        const char* mode;
        bool lr, td;
        int parity; // of the mirrored 32 x 8 mosaic whose parity is green-red
    } cases[] = {
        {"LeftRight", true, false, bmpRG}, {"TopDown", false, true, bmpBG}, {"TopDownAndLeftRight", true, true, bmpGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(OBJ_SetS(find(converted_, "ImageProcessing/Mirror/MirrorModeGlobal"), c.mode, 0), 0);
        auto [raw, conv] = rawAndConverted();
        ASSERT_EQ(raw.parity, static_cast<int>(bmpGR));
        EXPECT_EQ(conv.parity, c.parity);
        ASSERT_EQ(raw.bytes.size(), conv.bytes.size());
        // Counts mismatched pixels, so a failure reports one number instead of 256 separate
        // checks.
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int sx = c.lr ? kWidth - 1 - x : x;
                const int sy = c.td ? kHeight - 1 - y : y;
                wrong +=
                    conv.bytes[static_cast<size_t>(y * kWidth + x)] != raw.bytes[static_cast<size_t>(sy * kWidth + sx)]
                        ? 1
                        : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// For each format in the table that can be delivered, checks that the request's descriptor and its
// "Image/..." properties match a stand-alone buffer of 32 x 8.
TEST_F(HostProcessing, RequestsDescribeEveryDeliveredFormat) {
    setUpCamera("VK400001", "Mono12");
    ASSERT_EQ(OBJ_SetS(find(base_, "TestMode"), "HorizontalRamp", 0), 0);
    ImageBuffer* desc = nullptr;
    // One descriptor is reused for every format, and DMR_GetImageRequestBuffer refills it each
    // time, channel count included.
    ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&desc, 1), 0);
    for (const FormatCase& c : formatCases()) {
        if (c.format == ibpfYUV444Planar || c.format == ibpfMono32) {
            continue; // named, never delivered
        }
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        // Uses the same destination mapping as DeliveredFormatIsTheConversionOfTheSensorFrame.
        const int dest = c.format == ibpfMono8           ? idpfMono8
                         : c.format == ibpfRGBx888Packed ? idpfRGBx888Packed
                                                         : idpfFormatBase + c.format;
        ASSERT_EQ(OBJ_SetI(find(base_, "ImageDestination/PixelFormat"), dest, 0), 0);
        ASSERT_EQ(DMR_ImageRequestSingle(drv_, rc_ & 0xFFFF, nullptr), 0);
        int nr = -1;
        ASSERT_EQ(DMR_ImageRequestWaitFor(drv_, 2000, 0, &nr), 0);
        HOBJ entry = -1;
        ASSERT_EQ(DMR_FindList(drv_, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &entry), 0);
        ASSERT_EQ(DMR_GetImageRequestBuffer(drv_, nr, desc), 0);
        // The request's image has the geometry of a stand-alone image of its size, and its properties say the same.
        ImageBuffer* ref = nullptr;
        // The reference buffer gives the expected bytes per pixel, size and channels for this
        // format at 32 x 8.
        ASSERT_EQ(DMR_AllocImageBuffer(&ref, c.format, kWidth, kHeight), 0);
        EXPECT_EQ(desc->pixelFormat, c.format);
        EXPECT_EQ(desc->width, kWidth);
        EXPECT_EQ(desc->height, kHeight);
        EXPECT_EQ(desc->bytesPerPixel, ref->bytesPerPixel);
        EXPECT_EQ(desc->size, ref->size);
        EXPECT_NE(dataOf(desc), nullptr);
        ASSERT_EQ(desc->channelCount, ref->channelCount);
        EXPECT_EQ(text(find(entry, "Image/PixelFormat")), c.name);
        int value = 0;
        ASSERT_EQ(OBJ_GetI(find(entry, "Image/ChannelCount"), &value, 0), 0);
        EXPECT_EQ(value, desc->channelCount);
        ASSERT_EQ(OBJ_GetI(find(entry, "Image/BytesPerPixel"), &value, 0), 0);
        EXPECT_EQ(value, desc->bytesPerPixel);
        ASSERT_EQ(OBJ_GetI(find(entry, "Image/Size"), &value, 0), 0);
        EXPECT_EQ(value, desc->size);
        for (int i = 0; i < desc->channelCount; ++i) {
            SCOPED_TRACE(::testing::Message() << "channel " << i);
            const ImageChannel& got = desc->channels[i];
            EXPECT_STREQ(got.description, ref->channels[i].description);
            EXPECT_EQ(got.channelOffset, ref->channels[i].channelOffset);
            EXPECT_EQ(got.pixelPitch, ref->channels[i].pixelPitch);
            EXPECT_EQ(got.linePitch, ref->channels[i].linePitch);
            // The per-channel properties are read with the channel number as their index.
            EXPECT_EQ(text(find(entry, "Image/ChannelDesc"), i), got.description);
            ASSERT_EQ(OBJ_GetI(find(entry, "Image/ChannelOffset"), &value, i), 0);
            EXPECT_EQ(value, got.channelOffset);
            ASSERT_EQ(OBJ_GetI(find(entry, "Image/PixelPitch"), &value, i), 0);
            EXPECT_EQ(value, got.pixelPitch);
            ASSERT_EQ(OBJ_GetI(find(entry, "Image/LinePitch"), &value, i), 0);
            EXPECT_EQ(value, got.linePitch);
        }
        DMR_ReleaseImageBuffer(&ref);
        // Each pass queues one request, and unlocking it frees it for the next format.
        EXPECT_EQ(DMR_ImageRequestUnlock(drv_, nr), 0);
    }
    DMR_ReleaseImageRequestBufferDesc(&desc);
}

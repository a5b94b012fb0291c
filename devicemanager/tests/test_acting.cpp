// Camera features that act on the images: automatic exposure and gain, look-up tables, sequencer, lens, colour
// transformation, white balance automation and the frame rate model.
#include "Fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds what collect reads from one finished request. The defaults mark values that were never
// read: result and frameNr stay -1, and pixels stays empty when no buffer came back.
struct Frame {
    int result = -1;
    double average = 0;
    int exposeUs = 0;
    double gainDb = 0;
    // Stays -1 when the request has no ChunkSequencerSetActive property or that property is
    // flagged invisible; otherwise it holds the sequencer set the frame was taken with.
    int64_t chunkSet = -1;
    int64_t timeStampUs = 0;
    int64_t frameNr = -1;
    int width = 0, height = 0, linePitch = 0;
    std::vector<unsigned char> pixels;
    // Rows are addressed by linePitch rather than width, so any padding at the end of a row is
    // skipped. x counts bytes, so this reads one-byte samples only; the 12-bit tests read their
    // two-byte words with their own lambdas.
    unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y * linePitch + x)]; }
};

} // namespace

class Acting : public LibraryFixture {
protected:
    // Overrides the base fixture's device list with these four comma-separated names.
    const char* devices() const override { return "VD1,VD2,VD3,VD4"; }

    // A small image at a high frame rate keeps the tests quick.
    HDRV openFast(const char* serial, bool genicam = true) {
        // Both layouts get a 64 x 48 area of interest, under the GenICam names or under the
        // device-specific Camera/Aoi path. EXPECT rather than ASSERT keeps a failed write from
        // aborting, so the handle is always returned.
        HDRV drv = open(serial);
        if (genicam) {
            EXPECT_EQ(OBJ_SetI(cam(drv, "Width"), 64, 0), 0);
            EXPECT_EQ(OBJ_SetI(cam(drv, "Height"), 48, 0), 0);
        } else {
            EXPECT_EQ(OBJ_SetI(cam(drv, "Camera/Aoi/W"), 64, 0), 0);
            EXPECT_EQ(OBJ_SetI(cam(drv, "Camera/Aoi/H"), 48, 0), 0);
        }
        // SimulatedFrameRate is looked up with find on the driver, not through cam like the sensor
        // features. 1000 frames per second keeps the multi-frame loops short.
        EXPECT_EQ(OBJ_SetF(find(drv, "SimulatedFrameRate"), 1000.0, 0), 0);
        return drv;
    }

    static HOBJ entry(HDRV drv, int nr) {
        HOBJ e = -1;
        // Requests are listed as "Entry <nr>" in the request list, so the number from
        // DMR_ImageRequestWaitFor picks out the entry holding that request's properties.
        EXPECT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(nr)).c_str(), dmltRequest, 0, &e), 0);
        return e;
    }

    // Takes the next finished request apart and hands it back.
    Frame collect(HDRV drv) {
        Frame f;
        int nr = -1;
        // Waits up to 3000 ms. When no request arrives, nr stays negative and the default Frame is
        // returned, with empty pixels and result -1.
        EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 3000, 0, &nr), 0);
        if (nr < 0) {
            return f;
        }
        HOBJ e = entry(drv, nr);
        EXPECT_EQ(OBJ_GetI(find(e, "Result"), &f.result, 0), 0);
        EXPECT_EQ(OBJ_GetF(find(e, "Info/ImageAverage"), &f.average, 0), 0);
        EXPECT_EQ(OBJ_GetI(find(e, "Info/ExposeTime_us"), &f.exposeUs, 0), 0);
        EXPECT_EQ(OBJ_GetF(find(e, "Info/Gain_dB"), &f.gainDb, 0), 0);
        EXPECT_EQ(OBJ_GetI64(find(e, "Info/TimeStamp_us"), &f.timeStampUs, 0), 0);
        EXPECT_EQ(OBJ_GetI64(find(e, "Info/FrameNr"), &f.frameNr, 0), 0);
        HOBJ chunk = -1;
        // Searched at unlimited depth below the entry. It is read only when present with a
        // non-negative handle and not flagged cflInvisible, so chunkSet keeps -1 otherwise.
        if (OBJ_GetHandleEx(e, "ChunkSequencerSetActive", &chunk, 0, SEARCH_DEPTH_UNLIMITED) == 0 && chunk >= 0) {
            unsigned flags = 0;
            EXPECT_EQ(OBJ_GetFlags(chunk, &flags), 0);
            if ((flags & cflInvisible) == 0) {
                EXPECT_EQ(OBJ_GetI64(chunk, &f.chunkSet, 0), 0);
            }
        }
        ImageBuffer* b = nullptr;
        // The descriptor is allocated for each call and released after the copy, whether or not
        // the buffer could be read.
        EXPECT_EQ(DMR_AllocImageRequestBufferDesc(&b, 1), 0);
        if (DMR_GetImageRequestBuffer(drv, nr, b) == 0 && dataOf(b) != nullptr) {
            f.width = b->width;
            f.height = b->height;
            f.linePitch = b->channels[0].linePitch;
            const auto* px = static_cast<const unsigned char*>(dataOf(b));
            // Copies the whole buffer of b->size bytes. The pixels then outlive the unlock below,
            // so tests can inspect f after the request is handed back.
            f.pixels.assign(px, px + b->size);
        }
        DMR_ReleaseImageRequestBufferDesc(&b);
        // Every collected request is unlocked, including ones whose buffer could not be read, so
        // the request numbers can be queued again by the tests' repeated DMR_ImageRequestSingle
        // calls.
        EXPECT_EQ(DMR_ImageRequestUnlock(drv, nr), 0);
        return f;
    }

    // One frame (GenICam devices are started and stopped around it).
    Frame grab(HDRV drv, bool genicam = true) {
        // Only GenICam devices are started and stopped around the collect. For the device-specific
        // layout, the queued request is collected without an explicit acquisition start.
        EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        if (genicam) {
            EXPECT_EQ(DMR_AcquisitionStart(drv), 0);
        }
        Frame f = collect(drv);
        if (genicam) {
            EXPECT_EQ(DMR_AcquisitionStop(drv), 0);
        }
        return f;
    }

    // Polls a lens motor's position until it reads `expected` (or 5 s pass); returns the last reading.
    static int64_t waitForPosition(HOBJ pos, int64_t expected) {
        // Polls every 2 ms. The last reading is returned even on timeout, so a caller comparing it
        // with expected reports the position where the motor stopped or stalled.
        const auto t0 = std::chrono::steady_clock::now();
        int64_t v = -1;
        while ((v = getI64(pos)) != expected && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return v;
    }
    // Reads the object's attribute change counter. The frame rate test compares readings taken
    // before and after a change that moves the feature's limits.
    static unsigned attrCounter(HOBJ h) {
        unsigned c = 0;
        EXPECT_EQ(OBJ_GetChangedCounterAttr(h, &c), 0);
        return c;
    }
    // Mean absolute difference of horizontal neighbours, ignoring jumps (edges of a wrapping ramp).
    static double slope(const Frame& f, int limit) {
        // Example: a row 10, 12, 14, 250, 0 with limit 40 sums the differences 2, 2 and 236. The
        // 236 and 250 are skipped, so the result is 2 / 2 = 2. With limit 256 no difference is
        // skipped, since one-byte values differ by at most 255.
        double sum = 0;
        int n = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x + 1 < f.width; ++x) {
                const int d = std::abs(f.at(x + 1, y) - f.at(x, y));
                if (d < limit) {
                    sum += d;
                    ++n;
                }
            }
        }
        // A frame with no pixels (width 0) or with every jump above the limit gives 0 rather than
        // dividing by zero.
        return n > 0 ? sum / n : 0.0;
    }
};

// ---------------------------------------------------------------------------------------------------------------------
// Automatic exposure and gain

TEST_F(Acting, AutoExposureConvergesToTheTargetAndShadowsTheExposure) {
    // One controller run: the serial and layout to open, the exposure it starts from, and the
    // target brightness as a fraction of 255.
    struct Case {
        const char* serial;
        bool genicam;
        double startExposure;
        double target; // fraction of white
    };
    // From far too dark and from saturated, in both layouts, and under the GenICam layout's second names.
    const Case cases[] = {{"VX100001", true, 500.0, 0.5},
                          {"VX100001", true, 200000.0, 0.3},
                          {"VK300001", false, 500.0, 100.0 / 255.0},
                          {"VK400001", true, 500.0, 0.6}};
    // Each case opens, runs and closes its device, because the first two cases reopen the same
    // serial.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " from " + std::to_string(c.startExposure));
        // VK400001 is switched to the GenICam layout on its device object before opening. Under
        // that layout the exposure and test-image features carry the names picked below.
        const bool second = std::string(c.serial) == "VK400001";
        if (second) {
            ASSERT_EQ(OBJ_SetS(find(device(c.serial), "InterfaceLayout"), "GenICam", 0), 0);
        }
        HDRV drv = openFast(c.serial, c.genicam);
        // The GenICam exposure is a float written with OBJ_SetF; the device-specific "Expose_us"
        // is an integer written with OBJ_SetI below.
        const char* expoName = second ? "ExposureTimeAbs" : c.genicam ? "ExposureTime" : "Expose_us";
        const HOBJ expo = cam(drv, expoName);
        ASSERT_EQ(OBJ_SetS(cam(drv, second      ? "TestImageSelector"
                                    : c.genicam ? "TestPattern"
                                                : "TestMode"),
                           "FlatField", 0),
                  0);
        if (c.genicam) {
            ASSERT_EQ(OBJ_SetF(expo, c.startExposure, 0), 0);
            // The upper limit of 200000 covers the saturated start value, so the controller can
            // work down from it.
            ASSERT_EQ(OBJ_SetF(cam(drv, "tzExposureAutoUpperLimit"), 200000.0, 0), 0);
            // The GenICam target is given in percent: 0.5 becomes 50, 0.3 becomes 30 and 0.6
            // becomes 60. The device-specific case instead sets the grey value 100, which its
            // target 100/255 (about 0.392) matches.
            ASSERT_EQ(OBJ_SetI64(cam(drv, "tzExposureAutoAverageGrey"), std::lround(c.target * 100), 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "ExposureAuto"), "Continuous", 0), 0);
        } else {
            ASSERT_EQ(OBJ_SetI(expo, static_cast<int>(c.startExposure), 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "Camera/AutoControlParameters/AoiMode"), "Full", 0), 0);
            ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/AutoControlParameters/DesiredAverageGreyValue"), 100, 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "AutoExposeControl"), "On", 0), 0);
        }
        // Checked right after switching the controller on, before any frame is taken.
        EXPECT_NE(flags(expo) & cflInvisible, 0u) << "shadowed while the controller runs";
        // Value change counter of the exposure before any frame; a different reading after the
        // frames shows the controller wrote it.
        const unsigned before = counter(expo);
        const int n = 10;
        // All ten requests are queued before the start, so the frames follow one another without
        // waiting for the test to requeue.
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        }
        if (c.genicam) {
            ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
        }
        std::vector<double> means;
        for (int i = 0; i < n; ++i) {
            // Divided by 255 to compare with target, which is a fraction of white.
            means.push_back(collect(drv).average / 255.0);
        }
        if (c.genicam) {
            ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
        }
        // Ensures each case really has to converge. A start at 500 µs is dark, and a start at
        // 200000 µs is saturated well away from 0.3.
        EXPECT_GT(std::abs(means.front() - c.target), 0.15) << "the start is far from the target";
        // Within 6 frames the brightness is at the target and stays there.
        for (int i = 6; i < n; ++i) {
            // Frames 6 to 9 must each lie within 0.04 of the target. For a target of 0.5, that is
            // a mean between 117.3 and 137.7 of 255.
            EXPECT_NEAR(means[static_cast<size_t>(i)], c.target, 0.04) << "frame " << i;
        }
        EXPECT_NE(counter(expo), before) << "the exposure follows the controller";
        // The starting text differs by layout: "500.0" for the float feature and "500" for the
        // integer one. For the 200000 start the check only guards against a reset to 500.
        EXPECT_NE(text(expo), c.genicam ? "500.0" : "500");
        // Switches the controller off under its layout's name. VK400001 counts as GenICam here, so
        // it uses ExposureAuto.
        ASSERT_EQ(OBJ_SetS(cam(drv, c.genicam ? "ExposureAuto" : "AutoExposeControl"), "Off", 0), 0);
        EXPECT_EQ(flags(expo) & cflInvisible, 0u) << "visible again when the controller stops";
        ASSERT_EQ(DMR_CloseDevice(drv, device(c.serial)), 0);
    }
}

TEST_F(Acting, AutoGainRegulatesTheAnalogGainOnly) {
    HDRV drv = openFast("VX100001");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 2000.0, 0), 0);
    // Sets the digital gain to 1 dB first. The same Gain handle then serves the analog gain once
    // the selector is switched, and the final checks show the controller left the digital value
    // alone.
    ASSERT_EQ(OBJ_SetS(cam(drv, "GainSelector"), "DigitalAll", 0), 0);
    ASSERT_EQ(OBJ_SetF(cam(drv, "Gain"), 1.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "GainSelector"), "AnalogAll", 0), 0);
    const HOBJ gain = cam(drv, "Gain");
    // "Once" regulates until it reaches the target; the Off check further down shows it then
    // resets itself.
    ASSERT_EQ(OBJ_SetS(cam(drv, "GainAuto"), "Once", 0), 0);
    // The shadowing follows the selector: the analog gain is hidden while the controller owns it.
    EXPECT_NE(flags(gain) & cflInvisible, 0u);
    // The digital gain is not shadowed and not touched.
    ASSERT_EQ(OBJ_SetS(cam(drv, "GainSelector"), "DigitalAll", 0), 0);
    EXPECT_EQ(flags(gain) & cflInvisible, 0u);
    ASSERT_EQ(OBJ_SetS(cam(drv, "GainSelector"), "AnalogAll", 0), 0);
    EXPECT_NE(flags(gain) & cflInvisible, 0u);
    // Ten requests are queued before the start and collected in order. Only the last frame's mean
    // and gain are judged.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    Frame last;
    for (int i = 0; i < 10; ++i) {
        last = collect(drv);
    }
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // 0.5 of white is the target the controller reaches here; no target is set in this test.
    EXPECT_NEAR(last.average / 255.0, 0.5, 0.04);
    // "Once" switched itself off when it reached the target; the analog gain stays where the controller put it.
    EXPECT_EQ(text(cam(drv, "GainAuto")), "Off");
    EXPECT_EQ(flags(gain) & cflInvisible, 0u);
    const double analog = getF(gain);
    // At 2000 µs and 0 dB the flat field is too dark, so the controller must add more than 3 dB of
    // analog gain.
    EXPECT_GT(analog, 3.0);
    // Example: an analog gain of 5.3 dB plus the digital 1.0 dB gives a request gain near 6.3 dB,
    // within 0.2 dB.
    EXPECT_NEAR(last.gainDb, analog + 1.0, 0.2) << "the request reports analog plus digital gain";
    ASSERT_EQ(OBJ_SetS(cam(drv, "GainSelector"), "DigitalAll", 0), 0);
    EXPECT_DOUBLE_EQ(getF(gain), 1.0);
    EXPECT_DOUBLE_EQ(getF(cam(drv, "ExposureTime")), 2000.0);
}

TEST_F(Acting, DeviceSpecificAutoGainShadowsGainAndFollowsTheController) {
    HDRV drv = openFast("VK300001", false);
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestMode"), "FlatField", 0), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Expose_us"), 2000, 0), 0);
    // The device-specific target is a grey value out of 255; 128 is about half of white.
    ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/AutoControlParameters/DesiredAverageGreyValue"), 128, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "Camera/AutoControlParameters/ControllerSpeed"), "Fast", 0), 0);
    const HOBJ gain = cam(drv, "Gain_dB");
    ASSERT_EQ(OBJ_SetS(cam(drv, "AutoGainControl"), "On", 0), 0);
    EXPECT_NE(flags(gain) & cflInvisible, 0u);
    Frame f;
    // Single grabs without acquisition start, one after another. The controller at "Fast" speed
    // has eight frames to reach the target.
    for (int i = 0; i < 8; ++i) {
        f = grab(drv, false);
    }
    EXPECT_NEAR(f.average, 128.0, 8.0);
    EXPECT_GT(getF(gain), 3.0);
    // The gain reported with the last frame must lie within 1 dB of the feature the controller
    // writes.
    EXPECT_NEAR(f.gainDb, getF(gain), 1.0);
    // The exposure is read as a 64-bit integer and must still be the 2000 set before the
    // controller started.
    EXPECT_EQ(getI64(cam(drv, "Expose_us")), 2000) << "automatic gain alone leaves the exposure";
}

// ---------------------------------------------------------------------------------------------------------------------
// Look-up tables

TEST_F(Acting, CameraLutMapsEveryPixelAndTransfersEntryByEntryOrAtOnce) {
    HDRV drv = openFast("VX100001");
    // A horizontal ramp gives every grey level in each row, so the whole table is exercised.
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "HorizontalRamp", 0), 0);
    const HOBJ index = cam(drv, "LUTIndex"), value = cam(drv, "LUTValue");
    int64_t maxIndex = 0, maxValue = 0;
    // The limits give the table's size and depth: index maximum 1023 means 1024 entries, value
    // maximum 4095 means 12-bit values.
    ASSERT_EQ(OBJ_GetI64(index, &maxIndex, limitMax), 0);
    ASSERT_EQ(OBJ_GetI64(value, &maxValue, limitMax), 0);
    ASSERT_EQ(maxIndex, 1023);
    ASSERT_EQ(maxValue, 4095);
    // An inverting table for "Luminance", the whole table in one binary write.
    std::string all(4 * 1024, '\0');
    // Each entry takes four little-endian bytes. Entry 10 holds 4095 - 40 = 4055 = 0x0FD7, stored
    // as D7 0F 00 00. The last entry holds 4095 - 4092 = 3, so the inverted values stay in range.
    for (int i = 0; i < 1024; ++i) {
        const uint32_t v = static_cast<uint32_t>(4095 - 4 * i);
        for (int b = 0; b < 4; ++b) {
            all[static_cast<size_t>(4 * i + b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
        }
    }
    ASSERT_EQ(OBJ_SetS(cam(drv, "LUTSelector"), "Luminance", 0), 0);
    // The binary write goes to the table picked by LUTSelector just before it, "Luminance".
    ASSERT_EQ(OBJ_SetBinary(cam(drv, "LUTValueAll"), all.data(), static_cast<unsigned>(all.size()), 0), 0);
    // Entry by entry reads what the binary write stored; one entry written by index and value.
    ASSERT_EQ(OBJ_SetI64(index, 10, 0), 0);
    EXPECT_EQ(getI64(value), 4095 - 40);
    ASSERT_EQ(OBJ_SetI64(index, 1023, 0), 0);
    // Overwrites entry 1023 alone. Entry 1022 keeps the binary write's 4095 - 4088 = 7, and entry
    // 1023 reads back 2048.
    ASSERT_EQ(OBJ_SetI64(value, 2048, 0), 0);
    ASSERT_EQ(OBJ_SetI64(index, 1022, 0), 0);
    EXPECT_EQ(getI64(value), 4095 - 4 * 1022);
    ASSERT_EQ(OBJ_SetI64(index, 1023, 0), 0);
    EXPECT_EQ(getI64(value), 2048);
    // 4096 is one above the value maximum and is rejected. Entry 1023 keeps 2048, which the
    // expected table below relies on.
    EXPECT_EQ(OBJ_SetI64(value, 4096, 0), PH_VAL_TOO_LARGE);

    const Frame plain = grab(drv);
    // Enabling goes through the full feature path; the frame before it shows the unmapped ramp.
    ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 1, 0), 0);
    const Frame mapped = grab(drv);
    ASSERT_EQ(plain.pixels.size(), mapped.pixels.size());
    ASSERT_FALSE(plain.pixels.empty());
    // The ramp moves from frame to frame, every row holds the same values: compare each row's sorted values.
    // An 8-bit value v reads entry (v << 2 | v >> 6) and delivers the entry's upper 8 bits.
    std::vector<int> expected(256);
    // Example: v = 255 reads entry 1020 | 3 = 1023, which holds 2048, delivered as 2048 >> 4 =
    // 128. v = 10 reads entry 40, which holds 3935, delivered as 245. v = 0 reads entry 0, 4095,
    // delivered as 255.
    for (int v = 0; v < 256; ++v) {
        const int idx = (v << 2) | (v >> 6);
        expected[static_cast<size_t>(v)] = (idx == 1023 ? 2048 : 4095 - 4 * idx) >> 4;
    }
    for (int y = 0; y < mapped.height; ++y) {
        std::vector<int> want, got;
        for (int x = 0; x < mapped.width; ++x) {
            // The expected value is taken from the unmapped frame's pixel at the same place.
            // Sorting both rows before comparing then removes the ramp's shift between the two
            // frames.
            want.push_back(expected[plain.at(x, y)]);
            got.push_back(mapped.at(x, y));
        }
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << "row " << y;
    }
    // 12-bit samples read entry (v >> 2) and deliver it as it is.
    {
        // Switched to 12-bit for this block and back to Mono8 at its end, so the 8-bit frame plain
        // can be compared again afterwards.
        const HOBJ format = cam(drv, "Camera/GenICam/ImageFormatControl/PixelFormat");
        ASSERT_EQ(OBJ_SetS(format, "Mono12", 0), 0);
        ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 0, 0), 0);
        const Frame plain12 = grab(drv);
        ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 1, 0), 0);
        const Frame mapped12 = grab(drv);
        ASSERT_EQ(plain12.pixels.size(), mapped12.pixels.size());
        // Reads one little-endian 16-bit sample; x counts samples, two bytes each.
        auto word = [](const Frame& f, int x, int y) {
            const size_t at = static_cast<size_t>(y * f.linePitch + 2 * x);
            return f.pixels[at] | (f.pixels[at + 1] << 8);
        };
        for (int y = 0; y < mapped12.height; ++y) {
            std::vector<int> want, got;
            for (int x = 0; x < mapped12.width; ++x) {
                // Example: a sample of 4095 reads entry 1023, which gives 2048. A sample of 40
                // reads entry 10, which gives 4055, unshifted at 12 bits.
                const int idx = word(plain12, x, y) >> 2;
                want.push_back(idx == 1023 ? 2048 : 4095 - 4 * idx);
                got.push_back(word(mapped12, x, y));
            }
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want) << "row " << y;
        }
        ASSERT_EQ(OBJ_SetS(format, "Mono8", 0), 0);
    }
    // Another table is not enabled by this one; disabling gives the plain image again.
    ASSERT_EQ(OBJ_SetS(cam(drv, "LUTSelector"), "LUT1", 0), 0);
    // LUTEnable follows LUTSelector: "LUT1" reads 0 and "Luminance" still reads 1. Switching back
    // before disabling therefore turns off the table that was enabled.
    EXPECT_EQ(getI64(cam(drv, "Camera/GenICam/LUTControl/LUTEnable")), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "LUTSelector"), "Luminance", 0), 0);
    EXPECT_EQ(getI64(cam(drv, "Camera/GenICam/LUTControl/LUTEnable")), 1);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 0, 0), 0);
    const Frame again = grab(drv);
    ASSERT_EQ(again.pixels.size(), plain.pixels.size());
    // Only the first row of each frame is compared, sorted, because the ramp moves between frames.
    std::vector<unsigned char> a(again.pixels.begin(), again.pixels.begin() + again.width);
    std::vector<unsigned char> b(plain.pixels.begin(), plain.pixels.begin() + plain.width);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

// At full resolution the sensor renders on both cores in bands of rows and the table follows each band: every row
// of every band must be mapped exactly once (a row mapped twice or not at all shows in the scrambled values).
TEST_F(Acting, CameraLutMapsEveryRowOfAFullFrame) {
    // Opened with open rather than openFast, so the frame keeps the full resolution the test
    // needs: at least 1024 x 1024 pixels.
    HDRV drv = open("VX100001");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "HorizontalRamp", 0), 0);
    // A scrambling table: no entry maps to itself, so a second pass or a missed row cannot go unnoticed.
    std::vector<int> table(1024);
    std::string all(4 * 1024, '\0');
    for (int i = 0; i < 1024; ++i) {
        // Example: entry 0 holds 1000, entry 1 holds 1148, and entry 1023 holds 152404 mod 4096 =
        // 852. The values are packed as four little-endian bytes each, as in the inverting table
        // test.
        table[static_cast<size_t>(i)] = (i * 37 * 4 + 1000) % 4096;
        for (int b = 0; b < 4; ++b) {
            all[static_cast<size_t>(4 * i + b)] = static_cast<char>((table[static_cast<size_t>(i)] >> (8 * b)) & 0xFF);
        }
    }
    // Written to whatever table LUTSelector selects when the device is opened; this test does not
    // set it.
    ASSERT_EQ(OBJ_SetBinary(cam(drv, "LUTValueAll"), all.data(), static_cast<unsigned>(all.size()), 0), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 1, 0), 0);
    struct Case {
        const char* format;
        int white;
        int bytes;
    };
    // Each pixel format is judged on its own frame. white is the ramp's top value and bytes is the
    // sample size.
    for (const Case& c : {Case{"Mono8", 255, 1}, Case{"Mono12", 4095, 2}}) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(OBJ_SetS(cam(drv, "Camera/GenICam/ImageFormatControl/PixelFormat"), c.format, 0), 0);
        const Frame f = grab(drv);
        ASSERT_GE(f.width * f.height, 1024 * 1024);
        // The expected ramp needs the frame number, so a frame whose number could not be read
        // stops the case.
        ASSERT_GE(f.frameNr, 0);
        auto sample = [&](int x, int y) {
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(f.linePitch) + static_cast<size_t>(x * c.bytes);
            // One-byte samples are read as they are; two-byte samples are assembled little-endian.
            return c.bytes == 1 ? f.pixels[at] : f.pixels[at] | (f.pixels[at + 1] << 8);
        };
        // The ramp of this frame: ((x + frame) mod W) * white / (W - 1), then the table.
        auto expected = [&](int x) {
            // Example with a width of 4, white 255 and frameNr 1: x = 0 gives 1 * 255 / 3 = 85,
            // and x = 3 wraps to 0. The integer division truncates like the ramp's own values.
            const int64_t v = (x + f.frameNr) % f.width * c.white / (f.width - 1);
            if (c.bytes == 1) {
                const int idx = static_cast<int>((v << 2) | (v >> 6));
                return table[static_cast<size_t>(idx)] >> 4;
            }
            return table[static_cast<size_t>(v >> 2)];
        };
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                // Every mismatch is counted, but only the first one sets firstX and firstY,
                // because wrong++ compares the count before incrementing.
                if (sample(x, y) != expected(x) && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
    }
}

TEST_F(Acting, CameraLutsArePartOfTheStoredSetting) {
    HDRV drv = openFast("VX100001");
    const HOBJ sel = cam(drv, "LUTSelector"), index = cam(drv, "LUTIndex"), value = cam(drv, "LUTValue");
    // Selects a table, points the index at an entry and reads the value; the selector and index
    // stay set afterwards.
    auto entry = [&](const char* lut, int i) {
        EXPECT_EQ(OBJ_SetS(sel, lut, 0), 0);
        EXPECT_EQ(OBJ_SetI64(index, i, 0), 0);
        return getI64(value);
    };
    auto write = [&](const char* lut, int i, int v) {
        ASSERT_EQ(OBJ_SetS(sel, lut, 0), 0);
        ASSERT_EQ(OBJ_SetI64(index, i, 0), 0);
        ASSERT_EQ(OBJ_SetI64(value, v, 0), 0);
    };
    write("LUT1", 5, 77);
    write("Luminance", 3, 11);
    // Saves entry 5 of LUT1 at 77 and entry 3 of Luminance at 11. All three tables are then
    // changed before loading, so each check below shows what loading restored.
    ASSERT_EQ(DMR_SaveSetting(drv, "luts", sfNative, sUser), 0);
    write("LUT1", 5, 1000);
    write("LUT2", 7, 500);
    write("Luminance", 3, 12);
    ASSERT_EQ(DMR_LoadSetting(drv, "luts", sfNative, sUser), 0);
    EXPECT_EQ(entry("LUT1", 5), 77);
    // LUT2 was written after saving, so the load brings back the saved factory content. For an
    // identity table entry i holds 4i, here 7 * 4 = 28.
    EXPECT_EQ(entry("LUT2", 7), 28) << "factory table: identity";
    EXPECT_EQ(entry("Luminance", 3), 11);
    // The camera applies the loaded tables: an entry changed after saving maps as stored again.
    write("Luminance", 0, 4095);
    // Loading again undoes the 4095 just written to entry 0, which in the saved table held 0.
    ASSERT_EQ(DMR_LoadSetting(drv, "luts", sfNative, sUser), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 1, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FrameCounter", 0), 0); // black apart from the first pixels
    const Frame f = grab(drv);
    ASSERT_FALSE(f.pixels.empty());
    // The last pixel is black in this pattern and reads table entry 0. A table still holding 4095
    // there would give 255.
    EXPECT_EQ(f.at(f.width - 1, f.height - 1), 0) << "entry 0 as stored: 0";
}

TEST_F(Acting, ColourLutsMapTheirOwnMosaicSites) {
    HDRV drv = openFast("VX200001");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "Camera/GenICam/ImageFormatControl/PixelFormat"), "BayerRG8", 0), 0);
    // With "Auto" the buffer keeps the one-byte mosaic the camera sends, so at reads single sites.
    ASSERT_EQ(OBJ_SetS(cam(drv, "ImageDestination/PixelFormat"), "Auto", 0), 0); // the mosaic as the camera sends it
    ASSERT_EQ(text(cam(drv, "LUTSelector")), "Luminance");
    ASSERT_EQ(OBJ_SetS(cam(drv, "LUTSelector"), "Red", 0), 0);
    std::string zeros(4 * 1024, '\0');
    // The binary write of 4096 zero bytes clears the whole Red table. With it enabled, only the
    // red sites should turn black.
    ASSERT_EQ(OBJ_SetBinary(cam(drv, "LUTValueAll"), zeros.data(), static_cast<unsigned>(zeros.size()), 0), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/GenICam/LUTControl/LUTEnable"), 1, 0), 0);
    const Frame f = grab(drv);
    ASSERT_FALSE(f.pixels.empty());
    double red = 0, other = 0;
    int nRed = 0, nOther = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if ((x % 2 == 0) && (y % 2 == 0)) { // RG parity: red at even rows and columns
                red += f.at(x, y);
                ++nRed;
            } else {
                other += f.at(x, y);
                ++nOther;
            }
        }
    }
    // Red sites must be exactly 0, while the other sites of the flat field keep a mean above 40.
    // This shows the Red table acts on red sites only.
    EXPECT_EQ(red, 0.0);
    EXPECT_GT(other / nOther, 40.0);
}

// ---------------------------------------------------------------------------------------------------------------------
// Sequencer

TEST_F(Acting, SequencerCyclesItsSetsAlongTheConfiguredPath) {
    HDRV drv = openFast("VX100001");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    const HOBJ sel = cam(drv, "SequencerSetSelector"), next = cam(drv, "SequencerSetNext");
    int result = 0;
    // Loading and saving need the configuration mode; configuring and running exclude each other.
    EXPECT_EQ(OBJ_Execute(cam(drv, "SequencerSetSave"), nullptr, nullptr, &result), 0);
    // The execute call itself returns 0; the refusal comes back in result.
    EXPECT_EQ(result, PH_NO_WRITE_RIGHTS);
    ASSERT_EQ(OBJ_SetS(cam(drv, "SequencerConfigurationMode"), "On", 0), 0);
    // Only the outcome is checked: the sequencer cannot be switched on while configuration mode is
    // on.
    EXPECT_NE(OBJ_SetS(cam(drv, "SequencerMode"), "On", 0), 0);
    // path[i] is set i's successor: 0 goes to 2, 1 to 3, 2 to 1 and 3 to 0.
    const int path[4] = {2, 3, 1, 0}; // 0 -> 2 -> 1 -> 3 -> 0
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(OBJ_SetI64(sel, i, 0), 0);
        // Set i is saved with exposure 1000 * (i + 1) µs and gain 2i dB; set 3, for example, gets
        // 4000 µs and 6 dB.
        ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 1000.0 * (i + 1), 0), 0);
        ASSERT_EQ(OBJ_SetF(cam(drv, "Gain"), 2.0 * i, 0), 0);
        ASSERT_EQ(OBJ_Execute(cam(drv, "SequencerSetSave"), nullptr, nullptr, &result), 0);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(OBJ_SetI64(next, path[i], 0), 0);
    }
    // SequencerSetNext accepts only the four sets 0 to 3.
    EXPECT_EQ(OBJ_SetI64(next, 4, 0), PH_VAL_TOO_LARGE);
    // Loading a set shows its values in the switched features.
    ASSERT_EQ(OBJ_SetI64(sel, 2, 0), 0);
    // Loading set 2 leaves ExposureTime at 3000 and Gain at 4 dB. The features keep these values,
    // which is why the frame taken after the sequencer stops reports 3000 µs.
    ASSERT_EQ(OBJ_Execute(cam(drv, "SequencerSetLoad"), nullptr, nullptr, &result), 0);
    EXPECT_DOUBLE_EQ(getF(cam(drv, "ExposureTime")), 3000.0);
    EXPECT_DOUBLE_EQ(getF(cam(drv, "Gain")), 4.0);
    ASSERT_EQ(OBJ_SetI64(sel, 1, 0), 0);
    // Reading the selected set's successor: set 1 goes to 3, as configured.
    EXPECT_EQ(getI64(next), 3);
    ASSERT_EQ(OBJ_SetS(cam(drv, "SequencerConfigurationMode"), "Off", 0), 0);
    ASSERT_EQ(OBJ_SetI64(cam(drv, "SequencerSetStart"), 2, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "SequencerMode"), "On", 0), 0);
    // Chunk data are switched on so that each request carries the active set that collect reads
    // into chunkSet.
    ASSERT_EQ(OBJ_SetI(cam(drv, "ChunkModeActive"), 1, 0), 0);

    // Starting at set 2 and following the path: 2, 1, 3, 0 and round again.
    const int expected[8] = {2, 1, 3, 0, 2, 1, 3, 0};
    for (int run = 0; run < 2; ++run) { // every acquisition starts at "SequencerSetStart"
        SCOPED_TRACE("acquisition " + std::to_string(run));
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        }
        ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
        std::vector<Frame> frames;
        for (int i = 0; i < 8; ++i) {
            frames.push_back(collect(drv));
        }
        ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
        // Each set's mean brightness is divided by exposure times linear gain, where 10^(dB / 20)
        // turns the gain into an amplitude factor. Set 3 divides by 4000 * 10^(6 / 20), about
        // 7981. Equal quotients show the frames used the sets' values.
        double perExposure[4] = {};
        for (int i = 0; i < 8; ++i) {
            const int set = expected[i];
            EXPECT_EQ(frames[static_cast<size_t>(i)].chunkSet, set) << "frame " << i;
            EXPECT_EQ(frames[static_cast<size_t>(i)].exposeUs, 1000 * (set + 1)) << "frame " << i;
            EXPECT_NEAR(frames[static_cast<size_t>(i)].gainDb, 2.0 * set, 1e-9) << "frame " << i;
            perExposure[set] =
                frames[static_cast<size_t>(i)].average / (1000.0 * (set + 1) * std::pow(10.0, 2.0 * set / 20.0));
        }
        // The images show each set's exposure and gain: brightness per (exposure x gain) is the same for all.
        for (int set = 1; set < 4; ++set) {
            // Each set's quotient must lie within 10 % of set 0's.
            EXPECT_NEAR(perExposure[set] / perExposure[0], 1.0, 0.1) << "set " << set;
        }
        // After eight frames the active set reads 0, the set of the last frame in expected.
        EXPECT_EQ(getI64(cam(drv, "SequencerSetActive")), 0);
    }
    // Off: the features' own values again.
    ASSERT_EQ(OBJ_SetS(cam(drv, "SequencerMode"), "Off", 0), 0);
    // Taken with the sequencer off. The frame reports the ExposureTime left by loading set 2, and
    // the chunk reports set 0.
    const Frame f = grab(drv);
    EXPECT_EQ(f.exposeUs, 3000);
    EXPECT_EQ(f.chunkSet, 0);
}

// The camera's tables and sequencer sets are part of its configuration: stored with the settings, saved into and
// loaded from user sets, and back to the factory's with the "Default" user set.
TEST_F(Acting, LutTablesAndSequencerSetsAreStoredWithSettingsAndUserSets) {
    HDRV drv = openFast("VX100001");
    const HOBJ lutSel = cam(drv, "LUTSelector"), lutIndex = cam(drv, "LUTIndex"), lutValue = cam(drv, "LUTValue");
    const HOBJ seqSel = cam(drv, "SequencerSetSelector"), config = cam(drv, "SequencerConfigurationMode");
    const HOBJ expo = cam(drv, "ExposureTime"), gain = cam(drv, "Gain");
    // Writes one entry of one table through selector, index and value.
    auto setEntry = [&](const char* lut, int i, int v) {
        ASSERT_EQ(OBJ_SetS(lutSel, lut, 0), 0);
        ASSERT_EQ(OBJ_SetI64(lutIndex, i, 0), 0);
        ASSERT_EQ(OBJ_SetI64(lutValue, v, 0), 0);
    };
    auto entry = [&](const char* lut, int i) {
        EXPECT_EQ(OBJ_SetS(lutSel, lut, 0), 0);
        EXPECT_EQ(OBJ_SetI64(lutIndex, i, 0), 0);
        return getI64(lutValue);
    };
    // Runs a command feature and hands back the execution result, or -1 when none was written.
    auto exec = [&](const char* method) {
        int result = -1;
        EXPECT_EQ(OBJ_Execute(cam(drv, method), nullptr, nullptr, &result), 0);
        return result;
    };
    // Stores exposure and gain into a set (the features keep other values afterwards).
    auto saveSet = [&](int set, double exposure, double gainDb) {
        // Configuration mode is switched on only for the save and off again afterwards. This
        // leaves the sequencer configurable and not configuring, as a user set or setting would
        // find it.
        ASSERT_EQ(OBJ_SetS(config, "On", 0), 0);
        ASSERT_EQ(OBJ_SetI64(seqSel, set, 0), 0);
        ASSERT_EQ(OBJ_SetF(expo, exposure, 0), 0);
        ASSERT_EQ(OBJ_SetF(gain, gainDb, 0), 0);
        ASSERT_EQ(exec("SequencerSetSave"), 0);
        // 7777 µs and 1 dB differ from every stored value, so a later load that showed them would
        // be caught.
        ASSERT_EQ(OBJ_SetF(expo, 7777.0, 0), 0);
        ASSERT_EQ(OBJ_SetF(gain, 1.0, 0), 0);
        ASSERT_EQ(OBJ_SetS(config, "Off", 0), 0);
    };
    // A set's values as "SequencerSetLoad" shows them; the features' own values are kept.
    auto loadSet = [&](int set) {
        // The features' current values are read before loading and written back after it, so
        // inspecting a set does not change what the camera uses outside the sequencer.
        EXPECT_EQ(OBJ_SetS(config, "On", 0), 0);
        const double e0 = getF(expo), g0 = getF(gain);
        EXPECT_EQ(OBJ_SetI64(seqSel, set, 0), 0);
        EXPECT_EQ(exec("SequencerSetLoad"), 0);
        const std::pair<double, double> values{getF(expo), getF(gain)};
        EXPECT_EQ(OBJ_SetF(expo, e0, 0), 0);
        EXPECT_EQ(OBJ_SetF(gain, g0, 0), 0);
        EXPECT_EQ(OBJ_SetS(config, "Off", 0), 0);
        return values;
    };
    // Factory content of set 2 and of LUT1 entry 5, captured before any change. The "Default" user
    // set must restore them.
    const auto factorySet = loadSet(2);
    const int64_t factoryEntry = entry("LUT1", 5);

    setEntry("LUT1", 5, 77);
    saveSet(2, 3000.0, 4.0);
    // User sets.
    ASSERT_EQ(OBJ_SetS(cam(drv, "UserSetSelector"), "UserSet1", 0), 0);
    // UserSet1 takes the table entry 77 and set 2 at 3000 µs and 4 dB. Both are then overwritten,
    // so the load must bring them back.
    ASSERT_EQ(exec("UserSetSave"), 0);
    setEntry("LUT1", 5, 1000);
    saveSet(2, 5000.0, 6.0);
    ASSERT_EQ(exec("UserSetLoad"), 0);
    EXPECT_EQ(entry("LUT1", 5), 77);
    EXPECT_EQ(loadSet(2), std::make_pair(3000.0, 4.0));
    ASSERT_EQ(OBJ_SetS(cam(drv, "UserSetSelector"), "Default", 0), 0);
    ASSERT_EQ(exec("UserSetLoad"), 0);
    EXPECT_EQ(entry("LUT1", 5), factoryEntry);
    EXPECT_EQ(loadSet(2), factorySet);

    // Settings.
    setEntry("LUT1", 5, 55);
    // The same round trip through a native settings file: saved at 55 with 2500 µs and 3 dB,
    // overwritten with 66, 4500 µs and 5 dB, then loaded.
    saveSet(2, 2500.0, 3.0);
    ASSERT_EQ(DMR_SaveSetting(drv, "sequencer", sfNative, sUser), 0);
    setEntry("LUT1", 5, 66);
    saveSet(2, 4500.0, 5.0);
    ASSERT_EQ(DMR_LoadSetting(drv, "sequencer", sfNative, sUser), 0);
    EXPECT_EQ(entry("LUT1", 5), 55);
    EXPECT_EQ(loadSet(2), std::make_pair(2500.0, 3.0));

    // The running sequencer uses the loaded sets.
    ASSERT_EQ(OBJ_SetI64(cam(drv, "SequencerSetStart"), 2, 0), 0);
    // Set 2 is the start set, so the first frame must carry set 2's loaded values rather than the
    // features' 7777 µs and 1 dB.
    ASSERT_EQ(OBJ_SetS(cam(drv, "SequencerMode"), "On", 0), 0);
    const Frame f = grab(drv);
    EXPECT_EQ(f.exposeUs, 2500);
    EXPECT_NEAR(f.gainDb, 3.0, 1e-9);
}

// ---------------------------------------------------------------------------------------------------------------------
// Lens

TEST_F(Acting, LensMotorsMoveAndChangeThePicture) {
    HDRV drv = openFast("VX100001");
    const HOBJ sel = cam(drv, "tzDriveSelector"), pos = cam(drv, "tzDrivePosition");
    const HOBJ duration = cam(drv, "tzDriveDuration"), level = cam(drv, "tzDriveLevel");
    int result = 0;
    // Selects the motor, sets duration and level, then runs the command. The ASSERTs inside only
    // leave the lambda, so a failed step skips the rest of that drive but not the test.
    auto drive = [&](const char* motor, const char* method, int durationUs, int lvl) {
        ASSERT_EQ(OBJ_SetS(sel, motor, 0), 0);
        ASSERT_EQ(OBJ_SetI64(duration, durationUs, 0), 0);
        ASSERT_EQ(OBJ_SetI64(level, lvl, 0), 0);
        ASSERT_EQ(OBJ_Execute(cam(drv, method), nullptr, nullptr, &result), 0);
        ASSERT_EQ(result, 0);
    };
    // The motor runs on after the command: the position of the selected motor once it stopped.
    auto settled = [&](int64_t expected) { return waitForPosition(pos, expected); };
    // The duration's maximum, 20000 µs, is the longest single drive; longer travel needs several
    // commands.
    int64_t maxDuration = 0;
    ASSERT_EQ(OBJ_GetI64(duration, &maxDuration, limitMax), 0);
    EXPECT_EQ(maxDuration, 20000);
    // The position only reports where the motor is; writing it is refused.
    EXPECT_EQ(OBJ_SetI64(pos, 3, 0), PH_NO_WRITE_RIGHTS);
    // Positions: distance = level / 100 steps per millisecond; the ends stop the motor.
    ASSERT_EQ(OBJ_SetS(sel, "tzZoom", 0), 0);
    EXPECT_EQ(getI64(pos), 0);
    // Level 100 gives 1 step per millisecond: 20 ms gives 20 steps.
    drive("tzZoom", "tzDriveForward", 20000, 100);
    EXPECT_EQ(settled(20), 20);
    // Level -200 moves forward at 2 steps per millisecond, 40 steps, from 20 to 60.
    drive("tzZoom", "tzDriveForward", 20000, -200); // the level's magnitude is the speed
    EXPECT_EQ(settled(60), 60);
    // Level 255 gives 2.55 steps per millisecond: 51 steps back from 60 to 9. The next drive would
    // go 42 steps below 0 and stops at the end.
    drive("tzZoom", "tzDriveBackward", 20000, 255);
    EXPECT_EQ(settled(9), 9);
    drive("tzZoom", "tzDriveBackward", 20000, 255);
    EXPECT_EQ(settled(0), 0);
    ASSERT_EQ(OBJ_SetS(sel, "tzFocus", 0), 0);
    // Each motor has its own position: focus starts at 500 and iris at 1000, while the zoom is at
    // 0.
    EXPECT_EQ(getI64(pos), 500);
    ASSERT_EQ(OBJ_SetS(sel, "tzIris", 0), 0);
    EXPECT_EQ(getI64(pos), 1000);

    // Iris: half open lets a quarter of the light through.
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    // The flat field's mean with the iris fully open at 1000 is the reference for the closed iris.
    const double open = grab(drv).average;
    for (int i = 0; i < 10; ++i) {
        // Ten drives of 2.5 * 20 = 50 steps each take the iris from 1000 to 500. Only the final
        // position is awaited, and the drives queue behind each other.
        drive("tzIris", "tzDriveBackward", 20000, 250);
    }
    EXPECT_EQ(settled(500), 500);
    // At half the opening the light falls to 0.5^2 = 0.25 of the open mean, within 0.03.
    EXPECT_NEAR(grab(drv).average / open, 0.25, 0.03);
    for (int i = 0; i < 10; ++i) {
        drive("tzIris", "tzDriveForward", 20000, 250);
    }
    EXPECT_EQ(settled(1000), 1000);
    // Zoom: three times magnified, the ramp rises a third as steeply.
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "HorizontalRamp", 0), 0);
    // The limit of 40 drops the ramp's wrap-around jump, so only the rise between neighbours
    // counts.
    const double wide = slope(grab(drv), 40);
    for (int i = 0; i < 10; ++i) {
        // Ten drives of 51 steps take the zoom from 0 to 510. Ten more would reach 1020 and stop
        // at the end, 1000.
        drive("tzZoom", "tzDriveForward", 20000, 255);
    }
    ASSERT_EQ(settled(510), 510);
    const double half = slope(grab(drv), 40);
    for (int i = 0; i < 10; ++i) {
        drive("tzZoom", "tzDriveForward", 20000, 255);
    }
    EXPECT_EQ(settled(1000), 1000);
    const double tele = slope(grab(drv), 40);
    // At 510 the ramp rises about half as steeply as at 0; at 1000, about a third as steeply.
    EXPECT_NEAR(wide / half, 2.0, 0.3);
    EXPECT_NEAR(wide / tele, 3.0, 0.4);
    for (int i = 0; i < 20; ++i) {
        drive("tzZoom", "tzDriveBackward", 20000, 255);
    }
    EXPECT_EQ(settled(0), 0);
    // Focus: away from the sharp position the fine detail of the chart blurs.
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "Off", 0), 0);
    // With the test pattern off, the chart's fine detail is measured with limit 256, so every
    // neighbour difference counts.
    const double sharp = slope(grab(drv), 256);
    for (int i = 0; i < 10; ++i) {
        // Ten drives of 2 * 20 = 40 steps each move the focus from 500 to 900.
        drive("tzFocus", "tzDriveForward", 20000, 200);
    }
    EXPECT_EQ(settled(900), 900);
    const double blurred = slope(grab(drv), 256);
    EXPECT_LT(blurred, sharp * 0.5);
}

// A drive takes its drive time: commands given back to back queue up, the position moves with the clock in between,
// and the frames taken meanwhile show the lens on its way.
TEST_F(Acting, LensDrivesTakeTheirTimeAndThePictureFollowsFrameByFrame) {
    HDRV drv = openFast("VX100001");
    const HOBJ sel = cam(drv, "tzDriveSelector"), pos = cam(drv, "tzDrivePosition");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "Off", 0), 0);
    ASSERT_EQ(OBJ_SetS(sel, "tzFocus", 0), 0);
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzDriveDuration"), 20000, 0), 0);
    // Slow enough that several frames are taken on the way, even on a busy machine.
    constexpr int kCommands = 80, kLevel = 25; // 20 ms each at a quarter step per millisecond: 400 steps in 1.6 s
    // Duration and level are set once; every tzDriveForward below reuses them on the focus motor
    // selected above.
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzDriveLevel"), kLevel, 0), 0);
    // Sharpness of the chart at focus 500, taken before continuous acquisition starts.
    const double sharp = slope(grab(drv), 256);
    // Continuous acquisition with a few requests in flight.
    for (int i = 0; i < 4; ++i) {
        // Four requests in flight; each collected request is replaced at once, so acquisition
        // never runs dry during the drives.
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // One frame proves acquisition runs, and the request queued after it restores four in flight.
    collect(drv); // running
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    const auto t0 = std::chrono::steady_clock::now();
    int result = 0;
    for (int i = 0; i < kCommands; ++i) {
        // All 80 commands are issued back to back. Each returns once queued, so t0 marks the start
        // of about 1.6 s of motion.
        ASSERT_EQ(OBJ_Execute(cam(drv, "tzDriveForward"), nullptr, nullptr, &result), 0);
        ASSERT_EQ(result, 0);
    }
    const int64_t first = getI64(pos);
    // The motor has begun but cannot have travelled the 400 steps by the time the last command
    // returns.
    EXPECT_GE(first, 500);
    EXPECT_LT(first, 900) << "the commands return while the motor runs";
    std::vector<int64_t> seen{first};
    std::vector<double> sharpness;
    auto done = std::chrono::steady_clock::time_point{};
    // Collects frames and reads the position after each one until it reaches 900. After 10 s the
    // loop gives up and the ASSERT below fails.
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
        const Frame f = collect(drv);
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        if (!f.pixels.empty()) {
            sharpness.push_back(slope(f, 256));
        }
        const int64_t p = getI64(pos);
        // Positions never go down: each reading is compared with the one before.
        EXPECT_GE(p, seen.back()) << "a forward drive only moves forward";
        seen.push_back(p);
        if (p == 900) {
            done = std::chrono::steady_clock::now();
            break;
        }
    }
    ASSERT_EQ(seen.back(), 900);
    // 899.5 already reads 900: half a step (2 ms at this level) before the drives end.
    const auto driveTime = std::chrono::milliseconds(20 * kCommands);
    EXPECT_GE(done - t0, driveTime - std::chrono::microseconds(50000 / kLevel)) << "the drives took their time";
    // Count of readings strictly between start and end; at least three show the position moving
    // with the clock rather than jumping.
    const auto between = std::count_if(seen.begin(), seen.end(), [](int64_t p) { return p > 500 && p < 900; });
    EXPECT_GE(between, 3) << "positions on the way";
    // The pictures on the way: sharp at first, then blurring more and more.
    const Frame last = collect(drv);
    // The last frame is collected before stopping; it shows the focus at 900.
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    const double blurred = slope(last, 256);
    ASSERT_LT(blurred, sharp * 0.5);
    // Frames counted here lie in the middle 60 % between sharp and blurred. With sharp 10 and
    // blurred 4, for example, that means between 5.2 and 8.8.
    const auto onTheWay = std::count_if(sharpness.begin(), sharpness.end(), [&](double v) {
        return v < sharp - 0.2 * (sharp - blurred) && v > blurred + 0.2 * (sharp - blurred);
    });
    EXPECT_GE(onTheWay, 2) << "frames with the focus part of the way";
}

// "Auto" iris mode: the iris follows the image's mean grey into the band of the signal levels; "Manual" leaves it.
TEST_F(Acting, AutoIrisKeepsTheImageBetweenTheSignalLevels) {
    HDRV drv = openFast("VX100001");
    const HOBJ pos = cam(drv, "tzDrivePosition");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzDriveSelector"), "tzIris", 0), 0);
    // Bright with the iris open: about 200 of 255.
    const double m0 = grab(drv).average;
    ASSERT_GT(m0, 10.0);
    // Assumes the mean grows linearly with exposure and scales 10000 µs by 200 / m0. The next line
    // checks that the mean lands near 200.
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 10000.0 * 200.0 / m0, 0), 0);
    ASSERT_NEAR(grab(drv).average, 200.0, 15.0);
    // The iris band is 90 to 110, about half the 200 reached with the iris open.
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzIrisSignalLevelMin"), 90, 0), 0);
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzIrisSignalLevelMax"), 110, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzIrisMode"), "Auto", 0), 0);
    // Four requests queued; settle replaces each collected one, so acquisition keeps running while
    // the iris moves.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // Runs until `frames` frames in a row lie between the levels (or 5 s pass); returns the last mean.
    auto settle = [&](double lo, double hi) {
        // Five consecutive frames inside [lo, hi] end the wait; one frame outside resets the
        // count. After 5 s the last mean is returned whatever it is.
        const auto t0 = std::chrono::steady_clock::now();
        int inside = 0;
        double mean = -1;
        while (inside < 5 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
            const Frame f = collect(drv);
            EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
            mean = f.average;
            inside = mean >= lo && mean <= hi ? inside + 1 : 0;
        }
        return mean;
    };
    // The mean must fall from about 200 into 90 to 110, so the controller closes the iris.
    const double closed = settle(90.0, 110.0);
    EXPECT_GE(closed, 90.0);
    EXPECT_LE(closed, 110.0);
    // Light through the iris goes with the square of its opening: about sqrt(100 / 200) open.
    EXPECT_NEAR(static_cast<double>(getI64(pos)), 707.0, 80.0);
    // Higher levels: the iris opens again.
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzIrisSignalLevelMax"), 170, 0), 0);
    // The band now lies above the mean reached in the first band, so the iris must open again.
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzIrisSignalLevelMin"), 150, 0), 0);
    const double opened = settle(150.0, 170.0);
    EXPECT_GE(opened, 150.0);
    EXPECT_LE(opened, 170.0);
    const int64_t atAuto = getI64(pos);
    // Position above 800 at the higher band: opening 0.8 gives 0.64 of the light, about 128 of the
    // 200.
    EXPECT_GT(atAuto, 800);
    // Manual: the image may leave the levels, the iris stays.
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzIrisMode"), "Manual", 0), 0);
    // The band now lies below the current mean. With the mode on Manual, a position that stays put
    // shows the band is ignored.
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzIrisSignalLevelMax"), 40, 0), 0);
    ASSERT_EQ(OBJ_SetI64(cam(drv, "tzIrisSignalLevelMin"), 20, 0), 0);
    for (int i = 0; i < 10; ++i) {
        // Ten frames give an automatic controller time to act; each collected request is queued
        // again.
        collect(drv);
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    // The position is read after the ten frames and must be within one step of where Auto left it.
    EXPECT_NEAR(static_cast<double>(getI64(pos)), static_cast<double>(atAuto), 1.0);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
}

// ---------------------------------------------------------------------------------------------------------------------
// Colour transformation

TEST_F(Acting, ColourTransformationActsOnTheCameraRgbOutputAndLocksWhileStreaming) {
    HDRV drv = openFast("VX200001");
    ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "Camera/GenICam/ImageFormatControl/PixelFormat"), "RGB8", 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "ImageDestination/PixelFormat"), "RGB888Packed", 0), 0);
    // Averages each channel over the frame. rgb[0] is red, taken from byte offset 2 of each pixel
    // because the buffer stores B, G, R.
    auto meanRGB = [&](double rgb[3]) {
        const Frame f = grab(drv);
        ASSERT_FALSE(f.pixels.empty());
        double sum[3] = {0, 0, 0};
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    sum[c] += f.pixels[static_cast<size_t>(y * f.linePitch + 3 * x + (2 - c))]; // B, G, R bytes
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            rgb[c] = sum[c] / (f.width * f.height);
        }
    };
    double plain[3];
    meanRGB(plain);
    const HOBJ valueSel = cam(drv, "ColorTransformationValueSelector"), value = cam(drv, "ColorTransformationValue");
    ASSERT_EQ(OBJ_SetS(valueSel, "Gain00", 0), 0);
    // Each coefficient is addressed by the value selector before it is written. Only the diagonal
    // terms for red and blue are changed.
    ASSERT_EQ(OBJ_SetF(value, 0.0, 0), 0); // no red from red
    ASSERT_EQ(OBJ_SetS(valueSel, "Gain22", 0), 0);
    ASSERT_EQ(OBJ_SetF(value, 0.5, 0), 0); // half the blue
    ASSERT_EQ(OBJ_SetS(valueSel, "Gain11", 0), 0);
    // Gain11 was never written and still reads 1.0, so green should pass unchanged.
    EXPECT_DOUBLE_EQ(getF(value), 1.0);
    double unchanged[3];
    meanRGB(unchanged);
    // With the coefficients written but the enable still off, red must stay within 2 of the plain
    // mean.
    EXPECT_NEAR(unchanged[0], plain[0], 2.0) << "nothing happens before the enable";
    ASSERT_EQ(OBJ_SetI(cam(drv, "ColorTransformationEnable"), 1, 0), 0);
    double mapped[3];
    meanRGB(mapped);
    // With the transformation on, red drops below 1 and green stays within 2. Blue lands within 2
    // of half its plain mean.
    EXPECT_LT(mapped[0], 1.0);
    EXPECT_NEAR(mapped[1], plain[1], 2.0);
    EXPECT_NEAR(mapped[2], plain[2] * 0.5, 2.0);
    // Not writeable while the camera streams.
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    // While streaming, the coefficient loses cflWriteable and both the coefficient and the enable
    // refuse writes.
    EXPECT_EQ(flags(value) & cflWriteable, 0u);
    EXPECT_NE(OBJ_SetF(value, 1.0, 0), 0);
    EXPECT_NE(OBJ_SetI(cam(drv, "ColorTransformationEnable"), 0, 0), 0);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // After the stop the flag and the write work again. The device is left streaming-free at test
    // end.
    EXPECT_NE(flags(value) & cflWriteable, 0u);
    EXPECT_EQ(OBJ_SetF(value, 1.0, 0), 0);
}

// ---------------------------------------------------------------------------------------------------------------------
// White balance automation

TEST_F(Acting, BalanceWhiteAutoNeutralisesACast) {
    // Each mode runs on a freshly opened device, closed at the end of the iteration, so the
    // previous run's balance does not carry over.
    for (const char* mode : {"Continuous", "Once"}) {
        SCOPED_TRACE(mode);
        HDRV drv = openFast("VX200001");
        ASSERT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
        ASSERT_EQ(OBJ_SetS(cam(drv, "BalanceRatioSelector"), "Red", 0), 0);
        // A red ratio of 1.8 tints the flat field red; the automation must bring the ratio down.
        ASSERT_EQ(OBJ_SetF(cam(drv, "BalanceRatio"), 1.8, 0), 0);
        ASSERT_EQ(OBJ_SetS(cam(drv, "BalanceWhiteAuto"), mode, 0), 0);
        // Three grabs give the automation its frames. "Once" must reset itself to Off within them,
        // while "Continuous" stays on.
        for (int i = 0; i < 3; ++i) {
            grab(drv);
        }
        EXPECT_EQ(text(cam(drv, "BalanceWhiteAuto")), std::string(mode) == "Once" ? "Off" : "Continuous");
        const double red = getF(cam(drv, "BalanceRatio"));
        EXPECT_LT(red, 1.3) << "the red ratio came down from the cast";
        ASSERT_EQ(DMR_CloseDevice(drv, device("VX200001")), 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Frame rate

TEST_F(Acting, ResultingFrameRateFollowsExposureAoiClockAndLink) {
    HDRV drv = open("VX100001");
    const HOBJ resulting = cam(drv, "tzResultingFrameRate"), rate = cam(drv, "AcquisitionFrameRate");
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 1000.0, 0), 0);
    // The resulting rate at full frame and 1000 µs exposure is the reference for the area and
    // clock checks.
    const double full = getF(resulting);
    double maxRate = 0;
    ASSERT_EQ(OBJ_GetF(rate, &maxRate, limitMax), 0);
    // The maximum of AcquisitionFrameRate must match the resulting rate, so a user rate can ask
    // for anything the camera reaches.
    EXPECT_NEAR(maxRate, full, 0.02) << "the frame rate can ask for what the camera reaches";
    // A quarter of the lines: about four times the rate; the maximum follows with its attribute counter.
    const unsigned attr = attrCounter(rate);
    // 1216 / 4 = 304 lines. The rate rises by about 3.8 rather than the full 4.
    ASSERT_EQ(OBJ_SetI(cam(drv, "Height"), 1216 / 4, 0), 0);
    const double quarter = getF(resulting);
    EXPECT_NEAR(quarter / full, 3.8, 0.3);
    EXPECT_NE(attrCounter(rate), attr);
    ASSERT_EQ(OBJ_GetF(rate, &maxRate, limitMax), 0);
    EXPECT_NEAR(maxRate, quarter, 0.02);
    // Half the pixel clock: half the readout rate.
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzDeviceClockFrequency"), "tzClock20MHz", 0), 0);
    // Checked against the quarter-height rate, so only the clock changed between the two readings.
    EXPECT_NEAR(getF(resulting) / quarter, 0.5, 0.02);
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzDeviceClockFrequency"), "tzClock66MHz", 0), 0);
    // A long exposure limits it to 1 / exposure; the user's frame rate when enabled.
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 40000.0, 0), 0);
    // 40000 µs of exposure limits the rate to 1 / 0.04 s = 25 per second.
    EXPECT_NEAR(getF(resulting), 25.0, 0.01);
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzAcquisitionFrameRateEnable"), "On", 0), 0);
    ASSERT_EQ(OBJ_SetF(rate, 10.0, 0), 0);
    EXPECT_NEAR(getF(resulting), 10.0, 0.01);
    // 30 exceeds the 25 the exposure allows and is rejected with PH_VAL_TOO_LARGE. The rate stays
    // 10.
    EXPECT_EQ(OBJ_SetF(rate, 30.0, 0), PH_VAL_TOO_LARGE) << "above what the exposure allows";

    // The link: a GigE camera's stream bandwidth limits a full Mono8 frame.
    HDRV gev = open("VX200001");
    ASSERT_EQ(OBJ_SetF(cam(gev, "ExposureTime"), 1000.0, 0), 0);
    const HOBJ gevResulting = cam(gev, "tzResultingFrameRate");
    const double unlimited = getF(gevResulting);
    ASSERT_EQ(OBJ_SetS(cam(gev, "tzAcquisitionFrameRateLimitMode"), "tzDeviceLinkThroughput", 0), 0);
    // 10000 makes 10 MB/s, going by the comment and the 10e6 below.
    ASSERT_EQ(OBJ_SetI64(cam(gev, "tzGevSCBW"), 10000, 0), 0); // 10 MB/s
    const int64_t payload = getI64(cam(gev, "PayloadSize"));
    // The rate becomes the bandwidth divided by the frame's payload. A payload of 1,000,000 bytes,
    // for example, gives 10 frames per second.
    EXPECT_NEAR(getF(gevResulting), 10e6 / static_cast<double>(payload), 0.01);
    ASSERT_EQ(OBJ_SetS(cam(gev, "tzAcquisitionFrameRateLimitMode"), "Off", 0), 0);
    // With the limit mode Off, the unlimited rate comes back within 0.01.
    EXPECT_NEAR(getF(gevResulting), unlimited, 0.01);
}

TEST_F(Acting, EngineDeliversTheResultingFrameRate) {
    // Opened with open and reduced to 64 x 48 by hand. Unlike openFast, the simulated frame rate
    // is left unset, so the camera's own timing sets the pace.
    HDRV drv = open("VX100001");
    ASSERT_EQ(OBJ_SetI(cam(drv, "Width"), 64, 0), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Height"), 48, 0), 0);
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 1000.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(cam(drv, "tzAcquisitionFrameRateEnable"), "On", 0), 0);
    // With the user rate enabled, 80 per second sets the resulting rate, checked before streaming.
    ASSERT_EQ(OBJ_SetF(cam(drv, "AcquisitionFrameRate"), 80.0, 0), 0);
    ASSERT_NEAR(getF(cam(drv, "tzResultingFrameRate")), 80.0, 0.01);
    const int n = 8;
    // Eight requests in flight before the start. Each collected request is replaced, so the driver
    // never waits for the test.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    std::vector<int64_t> stamps;
    for (int i = 0; i < 24; ++i) {
        const Frame f = collect(drv);
        stamps.push_back(f.timeStampUs);
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    }
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
    // Timestamps are in microseconds. Example: 23 intervals over 287500 µs are 0.2875 s, giving 23
    // / 0.2875 = 80 frames per second.
    const double seconds = static_cast<double>(stamps.back() - stamps.front()) / 1e6;
    // The measured rate uses the 23 intervals between 24 stamps and must lie within 10 of the 80
    // asked for.
    EXPECT_NEAR((stamps.size() - 1) / seconds, 80.0, 10.0);
}

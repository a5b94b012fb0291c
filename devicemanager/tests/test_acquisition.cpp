// The acquisition engine as the program sees it: acquisition modes, request timeouts, the statistics, the information
// of every finished request and the virtual sensor's noise controls.
#include "Fixture.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Finished {
    int nr = -1;
    HOBJ entry = -1;
    int result = 99;
};

} // namespace

class Acquisition : public LibraryFixture {
protected:
    const char* devices() const override { return "VD1,VD3,VD4"; }
    // A small image at a high frame rate keeps the tests quick.
    void small(HDRV drv, double rate = 500.0, bool deviceSpecific = false) {
        if (deviceSpecific) {
            ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/Aoi/W"), 64, 0), 0);
            ASSERT_EQ(OBJ_SetI(cam(drv, "Camera/Aoi/H"), 48, 0), 0);
        } else {
            ASSERT_EQ(OBJ_SetI(cam(drv, "Width"), 64, 0), 0);
            ASSERT_EQ(OBJ_SetI(cam(drv, "Height"), 48, 0), 0);
        }
        ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedFrameRate"), rate, 0), 0);
    }
    static HOBJ stats(HDRV drv) {
        HOBJ h = -1;
        EXPECT_EQ(DMR_FindList(drv, nullptr, dmltStatistics, 0, &h), 0);
        return h;
    }
    static int statI(HDRV drv, const char* name) {
        int v = -1;
        EXPECT_EQ(OBJ_GetI(find(stats(drv), name), &v, 0), 0) << name;
        return v;
    }
    static double statF(HDRV drv, const char* name) {
        double v = -1;
        EXPECT_EQ(OBJ_GetF(find(stats(drv), name), &v, 0), 0) << name;
        return v;
    }
    static Finished wait(HDRV drv, int timeoutMs = 2000) {
        Finished f;
        if (DMR_ImageRequestWaitFor(drv, timeoutMs, 0, &f.nr) != 0) {
            f.nr = -1;
            return f;
        }
        EXPECT_EQ(DMR_FindList(drv, ("Entry " + std::to_string(f.nr)).c_str(), dmltRequest, 0, &f.entry), 0);
        EXPECT_EQ(OBJ_GetI(find(f.entry, "Result"), &f.result, 0), 0);
        return f;
    }
    static int64_t i64(HOBJ entry, const char* name) {
        int64_t v = -1;
        EXPECT_EQ(OBJ_GetI64(find(entry, name), &v, 0), 0) << name;
        return v;
    }
    static double f64(HOBJ entry, const char* name) {
        double v = -1;
        EXPECT_EQ(OBJ_GetF(find(entry, name), &v, 0), 0) << name;
        return v;
    }
    /// Hands back whatever is still queued or finished; afterwards every request is free.
    static void drain(HDRV drv) {
        DMR_AcquisitionStop(drv);
        DMR_ImageRequestReset(drv, 0, 0);
        int nr = -1;
        while (DMR_ImageRequestWaitFor(drv, 100, 0, &nr) == 0) {
            DMR_ImageRequestUnlock(drv, nr);
        }
    }
};

TEST_F(Acquisition, ModesDeliverTheirNumberOfFramesPerStart) {
    HDRV drv = open("VX100001");
    small(drv);
    struct Case {
        const char* mode;
        int frameCount;
        int expected; // frames per start; -1: they keep coming
    } cases[] = {{"SingleFrame", 1, 1}, {"MultiFrame", 4, 4}, {"MultiFrame", 1, 1}, {"Continuous", 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.frameCount);
        ASSERT_EQ(OBJ_SetS(find(drv, "AcquisitionMode"), c.mode, 0), 0);
        ASSERT_EQ(OBJ_SetI64(cam(drv, "AcquisitionFrameCount"), c.frameCount, 0), 0);
        for (int start = 0; start < 2; ++start) {
            while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
            }
            ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
            int got = 0;
            for (Finished f = wait(drv, 300); f.nr >= 0 && got < 12; f = wait(drv, 300)) {
                EXPECT_EQ(f.result, rrOK);
                ++got;
                DMR_ImageRequestUnlock(drv, f.nr);
                DMR_ImageRequestSingle(drv, 0, nullptr);
            }
            if (c.expected < 0) {
                EXPECT_EQ(got, 12);
            } else {
                EXPECT_EQ(got, c.expected);
            }
            drain(drv);
        }
    }
}

TEST_F(Acquisition, RequestsTimeOutWhenNoFrameComesInTime) {
    struct Case {
        const char* serial;
        const char* why;
        double rate; // frames per second
        bool softwareTrigger;
    } cases[] = {
        {"VX100001", "trigger that never comes", 500.0, true},
        {"VX100001", "frame rate slower than the timeout", 2.0, false},
        {"VK300001", "device-specific camera, slow frame rate", 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HDRV drv = open(c.serial);
        small(drv, c.rate, std::string(c.serial) == "VK300001");
        ASSERT_EQ(OBJ_SetI(cam(drv, "ImageRequestTimeout_ms"), 60, 0), 0);
        if (c.softwareTrigger) {
            ASSERT_EQ(OBJ_SetS(cam(drv, "TriggerMode"), "On", 0), 0);
            ASSERT_EQ(OBJ_SetS(cam(drv, "TriggerSource"), "Software", 0), 0);
        }
        const int before = statI(drv, "TimedOutRequestsCount");
        const auto t0 = Clock::now();
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        const int start = DMR_AcquisitionStart(drv);
        ASSERT_TRUE(start == 0 || start == DMR_ACQUISITION_START_NOT_NEEDED);
        // A 2 frames/s camera makes its first frame at once: the next request is the one that waits.
        Finished f = wait(drv);
        if (!c.softwareTrigger && f.result == rrOK) {
            DMR_ImageRequestUnlock(drv, f.nr);
            ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
            f = wait(drv);
        }
        const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
        ASSERT_GE(f.nr, 0);
        EXPECT_EQ(f.result, rrTimeout);
        EXPECT_EQ(text(find(f.entry, "Result")), "Timeout");
        EXPECT_LT(waited, 0.45); // well before the next frame of a 2 frames/s camera
        void* data = &data;
        ASSERT_EQ(OBJ_GetP(find(f.entry, "Image/Data"), &data, 0), 0);
        EXPECT_EQ(data, nullptr);
        ImageBuffer* b = nullptr;
        ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&b, 1), 0);
        ASSERT_EQ(DMR_GetImageRequestBuffer(drv, f.nr, b), 0);
        EXPECT_EQ(dataOf(b), nullptr);
        EXPECT_EQ(b->size, 0);
        DMR_ReleaseImageRequestBufferDesc(&b);
        EXPECT_EQ(statI(drv, "TimedOutRequestsCount"), before + 1);
        DMR_ImageRequestUnlock(drv, f.nr);
        if (c.softwareTrigger) {
            // The trigger makes the frame that the next request receives.
            ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
            int result = -1;
            ASSERT_EQ(OBJ_Execute(cam(drv, "TriggerSoftware"), nullptr, nullptr, &result), 0);
            f = wait(drv);
            ASSERT_GE(f.nr, 0);
            EXPECT_EQ(f.result, rrOK);
            DMR_ImageRequestUnlock(drv, f.nr);
        }
        drain(drv);
        DMR_CloseDevice(drv, device(c.serial));
    }
}

TEST_F(Acquisition, QueuedRequestsDoNotTimeOutBeforeTheStart) {
    HDRV drv = open("VX100001");
    small(drv);
    ASSERT_EQ(OBJ_SetI(cam(drv, "ImageRequestTimeout_ms"), 30, 0), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    int nr = -1;
    EXPECT_EQ(DMR_ImageRequestWaitFor(drv, 150, 0, &nr), DMR_WAIT_TIMEOUT);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    const Finished f = wait(drv);
    ASSERT_GE(f.nr, 0);
    EXPECT_EQ(f.result, rrOK);
    DMR_ImageRequestUnlock(drv, f.nr);
    // Stopped with a request queued: after a pause longer than the timeout, a new start delivers a frame to it.
    drain(drv);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    const Finished g = wait(drv);
    ASSERT_GE(g.nr, 0);
    EXPECT_EQ(g.result, rrOK);
    DMR_ImageRequestUnlock(drv, g.nr);
    drain(drv);
}

TEST_F(Acquisition, StatisticsTellTheTruth) {
    HDRV drv = open("VX100001");
    constexpr double kRate = 50.0;
    small(drv, kRate);
    // The delivered format differs from the sensor's: the conversion has its own time.
    ASSERT_EQ(OBJ_SetS(cam(drv, "ImageDestination/PixelFormat"), "Mono16", 0), 0);
    // Receives `frames` frames with every free request queued; counts the frame numbers that never arrived.
    int64_t missed = 0;
    auto liveFor = [&](int frames) {
        int received = 0;
        int64_t last = -1;
        while (received < frames) {
            while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
            }
            const Finished f = wait(drv);
            if (f.nr < 0) {
                ADD_FAILURE() << "no frame";
                return received;
            }
            if (f.result == rrOK) {
                const int64_t nr = i64(f.entry, "Info/FrameNr");
                missed += last >= 0 ? nr - last - 1 : 0;
                last = nr;
                ++received;
            }
            DMR_ImageRequestUnlock(drv, f.nr);
        }
        return received;
    };
    // Requests are queued before the start, so the first frame cannot be lost unseen (a gap before the first
    // received frame number would not be counted as missed).
    while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
    }
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    const int received = liveFor(40);
    const double fps = statF(drv, "FramesPerSecond");
    EXPECT_GT(fps, 0.8 * kRate);
    EXPECT_LT(fps, 1.2 * kRate);
    const double bytesPerFrame = 64 * 48 * 2;
    EXPECT_NEAR(statF(drv, "BandwidthConsumed"), fps * bytesPerFrame / 1000.0, 0.05 * fps * bytesPerFrame / 1000.0);
    EXPECT_GE(statI(drv, "FrameCount"), received);
    // A frame lost for want of a queued request is counted, and only then (frame numbers count every frame).
    EXPECT_EQ(statI(drv, "LostImagesCount"), missed);
    for (const char* t : {"CaptureTime_s", "ImageProcTime_s", "FormatConvertTime_s"}) {
        const double s = statF(drv, t);
        EXPECT_GE(s, 0.0) << t;
        EXPECT_LT(s, 0.5) << t;
    }
    EXPECT_GT(statF(drv, "CaptureTime_s"), 0.0);
    EXPECT_GT(statF(drv, "FormatConvertTime_s"), 0.0);
    // With every request queued, each one waits for the frames of those ahead of it.
    EXPECT_GT(statF(drv, "QueueTime_s"), 1.0 / kRate);
    EXPECT_EQ(statF(drv, "MissingDataAverage_pc"), 0.0);

    // Frames without a queued request are lost and counted.
    drain(drv);
    const int lostBefore = statI(drv, "LostImagesCount");
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    Finished first = wait(drv);
    ASSERT_GE(first.nr, 0);
    const int64_t firstNr = i64(first.entry, "Info/FrameNr");
    DMR_ImageRequestUnlock(drv, first.nr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // about 15 frame periods with nothing queued
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    Finished second = wait(drv);
    ASSERT_GE(second.nr, 0);
    const int lost = statI(drv, "LostImagesCount") - lostBefore;
    EXPECT_GE(lost, 8);
    EXPECT_EQ(lost, i64(second.entry, "Info/FrameNr") - firstNr - 1);
    DMR_ImageRequestUnlock(drv, second.nr);

    // After a pause the rate is measured from the restart, not over the pause.
    drain(drv);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    liveFor(3);
    EXPECT_GT(statF(drv, "FramesPerSecond"), 0.6 * kRate);

    // Incomplete frames: their missing data is averaged.
    ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedIncompleteFrames_pc"), 100.0, 0), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    Finished f = wait(drv);
    while (f.nr >= 0 && f.result == rrOK) { // frames queued before the switch
        DMR_ImageRequestUnlock(drv, f.nr);
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        f = wait(drv);
    }
    ASSERT_EQ(f.result, rrFrameIncomplete);
    EXPECT_GT(statF(drv, "MissingDataAverage_pc"), 0.0);
    EXPECT_GE(statI(drv, "FramesIncompleteCount"), 1);
    DMR_ImageRequestUnlock(drv, f.nr);
    drain(drv);
    // Aborted requests are counted.
    const int abortedBefore = statI(drv, "AbortedRequestsCount");
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    EXPECT_EQ(statI(drv, "AbortedRequestsCount"), abortedBefore + 2);
    drain(drv);

    // "ResetStatistics@i" clears every count, rate and time.
    int result = -1;
    ASSERT_EQ(OBJ_Execute(find(stats(drv), "ResetStatistics"), nullptr, nullptr, &result), 0);
    EXPECT_EQ(result, 0);
    for (const char* n : {"FrameCount", "ErrorCount", "TimedOutRequestsCount", "AbortedRequestsCount",
                          "LostImagesCount", "FramesIncompleteCount"}) {
        EXPECT_EQ(statI(drv, n), 0) << n;
    }
    for (const char* n : {"FramesPerSecond", "BandwidthConsumed", "CaptureTime_s", "ImageProcTime_s",
                          "FormatConvertTime_s", "QueueTime_s", "MissingDataAverage_pc"}) {
        EXPECT_EQ(statF(drv, n), 0.0) << n;
    }
}

TEST_F(Acquisition, EveryFinishedRequestDescribesItsOutcome) {
    HDRV drv = open("VX100001");
    small(drv);
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 5000.0, 0), 0);
    ASSERT_EQ(OBJ_SetF(cam(drv, "Gain"), 3.0, 0), 0);
    HOBJ base = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    ImageBuffer* b = nullptr;
    ASSERT_EQ(DMR_AllocImageRequestBufferDesc(&b, 1), 0);
    const auto epochNow = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Frames: numbered, stamped, with what was used and the image described.
    int64_t lastFrame = -1, lastStart = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        const Finished f = wait(drv);
        ASSERT_GE(f.nr, 0);
        ASSERT_EQ(f.result, rrOK);
        EXPECT_GT(i64(f.entry, "Info/FrameNr"), lastFrame);
        lastFrame = i64(f.entry, "Info/FrameNr");
        EXPECT_EQ(i64(f.entry, "Info/FrameID"), lastFrame);
        EXPECT_NEAR(static_cast<double>(i64(f.entry, "Info/TimeStamp_us")), static_cast<double>(epochNow()), 5e6);
        EXPECT_GT(i64(f.entry, "Info/ExposeStart_us"), lastStart);
        lastStart = i64(f.entry, "Info/ExposeStart_us");
        EXPECT_GE(i64(f.entry, "Info/TransferDelay_us"), 0);
        EXPECT_EQ(i64(f.entry, "Info/ExposeTime_us"), 5000);
        EXPECT_NEAR(f64(f.entry, "Info/Gain_dB"), 3.0, 1e-9);
        EXPECT_EQ(i64(f.entry, "Info/SettingUsed"), base);
        EXPECT_GT(f64(f.entry, "Info/ImageAverage"), 0.0);
        EXPECT_EQ(f64(f.entry, "Info/MissingData_pc"), 0.0);
        ASSERT_EQ(DMR_GetImageRequestBuffer(drv, f.nr, b), 0);
        void* data = nullptr;
        ASSERT_EQ(OBJ_GetP(find(f.entry, "Image/Data"), &data, 0), 0);
        EXPECT_EQ(data, dataOf(b));
        EXPECT_EQ(i64(f.entry, "Image/Size"), b->size);
        EXPECT_EQ(i64(f.entry, "Image/Width"), b->width);
        EXPECT_EQ(i64(f.entry, "Image/Height"), b->height);
        EXPECT_EQ(i64(f.entry, "Image/ChannelCount"), b->channelCount);
        DMR_ImageRequestUnlock(drv, f.nr);
    }
    // An incomplete frame: image data present, its missing end black and reported.
    ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedIncompleteFrames_pc"), 100.0, 0), 0);
    ASSERT_EQ(OBJ_SetF(cam(drv, "ExposureTime"), 20000.0, 0), 0); // a bright image: black stands out
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    Finished f = wait(drv);
    ASSERT_EQ(f.result, rrFrameIncomplete);
    const double missing = f64(f.entry, "Info/MissingData_pc");
    EXPECT_GT(missing, 0.0);
    ASSERT_EQ(DMR_GetImageRequestBuffer(drv, f.nr, b), 0);
    ASSERT_NE(dataOf(b), nullptr);
    const auto* px = static_cast<const unsigned char*>(dataOf(b));
    const int missingBytes = static_cast<int>(std::lround(b->size * missing / 100.0));
    int black = 0;
    for (int i = b->size - missingBytes; i < b->size; ++i) {
        black += px[i] == 0 ? 1 : 0;
    }
    EXPECT_EQ(black, missingBytes);
    EXPECT_GT(px[b->size / 2], 0);
    DMR_ImageRequestUnlock(drv, f.nr);
    ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedIncompleteFrames_pc"), 0.0, 0), 0);
    // Aborted: the image of the request's earlier frame is gone, not left behind.
    drain(drv);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    ASSERT_EQ(DMR_ImageRequestReset(drv, 0, 0), 0);
    f = wait(drv);
    ASSERT_GE(f.nr, 0);
    EXPECT_EQ(f.result, rrAborted);
    EXPECT_EQ(text(find(f.entry, "Result")), "Aborted");
    EXPECT_EQ(i64(f.entry, "Info/SettingUsed"), base);
    for (const char* n : {"Image/Size", "Image/Width", "Image/Height", "Image/ChannelCount"}) {
        EXPECT_EQ(i64(f.entry, n), 0) << n;
    }
    ASSERT_EQ(DMR_GetImageRequestBuffer(drv, f.nr, b), 0);
    EXPECT_EQ(dataOf(b), nullptr);
    DMR_ImageRequestUnlock(drv, f.nr);
    // A failure: negative result with a readable text, no image.
    ASSERT_EQ(OBJ_SetI(find(drv, "SimulatedFailureAfterFrames"), 1, 0), 0);
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    ASSERT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
    f = wait(drv);
    ASSERT_GE(f.nr, 0);
    EXPECT_LT(f.result, 0);
    EXPECT_FALSE(text(find(f.entry, "Result")).empty());
    ASSERT_EQ(DMR_GetImageRequestBuffer(drv, f.nr, b), 0);
    EXPECT_EQ(dataOf(b), nullptr);
    DMR_ImageRequestUnlock(drv, f.nr);
    DMR_ReleaseImageRequestBufferDesc(&b);
    drain(drv);
}

// ---- the virtual sensor's noise ------------------------------------------------------------------------------------

class SensorNoise : public Acquisition {
protected:
    const char* devices() const override { return "VD1"; }
    struct Controls {
        bool temporal, fixedPattern;
        int seed;
    };
    /// Opens the camera on a flat field, applies the controls and returns its first two frames.
    std::vector<std::vector<unsigned char>> twoFrames(const Controls& c) {
        HDRV drv = open("VX100001");
        small(drv);
        EXPECT_EQ(OBJ_SetS(cam(drv, "TestPattern"), "FlatField", 0), 0);
        EXPECT_EQ(OBJ_SetI(find(drv, "SimulatedTemporalNoise"), c.temporal ? 1 : 0, 0), 0);
        EXPECT_EQ(OBJ_SetI(find(drv, "SimulatedFixedPatternNoise"), c.fixedPattern ? 1 : 0, 0), 0);
        EXPECT_EQ(OBJ_SetI(find(drv, "SimulatedNoiseSeed"), c.seed, 0), 0);
        // Both requests queued before the start: they receive the first two frames of the run.
        EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        EXPECT_EQ(DMR_ImageRequestSingle(drv, 0, nullptr), 0);
        EXPECT_EQ(DMR_AcquisitionStart(drv), 0);
        std::vector<std::vector<unsigned char>> frames;
        ImageBuffer* b = nullptr;
        EXPECT_EQ(DMR_AllocImageRequestBufferDesc(&b, 1), 0);
        for (int i = 0; i < 2; ++i) {
            const Finished f = wait(drv);
            if (f.nr < 0 || DMR_GetImageRequestBuffer(drv, f.nr, b) != 0 || dataOf(b) == nullptr) {
                ADD_FAILURE() << "no frame";
                break;
            }
            const auto* p = static_cast<const unsigned char*>(dataOf(b));
            frames.emplace_back(p, p + b->size);
            DMR_ImageRequestUnlock(drv, f.nr);
        }
        DMR_ReleaseImageRequestBufferDesc(&b);
        drain(drv);
        EXPECT_EQ(DMR_CloseDevice(drv, device("VX100001")), 0);
        return frames;
    }
    static double spread(const std::vector<unsigned char>& v) {
        double sum = 0, sq = 0;
        for (unsigned char x : v) {
            sum += x;
            sq += static_cast<double>(x) * x;
        }
        const double n = static_cast<double>(v.size());
        return std::sqrt(std::max(0.0, sq / n - (sum / n) * (sum / n)));
    }
};

TEST_F(SensorNoise, SwitchableAndReproduciblePerSeed) {
    struct Case {
        Controls controls;
        bool spatialSpread; // a flat field shows pixel-to-pixel differences
        bool framesDiffer;  // two frames of one run differ
    } cases[] = {
        {{false, false, 1}, false, false},
        {{false, true, 1}, true, false},
        {{true, false, 1}, true, true},
        {{true, true, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "temporal " << c.controls.temporal << ", fixed pattern " << c.controls.fixedPattern);
        const auto frames = twoFrames(c.controls);
        ASSERT_EQ(frames.size(), 2u);
        if (c.spatialSpread) {
            EXPECT_GT(spread(frames[0]), 0.5);
        } else {
            EXPECT_LT(spread(frames[0]), 0.01);
        }
        EXPECT_EQ(frames[0] != frames[1], c.framesDiffer);
    }
    // The same seed gives the same frames after reopening; another seed other frames.
    const auto a = twoFrames({true, true, 7});
    const auto again = twoFrames({true, true, 7});
    const auto other = twoFrames({true, true, 8});
    EXPECT_EQ(a, again);
    EXPECT_NE(a, other);
}

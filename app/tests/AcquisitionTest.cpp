// Acquisition from the virtual cameras through the main window: live display, Abort, Unlock, failures, the update
// frequency and the small dialogs.
#include "AppTestSupport.h"

#include "CaptureThread.h"
#include "DevCtrl.h"
#include "ImageCanvas.h"

#include <wx/image.h>

#include <wx/menu.h>
#include <wx/statusbr.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sys/resource.h>

using namespace Ostara::acquire;

namespace {

class AcquisitionTest : public AppWindowTest {
protected:
    // False both without an open active device (no thread) and when the thread exists but is not
    // live.
    bool IsLive() const {
        CaptureThread* pThread = Thread();
        return pThread != nullptr && pThread->IsLive();
    }
    // A control of the open active device's driver.
    Property DriverControl(const std::string& name) const { return FindControl(Active()->hDrv(), name); }
    // Looks the feature up below "Setting/Base/Camera/GenICam" of the active device's driver;
    // needs an open active device, since Active() is dereferenced.
    Property CameraFeature(const std::string& name) const {
        return Property(ComponentLocator(Active()->hDrv(), "Setting/Base/Camera/GenICam").findComponent(name));
    }
};

// A checksum over the pixels a display holds; 0 without pixels.
uint64_t Fingerprint(const RequestData& data) {
    if (!data.image.hasData()) {
        return 0;
    }
    // Samples every 97th byte of the raw image and mixes each into the hash by xor then multiply,
    // so any change among the sampled bytes changes the result.
    const auto* p = static_cast<const uint8_t*>(data.image->data);
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < data.image->size; i += 97) {
        h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

// A checksum over the picture a display shows; 0 without a picture.
uint64_t Fingerprint(ImageCanvas* canvas) {
    if (!canvas->HasValidBitmap()) {
        return 0;
    }
    // Converts the canvas bitmap to an RGB image; size counts three bytes per pixel.
    const wxImage image = canvas->GetBitmap().ConvertToImage();
    const unsigned char* p = image.GetData();
    const size_t size = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; i += 97) {
        h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

// Compares every 31st byte, starting at the second, with the first byte; true means every sampled
// byte equals it.
bool IsUniform(ImageCanvas* canvas) {
    const wxImage image = canvas->GetBitmap().ConvertToImage();
    const unsigned char* p = image.GetData();
    const size_t size = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    for (size_t i = 1; i < size; i += 31) {
        if (p[i] != p[0]) {
            return false;
        }
    }
    return true;
}

bool IsUniform(const RequestData& data) {
    const auto* p = static_cast<const uint8_t*>(data.image->data);
    for (int i = 1; i < data.image->size; i += 31) {
        if (p[i] != p[0]) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(AcquisitionTest, LiveFromTheCommandLineShowsChangingImages) {
    // The device argument opens VX200001 and live=1 starts live mode while the window is built, so
    // no command is needed.
    TellurixFrame* f = CreateFrame({L"device=VX200001", L"live=1"});
    ASSERT_TRUE(IsLive());
    EXPECT_TRUE(f->IsChecked(miCapture_Acquire));
    ImageCanvas* canvas = f->GetImageCanvases().at(0);
    ASSERT_TRUE(WaitFor([canvas] { return canvas->HasValidBitmap(); }));
    EXPECT_FALSE(IsUniform(f->GetDisplayRequestData(0)));
    // What the display shows is a picture, not a flat area, and it moves.
    const uint64_t first = Fingerprint(canvas);
    EXPECT_FALSE(IsUniform(canvas));
    // Two seconds of event processing let the display take several new images before the second
    // fingerprint.
    Settle(2000);
    EXPECT_NE(Fingerprint(canvas), first);
    // More than three conversions and displayed images within the wait show that the display keeps
    // updating rather than showing one frame.
    EXPECT_GT(canvas->GetConversionCount(), 3u);
    EXPECT_GT(f->GetDisplayedImageCount(), 3u);
    // While live the acquisition mode and Unlock are locked, Abort is not.
    EXPECT_FALSE(f->GetAcquisitionModeComboBox()->IsEnabled());
    EXPECT_FALSE(f->GetMenuItem(miCapture_Unlock)->IsEnabled());
    EXPECT_TRUE(f->GetMenuItem(miCapture_Abort)->IsEnabled());
    // The status bar shows the statistics and the image.
    f->UpdateStatusBar();
    wxStatusBar* bar = f->GetMainStatusBar();
    // Six status fields; only fields 0, 2 and 4 carry text checked here.
    ASSERT_EQ(bar->GetFieldsCount(), 6);
    EXPECT_TRUE(bar->GetStatusText(0).StartsWith("FPS: "));
    EXPECT_TRUE(bar->GetStatusText(2).StartsWith("Frames: "));
    EXPECT_TRUE(bar->GetStatusText(4).StartsWith("Image: 1936x1216, ")) << bar->GetStatusText(4);

    // Acquire again stops live mode; the display keeps its image.
    Command(miCapture_Acquire);
    EXPECT_FALSE(IsLive());
    EXPECT_FALSE(f->IsChecked(miCapture_Acquire));
    EXPECT_TRUE(f->GetDisplayRequestData(0).image.hasData());
}

// The colour camera shows colour: its images arrive Bayer-converted in the format the display shows without a
// conversion, and the picture is not grey.
TEST_F(AcquisitionTest, ColourCameraShowsColourImages) {
    TellurixFrame* f = CreateFrame({L"device=VX200001", L"live=1"});
    ASSERT_TRUE(IsLive());
    ImageCanvas* canvas = f->GetImageCanvases().at(0);
    ASSERT_TRUE(WaitFor([canvas] { return canvas->HasValidBitmap(); }));
    const RequestData& data = f->GetDisplayRequestData(0);
    EXPECT_EQ(data.image->pixelFormat, ibpfRGBx888Packed);
    EXPECT_EQ(data.pixelFormat, "RGBx888Packed");
    // A parity of -1 goes with the already converted RGBx888Packed format checked just above.
    EXPECT_EQ(data.bayerParity, -1);
    const wxImage image = canvas->GetBitmap().ConvertToImage();
    const unsigned char* p = image.GetData();
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    size_t coloured = 0;
    // Samples every 13th pixel; a pixel counts as coloured when red and green or green and blue
    // differ by more than 16.
    for (size_t i = 0; i < pixels; i += 13) {
        const int r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
        coloured += (std::abs(r - g) > 16 || std::abs(g - b) > 16) ? 1 : 0;
    }
    // For 1936 x 1216 = 2354176 pixels the threshold is 2354176 / 13 / 20 = 9054, 5 % of the
    // roughly 181091 samples.
    EXPECT_GT(coloured, pixels / 13 / 20) << "fewer than 5 % of the sampled pixels are coloured";
    // The status bar names no conversion for this format.
    f->UpdateStatusBar();
    EXPECT_EQ(f->GetMainStatusBar()->GetStatusText(4), "Image: 1936x1216, RGBx888Packed");
}

TEST_F(AcquisitionTest, AbortKeepsLiveModeAndUnlockKeepsTheImagesAsCopies) {
    // With dcx=2 the window has more than one display; only display 0 is checked.
    TellurixFrame* f = CreateFrame({L"device=VX200001", L"dcx=2", L"live=1"});
    ASSERT_TRUE(IsLive());
    ASSERT_TRUE(WaitFor([f] { return f->GetDisplayedImageCount() > 3; }));
    Command(miCapture_Abort);
    EXPECT_TRUE(IsLive());
    const unsigned long afterAbort = f->GetDisplayedImageCount();
    // Images keep arriving after Abort: more than three further images must be shown.
    ASSERT_TRUE(WaitFor([f, afterAbort] { return f->GetDisplayedImageCount() > afterAbort + 3; }));

    Command(miCapture_Acquire);
    ASSERT_FALSE(IsLive());
    Settle();
    // After stopping, display 0 still shows an image held by the capture thread: a valid request
    // number, a buffer that is not stand-alone and locked requests.
    const RequestData& shown = f->GetDisplayRequestData(0);
    ASSERT_TRUE(shown.image.hasData());
    ASSERT_NE(shown.requestNr, -1);
    EXPECT_FALSE(shown.image.isStandAlone());
    const uint64_t before = Fingerprint(shown);
    ImageCanvas* canvas = f->GetImageCanvases().at(0);
    const uint64_t picture = Fingerprint(canvas);
    ASSERT_NE(picture, 0u);
    EXPECT_GT(Thread()->GetLockedRequestCount(), 0u);

    ASSERT_TRUE(f->GetMenuItem(miCapture_Unlock)->IsEnabled());
    Command(miCapture_Unlock);
    const RequestData& kept = f->GetDisplayRequestData(0);
    // A request number of -1 together with a stand-alone buffer marks the kept image as a copy;
    // its sampled bytes match the image before Unlock.
    EXPECT_EQ(kept.requestNr, -1);
    ASSERT_TRUE(kept.image.hasData());
    EXPECT_TRUE(kept.image.isStandAlone());
    EXPECT_EQ(Fingerprint(kept), before);
    // The display shows the copy: same picture, and its image is the copy's buffer.
    EXPECT_EQ(canvas->GetImage(), kept.image.getBuffer());
    EXPECT_EQ(Fingerprint(canvas), picture);
    // The application holds no request any more.
    EXPECT_EQ(Thread()->GetLockedRequestCount(), 0u);

    // Live again: the copies stay until new images replace them; closing the device empties the displays.
    Command(miCapture_Acquire);
    ASSERT_TRUE(IsLive());
    // Waits until a new request has replaced the copy on display 0 before the device is closed.
    ASSERT_TRUE(WaitFor([f] { return f->GetDisplayRequestData(0).requestNr != -1; }));
    Command(miAction_UseDevice);
    EXPECT_FALSE(Active()->isOpen());
    EXPECT_FALSE(f->GetDisplayRequestData(0).image.hasData());
    EXPECT_EQ(f->GetDisplayRequestData(0).requestNr, -1);
    EXPECT_FALSE(canvas->HasValidBitmap());
}

TEST_F(AcquisitionTest, FailingCameraEndsLiveModeWithTheLogLines) {
    TellurixFrame* f = CreateFrame({L"device=VX200001"});
    ASSERT_TRUE(Active()->isOpen());
    // The virtual camera fails after five frames, which must end live mode with exactly one
    // Information box whose message starts like the log line.
    DriverControl("SimulatedFailureAfterFrames").writeS("5");
    Command(miCapture_Acquire);
    ASSERT_TRUE(WaitFor([this] { return record_->CountBoxes("Information") == 1; }));
    EXPECT_TRUE(Log().Contains("The live mode has been aborted because of the following error: '"));
    EXPECT_TRUE(
        record_->boxes.back().message.StartsWith("The live mode has been aborted because of the following error: '"));
    EXPECT_FALSE(IsLive());
    EXPECT_FALSE(f->IsChecked(miCapture_Acquire));
    DriverControl("SimulatedFailureAfterFrames").writeS("0");
}

TEST_F(AcquisitionTest, UpdateFrequencyBoundsTheDisplayUpdates) {
    TellurixFrame* f = CreateFrame({L"device=VX200001"});
    // Small images at 60 frames per second: the camera delivers far more than the slow display rate shows.
    CameraFeature("Width").writeS("320");
    CameraFeature("Height").writeS("240");
    CameraFeature("AcquisitionFrameRate").writeS("60");
    CameraFeature("tzAcquisitionFrameRateEnable").writeS("On");
    // Cancel keeps the frequency and says so.
    Command(miSettings_SetUpdateFrequency);
    // numberCancelled is still true from the record's start, so the dialog is cancelled and the
    // default of 50 stays.
    EXPECT_EQ(f->GetDisplayUpdateFrequency(), 50);
    EXPECT_TRUE(Log().EndsWith("Operation canceled by the user.\n"));
    struct Case {
        long entered;
        int frequency;
        int interval;
    };
    // Each entry is within the dialog's range, so it is taken as entered; the expected timer
    // intervals are 1000 ms divided by the frequency, truncated: 1000 / 7 = 142.
    for (const Case& c : {Case{7, 7, 142}, Case{100, 100, 10}, Case{5, 5, 200}}) {
        // Reset before each case because the record starts with the number dialog cancelled.
        record_->numberCancelled = false;
        record_->number = c.entered;
        Command(miSettings_SetUpdateFrequency);
        EXPECT_EQ(f->GetDisplayUpdateFrequency(), c.frequency);
        EXPECT_EQ(f->GetDisplayUpdateTimerInterval(), c.interval);
        EXPECT_TRUE(f->IsDisplayUpdateTimerRunning());
    }
    EXPECT_EQ(record_->numberCaptions.back(), "Set update frequency");

    // At 5 updates per second two seconds show about ten images.
    Command(miCapture_Acquire);
    ASSERT_TRUE(IsLive());
    ASSERT_TRUE(WaitFor([f] { return f->GetDisplayedImageCount() > 0; }));
    ImageCanvas* canvas = f->GetImageCanvases().at(0);
    const unsigned long start = f->GetDisplayedImageCount();
    const unsigned long conversionsStart = canvas->GetConversionCount();
    Settle(2000);
    const unsigned long slow = f->GetDisplayedImageCount() - start;
    const unsigned long conversions = canvas->GetConversionCount() - conversionsStart;
    // At 5 updates per second, 2000 ms give about 10 displayed images; 5 to 12 allows for timer
    // jitter, and conversions never exceed displayed images.
    EXPECT_GE(slow, 5u);
    EXPECT_LE(slow, 12u);
    EXPECT_LE(conversions, slow);
    EXPECT_GE(conversions, 3u);

    // numberCancelled is still false from the loop, so 50 is accepted without setting it again.
    record_->number = 50;
    Command(miSettings_SetUpdateFrequency);
    const unsigned long start50 = f->GetDisplayedImageCount();
    const unsigned long conversions50 = canvas->GetConversionCount();
    Settle(2000);
    // Ten times the update rate must at least double the images shown in the same two seconds, and
    // conversions must rise too.
    EXPECT_GT(f->GetDisplayedImageCount() - start50, 2 * slow);
    EXPECT_GT(canvas->GetConversionCount() - conversions50, conversions);
}

TEST_F(AcquisitionTest, SingleFrameDisablesAcquireUntilItsRequestFinished) {
    TellurixFrame* f = CreateFrame({L"device=VX200001"});
    wxComboBox* modes = f->GetAcquisitionModeComboBox();
    // The combo box holds three modes with MultiFrame at index 1; SingleFrame is chosen by its
    // text.
    ASSERT_EQ(modes->GetCount(), 3u);
    EXPECT_EQ(modes->GetString(1), "MultiFrame");
    modes->SetValue("SingleFrame");
    Command(miCapture_Acquire);
    EXPECT_TRUE(f->IsSingleFrameOutstanding());
    EXPECT_FALSE(f->GetMenuItem(miCapture_Acquire)->IsEnabled());
    // Acquire stays disabled while the single-frame request is outstanding and is enabled again
    // once it has finished.
    ASSERT_TRUE(WaitFor([f] { return !f->IsSingleFrameOutstanding(); }));
    EXPECT_TRUE(f->GetMenuItem(miCapture_Acquire)->IsEnabled());
    ASSERT_TRUE(WaitFor([f] { return f->GetDisplayRequestData(0).image.hasData(); }));
    EXPECT_FALSE(IsLive());
    EXPECT_EQ(CameraFeature("AcquisitionMode").readS(), "SingleFrame");
}

TEST_F(AcquisitionTest, QueueDepthAndSequenceSizeDialogs) {
    TellurixFrame* f = CreateFrame({L"device=VX200001"});
    ASSERT_TRUE(f->GetMenuItem(miCapture_SetupCaptureQueueDepth)->IsEnabled());
    record_->numberCancelled = false;
    // numberCancelled is false for the first two dialogs; the clamp in GetNumber leaves 4 and 6
    // unchanged.
    record_->number = 4;
    Command(miCapture_SetupCaptureQueueDepth);
    EXPECT_EQ(Thread()->GetCaptureQueueDepth(), 4);
    record_->number = 6;
    Command(miCapture_Recording_SetupSequenceSize);
    EXPECT_EQ(Thread()->GetRecordSequenceSize(), 6u);
    // The third dialog is cancelled, so the depth of 4 set by the first stays and the log says so.
    record_->numberCancelled = true;
    Command(miCapture_SetupCaptureQueueDepth);
    EXPECT_EQ(Thread()->GetCaptureQueueDepth(), 4);
    EXPECT_TRUE(Log().EndsWith("Operation canceled by the user.\n"));
    const std::vector<wxString> expected = {"Setup capture queue depth", "Setup record sequence length",
                                            "Setup capture queue depth"};
    EXPECT_EQ(record_->numberCaptions, expected);
}

// A measurement, not a check of speed: run with --gtest_also_run_disabled_tests. The colour camera at its highest
// frame rate with four displays at the default update frequency; prints the share of received frames that reached a
// display and the window thread's processor time.
TEST_F(AcquisitionTest, DISABLED_MeasureDisplayShareAtHighestFrameRate) {
    TellurixFrame* f = CreateFrame({L"device=VX200001", L"dcx=2", L"dcy=2"});
    // With dcx=2 and dcy=2 the window has four canvases, as the assertion checks.
    ASSERT_EQ(f->GetImageCanvases().size(), 4u);
    // The fastest clock, a 10 µs exposure and no frame-rate limit give the camera's highest frame
    // rate.
    CameraFeature("tzDeviceClockFrequency").writeS("tzClock66MHz");
    CameraFeature("ExposureTime").writeS("10");
    CameraFeature("tzAcquisitionFrameRateEnable").writeS("Off");
    Command(miCapture_Acquire);
    ASSERT_TRUE(IsLive());
    // The first two seconds let the stream start before the counters are read.
    Settle(2000);
    Statistics statistics(Active());
    const int framesStart = statistics.frameCount.read();
    const unsigned long shownStart = f->GetDisplayedImageCount();
    struct rusage before {};
    // RUSAGE_THREAD measures the calling thread, which runs the window events through wxYield
    // during Settle.
    getrusage(RUSAGE_THREAD, &before);
    const wxLongLong t0 = wxGetLocalTimeMillis();
    Settle(10000);
    struct rusage after {};
    getrusage(RUSAGE_THREAD, &after);
    const double wall = (wxGetLocalTimeMillis() - t0).ToDouble() / 1000.0;
    const int received = statistics.frameCount.read() - framesStart;
    const unsigned long shown = f->GetDisplayedImageCount() - shownStart;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // Processor time is user plus system time between the two readings; dividing by the wall time
    // gives the share printed below.
    const double cpu =
        seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    std::printf("camera frame rate %s fps, received %d frames in %.1f s (%.1f fps), %lu reached a display (%.1f %%), "
                "window thread CPU %.1f %%\n",
                CameraFeature("tzResultingFrameRate").readS().c_str(), received, wall, received / wall, shown,
                received > 0 ? 100.0 * shown / received : 0.0, 100.0 * cpu / wall);
    EXPECT_GT(shown, 0u);
    // A display can show each received frame at most once, so shown cannot exceed received.
    EXPECT_LE(shown, static_cast<unsigned long>(received));
}

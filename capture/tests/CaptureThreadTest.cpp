// The capture thread against the virtual cameras, with a headless window stand-in (EventSink). Every test ends by
// checking through the library that the driver has every request free again.
#include <gtest/gtest.h>

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <ostara/acquire/Exceptions.h>

#include "CaptureTestSupport.h"

using namespace Ostara::acquire;
using namespace std::chrono_literals;

namespace {

DeviceManager* g_manager = nullptr;

/// Answers the thread's questions with a fixed answer and remembers what it was asked.
class ScriptedUserInterface : public CaptureThreadUserInterface {
public:
    explicit ScriptedUserInterface(bool answer) : answer_(answer) {}
    bool AskYesNo(const wxString& message, const wxString& caption) override {
        questions.push_back(caption + ": " + message);
        return answer_;
    }
    void ShowError(const wxString& message, const wxString& caption) override {
        errors.push_back(caption + ": " + message);
    }
    std::vector<wxString> questions;
    std::vector<wxString> errors;

private:
    bool answer_;
};

class CaptureThreadTest : public ::testing::Test {
protected:
    void Open(const std::string& serial, unsigned int displays = 1, double framesPerSecond = 250.0,
              int requestCount = 0) {
        camera_ = std::make_unique<VirtualCamera>(*g_manager, serial, requestCount);
        camera_->MakeFast(framesPerSecond);
        thread_ =
            std::make_unique<CaptureThread>(camera_->fi(), camera_->device(), sink_.get(), MAIN_WINDOW_ID, displays);
        thread_->SetActive();
        ASSERT_EQ(thread_->Start(), wxTHREAD_NO_ERROR);
    }

    /// GetImageData as the window calls it; remembers the request so that the test hands it back at the end.
    int Fetch(RequestData& data) {
        const int result = thread_->GetImageData(data);
        if (data.requestNr != -1) {
            shown_.push_back(data.requestNr);
        }
        return result;
    }

    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return sink_->PumpUntil(condition, timeout);
    }

    bool WaitForEvent(wxEventType type, size_t count = 1) {
        return WaitFor([&] { return sink_->Count(type) >= count; });
    }

    /// Waits until nothing is queued in the driver any more and every finished request is one the thread holds.
    bool WaitUntilQuiet() {
        return WaitFor([&] {
            const int locked = camera_->LockedRequests();
            return camera_->BusyRequests() == locked && locked == static_cast<int>(thread_->GetLockedRequestCount());
        });
    }

    void TearDown() override {
        if (thread_) {
            FinishAndExpectEveryRequestFree();
        }
    }

    /// Stops live mode, hands back everything the "window" and the thread hold and checks the driver's request
    /// states: no request may stay locked (leak) and none may be lost.
    void FinishAndExpectEveryRequestFree() {
        thread_->SetLiveMode(false, false);
        thread_->SetRecordMode(false);
        for (int nr : shown_) {
            thread_->UnlockRequest(nr, true);
        }
        shown_.clear();
        const bool drained = WaitFor([&] {
            thread_->FreeSequence(-1);
            thread_->UnlockPendingRequests();
            return camera_->BusyRequests() == 0;
        });
        EXPECT_TRUE(drained) << camera_->BusyRequests() << " requests still busy, " << camera_->LockedRequests()
                             << " of them locked";
        EXPECT_EQ(thread_->GetLockedRequestCount(), 0u);
        thread_.reset();
        EXPECT_EQ(camera_->BusyRequests(), 0);
        sink_->Pump();
        if (!errorsExpected_) {
            for (const EventSink::Record& record : sink_->Records()) {
                EXPECT_NE(record.type, captureErrorEvent) << record.text;
            }
        }
        camera_.reset();
    }

    std::unique_ptr<EventSink> sink_ = std::make_unique<EventSink>();
    std::unique_ptr<VirtualCamera> camera_;
    std::unique_ptr<CaptureThread> thread_;
    std::vector<int> shown_;
    bool errorsExpected_ = false; // the test provokes library errors on purpose and checks their reports itself
};

// With one display and a window that never fetches, every displayable request replaces the held one, which goes
// straight back to the driver; the window hears of the run of skips once.
TEST_F(CaptureThreadTest, OneDisplayNeverFetchingReturnsEachReplacedRequest) {
    Open("VK300001");
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    ASSERT_TRUE(WaitFor([&] { return sink_->InfoCount(rrOK) >= 30; }));
    thread_->SetLiveMode(false, false);
    ASSERT_TRUE(WaitUntilQuiet());
    sink_->Pump();
    const size_t shown = sink_->InfoCount(rrOK);

    EXPECT_EQ(sink_->Count(imageReadyEvent), 1u);
    EXPECT_EQ(sink_->Count(imageSkippedEvent), 1u);
    EXPECT_EQ(sink_->Last(imageReadyEvent)->clientData, camera_->device());
    EXPECT_EQ(sink_->Last(imageSkippedEvent)->intValue, sink_->Infos().front().settingUsed);
    EXPECT_EQ(thread_->GetSkippedImageCount(), shown - 1);
    EXPECT_EQ(thread_->GetSkippedImageCount(), 0u);
    EXPECT_EQ(thread_->GetLockedRequestCount(), 1u);
    EXPECT_EQ(camera_->LockedRequests(), 1);

    // After the count was read, the next run of skips is announced again.
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    EXPECT_TRUE(WaitForEvent(imageSkippedEvent, 2));
}

// The window fetches each announced request and hands back the one it showed before, as the display update does.
// Every displayable request is then either fetched, skipped or still held.
TEST_F(CaptureThreadTest, FetchingWindowSeesNewerRequestsAndEveryOneIsAccountedFor) {
    Open("VK300001", 1, 100.0);
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    int previous = -1;
    size_t fetched = 0;
    int64_t lastFrame = -1;
    while (fetched < 15) {
        ASSERT_TRUE(WaitForEvent(imageReadyEvent, fetched + 1));
        RequestData data;
        ASSERT_EQ(Fetch(data), rrOK);
        EXPECT_GT(data.info.frameNr, lastFrame);
        lastFrame = data.info.frameNr;
        EXPECT_TRUE(data.image.hasData());
        EXPECT_EQ(data.image.getBuffer()->width, 64);
        if (previous != -1) {
            thread_->UnlockRequest(previous, false);
            shown_.erase(std::find(shown_.begin(), shown_.end(), previous));
        }
        previous = data.requestNr;
        ++fetched;
    }
    thread_->SetLiveMode(false, false);
    ASSERT_TRUE(WaitUntilQuiet());
    sink_->Pump();
    const size_t held = thread_->GetLockedRequestCount() - 1; // one is still shown
    EXPECT_LE(held, 1u);
    EXPECT_EQ(sink_->InfoCount(rrOK), fetched + thread_->GetSkippedImageCount() + held);
    EXPECT_EQ(sink_->Count(imageReadyEvent), fetched + held);
}

// Incomplete frames (result 4) are displayed only in capture mode; otherwise they go back at once and count neither
// as shown nor as skipped.
TEST_F(CaptureThreadTest, IncompleteFramesAreDisplayedOnlyInCaptureMode) {
    for (const bool captureMode : {false, true}) {
        SCOPED_TRACE(captureMode ? "capture mode on" : "capture mode off");
        Open("VK300001");
        camera_->Write("SimulatedIncompleteFrames_pc", "100");
        thread_->SetCaptureMode(captureMode);
        ASSERT_TRUE(thread_->SetLiveMode(true, false));
        ASSERT_TRUE(WaitFor([&] { return sink_->InfoCount(rrFrameIncomplete) >= 10; }));
        const double percentage = thread_->GetPercentageOfImagesSentToDisplay();
        thread_->SetLiveMode(false, false);
        sink_->Pump();
        EXPECT_EQ(sink_->InfoCount(rrOK), 0u);
        if (captureMode) {
            EXPECT_EQ(sink_->Count(imageReadyEvent), 1u);
            EXPECT_EQ(sink_->Count(imageSkippedEvent), 1u);
            EXPECT_GT(thread_->GetSkippedImageCount(), 0u);
        } else {
            EXPECT_EQ(sink_->Count(imageReadyEvent), 0u);
            EXPECT_EQ(sink_->Count(imageSkippedEvent), 0u);
            EXPECT_EQ(thread_->GetSkippedImageCount(), 0u);
            // Received but never announced: the momentary share is 0, smoothed from 100.
            EXPECT_DOUBLE_EQ(percentage, 90.0);
        }
        FinishAndExpectEveryRequestFree();
        sink_ = std::make_unique<EventSink>();
    }
}

// Automatic usage with two capture settings and 8 requests: never more than 4 outstanding per setting, and both
// settings take turns.
TEST_F(CaptureThreadTest, AutomaticUsageSpreadsRequestsOverTheSettings) {
    Open("VK300001", 1, 100.0, 8);
    ComponentList created;
    const int createResult = camera_->fi()->createSetting("Second", "Base", &created);
    ASSERT_TRUE(createResult == 0 || createResult == PH_LIST_ENTRY_OCCUPIED) << createResult;
    thread_->UpdateSettingTable();
    const auto table = thread_->GetSettingTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, "Base");
    thread_->SetCaptureSettingUsageMode(csumAutomatic);
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    unsigned int mostOutstanding = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& entry : thread_->GetSettingTable()) {
            mostOutstanding = std::max(mostOutstanding, entry.outstanding);
        }
        return sink_->Infos().size() >= 40;
    }));
    EXPECT_LE(mostOutstanding, 4u);
    EXPECT_EQ(mostOutstanding, 4u); // the window never fetches: the queue stays as full as the limit allows
    std::set<int> used;
    for (const RequestInfoData& info : sink_->Infos()) {
        used.insert(info.settingUsed);
    }
    EXPECT_EQ(used, (std::set<int>{table[0].value, table[1].value}));
}

// A recording queues only as many requests as it takes, ends live mode after the last one and tells the window; a
// record sequence size of 0 takes as many requests as the driver has.
TEST_F(CaptureThreadTest, RecordingStopsLiveAndReportsCompletion) {
    struct Case {
        unsigned long sequenceSize;
        int driverRequests;
        unsigned long recorded;
    };
    for (const Case& c : {Case{10, 16, 10}, Case{0, 12, 12}}) {
        SCOPED_TRACE("sequence size " + std::to_string(c.sequenceSize));
        Open("VK300001", 1, 250.0, c.driverRequests);
        thread_->SetRecordSequenceSize(c.sequenceSize);
        thread_->SetRecordMode(true);
        ASSERT_TRUE(thread_->SetLiveMode(true, false));
        ASSERT_TRUE(WaitForEvent(sequenceReadyEvent));
        EXPECT_EQ(sink_->Last(sequenceReadyEvent)->intValue, 0);
        EXPECT_FALSE(thread_->IsLive());
        EXPECT_EQ(thread_->GetRecordedSequenceSize(), c.recorded);
        WaitFor([] { return false; }, 100ms); // anything queued beyond the recording would finish by now
        EXPECT_EQ(sink_->Infos().size(), c.recorded);
        EXPECT_EQ(camera_->LockedRequests(), static_cast<int>(c.recorded));
        FinishAndExpectEveryRequestFree();
        sink_ = std::make_unique<EventSink>();
    }
}

// Continuous recording with 10 requests and no queue depth keeps the newest 5.
TEST_F(CaptureThreadTest, ContinuousRecordingKeepsHalfTheRequests) {
    Open("VK300001", 1, 250.0, 10);
    thread_->SetContinuousRecording(true);
    thread_->SetRecordMode(true);
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    unsigned long largest = 0;
    ASSERT_TRUE(WaitFor([&] {
        largest = std::max(largest, thread_->GetRecordedSequenceSize());
        return sink_->InfoCount(rrOK) >= 40;
    }));
    EXPECT_EQ(largest, 5u);
    EXPECT_TRUE(thread_->IsLive());
    EXPECT_EQ(sink_->Count(sequenceReadyEvent), 0u);
}

// A multi-frame sequence of 3 ends live mode after 3 finished requests, whatever their result.
TEST_F(CaptureThreadTest, MultiFrameSequenceEndsLiveAfterThreeRequests) {
    for (const int incompletePercent : {0, 100}) {
        SCOPED_TRACE("incomplete frames " + std::to_string(incompletePercent) + "%");
        Open("VK300001");
        camera_->Write("SimulatedIncompleteFrames_pc", std::to_string(incompletePercent));
        thread_->SetMultiFrameSequenceSize(3);
        ASSERT_TRUE(thread_->SetLiveMode(true, false));
        ASSERT_TRUE(WaitForEvent(sequenceReadyEvent));
        EXPECT_EQ(sink_->Last(sequenceReadyEvent)->intValue, 1);
        EXPECT_FALSE(thread_->IsLive());
        WaitFor([] { return false; }, 100ms);
        EXPECT_EQ(sink_->Infos().size(), 3u);
        EXPECT_EQ(sink_->InfoCount(incompletePercent == 0 ? rrOK : rrFrameIncomplete), 3u);
        EXPECT_EQ(sink_->Count(imageReadyEvent), incompletePercent == 0 ? 1u : 0u);
        camera_->Write("SimulatedIncompleteFrames_pc", "0");
        FinishAndExpectEveryRequestFree();
        sink_ = std::make_unique<EventSink>();
    }
}

// A failing request ends live mode with the failure's text; a recording in progress ends with it.
TEST_F(CaptureThreadTest, FailingRequestEndsLiveModeWithTheErrorText) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        Open("VK300001");
        camera_->Write("SimulatedFailureAfterFrames", "4");
        if (recording) {
            thread_->SetRecordSequenceSize(50);
            thread_->SetRecordMode(true);
        }
        ASSERT_TRUE(thread_->SetLiveMode(true, false));
        ASSERT_TRUE(WaitForEvent(liveModeAborted));
        EXPECT_FALSE(thread_->IsLive());
        EXPECT_EQ(sink_->Last(liveModeAborted)->text, "Error");
        if (recording) {
            ASSERT_TRUE(WaitForEvent(sequenceReadyEvent));
            EXPECT_EQ(sink_->Last(sequenceReadyEvent)->intValue, 0);
            EXPECT_EQ(thread_->GetRecordedSequenceSize(), 3u);
        } else {
            EXPECT_EQ(sink_->Count(sequenceReadyEvent), 0u);
        }
        camera_->Write("SimulatedFailureAfterFrames", "0");
        FinishAndExpectEveryRequestFree();
        sink_ = std::make_unique<EventSink>();
    }
}

// With "process latest only" the driver delivers some frames without the host processing; such a request counts as
// skipped and is never shown. A recording switches the driver to processing every image when live mode starts.
TEST_F(CaptureThreadTest, RequestsWithSkippedProcessingAreNeverShown) {
    // The driver offers the image processing mode only when the device was opened with this switch on.
    const auto userControlledProcessing = [](const std::string& value) {
        const Device* pDev = g_manager->getDeviceBySerial("VK300001");
        Property(ComponentLocator(pDev->hDev()).findComponent("UserControlledImageProcessingEnable")).writeS(value);
    };
    userControlledProcessing("1");
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "live");
        Open("VK300001", 1, 100.0, 16);
        ASSERT_TRUE(SystemSettings(camera_->device()).imageProcessingMode.isValid());
        camera_->WriteSetting("ImageDestination/PixelFormat", "RGBx888Packed");
        camera_->Write("SimulatedProcessingSkipEvery", "2");
        thread_->SetImageProcessingMode(ipmProcessLatestOnly);
        if (recording) {
            thread_->SetRecordSequenceSize(10);
            thread_->SetRecordMode(true);
        }
        ASSERT_TRUE(thread_->SetLiveMode(true, false));
        std::vector<wxString> formats;
        if (recording) {
            ASSERT_TRUE(WaitForEvent(sequenceReadyEvent));
            EXPECT_EQ(thread_->GetSkippedImageCount(), 9u); // 10 recorded and displayable, 1 of them still held
            for (unsigned long pos = 0; pos < thread_->GetRecordedSequenceSize(); ++pos) {
                thread_->DisplaySequenceRequest(pos);
                RequestData data;
                ASSERT_EQ(Fetch(data), rrOK);
                formats.push_back(data.pixelFormat);
            }
            EXPECT_EQ(formats.size(), 10u);
        } else {
            // The window fetches every announced request and hands back the one before.
            int previous = -1;
            while (formats.size() < 12) {
                ASSERT_TRUE(WaitForEvent(imageReadyEvent, formats.size() + 1));
                RequestData data;
                ASSERT_EQ(Fetch(data), rrOK);
                formats.push_back(data.pixelFormat);
                if (previous != -1) {
                    thread_->UnlockRequest(previous, false);
                    shown_.erase(std::find(shown_.begin(), shown_.end(), previous));
                }
                previous = data.requestNr;
            }
            thread_->SetLiveMode(false, false);
            sink_->Pump();
            // Every second frame came unprocessed; each counts as skipped whether or not the window kept up.
            EXPECT_GE(thread_->GetSkippedImageCount(), sink_->InfoCount(rrOK) / 2 - 1);
            EXPECT_GE(sink_->Count(imageSkippedEvent), 1u);
        }
        for (const wxString& format : formats) {
            EXPECT_EQ(format, "RGBx888Packed");
        }
        camera_->Write("SimulatedProcessingSkipEvery", "0");
        FinishAndExpectEveryRequestFree();
        sink_ = std::make_unique<EventSink>();
    }
    userControlledProcessing("0");
}

// A thread that is not the active instance hands every finished request back and posts nothing.
TEST_F(CaptureThreadTest, InactiveThreadReturnsEverythingSilently) {
    Open("VK300001");
    VirtualCamera other(*g_manager, "VK400001");
    other.MakeFast(250.0);
    EventSink otherSink;
    {
        CaptureThread inactive(other.fi(), other.device(), &otherSink, MAIN_WINDOW_ID, 1);
        ASSERT_EQ(inactive.Start(), wxTHREAD_NO_ERROR);
        thread_->SetActive();
        EXPECT_FALSE(inactive.IsActive());
        EXPECT_TRUE(thread_->IsActive());
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(inactive.RequestSingle(false), 0);
        }
        EXPECT_TRUE(otherSink.PumpUntil([&] { return other.BusyRequests() == 0; }, 10s));
        otherSink.Pump();
        EXPECT_TRUE(otherSink.Records().empty());
        EXPECT_EQ(inactive.GetLockedRequestCount(), 0u);
    }
    EXPECT_EQ(other.BusyRequests(), 0);
}

// Playback stays within the recording; repeated fetches return the same request.
TEST_F(CaptureThreadTest, PlaybackStaysWithinTheRecordedSequence) {
    Open("VK300001");
    thread_->SetRecordSequenceSize(5);
    thread_->SetRecordMode(true);
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    ASSERT_TRUE(WaitForEvent(sequenceReadyEvent));
    ASSERT_EQ(thread_->GetRecordedSequenceSize(), 5u);

    EXPECT_EQ(thread_->DisplaySequenceRequestPrev(), 0u);
    std::vector<int64_t> frames;
    std::vector<int> numbers;
    for (unsigned long pos = 0; pos < 5; ++pos) {
        EXPECT_EQ(thread_->DisplaySequenceRequest(pos), pos);
        RequestData data;
        ASSERT_EQ(Fetch(data), rrOK);
        frames.push_back(data.info.frameNr);
        numbers.push_back(data.requestNr);
    }
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), 5u);
    EXPECT_EQ(thread_->DisplaySequenceRequestNext(), 4u); // at the last index it stays there
    EXPECT_EQ(thread_->DisplaySequenceRequest(1000), 4u);
    EXPECT_EQ(thread_->DisplaySequenceRequestPrev(), 3u);
    RequestData again;
    ASSERT_EQ(Fetch(again), rrOK);
    EXPECT_EQ(again.requestNr, numbers[3]);
    // The window lets a recorded request go: it stays locked with the sequence.
    for (int nr : shown_) {
        thread_->UnlockRequest(nr, false);
    }
    EXPECT_EQ(camera_->LockedRequests(), 5);
    // A stale hand-back of a number the window no longer holds neither erases it from the recording nor releases it.
    thread_->UnlockRequest(numbers[3], true);
    shown_.clear();
    EXPECT_EQ(thread_->GetRecordedSequenceSize(), 5u);
    EXPECT_EQ(camera_->LockedRequests(), 5);
}

// Switching live on while requests are recorded asks whether to restart; "No" continues after the recorded ones.
TEST_F(CaptureThreadTest, RestartQuestionDecidesWhetherTheRecordingContinues) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "answer Yes" : "answer No");
        Open("VK300001", 1, 100.0, 16);
        ScriptedUserInterface ui(restart);
        thread_->SetUserInterface(&ui);
        thread_->SetRecordSequenceSize(10);
        thread_->SetRecordMode(true);
        ASSERT_TRUE(thread_->SetLiveMode(true, true));
        EXPECT_TRUE(ui.questions.empty()); // nothing recorded yet: nothing to ask
        ASSERT_TRUE(WaitFor([&] { return thread_->GetRecordedSequenceSize() >= 3; }));
        thread_->SetLiveMode(false, true);
        const unsigned long before = thread_->GetRecordedSequenceSize();
        ASSERT_LT(before, 10u);
        const int64_t lastBefore = sink_->Infos().back().frameNr;

        ASSERT_TRUE(thread_->SetLiveMode(true, true));
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_NE(ui.questions[0].Find(wxString::Format("(%lu)", before)), wxNOT_FOUND) << ui.questions[0];
        EXPECT_TRUE(ui.questions[0].StartsWith("Warning: Restarts the image recording."));
        ASSERT_TRUE(WaitForEvent(sequenceReadyEvent));
        EXPECT_EQ(thread_->GetRecordedSequenceSize(), 10u);
        // A restart recorded 10 new frames; otherwise the first requests are the ones recorded before.
        EXPECT_TRUE(thread_->DisplaySequenceRequest(0) == 0u);
        RequestData first;
        ASSERT_EQ(Fetch(first), rrOK);
        if (restart) {
            EXPECT_GT(first.info.frameNr, lastBefore);
        } else {
            EXPECT_LE(first.info.frameNr, lastBefore);
        }
        EXPECT_TRUE(ui.errors.empty());
        thread_->SetUserInterface(nullptr);
        FinishAndExpectEveryRequestFree();
        sink_ = std::make_unique<EventSink>();
    }
}

// Several displays: each gets one request waiting; a newer one replaces the oldest.
TEST_F(CaptureThreadTest, SeveralDisplaysKeepOneRequestWaitingEach) {
    Open("VK300001", 3);
    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    ASSERT_TRUE(WaitFor([&] { return sink_->InfoCount(rrOK) >= 20; }));
    thread_->SetLiveMode(false, false);
    sink_->Pump();
    EXPECT_EQ(sink_->Count(imageReadyEvent), 3u);
    EXPECT_EQ(sink_->Count(imageSkippedEvent), 1u);
    EXPECT_EQ(thread_->GetLockedRequestCount(), 3u);
    int64_t lastFrame = -1;
    for (int i = 0; i < 3; ++i) {
        RequestData data;
        ASSERT_EQ(Fetch(data), rrOK);
        EXPECT_GT(data.info.frameNr, lastFrame); // oldest first
        lastFrame = data.info.frameNr;
    }
    EXPECT_EQ(sink_->InfoCount(rrOK) - 3, thread_->GetSkippedImageCount());
}

// Handing back is idempotent: a second UnlockRequest of the same number does not release a request the thread got
// again in the meantime.
TEST_F(CaptureThreadTest, SecondUnlockOfTheSameRequestIsIgnored) {
    Open("VK300001");
    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitForEvent(imageReadyEvent));
    RequestData first;
    ASSERT_EQ(Fetch(first), rrOK);
    thread_->UnlockRequest(first.requestNr, false);
    thread_->UnlockRequest(first.requestNr, false);
    shown_.clear();
    EXPECT_EQ(thread_->GetLockedRequestCount(), 0u);

    // Capture until the same request number comes back and is held for the window.
    RequestData data;
    for (int i = 0; i < 64 && data.requestNr != first.requestNr; ++i) {
        ASSERT_EQ(thread_->RequestSingle(false), 0);
        ASSERT_TRUE(WaitForEvent(imageReadyEvent, static_cast<size_t>(i) + 2));
        if (data.requestNr != -1) {
            thread_->UnlockRequest(data.requestNr, false);
        }
        data = RequestData();
        thread_->GetImageData(data);
    }
    ASSERT_EQ(data.requestNr, first.requestNr);
    thread_->UnlockRequest(first.requestNr, false); // the window's stale second hand-back ...
    thread_->UnlockRequest(first.requestNr, false); // ... and a third
    EXPECT_EQ(camera_->LockedRequests(), 0);
}

// A library error while the worker reads a finished request is caught in the worker: the window's log hears of it once
// per run of the same error, the request goes back to the driver and the worker carries on with the next one.
TEST_F(CaptureThreadTest, LibraryErrorReadingAFinishedRequestIsReportedAndTheRequestHandedBack) {
    errorsExpected_ = true;
    Open("VK300001", 1, 250.0, 4);
    // The driver rebuilds its requests when their number changes, with new handles. The function interface binds its
    // request objects again; request 0 is given back the handles of the first layout, so every read of it fails with a
    // real library error while requests 1 and 2 work.
    const Request firstLayout = *camera_->fi()->getRequest(0);
    camera_->Write("RequestCount", "1");
    ASSERT_EQ(camera_->fi()->requestCount(), 1);
    camera_->Write("RequestCount", "3");
    ASSERT_EQ(camera_->fi()->requestCount(), 3);
    ASSERT_NO_THROW(camera_->fi()->getRequest(0)->requestResult.read());
    *camera_->fi()->getRequest(0) = firstLayout;
    ASSERT_THROW(camera_->fi()->getRequest(0)->requestResult.read(), OstaraAcquireException);
    ASSERT_NO_THROW(camera_->fi()->getRequest(1)->requestResult.read());

    ASSERT_TRUE(thread_->SetLiveMode(true, false));
    ASSERT_TRUE(WaitFor([&] { return sink_->InfoCount(rrOK) >= 20; }));
    EXPECT_TRUE(thread_->IsLive()); // the error does not end live mode
    thread_->SetLiveMode(false, false);
    ASSERT_TRUE(WaitUntilQuiet());
    sink_->Pump();

    ASSERT_EQ(sink_->Count(captureErrorEvent), 1u);
    const wxString report = sink_->Last(captureErrorEvent)->text;
    EXPECT_TRUE(report.StartsWith("Request 0 of device VK300001 could not be read: ")) << report;
    EXPECT_NE(report.Find("PH_COMPONENT_ID_INVALID"), wxNOT_FOUND) << report;
    EXPECT_TRUE(report.EndsWith("It was handed back.\n")) << report;
    // Request 0 failed again and again: it went back to the driver each time and was queued anew. Each failure still
    // reached the info stream, with the library's code as its result.
    EXPECT_GE(sink_->InfoCount(PH_COMPONENT_ID_INVALID), 2u);
    EXPECT_EQ(sink_->InfoCount(PH_COMPONENT_ID_INVALID) + sink_->InfoCount(rrOK) + sink_->InfoCount(rrAborted),
              sink_->Infos().size());
    EXPECT_EQ(sink_->Count(liveModeAborted), 0u);
    EXPECT_EQ(sink_->Count(imageTimeoutEvent), 0u);
    // Only readable requests were announced; the one still held is one of them.
    EXPECT_EQ(thread_->GetLockedRequestCount(), 1u);
    RequestData data;
    ASSERT_EQ(Fetch(data), rrOK);
    EXPECT_NE(data.requestNr, 0);
}

// The window's hand-backs, single captures, resets and playback run while the worker processes requests at full speed
// and records continuously. No request may go back to the driver while the thread still uses it (the driver would
// deliver it again while the thread holds it, which the worker reports), and none may be lost (checked at the end
// through the library).
TEST_F(CaptureThreadTest, WindowCallsRacingTheWorkerNeitherLoseNorDoubleReturnRequests) {
    for (const unsigned int displays : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(displays) + " display(s)");
        Open("VK300001", displays, 1000.0, 8);
        thread_->SetContinuousRecording(true);
        thread_->SetRecordMode(true);
        ASSERT_TRUE(thread_->SetLiveMode(true, false));
        std::mt19937 random(displays);
        std::vector<int> held;     // fetches not handed back yet, oldest first
        std::vector<int> returned; // numbers handed back, in order
        size_t fetches = 0;
        size_t staleCalls = 0;
        size_t resets = 0;
        const auto end = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < end) {
            sink_->Pump();
            RequestData data;
            thread_->GetImageData(data);
            if (data.requestNr != -1) {
                held.push_back(data.requestNr);
                ++fetches;
            }
            switch (random() % 6) {
            case 0:
                EXPECT_EQ(thread_->RequestReset(), 0);
                ++resets;
                break;
            case 1: {
                const int result = thread_->RequestSingle(false);
                EXPECT_TRUE(result == 0 || result == DMR_NO_FREE_REQUEST_AVAILABLE) << result;
                break;
            }
            case 2:
                thread_->DisplaySequenceRequestPrev();
                break;
            case 3:
                thread_->DisplaySequenceRequestNext();
                break;
            default:
                break;
            }
            // Each display keeps its newest request; older fetches go back, erased from the recording or not.
            while (held.size() > displays) {
                const int nr = held.front();
                held.erase(held.begin());
                thread_->UnlockRequest(nr, random() % 2 == 0);
                returned.push_back(nr);
            }
            // Now and then the window hands back a number it let go of earlier and no longer holds: the request may
            // have come back from the driver since, so the call must not touch it.
            if (returned.size() > 8 && random() % 4 == 0) {
                const int stale = returned[returned.size() - 1 - random() % 8];
                if (std::find(held.begin(), held.end(), stale) == held.end()) {
                    thread_->UnlockRequest(stale, true);
                    ++staleCalls;
                }
            }
            // Whatever the worker and the window did, the requests the window holds are still locked in the driver.
            const std::vector<int> states = camera_->RequestStates();
            for (int nr : held) {
                ASSERT_TRUE(states[static_cast<size_t>(nr)] == rsLocked || states[static_cast<size_t>(nr)] == rsReady)
                    << "request " << nr << " is shown but reads state " << states[static_cast<size_t>(nr)];
            }
            if (!thread_->IsLive()) {
                ASSERT_TRUE(thread_->SetLiveMode(true, false));
            }
        }
        shown_ = held;
        thread_->SetLiveMode(false, false);
        EXPECT_TRUE(WaitUntilQuiet());
        sink_->Pump();
        EXPECT_GT(fetches, 20u);
        EXPECT_GT(resets, 20u);
        EXPECT_GT(staleCalls, 5u);
        EXPECT_GT(sink_->Infos().size(), 200u);
        FinishAndExpectEveryRequestFree(); // also fails on any error the worker reported
        sink_ = std::make_unique<EventSink>();
    }
}

// The snapshot of Part 3.2: empty before anything was fetched, the same request on a repeated call.
TEST_F(CaptureThreadTest, SnapshotBeforeFetchingAndOnRepeatedFetches) {
    Open("VK300001");
    RequestData empty;
    empty.requestNr = 7;
    EXPECT_EQ(Fetch(empty), 0);
    EXPECT_EQ(empty.requestNr, -1);
    EXPECT_EQ(empty.pixelFormat, "unknown");
    EXPECT_EQ(empty.bayerParity, -1);
    EXPECT_FALSE(empty.image.hasData());
    const int emptyFormat = empty.image.getBuffer()->pixelFormat;
    EXPECT_EQ(emptyFormat, ibpfMono8);

    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitForEvent(imageReadyEvent));
    RequestData a;
    RequestData b;
    ASSERT_EQ(Fetch(a), rrOK);
    ASSERT_EQ(Fetch(b), rrOK);
    EXPECT_EQ(a.requestNr, b.requestNr);
    EXPECT_EQ(a.info.frameNr, b.info.frameNr);
    const void* pixelsA = a.image.getBuffer()->data;
    const void* pixelsB = b.image.getBuffer()->data;
    EXPECT_EQ(pixelsA, pixelsB);
    RequestData copy(a);
    EXPECT_EQ(copy.image.getBuffer(), a.image.getBuffer());
    EXPECT_EQ(copy.image.useCount(), a.image.useCount()); // one shared descriptor
    // A colour camera delivers raw Bayer data: the format text names the pattern.
    const Request* pRequest = camera_->fi()->getRequest(a.requestNr);
    ASSERT_NE(a.bayerParity, -1);
    EXPECT_EQ(a.bayerParity, pRequest->imageBayerMosaicParity.read());
    EXPECT_EQ(a.pixelFormat, wxString::FromUTF8(pRequest->imagePixelFormat.readS() +
                                                "(BayerPattern=" + pRequest->imageBayerMosaicParity.readS() + ")"));

    // The info lines of the shown request: one line per visible value, lists as prefixes.
    std::vector<wxString> lines;
    thread_->GetImageInfo(false, lines);
    EXPECT_TRUE(lines.empty());
    thread_->GetImageInfo(true, lines);
    const auto has = [&](const wxString& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Result: OK"));
    EXPECT_TRUE(has(wxString::Format("Info/FrameNr: %lld", static_cast<long long>(a.info.frameNr))));
    EXPECT_TRUE(has("Image/Width: 64"));
    // Two unlocks: one per fetch.
}

// Without a Bayer pattern the pixel format text is the format's name alone.
TEST_F(CaptureThreadTest, GreyCameraPixelFormatTextIsTheFormatName) {
    Open("VK400001");
    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitForEvent(imageReadyEvent));
    RequestData data;
    ASSERT_EQ(Fetch(data), rrOK);
    EXPECT_EQ(data.bayerParity, -1);
    EXPECT_EQ(data.pixelFormat, "Mono8");
}

// The info plot value follows the path and its type.
TEST_F(CaptureThreadTest, InfoRecordCarriesThePlotValue) {
    Open("VK300001");
    thread_->SetCurrentPlotInfoPath("Info/FrameNr");
    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitFor([&] { return !sink_->Infos().empty(); }));
    thread_->SetCurrentPlotInfoPath("Info/Gain_dB");
    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitFor([&] { return sink_->Infos().size() >= 2; }));
    thread_->SetCurrentPlotInfoPath("Image/Width");
    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitFor([&] { return sink_->Infos().size() >= 3; }));
    thread_->SetCurrentPlotInfoPath("No/Such/Value");
    ASSERT_EQ(thread_->RequestSingle(false), 0);
    ASSERT_TRUE(WaitFor([&] { return sink_->Infos().size() >= 4; }));

    const auto& infos = sink_->Infos();
    EXPECT_EQ(infos[0].plotValueType, ckInt64Property);
    EXPECT_EQ(infos[0].plotValue.int64Value, infos[0].frameNr);
    EXPECT_EQ(infos[1].plotValueType, ckFloatProperty);
    EXPECT_DOUBLE_EQ(infos[1].plotValue.doubleValue, infos[1].gain_dB);
    EXPECT_EQ(infos[2].plotValueType, ckIntProperty);
    EXPECT_EQ(infos[2].plotValue.intValue, 64);
    EXPECT_EQ(infos[3].plotValueType, ckIntProperty); // no such component: the defaults
    EXPECT_EQ(infos[3].plotValue.int64Value, 0);
    EXPECT_EQ(sink_->Count(captureErrorEvent), 0u);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    char userDir[] = "/tmp/tellurix-capture-user-XXXXXX";
    char globalDir[] = "/tmp/tellurix-capture-global-XXXXXX";
    if (mkdtemp(userDir) == nullptr || mkdtemp(globalDir) == nullptr) {
        return 1;
    }
    setenv("XDG_DATA_HOME", userDir, 1);
    setenv("TZDM_GLOBAL_DIR", globalDir, 1);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 1;
    }
    int result = 0;
    {
        DeviceManager manager;
        g_manager = &manager;
        result = RUN_ALL_TESTS();
        g_manager = nullptr;
    }
    std::filesystem::remove_all(userDir);
    std::filesystem::remove_all(globalDir);
    return result;
}

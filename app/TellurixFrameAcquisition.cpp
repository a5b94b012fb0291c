// Acquisition control of the main window: the acquisition modes, Acquire, Abort and Unlock, the reactions to the
// capture thread's events, the display update timer, the status bar and the title.
#include "TellurixFrame.h"

#include "CaptureEvents.h"
#include "CaptureThread.h"
#include "DevCtrl.h"
#include "ImageCanvas.h"
#include "Utf8Text.h"

#include <ostara/acquire/Device.h>
#include <ostara/acquire/Exceptions.h>

#include <wx/combobox.h>
#include <wx/datetime.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <set>

using namespace Ostara::acquire;

namespace {

// These are the mode names as the combo box lists them. Acquire picks its branch by comparing the
// combo's text with them, and UpdateAcquisitionModes preselects the device's current mode by the
// same text.
const wxString MODE_CONTINUOUS = "Continuous";
const wxString MODE_MULTI_FRAME = "MultiFrame";
const wxString MODE_SINGLE_FRAME = "SingleFrame";

// A null device, an invalid state property or a read that throws all count as absent, so callers
// get false instead of an exception.
bool IsDevicePresent(Device* pDev) {
    try {
        return pDev != nullptr && pDev->state.isValid() && pDev->state.read() == dsPresent;
    } catch (const OstaraAcquireException&) {
        return false;
    }
}

// A device counts as open when it has a driver handle other than TZDM_INVALID_HANDLE. A null
// device counts as closed.
bool IsDeviceOpen(Device* pDev) {
    return pDev != nullptr && pDev->hDrv() != TZDM_INVALID_HANDLE;
}

// The request's pixel format as shown in texts ("unknown" without an image).
wxString PixelFormatText(const RequestData& data) {
    return data.image.hasData() ? data.pixelFormat : wxString(RequestData::UNKNOWN_PIXEL_FORMAT_STRING_);
}

// Formats up to 29 that need converting for the screen (every one but Mono8, RGBx888Packed and the two without
// conversion).
bool FormatNeedsConversion(int format) {
    // For example, 1 gives false, 2 gives true, 30 gives false, and the -1 that PixelFormatOf
    // returns without an image gives false.
    static const std::set<int> direct = {0, 1, 3, 11, 19};
    return format >= 0 && format <= 29 && direct.count(format) == 0;
}

// -1 marks a display without an image, so in UpdateData a display that gets its first image always
// counts as a format change.
int PixelFormatOf(const RequestData& data) {
    return data.image.hasData() ? data.image->pixelFormat : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Acquisition modes and commands
// ---------------------------------------------------------------------------------------------------------------

bool TellurixFrame::UpdateAcquisitionModes() {
    // Both flags restart at false on every call, so the previous device's modes never stay in the
    // combo. Continuous needs no flag because it is always appended.
    multiFrameSupported_ = false;
    singleFrameSupported_ = false;
    Property mode;
    EnumPropertyI64<int64_type> frameCount;
    // Without a property handler, mode stays default-constructed and invalid, which takes the
    // branch that offers only SingleFrame besides Continuous.
    if (devicePropertyHandler_) {
        mode = devicePropertyHandler_->GetActiveDeviceAcquisitionMode();
        frameCount = devicePropertyHandler_->GetActiveDeviceAcquisitionFrameCount();
    }
    wxString current = MODE_CONTINUOUS;
    try {
        if (!mode.isValid()) {
            singleFrameSupported_ = true;
        } else {
            std::vector<std::string> names;
            const TComponentKind kind = mode.type();
            // The enum names are read through the matching integer width. Any other property kind
            // leaves names empty, so neither extra mode is offered.
            if (kind == ckIntProperty) {
                EnumPropertyI<int>(mode.hObj()).getTranslationDictStrings(names);
            } else if (kind == ckInt64Property) {
                EnumPropertyI64<int64_type>(mode.hObj()).getTranslationDictStrings(names);
            }
            for (const std::string& name : names) {
                // MultiFrame is only offered together with a valid frame count, because Acquire
                // takes the sequence size from it.
                if (name == "MultiFrame" && frameCount.isValid()) {
                    multiFrameSupported_ = true;
                } else if (name == "SingleFrame") {
                    singleFrameSupported_ = true;
                }
            }
            // The device's current mode text preselects the combo below. A text the combo doesn't
            // list falls back to index 0, Continuous.
            current = FromUtf8(mode.readS());
        }
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("Failed to read the acquisition modes: %s(%s)\n", FromUtf8(e.what()),
                                           FromUtf8(e.getErrorCodeAsString())));
    }
    acquisitionModeCombo_->Clear();
    acquisitionModeCombo_->Append(MODE_CONTINUOUS);
    if (multiFrameSupported_) {
        acquisitionModeCombo_->Append(MODE_MULTI_FRAME);
    }
    if (singleFrameSupported_) {
        acquisitionModeCombo_->Append(MODE_SINGLE_FRAME);
    }
    const int index = acquisitionModeCombo_->FindString(current, true);
    acquisitionModeCombo_->SetSelection(index != wxNOT_FOUND ? index : 0);
    // Only MultiFrame support is returned; SingleFrame support stays in singleFrameSupported_.
    return multiFrameSupported_;
}

void TellurixFrame::OnBtnAcquire(wxCommandEvent&) {
    Acquire();
}

void TellurixFrame::OnBtnAbort(wxCommandEvent&) {
    Abort();
}

void TellurixFrame::OnBtnUnlock(wxCommandEvent&) {
    Unlock();
}

// Acquire both starts and stops. For Continuous and MultiFrame it hands off to ConfigureLive,
// which toggles live mode, while SingleFrame requests one image.
void TellurixFrame::Acquire() {
    FunctionInterface* pFI = nullptr;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(&pFI, nullptr, &pThread);
    // Without an active device or property handler nothing changes, not even lastAcquisitionMode_.
    if (pDev == nullptr || !devicePropertyHandler_) {
        return;
    }
    const wxString selected = acquisitionModeCombo_->GetValue();
    bool modeChanged = false;
    // lastAcquisitionMode_ remembers the previous choice, so the unsupported-mode error below is
    // written only the first time a mode is tried, not on every repeated Acquire.
    if (selected != lastAcquisitionMode_) {
        lastAcquisitionMode_ = selected;
        modeChanged = true;
    }
    const wxString deviceText = deviceCombo_->GetValue();
    Property mode = devicePropertyHandler_->GetActiveDeviceAcquisitionMode();
    try {
        // The mode is only written when it differs from the device's value. An invalid or
        // read-only property leaves the device's own mode in place.
        if (mode.isValid() && mode.isWriteable() && FromUtf8(mode.readS()) != selected) {
            mode.writeS(std::string(selected.utf8_str()));
        }
    } catch (const EInvalidValue&) {
        if (modeChanged) {
            WriteErrorMessage(
                wxString::Format("Acquisition mode '%s' is not supported by device %s!\n", selected, deviceText));
        }
        return;
    } catch (const OstaraAcquireException& e) {
        ui_->MessageBox(wxString::Format("Internal problem during acquisition mode selection for device %s: %s",
                                         deviceText, FromUtf8(e.getErrorCodeAsString())),
                        "Error", wxOK | wxICON_INFORMATION);
        return;
    }
    // The mode reaches the device even without a capture thread; only starting needs the thread.
    if (pThread == nullptr) {
        return;
    }
    if (selected == MODE_CONTINUOUS) {
        // Size 0 means no counted sequence, so live mode runs until it is stopped.
        pThread->SetMultiFrameSequenceSize(0);
        ConfigureLive();
    } else if (selected == MODE_MULTI_FRAME) {
        unsigned long size = 0;
        EnumPropertyI64<int64_type> frameCount = devicePropertyHandler_->GetActiveDeviceAcquisitionFrameCount();
        try {
            if (frameCount.isValid()) {
                // The int64 frame count is narrowed to unsigned long. A throwing read leaves 0,
                // the same as a missing property.
                size = static_cast<unsigned long>(frameCount.read());
            }
        } catch (const OstaraAcquireException&) {
            size = 0;
        }
        // The warning only matters when live mode is about to start. If the thread is already
        // live, ConfigureLive below stops it instead.
        if (size == 0 && !pThread->IsLive()) {
            WriteErrorMessage(wxString::Format("Device %s does not support 'AcquisitionFrameCount' property while "
                                               "supporting '%s' acquisition. Strange behaviour is possible now.\n",
                                               deviceText, MODE_MULTI_FRAME));
        }
        pThread->SetMultiFrameSequenceSize(size);
        ConfigureLive();
    } else if (selected == MODE_SINGLE_FRAME) {
        SetupUpdateFrequencies(false);
        // While this flag is set, SetupAcquisitionControls keeps Acquire disabled unless fast
        // single-frame acquisition is checked. ReEnableSingleCapture, reached from OnImageInfo and
        // Abort, clears it.
        singleFrameOutstanding_ = true;
        pThread->SetMultiFrameSequenceSize(0);
        // The argument is the inverse of silent mode. A non-zero result means nothing is
        // outstanding, so the flag is cleared again before the controls are refreshed.
        const int result = pThread->RequestSingle(!IsChecked(miCapture_Recording_SilentMode));
        if (result != 0) {
            singleFrameOutstanding_ = false;
            WriteErrorMessage(wxString::Format("Image request failed(Reason: %s)! More information can be found in the "
                                               "*.log-file or the debug output.\n",
                                               FromUtf8(OstaraAcquireException::getErrorCodeAsString(result))));
        }
        SetupDlgControls();
    } else {
        // Reached when the combo's text matches none of the three mode names.
        ui_->MessageBox("Internal problem: Invalid/Unsupported acquisition mode selected.", "Error",
                        wxOK | wxICON_INFORMATION);
    }
}

void TellurixFrame::ConfigureLive() {
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread == nullptr) {
        return;
    }
    if (pThread->IsLive()) {
        // Once live mode stops, the in-progress flags and skipped counters of all canvases start
        // fresh for the next run.
        pThread->SetLiveMode(false, true);
        ClearDisplayInProgressStates();
        for (size_t i = 0; i < displayData_.size(); ++i) {
            ResetDisplaySkippedCounter(i);
        }
        SetupDlgControls();
        return;
    }
    // The displays get deep copies first, so they keep their pictures after their requests go back
    // to the thread below.
    CloneAllRequests();
    const bool record = IsChecked(miCapture_Record);
    for (RequestData& data : displayData_) {
        // Each display still holding a request hands it back, with the second argument false while
        // recording. requestNr -1 then marks it as holding none.
        if (data.image.hasData() && data.requestNr != -1) {
            pThread->UnlockRequest(data.requestNr, !record);
        }
        data.requestNr = -1;
    }
    // The sequence is only freed when recording is off.
    if (!record) {
        pThread->FreeSequence(-1);
    }
    SetupUpdateFrequencies(true);
    pThread->SetContinuousRecording(IsChecked(miCapture_Recording_Continuous));
    // Continuous recording is set before live mode starts; the second argument is the inverse of
    // silent mode.
    pThread->SetLiveMode(true, !IsChecked(miCapture_Recording_SilentMode));
    SetupDlgControls();
}

// Reuses Acquire's toggle to reach the wanted live state. Nothing happens when the thread already
// matches, or when the device is closed or absent.
void TellurixFrame::EnsureAcquisitionState(bool live) {
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread == nullptr || pThread->IsLive() == live) {
        return;
    }
    if (IsDeviceOpen(pDev) && IsDevicePresent(pDev)) {
        Acquire();
    }
}

void TellurixFrame::Abort() {
    // The single-frame flag is cleared first, so Acquire is enabled again even without a thread or
    // after a failed reset.
    ReEnableSingleCapture();
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread == nullptr) {
        return;
    }
    // A failed reset is only logged; no state here depends on it.
    const int result = pThread->RequestReset();
    if (result != 0) {
        WriteErrorMessage(wxString::Format("FunctionInterface::imageRequestReset( 0, 0 ) returned an error: %s.\n",
                                           FromUtf8(OstaraAcquireException::getErrorCodeAsString(result))));
    }
}

void TellurixFrame::Unlock() {
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    // Unlike ConfigureLive, every request goes back with the second argument true, and the
    // sequence is always freed. The copies keep the pictures on screen.
    CloneAllRequests();
    for (RequestData& data : displayData_) {
        // requestNr becomes -1 even without a thread, so no display refers to a request
        // afterwards.
        if (pThread != nullptr && data.image.hasData() && data.requestNr != -1) {
            pThread->UnlockRequest(data.requestNr, true);
        }
        data.requestNr = -1;
    }
    if (pThread != nullptr) {
        pThread->FreeSequence(-1);
        // A request that finished after the last display update waits in the thread for its display; it goes back
        // too, so that afterwards the application holds no request at all (the driver's request count may change).
        pThread->UnlockPendingRequests();
    }
    SetupDlgControls();
}

// Gives each display that still holds a request its own copy of the image. The request's buffer
// can then go back to the driver while the picture stays. requestNr is left for the caller to hand
// back.
void TellurixFrame::CloneAllRequests() {
    for (size_t i = 0; i < displayData_.size(); ++i) {
        RequestData& data = displayData_[i];
        // Displays without image data or without a request hold nothing the driver could reuse.
        if (!data.image.hasData() || data.requestNr == -1) {
            continue;
        }
        // A stand-alone image without pixels that the library overwrites with the deep copy.
        ImageBufferDesc copy(static_cast<TImageBufferPixelFormat>(data.image->pixelFormat), 0, 0);
        ImageBuffer* pDst = copy.getBuffer();
        const int result = DMR_CopyImageBuffer(data.image.getBuffer(), &pDst, 0);
        // The copy only counts when the library wrote into the prepared buffer. Otherwise the
        // display keeps its original image and its request.
        if (result != 0 || pDst != copy.getBuffer()) {
            WriteErrorMessage(wxString::Format("Failed to copy the image of display %u: %s.\n",
                                               static_cast<unsigned int>(i),
                                               FromUtf8(OstaraAcquireException::getErrorCodeAsString(result))));
            continue;
        }
        // Showing the copy at once drops the canvas's pointer into the request's buffer. false
        // skips the repaint because the pixels are the same.
        data.image = copy;
        ShowImageInDisplay(i, data.image, false);
    }
}

void TellurixFrame::ReEnableSingleCapture() {
    // The method only acts while a single frame is outstanding; it then recomputes Acquire's state
    // with the flag cleared.
    if (!singleFrameOutstanding_) {
        return;
    }
    singleFrameOutstanding_ = false;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(nullptr, nullptr, &pThread);
    if (pDev == nullptr) {
        // Without a device, Acquire is both disabled and unchecked.
        SetupAcquisitionControls(false, false, false);
        return;
    }
    SetupAcquisitionControls(IsDeviceOpen(pDev), IsDevicePresent(pDev), pThread != nullptr && pThread->IsLive());
}

void TellurixFrame::SetupAcquisitionControls(bool open, bool present, bool live) {
    // Acquire needs an open and present device, and, while a single frame is outstanding, also the
    // fast single-frame setting. The check mark mirrors live mode.
    EnableCommand(miCapture_Acquire,
                  open && present &&
                      (IsChecked(miSettings_AllowFastSingleFrameAcquisition) || !singleFrameOutstanding_));
    SetCheck(miCapture_Acquire, live);
}

void TellurixFrame::SetupUpdateFrequencies(bool) {
    // The analysis plots take their update interval from here once they exist; the displays follow the timer.
}

void TellurixFrame::SetupImageProcessingMode() {
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread != nullptr) {
        // 1 selects processing the latest image only and anything else the default, matching the 0
        // for ProcessAll and 1 otherwise stored by OnCapture_DefaultImageProcessingMode_Changed.
        pThread->SetImageProcessingMode(defaultImageProcessingMode_ == 1 ? ipmProcessLatestOnly : ipmDefault);
    }
}

void TellurixFrame::OnShowIncompleteFrames(wxCommandEvent& e) {
    // OnImageInfo reads this same check to decide whether result 4 is still accepted.
    SetCheck(miSettings_ShowIncompleteFrames, e.IsChecked());
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread != nullptr) {
        pThread->SetCaptureMode(e.IsChecked());
    }
    SetupDlgControls();
}

void TellurixFrame::OnCapture_DefaultImageProcessingMode_Changed(wxCommandEvent& e) {
    defaultImageProcessingMode_ = e.GetId() == miCapture_DefaultImageProcessingMode_ProcessAll ? 0 : 1;
    SetCheck(e.GetId(), true);
    UpdateUserControlledImageProcessingEnableProperties();
    SetupImageProcessingMode();
    SetupDlgControls();
}

void TellurixFrame::OnSilentMode(wxCommandEvent& e) {
    // Nothing reaches the thread here: silent mode is read only when a request or live mode starts
    // and in OnSequenceReady.
    SetCheck(miCapture_Recording_SilentMode, e.IsChecked());
}

void TellurixFrame::OnContinuousRecording(wxCommandEvent& e) {
    // Unlike silent mode, continuous recording reaches a running thread at once.
    SetCheck(miCapture_Recording_Continuous, e.IsChecked());
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread != nullptr) {
        pThread->SetContinuousRecording(e.IsChecked());
    }
}

void TellurixFrame::OnSetupCaptureQueueDepth(wxCommandEvent&) {
    FunctionInterface* pFI = nullptr;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(&pFI, nullptr, &pThread);
    if (pDev == nullptr || pFI == nullptr || pThread == nullptr) {
        return;
    }
    long value = 0;
    // One buffer stays reserved for display and analysis, so the maximum is requestCount - 1,
    // floored at 0. For example, 4 requests allow depths 0 to 3.
    const long max = std::max(0, pFI->requestCount() - 1);
    if (ui_->GetNumber(wxString::Format("Enter the new capture queue depth for device %s.\nNote that this can't be "
                                        "larger than the number of request buffers currently\nallocated - 1 buffer "
                                        "that is currently displayed and/or analysed.\n'0' will restore the internal "
                                        "default behaviour.",
                                        FromUtf8(pDev->serial.readS())),
                       "New capture queue depth", "Setup capture queue depth", pThread->GetCaptureQueueDepth(), 0, max,
                       value)) {
        pThread->SetCaptureQueueDepth(static_cast<int>(value));
    } else {
        WriteLogMessage("Operation canceled by the user.\n");
    }
}

void TellurixFrame::OnSetupRecordSequenceSize(wxCommandEvent&) {
    FunctionInterface* pFI = nullptr;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(&pFI, nullptr, &pThread);
    if (pDev == nullptr || pFI == nullptr || pThread == nullptr) {
        return;
    }
    long value = 0;
    // Unlike the queue depth, the record length may reach the full request count, for example 0 to
    // 4 with 4 requests.
    if (ui_->GetNumber(wxString::Format("Enter the new record sequence length for device %s.\nNote that this can't "
                                        "be larger than the number of request buffers currently\nallocated. '0' will "
                                        "restore the internal default behaviour.",
                                        FromUtf8(pDev->serial.readS())),
                       "New record sequence length", "Setup record sequence length",
                       static_cast<long>(pThread->GetRecordSequenceSize()), 0, pFI->requestCount(), value)) {
        pThread->SetRecordSequenceSize(static_cast<unsigned long>(value));
    } else {
        WriteLogMessage("Operation canceled by the user.\n");
    }
}

void TellurixFrame::OnSettings_SetUpdateFrequency(wxCommandEvent&) {
    long value = 0;
    // The dialog offers 5 to 100 Hz, the same range SetDisplayUpdateFrequency clamps to.
    if (ui_->GetNumber("Enter the new update frequency in Hz to use for display and analysis plots.",
                       "New update frequency(Hz)", "Set update frequency", displayUpdateFrequency_, 5, 100, value)) {
        SetDisplayUpdateFrequency(static_cast<int>(value));
    } else {
        WriteLogMessage("Operation canceled by the user.\n");
    }
}

void TellurixFrame::SetDisplayUpdateFrequency(int frequency) {
    // The timer period is 1000 / frequency ms; outside 5 to 100 updates per second the value is clamped.
    displayUpdateFrequency_ = std::min(100, std::max(5, frequency));
    // For example, 200 is stored as 100 (a 10 ms period) and 2 as 5 (200 ms) before the timer is
    // started with it.
    StartDisplayUpdateTimer();
}

// ---------------------------------------------------------------------------------------------------------------
// Events of the capture thread and the displays
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::OnImageReady(wxCommandEvent& e) {
    if (windowClosing_) {
        return;
    }
    Device* pActive = GetActiveDevice();
    // The event only sets a flag, and the next timer tick fetches the image, so a burst of images
    // costs at most one display update per tick. Events from a device other than the active one
    // are ignored.
    if (pActive != nullptr && e.GetClientData() == pActive) {
        imagePending_ = true;
    }
}

void TellurixFrame::OnTimerCustom(wxTimerEvent&) {
    if (!windowClosing_) {
        // The next tick is scheduled even when no image waits, so updates keep coming; once
        // closing starts, no further tick is scheduled.
        ScheduleNextDisplayUpdate();
    }
    if (imagePending_) {
        // A new image replaces a loaded one, so loadedImageShown_ is cleared first, or UpdateData
        // would not fetch.
        loadedImageShown_ = false;
        UpdateData(false, true);
        imagePending_ = false;
    }
}

// Unknown settings and indices beyond displayData_ fall back to 0, so the result indexes
// displayData_ whenever it has any entry.
size_t TellurixFrame::GetDisplayForSetting(int setting) const {
    // Expects requestDataLock_ to be held.
    const auto it = settingToDisplayMap_.find(setting);
    if (it == settingToDisplayMap_.end() || it->second >= displayData_.size()) {
        return 0;
    }
    return it->second;
}

void TellurixFrame::OnImageSkipped(wxCommandEvent& e) {
    if (windowClosing_) {
        return;
    }
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    // Without a thread, one skipped image is counted.
    const unsigned int n = pThread != nullptr ? pThread->GetSkippedImageCount() : 1;
    size_t display = 0;
    {
        // The lock is held just for the map lookup and is released before the canvas is touched.
        std::lock_guard<std::mutex> lock(requestDataLock_);
        display = GetDisplayForSetting(e.GetInt());
    }
    // Only an active canvas counts skipped images; at() throws for an index without a canvas.
    if (canvases_.at(display)->IsActive()) {
        canvases_[display]->IncreaseSkippedCounter(n);
    }
}

void TellurixFrame::OnImageInfo(wxCommandEvent& e) {
    // Any image info ends an outstanding single frame, so Acquire becomes usable again.
    ReEnableSingleCapture();
    const std::vector<RequestInfoData> records = ImageInfoEvent::TakeRecords(e);
    const bool showIncomplete = IsChecked(miSettings_ShowIncompleteFrames);
    for (const RequestInfoData& info : records) {
        // Failed requests are skipped, except result 4 while incomplete frames are shown. Only the
        // last accepted record's time stays in timestampAsTime_.
        if (info.requestResult != 0 && !(info.requestResult == 4 && showIncomplete)) {
            continue;
        }
        // The local time of the request's time stamp, for the info plot page.
        const wxDateTime time(static_cast<time_t>(info.timeStamp_us / 1000000));
        timestampAsTime_ = wxString::Format("%02d:%02d:%02d:%03d", time.GetHour(), time.GetMinute(), time.GetSecond(),
                                            static_cast<int>((info.timeStamp_us % 1000000) / 1000));
    }
}

void TellurixFrame::OnImageTimeoutEvent(wxCommandEvent&) {
    // The quick setup wizard shows its timeout hint here once it exists; until then there is nothing to show.
}

void TellurixFrame::OnLiveModeAborted(wxCommandEvent& e) {
    const wxString text =
        wxString::Format("The live mode has been aborted because of the following error: '%s'.\n", e.GetString());
    // The same text goes to the log and, once the controls show the stopped state, into a message
    // box.
    WriteErrorMessage(text);
    SetupDlgControls();
    ui_->MessageBox(text, "Information", wxOK | wxICON_INFORMATION);
}

void TellurixFrame::OnSequenceReady(wxCommandEvent& e) {
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread == nullptr) {
        return;
    }
    // 0 reports a finished recording and 1 a finished MultiFrame sequence; any other value only
    // refreshes the controls.
    if (e.GetInt() == 0) {
        const wxString text =
            wxString::Format("All %lu ('RequestCount') images recorded.\n", pThread->GetRecordedSequenceSize());
        WriteLogMessage(text);
        // Silent mode suppresses only the message box; the log line is always written.
        if (!IsChecked(miCapture_Recording_SilentMode)) {
            ui_->MessageBox(text, "Info", wxOK | wxICON_EXCLAMATION);
        }
    } else if (e.GetInt() == 1) {
        WriteLogMessage(wxString::Format("MultiFrame sequence ready. %lu requests processed.\n",
                                         pThread->GetMultiFrameSequenceSize()));
    }
    SetupDlgControls();
}

void TellurixFrame::OnCaptureError(wxCommandEvent& e) {
    WriteErrorMessage(e.GetString());
}

void TellurixFrame::OnRefreshCurrentPixelData(wxCommandEvent& e) {
    // An out-of-range index keeps the current display, but the pixel data is refreshed either way.
    if (e.GetInt() >= 0 && static_cast<size_t>(e.GetInt()) < displays_.size()) {
        currentDisplay_ = static_cast<size_t>(e.GetInt());
    }
    RefreshCurrentPixelData();
}

// ---------------------------------------------------------------------------------------------------------------
// The display update
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::UpdateData(bool writeInfoToLog, bool fetch) {
    // Without displays there is nothing to index, so the method stops before reading
    // displayData_[currentDisplay_].
    if (!devicePropertyHandler_ || displayData_.empty()) {
        return;
    }
    // The current display's format before the update is the reference for the format messages
    // below, so they appear only on a change.
    const int previousCurrentFormat = PixelFormatOf(displayData_[currentDisplay_]);
    RequestData snapshot;
    std::vector<wxString> infoLines;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(nullptr, nullptr, &pThread);
    // usable gates every call into the thread. A closed device or a closing window still lets the
    // held images be shown again.
    const bool usable = pThread != nullptr && pDev != nullptr && !windowClosing_ && IsDeviceOpen(pDev);

    // Fetch.
    bool fetched = false;
    // A loaded image on screen is not replaced by a fetch.
    if (!loadedImageShown_ && fetch && usable) {
        pThread->GetImageData(snapshot);
        fetched = true;
    }

    // The display the request belongs to.
    size_t display = currentDisplay_;
    int previousRequest = -1;
    int previousFormat = previousCurrentFormat;
    // A fetched request goes to the display of its active sequencer set if that map holds one,
    // otherwise to the display of its setting. The display's old request and format are kept for
    // handing back and comparing.
    if (snapshot.requestNr != -1) {
        std::lock_guard<std::mutex> lock(requestDataLock_);
        const auto seq = sequencerSetToDisplayMap_.find(snapshot.info.sequencerSetActive);
        // For example, sequencer set 2 mapped to display 1 with two displays selects display 1. A
        // mapping to 5 falls through to the setting's display.
        if (!sequencerSetToDisplayMap_.empty() && seq != sequencerSetToDisplayMap_.end() &&
            seq->second < displayData_.size()) {
            display = seq->second;
        } else {
            display = GetDisplayForSetting(snapshot.info.settingUsed);
        }
        previousRequest = displayData_[display].requestNr;
        previousFormat = PixelFormatOf(displayData_[display]);
        displayData_[display] = snapshot;
    } else if (fetched) {
        // A fetch that brought no request targets display 0 and leaves previousRequest at -1, so
        // nothing is handed back.
        display = 0;
    } else {
        // Without a fetch the current display is shown again, and its own request is remembered
        // for the rule at the end.
        previousRequest = displayData_[display].requestNr;
    }
    RequestData& data = displayData_[display];

    // Request information.
    ImageCanvas* canvas = canvases_[display];
    // Request info is read only for a device image and only when the overlay or the log wants it.
    // infoLines stays empty when the thread isn't usable.
    if (!loadedImageShown_ && (canvas->GetInfoOverlayMode() || writeInfoToLog)) {
        if (usable) {
            pThread->GetImageInfo(true, infoLines);
        }
        if (writeInfoToLog) {
            wxString line;
            for (size_t i = 0; i < infoLines.size(); ++i) {
                // The lines are joined with ", " into one log line, for example a and b give "a,
                // b".
                line += (i == 0 ? "" : ", ") + infoLines[i];
            }
            WriteLogMessage(line + "\n");
        }
        if (canvas->GetInfoOverlayMode()) {
            canvas->SetInfoOverlay(infoLines);
        }
    }

    // Show.
    if (!ShowImageInDisplay(display, data.image, true) && PixelFormatOf(data) != previousFormat) {
        // The error appears only when the format changed, so an unshowable format is reported once
        // and not on every tick.
        WriteErrorMessage(wxString::Format("%s: ERROR!!! Don't know how to display format %s.\n", "UpdateData",
                                           PixelFormatText(data)));
    }
    if (data.image.hasData()) {
        // Only a newly fetched request counts as a displayed image.
        if (fetched && snapshot.requestNr != -1) {
            ++displayedImageCount_;
        }
        const int format = PixelFormatOf(data);
        // The CPU hint also appears once per format change, and only for formats
        // FormatNeedsConversion selects.
        if (format != previousFormat && FormatNeedsConversion(format)) {
            WriteLogMessage(wxString::Format("%s: Please note that pixel format %s will require additional CPU time "
                                             "as it needs to be converted for displaying.\n",
                                             "UpdateData", PixelFormatText(data)));
        }
    }

    // Hand back what the display showed before.
    if (pThread != nullptr && previousRequest != -1) {
        // The old request goes back when the display now holds another request, after a fetch, or
        // while a loaded image is shown. Showing the same request again keeps it.
        if (data.requestNr != previousRequest || fetched || loadedImageShown_) {
            pThread->UnlockRequest(previousRequest, false);
        }
    }
}

void TellurixFrame::ClearDisplayInProgressStates() {
    for (ImageCanvas* canvas : canvases_) {
        // This clears every canvas's in-progress flag, so each one takes the next image;
        // ConfigureLive calls it after stopping live mode.
        canvas->ResetRequestInProgressFlag();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Status bar and title
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::UpdateStatusBar() {
    // A hidden status bar is left alone, and the pixel data refresh is skipped with it.
    if (!statusBar_->IsShown()) {
        return;
    }
    FunctionInterface* pFI = nullptr;
    Statistics* pStatistics = nullptr;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(&pFI, &pStatistics, &pThread);
    if (displayData_.empty()) {
        return;
    }
    const RequestData& current = displayData_[currentDisplay_];
    const bool haveAll = pFI != nullptr && pStatistics != nullptr && pThread != nullptr;
    // With neither an image nor all of the device objects, the bar shrinks to a single field.
    if (!current.image.hasData() && !haveAll) {
        if (statusBar_->GetFieldsCount() != 1) {
            statusBar_->SetFieldsCount(1);
        }
        statusBar_->SetStatusText("no statistics available", 0);
        return;
    }
    if (statusBar_->GetFieldsCount() != 6) {
        // wxWidgets reads negative widths as proportions. The fields hold rates, bandwidth,
        // frames, errors, the image and the pixel data.
        const int widths[6] = {-10, -11, -6, -18, -18, -10};
        statusBar_->SetFieldsCount(6, widths);
    }
    if (pStatistics != nullptr && pThread != nullptr) {
        try {
            // The display rate scales the capture rate by the share sent to the display, for
            // example 30 fps at 50 gives 15.0.
            const double fps = pStatistics->framesPerSecond.read();
            statusBar_->SetStatusText(wxString::Format("FPS: %.1f, Display Frame Rate: %.1f", fps,
                                                       fps * pThread->GetPercentageOfImagesSentToDisplay() / 100.0),
                                      0);
            wxString bandwidth = pStatistics->bandwidthConsumed.isValid()
                                     ? wxString::Format("%.2f MB/s", pStatistics->bandwidthConsumed.read() / 1000.0)
                                     : wxString("-");
            double usage = 0.0;
            EnumPropertyI64<int64_type> memory = devicePropertyHandler_->GetActiveDeviceAcquisitionMemoryFrameCount();
            // Usage is the memory frame count over its maximum, for example 25 of 100 gives
            // 25.00%. It stays 0 for an absent device or without a positive maximum.
            if (IsDevicePresent(pDev) && memory.isValid() && memory.hasMaxValue() && memory.getMaxValue() > 0) {
                usage = static_cast<double>(memory.read()) / static_cast<double>(memory.getMaxValue()) * 100.0;
            }
            bandwidth += wxString::Format(", Frame Buffer Usage: %.2f%%", usage);
            statusBar_->SetStatusText(bandwidth, 1);
            statusBar_->SetStatusText(wxString::Format("Frames: %d", pStatistics->frameCount.read()), 2);
            statusBar_->SetStatusText(
                wxString::Format("Errors: %d Timeouts: %d Aborted: %d Lost: %d Incomplete: %d",
                                 pStatistics->errorCount.read(), pStatistics->timedOutRequestsCount.read(),
                                 pStatistics->abortedRequestsCount.read(), pStatistics->lostImagesCount.read(),
                                 pStatistics->framesIncompleteCount.read()),
                3);
        } catch (const OstaraAcquireException&) {
            // A device that went away mid-update: the next refresh shows the fields again.
        }
    } else {
        // Without statistics the fields show dashes, so older numbers don't linger.
        statusBar_->SetStatusText("FPS: -, Display Frame Rate: -", 0);
        statusBar_->SetStatusText("-", 1);
        statusBar_->SetStatusText("Frames: -", 2);
        statusBar_->SetStatusText("Errors: -, Timeouts: -, Aborted: -, Lost: -, Incomplete: -", 3);
    }
    const wxString formatText = PixelFormatText(current);
    const int format = PixelFormatOf(current);
    // The slow mark is decided apart from FormatNeedsConversion: any known format other than codes
    // 1 and 3 gets it.
    const bool slow = format != 1 && format != 3 && formatText != RequestData::UNKNOWN_PIXEL_FORMAT_STRING_;
    statusBar_->SetStatusText(wxString::Format("Image: %dx%d, %s%s", current.image.hasData() ? current.image->width : 0,
                                               current.image.hasData() ? current.image->height : 0, formatText,
                                               slow ? "(slow display: Conversion needed)" : ""),
                              4);
    // Field 5 is filled last, from the current display's canvas.
    RefreshCurrentPixelData();
}

void TellurixFrame::RefreshCurrentPixelData() {
    // Only the six-field layout has a pixel data field. Full screen mode and a closing window skip
    // the update.
    if (statusBar_->GetFieldsCount() != 6 || windowClosing_ || IsInFullScreenMode()) {
        return;
    }
    statusBar_->SetStatusText(canvases_.at(currentDisplay_)->GetCurrentPixelDataAsString(), 5);
}

void TellurixFrame::UpdateTitle() {
    wxString title = wxString::Format("Tellurix(%s) [%s]", GetTellurixVersionString(), deviceCombo_->GetValue());
    Device* pDev = GetActiveDevice();
    try {
        // The driver version is appended only when the combo text before its first space equals
        // the open device's serial, so the title never pairs one device with another's driver.
        if (pDev != nullptr && IsDeviceOpen(pDev) &&
            deviceCombo_->GetValue().BeforeFirst(' ') == FromUtf8(pDev->serial.readS())) {
            Info info(pDev);
            if (info.driverVersion.isValid()) {
                title += wxString::Format("(driver version: %s)", FromUtf8(info.driverVersion.readS()));
            }
        }
    } catch (const OstaraAcquireException&) {
        // Without the version the title names the device only.
    }
    SetTitle(title);
}

// ---------------------------------------------------------------------------------------------------------------
// The displays
// ---------------------------------------------------------------------------------------------------------------

bool TellurixFrame::ShowImageInDisplay(size_t index, const ImageBufferDesc& image, bool updateDisplay) {
    // at() throws for an index without a canvas rather than reading past the vector.
    ImageCanvas* canvas = canvases_.at(index);
    // The canvas keeps a pointer to the buffer: it must never outlive the snapshot that holds the buffer.
    canvas->ReleaseImage();
    if (!image.getBuffer()) {
        // A descriptor without a buffer leaves the canvas empty and counts as success, so
        // UpdateData reports no format error.
        return true;
    }
    if (!image.hasData()) {
        // An empty image always clears the picture, even while the previous one waits for its paint.
        canvas->ResetRequestInProgressFlag();
    }
    // The result tells UpdateData whether the canvas could show this format.
    return canvas->SetImage(image, updateDisplay);
}

void TellurixFrame::ResetDisplaySkippedCounter(size_t index) {
    canvases_.at(index)->ResetSkippedImagesCounter();
}

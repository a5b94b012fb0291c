// The device list of the main window: the device selector, opening and closing the active device, and the health
// checks that run at start, after a device list update and after opening a device.
#include "TellurixFrame.h"

#include "CaptureThread.h"
#include "DataConversion.h"
#include "DevCtrl.h"
#include "Utf8Text.h"

#include <ostara/acquire/Device.h>
#include <ostara/acquire/Exceptions.h>
#include <ostara/acquire/GenICamFeatures.h>

#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>

using namespace Ostara::acquire;

namespace {

// The serial of a selector entry: the text before its first blank.
wxString SerialOfEntry(const wxString& entry) {
    // wxString::BeforeFirst returns the whole text when it holds no blank. For example, "AB123
    // (Cam, DeviceID: '0')" gives "AB123", and "AB123" alone gives "AB123".
    return entry.BeforeFirst(' ');
}

// A value of a device property, or the fallback when the device does not have it.
template <typename PROP> wxString ReadTextOr(const PROP& prop, const wxString& fallback) {
    // An exception thrown by isValid or readS is swallowed here, so callers can format entries and
    // messages without their own try block. Any failure gives the fallback, just as a missing
    // property does.
    try {
        if (prop.isValid()) {
            return FromUtf8(prop.readS());
        }
    } catch (const OstaraAcquireException&) {
    }
    return fallback;
}

// LaunchFirmwareUpdate looks this program name up in PATH and also uses it in the command line it
// shows when the program is not found.
const char* const FIRMWARE_UPDATE_TOOL = "tzDeviceConfigure";

} // namespace

// Each out pointer that is not null is cleared first. Callers therefore see nullptr in every
// requested slot when there is no property handler, and may pass nullptr for the parts they don't
// need.
Device* TellurixFrame::GetActiveDevice(FunctionInterface** ppFI, Statistics** ppStatistics,
                                       CaptureThread** ppThread) const {
    if (ppFI != nullptr) {
        *ppFI = nullptr;
    }
    if (ppStatistics != nullptr) {
        *ppStatistics = nullptr;
    }
    if (ppThread != nullptr) {
        *ppThread = nullptr;
    }
    if (!devicePropertyHandler_) {
        return nullptr;
    }
    return devicePropertyHandler_->GetActiveDevice(ppFI, ppStatistics, ppThread);
}

void TellurixFrame::WriteLibraryError(const wxString& text, const wxString& errorCodeName, const wxString& origin) {
    // The message is written as two lines: the text with the error code name in parentheses, then
    // a second line with the origin.
    WriteErrorMessage(wxString::Format("\n%s(%s)\n", text, errorCodeName));
    WriteErrorMessage(wxString::Format("Error origin: %s.\n", origin));
}

void TellurixFrame::UpdateDeviceComboBox() {
    const bool connectedOnly = IsChecked(miAction_DisplayConnectedDevicesOnly);
    // The previous entry is captured before Clear wipes it. "No selection" is stored as
    // NO_DEVICE_STRING_, so that case is not searched for again below.
    const wxString previous =
        deviceCombo_->GetSelection() == wxNOT_FOUND ? NO_DEVICE_STRING_ : deviceCombo_->GetValue();
    deviceCombo_->Clear();
    // The table is rebuilt from scratch, so it only holds products that are in the current device
    // list.
    productFirmwareTable_.clear();
    if (devicePropertyHandler_) {
        DeviceManager& devMgr = devicePropertyHandler_->GetDevMgr();
        const unsigned int count = devMgr.deviceCount();
        for (unsigned int i = 0; i < count; ++i) {
            Device* pDev = devMgr.getDevice(i);
            try {
                const wxString product = ReadTextOr(pDev->product, wxEmptyString);
                if (pDev->firmwareVersion.isValid()) {
                    const int firmware = pDev->firmwareVersion.read();
                    auto it = productFirmwareTable_.find(product);
                    // Keeps the highest firmware seen per product text. With two devices of one
                    // product at firmware 3 and 5, the table holds 5, and ToggleCurrentDevice then
                    // warns when the device at 3 is opened.
                    if (it == productFirmwareTable_.end() || it->second < firmware) {
                        productFirmwareTable_[product] = firmware;
                    }
                }
                // The filter is applied only after the firmware table is updated, so devices
                // hidden from the selector still count towards the newest firmware of their
                // product.
                if (connectedOnly && pDev->state.read() != dsPresent) {
                    continue;
                }
                deviceCombo_->Append(wxString::Format("%s (%s, DeviceID: '%s')", ReadTextOr(pDev->serial, "?"), product,
                                                      ReadTextOr(pDev->deviceID, "?")));
            } catch (const OstaraAcquireException& e) {
                // A failing device is logged and gets no entry; the loop goes on with the next
                // index.
                WriteErrorMessage(wxString::Format("Failed to list device %u: %s(%s)\n", i, FromUtf8(e.what()),
                                                   FromUtf8(e.getErrorCodeAsString())));
            }
        }
    }
    if (deviceCombo_->GetCount() == 0) {
        // The placeholder keeps the selector from being empty. GetValue then equals
        // NO_DEVICE_STRING_, which the code below and the other methods test for.
        deviceCombo_->Append(NO_DEVICE_STRING_);
    }
    int selection = 0;
    if (previous != NO_DEVICE_STRING_) {
        // The match is case-sensitive and must equal the whole entry. If the previous device is
        // gone, is hidden by the filter, or its product or ID text changed, the first entry is
        // selected instead.
        const int found = deviceCombo_->FindString(previous, true);
        selection = found == wxNOT_FOUND ? 0 : found;
    }
    deviceCombo_->SetSelection(selection);
    if (devicePropertyHandler_) {
        // The device manager's change counter is recorded together with the flag, at the moment
        // this list was built.
        cachedDeviceManagerChangedCounter_ = devicePropertyHandler_->GetDevMgr().changedCount();
        deviceListCached_ = true;
        if (deviceCombo_->GetValue() != NO_DEVICE_STRING_) {
            // Selecting an entry also makes its device the active one, so the calls below work on
            // the device now shown.
            devicePropertyHandler_->SetActiveDevice(SerialOfEntry(deviceCombo_->GetValue()));
        }
    }
    // These refreshes run even without a handler, so the title and data reflect an empty or
    // placeholder selector.
    UpdateAcquisitionModes();
    UpdateTitle();
    UpdateData(false, false);
}

int TellurixFrame::GetDesiredDeviceIndex(const wxString& serial) const {
    wxString foundSerial;
    if (devicePropertyHandler_) {
        try {
            // Any exception from the lookup leaves foundSerial empty, and then only a literal
            // comparison with the given serial is made.
            Device* pDev = devicePropertyHandler_->GetDevMgr().getDeviceBySerial(ToUtf8(serial), 0, '*');
            if (pDev != nullptr) {
                foundSerial = ReadTextOr(pDev->serial, wxEmptyString);
            }
        } catch (const OstaraAcquireException&) {
        }
    }
    // An entry reads "<serial> (<product>, DeviceID: '<id>')".
    for (unsigned int i = 0; i < deviceCombo_->GetCount(); ++i) {
        const wxString entry = deviceCombo_->GetString(i);
        // The placeholder's first word would otherwise be compared as if it were a serial.
        if (entry == NO_DEVICE_STRING_) {
            continue;
        }
        const wxString entrySerial = SerialOfEntry(entry);
        // The first entry wins. It matches either the given text or the serial the device manager
        // resolved it to; the empty check keeps a failed lookup from matching an entry whose
        // serial part is empty. Example: a given "AB*" resolving to "AB123" selects the entry
        // "AB123 (...)".
        if (entrySerial == serial || (!foundSerial.empty() && entrySerial == foundSerial)) {
            return static_cast<int>(i);
        }
    }
    // -1 means that neither serial appears in the selector.
    return -1;
}

void TellurixFrame::ReselectActiveDevice() {
    // A grid action may have made another device active (an item of a tree that belongs to it).
    const wxString value = deviceCombo_ != nullptr ? deviceCombo_->GetValue() : wxString(NO_DEVICE_STRING_);
    if (devicePropertyHandler_ && value != NO_DEVICE_STRING_) {
        devicePropertyHandler_->SetActiveDevice(SerialOfEntry(value));
    }
}

void TellurixFrame::UpdateDeviceFromComboBox() {
    {
        // The map is cleared under requestDataLock_, like the other changes to these maps in this
        // file.
        std::lock_guard<std::mutex> lock(requestDataLock_);
        settingToDisplayMap_.clear();
    }
    const wxString value = deviceCombo_->GetValue();
    if (devicePropertyHandler_ && value != NO_DEVICE_STRING_) {
        // With the placeholder selected, the active device stays as it was.
        devicePropertyHandler_->SetActiveDevice(SerialOfEntry(value));
    }
    // The map named the settings of the previous device. A device that is open already gets the assignment it gets
    // when it is opened, so its capture settings do not all end up on the first display.
    AssignDefaultSettingToDisplayRelationship();
    // The grids now show another device's trees.
    RefreshToolTipWindowWhenIdle();
    UpdateAcquisitionModes();
    UpdateTitle();
    UpdateData(false, false);
    // Every display gets its skip counter reset and is redrawn with the image it already holds.
    for (size_t i = 0; i < displayData_.size(); ++i) {
        ResetDisplaySkippedCounter(i);
        ShowImageInDisplay(i, displayData_[i].image, true);
    }
}

void TellurixFrame::OnDevComboTextChanged(wxCommandEvent&) {
    // The dialog controls are set up after the device switch, so they match the new active device.
    UpdateDeviceFromComboBox();
    SetupDlgControls();
}

void TellurixFrame::OnUseDevice(wxCommandEvent&) {
    ToggleCurrentDevice();
}

void TellurixFrame::OnUpdateDeviceList(wxCommandEvent&) {
    UpdateDeviceList();
}

void TellurixFrame::OnDisplayConnectedDevicesOnly(wxCommandEvent& e) {
    // The menu check is set from the event before the rebuild, because UpdateDeviceComboBox reads
    // it through IsChecked.
    SetCheck(miAction_DisplayConnectedDevicesOnly, e.IsChecked());
    UpdateDeviceComboBox();
    SetupDlgControls();
}

void TellurixFrame::OnDefaultDeviceInterfaceLayout(wxCommandEvent& e) {
    // Every event ID other than the DeviceSpecific item selects "GenICam".
    const wxString layout =
        e.GetId() == miAction_DefaultDeviceInterface_DeviceSpecific ? wxString("DeviceSpecific") : wxString("GenICam");
    SetCheck(e.GetId(), true);
    // Device layouts are rewritten only when the chosen layout really changes; picking the current
    // one again only updates the check mark and controls.
    if (layout != defaultDeviceInterfaceLayout_) {
        defaultDeviceInterfaceLayout_ = layout;
        UpdateDeviceInterfaceLayouts();
    }
    SetupDlgControls();
}

void TellurixFrame::OnUserExperienceComboTextChanged(wxCommandEvent&) {
    UpdateUserExperience(userExperienceCombo_->GetValue());
}

void TellurixFrame::UpdateDeviceList() {
    if (!devicePropertyHandler_) {
        return;
    }
    wxBusyCursor busy;
    WriteLogMessage("Updating device list...\n");
    wxStopWatch stopWatch;
    try {
        // A failed update is logged, not thrown. The timing and both health checks below still
        // run, working on whatever list the manager holds.
        devicePropertyHandler_->GetDevMgr().updateDeviceList();
    } catch (const OstaraAcquireException& e) {
        WriteLibraryError(FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString()), FromUtf8(e.getErrorOrigin()));
    }
    WriteLogMessage(wxString::Format("Updating device list took %ld ms.\n", stopWatch.Time()));
    // The selector itself is not rebuilt here.
    CheckUnreachableDevices();
    CheckForPotentialFirewallIssues();
}

void TellurixFrame::OpenDriverWithTimeMeassurement(Device* pDev) {
    const wxString serial = ReadTextOr(pDev->serial, wxEmptyString);
    wxStopWatch stopWatch;
    // The display count is passed to the handler, and the text it returns is appended to the
    // timing log line. Exceptions from OpenDriver reach the caller.
    const wxString text = devicePropertyHandler_->OpenDriver(serial, this, static_cast<unsigned int>(displays_.size()));
    WriteLogMessage(wxString::Format("Opening device '%s' took %ld ms.\n%s", serial, stopWatch.Time(), text));
}

void TellurixFrame::ToggleCurrentDevice() {
    FunctionInterface* pFI = nullptr;
    CaptureThread* pThread = nullptr;
    // A non-null device implies devicePropertyHandler_ exists, since GetActiveDevice returns
    // nullptr without one. Later calls rely on that.
    Device* pDev = GetActiveDevice(&pFI, nullptr, &pThread);
    if (pDev == nullptr) {
        return;
    }
    wxBusyCursor busy;
    // The selector index appears only in the log messages.
    const int index = deviceCombo_->GetSelection();
    const wxString serial = ReadTextOr(pDev->serial, wxEmptyString);
    // Whether the device is open decides the direction of the toggle: an open device is closed and
    // a closed one is opened.
    const bool closing = pDev->isOpen();
    WriteLogMessage(wxString::Format("Trying to %s device %d (%s)...\n", closing ? "close" : "open", index, serial));
    try {
        if (closing) {
            // A second toggle while a close is running does nothing. The flag is cleared after a
            // finished close, or in the catch below when the close throws.
            if (closeInProgress_) {
                return;
            }
            closeInProgress_ = true;
            // While the window is closing, the displays are left as they are.
            if (!windowClosing_) {
                for (size_t i = 0; i < displayData_.size(); ++i) {
                    // -1 marks a display that holds no request. Other requests are unlocked
                    // through the capture thread before the display data is replaced.
                    if (pThread != nullptr && displayData_[i].requestNr != -1) {
                        pThread->UnlockRequest(displayData_[i].requestNr, true);
                    }
                    // After the reset, each display shows the default image of an empty
                    // RequestData.
                    displayData_[i] = RequestData();
                    ResetDisplaySkippedCounter(i);
                    ShowImageInDisplay(i, displayData_[i].image, true);
                }
            }
            {
                // Both maps referred to the device being closed, so they are emptied under the
                // same lock as in UpdateDeviceFromComboBox.
                std::lock_guard<std::mutex> lock(requestDataLock_);
                settingToDisplayMap_.clear();
                sequencerSetToDisplayMap_.clear();
            }
            wxStopWatch stopWatch;
            devicePropertyHandler_->CloseDriver(serial);
            WriteLogMessage(wxString::Format("Closing device '%s' took %ld ms.\n", serial, stopWatch.Time()));
            UpdateData(false, false);
            RefreshToolTipWindowWhenIdle();
            closeInProgress_ = false;
            // Any pending single-frame request counts as finished once the device is closed.
            singleFrameOutstanding_ = false;
        } else {
            // 1. A device that still uses a deprecated interface layout.
            if (pDev->interfaceLayout.isValid() && pDev->interfaceLayout.read() != dilGenICam) {
                // The deprecation warning is shown only if "GenICam" is one of the layouts this
                // device offers.
                std::vector<TDeviceInterfaceLayout> layouts;
                pDev->interfaceLayout.getTranslationDictValues(layouts);
                if (std::find(layouts.begin(), layouts.end(), dilGenICam) != layouts.end()) {
                    const int answer = ui_->MessageBox(
                        "This interface layout has been declared deprecated. Please think about porting an "
                        "application using it to the interface layout 'GenICam' instead. Do you wish to proceed?",
                        "WARNING", wxYES_NO | wxICON_WARNING);
                    // Any answer but Yes cancels the open. The return skips SetupDlgControls,
                    // UpdateTitle and the checks at the end of this method.
                    if (answer != wxYES) {
                        WriteLogMessage(
                            wxString::Format("Opening of device '%s' in '%s' interface layout canceled by user.\n",
                                             serial, FromUtf8(pDev->interfaceLayout.readS())));
                        return;
                    }
                }
            }
            // 2. A newer firmware is known for this product.
            if (pMIWarnOnOutdatedFirmware_->IsChecked() && pDev->firmwareVersion.isValid()) {
                // The product text must match the key written by UpdateDeviceComboBox exactly, or
                // no warning is given.
                const wxString product = ReadTextOr(pDev->product, wxEmptyString);
                const auto it = productFirmwareTable_.find(product);
                // Only a strictly higher known version warns. Example: table 5 and device 3 warns;
                // table 5 and device 5 does not.
                if (it != productFirmwareTable_.end() && it->second > pDev->firmwareVersion.read()) {
                    WriteErrorMessage(wxString::Format(
                        "WARNING: Device '%s' uses an outdated firmware version. It's recommended to update the "
                        "firmware with tzDeviceConfigure.\n",
                        serial));
                    const int answer = ui_->MessageBox(
                        wxString::Format(
                            "Device '%s' uses an outdated firmware version.\n\nPress 'Yes' to continue without "
                            "updating the firmware.\n\nPress 'No' to launch tzDeviceConfigure and update the firmware "
                            "of the device(WARNING: Under some versions of Windows this will only work if the current "
                            "application has been started with the 'Run as administrator' option.\n\nPress 'Cancel' "
                            "to continue without updating the firmware and never see this message again. You can "
                            "later re-enable this message box under 'Settings -> Warn On Outdated Firmware'.",
                            serial),
                        "Firmware Update Available", wxYES_NO | wxCANCEL | wxICON_WARNING);
                    // No starts the update tool, refreshes the device list and leaves the device
                    // closed. Cancel turns the warning off and goes on opening; Yes simply goes
                    // on.
                    if (answer == wxNO) {
                        LaunchFirmwareUpdate(serial);
                        UpdateDeviceList();
                        return;
                    }
                    if (answer == wxCANCEL) {
                        pMIWarnOnOutdatedFirmware_->Check(false);
                    }
                }
            }
            // 3. Open, with one more attempt after a device list update when that is wanted.
            try {
                // When automatic reconnect is off, the first failure is rethrown. Otherwise one
                // more attempt follows a device list update, and a second failure goes to the
                // outer catch.
                OpenDriverWithTimeMeassurement(pDev);
            } catch (const OstaraAcquireException& e) {
                if (!IsChecked(miAction_AutomaticallyReconnect)) {
                    throw;
                }
                WriteErrorMessage(wxString::Format("Opening device '%s' failed: %s(%s). Updating the device list "
                                                   "and trying once more.\n",
                                                   serial, FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString())));
                UpdateDeviceList();
                OpenDriverWithTimeMeassurement(pDev);
            }
            // 4. The open device's settings.
            UpdateAcquisitionModes();
            // The thread pointer is fetched again after opening; the value read before the open is
            // not reused.
            GetActiveDevice(&pFI, nullptr, &pThread);
            if (pThread != nullptr) {
                pThread->SetUserInterface(ui_.get());
            }
            // The usage mode follows the menu's Manual check; if it is not checked, the mode is
            // automatic.
            SetupCaptureSettingsUsageMode(IsChecked(miCapture_CaptureSettings_UsageMode_Manual) ? csumManual
                                                                                                : csumAutomatic);
            SetupImageProcessingMode();
            UpdateSettingTable();
            AssignDefaultSettingToDisplayRelationship();
            SetupGUIOnFirstRun();
            RefreshToolTipWindowWhenIdle();
        }
        // The final state is read from the device, so the log shows the real result of the toggle.
        WriteLogMessage(wxString::Format("Device %d (%s) %s\n", index, serial, pDev->isOpen() ? "opened" : "closed"));
    } catch (const OstaraAcquireException& e) {
        // Clearing the flag here keeps a close that threw from blocking every later close.
        closeInProgress_ = false;
        WriteLibraryError(FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString()), FromUtf8(e.getErrorOrigin()));
    }
    SetupDlgControls();
    UpdateTitle();
    // The checks run whenever the device ends up open, including after a close that threw before
    // the driver closed.
    if (pDev->isOpen()) {
        CheckForDriverPerformanceIssues(pDev);
        CheckForPotentialBufferIssues(pDev);
    }
}

void TellurixFrame::LaunchFirmwareUpdate(const wxString& serial) {
    // The update tool is a separate program of the device maker; it is only started when it is installed.
    wxPathList searchPath;
    searchPath.AddEnvList("PATH");
    // FindAbsoluteValidPath returns an empty string when the program is in no PATH folder.
    const wxString tool = searchPath.FindAbsoluteValidPath(FIRMWARE_UPDATE_TOOL);
    const wxString commandLine = wxString::Format("%s update_fw=%s", FIRMWARE_UPDATE_TOOL, serial);
    if (tool.empty()) {
        const wxString text = wxString::Format(
            "The firmware of device '%s' can't be updated from here: no firmware update tool is installed ('%s' was "
            "not found in any folder of PATH). Install the device maker's configuration tool and run '%s' to update "
            "the firmware.\n",
            serial, FIRMWARE_UPDATE_TOOL, commandLine);
        WriteErrorMessage(text);
        // The same text goes to the log and to a message box, and the update is not attempted.
        ui_->MessageBox(text, "Error", wxOK | wxICON_ERROR);
        return;
    }
    // The absolute path found above is started, with the serial as the update_fw argument. A start
    // failure is only logged.
    if (!ui_->StartProgram(tool + " update_fw=" + serial)) {
        WriteErrorMessage(wxString::Format("Failed to start '%s'.\n", commandLine));
    }
}

void TellurixFrame::ShowHealthCheckBox(const wxString& message, const wxString& caption, wxMenuItem* warnItem) {
    // The lambda captures copies of the texts, so it stays valid when it runs later through
    // CallAfter. No ends the program, Cancel unchecks warnItem so the check is skipped from then
    // on, and Yes does nothing.
    auto ask = [this, message, caption, warnItem]() {
        const int answer = ui_->MessageBox(message, caption, wxYES_NO | wxCANCEL | wxICON_WARNING);
        if (answer == wxNO) {
            ui_->EndProgram();
        } else if (answer == wxCANCEL) {
            warnItem->Check(false);
        }
    };
    // Before the window is shown (at start) the question waits until the window is on screen.
    if (!IsShown()) {
        // CallAfter queues the question on the event loop instead of showing it at once.
        CallAfter(ask);
    } else {
        ask();
    }
}

void TellurixFrame::CheckUnreachableDevices() {
    // Checking the menu item first avoids walking the device list when this warning is turned off.
    if (!devicePropertyHandler_ || !pMIWarnOnUnreachableDevices_->IsChecked()) {
        return;
    }
    DeviceManager& devMgr = devicePropertyHandler_->GetDevMgr();
    wxString lines;
    unsigned int count = 0;
    for (unsigned int i = 0; i < devMgr.deviceCount(); ++i) {
        Device* pDev = devMgr.getDevice(i);
        try {
            // A device whose state can't be read is skipped and not counted.
            if (pDev->state.isValid() && pDev->state.read() == dsUnreachable) {
                ++count;
                lines += wxString::Format("%s(%s)\n", ReadTextOr(pDev->serial, "?"), ReadTextOr(pDev->product, "?"));
            }
        } catch (const OstaraAcquireException&) {
        }
    }
    if (count == 0) {
        return;
    }
    // The plural "s" is chosen by count. For example, 1 gives "1 device are", and 2 gives "2
    // devices are".
    const wxString text =
        wxString::Format("WARNING: %u device%s are currently reported as 'unreachable'. This indicates a compliant "
                         "device has been detected but for some reasons cannot be used at the moment. For GEV devices "
                         "this might be a result of an incorrect network configuration (run 'tzIPConfigure' to get "
                         "more information on this). For U3V devices this might be a result of the device being bound "
                         "to a different (third party) U3V device driver. Refer to the documentation in section "
                         "'Troubleshooting' for additional information regarding this issue.\n\nThe following devices "
                         "are currently not reachable:\n",
                         count, count == 1 ? "" : "s") +
        lines;
    // The full list is always logged. The box can still be dismissed for good through its Cancel
    // answer.
    WriteErrorMessage(text);
    ShowHealthCheckBox(
        wxString::Format("%s\n\nPress 'Yes' to continue anyway.\n\nPress 'No' to end this application and resolve the "
                         "issue.\n\nPress 'Cancel' to continue anyway and never see this message again. You can later "
                         "re-enable this message box under 'Settings -> Warn On Unreachable Devices'.",
                         text),
        "Unreachable Device(s) Detected", pMIWarnOnUnreachableDevices_);
}

bool TellurixFrame::IsGenTLDriverInstalled() const {
    if (!devicePropertyHandler_) {
        return false;
    }
    try {
        // The search starts at the parent of the device manager's handle, two levels deep for
        // lists only.
        ComponentLocator locator(Component(devicePropertyHandler_->GetDevMgr().hDmr()).parent().hObj());
        const HOBJ hDriver = locator.findComponent("Drivers/tzGenTLConsumer", smListsOnly, 2);
        if (hDriver == TZDM_INVALID_HANDLE) {
            return false;
        }
        // The driver counts as installed only if its list also has a "FullPath" entry one level
        // below it. Any exception means not installed.
        return ComponentLocator(hDriver).findComponent("FullPath", smAnyComponent, 1) != TZDM_INVALID_HANDLE;
    } catch (const OstaraAcquireException&) {
        return false;
    }
}

unsigned int TellurixFrame::GetGenTLDeviceCount() const {
    // Zero is returned both when the driver is missing and when its Devices list is missing or
    // throws.
    if (!IsGenTLDriverInstalled()) {
        return 0;
    }
    try {
        ComponentLocator locator(Component(devicePropertyHandler_->GetDevMgr().hDmr()).parent().hObj());
        const HOBJ hDevices = locator.findComponent("Drivers/tzGenTLConsumer/Devices", smListsOnly, 3);
        if (hDevices == TZDM_INVALID_HANDLE) {
            return 0;
        }
        return ComponentList(hDevices).size();
    } catch (const OstaraAcquireException&) {
        return 0;
    }
}

void TellurixFrame::CheckForPotentialFirewallIssues() {
    // The warning comes only when the driver is installed yet lists no devices at all.
    if (!pMIWarnOnPotentialFirewallIssues_->IsChecked() || !IsGenTLDriverInstalled() || GetGenTLDeviceCount() != 0) {
        return;
    }
    ShowHealthCheckBox(
        "Even though the GenICam/GenTL capture driver is installed no compatible device could be detected. If you "
        "where expecting to see one or more GEV(GigE Vision) compliant device(s) please check your systems firewall "
        "and IP configuration as well as the network configuration on the devices you want to access (run "
        "'tzIPConfigure' to do this).\n\nPress 'Yes' to continue anyway.\n\nPress 'No' to end this application and "
        "resolve the issue.\n\nPress 'Cancel' to continue anyway and never see this message again. You can later "
        "re-enable this message box under 'Settings -> Warn On Potential Firewall Issues'.",
        "No GenICam/GenTL Devices Detected", pMIWarnOnPotentialFirewallIssues_);
}

void TellurixFrame::CheckForDriverPerformanceIssues(Device*) {
    // Both warnings concern drivers of another operating system family; on this platform there is nothing to check.
}

void TellurixFrame::CheckForPotentialBufferIssues(Device* pDev) {
    wxString deviceType;
    try {
        // Only devices in the GenICam layout are checked. Any exception while reading the device
        // type ends the check silently.
        if (!pDev->interfaceLayout.isValid() || pDev->interfaceLayout.read() != dilGenICam) {
            return;
        }
        GenICam::DeviceControl deviceControl(pDev, "Base");
        if (!deviceControl.DeviceType.isValid()) {
            return;
        }
        deviceType = FromUtf8(deviceControl.DeviceType.readS());
    } catch (const OstaraAcquireException&) {
        return;
    }
    BufferCheckResult result;
    // "GEV" selects the network buffer check and "U3V" the USB one; any other type gets no check.
    if (deviceType == "GEV") {
        result = CheckNetworkBuffers(*systemValueReader_);
    } else if (deviceType == "U3V") {
        result = CheckUsbBuffers(*systemValueReader_);
    } else {
        return;
    }
    // A failed reading of the system values is logged even when the buffer warning is turned off.
    if (result.readFailed) {
        WriteErrorMessage(result.errorText);
        return;
    }
    // The box needs the warning enabled, at least one GenTL device and a low result. A low result
    // alone is neither logged nor shown.
    if (!pMIWarnOnPotentialBufferIssues_->IsChecked() || GetGenTLDeviceCount() == 0 || !result.low) {
        return;
    }
    ShowHealthCheckBox(
        "Even though the GenICam/GenTL capture driver is installed, network receive buffers and/or usbcore(usbfs) "
        "buffers are not configured accordingly. Small buffer size can lead to incomplete frames during acquisition, "
        "or other serious problems. Please configure your system's buffer settings as described in the documentation "
        "of your ORVANE OPTICS camera (Quickstart section).\n\n" +
            result.report +
            "\nPress 'Yes' to continue anyway.\n\nPress 'No' to end this application and resolve the issue.\n\nPress "
            "'Cancel' to continue anyway and never see this message again. You can later re-enable this message box "
            "under 'Settings -> Warn On Potential Network/USB Buffer Issues'.",
        "Low GEV/U3V Buffer Settings Detected", pMIWarnOnPotentialBufferIssues_);
}

void TellurixFrame::UpdateDeviceInterfaceLayouts() {
    if (!devicePropertyHandler_) {
        return;
    }
    DeviceManager& devMgr = devicePropertyHandler_->GetDevMgr();
    // The device count is cached as the count seen by this pass.
    cachedDeviceCount_ = devMgr.deviceCount();
    for (unsigned int i = 0; i < cachedDeviceCount_; ++i) {
        Device* pDev = devMgr.getDevice(i);
        const wxString serial = ReadTextOr(pDev->serial, "?");
        try {
            // Devices without a writable layout, or already in the chosen layout, are left alone.
            if (!pDev->interfaceLayout.isValid() || !pDev->interfaceLayout.isWriteable() ||
                FromUtf8(pDev->interfaceLayout.readS()) == defaultDeviceInterfaceLayout_) {
                continue;
            }
            std::vector<std::string> allowed;
            pDev->interfaceLayout.getTranslationDictStrings(allowed);
            // A layout the device does not offer is never written; that device keeps its current
            // layout without a message.
            if (std::find(allowed.begin(), allowed.end(), ToUtf8(defaultDeviceInterfaceLayout_)) == allowed.end()) {
                continue;
            }
            pDev->interfaceLayout.writeS(ToUtf8(defaultDeviceInterfaceLayout_));
            WriteLogMessage(wxString::Format("Interface layout for device %u (%s) switched to '%s'.\n", i, serial,
                                             FromUtf8(pDev->interfaceLayout.readS())));
        } catch (const OstaraAcquireException&) {
            // A failure is logged for its device, and the loop goes on with the next one.
            WriteErrorMessage(wxString::Format("Failed to update interface layout for device %u (%s).\n", i, serial));
        }
    }
}

void TellurixFrame::UpdateUserControlledImageProcessingEnableProperties() {
    if (!devicePropertyHandler_) {
        return;
    }
    // Only mode 1 enables the property; every other mode value disables it.
    const TBoolean wanted = defaultImageProcessingMode_ == 1 ? bTrue : bFalse;
    DeviceManager& devMgr = devicePropertyHandler_->GetDevMgr();
    for (unsigned int i = 0; i < devMgr.deviceCount(); ++i) {
        Device* pDev = devMgr.getDevice(i);
        const wxString serial = ReadTextOr(pDev->serial, "?");
        try {
            EnumPropertyI<TBoolean>& prop = pDev->userControlledImageProcessingEnable;
            // A write happens only when the value differs, so devices already matching produce no
            // log line.
            if (!prop.isValid() || !prop.isWriteable() || prop.read() == wanted) {
                continue;
            }
            prop.write(wanted);
            WriteLogMessage(wxString::Format("'UserControlledImageProcessingEnable' for device %u (%s) switched to "
                                             "'%s'.\n",
                                             i, serial, FromUtf8(prop.readS())));
        } catch (const OstaraAcquireException&) {
            WriteErrorMessage(wxString::Format(
                "Failed to update 'UserControlledImageProcessingEnable' for device %u (%s).\n", i, serial));
        }
    }
}

void TellurixFrame::BuildUserExperienceEntries() {
    try {
        // The selector offers levels visLevel0 through visLevel2. An exception at any level clears
        // the partial list and marks visibility levels as unsupported.
        for (int level = visLevel0; level <= visLevel2; ++level) {
            userExperienceCombo_->Append(
                FromUtf8(Component::visibilityAsString(static_cast<TComponentVisibility>(level))));
        }
        visibilityLevelsSupported_ = true;
    } catch (const OstaraAcquireException&) {
        userExperienceCombo_->Clear();
        visibilityLevelsSupported_ = false;
        visibilityLevelQueryRefused_ = true;
    }
}

void TellurixFrame::UpdateUserExperience(const wxString& text) {
    // The search runs up to visLevel3, one level beyond the entries built above. The first level
    // whose text equals the given text becomes the global user level.
    for (int level = visLevel0; level <= visLevel3; ++level) {
        try {
            if (FromUtf8(Component::visibilityAsString(static_cast<TComponentVisibility>(level))) == text) {
                GlobalDataStorage::Instance()->SetCurrentUserLevel(level);
                userExperience_ = text;
                return;
            }
        } catch (const OstaraAcquireException&) {
            // An exception ends the search without any change; text that matches no level also
            // changes nothing.
            return;
        }
    }
}

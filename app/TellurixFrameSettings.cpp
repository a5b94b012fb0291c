// Settings management of the main window: saving and loading the active device's settings, deleting stored
// settings, dropping a setting file onto the grids, and the capture settings of a device: creating them, showing
// their hierarchy, the usage mode and which display shows the images taken with each of them.
#include "TellurixFrame.h"

#include "CaptureThread.h"
#include "DevCtrl.h"
#include "SettingDialogs.h"
#include "Utf8Text.h"

#include <ostara/acquire/Device.h>
#include <ostara/acquire/Exceptions.h>

#include <wx/combobox.h>
#include <wx/dnd.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

using namespace Ostara::acquire;

namespace {

// Turns a numeric result code into its text name using the library exception's static lookup. The
// name is converted from UTF-8 so it can be placed in wxString messages.
wxString CodeName(int code) {
    return FromUtf8(OstaraAcquireException::getErrorCodeAsString(code));
}

// The scopes offered when settings are saved or loaded by name, in the order shown.
const TScope SCOPES[] = {sUser, sGlobal};

// The entries must stay in the same order as SCOPES, because the index the user picks is used
// directly as an index into SCOPES. Choice 0 gives sUser and choice 1 gives sGlobal.
wxArrayString ScopeChoices() {
    wxArrayString choices;
    choices.Add("user specific(default)");
    choices.Add("system wide");
    return choices;
}

// Any scope other than sGlobal is described as user specific in the log messages.
wxString ScopeWord(TScope scope) {
    return scope == sGlobal ? wxString("global") : wxString("user specific");
}

// Filter for the file dialogs: the part before '|' is the label shown to the user, and the part
// after it is the pattern matched.
const wxString SETTING_FILE_WILDCARD = "tz-settings Files (*.xml)|*.xml";

// Loads the first of the files dropped onto a property grid as the active device's settings.
class DnDCaptureSetting : public wxFileDropTarget {
public:
    // pFrame: the main window, which owns the grids this target is attached to.
    explicit DnDCaptureSetting(TellurixFrame* pFrame) : pFrame_(pFrame) {}
    // The drop coordinates are ignored. The frame's load result tells wx whether the drop was
    // accepted, so an empty list or a failed load rejects the drop.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        return pFrame_->LoadDroppedSettingFiles(files);
    }

private:
    // Not owned. The frame must outlive the grids that carry this target.
    TellurixFrame* pFrame_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Saving and loading
// ---------------------------------------------------------------------------------------------------------------

wxString TellurixFrame::SelectedDeviceSerial() const {
    // The combo text is taken to start with the serial, so everything before the first space is
    // returned. With no space the whole text is returned, and an empty combo gives an empty
    // string.
    return deviceCombo_->GetValue().BeforeFirst(' ');
}

// Runs the given transfer under a busy cursor while timing it, then logs the elapsed milliseconds
// together with the selected device's serial. save only chooses the verb in the log line, and the
// transfer's result code is passed back unchanged.
int TellurixFrame::TimedSettingTransfer(bool save, const std::function<int()>& transfer) {
    wxBusyCursor busy;
    wxStopWatch stopWatch;
    const int result = transfer();
    WriteLogMessage(wxString::Format("%s a setting for device '%s' took %ld ms.\n", save ? "Saving" : "Loading",
                                     SelectedDeviceSerial(), stopWatch.Time()));
    return result;
}

// Converts name to UTF-8 before it reaches the library. flags and scope are passed through
// unchanged, so the same helper serves named settings (sfNative) and file exports (sfFile).
int TellurixFrame::SaveDeviceSetting(FunctionInterface* pFI, const wxString& name, TStorageFlag flags, TScope scope) {
    return TimedSettingTransfer(true, [&] { return pFI->saveSetting(ToUtf8(name), flags, scope); });
}

// Mirrors SaveDeviceSetting for loading. It is timed and logged the same way, and its result code
// is returned for the caller to check.
int TellurixFrame::LoadDeviceSetting(FunctionInterface* pFI, const wxString& name, TStorageFlag flags, TScope scope) {
    return TimedSettingTransfer(false, [&] { return pFI->loadSetting(ToUtf8(name), flags, scope); });
}

// Only two result codes get extra text: an incompatible-components code adds two possible reasons,
// and the import/export-not-possible code adds one. Any other code shows just the given text. The
// message is written to the error log and also shown in a box.
void TellurixFrame::DisplaySettingLoadSaveErrorMessage(const wxString& text, int code) {
    wxString message = text;
    if (code == PH_INCOMPATIBLE_COMPONENTS) {
        message += wxString::Format(
            "\nPossible reason %d:\nThe selected setting is not compatible with the selected device. It might have "
            "been created using a different device family or product. For devices operated in 'GenICam' interface "
            "layout a setting must have been created with a device of the same product type while in "
            "'DeviceSpecific' interface layout also the same family would be sufficient.\n",
            1);
        message += wxString::Format("\nPossible reason %d:\nThe selected setting is not compatible with the current "
                                    "driver version. It might have been created using a newer driver version that "
                                    "uses a different setting format.\n",
                                    2);
    } else if (code == DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW) {
        message += wxString::Format("\nPossible reason %d:\nSome devices e.g. those operated in interface layout "
                                    "'GenICam' do no support import/export of settings while they stream image/chunk "
                                    "data, so stopping the acquisition might fix the problem.\n",
                                    1);
    }
    WriteErrorMessage(message + "\n");
    ui_->MessageBox(message, "Failed to load/save setting", wxOK | wxICON_INFORMATION);
}

// Returns false, leaving scope untouched, when the dialog is canceled (negative choice) or the
// index falls outside SCOPES. With two scopes, only 0 and 1 are accepted.
bool TellurixFrame::SelectSettingScope(bool save, TScope& scope) {
    const wxString text =
        save ? wxString("Please select the scope to which this setting shall be exported.\nPlease note that storing a "
                        "setting for system wide usage might\nrequire certain user privileges not available to every "
                        "user.\nSystem wide settings can be used by every user logged on to this system.")
             : wxString("Please select the scope from where for this setting shall be imported.\nSystem wide settings "
                        "can be used by every user logged on to this system,\nbut only certain users might be able to "
                        "modify them.");
    const int choice = ui_->GetSingleChoice(text, "Select the settings scope", ScopeChoices());
    if (choice < 0 || choice >= static_cast<int>(sizeof(SCOPES) / sizeof(SCOPES[0]))) {
        return false;
    }
    scope = SCOPES[choice];
    return true;
}

// Saves or loads the user-scope default setting of the active device. Loading also requires
// devicePropertyHandler_ to be set, while saving does not. After a successful load, the capture
// thread's setting table is refreshed so it matches the device's new state.
void TellurixFrame::SaveOrLoadDefault(bool save) {
    FunctionInterface* pFI = nullptr;
    GetActiveDevice(&pFI);
    if (pFI == nullptr || (!save && !devicePropertyHandler_)) {
        return;
    }
    // pFI and save are captured by value. The lambda only runs inside TimedSettingTransfer, which
    // calls it once before returning.
    const int result = TimedSettingTransfer(
        save, [pFI, save] { return save ? pFI->saveSettingToDefault(sUser) : pFI->loadSettingFromDefault(sUser); });
    if (result != DMR_NO_ERROR) {
        DisplaySettingLoadSaveErrorMessage(
            save ? wxString::Format(
                       "Storing settings for the current device to the default location failed. Result: %s.\n",
                       CodeName(result))
                 : wxString::Format(
                       "Loading settings for the current device from the default location failed. Result: %s.\n",
                       CodeName(result)),
            result);
        return;
    }
    // Only loading changes the device's parameters, so only that branch refreshes the setting
    // table.
    if (save) {
        WriteLogMessage("Successfully stored current settings for the current device to the default location.\n");
    } else {
        UpdateSettingTable();
        WriteLogMessage("Successfully loaded current settings for the current device from the default location.\n");
    }
}

void TellurixFrame::OnSaveToDefault(wxCommandEvent&) {
    SaveOrLoadDefault(true);
}

void TellurixFrame::OnLoadFromDefault(wxCommandEvent&) {
    SaveOrLoadDefault(false);
}

// product selects the setting name. When true, the product name read from the device is used;
// otherwise the serial from the combo is used. The scope is asked for before anything is read, so
// canceling that dialog aborts with no device access.
void TellurixFrame::SaveOrLoadByName(bool save, bool product) {
    FunctionInterface* pFI = nullptr;
    Device* pDev = GetActiveDevice(&pFI);
    // Product mode needs the Device in order to read its product property. Serial mode only needs
    // the function interface.
    if (pFI == nullptr || (product && pDev == nullptr)) {
        return;
    }
    TScope scope = sUser;
    if (!SelectSettingScope(save, scope)) {
        return;
    }
    const wxString deviceText = deviceCombo_->GetValue();
    wxString productName;
    try {
        // Reading the product property may throw. The exception is logged and the operation stops
        // before any transfer takes place.
        productName = product ? FromUtf8(pDev->product.readS()) : wxString();
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("%s(%s)\n", FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString())));
        return;
    }
    // For example, the combo text "ABC123 extra" gives the setting name "ABC123".
    const wxString name = product ? productName : SelectedDeviceSerial();
    const int result =
        save ? SaveDeviceSetting(pFI, name, sfNative, scope) : LoadDeviceSetting(pFI, name, sfNative, scope);
    if (result != DMR_NO_ERROR) {
        wxString text;
        if (save) {
            text = product ? wxString::Format("Storing settings for product range %s failed. Result: %s.\n",
                                              productName, CodeName(result))
                           : wxString::Format("Storing settings for device %s failed. Result: %s.\n", deviceText,
                                              CodeName(result));
        } else {
            text = product ? wxString::Format("Loading settings for the current product type failed. Result: %s.\n",
                                              CodeName(result))
                           : wxString::Format("Loading settings for the current device failed. Result: %s.\n",
                                              CodeName(result));
        }
        DisplaySettingLoadSaveErrorMessage(text, result);
        return;
    }
    if (!save) {
        UpdateSettingTable();
    }
    // The log names the whole combo text for a device, not just the serial that was used as the
    // setting name.
    WriteLogMessage(wxString::Format(product ? "Successfully %s current settings with %s scope for product range %s.\n"
                                             : "Successfully %s current settings with %s scope for device %s.\n",
                                     save ? "stored" : "loaded", ScopeWord(scope), product ? productName : deviceText));
}

void TellurixFrame::OnSaveCurrentProduct(wxCommandEvent&) {
    SaveOrLoadByName(true, true);
}

void TellurixFrame::OnSaveActiveDevice(wxCommandEvent&) {
    SaveOrLoadByName(true, false);
}

void TellurixFrame::OnLoadCurrentProduct(wxCommandEvent&) {
    SaveOrLoadByName(false, true);
}

void TellurixFrame::OnLoadActiveDevice(wxCommandEvent&) {
    SaveOrLoadByName(false, false);
}

// Asks for the path before checking the device, so the dialog appears even without an active
// device. Nothing happens on cancel (empty path) or when no device is active. File exports always
// use sfFile with sGlobal.
void TellurixFrame::OnExportActiveDevice(wxCommandEvent&) {
    const wxString path = ui_->SelectFile("Select a filename", SETTING_FILE_WILDCARD, true);
    FunctionInterface* pFI = nullptr;
    GetActiveDevice(&pFI);
    if (path.empty() || pFI == nullptr) {
        return;
    }
    const int result = SaveDeviceSetting(pFI, path, sfFile, sGlobal);
    if (result != DMR_NO_ERROR) {
        DisplaySettingLoadSaveErrorMessage(
            wxString::Format("Storing of data to %s failed(error code: %d(%s)).", path, result, CodeName(result)),
            result);
    } else {
        WriteLogMessage(wxString::Format("Successfully stored data to %s.\n", path));
    }
}

void TellurixFrame::OnLoadActiveDeviceFromFile(wxCommandEvent&) {
    const wxString path = ui_->SelectFile("Select a filename", SETTING_FILE_WILDCARD, false);
    if (!path.empty()) {
        LoadActiveDeviceFromFile(path);
    }
}

// Returns whether the setting was applied, which lets the drop target report acceptance. On
// success it refreshes the capture setting table and then the dialog controls; every failure path
// returns before either refresh.
bool TellurixFrame::LoadActiveDeviceFromFile(const wxString& path) {
    FunctionInterface* pFI = nullptr;
    GetActiveDevice(&pFI);
    if (pFI == nullptr) {
        ui_->MessageBox("You can only load a setting if the device currently selected has been initialised before.",
                        "Failed to load setting", wxOK | wxICON_INFORMATION);
        return false;
    }
    const int result = LoadDeviceSetting(pFI, path, sfFile, sGlobal);
    if (result != DMR_NO_ERROR) {
        DisplaySettingLoadSaveErrorMessage(
            wxString::Format("Importing data from %s failed(error code: %d(%s)).\n", path, result, CodeName(result)),
            result);
        return false;
    }
    UpdateSettingTable();
    WriteLogMessage(wxString::Format("Successfully imported data from %s.\n", path));
    SetupDlgControls();
    return true;
}

// An empty list returns false, so wx treats the drop as rejected.
bool TellurixFrame::LoadDroppedSettingFiles(const wxArrayString& files) {
    if (files.IsEmpty()) {
        return false;
    }
    // Only the first file is a setting for the active device; further files are ignored.
    return LoadActiveDeviceFromFile(files[0]);
}

// Gives each non-null grid its own drop target object, because wxWindow::SetDropTarget takes
// ownership of the object passed in. Null grids are skipped.
void TellurixFrame::AttachCaptureSettingDropTargets() {
    for (wxPropertyGrid* grid : {driverGrid_, deviceGrid_}) {
        if (grid != nullptr) {
            grid->SetDropTarget(new DnDCaptureSetting(this));
        }
    }
}

// Lists the names in the device's autoLoadSettingOrder that exist as native settings in the user
// or global scope, then deletes the ones the user picks. A name stored in both scopes appears
// twice, once with the "(global storage)" suffix.
void TellurixFrame::OnManageSettings(wxCommandEvent&) {
    Device* pDev = GetActiveDevice();
    if (pDev == nullptr || !pDev->autoLoadSettingOrder.isValid()) {
        return;
    }
    // Each choice remembers the setting's name and scope by its position.
    std::vector<std::pair<std::string, TScope>> entries;
    wxArrayString choices;
    try {
        // If any read from autoLoadSettingOrder throws, the whole operation is aborted before the
        // dialog is shown.
        const unsigned int count = pDev->autoLoadSettingOrder.valCount();
        for (unsigned int i = 0; i < count; ++i) {
            const std::string name = pDev->autoLoadSettingOrder.read(static_cast<int>(i));
            // A setting counts as present only when the static availability check returns
            // DMR_NO_ERROR for that exact scope.
            if (FunctionInterface::isSettingAvailable(name, sfNative, sUser) == DMR_NO_ERROR) {
                choices.Add(FromUtf8(name));
                entries.emplace_back(name, sUser);
            }
            if (FunctionInterface::isSettingAvailable(name, sfNative, sGlobal) == DMR_NO_ERROR) {
                choices.Add(FromUtf8(name) + "(global storage)");
                entries.emplace_back(name, sGlobal);
            }
        }
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("%s(%s)\n", FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString())));
        return;
    }
    if (choices.IsEmpty()) {
        ui_->MessageBox("There are no settings available for configuration for this device!", wxMessageBoxCaptionStr,
                        wxOK);
        return;
    }
    // The selections are positions in choices. choices and entries are filled in the same order,
    // so the same position indexes both lists.
    wxArrayInt selections;
    if (!ui_->GetMultipleChoices("Please select the settings that shall be deleted.\nPlease note that settings that "
                                 "have a name different from the serial\nnumber of the current device might affect the "
                                 "behaviour of other devices as well.",
                                 "Select settings", choices, selections)) {
        return;
    }
    for (const int position : selections) {
        // A position outside entries is logged and skipped, and the remaining selected settings
        // are still deleted.
        if (position < 0 || static_cast<size_t>(position) >= entries.size()) {
            WriteErrorMessage("INTERNAL ERROR! Setting can't be deleted as it can't be located in the internal hash "
                              "table.\n");
            continue;
        }
        const auto& entry = entries[static_cast<size_t>(position)];
        // A failed deletion is logged with its scope number and the loop carries on, so one
        // failure does not stop the others.
        const int result = FunctionInterface::deleteSetting(entry.first, sfNative, entry.second);
        if (result != DMR_NO_ERROR) {
            WriteErrorMessage(wxString::Format("Failed to delete setting %s(scope: %d). Error code: %s.\n",
                                               FromUtf8(entry.first), static_cast<int>(entry.second),
                                               CodeName(result)));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Capture settings
// ---------------------------------------------------------------------------------------------------------------

std::vector<std::pair<std::string, int>> TellurixFrame::ReadCaptureSettings(Device* pDev) const {
    // Reads the translation dictionary of the "Base" image request control's setting property:
    // pairs of a name and an integer. The integer is the key used in settingToDisplayMap_. When
    // the property is not valid the result is empty.
    std::vector<std::pair<std::string, int>> settings;
    ImageRequestControl control(pDev, "Base");
    if (control.setting.isValid()) {
        control.setting.getTranslationDict(settings);
    }
    return settings;
}

// Delegates to the active device's capture thread. Without a thread nothing is refreshed.
void TellurixFrame::UpdateSettingTable() {
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread != nullptr) {
        pThread->UpdateSettingTable();
    }
}

// Rebuilds the map round-robin, so setting i goes to display i % displayCount. For example, 5
// settings on 2 displays give displays 0, 1, 0, 1, 0. The settings are read before the lock is
// taken, so the lock only covers the rebuild.
void TellurixFrame::AssignDefaultSettingToDisplayRelationship() {
    FunctionInterface* pFI = nullptr;
    Device* pDev = GetActiveDevice(&pFI);
    if (pDev == nullptr || pFI == nullptr) {
        return;
    }
    try {
        const std::vector<std::pair<std::string, int>> settings = ReadCaptureSettings(pDev);
        // Using at least 1 avoids a modulo by zero when there are no displays; in that case every
        // setting maps to display 0.
        const size_t displayCount = std::max<size_t>(1, displays_.size());
        std::lock_guard<std::mutex> lock(requestDataLock_);
        settingToDisplayMap_.clear();
        for (size_t i = 0; i < settings.size(); ++i) {
            settingToDisplayMap_[settings[i].second] = i % displayCount;
        }
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("%s(%s)\n", FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString())));
    }
}

// Returns a copy made under the lock, so callers can read the map while other code rewrites the
// original.
std::map<int, size_t> TellurixFrame::GetSettingToDisplayMap() const {
    std::lock_guard<std::mutex> lock(requestDataLock_);
    return settingToDisplayMap_;
}

// When the active device has no capture thread, the mode is not applied anywhere.
void TellurixFrame::SetupCaptureSettingsUsageMode(TCaptureSettingUsageMode mode) {
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread != nullptr) {
        pThread->SetCaptureSettingUsageMode(mode);
    }
}

// One handler serves both usage mode menu items. The Manual item's id selects csumManual and any
// other id selects csumAutomatic. The clicked item is checked before the mode is applied, and the
// dialog controls are refreshed afterwards.
void TellurixFrame::OnCapture_CaptureSettings_UsageMode_Changed(wxCommandEvent& e) {
    SetCheck(e.GetId(), true);
    SetupCaptureSettingsUsageMode(e.GetId() == miCapture_CaptureSettings_UsageMode_Manual ? csumManual : csumAutomatic);
    SetupDlgControls();
}

// Refreshes the device's setting list, then asks for a name and a parent, creates the setting, and
// finally gives it a display. The suggested name counts the existing settings, so 3 existing
// settings give "NewSetting3".
void TellurixFrame::OnCapture_CaptureSettings_CreateCaptureSetting(wxCommandEvent&) {
    FunctionInterface* pFI = nullptr;
    CaptureThread* pThread = nullptr;
    Device* pDev = GetActiveDevice(&pFI, nullptr, &pThread);
    if (pDev == nullptr || pFI == nullptr || pThread == nullptr) {
        return;
    }
    try {
        pFI->updateSettings();
        const std::vector<std::string> names = pFI->getAvailableSettings();
        const wxString name = ui_->GetText(
            "Enter the name of the setting that shall be created(no white-spaces). A setting must have a unique "
            "name.\nPlease note that newly created settings can only be accessed via the property\ngrid is in "
            "'Multiple Settings' or 'Developers' view mode.",
            "Name of the setting", wxString::Format("NewSetting%d", static_cast<int>(names.size())));
        // An empty result covers both a canceled dialog and a blank entry, so the two cannot be
        // told apart here.
        if (name.empty()) {
            WriteLogMessage("Operation canceled by the user OR empty setting name.\n");
            return;
        }
        wxArrayString choices;
        for (const std::string& setting : names) {
            choices.Add(FromUtf8(setting));
        }
        const int choice = ui_->GetSingleChoice(
            "Please select the setting that shall be used as a parent for the setting to create.\nUntouched "
            "parameters in the new setting will automatically change\nwhen the parent settings parameter is "
            "modified.\nFor detailed information about the behaviour of settings please refer to the manual.",
            "Select the parent setting", choices);
        if (choice < 0) {
            WriteLogMessage("Operation canceled by the user.\n");
            return;
        }
        // An index past the end of the list gives an empty parent name, which is reported as an
        // error.
        const wxString parent = static_cast<size_t>(choice) < choices.size() ? choices[choice] : wxString();
        if (parent.empty()) {
            WriteErrorMessage("No parent setting selected.\n");
        }
        // created receives the new setting's component. Its hObj() becomes the key in
        // settingToDisplayMap_.
        ComponentList created;
        const int result = pFI->createSetting(ToUtf8(name), ToUtf8(parent), &created);
        if (result != DMR_NO_ERROR) {
            WriteErrorMessage(wxString::Format("Creation of setting %s based on %s failed. Result: %s.\n", name, parent,
                                               CodeName(result)));
            return;
        }
        UpdateSettingTable();
        const std::vector<std::pair<std::string, int>> settings = ReadCaptureSettings(pDev);
        const size_t displayCount = std::max<size_t>(1, displays_.size());
        // Continues the round-robin using the last position in the refreshed list. For example, 4
        // settings on 3 displays give (4 - 1) % 3 = 0. An empty list gives display 0.
        const size_t display = settings.empty() ? 0 : (settings.size() - 1) % displayCount;
        std::lock_guard<std::mutex> lock(requestDataLock_);
        // emplace leaves an existing entry for the same key in place rather than overwriting it.
        settingToDisplayMap_.emplace(created.hObj(), display);
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("%s(%s)\n", FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString())));
    }
    // Reached after success and after a caught exception, but not after a cancel or a failed
    // creation, which return early.
    SetupDlgControls();
}

// Maps each available setting's name to the value of its "BasedOn" property and shows the result.
// A failure for one setting is logged and skips only that setting. The dialog opens even after an
// outer failure, possibly with a partial or empty map.
void TellurixFrame::OnCapture_CaptureSettings_CaptureSettingHierarchy(wxCommandEvent&) {
    FunctionInterface* pFI = nullptr;
    Device* pDev = GetActiveDevice(&pFI);
    if (pDev == nullptr || pFI == nullptr) {
        return;
    }
    // A std::map keeps the names sorted. emplace keeps the first entry if a name occurs twice.
    std::map<wxString, wxString> hierarchy;
    try {
        pFI->updateSettings();
        for (const std::string& name : pFI->getAvailableSettings()) {
            try {
                DeviceComponentLocator locator(pDev, dmltSetting, name);
                PropertyS basedOn;
                locator.bindComponent(basedOn, "BasedOn");
                hierarchy.emplace(FromUtf8(name), FromUtf8(basedOn.read()));
            } catch (const OstaraAcquireException& e) {
                WriteErrorMessage(wxString::Format("Failed to create setting hierarchy: %s(%s)\n", FromUtf8(e.what()),
                                                   FromUtf8(e.getErrorCodeAsString())));
            }
        }
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("Failed to create setting hierarchy: %s(%s)\n", FromUtf8(e.what()),
                                           FromUtf8(e.getErrorCodeAsString())));
    }
    SettingHierarchyDlg dlg(this, "Current Setting Hierarchy", hierarchy);
    ui_->ShowModalDialog(dlg);
}

// Opens the dialog filled with a copy of the current map and the number of displays. On OK the map
// is rebuilt from scratch, so settings missing from the selections end up with no display.
void TellurixFrame::OnCapture_CaptureSettings_AssignToDisplays(wxCommandEvent&) {
    FunctionInterface* pFI = nullptr;
    Device* pDev = GetActiveDevice(&pFI);
    if (pDev == nullptr || pFI == nullptr) {
        return;
    }
    try {
        const std::vector<std::pair<std::string, int>> settings = ReadCaptureSettings(pDev);
        AssignSettingsToDisplaysDlg dlg(this, "Settings To Display Setup", settings, GetSettingToDisplayMap(),
                                        displays_.size());
        if (ui_->ShowModalDialog(dlg) != wxID_OK) {
            WriteLogMessage("Operation canceled by the user.\n");
            return;
        }
        const std::vector<wxString> selections = dlg.GetSelections();
        std::vector<wxString> failures;
        {
            std::lock_guard<std::mutex> lock(requestDataLock_);
            settingToDisplayMap_.clear();
            // Row r of selections belongs to settings[r]. Rows beyond the shorter of the two lists
            // are ignored.
            for (size_t row = 0; row < settings.size() && row < selections.size(); ++row) {
                // The display number is taken as the decimal text after the last space, so a
                // selection ending in " 2" maps to display 2.
                const wxString text = selections[row].AfterLast(' ');
                unsigned long index = 0;
                if (text.ToULong(&index, 10)) {
                    settingToDisplayMap_[settings[row].second] = index;
                } else {
                    // Unparsable texts are collected here and logged only after the lock is
                    // released, so no logging happens while the lock is held.
                    failures.push_back(text);
                }
            }
        }
        for (const wxString& text : failures) {
            WriteErrorMessage(wxString::Format("Failed to obtain display index from selection '%s'.\n", text));
        }
    } catch (const OstaraAcquireException& e) {
        WriteErrorMessage(wxString::Format("%s(%s)\n", FromUtf8(e.what()), FromUtf8(e.getErrorCodeAsString())));
    }
}

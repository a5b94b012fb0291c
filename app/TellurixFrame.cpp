/*
 * The main window of the camera viewer: it builds the menus, both tool bars, the nested splitters,
 * the two property grids, the image displays and the log notebook, restores its layout and options
 * from wxConfig, and writes them back when it is destroyed. The constructor runs in a fixed order
 * because later steps read what earlier ones created: menus, command line, panels, configuration,
 * device property handler, geometry, sash positions, command states, an optional device from the
 * command line and, last, the feature callback. Menu items with an explicit id go into a map, and
 * IsChecked, SetCheck and EnableCommand use that map while mirroring the state onto any tool that
 * has the same id. SetupDlgControls turns the device and capture thread state from
 * GatherControlInputs into enabled and checked commands. Deinit runs its teardown once, whether
 * reached from OnClose or from the destructor.
 */
#include "TellurixFrame.h"

#include "AboutDlg.h"
#include "FramePositionStorage.h"
#include "ImageCanvas.h"
#include "ToolBitmaps.h"
#include "ValuesFromUserDlg.h"

#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "CaptureEvents.h"
#include "CaptureThread.h"
#include "DevCtrl.h"
#include "PropData.h"
#include "spinctld.h"
#include "TellurixCallback.h"

#include <ostara/acquire/Device.h>
#include <ostara/acquire/Exceptions.h>

#ifndef TELLURIX_VERSION
// Version reported when the build defines no TELLURIX_VERSION.
#define TELLURIX_VERSION "0.0.0"
#endif

// Returns the compile-time version macro; the pointer refers to a string literal, so it stays
// valid for the whole program run.
const char* GetTellurixVersionString() {
    return TELLURIX_VERSION;
}

// Placeholder entry of the device combo; GatherControlInputs compares the combo's text with it to
// decide whether any device is selected.
const wxString TellurixFrame::NO_DEVICE_STRING_ = "No Device";

namespace {

// Shared by the label and the combo of the user experience row, so both show the same tip.
const wxString TOOLTIP_USER_EXPERIENCE =
    "Allows to select the appropriate level of visibility for the user. More experienced users may select a higher "
    "level of visibility to get access to more advanced features";

// Configuration keys backed by the check state of a menu item, in the order they are read and written.
struct CheckKey {
    // Configuration path of the entry.
    const char* key;
    // Menu command id whose check state holds the value.
    int id;
    // Value taken when the configuration has no such key.
    bool defaultValue;
};

// Builds the configuration path of one option of one display, e.g. index 2 and "FitToScreen" give
// "/MainFrame/Settings/Display/2/FitToScreen"; the index is cast because the format uses %d.
wxString DisplayKey(size_t index, const char* name) {
    return wxString::Format("/MainFrame/Settings/Display/%d/%s", static_cast<int>(index), name);
}

// Function-local static, so the store exists on first use regardless of static initialisation
// order; it stays empty (false in a boolean test) until SetUserInterfaceFactory fills it, and only
// frames constructed afterwards consult it.
TellurixFrame::UserInterfaceFactory& UserInterfaceFactoryStore() {
    static TellurixFrame::UserInterfaceFactory factory;
    return factory;
}

// Same pattern as the user interface store, for the system value reader; empty until
// SetSystemValueReaderFactory fills it.
TellurixFrame::SystemValueReaderFactory& SystemValueReaderFactoryStore() {
    static TellurixFrame::SystemValueReaderFactory factory;
    return factory;
}

// Booleans are stored as the longs 1 and 0; any non-zero stored value reads as true, so a stored 5
// counts as checked.
bool ReadBool(wxConfigBase* config, const wxString& key, bool defaultValue) {
    return config->ReadLong(key, defaultValue ? 1 : 0) != 0;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TellurixFrame, PropGridFrameBase)
    EVT_CLOSE(TellurixFrame::OnClose)
    EVT_MENU(miAction_Exit, TellurixFrame::OnAction_Exit)
    EVT_MENU(miAction_UseDevice, TellurixFrame::OnUseDevice)
    EVT_MENU(miAction_UpdateDeviceList, TellurixFrame::OnUpdateDeviceList)
    EVT_MENU(miAction_DisplayConnectedDevicesOnly, TellurixFrame::OnDisplayConnectedDevicesOnly)
    EVT_MENU(miAction_DefaultDeviceInterface_DeviceSpecific, TellurixFrame::OnDefaultDeviceInterfaceLayout)
    EVT_MENU(miAction_DefaultDeviceInterface_GenICam, TellurixFrame::OnDefaultDeviceInterfaceLayout)
    EVT_MENU(miCapture_Acquire, TellurixFrame::OnBtnAcquire)
    EVT_MENU(miCapture_Abort, TellurixFrame::OnBtnAbort)
    EVT_MENU(miCapture_Unlock, TellurixFrame::OnBtnUnlock)
    EVT_MENU(miCapture_DefaultImageProcessingMode_ProcessAll,
             TellurixFrame::OnCapture_DefaultImageProcessingMode_Changed)
    EVT_MENU(miCapture_DefaultImageProcessingMode_ProcessLatestOnly,
             TellurixFrame::OnCapture_DefaultImageProcessingMode_Changed)
    EVT_MENU(miCapture_Recording_SilentMode, TellurixFrame::OnSilentMode)
    EVT_MENU(miCapture_Recording_Continuous, TellurixFrame::OnContinuousRecording)
    EVT_MENU(miCapture_Recording_SetupSequenceSize, TellurixFrame::OnSetupRecordSequenceSize)
    EVT_MENU(miCapture_SetupCaptureQueueDepth, TellurixFrame::OnSetupCaptureQueueDepth)
    EVT_MENU(miSettings_ShowIncompleteFrames, TellurixFrame::OnShowIncompleteFrames)
    EVT_MENU(miSettings_SetUpdateFrequency, TellurixFrame::OnSettings_SetUpdateFrequency)
    EVT_MENU(miSettings_PropGrid_Show, TellurixFrame::OnSettings_PropGrid_Show)
    EVT_MENU(miSettings_PropGrid_ViewMode_StandardView, TellurixFrame::OnSettings_PropGrid_ViewMode)
    EVT_MENU(miSettings_PropGrid_ViewMode_DevelopersView, TellurixFrame::OnSettings_PropGrid_ViewMode)
    EVT_MENU(miSettings_PropGrid_DisplayPropIndicesAsHex, TellurixFrame::OnSettings_PropGrid_ViewFlag)
    EVT_MENU(miSettings_PropGrid_UseDisplayName, TellurixFrame::OnSettings_PropGrid_ViewFlag)
    EVT_MENU(miSettings_PropGrid_UseSelectorGrouping, TellurixFrame::OnSettings_PropGrid_ViewFlag)
    EVT_MENU(miSettings_PropGrid_DisplayToolTips, TellurixFrame::OnSettings_PropGrid_DisplayToolTips)
    EVT_MENU(miSettings_PropGrid_CreateEditorsWithSlider, TellurixFrame::OnSettings_PropGrid_CreateEditorsWithSlider)
    EVT_MENU(miSettings_Analysis_ShowControls, TellurixFrame::OnSettings_Analysis_ShowControls)
    EVT_MENU(miSettings_AllowFastSingleFrameAcquisition, TellurixFrame::OnSettings_AllowFastSingleFrameAcquisition)
    EVT_MENU(miSettings_ShowUpperToolBar, TellurixFrame::OnShowUpperToolBar)
    EVT_MENU(miSettings_ShowLeftToolBar, TellurixFrame::OnShowLeftToolBar)
    EVT_MENU(miSettings_ShowStatusBar, TellurixFrame::OnShowStatusBar)
    EVT_MENU(miSettings_ShowQuickSetupOnDeviceOpen, TellurixFrame::OnSettings_ShowQuickSetupOnUse)
    EVT_MENU(miHelp_About, TellurixFrame::OnHelp_About)
    EVT_MENU(miAction_SaveToDefault, TellurixFrame::OnSaveToDefault)
    EVT_MENU(miAction_SaveCurrentProduct, TellurixFrame::OnSaveCurrentProduct)
    EVT_MENU(miAction_SaveActiveDevice, TellurixFrame::OnSaveActiveDevice)
    EVT_MENU(miAction_ExportActiveDevice, TellurixFrame::OnExportActiveDevice)
    EVT_MENU(miAction_LoadFromDefault, TellurixFrame::OnLoadFromDefault)
    EVT_MENU(miAction_LoadCurrentProduct, TellurixFrame::OnLoadCurrentProduct)
    EVT_MENU(miAction_LoadActiveDevice, TellurixFrame::OnLoadActiveDevice)
    EVT_MENU(miAction_LoadActiveDeviceFromFile, TellurixFrame::OnLoadActiveDeviceFromFile)
    EVT_MENU(miAction_ManageSettings, TellurixFrame::OnManageSettings)
    EVT_MENU(miCapture_CaptureSettings_CreateCaptureSetting,
             TellurixFrame::OnCapture_CaptureSettings_CreateCaptureSetting)
    EVT_MENU(miCapture_CaptureSettings_CaptureSettingHierarchy,
             TellurixFrame::OnCapture_CaptureSettings_CaptureSettingHierarchy)
    EVT_MENU(miCapture_CaptureSettings_AssignToDisplays, TellurixFrame::OnCapture_CaptureSettings_AssignToDisplays)
    EVT_MENU(miCapture_CaptureSettings_UsageMode_Manual, TellurixFrame::OnCapture_CaptureSettings_UsageMode_Changed)
    EVT_MENU(miCapture_CaptureSettings_UsageMode_Automatic,
             TellurixFrame::OnCapture_CaptureSettings_UsageMode_Changed)
    EVT_COMBOBOX(widDeviceComboBox, TellurixFrame::OnDevComboTextChanged)
    EVT_COMBOBOX(widUserExperienceCombo, TellurixFrame::OnUserExperienceComboTextChanged)
    EVT_NOTEBOOK_PAGE_CHANGED(widNBPropertyGrids, TellurixFrame::OnNBPropertyGridsPageChanged)
    EVT_SPLITTER_SASH_POS_CHANGED(widMainSplitter, TellurixFrame::OnSplitterSashPosChanged)
    EVT_SPLITTER_SASH_POS_CHANGED(widDisplayLogSplitter, TellurixFrame::OnSplitterSashPosChanged)
    EVT_SIZE(TellurixFrame::OnSize)
    EVT_COMMAND(MAIN_WINDOW_ID, imageReadyEvent, TellurixFrame::OnImageReady)
    EVT_COMMAND(MAIN_WINDOW_ID, imageSkippedEvent, TellurixFrame::OnImageSkipped)
    EVT_COMMAND(MAIN_WINDOW_ID, imageInfoEvent, TellurixFrame::OnImageInfo)
    EVT_COMMAND(MAIN_WINDOW_ID, imageTimeoutEvent, TellurixFrame::OnImageTimeoutEvent)
    EVT_COMMAND(MAIN_WINDOW_ID, liveModeAborted, TellurixFrame::OnLiveModeAborted)
    EVT_COMMAND(MAIN_WINDOW_ID, sequenceReadyEvent, TellurixFrame::OnSequenceReady)
    EVT_COMMAND(MAIN_WINDOW_ID, captureErrorEvent, TellurixFrame::OnCaptureError)
    EVT_COMMAND(MAIN_WINDOW_ID, refreshCurrentPixelData, TellurixFrame::OnRefreshCurrentPixelData)
    EVT_COMMAND(MAIN_WINDOW_ID, featureChangedCallbackReceived, TellurixFrame::OnFeatureChangedCallbackReceived)
wxEND_EVENT_TABLE()
    // clang-format on

    TellurixFrame::TellurixFrame(const wxString& title, const wxPoint& pos, const wxSize& size, int argc, wxChar** argv)
    : PropGridFrameBase(nullptr, widMainFrame, title, pos, size), defaultAttr_(*wxBLACK), errorAttr_(*wxRED),
      headingAttr_(*wxBLACK), displayUpdateTimer_(this, tidDisplayUpdate) {
    // 1. Members.
    headingAttr_.SetFont(wxFont(wxFontInfo(10).Bold().Underlined()));
    // Names of the acquisition modes kept by the frame; the tool bar combo itself is built with
    // only "Continuous".
    acquisitionModes_.Add("SingleFrame");
    acquisitionModes_.Add("MultiFrame");
    acquisitionModes_.Add("Continuous");
    // A factory registered before construction decides the user interface object, otherwise the
    // default FrameUserInterface bound to this frame is used; message boxes, number prompts, file
    // selection, value dialogs and popup menus all pass through ui_.
    ui_ = UserInterfaceFactoryStore() ? UserInterfaceFactoryStore()(this) : std::make_unique<FrameUserInterface>(this);
    // Same choice for the reader of system values: a registered factory wins, else the default
    // SystemValueReader.
    systemValueReader_ =
        SystemValueReaderFactoryStore() ? SystemValueReaderFactoryStore()() : std::make_unique<SystemValueReader>();

    // 2. Menus and icon.
    BuildMenus();
    {
        // The icon is made from a generated bitmap rather than loaded from a file.
        wxIcon icon;
        icon.CopyFromBitmap(CreateAppIconBitmap());
        SetIcon(icon);
    }

    // This item was appended with wxID_ANY, so its id is only known at run time and it cannot
    // appear in the static event table; BuildMenus must have run so the pointer is set.
    Bind(wxEVT_MENU, &TellurixFrame::OnDetailedInfoOnCallback, this, pMIDetailedInfoOnCallback_->GetId());

    // 3. Command line.
    options_ = ParseCommandLine(argc, argv);
    // One settings record per display cell, sized before RestoreConfiguration reads per-display
    // keys; a 2 by 3 grid gives 6 records.
    displaySettings_.resize(static_cast<size_t>(options_.displayCountX * options_.displayCountY));

    // 4. Panels, tool bars, splitters, notebooks, grids, displays, status bar.
    BuildUpperToolBar();
    // Creates the canvases and fills displays_; RestoreConfiguration below reaches into canvases_
    // by index, so it must come after this.
    BuildPanels();
    // One slot of request data per display window, in the same order as displays_.
    displayData_.resize(displays_.size());

    // 5. Configuration.
    double storedRatio = 0.5;
    // Returns the stored frame rectangle (or its default) and writes the stored name/value ratio
    // into storedRatio; it also sets sash positions, check states and show flags used by the later
    // steps.
    const wxRect storedRect = RestoreConfiguration(options_.displayCountX * options_.displayCountY, storedRatio);

    // 6. Name/value ratio of the property grids.
    double ratio = options_.splitterRatioGiven ? options_.splitterRatio : storedRatio;
    if (!(ratio > 0.0 && ratio < 1.0)) {
        ratio = 0.5;
    }
    // Read by ApplyPropGridRatio and written back to the configuration on exit.
    propGridSplitterRatio_ = ratio;

    // 7. Start banner.
    WriteStartBanner();

    // 8. The device property handler (it initialises the device manager library).
    try {
        // Creating the handler initialises the device manager library and may throw; on failure
        // the pointer stays null, and every later use in this file checks it first.
        devicePropertyHandler_ = std::make_unique<DevicePropertyHandler>(
            driverGrid_, deviceGrid_, options_.debugInfo, options_.fullTree, options_.displayInvisibleComponents);
    } catch (const Ostara::acquire::OstaraAcquireException& e) {
        // The library's message and its error code are both logged, then start-up continues
        // without a device manager.
        WriteErrorMessage(wxString::Format("The device manager library could not be initialised: %s(%s)\n",
                                           wxString::FromUTF8(e.what()),
                                           wxString::FromUTF8(e.getErrorCodeAsString().c_str())));
    }
    // Only when the user experience row was built with the library's level names is its current
    // entry applied.
    if (visibilityLevelsSupported_) {
        UpdateUserExperience(userExperienceCombo_->GetValue());
    }

    // 9. View mode and default interface layout.
    SetCheck(propGridViewMode_ == 1 ? miSettings_PropGrid_ViewMode_DevelopersView
                                    : miSettings_PropGrid_ViewMode_StandardView,
             true);
    // The check marks above only show the view mode; this hands the mode and the three flag items'
    // states to the handler that builds the grids.
    if (devicePropertyHandler_) {
        devicePropertyHandler_->SetViewMode(
            propGridViewMode_ == 1 ? DevicePropertyHandler::vmDeveloper : DevicePropertyHandler::vmStandard,
            IsChecked(miSettings_PropGrid_DisplayPropIndicesAsHex), IsChecked(miSettings_PropGrid_UseDisplayName),
            IsChecked(miSettings_PropGrid_UseSelectorGrouping));
    }
    // Any stored layout other than "DeviceSpecific" was normalised to "GenICam" when the
    // configuration was read, so exactly one radio item is checked.
    SetCheck(defaultDeviceInterfaceLayout_ == "DeviceSpecific" ? miAction_DefaultDeviceInterface_DeviceSpecific
                                                               : miAction_DefaultDeviceInterface_GenICam,
             true);

    // 10. Geometry.
    SetMinSize(wxSize(720, 400));
    // A command line value of -1 means "not given"; each of the four values falls back
    // independently, e.g. only a width on the command line keeps the stored x, y and height.
    const int x = options_.xpos != -1 ? options_.xpos : storedRect.x;
    const int y = options_.ypos != -1 ? options_.ypos : storedRect.y;
    const int w = options_.width != -1 ? options_.width : storedRect.width;
    const int h = options_.height != -1 ? options_.height : storedRect.height;
    // wxSIZE_AUTO lets the toolkit choose any component that is left at its default.
    SetSize(x, y, w, h, wxSIZE_AUTO);

    // 11. Sash positions.
    const wxSize frameSize = GetSize();
    // No stored sash (first run): the display keeps three quarters of the frame height, e.g. 700
    // gives 525.
    if (horizontalSplitterPos_ == -1) {
        horizontalSplitterPos_ = (frameSize.GetHeight() * 3) / 4;
    }
    // The position only takes effect when the splitter is split; otherwise it is kept for
    // SetupDisplayLogSplitter to split at later.
    if (displayLogSplitter_->IsSplit()) {
        displayLogSplitter_->SetSashPosition(horizontalSplitterPos_);
    }
    // A grid width from the command line overrides the stored vertical sash position.
    if (options_.propGridWidth != -1) {
        verticalSplitterPos_ = options_.propGridWidth;
    }
    // A known width is applied only if the grid is currently beside the displays; the value is
    // kept either way for a later split.
    if (verticalSplitterPos_ != -1) {
        if (mainSplitter_->IsSplit()) {
            mainSplitter_->SetSashPosition(verticalSplitterPos_);
        }
    } else {
        // Default property grid width is a third of the frame, e.g. 1024 gives 341.
        const int third = frameSize.GetWidth() / 3;
        if (mainSplitter_->IsSplit()) {
            mainSplitter_->SetSashPosition(third);
            // The splitter may adjust the requested position (its minimum pane size is 50), so the
            // value actually applied is what gets remembered.
            verticalSplitterPos_ = mainSplitter_->GetSashPosition();
        } else {
            verticalSplitterPos_ = third;
        }
    }

    // 12. Commands, title, grid ratio, tool tips, the property grid timer.
    SetupDlgControls();
    // UpdateTitle must come after the handler exists.
    UpdateTitle();
    // Applies the name/value ratio validated above to both grids.
    UpdatePropGridSplitter();
    wxToolTip::Enable(true);
    // Starts the periodic property grid timer with a 750 ms period.
    m_propertyGridTimer.Start(750);

    // 13. A device named on the command line.
    if (!options_.deviceSerial.empty()) {
        // Position of the serial number in the device combo; a negative value means it was not
        // found there.
        const int index = GetDesiredDeviceIndex(options_.deviceSerial);
        if (index < 0) {
            WriteErrorMessage("\nCan't directly open device " + options_.deviceSerial +
                              " as it doesn't seem to be present or the serial number is incorrect\n");
        } else {
            // Selecting the entry in code does not send a combo event, so the device is taken over
            // and opened explicitly.
            deviceCombo_->SetSelection(index);
            UpdateDeviceFromComboBox();
            ToggleCurrentDevice();
            // A live start also switches the mode combo to continuous acquisition before starting
            // it.
            if (options_.live) {
                acquisitionModeCombo_->SetValue("Continuous");
                EnsureAcquisitionState(true);
            }
        }
    }

    // 15. The library refused to name the visibility levels.
    if (visibilityLevelQueryRefused_) {
        // The warning goes to the log after the start banner, so it is visible even if the device
        // property handler failed.
        WriteErrorMessage("WARNING: This version of Tellurix tries to make use of a user access level feature that "
                          "currently doesn't seem to be supported by the underlying framework! Please update all "
                          "your device drivers.\n");
    }

    // 16. Grid/tool-tip splitter.
    gridToolTipSplitter_->SetSashGravity(1.0);
    // The description pane never shrinks below 60 pixels.
    gridToolTipSplitter_->SetMinimumPaneSize(60);
    // A negative sash position counts from the bottom: the description pane starts 60 pixels high.
    gridToolTipSplitter_->SplitHorizontally(propGridNotebook_, toolTipWindow_, -60);
    // A stored sash position replaces the default only if one was saved.
    if (notebookToolTipSplitterPos_ != -1) {
        gridToolTipSplitter_->SetSashPosition(notebookToolTipSplitterPos_);
    }

    // 17. Start-up checks and the display update timer.
    CheckUnreachableDevices();
    CheckForPotentialFirewallIssues();
    // The display refresh schedule starts only after all displays exist.
    StartDisplayUpdateTimer();

    // 18. Feature change callbacks reach the window from now on.
    featureCallback_ = std::make_unique<TellurixCallback>();
    // The detail level starts at the check state restored from the configuration.
    featureCallback_->SetDetailedInfo(pMIDetailedInfoOnCallback_->IsChecked());
    // Reports are sent as events addressed to this window's id from now on.
    featureCallback_->SetOwner(this, GetId());
}

// Runs after Deinit if OnClose already ran; Deinit then only stops the timer again, while layout
// and options are still saved here.
TellurixFrame::~TellurixFrame() {
    // Stopped first so no timer tick runs during teardown.
    m_propertyGridTimer.Stop();
    Deinit();
    // Frame position and configuration are saved after the devices are closed; the child windows
    // are still alive because the base class destroys them later.
    FramePositionStorage::Save(this, "MainFrame");
    WriteConfiguration();
}

// ---------------------------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::BuildMenus() {
    // Every item with an explicit id is recorded by id, which is what IsChecked, SetCheck and
    // EnableCommand look up; items added with wxID_ANY are reached only through the pointer the
    // lambda returns.
    auto add = [this](wxMenu* menu, int id, const wxString& label, wxItemKind kind = wxITEM_NORMAL,
                      const wxString& help = wxEmptyString) {
        wxMenuItem* item = menu->Append(id, label, help, kind);
        if (id != wxID_ANY) {
            menuItems_[id] = item;
        }
        return item;
    };

    auto* menuAction = new wxMenu;
    // The tab after a label gives the item its keyboard accelerator.
    add(menuAction, miAction_UpdateDeviceList, "&Update Device List\tF5");
    add(menuAction, miAction_DisplayConnectedDevicesOnly, "Display &Connected Devices Only\tALT+CTRL+D", wxITEM_CHECK);
    auto* menuInterface = new wxMenu;
    // The two radio items form one group inside their own submenu, so checking one clears the
    // other.
    add(menuInterface, miAction_DefaultDeviceInterface_DeviceSpecific, "Device Specific\tF2", wxITEM_RADIO);
    add(menuInterface, miAction_DefaultDeviceInterface_GenICam, "GenICam\tF3", wxITEM_RADIO);
    menuAction->AppendSubMenu(menuInterface, "Default Device Interface Layout");
    add(menuAction, miAction_AutomaticallyReconnect, "Automatically Reconnect To Unused Devices", wxITEM_CHECK);
    menuAction->AppendSeparator();
    // A check item: its check state shows whether the selected device is open, kept in step by
    // SetupDlgControls.
    add(menuAction, miAction_UseDevice, "&Use Device\tCTRL+U", wxITEM_CHECK, "Opens or closes the selected device");
    auto* menuCaptureSettings = new wxMenu;
    auto* menuSave = new wxMenu;
    add(menuSave, miAction_SaveToDefault,
        "As Default Settings For All Devices Belonging To The Same Family(Per User Only)");
    add(menuSave, miAction_SaveCurrentProduct,
        "As Default Settings For All Devices Belonging To The Same Family And Product Type");
    add(menuSave, miAction_SaveActiveDevice, "As Default Settings For This Device(Serial Number)\tCTRL+S");
    add(menuSave, miAction_ExportActiveDevice, "To A File\tALT+CTRL+S", wxITEM_NORMAL,
        "Stores the current settings for this device in a platform independent XML file");
    menuCaptureSettings->AppendSubMenu(menuSave, "Save Active Device Settings");
    auto* menuLoad = new wxMenu;
    add(menuLoad, miAction_LoadFromDefault,
        "From The Default Settings Location For This Devices Family(Per User Only)");
    add(menuLoad, miAction_LoadCurrentProduct,
        "From The Default Settings Location For This Devices Family And Product Type");
    add(menuLoad, miAction_LoadActiveDevice,
        "From The Default Settings Location For This Device(Serial Number)\tCTRL+O");
    add(menuLoad, miAction_LoadActiveDeviceFromFile, "From A File\tALT+CTRL+O", wxITEM_NORMAL,
        "Tries to load settings for this device from a platform independent XML file");
    menuCaptureSettings->AppendSubMenu(menuLoad, "Load Active Device Settings");
    add(menuCaptureSettings, miAction_ManageSettings, "Manage...");
    // The save and load submenus and the manage item form the "Capture Settings" submenu of the
    // Action menu.
    menuAction->AppendSubMenu(menuCaptureSettings, "Capture Settings");
    menuAction->AppendSeparator();
    add(menuAction, miAction_LoadImage, "Load Image...");
    add(menuAction, miAction_SaveImage, "Save Image...");
    auto* menuSaveRecorded = new wxMenu;
    add(menuSaveRecorded, miAction_SaveImageSequenceToFiles, "Save Images Into Separate Files...");
    add(menuSaveRecorded, miAction_SaveImageSequenceToStream, "Save Images Into Stream...");
    menuAction->AppendSubMenu(menuSaveRecorded, "Save All Recorded Images");
    menuAction->AppendSeparator();
    add(menuAction, miAction_Exit, "E&xit\tALT+X");

    auto* menuCapture = new wxMenu;
    // Checked while an acquisition runs; SetupDlgControls sets the check from the capture thread's
    // live state.
    add(menuCapture, miCapture_Acquire, "A&cquire\tALT+CTRL+C", wxITEM_CHECK, "Starts or stops an acquisition");
    add(menuCapture, miCapture_Abort, "&Abort\tCTRL+A", wxITEM_NORMAL,
        "Clears the request queue, but does NOT stop a running continuous acquisition");
    add(menuCapture, miCapture_Unlock, "Un&lock\tALT+CTRL+L", wxITEM_NORMAL,
        "Unlocks ALL requests locked by the application and deep copies all images currently displayed to preserve "
        "the current state of displays and analysis plots. Afterwards the request count can be modified even if one "
        "or more images are currently being displayed");
    auto* menuProcessing = new wxMenu;
    add(menuProcessing, miCapture_DefaultImageProcessingMode_ProcessAll, "Process All", wxITEM_RADIO);
    add(menuProcessing, miCapture_DefaultImageProcessingMode_ProcessLatestOnly, "Process Latest Only", wxITEM_RADIO);
    menuCapture->AppendSubMenu(menuProcessing, "Default Image Processing Mode");
    menuCapture->AppendSeparator();
    // Checked while recording; the check follows the capture thread.
    add(menuCapture, miCapture_Record, "&Record\tCTRL+R", wxITEM_CHECK,
        "Records the next 'RequestCount'(System Settings) images");
    add(menuCapture, miCapture_Forward, "&Forward\tALT+CTRL+F", wxITEM_NORMAL, "Displays the next recorded image");
    add(menuCapture, miCapture_Backward, "&Backward\tALT+CTRL+B", wxITEM_NORMAL,
        "Displays the previous recorded image");
    auto* menuRecording = new wxMenu;
    add(menuRecording, miCapture_Recording_SilentMode, "Silent Mode", wxITEM_CHECK,
        "Check this to disable all recording related dialogs");
    add(menuRecording, miCapture_Recording_Continuous, "Continuous", wxITEM_CHECK,
        "Check this to enable continuous recording");
    add(menuRecording, miCapture_Recording_SetupSequenceSize, "Setup Sequence Size", wxITEM_NORMAL,
        "Sets the number of buffers that will be recorded during a recording session that stops automatically");
    add(menuRecording, miCapture_Recording_SetupHardDiscRecording, "Setup Hard Disc Recording", wxITEM_NORMAL,
        "Configures automatic hard disc recording");
    menuCapture->AppendSubMenu(menuRecording, "&Recording");
    menuCapture->AppendSeparator();
    auto* menuCaptureCaptureSettings = new wxMenu;
    add(menuCaptureCaptureSettings, miCapture_CaptureSettings_CreateCaptureSetting, "Create Capture Setting...\tCTRL+C",
        wxITEM_NORMAL, "Creates a new capture setting to configure for acquisition");
    add(menuCaptureCaptureSettings, miCapture_CaptureSettings_CaptureSettingHierarchy,
        "Capture Setting Hierarchy...\tCTRL+H", wxITEM_NORMAL,
        "Displays the current capture setting parent <-> child relationships");
    add(menuCaptureCaptureSettings, miCapture_CaptureSettings_AssignToDisplays, "Assign To Display(s)...\tCTRL+D",
        wxITEM_NORMAL,
        "Opens a dialog to configure the display <-> setting relationships if there is more than one display");
    auto* menuUsageMode = new wxMenu;
    // Exactly one of the two usage mode radio items is checked; the choice is saved as the string
    // "Manual" or "Automatic".
    add(menuUsageMode, miCapture_CaptureSettings_UsageMode_Manual, "Manual\tF9", wxITEM_RADIO);
    add(menuUsageMode, miCapture_CaptureSettings_UsageMode_Automatic, "Automatic\tF10", wxITEM_RADIO);
    menuCaptureCaptureSettings->AppendSubMenu(menuUsageMode, "Usage Mode");
    menuCapture->AppendSubMenu(menuCaptureCaptureSettings, "Capture Settings");
    add(menuCapture, miCapture_SetupCaptureQueueDepth, "Setup Capture Queue Depth\tCTRL+Q", wxITEM_NORMAL,
        "Sets the number of buffers that will be used to pre-fill the capture queue");
    add(menuCapture, miCapture_DetailedRequestInformation, "Detailed Request Information...", wxITEM_NORMAL,
        "Opens a dialog that displays detailed information about each capture buffer");

    auto* menuWizards = new wxMenu;
    auto* menuFileAccess = new wxMenu;
    add(menuFileAccess, miWizards_FileAccessControl_UploadFile, "Upload File...");
    add(menuFileAccess, miWizards_FileAccessControl_DownloadFile, "Download File...");
    menuWizards->AppendSubMenu(menuFileAccess, "File Access Control");
    add(menuWizards, miWizards_LensControl, "Lens Control...");
    add(menuWizards, miWizards_LUTControl, "LUT Control...");
    add(menuWizards, miWizards_SequencerControl, "Sequencer Control...");
    add(menuWizards, miWizards_ColorCorrection, "Color Correction...");
    add(menuWizards, miWizards_QuickSetup, "Quick Setup...");

    auto* menuSettings = new wxMenu;
    auto* menuPropGrid = new wxMenu;
    // Its state is read by SetupVerSplitter to decide whether the grid panel is shown.
    add(menuPropGrid, miSettings_PropGrid_Show, "Show &Property Grid\tALT+CTRL+P", wxITEM_CHECK);
    auto* menuViewMode = new wxMenu;
    add(menuViewMode, miSettings_PropGrid_ViewMode_StandardView, "Standard View\tF6", wxITEM_RADIO);
    add(menuViewMode, miSettings_PropGrid_ViewMode_DevelopersView, "Developers View\tF7", wxITEM_RADIO);
    menuPropGrid->AppendSubMenu(menuViewMode, "View Mode");
    menuPropGrid->AppendSeparator();
    add(menuPropGrid, miSettings_PropGrid_DisplayPropIndicesAsHex, "Display Property Indices As &Hex\tALT+CTRL+H",
        wxITEM_CHECK);
    add(menuPropGrid, miSettings_PropGrid_DisplayToolTips, "Display Tool Tips", wxITEM_CHECK);
    add(menuPropGrid, miSettings_PropGrid_UseDisplayName, "Use Dis&play Names In Favour Of Feature Names\tCTRL+P",
        wxITEM_CHECK);
    add(menuPropGrid, miSettings_PropGrid_UseSelectorGrouping, "Use Selector Grouping\tCTRL+G", wxITEM_CHECK);
    add(menuPropGrid, miSettings_PropGrid_CreateEditorsWithSlider, "Create Editors With Slider\tALT+CTRL+R",
        wxITEM_CHECK);
    menuPropGrid->AppendSeparator();
    add(menuPropGrid, miSettings_PropGrid_ShowMethodExecutionErrors, "Show Method Execution Errors\tALT+CTRL+E",
        wxITEM_CHECK);
    add(menuPropGrid, miSettings_PropGrid_ShowFeatureChangeTimeConsumption, "Show Feature Change Time Consumption",
        wxITEM_CHECK);
    menuSettings->AppendSubMenu(menuPropGrid, "Property Grid");
    auto* menuImageDisplay = new wxMenu;
    // Read with the analysis item by both splitter setups to decide what the lower area shows.
    add(menuImageDisplay, miSettings_ShowImageDisplay, "Show Image Display(&Blit)\tCTRL+B", wxITEM_CHECK,
        "If not active images will be captured, but NOT displayed");
    menuImageDisplay->AppendSeparator();
    add(menuImageDisplay, miSettings_ShowIncompleteFrames, "Show &Incomplete Frames\tALT+CTRL+I", wxITEM_CHECK,
        "If active, incomplete frames are displayed as well");
    add(menuImageDisplay, miSettings_ShowMonitorImage, "Show &Monitor Image\tCTRL+M", wxITEM_CHECK);
    menuSettings->AppendSubMenu(menuImageDisplay, "Image Display");
    auto* menuAnalysis = new wxMenu;
    add(menuAnalysis, miSettings_Analysis_ShowControls, "Show &Analysis Tabs\tALT+CTRL+A", wxITEM_CHECK);
    menuAnalysis->AppendSeparator();
    add(menuAnalysis, miSettings_Analysis_SynchronizeAOIs, "Synchronise AOIs", wxITEM_CHECK);
    // Has no fixed id, so it is bound in the constructor and read through this pointer.
    pMIDetailedInfoOnCallback_ = add(menuAnalysis, wxID_ANY, "Detailed Info On Callback", wxITEM_CHECK);
    menuSettings->AppendSubMenu(menuAnalysis, "Analysis");
    menuSettings->AppendSeparator();
    add(menuSettings, miSettings_AllowFastSingleFrameAcquisition, "Allow Fast Single Frame Acquisition", wxITEM_CHECK);
    add(menuSettings, miSettings_ShowLeftToolBar, "Show L&eft Tool Bar\tCTRL+E", wxITEM_CHECK);
    add(menuSettings, miSettings_ShowUpperToolBar, "Show Upper &Tool Bar\tCTRL+T", wxITEM_CHECK);
    add(menuSettings, miSettings_ShowStatusBar, "Show S&tatus Bar\tALT+CTRL+T", wxITEM_CHECK);
    menuSettings->AppendSeparator();
    add(menuSettings, miSettings_ShowQuickSetupOnDeviceOpen, "Show Quick Setup On Device Open", wxITEM_CHECK);
    menuSettings->AppendSeparator();
    // The warn items also have no fixed id; the IsWarnOn accessors read them through their
    // pointers.
    pMIWarnOnOutdatedFirmware_ = add(menuSettings, wxID_ANY, "Warn On Outdated Firmware", wxITEM_CHECK);
    pMIWarnOnReducedDriverPerformance_ =
        add(menuSettings, wxID_ANY, "Warn On Reduced Driver Performance", wxITEM_CHECK);
    pMIWarnOnUnreachableDevices_ = add(menuSettings, wxID_ANY, "Warn On Unreachable Devices", wxITEM_CHECK);
    pMIWarnOnPotentialBufferIssues_ =
        add(menuSettings, wxID_ANY, "Warn On Potential Network/USB Buffer Issues", wxITEM_CHECK);
    pMIWarnOnPotentialFirewallIssues_ = add(menuSettings, wxID_ANY, "Warn On Potential Firewall Issues", wxITEM_CHECK);
    menuSettings->AppendSeparator();
    add(menuSettings, miSettings_SetUpdateFrequency, "Set Update Frequency...");
    // Its check state and the frame's real full screen state both count in IsInFullScreenMode.
    add(menuSettings, miSettings_FullScreenMode, "Full Screen Mode\tF11", wxITEM_CHECK);

    auto* menuHelp = new wxMenu;
    add(menuHelp, miHelp_FindFeature, "&Find Feature...\tCTRL+F");
    add(menuHelp, miHelp_DriverInformation, "Driver Information...\tF8");
    menuHelp->AppendSeparator();
    add(menuHelp, miHelp_OnlineDocumentation, "Online Documentation...\tF12");
    add(menuHelp, miHelp_About, "About...\tF1");

    // Menu titles in the order they appear on the bar.
    auto* menuBar = new wxMenuBar;
    menuBar->Append(menuAction, "&Action");
    menuBar->Append(menuCapture, "&Capture");
    menuBar->Append(menuWizards, "&Wizards");
    menuBar->Append(menuSettings, "&Settings");
    menuBar->Append(menuHelp, "&Help");
    SetMenuBar(menuBar);
}

void TellurixFrame::BuildUpperToolBar() {
    // This is the frame's own tool bar, managed by the frame rather than by a sizer, which is why
    // ShowUpperToolBar sends a size event.
    upperToolBar_ = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER | wxNO_BORDER);
    upperToolBar_->SetMargins(5, 5);
    upperToolBar_->SetToolBitmapSize(wxSize(32, 16));
    upperToolBar_->SetToolSeparation(10);

    // Tools reuse the menu command ids, so a click on a tool reaches the same event table entry as
    // the menu item and SetCheck or EnableCommand update both; the help text serves as short and
    // long help.
    auto addTool = [this](int id, const wxString& label, ToolPicture picture, wxItemKind kind, const wxString& help) {
        upperToolBar_->AddTool(id, label, CreateToolBitmap(picture), wxNullBitmap, kind, help, help);
    };

    const wxString deviceHelp = "Allows to select which device to work with. If devices seem to miss make sure these "
                                "are connected AND a driver for the corresponding device family has been installed";
    // Read-only, and it starts with only the placeholder entry selected; UpdateDeviceComboBox
    // fills it with devices later.
    deviceCombo_ = new wxComboBox(upperToolBar_, widDeviceComboBox, NO_DEVICE_STRING_, wxDefaultPosition,
                                  wxSize(300, -1), 0, nullptr, wxCB_DROPDOWN | wxCB_READONLY);
    deviceCombo_->Append(NO_DEVICE_STRING_);
    deviceCombo_->SetSelection(0);
    deviceCombo_->SetToolTip(deviceHelp);
    upperToolBar_->AddControl(deviceCombo_);
    // A blank label as spacing between the combo and the next tool.
    upperToolBar_->AddControl(new wxStaticText(upperToolBar_, wxID_ANY, "  "));
    addTool(miAction_UseDevice, "Use", ToolPicture::Use, wxITEM_CHECK, "Opens or closes the selected device");
    addTool(miAction_UpdateDeviceList, "Update", ToolPicture::Update, wxITEM_NORMAL, "Updates the device list");
    upperToolBar_->AddSeparator();
    addTool(miWizards_QuickSetup, "Quick Setup", ToolPicture::QuickSetup, wxITEM_CHECK, "Opens the Quick Setup Dialog");
    upperToolBar_->AddSeparator();
    // The mode combo starts with a single entry; the constructor sets its value to "Continuous"
    // for a live start.
    wxArrayString modes;
    modes.Add("Continuous");
    acquisitionModeCombo_ = new wxComboBox(upperToolBar_, wxID_ANY, "Continuous", wxDefaultPosition, wxSize(100, -1),
                                           modes, wxCB_DROPDOWN | wxCB_READONLY);
    acquisitionModeCombo_->SetSelection(0);
    acquisitionModeCombo_->SetToolTip(
        "Allows to select one of the acquisition modes supported by this device/driver combination. Different "
        "combinations might support different sets of acquisition modes");
    upperToolBar_->AddControl(acquisitionModeCombo_);
    upperToolBar_->AddControl(new wxStaticText(upperToolBar_, wxID_ANY, "  "));
    addTool(miCapture_Acquire, "Acquire", ToolPicture::Acquire, wxITEM_CHECK,
            "Starts or stops an acquisition from the selected device in the selected acquisition mode");
    addTool(miCapture_Abort, "Abort", ToolPicture::Abort, wxITEM_NORMAL,
            "Empties the image request queue for the selected device but does NOT stop a running continuous "
            "acquisition");
    addTool(miCapture_Unlock, "Unlock", ToolPicture::Unlock, wxITEM_NORMAL,
            "Unlocks ALL requests locked by the application and deep copies all images currently displayed to "
            "preserve the current state of displays and analysis plots");
    upperToolBar_->AddSeparator();
    addTool(miCapture_Record, "Rec.", ToolPicture::Record, wxITEM_CHECK,
            "Records the next 'RequestCount'(System Settings) images");
    addTool(miCapture_Backward, "Prev.", ToolPicture::Previous, wxITEM_NORMAL, "Displays the previous recorded image");
    addTool(miCapture_Forward, "Next", ToolPicture::Next, wxITEM_NORMAL, "Displays the next recorded image");
    // The range 0..1000 is only a start value; SetupDlgControls sets it to 0..count-1 once images
    // are recorded.
    recordDisplaySlider_ = new wxSlider(upperToolBar_, widSLRecordDisplay, 0, 0, 1000, wxDefaultPosition,
                                        wxSize(150, -1), wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
    recordDisplaySlider_->SetToolTip("Can be used to quickly move within a recorded sequence of images");
    upperToolBar_->AddControl(recordDisplaySlider_);
    // Tools added before Realize are not laid out; it must come last.
    upperToolBar_->Realize();
}

void TellurixFrame::BuildLeftToolBar(wxWindow* parent) {
    // Unlike the upper bar, this bar is an ordinary child of the main panel, placed by
    // mainRowSizer_ next to the main splitter.
    leftToolBar_ = new wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTB_VERTICAL | wxTB_FLAT | wxTB_TEXT | wxNO_BORDER);
    leftToolBar_->SetMargins(5, 5);
    leftToolBar_->SetToolBitmapSize(wxSize(32, 16));
    leftToolBar_->SetToolSeparation(10);
    auto addTool = [this](int id, const wxString& label, ToolPicture picture, wxItemKind kind, const wxString& help) {
        leftToolBar_->AddTool(id, label, CreateToolBitmap(picture), wxNullBitmap, kind, help, help);
    };
    addTool(miCapture_CaptureSettings_CaptureSettingHierarchy, "Hierarchy", ToolPicture::Hierarchy, wxITEM_NORMAL,
            "Displays the current capture setting parent <-> child relationships");
    leftToolBar_->AddSeparator();
    // Same id as the menu item, so toggling the tool runs OnSettings_PropGrid_Show and SetCheck
    // mirrors it back.
    addTool(miSettings_PropGrid_Show, "Grid", ToolPicture::Grid, wxITEM_CHECK,
            "Displays or hides the device property grid");
    addTool(miSettings_PropGrid_UseSelectorGrouping, "Selector", ToolPicture::Selector, wxITEM_CHECK,
            "If active, selector <-> selected feature relationships will be reflected by the property grid");
    leftToolBar_->AddSeparator();
    addTool(miSettings_ShowImageDisplay, "Display", ToolPicture::Display, wxITEM_CHECK,
            "Turns the main display on or off");
    addTool(miSettings_ShowIncompleteFrames, "Incomp.", ToolPicture::Incomplete, wxITEM_CHECK,
            "If active, incomplete frames are displayed as well");
    // Besides the general rule pass, SetupDlgControls enables this tool on its own, requiring Show
    // Image Display to be checked.
    addTool(miSettings_ShowMonitorImage, "Monitor", ToolPicture::Display, wxITEM_CHECK,
            "Displays or hides the scaled image to monitor the visible part of the main display(NOTE: This feature "
            "can only be used when the main display is active!)");
    leftToolBar_->AddSeparator();
    addTool(miSettings_Analysis_ShowControls, "Analysis", ToolPicture::Analysis, wxITEM_CHECK,
            "Displays or hides the analysis tabs");
    addTool(miSettings_Analysis_SynchronizeAOIs, "Sync. AOI", ToolPicture::SyncAOI, wxITEM_CHECK,
            "When active, this will automatically use the same AOI for all analysis plots(the 'Full AOI' option for "
            "individual plots will remain unaffected by this)");
    leftToolBar_->AddSeparator();
    addTool(miWizard_Open, "Wizard", ToolPicture::Wizard, wxITEM_NORMAL,
            "Opens a wizard for the configuration of certain properties(Will become enabled if a property "
            "supporting a wizard gets selected)");
    leftToolBar_->AddSeparator();
    addTool(miHelp_FindFeature, "Find", ToolPicture::Find, wxITEM_NORMAL,
            "Opens a dialog to locate a certain feature in the property grid");
    addTool(miHelp_DriverInformation, "Info", ToolPicture::Info, wxITEM_NORMAL,
            "Displays detailed information about detected drivers");
    addTool(miHelp_OnlineDocumentation, "Help", ToolPicture::Help, wxITEM_NORMAL,
            "Launches a browser and navigates to the online documentation");
    addTool(miHelp_About, "About", ToolPicture::Help, wxITEM_NORMAL,
            "Displays the about dialog(including some usage hints)");
    // Realize after all tools, as for the upper bar.
    leftToolBar_->Realize();
}

void TellurixFrame::BuildPanels() {
    // The main panel stacks the tool bar/splitter row above the status bar.
    mainPanel_ = new wxPanel(this, wxID_ANY);
    mainSizer_ = new wxBoxSizer(wxVERTICAL);
    mainRowSizer_ = new wxBoxSizer(wxHORIZONTAL);

    BuildLeftToolBar(mainPanel_);
    mainRowSizer_->Add(leftToolBar_, wxSizerFlags(0).Expand());

    mainSplitter_ = new wxSplitterWindow(mainPanel_, widMainSplitter, wxDefaultPosition, wxDefaultSize,
                                         wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SIMPLE);
    // Neither pane of the main splitter can be dragged below 50 pixels.
    mainSplitter_->SetMinimumPaneSize(50);
    mainRowSizer_->Add(mainSplitter_, wxSizerFlags(1).Expand());
    mainSizer_->Add(mainRowSizer_, wxSizerFlags(1).Expand());

    // The status bar is an ordinary child in the sizer, not the frame's status bar, so
    // ConfigureStatusBar shows or hides it through the sizer.
    statusBar_ = new wxStatusBar(mainPanel_, widStatusBar, wxSTB_SIZEGRIP);
    mainSizer_->Add(statusBar_, wxSizerFlags(0).Expand());

    // The grid panel is the left pane candidate of the main splitter, the display/log splitter the
    // right one.
    wxWindow* propGridPanel = BuildPropGridPanel(mainSplitter_);
    displayLogSplitter_ = new wxSplitterWindow(mainSplitter_, widDisplayLogSplitter, wxDefaultPosition, wxDefaultSize,
                                               wxSP_3D | wxSP_LIVE_UPDATE);
    // Gravity 0.9 gives nine tenths of any height change to the displays and one tenth to the
    // analysis notebook.
    displayLogSplitter_->SetSashGravity(0.9);
    // Keeps at least 175 pixels for each of the displays and the notebook while split.
    displayLogSplitter_->SetMinimumPaneSize(175);
    wxWindow* displayPanel = BuildDisplayPanel(displayLogSplitter_);
    wxWindow* notebook = BuildAnalysisNotebook(displayLogSplitter_);
    // Both splitters start with one pane; the configuration decides what is split (no sash position exists before
    // the window has its size).
    notebook->Hide();
    // A window not managed by the splitter is hidden first, so it does not appear at a default
    // position inside it.
    displayLogSplitter_->Initialize(displayPanel);
    propGridPanel->Hide();
    mainSplitter_->Initialize(displayLogSplitter_);

    mainPanel_->SetSizer(mainSizer_);
}

wxWindow* TellurixFrame::BuildPropGridPanel(wxWindow* parent) {
    // Panel layout from the top: spacer, user experience row, spacer, grid/description splitter,
    // spacer.
    propGridPanel_ = new wxPanel(parent, wxID_ANY);
    propGridPanelSizer_ = new wxBoxSizer(wxVERTICAL);
    propGridPanelSizer_->AddSpacer(5);

    // The user experience row: the entries are the library's names of the visibility levels. It stays hidden while
    // the library has not named them.
    userExperienceRow_ = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(propGridPanel_, wxID_ANY, " User Experience: ");
    label->SetToolTip(TOOLTIP_USER_EXPERIENCE);
    userExperienceCombo_ = new wxComboBox(propGridPanel_, widUserExperienceCombo, wxEmptyString, wxDefaultPosition,
                                          wxSize(120, -1), 0, nullptr, wxCB_DROPDOWN | wxCB_READONLY);
    userExperienceCombo_->SetToolTip(TOOLTIP_USER_EXPERIENCE);
    userExperienceRow_->Add(label, wxSizerFlags().CenterVertical());
    userExperienceRow_->Add(userExperienceCombo_);
    // Fills the combo and sets visibilityLevelsSupported_, which the next lines read.
    BuildUserExperienceEntries();
    propGridPanelSizer_->Add(userExperienceRow_);
    propGridPanelSizer_->AddSpacer(5);
    // The row stays in the sizer; only its visibility depends on the flag.
    propGridPanelSizer_->Show(userExperienceRow_, visibilityLevelsSupported_);

    gridToolTipSplitter_ =
        new wxSplitterWindow(propGridPanel_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE);
    // The notebook holds the two grids; page 0 is the driver grid and page 1 the device grid, the
    // order the saved page index relies on.
    propGridNotebook_ = new wxNotebook(gridToolTipSplitter_, widNBPropertyGrids);
    driverGrid_ = CreatePropertyGrid(propGridNotebook_, wxDefaultSize, widDriverPropGrid);
    deviceGrid_ = CreatePropertyGrid(propGridNotebook_, wxDefaultSize, widDevicePropGrid);
    for (wxPropertyGrid* grid : {driverGrid_, deviceGrid_}) {
        // e.Skip lets the grid run its own size handling; the ratio is applied in a deferred call,
        // after the grid has placed its splitter for the new size.
        grid->Bind(wxEVT_SIZE, [this, grid](wxSizeEvent& e) {
            e.Skip();
            // After the grid's own resize handling.
            CallAfter([this, grid]() { ApplyPropGridRatio(grid); });
        });
    }
    propGridNotebook_->AddPage(driverGrid_, "Driver Properties", false);
    // The device grid is the selected page and the selected grid unless the configuration names
    // another page.
    propGridNotebook_->AddPage(deviceGrid_, "Device Properties", true);
    SelectPropertyGrid(deviceGrid_);
    // A setting file dropped onto either grid is loaded for the active device.
    AttachCaptureSettingDropTargets();
    // The description pane shows the selected property's label and text; it is written by
    // UpdateToolTipWindowAndWizardStatus.
    toolTipWindow_ = new wxTextCtrl(gridToolTipSplitter_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 60),
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxBORDER_SUNKEN);
    // Starts with only the notebook; the constructor splits in the description pane after the
    // configuration is known.
    gridToolTipSplitter_->Initialize(propGridNotebook_);
    toolTipWindow_->Hide();
    // Proportion 12 lets the splitter take the panel's spare height.
    propGridPanelSizer_->Add(gridToolTipSplitter_, wxSizerFlags(12).Expand());
    propGridPanelSizer_->AddSpacer(5);
    propGridPanel_->SetSizer(propGridPanelSizer_);
    return propGridPanel_;
}

wxWindow* TellurixFrame::BuildDisplayPanel(wxWindow* parent) {
    displayPanel_ = new wxPanel(parent, wxID_ANY);
    // A grid sizer with no gap; displayCountX is passed as the row count and displayCountY as the
    // column count.
    auto* grid = new wxGridSizer(options_.displayCountX, options_.displayCountY, 0);
    const int count = options_.displayCountX * options_.displayCountY;
    // Displays are numbered row by row from 0; the number is the index used for configuration keys
    // and request data.
    for (int i = 0; i < count; ++i) {
        // canvases_ and displays_ receive the same window at the same index, so index i in either
        // means display i.
        wxWindow* pane = CreateDisplayPane(displayPanel_, i);
        displays_.push_back(pane);
        grid->Add(pane, wxSizerFlags(1).Expand());
    }
    displayPanel_->SetSizer(grid);
    return displayPanel_;
}

wxWindow* TellurixFrame::CreateDisplayPane(wxWindow* parent, int index) {
    auto* canvas = new ImageCanvas(this, parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN, wxString::Format("display%d", index));
    // The canvas keeps its index for its own use.
    canvas->SetDisplayIndex(index);
    canvases_.push_back(canvas);
    return canvas;
}

wxWindow* TellurixFrame::BuildAnalysisNotebook(wxWindow* parent) {
    analysisNotebook_ = new wxNotebook(parent, widNBDisplayMethod);
    // The log window is the notebook's first page; WriteLogMessage writes to it.
    logWindow_ = new wxTextCtrl(analysisNotebook_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxBORDER_SUNKEN);
    analysisNotebook_->AddPage(logWindow_, "Output", true);
    return analysisNotebook_;
}

// Writes the help hint, the processed command line parameters ("none" if empty) and any command
// line errors in red.
void TellurixFrame::WriteStartBanner() {
    WriteLogMessage("\n");
    WriteLogMessage("Press 'F1' for help.\n", headingAttr_);
    WriteLogMessage("\n");
    WriteLogMessage(wxString::Format("processed command line parameters: %s\n", options_.processedParameters.empty()
                                                                                    ? wxString("none")
                                                                                    : options_.processedParameters));
    WriteLogMessage("\n");
    // Errors found while parsing the command line are only reported here, after the window exists.
    if (!options_.errorText.empty()) {
        WriteLogMessage(options_.errorText, errorAttr_);
        WriteLogMessage("\n");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------------------------------------------

wxRect TellurixFrame::RestoreConfiguration(int displayCount, double& splitterRatio) {
    // All reads go to the application's global configuration object.
    wxConfigBase* config = wxConfigBase::Get();
    // Stored frame position under "MainFrame", with a 1024 by 700 window at the origin when
    // nothing was stored.
    const wxRect rect = FramePositionStorage::Load(wxRect(0, 0, 1024, 700), "MainFrame");
    // -1 marks "nothing stored"; the constructor then computes default positions from the frame
    // size.
    verticalSplitterPos_ = config->ReadLong("/MainFrame/verticalSplitter", -1);
    horizontalSplitterPos_ = config->ReadLong("/MainFrame/horizontalSplitter", -1);
    notebookToolTipSplitterPos_ = config->ReadLong("/MainFrame/notebookToolTipSplitter", -1);

    // Bounded by both the display count and the settings vector, so a count larger than the vector
    // reads only the existing records.
    for (int i = 0; i < displayCount && static_cast<size_t>(i) < displaySettings_.size(); ++i) {
        DisplaySettings& s = displaySettings_[static_cast<size_t>(i)];
        const size_t index = static_cast<size_t>(i);
        s.fitToScreen = ReadBool(config, DisplayKey(index, "FitToScreen"), false);
        // at() throws if there are fewer canvases than records, instead of reading past the end.
        ImageCanvas* canvas = canvases_.at(index);
        // The scaling mode is read and applied only for canvases that support scaling modes;
        // others keep their own.
        if (canvas->SupportsScalingModes()) {
            s.scalingMode = static_cast<int>(config->ReadLong(DisplayKey(index, "ScalingMode"), 0));
            canvas->SetScalingMode(s.scalingMode);
        }
        s.showPerformanceWarnings = ReadBool(config, DisplayKey(index, "ShowPerformanceWarnings"), false);
        s.showImageModificationWarning = ReadBool(config, DisplayKey(index, "ShowImageModificationWarning"), true);
        s.showRequestInfos = ReadBool(config, DisplayKey(index, "ShowRequestInfos"), false);
        // The settings are stored in the record and applied to the canvas, so the record matches
        // what is shown.
        canvas->SetScaling(s.fitToScreen);
        canvas->SetPerformanceWarningOutput(s.showPerformanceWarnings);
        canvas->SetImageModificationWarningOutput(s.showImageModificationWarning);
        canvas->SetInfoOverlayMode(s.showRequestInfos);
    }

    // The display and analysis show flags must be set before SetupDisplayLogSplitter reads them.
    SetCheck(miSettings_ShowMonitorImage, ReadBool(config, "/MainFrame/Settings/monitorDisplay", false));
    SetCheck(miSettings_Analysis_ShowControls, ReadBool(config, "/MainFrame/Settings/displayLogWindow", false));
    SetCheck(miSettings_ShowImageDisplay, ReadBool(config, "/MainFrame/Settings/displayActive", true));
    // At this point the grid flag is still unread, so the main splitter is set up again after it
    // has been read.
    SetupDisplayLogSplitter(false);
    findFeatureMatchCase_ = ReadBool(config, "/MainFrame/Settings/findFeatureMatchCaseActive", false);
    SetCheck(miSettings_ShowIncompleteFrames, ReadBool(config, "/MainFrame/Settings/displayIncompleteFrames", false));
    // The timer period is 1000 / frequency ms: keep the frequency within its range (5 to 100 per second).
    displayUpdateFrequency_ =
        std::min(100L, std::max(5L, config->ReadLong("/MainFrame/Settings/displayUpdateFrequency", 50)));
    SetCheck(miCapture_Recording_SilentMode, ReadBool(config, "/MainFrame/Settings/silentRecording", false));
    SetCheck(miCapture_Recording_Continuous, ReadBool(config, "/MainFrame/Settings/continuousRecording", false));
    SetCheck(miAction_DisplayConnectedDevicesOnly, ReadBool(config, "/MainFrame/Settings/activeDevicesOnly", false));
    SetCheck(miSettings_Analysis_SynchronizeAOIs, ReadBool(config, "/MainFrame/Settings/synchroniseAOIs", false));
    // This item has no id in the map, so it is set through its pointer; the feature callback is
    // given the state later in the constructor.
    pMIDetailedInfoOnCallback_->Check(ReadBool(config, "/MainFrame/Settings/detailedInfosOnCallback", false));
    SetCheck(miSettings_PropGrid_Show, ReadBool(config, "/MainFrame/Settings/displayPropGrid", false));
    const bool showToolBar = ReadBool(config, "/MainFrame/Settings/showToolBar", true);
    SetCheck(miSettings_ShowUpperToolBar, showToolBar);
    // The check only records the choice; the bar is shown or hidden by the call.
    ShowUpperToolBar(showToolBar);
    SetCheck(miSettings_AllowFastSingleFrameAcquisition,
             ReadBool(config, "/MainFrame/Settings/allowFastSingleFrameAcquisition", false));
    const bool showLeftToolBar = ReadBool(config, "/MainFrame/Settings/showLeftToolBar", false);
    SetCheck(miSettings_ShowLeftToolBar, showLeftToolBar);
    ShowLeftToolBar(showLeftToolBar);
    const bool showStatusBar = ReadBool(config, "/MainFrame/Settings/showStatusBar", true);
    SetCheck(miSettings_ShowStatusBar, showStatusBar);
    // Shows or hides the status bar, and refreshes its content when shown.
    ConfigureStatusBar(showStatusBar);
    pMIWarnOnOutdatedFirmware_->Check(ReadBool(config, "/MainFrame/Settings/warnOnOutdatedFirmware", true));
    pMIWarnOnReducedDriverPerformance_->Check(
        ReadBool(config, "/MainFrame/Settings/warnOnReducedDriverPerformance", true));
    pMIWarnOnUnreachableDevices_->Check(ReadBool(config, "/MainFrame/Settings/warnOnUnreachableDevices", true));
    pMIWarnOnPotentialBufferIssues_->Check(ReadBool(config, "/MainFrame/Settings/warnOnPotentialBufferIssues", true));
    pMIWarnOnPotentialFirewallIssues_->Check(
        ReadBool(config, "/MainFrame/Settings/warnOnPotentialFirewallIssues", true));
    SetCheck(miSettings_PropGrid_ShowMethodExecutionErrors,
             ReadBool(config, "/MainFrame/Settings/propgrid_showMethodExecutionErrors", true));
    SetCheck(miSettings_PropGrid_ShowFeatureChangeTimeConsumption,
             ReadBool(config, "/MainFrame/Settings/propgrid_showFeatureChangeTimeConsumption", false));
    SetCheck(miAction_AutomaticallyReconnect,
             ReadBool(config, "/MainFrame/Settings/automaticallyReconnectToUnusedDevices", true));
    SetCheck(miSettings_PropGrid_DisplayPropIndicesAsHex,
             ReadBool(config, "/MainFrame/Settings/displayPropsWithHexIndices", false));
    const bool toolTips = ReadBool(config, "/MainFrame/Settings/propgrid_displayToolTips", true);
    SetCheck(miSettings_PropGrid_DisplayToolTips, toolTips);
    // The option also has to reach the grids, not only the menu item.
    ApplyPropGridToolTips(toolTips);
    SetCheck(miSettings_PropGrid_UseDisplayName,
             ReadBool(config, "/MainFrame/Settings/useDisplayNameIfAvailable", true));
    SetCheck(miSettings_PropGrid_CreateEditorsWithSlider,
             ReadBool(config, "/MainFrame/Settings/createEditorsWithSlider", true));
    // The spin editor is a single shared instance, so the setting applies to every editor created
    // in either grid.
    wxPGCustomSpinCtrlEditor::Instance()->SetCreateWithSlider(IsChecked(miSettings_PropGrid_CreateEditorsWithSlider));
    SetCheck(miSettings_PropGrid_UseSelectorGrouping,
             ReadBool(config, "/MainFrame/Settings/useSelectorGrouping", true));

    const long selectedPage = config->ReadLong("/MainFrame/selectedPage", -1);
    // A stored page index is used only if that page exists; -1 or an out-of-range index leaves the
    // current page.
    if (selectedPage >= 0 && static_cast<size_t>(selectedPage) < analysisNotebook_->GetPageCount()) {
        analysisNotebook_->ChangeSelection(static_cast<size_t>(selectedPage));
    }
    // Only 0 (standard) and 1 (developer) are valid; any other stored number becomes 0.
    propGridViewMode_ = static_cast<int>(config->ReadLong("/MainFrame/Settings/propGridViewMode", 0));
    if (propGridViewMode_ > 1 || propGridViewMode_ < 0) {
        propGridViewMode_ = 0;
    }
    const wxString layout = config->Read("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", "Unknown");
    // Any value other than "DeviceSpecific", including the default "Unknown", selects GenICam.
    defaultDeviceInterfaceLayout_ = (layout == "DeviceSpecific") ? wxString("DeviceSpecific") : wxString("GenICam");
    // The default 1 is the device grid page.
    const long selectedGrid = config->ReadLong("/MainFrame/selectedPropertyGrid", 1);
    if (selectedGrid >= 0 && static_cast<size_t>(selectedGrid) < propGridNotebook_->GetPageCount()) {
        propGridNotebook_->ChangeSelection(static_cast<size_t>(selectedGrid));
        // Keeps the selected grid in step with the notebook page just chosen.
        SelectPropertyGrid(
            dynamic_cast<wxPropertyGrid*>(propGridNotebook_->GetPage(static_cast<size_t>(selectedGrid))));
    }
    // Read only when the combo holds level names; the default is its first entry.
    if (visibilityLevelsSupported_) {
        userExperience_ = config->Read("/MainFrame/Settings/UserExperience", userExperienceCombo_->GetString(0));
        userExperienceCombo_->SetValue(userExperience_);
    }
    // Any non-zero stored value means "process latest only", the default.
    defaultImageProcessingMode_ =
        config->ReadLong("/MainFrame/Settings/Capture_DefaultImageProcessingMode", 1) == 0 ? 0 : 1;
    // Radio item matching the mode just read, 0 for "process all".
    SetCheck(defaultImageProcessingMode_ == 0 ? miCapture_DefaultImageProcessingMode_ProcessAll
                                              : miCapture_DefaultImageProcessingMode_ProcessLatestOnly,
             true);
    const wxString usageMode = config->Read("/MainFrame/Settings/CaptureSettings_UsageMode", "Manual");
    // Only the exact string "Automatic" selects automatic; anything else, including a missing key,
    // gives manual.
    SetCheck(usageMode == "Automatic" ? miCapture_CaptureSettings_UsageMode_Automatic
                                      : miCapture_CaptureSettings_UsageMode_Manual,
             true);
    // Writes into the caller's variable, with 0.5 when nothing is stored; the constructor
    // validates the range.
    config->Read("/PropGrid/splitterRatio", &splitterRatio, 0.5);

    infoPlotSettings_.enable = ReadBool(config, "/Controls/InfoPlot/Enable", false);
    infoPlotSettings_.historyDepth = static_cast<int>(config->ReadLong("/Controls/InfoPlot/HistoryDepth", 20));
    infoPlotSettings_.updateSpeed = static_cast<int>(config->ReadLong("/Controls/InfoPlot/UpdateSpeed", 3));
    infoPlotSettings_.plotDifferences = ReadBool(config, "/Controls/InfoPlot/PlotDifferences", false);
    // Reapplies the main splitter now that the grid, display and analysis flags are all known.
    SetupVerSplitter();

    const bool showQuickSetup = ReadBool(config, "/Wizards/QuickSetup/Show", true);
    SetCheck(miSettings_ShowQuickSetupOnDeviceOpen, showQuickSetup);
    // The stored option, possibly overridden below by the command line.
    quickSetupOnOpen_ = showQuickSetup;
    // Override 1 forces the quick setup on device open; override 2 forces it off and applies the
    // first-run layout; 0 keeps the stored choice.
    if (options_.quickSetupOverride == 1) {
        quickSetupOnOpen_ = true;
    } else if (options_.quickSetupOverride == 2) {
        quickSetupOnOpen_ = false;
        SetupGUIOnFirstRun();
    }
    return rect;
}

void TellurixFrame::SetupGUIOnFirstRun() {
    wxConfigBase* config = wxConfigBase::Get();
    // Once WriteConfiguration has saved the quick setup option this returns at once, so the layout
    // below applies only until the first configuration is written.
    if (config->Exists("/Wizards/QuickSetup/Show")) {
        return;
    }
    // The state a first quick setup leaves behind: both tool bars and the property grid shown.
    if (config->Exists("/MainFrame/Settings/showLeftToolBar")) {
        ShowLeftToolBar(IsChecked(miSettings_ShowLeftToolBar));
        ShowUpperToolBar(IsChecked(miSettings_ShowUpperToolBar));
    } else {
        // Otherwise both tool bars and the grid are switched on, and the left bar key is written
        // so the next call takes the other branch.
        SetCheck(miSettings_ShowLeftToolBar, true);
        SetCheck(miSettings_ShowUpperToolBar, true);
        ShowLeftToolBar(true);
        ShowUpperToolBar(true);
        SetCheck(miSettings_PropGrid_Show, true);
        config->Write("/MainFrame/Settings/showLeftToolBar", 1L);
    }
    // The grid show flag may have changed, so both splitters are laid out again.
    SetupVerSplitter();
    SetupDisplayLogSplitter(false);
}

void TellurixFrame::WriteConfiguration() {
    wxConfigBase* config = wxConfigBase::Get();
    // Suppresses log messages for the duration of this function, so write problems produce no
    // message boxes during shutdown.
    wxLogNull noLog;
    auto writeBool = [config](const wxString& key, bool value) { config->Write(key, value ? 1L : 0L); };

    // While unsplit the splitter has no sash, so the remembered position is saved instead; the
    // same holds for the other two splitters.
    config->Write(
        "/MainFrame/verticalSplitter",
        static_cast<long>(mainSplitter_->IsSplit() ? mainSplitter_->GetSashPosition() : verticalSplitterPos_));
    config->Write("/MainFrame/horizontalSplitter",
                  static_cast<long>(displayLogSplitter_->IsSplit() ? displayLogSplitter_->GetSashPosition()
                                                                   : horizontalSplitterPos_));
    config->Write("/MainFrame/notebookToolTipSplitter",
                  static_cast<long>(gridToolTipSplitter_->IsSplit() ? gridToolTipSplitter_->GetSashPosition()
                                                                    : notebookToolTipSplitterPos_));
    for (size_t i = 0; i < displaySettings_.size() && i < canvases_.size(); ++i) {
        // The user changes these through each display's own menu.
        DisplaySettings& s = displaySettings_[i];
        const ImageCanvas* canvas = canvases_[i];
        // The record is refreshed from the canvas first, so the values written are the canvas's
        // current state.
        s.fitToScreen = canvas->IsScaleToClientSize();
        s.showPerformanceWarnings = canvas->GetPerformanceWarningOutput();
        s.showImageModificationWarning = canvas->GetImageModificationWarningOutput();
        s.showRequestInfos = canvas->GetInfoOverlayMode();
        writeBool(DisplayKey(i, "FitToScreen"), s.fitToScreen);
        // As on reading, the scaling mode is saved only for canvases that support it.
        if (canvas->SupportsScalingModes()) {
            config->Write(DisplayKey(i, "ScalingMode"), static_cast<long>(canvas->GetScalingMode()));
        }
        writeBool(DisplayKey(i, "ShowPerformanceWarnings"), s.showPerformanceWarnings);
        writeBool(DisplayKey(i, "ShowImageModificationWarning"), s.showImageModificationWarning);
        writeBool(DisplayKey(i, "ShowRequestInfos"), s.showRequestInfos);
    }
    writeBool("/MainFrame/Settings/monitorDisplay", IsChecked(miSettings_ShowMonitorImage));
    writeBool("/MainFrame/Settings/displayLogWindow", IsChecked(miSettings_Analysis_ShowControls));
    writeBool("/MainFrame/Settings/displayActive", IsChecked(miSettings_ShowImageDisplay));
    writeBool("/MainFrame/Settings/findFeatureMatchCaseActive", findFeatureMatchCase_);
    writeBool("/MainFrame/Settings/displayIncompleteFrames", IsChecked(miSettings_ShowIncompleteFrames));
    config->Write("/MainFrame/Settings/displayUpdateFrequency", static_cast<long>(displayUpdateFrequency_));
    writeBool("/MainFrame/Settings/silentRecording", IsChecked(miCapture_Recording_SilentMode));
    writeBool("/MainFrame/Settings/continuousRecording", IsChecked(miCapture_Recording_Continuous));
    writeBool("/MainFrame/Settings/activeDevicesOnly", IsChecked(miAction_DisplayConnectedDevicesOnly));
    writeBool("/MainFrame/Settings/synchroniseAOIs", IsChecked(miSettings_Analysis_SynchronizeAOIs));
    writeBool("/MainFrame/Settings/detailedInfosOnCallback", pMIDetailedInfoOnCallback_->IsChecked());
    writeBool("/MainFrame/Settings/displayPropGrid", IsChecked(miSettings_PropGrid_Show));
    writeBool("/MainFrame/Settings/showToolBar", IsChecked(miSettings_ShowUpperToolBar));
    writeBool("/MainFrame/Settings/allowFastSingleFrameAcquisition",
              IsChecked(miSettings_AllowFastSingleFrameAcquisition));
    writeBool("/MainFrame/Settings/showLeftToolBar", IsChecked(miSettings_ShowLeftToolBar));
    writeBool("/MainFrame/Settings/showStatusBar", IsChecked(miSettings_ShowStatusBar));
    writeBool("/MainFrame/Settings/warnOnOutdatedFirmware", pMIWarnOnOutdatedFirmware_->IsChecked());
    writeBool("/MainFrame/Settings/warnOnReducedDriverPerformance", pMIWarnOnReducedDriverPerformance_->IsChecked());
    writeBool("/MainFrame/Settings/warnOnUnreachableDevices", pMIWarnOnUnreachableDevices_->IsChecked());
    writeBool("/MainFrame/Settings/warnOnPotentialBufferIssues", pMIWarnOnPotentialBufferIssues_->IsChecked());
    writeBool("/MainFrame/Settings/warnOnPotentialFirewallIssues", pMIWarnOnPotentialFirewallIssues_->IsChecked());
    writeBool("/MainFrame/Settings/propgrid_showMethodExecutionErrors",
              IsChecked(miSettings_PropGrid_ShowMethodExecutionErrors));
    writeBool("/MainFrame/Settings/propgrid_showFeatureChangeTimeConsumption",
              IsChecked(miSettings_PropGrid_ShowFeatureChangeTimeConsumption));
    writeBool("/MainFrame/Settings/automaticallyReconnectToUnusedDevices", IsChecked(miAction_AutomaticallyReconnect));
    writeBool("/MainFrame/Settings/displayPropsWithHexIndices", IsChecked(miSettings_PropGrid_DisplayPropIndicesAsHex));
    writeBool("/MainFrame/Settings/propgrid_displayToolTips", IsChecked(miSettings_PropGrid_DisplayToolTips));
    writeBool("/MainFrame/Settings/useDisplayNameIfAvailable", IsChecked(miSettings_PropGrid_UseDisplayName));
    writeBool("/MainFrame/Settings/createEditorsWithSlider", IsChecked(miSettings_PropGrid_CreateEditorsWithSlider));
    writeBool("/MainFrame/Settings/useSelectorGrouping", IsChecked(miSettings_PropGrid_UseSelectorGrouping));
    // GetSelection can be -1 without a selection; RestoreConfiguration ignores negative indices.
    config->Write("/MainFrame/selectedPage", static_cast<long>(analysisNotebook_->GetSelection()));
    config->Write("/MainFrame/Settings/propGridViewMode", static_cast<long>(propGridViewMode_));
    config->Write("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", defaultDeviceInterfaceLayout_);
    config->Write("/MainFrame/selectedPropertyGrid", static_cast<long>(propGridNotebook_->GetSelection()));
    // Written only when the level names were known, so an unsupported run keeps the previously
    // saved level.
    if (visibilityLevelsSupported_) {
        config->Write("/MainFrame/Settings/UserExperience", userExperienceCombo_->GetValue());
    }
    config->Write("/MainFrame/Settings/Capture_DefaultImageProcessingMode",
                  static_cast<long>(defaultImageProcessingMode_));
    // The manual radio item decides; when it is not checked "Automatic" is stored.
    config->Write("/MainFrame/Settings/CaptureSettings_UsageMode",
                  IsChecked(miCapture_CaptureSettings_UsageMode_Manual) ? wxString("Manual") : wxString("Automatic"));
    // The ratio last validated or set, not measured from the grids.
    config->Write("/PropGrid/splitterRatio", propGridSplitterRatio_);
    writeBool("/Controls/InfoPlot/Enable", infoPlotSettings_.enable);
    config->Write("/Controls/InfoPlot/HistoryDepth", static_cast<long>(infoPlotSettings_.historyDepth));
    config->Write("/Controls/InfoPlot/UpdateSpeed", static_cast<long>(infoPlotSettings_.updateSpeed));
    writeBool("/Controls/InfoPlot/PlotDifferences", infoPlotSettings_.plotDifferences);
    // This key's presence is what SetupGUIOnFirstRun checks to recognise a first run.
    writeBool("/Wizards/QuickSetup/Show", IsChecked(miSettings_ShowQuickSetupOnDeviceOpen));
    // Writes the changes to the storage before the frame goes away.
    config->Flush();
}

// ---------------------------------------------------------------------------------------------------------------
// Commands and their states
// ---------------------------------------------------------------------------------------------------------------

wxMenuItem* TellurixFrame::GetMenuItem(int id) const {
    // Only items added with an explicit id are in the map; other ids give null.
    const auto it = menuItems_.find(id);
    return it == menuItems_.end() ? nullptr : it->second;
}

// An id without a menu item counts as unchecked.
bool TellurixFrame::IsChecked(int id) const {
    const wxMenuItem* item = GetMenuItem(id);
    return item != nullptr && item->IsChecked();
}

// Sets the menu item (only if checkable) and any tool with the same id on either bar, so menu and
// tool never disagree.
void TellurixFrame::SetCheck(int id, bool check) {
    if (wxMenuItem* item = GetMenuItem(id)) {
        if (item->IsCheckable()) {
            item->Check(check);
        }
    }
    // The null checks allow calls before either tool bar exists.
    for (wxToolBar* toolBar : {upperToolBar_, leftToolBar_}) {
        if (toolBar != nullptr && toolBar->FindById(id) != nullptr) {
            toolBar->ToggleTool(id, check);
        }
    }
}

// Like SetCheck, but for the enabled state; an id with neither item nor tool changes nothing.
void TellurixFrame::EnableCommand(int id, bool enable) {
    if (wxMenuItem* item = GetMenuItem(id)) {
        item->Enable(enable);
    }
    for (wxToolBar* toolBar : {upperToolBar_, leftToolBar_}) {
        if (toolBar != nullptr && toolBar->FindById(id) != nullptr) {
            toolBar->EnableTool(id, enable);
        }
    }
}

// Commands this window carries out now. Those handled by later parts of the window stay disabled until their
// handlers exist; items without a handler (settings read where they matter) are always available.
bool TellurixFrame::IsCommandAvailable(int id) {
    // Built once on first call; ids outside this set stay disabled in SetupDlgControls whatever
    // their rule says.
    static const std::set<int> available = {
        miAction_Exit,
        miAction_UseDevice,
        miAction_UpdateDeviceList,
        miAction_DisplayConnectedDevicesOnly,
        miAction_DefaultDeviceInterface_DeviceSpecific,
        miAction_DefaultDeviceInterface_GenICam,
        miAction_AutomaticallyReconnect,
        miAction_SaveToDefault,
        miAction_SaveCurrentProduct,
        miAction_SaveActiveDevice,
        miAction_ExportActiveDevice,
        miAction_LoadFromDefault,
        miAction_LoadCurrentProduct,
        miAction_LoadActiveDevice,
        miAction_LoadActiveDeviceFromFile,
        miAction_ManageSettings,
        miCapture_CaptureSettings_CreateCaptureSetting,
        miCapture_CaptureSettings_CaptureSettingHierarchy,
        miCapture_CaptureSettings_AssignToDisplays,
        miCapture_CaptureSettings_UsageMode_Manual,
        miCapture_CaptureSettings_UsageMode_Automatic,
        miCapture_Acquire,
        miCapture_Abort,
        miCapture_Unlock,
        miCapture_DefaultImageProcessingMode_ProcessAll,
        miCapture_DefaultImageProcessingMode_ProcessLatestOnly,
        miCapture_Recording_SilentMode,
        miCapture_Recording_Continuous,
        miCapture_Recording_SetupSequenceSize,
        miCapture_SetupCaptureQueueDepth,
        miSettings_ShowIncompleteFrames,
        miSettings_SetUpdateFrequency,
        miSettings_PropGrid_Show,
        miSettings_PropGrid_ShowMethodExecutionErrors,
        miSettings_PropGrid_ShowFeatureChangeTimeConsumption,
        miSettings_AllowFastSingleFrameAcquisition,
        miSettings_ShowLeftToolBar,
        miSettings_ShowUpperToolBar,
        miSettings_ShowStatusBar,
        miSettings_ShowQuickSetupOnDeviceOpen,
        miSettings_Analysis_ShowControls,
        miHelp_About,
    };
    // count is 0 or 1 for a set.
    return available.count(id) != 0;
}

// Collects in one value everything the command rules in SetupDlgControls depend on: selection,
// device state, the capture thread's state and the wizards the device supports.
TellurixFrame::ControlInputs TellurixFrame::GatherControlInputs() const {
    // Without an active device every device input stays false.
    ControlInputs in;
    // Selected means any device entry other than the placeholder, whether or not that device is
    // open.
    in.selected = deviceCombo_->GetValue() != NO_DEVICE_STRING_;
    CaptureThread* pThread = nullptr;
    // Returns the device in use and writes its capture thread through the last argument, which
    // stays null if there is none.
    Ostara::acquire::Device* pDev = GetActiveDevice(nullptr, nullptr, &pThread);
    if (pDev == nullptr) {
        return in;
    }
    try {
        // Open means the driver handle is valid.
        in.open = pDev->hDrv() != TZDM_INVALID_HANDLE;
        // Present requires a readable state property that reports dsPresent; a missing property
        // counts as not present.
        in.present = pDev->state.isValid() && pDev->state.read() == dsPresent;
        // A device without an interface layout property counts as device specific.
        in.deviceSpecific = !pDev->interfaceLayout.isValid() || pDev->interfaceLayout.read() == dilDeviceSpecific;
        // Whether the device offers the property that manages its automatic setting order.
        in.hasAutoLoadSettingOrder = pDev->autoLoadSettingOrder.isValid();
        const Ostara::acquire::Property mode = devicePropertyHandler_->GetActiveDeviceAcquisitionMode();
        // A missing acquisition mode property counts as writable, so only a present, read-only
        // property locks the mode combo.
        in.acquisitionModeWritable = !mode.isValid() || mode.isWriteable();
    } catch (const Ostara::acquire::OstaraAcquireException&) {
        // A device that went away while being asked: it counts as not present.
        in.present = false;
    }
    // Live, recording and sequence values come from the capture thread and keep their defaults
    // without one.
    if (pThread != nullptr) {
        in.live = pThread->IsLive();
        in.recording = pThread->IsRecording();
        // Count is the number of recorded images and pos the index of the shown one, e.g. count 5
        // with pos 4 is the last image.
        in.count = static_cast<int>(pThread->GetRecordedSequenceSize());
        in.pos = static_cast<int>(pThread->GetSequencePosition());
    }
    // A wizard is available when the device lists it, whatever features it is bound to.
    const WizardFeatureMap wizards = devicePropertyHandler_->GetActiveDeviceSupportedWizards();
    in.wizFileAccessControl = wizards.count(wizFileAccessControl) != 0;
    in.wizLensControl = wizards.count(wizLensControl) != 0;
    in.wizLUTControl = wizards.count(wizLUTControl) != 0;
    in.wizSequencerControl = wizards.count(wizSequencerControl) != 0;
    in.wizColorCorrection = wizards.count(wizColorCorrection) != 0;
    in.wizQuickSetup = wizards.count(wizQuickSetup) != 0;
    return in;
}

// Brings the device combo up to date with the device manager, then recomputes every command's
// enabled and checked state from GatherControlInputs.
void TellurixFrame::SetupDlgControls() {
    if (devicePropertyHandler_) {
        Ostara::acquire::DeviceManager& devMgr = devicePropertyHandler_->GetDevMgr();
        // The combo is rebuilt only on the first pass or when the manager's change counter differs
        // from the cached one, not on every tick.
        if (!deviceListCached_ || devMgr.changedCount() != cachedDeviceManagerChangedCounter_) {
            UpdateDeviceComboBox();
        }
        // A changed device count also refreshes the devices' interface layouts and processing
        // options.
        if (devMgr.deviceCount() != cachedDeviceCount_) {
            UpdateDeviceInterfaceLayouts();
            UpdateUserControlledImageProcessingEnableProperties();
        }
        CaptureThread* pThread = nullptr;
        GetActiveDevice(nullptr, nullptr, &pThread);
        if (pThread != nullptr) {
            // The capture thread's mode follows the incomplete frames option on every pass, so a
            // change to the option takes effect without a restart.
            pThread->SetCaptureMode(IsChecked(miSettings_ShowIncompleteFrames));
        }
    } else if (deviceCombo_->GetCount() == 0) {
        deviceCombo_->Append(NO_DEVICE_STRING_);
        deviceCombo_->SetSelection(0);
    }
    const ControlInputs in = GatherControlInputs();
    // Stepping needs at least two images: with count 5, forward is off at pos 4 and backward at
    // pos 0; with count 1 the slider is usable but neither step is.
    const bool canForward = in.count >= 2 && in.pos + 1 != in.count;
    const bool canBackward = in.count >= 2 && in.pos != 0;
    const bool sliderUsable = in.count >= 1;
    // Most recording and setup commands need an open device that is not acquiring.
    const bool openNotLive = in.open && !in.live;
    const bool presentOpen = in.present && in.open;

    // Rules per command; a command without a rule is enabled whenever it is available.
    std::map<int, bool> rule = {
        {miAction_UseDevice, in.selected},
        {miAction_SaveToDefault, in.open && in.deviceSpecific},
        {miAction_LoadFromDefault, in.open && in.deviceSpecific},
        {miAction_SaveCurrentProduct, in.open},
        {miAction_SaveActiveDevice, in.open},
        {miAction_ExportActiveDevice, in.open},
        {miAction_LoadCurrentProduct, in.open},
        {miAction_LoadActiveDevice, in.open},
        {miAction_LoadActiveDeviceFromFile, in.open},
        {miAction_ManageSettings, in.selected && in.hasAutoLoadSettingOrder},
        {miAction_LoadImage, !in.live},
        {miAction_SaveImage, openNotLive},
        {miAction_SaveImageSequenceToFiles, openNotLive && in.count >= 2},
        {miAction_SaveImageSequenceToStream, openNotLive && in.count >= 2},
        {miCapture_Acquire,
         presentOpen && (IsChecked(miSettings_AllowFastSingleFrameAcquisition) || !singleFrameOutstanding_)},
        {miWizards_QuickSetup, presentOpen && in.wizQuickSetup},
        {miCapture_Abort, presentOpen},
        {miCapture_Unlock, presentOpen && !in.live},
        {miCapture_Record, presentOpen && !in.live},
        {miCapture_Forward, presentOpen && !in.live && canForward},
        {miCapture_Backward, presentOpen && !in.live && canBackward},
        {miCapture_Recording_SilentMode, openNotLive},
        {miCapture_Recording_SetupSequenceSize, openNotLive},
        {miCapture_SetupCaptureQueueDepth, openNotLive},
        {miCapture_DetailedRequestInformation, openNotLive},
        {miCapture_Recording_Continuous, in.open},
        {miWizard_Open, wizardStatus_ == 1 || wizardStatus_ == 2 || wizardStatus_ == 3 || wizardStatus_ == 5 ||
                            wizardStatus_ == 6 || (wizardStatus_ == 4 && !in.live)},
        {miCapture_CaptureSettings_CreateCaptureSetting, in.open && in.deviceSpecific},
        {miCapture_CaptureSettings_CaptureSettingHierarchy, in.open && in.deviceSpecific},
        {miCapture_CaptureSettings_AssignToDisplays, in.open && in.deviceSpecific},
        {miCapture_CaptureSettings_UsageMode_Manual, openNotLive && in.deviceSpecific},
        {miCapture_CaptureSettings_UsageMode_Automatic, openNotLive && in.deviceSpecific},
        {miWizards_FileAccessControl_UploadFile, in.wizFileAccessControl},
        {miWizards_FileAccessControl_DownloadFile, in.wizFileAccessControl},
        {miWizards_LensControl, in.wizLensControl},
        {miWizards_LUTControl, in.wizLUTControl},
        {miWizards_SequencerControl, in.wizSequencerControl && !in.live},
        {miWizards_ColorCorrection, in.wizColorCorrection},
        {miSettings_ShowQuickSetupOnDeviceOpen, options_.quickSetupOverride == 0},
    };
    // Walks every id from miAction_Exit to miHelp_FindFeature; an id is enabled when available and
    // its rule (if any) holds, e.g. Abort needs a present open device, while Load Image has a rule
    // but is not available and stays disabled. Ids with no item or tool change nothing.
    for (int id = miAction_Exit; id <= miHelp_FindFeature; ++id) {
        const auto it = rule.find(id);
        const bool enabled = IsCommandAvailable(id) && (it == rule.end() || it->second);
        EnableCommand(id, enabled);
    }
    // The Monitor tool follows Show Image Display (the menu item has no such rule).
    if (leftToolBar_->FindById(miSettings_ShowMonitorImage) != nullptr) {
        // Overrides what the loop set for the tool only: it also needs Show Image Display checked.
        leftToolBar_->EnableTool(miSettings_ShowMonitorImage, IsCommandAvailable(miSettings_ShowMonitorImage) &&
                                                                  IsChecked(miSettings_ShowImageDisplay));
    }
    // Check states mirror the real state, so a device that failed to open leaves Use unchecked.
    SetCheck(miAction_UseDevice, in.open);
    SetCheck(miCapture_Acquire, in.live);
    SetCheck(miCapture_Record, in.recording);
    // The acquisition mode can only change on a present, open, idle device whose mode property is
    // writable.
    acquisitionModeCombo_->Enable(presentOpen && !in.live && in.acquisitionModeWritable);
    recordDisplaySlider_->Enable(presentOpen && !in.live && sliderUsable);
    // The range follows the recorded count, e.g. 10 images give 0..9; with no images the previous
    // range is kept.
    if (in.count > 0 && recordDisplaySlider_->GetMax() != in.count - 1) {
        recordDisplaySlider_->SetRange(0, in.count - 1);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Splitters, tool bars, status bar
// ---------------------------------------------------------------------------------------------------------------

wxWindow* TellurixFrame::GetPropGridPanel() const {
    return propGridPanel_;
}
wxWindow* TellurixFrame::GetDisplayPanel() const {
    return displayPanel_;
}

// Leaves `show` as the only pane when `show` and `hide` are the splitter's two candidates: a split
// splitter just removes `hide`; a splitter already showing `show` is left alone; one showing some
// other window is re-initialised with `show`.
void TellurixFrame::ConfigureSplitter(wxSplitterWindow* splitter, wxWindow* hide, wxWindow* show, bool horizontal) {
    if (splitter->IsSplit()) {
        splitter->Unsplit(hide);
        return;
    }
    wxWindow* only = splitter->GetWindow1();
    if (only == show) {
        return;
    }
    if (only != hide) {
        splitter->Initialize(show);
        return;
    }
    // When `hide` is the only pane, splitting and then removing it swaps panes through the
    // splitter's own calls, leaving `hide` unmanaged; e.g. main splitter showing the displays,
    // grid alone requested.
    if (horizontal) {
        // The 0 position is irrelevant because the splitter is unsplit immediately.
        splitter->SplitHorizontally(show, hide, 0);
    } else {
        splitter->SplitVertically(show, hide, 0);
    }
    splitter->Unsplit(hide);
}

void TellurixFrame::SetupVerSplitter() {
    // g: grid shown; d: image display shown; a: analysis tabs shown.
    const bool g = IsChecked(miSettings_PropGrid_Show);
    const bool d = IsChecked(miSettings_ShowImageDisplay);
    const bool a = IsChecked(miSettings_Analysis_ShowControls);
    // Side by side only when the grid and at least one of display and analysis are shown.
    if (g && (d || a)) {
        if (!mainSplitter_->IsSplit()) {
            // Make sure both panes are visible before splitting (an unsplit pane is hidden).
            mainSplitter_->SplitVertically(propGridPanel_, displayLogSplitter_, verticalSplitterPos_);
        } else {
            // Already split: only the remembered position is applied again.
            mainSplitter_->SetSashPosition(verticalSplitterPos_);
        }
        return;
    }
    // The property grid width survives while the grid is hidden.
    if (mainSplitter_->IsSplit()) {
        verticalSplitterPos_ = mainSplitter_->GetSashPosition();
    }
    // The grid alone fills the area; otherwise the display/log side does, even when display and
    // analysis are both off.
    if (g) {
        ConfigureSplitter(mainSplitter_, displayLogSplitter_, propGridPanel_, false);
    } else {
        ConfigureSplitter(mainSplitter_, propGridPanel_, displayLogSplitter_, false);
    }
}

void TellurixFrame::SetupDisplayLogSplitter(bool forceSplit) {
    // Same flags as SetupVerSplitter; forceSplit splits even when one of them is off.
    const bool d = IsChecked(miSettings_ShowImageDisplay);
    const bool a = IsChecked(miSettings_Analysis_ShowControls);
    if ((d && a) || forceSplit) {
        if (!displayLogSplitter_->IsSplit()) {
            // Both panes are shown explicitly because the one left out of the previous layout was
            // hidden.
            displayPanel_->Show();
            analysisNotebook_->Show();
            displayLogSplitter_->SplitHorizontally(displayPanel_, analysisNotebook_, horizontalSplitterPos_);
        } else {
            displayLogSplitter_->SetSashPosition(horizontalSplitterPos_);
        }
    } else {
        if (displayLogSplitter_->IsSplit()) {
            // The position is remembered before unsplitting so the next split returns to it.
            horizontalSplitterPos_ = displayLogSplitter_->GetSashPosition();
        }
        // Only the analysis notebook, or else only the display panel, stays in the lower area.
        if (a) {
            ConfigureSplitter(displayLogSplitter_, displayPanel_, analysisNotebook_, true);
        } else {
            ConfigureSplitter(displayLogSplitter_, analysisNotebook_, displayPanel_, true);
        }
        // The main splitter depends on whether display or analysis is shown, e.g. hiding both with
        // the grid on leaves the grid alone.
        SetupVerSplitter();
    }
}

void TellurixFrame::ApplyPropGridRatio(wxPropertyGrid* grid) {
    const int width = grid->GetClientSize().GetWidth();
    // -1 means no ratio is set; a width of 0 or less (a grid not yet shown) cannot be measured.
    if (propGridSplitterRatio_ == -1.0 || width <= 0) {
        return;
    }
    // The grids place their splitter by the column proportions (on every resize too) and measure a width of their
    // own: the proportions are corrected until the splitter sits at the ratio of the client width.
    const int total = 1000;
    // Example: width 400 and ratio 0.3 give a target of 120 pixels and a first share of 300 of
    // 1000.
    const int target = static_cast<int>(width * propGridSplitterRatio_);
    int share = static_cast<int>(propGridSplitterRatio_ * total + 0.5);
    for (int attempt = 0; attempt < 4; ++attempt) {
        grid->SetColumnProportion(0, share);
        grid->SetColumnProportion(1, total - share);
        grid->ResetColumnSizes(true);
        // If the grid put its splitter at 114, the error is 6 pixels; within 1 pixel counts as
        // reached.
        const int error = target - grid->GetSplitterPosition();
        if (std::abs(error) <= 1) {
            break;
        }
        // The pixel error is scaled to the 1000 share: 6 * 1000 / 400 rounds to 15, giving 315;
        // the share stays within 1..999 so neither column vanishes. At most four attempts are
        // made.
        share = std::min(total - 1, std::max(1, share + static_cast<int>(std::lround(error * double(total) / width))));
    }
}

void TellurixFrame::UpdatePropGridSplitter() {
    if (propGridSplitterRatio_ == -1.0) {
        return;
    }
    // Lays out the splitter's children first so the grids report their current width.
    mainSplitter_->Layout();
    // Hidden pages measure no width and are skipped by ApplyPropGridRatio; page changes apply the
    // ratio again.
    for (wxPropertyGrid* grid : {driverGrid_, deviceGrid_}) {
        ApplyPropGridRatio(grid);
    }
}

void TellurixFrame::ConfigureStatusBar(bool show) {
    // Hidden through the sizer since the bar is a sizer item; its content is refreshed only while
    // shown.
    mainSizer_->Show(statusBar_, show);
    if (show) {
        UpdateStatusBar();
    }
    // Needed so the row above takes or returns the status bar's height.
    mainPanel_->Layout();
}

void TellurixFrame::ShowUpperToolBar(bool show) {
    upperToolBar_->Show(show);
    // The frame's own tool bar takes part in the frame's client area computation.
    SendSizeEvent();
}

void TellurixFrame::ShowLeftToolBar(bool show) {
    // The left bar is a sizer item, so hiding it needs the panel's layout to reclaim the width.
    mainRowSizer_->Show(leftToolBar_, show);
    mainPanel_->Layout();
}

void TellurixFrame::ApplyPropGridToolTips(bool enable) {
    // Forwards to the grids' own tool tip setting.
    ConfigureToolTipsForPropertyGrids(enable);
}

void TellurixFrame::RefreshDisplays(bool erase) {
    // erase true also clears the background, used when a display's size or layout changed.
    for (wxWindow* display : displays_) {
        display->Refresh(erase);
    }
}

int TellurixFrame::GetDisplayUpdateTimerInterval() const {
    // Period in ms, e.g. 50 per second gives 20 ms and 30 gives 33 (integer division); the read
    // clamp keeps the divisor between 5 and 100.
    return 1000 / displayUpdateFrequency_;
}

void TellurixFrame::StartDisplayUpdateTimer() {
    // The due time is kept separately because the timer fires only once; ScheduleNextDisplayUpdate
    // starts each following tick.
    nextDisplayUpdate_ = wxGetLocalTimeMillis() + GetDisplayUpdateTimerInterval();
    displayUpdateTimer_.Start(GetDisplayUpdateTimerInterval(), wxTIMER_ONE_SHOT);
}

void TellurixFrame::ScheduleNextDisplayUpdate() {
    // The next tick is one period after the one that was due, not after this one ran; a tick that came too late
    // starts a new schedule instead of being made up for.
    const wxLongLong now = wxGetLocalTimeMillis();
    // Example with 20 ms: due at 1000 and running at 1005, the next is due at 1020 and the timer
    // waits 15 ms; running at 1045 instead, 1020 is past, so it is due at 1046.
    nextDisplayUpdate_ += GetDisplayUpdateTimerInterval();
    if (nextDisplayUpdate_ <= now) {
        nextDisplayUpdate_ = now + 1;
    }
    // The wait is always at least 1 ms, since the due time is after now.
    displayUpdateTimer_.Start(static_cast<int>((nextDisplayUpdate_ - now).GetValue()), wxTIMER_ONE_SHOT);
}

// ---------------------------------------------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::WriteLogMessage(const wxString& text, const wxTextAttr& attr) {
    // All log output goes to the analysis notebook's Output page.
    WriteToTextCtrl(logWindow_, text, attr);
}

// Error messages use the red attribute.
void TellurixFrame::WriteErrorMessage(const wxString& text) {
    WriteLogMessage(text, errorAttr_);
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::Deinit() {
    // The timer stop and the closing flag run on every call; only the rest is guarded.
    if (displayUpdateTimer_.IsRunning()) {
        displayUpdateTimer_.Stop();
    }
    // Read by the deferred description refresh, which may still run after this.
    windowClosing_ = true;
    if (deinitDone_) {
        return;
    }
    // The flag is set before the teardown so a second call (destructor after OnClose) returns at
    // once.
    deinitDone_ = true;
    imagePending_ = false;
    // No change report may reach the window after this, and none is asked for on devices about to close.
    if (featureCallback_) {
        featureCallback_->SetOwner(nullptr, wxID_ANY);
        featureCallback_.reset();
    }
    // No display may point at a request once the devices are closed.
    for (size_t i = 0; i < displayData_.size(); ++i) {
        // Each slot is reset to empty request data, and the display is handed that empty image, so
        // no canvas keeps a request.
        displayData_[i] = RequestData();
        ShowImageInDisplay(i, displayData_[i].image, false);
    }
    // The device property handler is destroyed after the displays let go of their requests.
    devicePropertyHandler_.reset();
    windowDisabler_.reset();
}

bool TellurixFrame::IsWarnOnOutdatedFirmware() const {
    // These warn items have no map entry, so they are read through their pointers.
    return pMIWarnOnOutdatedFirmware_->IsChecked();
}
bool TellurixFrame::IsWarnOnUnreachableDevices() const {
    return pMIWarnOnUnreachableDevices_->IsChecked();
}
bool TellurixFrame::IsWarnOnPotentialBufferIssues() const {
    return pMIWarnOnPotentialBufferIssues_->IsChecked();
}
bool TellurixFrame::IsWarnOnPotentialFirewallIssues() const {
    return pMIWarnOnPotentialFirewallIssues_->IsChecked();
}

// Replaces the user interface and gives the active capture thread a pointer to the new object,
// which ui_ owns.
void TellurixFrame::SetUserInterface(std::unique_ptr<FrameUserInterface> ui) {
    ui_ = std::move(ui);
    CaptureThread* pThread = nullptr;
    GetActiveDevice(nullptr, nullptr, &pThread);
    if (pThread != nullptr) {
        pThread->SetUserInterface(ui_.get());
    }
}

// Stored in the shared store; only frames constructed afterwards use it.
void TellurixFrame::SetUserInterfaceFactory(UserInterfaceFactory factory) {
    UserInterfaceFactoryStore() = std::move(factory);
}

// Stored in the shared store; only frames constructed afterwards create their reader from it.
void TellurixFrame::SetSystemValueReaderFactory(SystemValueReaderFactory factory) {
    SystemValueReaderFactoryStore() = std::move(factory);
}

// Replaces the reader of this frame only.
void TellurixFrame::SetSystemValueReader(std::unique_ptr<SystemValueReader> reader) {
    systemValueReader_ = std::move(reader);
}

bool TellurixFrame::IsInFullScreenMode() const {
    // Full screen counts when either the menu item is checked or the frame really is full screen.
    return IsChecked(miSettings_FullScreenMode) || IsFullScreen();
}

// Clears the check and leaves full screen; does nothing when not in full screen.
void TellurixFrame::EndFullScreenMode() {
    if (IsInFullScreenMode()) {
        SetCheck(miSettings_FullScreenMode, false);
        ShowFullScreen(false);
    }
}

void TellurixFrame::OnClose(wxCloseEvent&) {
    // Teardown runs before Destroy, which removes the window later; the close is never vetoed.
    Deinit();
    Destroy();
}

void TellurixFrame::OnAction_Exit(wxCommandEvent&) {
    // Forces the close, which reaches OnClose.
    Close(true);
}

// ---------------------------------------------------------------------------------------------------------------
// View commands
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::OnSettings_PropGrid_Show(wxCommandEvent& e) {
    // The event can come from the menu or the tool, so SetCheck copies the new state to both
    // before the layout reads it.
    SetCheck(miSettings_PropGrid_Show, e.IsChecked());
    SetupVerSplitter();
    // The displays' sizes change with the layout, so they are redrawn with background.
    RefreshDisplays(true);
}

void TellurixFrame::OnSettings_Analysis_ShowControls(wxCommandEvent& e) {
    // The check is set before SetupDisplayLogSplitter reads it.
    SetCheck(miSettings_Analysis_ShowControls, e.IsChecked());
    RefreshDisplays(true);
    SetupDisplayLogSplitter(false);
}

void TellurixFrame::OnSettings_AllowFastSingleFrameAcquisition(wxCommandEvent& e) {
    // Re-evaluates the acquire rule at once, since it depends on this option.
    SetCheck(miSettings_AllowFastSingleFrameAcquisition, e.IsChecked());
    SetupDlgControls();
}

void TellurixFrame::OnShowUpperToolBar(wxCommandEvent& e) {
    SetCheck(miSettings_ShowUpperToolBar, e.IsChecked());
    ShowUpperToolBar(e.IsChecked());
}

void TellurixFrame::OnShowLeftToolBar(wxCommandEvent& e) {
    SetCheck(miSettings_ShowLeftToolBar, e.IsChecked());
    ShowLeftToolBar(e.IsChecked());
}

void TellurixFrame::OnShowStatusBar(wxCommandEvent& e) {
    SetCheck(miSettings_ShowStatusBar, e.IsChecked());
    ConfigureStatusBar(e.IsChecked());
}

void TellurixFrame::OnSettings_ShowQuickSetupOnUse(wxCommandEvent& e) {
    SetCheck(miSettings_ShowQuickSetupOnDeviceOpen, e.IsChecked());
    // With a command line override the quick setup stays on; the item is disabled then anyway, so
    // normally the new check state is taken.
    quickSetupOnOpen_ = options_.quickSetupOverride == 0 ? e.IsChecked() : true;
}

void TellurixFrame::OnHelp_About(wxCommandEvent&) {
    // The dialog is given the menu bar.
    AboutDlg dlg(this, GetMenuBar());
    dlg.ShowModal();
}

void TellurixFrame::OnNBPropertyGridsPageChanged(wxBookCtrlEvent& e) {
    // The newly shown page's grid becomes the selected grid; -1 means no page.
    const int page = e.GetSelection();
    if (page >= 0) {
        SelectPropertyGrid(dynamic_cast<wxPropertyGrid*>(propGridNotebook_->GetPage(static_cast<size_t>(page))));
    }
    // A grid that was hidden got its width only now.
    CallAfter(&TellurixFrame::UpdatePropGridSplitter);
    // Lets the notebook finish its own handling of the event.
    e.Skip();
}

// Brings the notebook to the page of the grid selected elsewhere; ChangeSelection sends no page
// change event, so this does not re-enter the page change handler.
void TellurixFrame::OnPropertyGridSelected() {
    for (size_t i = 0; i < propGridNotebook_->GetPageCount(); ++i) {
        if (propGridNotebook_->GetPage(i) == GetSelectedPropertyGrid() &&
            propGridNotebook_->GetSelection() != static_cast<int>(i)) {
            propGridNotebook_->ChangeSelection(i);
        }
    }
}

void TellurixFrame::OnSplitterSashPosChanged(wxSplitterEvent& e) {
    // A moved sash changes the grids' widths, so the ratio is applied again and the displays are
    // redrawn.
    UpdatePropGridSplitter();
    RefreshDisplays(true);
    e.Skip();
}

void TellurixFrame::OnSize(wxSizeEvent& e) {
    // Redrawn without erasing the background.
    RefreshDisplays(false);
    // The grids get their new width when the children are laid out: keep the name/value ratio after that.
    CallAfter(&TellurixFrame::UpdatePropGridSplitter);
    e.Skip();
}

void TellurixFrame::OnPropertyGridTimer() {
    // Nothing runs while the window disabler is held.
    if (windowDisabler_) {
        return;
    }
    // The trees are only validated while the grid is shown.
    if (devicePropertyHandler_ && IsChecked(miSettings_PropGrid_Show)) {
        devicePropertyHandler_->ValidateTrees();
    }
    // Every tick recomputes command states and the status bar, which is how they follow device and
    // capture changes.
    SetupDlgControls();
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------------------------
// Property grid hooks
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::AppendCustomPropGridExecutionErrorMessage(wxString& message) const {
    // Appended to the property grid's error text, telling the user how to switch these messages
    // off.
    message += "\n\nTo get rid of these message boxes disable the 'Show Method Execution Errors' option\nunder "
               "'Settings -> Property Grid'.";
}

bool TellurixFrame::FeatureHasChangedCallback(const Ostara::acquire::Component& comp) const {
    // Without a callback object no component counts as registered.
    return featureCallback_ && featureCallback_->isComponentRegistered(comp);
}

EDisplayFlags TellurixFrame::GetDisplayFlags() const {
    // Without a device property handler no display flags are set.
    return devicePropertyHandler_ ? devicePropertyHandler_->GetDisplayFlags() : dfNone;
}

void TellurixFrame::OnPopUpPropReadFromFile(wxCommandEvent&) {
    ReadFileIntoSelectedPropertyValue();
}

void TellurixFrame::OnPopUpPropWriteToFile(wxCommandEvent&) {
    WriteSelectedPropertyValueToFile();
}

void TellurixFrame::OnPopUpPropAttachCallback(wxCommandEvent&) {
    // Registers the selected property's component for change reports; does nothing without a
    // selection or a callback object.
    PropData* pData = GetSelectedPropData();
    if (pData && featureCallback_) {
        featureCallback_->registerComponent(pData->GetComponent());
    }
}

void TellurixFrame::OnPopUpPropDetachCallback(wxCommandEvent&) {
    // The counterpart of attaching: stops the change reports for the selected property's
    // component.
    PropData* pData = GetSelectedPropData();
    if (pData && featureCallback_) {
        featureCallback_->unregisterComponent(pData->GetComponent());
    }
}

void TellurixFrame::OnPropertyChangedCustom(wxPropertyGridEvent&) {
    // After a property change or a right click the active device is selected again.
    ReselectActiveDevice();
}

void TellurixFrame::OnPropertyRightClickedCustom(wxPropertyGridEvent&) {
    ReselectActiveDevice();
}

void TellurixFrame::OnPropertySelectedCustom(wxPropertyGridEvent&) {
    // The description is refreshed later, not inside the grid's selection event.
    RefreshToolTipWindowWhenIdle();
}

void TellurixFrame::RefreshToolTipWindowWhenIdle() {
    // The grids also select while a tree is being deleted, with items whose objects are already gone: the item is
    // taken from the selected grid once the toolkit is idle again.
    CallAfter([this]() {
        // A call queued before Deinit can run after it; the flag keeps it from touching grids that
        // are being torn down.
        if (!windowClosing_) {
            wxPropertyGrid* grid = GetSelectedPropertyGrid();
            UpdateToolTipWindowAndWizardStatus(grid != nullptr ? grid->GetSelection() : nullptr);
        }
    });
}

void TellurixFrame::UpdateToolTipWindowAndWizardStatus(wxPGProperty* pItem) {
    // Cleared and the wizard status reset first, so a property without data leaves an empty pane
    // and no wizard.
    toolTipWindow_->Clear();
    wizardStatus_ = wizNone;
    // The item's client data is taken to be PropData; items without client data end here.
    PropData* pData = pItem ? static_cast<PropData*>(pItem->GetClientData()) : nullptr;
    if (pData == nullptr) {
        return;
    }
    const Ostara::acquire::Component& comp = pData->GetComponent();
    try {
        WriteToTextCtrl(toolTipWindow_, pItem->GetLabel() + ":\n", headingAttr_);
        const wxString description = wxString::FromUTF8(comp.description().c_str());
        wxString text = description;
        // For a list the content descriptor follows on a new line, or alone when there is no
        // description, e.g. "Content Descriptor: X".
        if (comp.isList()) {
            const wxString descriptor =
                wxString::FromUTF8(Ostara::acquire::ComponentList(comp.hObj()).contentDescriptor().c_str());
            if (!descriptor.empty()) {
                text += (description.empty() ? wxString() : wxString("\n")) + "Content Descriptor: " + descriptor;
            }
        }
        WriteToTextCtrl(toolTipWindow_, text + " ", defaultAttr_);
        // Scrolls the pane back to the start of the text.
        toolTipWindow_->ShowPosition(0);
        if (devicePropertyHandler_) {
            const WizardFeatureMap wizards = devicePropertyHandler_->GetActiveDeviceSupportedWizards();
            // The first wizard in map order whose feature set holds this component becomes the
            // wizard status, which the Wizard tool's rule reads.
            for (const auto& entry : wizards) {
                if (entry.second.count(comp.hObj()) != 0) {
                    wizardStatus_ = entry.first;
                    break;
                }
            }
        }
    } catch (const Ostara::acquire::OstaraAcquireException& ex) {
        // Library errors are logged with the function name; text written before the error stays in
        // the pane.
        WriteErrorMessage(wxString::Format("%s: %s(%s)\n", "UpdateToolTipWindowAndWizardStatus",
                                           wxString::FromUTF8(ex.what()),
                                           wxString::FromUTF8(ex.getErrorCodeAsString().c_str())));
    }
}

bool TellurixFrame::ShowFeatureChangeTimeConsumption() const {
    return IsChecked(miSettings_PropGrid_ShowFeatureChangeTimeConsumption);
}

bool TellurixFrame::ShowPropGridMethodExecutionErrors() const {
    return IsChecked(miSettings_PropGrid_ShowMethodExecutionErrors);
}

int TellurixFrame::ShowMessageBox(const wxString& message, const wxString& caption, long style) {
    // Goes through the user interface object, so a registered factory can replace the dialog.
    return ui_->MessageBox(message, caption, style);
}

bool TellurixFrame::GetNumberFromUser(const wxString& message, const wxString& prompt, const wxString& caption,
                                      long value, long min, long max, long& result) {
    // Also delegated to ui_; result is written only through that object.
    return ui_->GetNumber(message, prompt, caption, value, min, max, result);
}

wxString TellurixFrame::SelectFileFromUser(const wxString& title, const wxString& wildcard, bool boSave) {
    // Delegated to ui_ like the other dialogs.
    return ui_->SelectFile(title, wildcard, boSave);
}

bool TellurixFrame::GetValuesFromUser(const wxString& caption, const std::vector<const ValueData*>& rows,
                                      std::vector<wxString>& results) {
    // Delegated to ui_; the rows describe the values to ask for.
    return ui_->GetValues(caption, rows, results);
}

void TellurixFrame::ShowPopupMenu(wxMenu& menu) {
    // Delegated to ui_ like the dialogs.
    ui_->ShowPopupMenu(menu);
}

void TellurixFrame::OnFeatureChangedCallbackReceived(wxCommandEvent& e) {
    // The report text arrives in the event's string and is logged as is.
    WriteLogMessage(e.GetString(), defaultAttr_);
}

void TellurixFrame::OnDetailedInfoOnCallback(wxCommandEvent& e) {
    // Changes the detail level of the existing callback object without recreating it.
    if (featureCallback_) {
        featureCallback_->SetDetailedInfo(e.IsChecked());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Property grid settings
// ---------------------------------------------------------------------------------------------------------------

void TellurixFrame::UpdatePropGridViewMode() {
    // Without a device property handler the requested mode is kept but not applied.
    if (!devicePropertyHandler_) {
        return;
    }
    devicePropertyHandler_->SetViewMode(
        propGridViewMode_ == 1 ? DevicePropertyHandler::vmDeveloper : DevicePropertyHandler::vmStandard,
        IsChecked(miSettings_PropGrid_DisplayPropIndicesAsHex), IsChecked(miSettings_PropGrid_UseDisplayName),
        IsChecked(miSettings_PropGrid_UseSelectorGrouping));
    // The stored mode follows what the handler reports after the change, and that value is what
    // gets saved.
    propGridViewMode_ = devicePropertyHandler_->GetViewMode() == DevicePropertyHandler::vmDeveloper ? 1 : 0;
}

void TellurixFrame::OnSettings_PropGrid_ViewMode(wxCommandEvent& e) {
    // Either radio item reaches here; its id decides the mode.
    propGridViewMode_ = e.GetId() == miSettings_PropGrid_ViewMode_DevelopersView ? 1 : 0;
    // Checks the radio item and its tool, if any.
    SetCheck(e.GetId(), true);
    UpdatePropGridViewMode();
}

void TellurixFrame::OnSettings_PropGrid_ViewFlag(wxCommandEvent& e) {
    // The menu item or its tool bar twin: both show the new state.
    SetCheck(e.GetId(), e.IsChecked());
    // All three flags are passed together, so one handler serves all three items.
    UpdatePropGridViewMode();
}

void TellurixFrame::OnSettings_PropGrid_DisplayToolTips(wxCommandEvent& e) {
    // Mirrors the new state to menu and tool before telling the grids.
    SetCheck(e.GetId(), e.IsChecked());
    ConfigureToolTipsForPropertyGrids(e.IsChecked());
}

void TellurixFrame::OnSettings_PropGrid_CreateEditorsWithSlider(wxCommandEvent& e) {
    SetCheck(e.GetId(), e.IsChecked());
    // The open editor closes; editors made from now on follow the setting.
    if (wxPropertyGrid* grid = GetSelectedPropertyGrid()) {
        // Clearing the selection closes the editor that was made with the old setting.
        grid->ClearSelection();
    }
    // The shared editor instance makes every later editor follow the new setting.
    wxPGCustomSpinCtrlEditor::Instance()->SetCreateWithSlider(e.IsChecked());
}

#pragma once
#include "CommandLine.h"
#include "TellurixIds.h"

#include <ostara/acquire/Request.h>

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CaptureThread.h"
#include "DevData.h"
#include "FrameUserInterface.h"
#include "HealthChecks.h"
#include "PropGridFrameBase.h"

class wxBoxSizer;
class wxComboBox;
class wxMenuItem;
class wxNotebook;
class wxBookCtrlEvent;
class wxPanel;
class wxPropertyGrid;
class wxSlider;
class wxSplitterEvent;
class wxSplitterWindow;
class wxStaticText;
class wxStatusBar;
class wxToolBar;
class wxWindowDisabler;
class CaptureThread;
class ImageCanvas;
class DevicePropertyHandler;
class TellurixCallback;
namespace Ostara {
namespace acquire {
class Device;
class FunctionInterface;
class Statistics;
} // namespace acquire
} // namespace Ostara

// The program's version text, shown in the title and the about box.
const char* GetTellurixVersionString();

// The main window: menus, tool bars, property grids, the display grid, the log and the status bar, the command
// line and the per-user configuration. The property grids, their timer and their editing actions come from the
// property grid frame; the window adds the device-specific parts through its hooks.
class TellurixFrame : public PropGridFrameBase {
public:
    TellurixFrame(const wxString& title, const wxPoint& pos, const wxSize& size, int argc, wxChar** argv);
    ~TellurixFrame() override;

    // Appends text to the "Output" log; every log text ends with a line feed.
    void WriteLogMessage(const wxString& text, const wxTextAttr& attr = wxTextAttr(*wxBLACK)) override;
    // Appends text to the "Output" log in red.
    void WriteErrorMessage(const wxString& text) override;

    // Hooks of the property grid frame.
    void AppendCustomPropGridExecutionErrorMessage(wxString& message) const override;
    bool FeatureChangedCallbacksSupported() const override { return true; }
    bool FeatureHasChangedCallback(const Ostara::acquire::Component& comp) const override;
    EDisplayFlags GetDisplayFlags() const override;
    void OnPopUpPropReadFromFile(wxCommandEvent& e) override;
    void OnPopUpPropWriteToFile(wxCommandEvent& e) override;
    void OnPopUpPropAttachCallback(wxCommandEvent& e) override;
    void OnPopUpPropDetachCallback(wxCommandEvent& e) override;
    void OnPropertyChangedCustom(wxPropertyGridEvent& e) override;
    void OnPropertyGridSelected() override;
    // Unless a long operation runs: the grids are checked against the devices (when shown), then the commands and
    // the status bar are refreshed.
    void OnPropertyGridTimer() override;
    void OnPropertyRightClickedCustom(wxPropertyGridEvent& e) override;
    void OnPropertySelectedCustom(wxPropertyGridEvent& e) override;
    // The display update timer.
    void OnTimerCustom(wxTimerEvent& e) override;
    bool ShowFeatureChangeTimeConsumption() const override;
    bool ShowPropGridMethodExecutionErrors() const override;
    // The grids ask through the window's user interface object too.
    int ShowMessageBox(const wxString& message, const wxString& caption, long style) override;
    bool GetNumberFromUser(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                           long min, long max, long& result) override;
    wxString SelectFileFromUser(const wxString& title, const wxString& wildcard, bool boSave) override;
    bool GetValuesFromUser(const wxString& caption, const std::vector<const ValueData*>& rows,
                           std::vector<wxString>& results) override;

    // Clears the tool-tip window below the grids and describes the item's component there; the wizard offered by
    // the Wizard tool follows the item.
    void UpdateToolTipWindowAndWizardStatus(wxPGProperty* pItem);
    // The same for the selected item of the selected grid, once the toolkit is idle.
    void RefreshToolTipWindowWhenIdle();
    int GetWizardStatus() const { return wizardStatus_; }
    TellurixCallback* GetFeatureCallback() const { return featureCallback_.get(); }

    // Recomputes the enabled and checked state of every command.
    void SetupDlgControls();
    // Stops the display update, releases displayed images and closes the devices. Runs once, before destruction.
    void Deinit();
    // Leaves full screen mode (Escape key).
    void EndFullScreenMode();
    bool IsInFullScreenMode() const;
    void UpdateTitle();
    void UpdateStatusBar();
    void StartDisplayUpdateTimer();
    void ScheduleNextDisplayUpdate();

    // Device list, opening and closing.
    // Rebuilds the device selector from the device manager's list (and the product firmware table).
    void UpdateDeviceComboBox();
    // The selector index of the device with this serial ('*' wildcards allowed), -1 when it is not listed.
    int GetDesiredDeviceIndex(const wxString& serial) const;
    // Makes the device selected in the selector the active one.
    void UpdateDeviceFromComboBox();
    // Opens the active device when it is closed, closes it when it is open.
    void ToggleCurrentDevice();
    // Asks the library to search for devices again and runs the start-up checks once more.
    void UpdateDeviceList();
    void CheckUnreachableDevices();
    void CheckForPotentialFirewallIssues();
    void CheckForDriverPerformanceIssues(Ostara::acquire::Device* pDev);
    void CheckForPotentialBufferIssues(Ostara::acquire::Device* pDev);
    bool IsGenTLDriverInstalled() const;
    unsigned int GetGenTLDeviceCount() const;
    void UpdateDeviceInterfaceLayouts();
    void UpdateUserControlledImageProcessingEnableProperties();
    // Sets the visibility level whose library name equals the text; any other text changes nothing.
    void UpdateUserExperience(const wxString& text);

    // Acquisition.
    bool UpdateAcquisitionModes();
    void Acquire();
    void ConfigureLive();
    void EnsureAcquisitionState(bool live);
    void Abort();
    void Unlock();
    void ReEnableSingleCapture();
    void SetupAcquisitionControls(bool open, bool present, bool live);
    void SetupUpdateFrequencies(bool live);
    void SetupImageProcessingMode();
    // The display update: fetches the due request (fetch) and shows it in its display.
    void UpdateData(bool writeInfoToLog, bool fetch);
    void RefreshCurrentPixelData();
    void ClearDisplayInProgressStates();
    // Deep copies of every displayed request, so the requests can go back to the driver.
    void CloneAllRequests();
    void SetDisplayUpdateFrequency(int frequency);

    // Settings management.
    // Save or load a setting of the device (a name in the library's storage or a file path); the library's result.
    int SaveDeviceSetting(Ostara::acquire::FunctionInterface* pFI, const wxString& name, TStorageFlag flags,
                          TScope scope);
    // Runs one save (save) or load of the device's settings under a busy cursor and logs how long it took; returns
    // what transfer returned (the library's result).
    int TimedSettingTransfer(bool save, const std::function<int()>& transfer);
    int LoadDeviceSetting(Ostara::acquire::FunctionInterface* pFI, const wxString& name, TStorageFlag flags,
                          TScope scope);
    bool LoadActiveDeviceFromFile(const wxString& path);
    // The files dropped onto a property grid: the first one is loaded as the active device's settings.
    bool LoadDroppedSettingFiles(const wxArrayString& files);
    // Reports a failed save or load in the error log and a message box, with hints for the codes that have them.
    void DisplaySettingLoadSaveErrorMessage(const wxString& text, int code);
    // Reloads the capture setting table of the active device's capture thread.
    void UpdateSettingTable();
    // The i-th capture setting's images go to display i mod (number of displays).
    void AssignDefaultSettingToDisplayRelationship();
    void SetupCaptureSettingsUsageMode(TCaptureSettingUsageMode mode);
    // A copy of the map from capture setting value to display index.
    std::map<int, size_t> GetSettingToDisplayMap() const;

    // Replaces the message boxes and number dialogs (tests answer them without a user).
    void SetUserInterface(std::unique_ptr<FrameUserInterface> ui);
    FrameUserInterface& GetUserInterface() const { return *ui_; }
    // Replaces where the buffer check reads the kernel's values (tests supply their own).
    void SetSystemValueReader(std::unique_ptr<SystemValueReader> reader);
    // What windows built from now on ask and read through (an empty function restores the defaults). For questions
    // asked while the window is being built.
    using UserInterfaceFactory = std::function<std::unique_ptr<FrameUserInterface>(wxWindow* parent)>;
    using SystemValueReaderFactory = std::function<std::unique_ptr<SystemValueReader>()>;
    static void SetUserInterfaceFactory(UserInterfaceFactory factory);
    static void SetSystemValueReaderFactory(SystemValueReaderFactory factory);

    // The state other parts of the window (and the tests) read.
    const StartupOptions& GetStartupOptions() const { return options_; }
    wxMenuItem* GetMenuItem(int id) const;
    bool IsChecked(int id) const;
    wxToolBar* GetUpperToolBar() const { return upperToolBar_; }
    wxToolBar* GetLeftToolBar() const { return leftToolBar_; }
    wxStatusBar* GetMainStatusBar() const { return statusBar_; }
    wxSplitterWindow* GetMainSplitter() const { return mainSplitter_; }
    wxSplitterWindow* GetDisplayLogSplitter() const { return displayLogSplitter_; }
    wxSplitterWindow* GetGridToolTipSplitter() const { return gridToolTipSplitter_; }
    wxWindow* GetPropGridPanel() const;
    wxWindow* GetDisplayPanel() const;
    wxNotebook* GetAnalysisNotebook() const { return analysisNotebook_; }
    wxNotebook* GetPropGridNotebook() const { return propGridNotebook_; }
    wxPropertyGrid* GetDriverPropertyGrid() const { return driverGrid_; }
    wxPropertyGrid* GetDevicePropertyGrid() const { return deviceGrid_; }
    wxTextCtrl* GetLogWindow() const { return logWindow_; }
    wxTextCtrl* GetToolTipWindow() const { return toolTipWindow_; }
    wxComboBox* GetDeviceComboBox() const { return deviceCombo_; }
    wxComboBox* GetAcquisitionModeComboBox() const { return acquisitionModeCombo_; }
    wxSlider* GetRecordDisplaySlider() const { return recordDisplaySlider_; }
    const std::vector<wxWindow*>& GetDisplays() const { return displays_; }
    const std::vector<ImageCanvas*>& GetImageCanvases() const { return canvases_; }
    int GetDisplayCountX() const { return options_.displayCountX; }
    int GetDisplayCountY() const { return options_.displayCountY; }
    int GetStoredPropGridWidth() const { return verticalSplitterPos_; }
    int GetStoredDisplayLogSashPosition() const { return horizontalSplitterPos_; }
    double GetPropGridSplitterRatio() const { return propGridSplitterRatio_; }
    bool IsQuickSetupOnOpen() const { return quickSetupOnOpen_; }
    int GetDisplayUpdateFrequency() const { return displayUpdateFrequency_; }
    int GetDisplayUpdateTimerInterval() const;
    bool IsDisplayUpdateTimerRunning() const { return displayUpdateTimer_.IsRunning(); }
    bool IsPropertyGridTimerRunning() const { return m_propertyGridTimer.IsRunning(); }
    bool IsWindowClosing() const { return windowClosing_; }
    DevicePropertyHandler* GetDevicePropertyHandler() const { return devicePropertyHandler_.get(); }
    // The snapshot each display shows (index as in GetDisplays()).
    const RequestData& GetDisplayRequestData(size_t index) const { return displayData_.at(index); }
    // The highest firmware version seen per product.
    const std::map<wxString, int>& GetProductFirmwareTable() const { return productFirmwareTable_; }
    bool IsWarnOnOutdatedFirmware() const;
    bool IsWarnOnUnreachableDevices() const;
    bool IsWarnOnPotentialBufferIssues() const;
    bool IsWarnOnPotentialFirewallIssues() const;
    const wxString& GetDefaultDeviceInterfaceLayout() const { return defaultDeviceInterfaceLayout_; }
    bool IsSingleFrameOutstanding() const { return singleFrameOutstanding_; }
    // Number of display updates that handed an image to a display since the window was built.
    unsigned long GetDisplayedImageCount() const { return displayedImageCount_; }

    // The device selector's placeholder entry.
    static const wxString NO_DEVICE_STRING_;

private:
    // Per display settings kept in the configuration store.
    struct DisplaySettings {
        bool fitToScreen = false;
        int scalingMode = 0;
        bool showPerformanceWarnings = false;
        bool showImageModificationWarning = true;
        bool showRequestInfos = false;
    };
    // Settings of the info plot page, kept in the configuration store.
    struct InfoPlotSettings {
        bool enable = false;
        int historyDepth = 20;
        int updateSpeed = 3;
        bool plotDifferences = false;
    };
    // Everything the enabled/checked state of the commands depends on.
    struct ControlInputs {
        bool open = false;
        bool present = false;
        bool deviceSpecific = false;
        bool live = false;
        bool recording = false;
        int count = 0;
        int pos = 0;
        bool selected = false;
        bool hasAutoLoadSettingOrder = false;
        bool acquisitionModeWritable = true;
        bool wizFileAccessControl = false;
        bool wizLensControl = false;
        bool wizLUTControl = false;
        bool wizSequencerControl = false;
        bool wizColorCorrection = false;
        bool wizQuickSetup = false;
    };

    void BuildMenus();
    void BuildUpperToolBar();
    void BuildLeftToolBar(wxWindow* parent);
    void BuildPanels();
    wxWindow* BuildPropGridPanel(wxWindow* parent);
    wxWindow* BuildDisplayPanel(wxWindow* parent);
    // Creates one image display of the display grid.
    wxWindow* CreateDisplayPane(wxWindow* parent, int index);
    wxWindow* BuildAnalysisNotebook(wxWindow* parent);
    void WriteStartBanner();
    // Reads every configuration key and applies it; returns the stored window rectangle and the stored ratio.
    wxRect RestoreConfiguration(int displayCount, double& splitterRatio);
    void WriteConfiguration();
    void SetupGUIOnFirstRun();

    // Sets the check state of a command: menu item and the tool of the same id.
    void SetCheck(int id, bool check);
    void EnableCommand(int id, bool enable);
    static bool IsCommandAvailable(int id);
    ControlInputs GatherControlInputs() const;
    Ostara::acquire::Device* GetActiveDevice(Ostara::acquire::FunctionInterface** ppFI = nullptr,
                                             Ostara::acquire::Statistics** ppStatistics = nullptr,
                                             CaptureThread** ppThread = nullptr) const;
    void OpenDriverWithTimeMeassurement(Ostara::acquire::Device* pDev);
    // Warning boxes of the health checks: Yes continues, No ends the program, Cancel switches the warning off.
    void ShowHealthCheckBox(const wxString& message, const wxString& caption, wxMenuItem* warnItem);
    // Starts the external firmware update tool; says so clearly when it is not installed.
    void LaunchFirmwareUpdate(const wxString& serial);
    void BuildUserExperienceEntries();
    // Shows a snapshot's image in a display (and nothing else); false when the display cannot show the format.
    bool ShowImageInDisplay(size_t index, const Ostara::acquire::ImageBufferDesc& image, bool updateDisplay);
    void ResetDisplaySkippedCounter(size_t index);
    // Expects requestDataLock_ to be held.
    size_t GetDisplayForSetting(int setting) const;
    // The capture settings (name, value) of the active device's request control "Base"; throws the library's errors.
    std::vector<std::pair<std::string, int>> ReadCaptureSettings(Ostara::acquire::Device* pDev) const;
    // The serial of the device selected in the device selector.
    wxString SelectedDeviceSerial() const;
    // Asks for the scope of a named setting; false when the user cancelled.
    bool SelectSettingScope(bool save, TScope& scope);
    void SaveOrLoadByName(bool save, bool product);
    // Saves or loads the active device's settings at the default location.
    void SaveOrLoadDefault(bool save);
    void AttachCaptureSettingDropTargets();
    void WriteLibraryError(const wxString& text, const wxString& errorCodeName, const wxString& origin);

    void ConfigureSplitter(wxSplitterWindow* splitter, wxWindow* hide, wxWindow* show, bool horizontal);
    void SetupVerSplitter();
    void SetupDisplayLogSplitter(bool forceSplit);
    void UpdatePropGridSplitter();
    // Puts the grid's name/value splitter at the window's ratio.
    void ApplyPropGridRatio(wxPropertyGrid* grid);
    void ConfigureStatusBar(bool show);
    void ShowUpperToolBar(bool show);
    void ShowLeftToolBar(bool show);
    void ApplyPropGridToolTips(bool enable);
    void RefreshDisplays(bool erase);

    void OnClose(wxCloseEvent& e);
    void OnAction_Exit(wxCommandEvent& e);
    void OnSettings_PropGrid_Show(wxCommandEvent& e);
    void OnSettings_PropGrid_ViewMode(wxCommandEvent& e);
    void OnSettings_PropGrid_ViewFlag(wxCommandEvent& e);
    void OnSettings_PropGrid_DisplayToolTips(wxCommandEvent& e);
    void OnSettings_PropGrid_CreateEditorsWithSlider(wxCommandEvent& e);
    // Hands the view mode and the check states of the view items to the property handler and reads back the mode.
    void UpdatePropGridViewMode();
    void OnSettings_Analysis_ShowControls(wxCommandEvent& e);
    void OnSettings_AllowFastSingleFrameAcquisition(wxCommandEvent& e);
    void OnShowUpperToolBar(wxCommandEvent& e);
    void OnShowLeftToolBar(wxCommandEvent& e);
    void OnShowStatusBar(wxCommandEvent& e);
    void OnSettings_ShowQuickSetupOnUse(wxCommandEvent& e);
    void OnHelp_About(wxCommandEvent& e);
    void OnNBPropertyGridsPageChanged(wxBookCtrlEvent& e);
    void OnSplitterSashPosChanged(wxSplitterEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnFeatureChangedCallbackReceived(wxCommandEvent& e);
    void OnDetailedInfoOnCallback(wxCommandEvent& e);
    // The context menu of a grid item, through the user interface object.
    void ShowPopupMenu(wxMenu& menu) override;
    // The device selected in the selector becomes the active device of the property handler again.
    void ReselectActiveDevice();

    void OnUseDevice(wxCommandEvent& e);
    void OnUpdateDeviceList(wxCommandEvent& e);
    void OnDisplayConnectedDevicesOnly(wxCommandEvent& e);
    void OnDefaultDeviceInterfaceLayout(wxCommandEvent& e);
    void OnDevComboTextChanged(wxCommandEvent& e);
    void OnUserExperienceComboTextChanged(wxCommandEvent& e);
    void OnBtnAcquire(wxCommandEvent& e);
    void OnBtnAbort(wxCommandEvent& e);
    void OnBtnUnlock(wxCommandEvent& e);
    void OnShowIncompleteFrames(wxCommandEvent& e);
    void OnCapture_DefaultImageProcessingMode_Changed(wxCommandEvent& e);
    void OnSetupCaptureQueueDepth(wxCommandEvent& e);
    void OnSetupRecordSequenceSize(wxCommandEvent& e);
    void OnSettings_SetUpdateFrequency(wxCommandEvent& e);
    void OnSilentMode(wxCommandEvent& e);
    void OnContinuousRecording(wxCommandEvent& e);
    void OnImageReady(wxCommandEvent& e);
    void OnImageSkipped(wxCommandEvent& e);
    void OnImageInfo(wxCommandEvent& e);
    void OnImageTimeoutEvent(wxCommandEvent& e);
    void OnLiveModeAborted(wxCommandEvent& e);
    void OnSequenceReady(wxCommandEvent& e);
    void OnCaptureError(wxCommandEvent& e);
    void OnSaveToDefault(wxCommandEvent& e);
    void OnSaveCurrentProduct(wxCommandEvent& e);
    void OnSaveActiveDevice(wxCommandEvent& e);
    void OnExportActiveDevice(wxCommandEvent& e);
    void OnLoadFromDefault(wxCommandEvent& e);
    void OnLoadCurrentProduct(wxCommandEvent& e);
    void OnLoadActiveDevice(wxCommandEvent& e);
    void OnLoadActiveDeviceFromFile(wxCommandEvent& e);
    void OnManageSettings(wxCommandEvent& e);
    void OnCapture_CaptureSettings_CreateCaptureSetting(wxCommandEvent& e);
    void OnCapture_CaptureSettings_CaptureSettingHierarchy(wxCommandEvent& e);
    void OnCapture_CaptureSettings_AssignToDisplays(wxCommandEvent& e);
    void OnCapture_CaptureSettings_UsageMode_Changed(wxCommandEvent& e);
    void OnRefreshCurrentPixelData(wxCommandEvent& e);

    StartupOptions options_;
    wxTextAttr defaultAttr_;
    wxTextAttr errorAttr_;
    wxTextAttr headingAttr_;

    // Window parts; all owned by the window hierarchy.
    std::map<int, wxMenuItem*> menuItems_;
    wxMenuItem* pMIDetailedInfoOnCallback_ = nullptr;
    wxMenuItem* pMIWarnOnOutdatedFirmware_ = nullptr;
    wxMenuItem* pMIWarnOnReducedDriverPerformance_ = nullptr;
    wxMenuItem* pMIWarnOnUnreachableDevices_ = nullptr;
    wxMenuItem* pMIWarnOnPotentialBufferIssues_ = nullptr;
    wxMenuItem* pMIWarnOnPotentialFirewallIssues_ = nullptr;
    wxToolBar* upperToolBar_ = nullptr;
    wxToolBar* leftToolBar_ = nullptr;
    wxComboBox* deviceCombo_ = nullptr;
    wxComboBox* acquisitionModeCombo_ = nullptr;
    wxSlider* recordDisplaySlider_ = nullptr;
    wxPanel* mainPanel_ = nullptr;
    wxBoxSizer* mainSizer_ = nullptr;
    wxBoxSizer* mainRowSizer_ = nullptr;
    wxStatusBar* statusBar_ = nullptr;
    wxSplitterWindow* mainSplitter_ = nullptr;
    wxSplitterWindow* displayLogSplitter_ = nullptr;
    wxSplitterWindow* gridToolTipSplitter_ = nullptr;
    wxPanel* propGridPanel_ = nullptr;
    wxBoxSizer* propGridPanelSizer_ = nullptr;
    wxBoxSizer* userExperienceRow_ = nullptr;
    wxComboBox* userExperienceCombo_ = nullptr;
    wxNotebook* propGridNotebook_ = nullptr;
    wxPropertyGrid* driverGrid_ = nullptr;
    wxPropertyGrid* deviceGrid_ = nullptr;
    wxTextCtrl* toolTipWindow_ = nullptr;
    wxPanel* displayPanel_ = nullptr;
    std::vector<wxWindow*> displays_;
    wxNotebook* analysisNotebook_ = nullptr;
    wxTextCtrl* logWindow_ = nullptr;

    // Stored sash positions (-1 = none stored): property grid width, display/log, grid/tool-tip.
    int verticalSplitterPos_ = -1;
    int horizontalSplitterPos_ = -1;
    int notebookToolTipSplitterPos_ = -1;
    // Name/value splitter ratio of the property grids; -1 = none set.
    double propGridSplitterRatio_ = -1.0;

    std::vector<DisplaySettings> displaySettings_;
    InfoPlotSettings infoPlotSettings_;
    int displayUpdateFrequency_ = 50;
    bool findFeatureMatchCase_ = false;
    bool quickSetupOnOpen_ = true;
    int propGridViewMode_ = 0;
    wxString defaultDeviceInterfaceLayout_ = "GenICam";
    int defaultImageProcessingMode_ = 1;
    // The user experience (visibility level name); read and written only when the library offers the levels.
    wxString userExperience_;
    bool visibilityLevelsSupported_ = false;
    // Set when the library was asked for the visibility level names and refused the query.
    bool visibilityLevelQueryRefused_ = false;
    wxArrayString acquisitionModes_;
    int wizardStatus_ = 0;
    bool windowClosing_ = false;
    bool deinitDone_ = false;
    bool imagePending_ = false;
    bool singleFrameOutstanding_ = false;
    // Disables every other window while a long operation runs; null otherwise.
    std::unique_ptr<wxWindowDisabler> windowDisabler_;

    wxTimer displayUpdateTimer_;
    // When the display update timer is due next. The timer runs one tick at a time and keeps to this schedule, so the
    // time an update and its paint take does not stretch the period.
    wxLongLong nextDisplayUpdate_;

    // Closes every device when it goes; deleted by Deinit before the displays and grids.
    std::unique_ptr<DevicePropertyHandler> devicePropertyHandler_;
    std::unique_ptr<FrameUserInterface> ui_;
    // Reports the changes of the components the user attached; it knows the window only between the end of the
    // construction and Deinit.
    std::unique_ptr<TellurixCallback> featureCallback_;
    std::unique_ptr<SystemValueReader> systemValueReader_;
    // Per display: the snapshot it shows. Written only by UpdateData and the commands that release requests.
    std::vector<RequestData> displayData_;
    size_t currentDisplay_ = 0;
    // Lock order: taken alone (never while a capture thread or the device property handler lock is held). Guards
    // settingToDisplayMap_ and sequencerSetToDisplayMap_, which other window commands replace.
    mutable std::mutex requestDataLock_;
    std::map<int, size_t> settingToDisplayMap_;          // guarded by requestDataLock_
    std::map<int64_t, size_t> sequencerSetToDisplayMap_; // guarded by requestDataLock_
    std::map<wxString, int> productFirmwareTable_;
    unsigned int cachedDeviceManagerChangedCounter_ = 0;
    bool deviceListCached_ = false;
    unsigned int cachedDeviceCount_ = 0;
    wxString lastAcquisitionMode_;
    bool multiFrameSupported_ = false;
    bool singleFrameSupported_ = false;
    bool loadedImageShown_ = false;
    bool closeInProgress_ = false;
    bool imageTimeoutPopupPending_ = true;
    unsigned long displayedImageCount_ = 0;
    // The image canvas of each display (the same windows as displays_); owned by the window hierarchy.
    std::vector<ImageCanvas*> canvases_;
    wxString timestampAsTime_;

    wxDECLARE_EVENT_TABLE();
};

#pragma once
#include "CommandLine.h"
#include "TellurixIds.h"

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <vector>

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

// The program's version text, shown in the title and the about box.
const char* GetTellurixVersionString();

// The main window: menus, tool bars, property grids, the display grid, the log and the status bar, the command
// line and the per-user configuration.
class TellurixFrame : public wxFrame {
public:
    TellurixFrame(const wxString& title, const wxPoint& pos, const wxSize& size, int argc, wxChar** argv);
    ~TellurixFrame() override;

    // Appends text to the "Output" log; every log text ends with a line feed.
    void WriteLogMessage(const wxString& text, const wxTextAttr& attr = wxTextAttr(*wxBLACK));
    // Appends text to the "Output" log in red.
    void WriteErrorMessage(const wxString& text);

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
    wxPropertyGrid* GetSelectedPropertyGrid() const { return selectedGrid_; }
    wxTextCtrl* GetLogWindow() const { return logWindow_; }
    wxTextCtrl* GetToolTipWindow() const { return toolTipWindow_; }
    wxComboBox* GetDeviceComboBox() const { return deviceCombo_; }
    wxComboBox* GetAcquisitionModeComboBox() const { return acquisitionModeCombo_; }
    wxSlider* GetRecordDisplaySlider() const { return recordDisplaySlider_; }
    const std::vector<wxWindow*>& GetDisplays() const { return displays_; }
    int GetDisplayCountX() const { return options_.displayCountX; }
    int GetDisplayCountY() const { return options_.displayCountY; }
    int GetStoredPropGridWidth() const { return verticalSplitterPos_; }
    int GetStoredDisplayLogSashPosition() const { return horizontalSplitterPos_; }
    double GetPropGridSplitterRatio() const { return propGridSplitterRatio_; }
    bool IsQuickSetupOnOpen() const { return quickSetupOnOpen_; }
    int GetDisplayUpdateFrequency() const { return displayUpdateFrequency_; }
    int GetDisplayUpdateTimerInterval() const;
    bool IsDisplayUpdateTimerRunning() const { return displayUpdateTimer_.IsRunning(); }
    bool IsPropertyGridTimerRunning() const { return propertyGridTimer_.IsRunning(); }
    bool IsWindowClosing() const { return windowClosing_; }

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
    // Fills the device selector from the device list; the placeholder is the only entry of an empty list.
    void UpdateDeviceComboBox();
    int GetDesiredDeviceIndex(const wxString& serial) const;

    void ConfigureSplitter(wxSplitterWindow* splitter, wxWindow* hide, wxWindow* show, bool horizontal);
    void SetupVerSplitter();
    void SetupDisplayLogSplitter(bool forceSplit);
    void UpdatePropGridSplitter();
    void ConfigureStatusBar(bool show);
    void ShowUpperToolBar(bool show);
    void ShowLeftToolBar(bool show);
    void ApplyPropGridToolTips(bool enable);
    void RefreshDisplays(bool erase);

    void OnClose(wxCloseEvent& e);
    void OnAction_Exit(wxCommandEvent& e);
    void OnSettings_PropGrid_Show(wxCommandEvent& e);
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
    void OnPropertyGridTimer(wxTimerEvent& e);
    void OnTimerCustom(wxTimerEvent& e);
    void OnPropertyGridSelected();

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
    wxPropertyGrid* selectedGrid_ = nullptr;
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

    wxTimer propertyGridTimer_;
    wxTimer displayUpdateTimer_;

    wxDECLARE_EVENT_TABLE();
};

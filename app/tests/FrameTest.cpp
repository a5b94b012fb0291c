/*
 * Tests the main window's layout, commands and stored configuration, with no devices. Each test
 * installs a fresh temporary wxFileConfig as the global configuration and routes every user
 * question into a shared UserInterfaceRecord through the interface factory. It then builds a
 * TellurixFrame from a synthetic argv, inspects menus, tool bars, splitters and the log, and
 * closes the window. Last, it reopens the same file to see what the window wrote. Values must be
 * stored before CreateFrame, and the written file is read only after DestroyFrame, because the
 * window reads its configuration at construction and writes it when it closes.
 */
#include "FramePositionStorage.h"
#include "TellurixFrame.h"
#include "AppTestSupport.h"

#include <ostara/acquire/Component.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Every configuration test runs against its own temporary store.
class FrameTest : public testing::Test {
protected:
    // The environment variable is set before any window exists, because the library reads it at
    // start; the factory and the configuration are installed here so every frame built by the test
    // uses them.
    void SetUp() override {
        // The window's own layout and configuration, without devices (the library reads this at start).
        setenv("TZDM_VIRTUAL_DEVICES", "none", 1);
        // Without devices the start-up firewall check asks its question: answered without a user.
        std::shared_ptr<UserInterfaceRecord> record = record_;
        // The lambda captures its own copy of the shared pointer, so every interface the window
        // creates writes into the same record the test inspects. TearDown resets the factory, so
        // no later test sees this record.
        TellurixFrame::SetUserInterfaceFactory(
            [record](wxWindow* parent) { return std::make_unique<ScriptedUserInterface>(parent, record); });
        // CreateTempFileName creates the file and returns a unique path. That path is both the
        // window's configuration file and what Written() reads back.
        path_ = wxFileName::CreateTempFileName("tellurix-config");
        // Set returns the previously installed configuration, which is deleted here; from now on
        // wxConfigBase::Get() returns the object bound to path_.
        delete wxConfigBase::Set(
            new wxFileConfig("tellurix", wxEmptyString, path_, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    }
    // The window is destroyed first, while its configuration is still installed, so its writes at
    // close land in path_. Only then are the environment, the factory and the configuration taken
    // down and the file removed.
    void TearDown() override {
        // A test that destroyed the window itself has already reset frame_ to null.
        if (frame_ != nullptr) {
            DestroyFrame();
        }
        unsetenv("TZDM_VIRTUAL_DEVICES");
        TellurixFrame::SetUserInterfaceFactory(nullptr);
        // Set(nullptr) hands back the current configuration object, which is deleted before its
        // file is removed.
        delete wxConfigBase::Set(nullptr);
        wxRemoveFile(path_);
    }

    // Three overloads route keys to the long, string and double forms. Callers pass literals such
    // as 1L, because a plain int converts equally well to long and to double and would be
    // ambiguous.
    void Store(const wxString& key, long value) { wxConfigBase::Get()->Write(key, value); }
    void Store(const wxString& key, const wxString& value) { wxConfigBase::Get()->Write(key, value); }
    void Store(const wxString& key, double value) { wxConfigBase::Get()->Write(key, value); }

    // Pending Store values are flushed to path_ first. The program name is inserted as argv[0].
    // For {"dcx=2", "dcy=3"} the window gets argc 3 and a null pointer after the last argument.
    TellurixFrame* CreateFrame(std::vector<std::wstring> args = {}) {
        wxConfigBase::Get()->Flush();
        args.insert(args.begin(), L"tellurix");
        // argv points into the buffers of these strings, so they are kept in a member that stays
        // alive as long as the window may read them.
        args_ = args;
        std::vector<wxChar*> argv;
        for (std::wstring& a : args_) {
            // &a[0] yields a writable wxChar* into the wstring, which requires wxChar to be
            // wchar_t.
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        frame_ = new TellurixFrame("Tellurix test", wxDefaultPosition, wxDefaultSize, static_cast<int>(args_.size()),
                                   argv.data());
        // Settling after Show lets sizes and sash positions reach their final values before the
        // test reads them.
        frame_->Show();
        Settle();
        return frame_;
    }

    // Lets the toolkit and the X server finish sizing and drawing.
    static void Settle() {
        // Ten rounds of yielding, each followed by a 10 ms sleep, give the toolkit at least 100 ms
        // to process pending events.
        for (int i = 0; i < 10; ++i) {
            wxYield();
            wxMilliSleep(10);
        }
    }

    // Closes the window the way the user does and waits until it is gone.
    void DestroyFrame() {
        // The weak reference clears itself when the frame is destroyed. Close(true) forces the
        // close, and the toolkit deletes top-level windows during idle processing, so idle time is
        // driven for up to 50 rounds.
        wxWeakRef<wxFrame> ref(frame_);
        frame_->Close(true);
        for (int i = 0; i < 50 && ref; ++i) {
            wxTheApp->ProcessIdle();
            wxYield();
        }
        // frame_ is cleared only after the window is confirmed gone.
        ASSERT_FALSE(ref) << "the window was not destroyed";
        frame_ = nullptr;
    }

    // What the window wrote, read back from the file.
    std::unique_ptr<wxFileConfig> Written() const {
        // A second file configuration object on path_ reads the file's contents independently of
        // the globally installed object.
        return std::make_unique<wxFileConfig>("tellurix", wxEmptyString, path_, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    }

    // A menu command event carrying the checked state in its int is sent straight to the frame's
    // handler, as a toggled check item would send it. The item's own check mark is left to the
    // handler.
    void Click(int id, bool checked) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetInt(checked ? 1 : 0);
        frame_->GetEventHandler()->ProcessEvent(e);
        Settle();
    }

    // Temporary configuration file, removed in TearDown.
    wxString path_;
    // Owns the argument strings that the argv passed to the window points into.
    std::vector<std::wstring> args_;
    // Null whenever no window is open; DestroyFrame and the exit test reset it.
    TellurixFrame* frame_ = nullptr;
    // Shared with the interface factory set up in SetUp; holds answers and records what the window
    // asked.
    std::shared_ptr<UserInterfaceRecord> record_ = std::make_shared<UserInterfaceRecord>();
};

// FindItem's out parameter gives the menu that directly holds the item, possibly a submenu. The
// loop walks parents up to the top-level menu, so the result can be compared with
// bar->GetMenu(index). It returns null when the id is not in the bar.
wxMenu* TopMenuOf(wxMenuBar* bar, int id) {
    wxMenu* menu = nullptr;
    if (bar->FindItem(id, &menu) == nullptr) {
        return nullptr;
    }
    while (menu->GetParent() != nullptr) {
        menu = menu->GetParent();
    }
    return menu;
}

} // namespace

// dcx=2 and dcy=3 ask for a grid of 2 by 3, hence the six displays checked below.
TEST_F(FrameTest, MenusToolBarsAndDisplaysWithSixDisplays) {
    TellurixFrame* f = CreateFrame({L"dcx=2", L"dcy=3"});
    wxMenuBar* bar = f->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // GetMenuLabel returns labels with their mnemonic ampersands, so the expected labels keep
    // them.
    const std::vector<wxString> menus = {"&Action", "&Capture", "&Wizards", "&Settings", "&Help"};
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i), menus[i]);
    }

    // menu is an index into menus above, label includes the accelerator after the tab, and an
    // empty help means no help string.
    struct ItemCase {
        size_t menu;
        int id;
        const char* label;
        wxItemKind kind;
        const char* help;
    };
    // The cases cover normal, check and radio items in each of the five top-level menus, addressed
    // by their numeric command ids.
    const std::vector<ItemCase> items = {
        {0, 35, "&Update Device List\tF5", wxITEM_NORMAL, ""},
        {0, 19, "Display &Connected Devices Only\tALT+CTRL+D", wxITEM_CHECK, ""},
        {0, 20, "Device Specific\tF2", wxITEM_RADIO, ""},
        {0, 17, "&Use Device\tCTRL+U", wxITEM_CHECK, "Opens or closes the selected device"},
        {0, 24, "As Default Settings For This Device(Serial Number)\tCTRL+S", wxITEM_NORMAL, ""},
        {0, 29, "From A File\tALT+CTRL+O", wxITEM_NORMAL,
         "Tries to load settings for this device from a platform independent XML file"},
        {0, 34, "Save Images Into Stream...", wxITEM_NORMAL, ""},
        {0, 16, "E&xit\tALT+X", wxITEM_NORMAL, ""},
        {1, 36, "A&cquire\tALT+CTRL+C", wxITEM_CHECK, "Starts or stops an acquisition"},
        {1, 40, "Process Latest Only", wxITEM_RADIO, ""},
        {1, 43, "&Backward\tALT+CTRL+B", wxITEM_NORMAL, "Displays the previous recorded image"},
        {1, 44, "Silent Mode", wxITEM_CHECK, "Check this to disable all recording related dialogs"},
        {1, 54, "Automatic\tF10", wxITEM_RADIO, ""},
        {1, 48, "Setup Capture Queue Depth\tCTRL+Q", wxITEM_NORMAL,
         "Sets the number of buffers that will be used to pre-fill the capture queue"},
        {2, 79, "Download File...", wxITEM_NORMAL, ""},
        {2, 84, "Quick Setup...", wxITEM_NORMAL, ""},
        {3, 55, "Show &Property Grid\tALT+CTRL+P", wxITEM_CHECK, ""},
        {3, 64, "Developers View\tF7", wxITEM_RADIO, ""},
        {3, 65, "Show Image Display(&Blit)\tCTRL+B", wxITEM_CHECK,
         "If not active images will be captured, but NOT displayed"},
        {3, 75, "Show &Analysis Tabs\tALT+CTRL+A", wxITEM_CHECK, ""},
        {3, 71, "Show S&tatus Bar\tALT+CTRL+T", wxITEM_CHECK, ""},
        {3, 73, "Full Screen Mode\tF11", wxITEM_CHECK, ""},
        {4, 88, "&Find Feature...\tCTRL+F", wxITEM_NORMAL, ""},
        {4, 85, "About...\tF1", wxITEM_NORMAL, ""},
    };
    // Each item must be found by id, carry the exact label, kind and help, sit under the expected
    // top-level menu, and be the same object the frame's own lookup returns.
    for (const ItemCase& c : items) {
        SCOPED_TRACE(c.label);
        wxMenuItem* item = bar->FindItem(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabel(), c.label);
        EXPECT_EQ(item->GetKind(), c.kind);
        EXPECT_EQ(item->GetHelp(), c.help);
        EXPECT_EQ(TopMenuOf(bar, c.id), bar->GetMenu(c.menu));
        EXPECT_EQ(f->GetMenuItem(c.id), item);
    }
    // Items whose identifiers the toolkit assigns.
    for (const char* label : {"Detailed Info On Callback", "Warn On Outdated Firmware",
                              "Warn On Potential Network/USB Buffer Issues", "Warn On Potential Firewall Issues"}) {
        // FindMenuItem searches by label text and returns wxNOT_FOUND when absent; these items are
        // checked by label because their ids are not fixed.
        EXPECT_NE(bar->FindMenuItem("&Settings", label), wxNOT_FOUND) << label;
    }
    // Every command id from 16 to 88 exists as a menu item, except the Wizard tool (77).
    for (int id = 16; id <= 88; ++id) {
        // From 16 to 88 inclusive that is 73 ids; skipping 77 leaves 72 that must resolve to menu
        // items.
        if (id != 77) {
            EXPECT_NE(bar->FindItem(id), nullptr) << id;
        }
    }

    // Tool bars: the tools in their order, with their labels and help.
    wxToolBar* upper = f->GetUpperToolBar();
    // The pairs are listed in tool bar order; each position must exceed the previous one, which
    // starts at -1 so a tool at position 0 passes.
    const std::vector<std::pair<int, const char*>> upperTools = {{17, "Use"},     {35, "Update"}, {84, "Quick Setup"},
                                                                 {36, "Acquire"}, {37, "Abort"},  {38, "Unlock"},
                                                                 {41, "Rec."},    {43, "Prev."},  {42, "Next"}};
    int lastPos = -1;
    for (const auto& [id, label] : upperTools) {
        const wxToolBarToolBase* tool = upper->FindById(id);
        ASSERT_NE(tool, nullptr) << label;
        EXPECT_EQ(tool->GetLabel(), label);
        // Each upper tool uses the same text for its short and long help.
        EXPECT_EQ(tool->GetShortHelp(), tool->GetLongHelp());
        EXPECT_GT(upper->GetToolPos(id), lastPos) << label;
        lastPos = upper->GetToolPos(id);
    }
    // The Acquire tool is a check tool, matching the check kind of menu item 36.
    EXPECT_EQ(upper->FindById(36)->GetKind(), wxITEM_CHECK);
    EXPECT_EQ(upper->FindById(37)->GetShortHelp(),
              "Empties the image request queue for the selected device but does NOT stop a running continuous "
              "acquisition");
    // Without devices the selector shows "No Device" and the acquisition mode starts at
    // Continuous.
    EXPECT_EQ(f->GetDeviceComboBox()->GetValue(), "No Device");
    EXPECT_EQ(f->GetAcquisitionModeComboBox()->GetValue(), "Continuous");
    EXPECT_EQ(f->GetRecordDisplaySlider()->GetMax(), 1000);

    wxToolBar* left = f->GetLeftToolBar();
    // Unlike the menus, the left tool bar does carry the Wizard tool, id 77.
    const std::vector<std::pair<int, const char*>> leftTools = {
        {51, "Hierarchy"}, {55, "Grid"},     {60, "Selector"},  {65, "Display"}, {67, "Incomp."},
        {66, "Monitor"},   {75, "Analysis"}, {76, "Sync. AOI"}, {77, "Wizard"},  {88, "Find"},
        {87, "Info"},      {86, "Help"},     {85, "About"}};
    lastPos = -1;
    for (const auto& [id, label] : leftTools) {
        const wxToolBarToolBase* tool = left->FindById(id);
        ASSERT_NE(tool, nullptr) << label;
        EXPECT_EQ(tool->GetLabel(), label);
        EXPECT_GT(left->GetToolPos(id), lastPos) << label;
        lastPos = left->GetToolPos(id);
    }
    // GetToolsCount counts separators as tools: 13 tools plus 5 separators gives 18.
    EXPECT_EQ(left->GetToolsCount(), leftTools.size() + 5); // five separators

    // Six displays in a grid of two columns, rows three pixels apart.
    EXPECT_EQ(f->GetDisplays().size(), 6u);
    // dynamic_cast yields null if the display panel's sizer is not a grid sizer, and the ASSERT
    // stops the test before it is dereferenced.
    auto* grid = dynamic_cast<wxGridSizer*>(f->GetDisplayPanel()->GetSizer());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetCols(), 2);
    EXPECT_EQ(grid->GetVGap(), 3);
    EXPECT_EQ(grid->GetHGap(), 0);
    // Every display must be a direct child of the display panel that owns the grid sizer.
    for (wxWindow* display : f->GetDisplays()) {
        EXPECT_EQ(display->GetParent(), f->GetDisplayPanel());
    }

    // The notebooks and grids.
    EXPECT_EQ(f->GetAnalysisNotebook()->GetPageText(0), "Output");
    EXPECT_EQ(f->GetPropGridNotebook()->GetPageCount(), 2u);
    EXPECT_EQ(f->GetPropGridNotebook()->GetPageText(0), "Driver Properties");
    EXPECT_EQ(f->GetPropGridNotebook()->GetPageText(1), "Device Properties");
    // The driver grid has id 1 and the device grid id 2; the device grid is the one selected on a
    // fresh start.
    EXPECT_EQ(f->GetDriverPropertyGrid()->GetId(), 1);
    EXPECT_EQ(f->GetDevicePropertyGrid()->GetId(), 2);
    EXPECT_EQ(f->GetSelectedPropertyGrid(), f->GetDevicePropertyGrid());

    // Closing writes the configuration, with one group of keys per display.
    DestroyFrame();
    auto written = Written();
    EXPECT_TRUE(written->Exists("/MainFrame/w"));
    EXPECT_TRUE(written->Exists("/MainFrame/Settings/showStatusBar"));
    EXPECT_TRUE(written->Exists("/Wizards/QuickSetup/Show"));
    // Six displays are numbered 0 to 5, so a group exists for display 5 and none for display 6.
    EXPECT_TRUE(written->Exists("/MainFrame/Settings/Display/5/FitToScreen"));
    EXPECT_FALSE(written->Exists("/MainFrame/Settings/Display/6/FitToScreen"));
}

// A fresh user: every key takes its default, and closing writes the defaults back.
TEST_F(FrameTest, EmptyConfigurationGivesDefaults) {
    // With an empty store the window takes its default size of 1024 by 700.
    TellurixFrame* f = CreateFrame();
    EXPECT_EQ(f->GetSize(), wxSize(1024, 700));
    // The title is built from the program version and the selected device, here "[No Device]".
    EXPECT_EQ(f->GetTitle(), wxString::Format("Tellurix(%s) [No Device]", GetTellurixVersionString()));
    // Only the displays are visible: no property grid, no analysis tabs.
    EXPECT_FALSE(f->GetMainSplitter()->IsSplit());
    // An unsplit splitter shows only its first window, so these checks say which pane fills each
    // area.
    EXPECT_EQ(f->GetMainSplitter()->GetWindow1(), f->GetDisplayLogSplitter());
    EXPECT_FALSE(f->GetDisplayLogSplitter()->IsSplit());
    EXPECT_EQ(f->GetDisplayLogSplitter()->GetWindow1(), f->GetDisplayPanel());
    EXPECT_TRUE(f->GetUpperToolBar()->IsShown());
    EXPECT_FALSE(f->GetLeftToolBar()->IsShown());
    EXPECT_TRUE(f->GetMainStatusBar()->IsShown());
    EXPECT_EQ(f->GetMainStatusBar()->GetStatusText(0), "no statistics available");
    EXPECT_TRUE(f->IsChecked(miSettings_ShowImageDisplay));
    EXPECT_TRUE(f->IsChecked(miSettings_PropGrid_DisplayToolTips));
    EXPECT_TRUE(f->IsChecked(miCapture_DefaultImageProcessingMode_ProcessLatestOnly));
    EXPECT_TRUE(f->IsChecked(miCapture_CaptureSettings_UsageMode_Manual));
    EXPECT_TRUE(f->IsChecked(miSettings_PropGrid_ViewMode_StandardView));
    EXPECT_TRUE(f->IsChecked(miAction_DefaultDeviceInterface_GenICam));
    EXPECT_TRUE(f->IsChecked(miSettings_ShowQuickSetupOnDeviceOpen));
    EXPECT_TRUE(f->IsQuickSetupOnOpen());
    // 20 ms is 1000 divided by the default display update frequency of 50 written below.
    EXPECT_EQ(f->GetDisplayUpdateTimerInterval(), 20);
    EXPECT_TRUE(f->IsDisplayUpdateTimerRunning());
    EXPECT_TRUE(f->IsPropertyGridTimerRunning());
    // Without stored sash positions: a third of the width and three quarters of the height.
    EXPECT_EQ(f->GetStoredPropGridWidth(), 1024 / 3);
    EXPECT_EQ(f->GetStoredDisplayLogSashPosition(), 700 * 3 / 4);
    const wxString log = f->GetLogWindow()->GetValue();
    // With no arguments, the log holds only the help banner and "none" for the processed
    // parameters.
    EXPECT_EQ(log, "\nPress 'F1' for help.\n\nprocessed command line parameters: none\n\n");
    DestroyFrame();

    auto w = Written();
    // Every long key the window must write on a fresh start, with its default value.
    const std::map<wxString, long> expectedLongs = {
        {"/MainFrame/x", 0},
        {"/MainFrame/y", 0},
        {"/MainFrame/w", 1024},
        {"/MainFrame/h", 700},
        {"/MainFrame/verticalSplitter", 1024 / 3},
        {"/MainFrame/horizontalSplitter", 700 * 3 / 4},
        {"/MainFrame/Settings/Display/0/FitToScreen", 0},
        {"/MainFrame/Settings/Display/0/ShowPerformanceWarnings", 0},
        {"/MainFrame/Settings/Display/0/ShowImageModificationWarning", 1},
        {"/MainFrame/Settings/Display/0/ShowRequestInfos", 0},
        {"/MainFrame/Settings/monitorDisplay", 0},
        {"/MainFrame/Settings/displayLogWindow", 0},
        {"/MainFrame/Settings/displayActive", 1},
        {"/MainFrame/Settings/findFeatureMatchCaseActive", 0},
        {"/MainFrame/Settings/displayIncompleteFrames", 0},
        {"/MainFrame/Settings/displayUpdateFrequency", 50},
        {"/MainFrame/Settings/silentRecording", 0},
        {"/MainFrame/Settings/continuousRecording", 0},
        {"/MainFrame/Settings/activeDevicesOnly", 0},
        {"/MainFrame/Settings/synchroniseAOIs", 0},
        {"/MainFrame/Settings/detailedInfosOnCallback", 0},
        {"/MainFrame/Settings/displayPropGrid", 0},
        {"/MainFrame/Settings/showToolBar", 1},
        {"/MainFrame/Settings/allowFastSingleFrameAcquisition", 0},
        {"/MainFrame/Settings/showLeftToolBar", 0},
        {"/MainFrame/Settings/showStatusBar", 1},
        {"/MainFrame/Settings/warnOnOutdatedFirmware", 1},
        {"/MainFrame/Settings/warnOnReducedDriverPerformance", 1},
        {"/MainFrame/Settings/warnOnUnreachableDevices", 1},
        {"/MainFrame/Settings/warnOnPotentialBufferIssues", 1},
        {"/MainFrame/Settings/warnOnPotentialFirewallIssues", 1},
        {"/MainFrame/Settings/propgrid_showMethodExecutionErrors", 1},
        {"/MainFrame/Settings/propgrid_showFeatureChangeTimeConsumption", 0},
        {"/MainFrame/Settings/automaticallyReconnectToUnusedDevices", 1},
        {"/MainFrame/Settings/displayPropsWithHexIndices", 0},
        {"/MainFrame/Settings/propgrid_displayToolTips", 1},
        {"/MainFrame/Settings/useDisplayNameIfAvailable", 1},
        {"/MainFrame/Settings/createEditorsWithSlider", 1},
        {"/MainFrame/Settings/useSelectorGrouping", 1},
        {"/MainFrame/selectedPage", 0},
        {"/MainFrame/Settings/propGridViewMode", 0},
        {"/MainFrame/selectedPropertyGrid", 1},
        {"/MainFrame/Settings/Capture_DefaultImageProcessingMode", 1},
        {"/Controls/InfoPlot/Enable", 0},
        {"/Controls/InfoPlot/HistoryDepth", 20},
        {"/Controls/InfoPlot/UpdateSpeed", 3},
        {"/Controls/InfoPlot/PlotDifferences", 0},
        {"/Wizards/QuickSetup/Show", 1},
    };
    for (const auto& [key, value] : expectedLongs) {
        EXPECT_TRUE(w->Exists(key)) << key;
        // The fallback of -12345 lies outside every expected value, so a missing key cannot pass
        // by accident; Exists checks presence separately.
        EXPECT_EQ(w->ReadLong(key, -12345), value) << key;
    }
    EXPECT_EQ(w->Read("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", ""), "GenICam");
    EXPECT_EQ(w->Read("/MainFrame/Settings/CaptureSettings_UsageMode", ""), "Manual");
    EXPECT_DOUBLE_EQ(w->ReadDouble("/PropGrid/splitterRatio", -1.0), 0.5);
    // The image displays offer scaling modes: their mode is stored.
    EXPECT_EQ(w->ReadLong("/MainFrame/Settings/Display/0/ScalingMode", -1), 0);
    // The library names the visibility levels: the user experience is stored, by default level 0.
    EXPECT_EQ(w->Read("/MainFrame/Settings/UserExperience", ""),
              wxString::FromUTF8(Ostara::acquire::Component::visibilityAsString(visLevel0).c_str()));
}

// Values other than the defaults are applied at start and written back unchanged at exit.
TEST_F(FrameTest, StoredConfigurationRoundTrip) {
    // Every long key is given a value other than its default, so a key that was ignored at start
    // or rewritten with its default is caught.
    const std::map<wxString, long> longs = {
        {"/MainFrame/x", 50},
        {"/MainFrame/y", 60},
        {"/MainFrame/w", 900},
        {"/MainFrame/h", 650},
        {"/MainFrame/verticalSplitter", 250},
        {"/MainFrame/horizontalSplitter", 300},
        {"/MainFrame/Settings/Display/0/FitToScreen", 1},
        {"/MainFrame/Settings/Display/0/ShowImageModificationWarning", 0},
        {"/MainFrame/Settings/Display/0/ShowRequestInfos", 1},
        {"/MainFrame/Settings/monitorDisplay", 1},
        {"/MainFrame/Settings/displayLogWindow", 1},
        {"/MainFrame/Settings/displayActive", 1},
        {"/MainFrame/Settings/findFeatureMatchCaseActive", 1},
        {"/MainFrame/Settings/displayIncompleteFrames", 1},
        {"/MainFrame/Settings/displayUpdateFrequency", 7},
        {"/MainFrame/Settings/silentRecording", 1},
        {"/MainFrame/Settings/continuousRecording", 1},
        {"/MainFrame/Settings/activeDevicesOnly", 1},
        {"/MainFrame/Settings/synchroniseAOIs", 1},
        {"/MainFrame/Settings/detailedInfosOnCallback", 1},
        {"/MainFrame/Settings/displayPropGrid", 1},
        {"/MainFrame/Settings/showToolBar", 0},
        {"/MainFrame/Settings/allowFastSingleFrameAcquisition", 1},
        {"/MainFrame/Settings/showLeftToolBar", 1},
        {"/MainFrame/Settings/showStatusBar", 0},
        {"/MainFrame/Settings/warnOnOutdatedFirmware", 0},
        {"/MainFrame/Settings/warnOnReducedDriverPerformance", 0},
        {"/MainFrame/Settings/warnOnUnreachableDevices", 0},
        {"/MainFrame/Settings/warnOnPotentialBufferIssues", 0},
        {"/MainFrame/Settings/warnOnPotentialFirewallIssues", 0},
        {"/MainFrame/Settings/propgrid_showMethodExecutionErrors", 0},
        {"/MainFrame/Settings/propgrid_showFeatureChangeTimeConsumption", 1},
        {"/MainFrame/Settings/automaticallyReconnectToUnusedDevices", 0},
        {"/MainFrame/Settings/displayPropsWithHexIndices", 1},
        {"/MainFrame/Settings/propgrid_displayToolTips", 0},
        {"/MainFrame/Settings/useDisplayNameIfAvailable", 0},
        {"/MainFrame/Settings/createEditorsWithSlider", 0},
        {"/MainFrame/Settings/useSelectorGrouping", 0},
        {"/MainFrame/Settings/propGridViewMode", 1},
        {"/MainFrame/selectedPropertyGrid", 0},
        {"/MainFrame/Settings/Capture_DefaultImageProcessingMode", 0},
        {"/Controls/InfoPlot/Enable", 1},
        {"/Controls/InfoPlot/HistoryDepth", 500},
        {"/Controls/InfoPlot/UpdateSpeed", 9},
        {"/Controls/InfoPlot/PlotDifferences", 1},
        {"/Wizards/QuickSetup/Show", 0},
    };
    for (const auto& [key, value] : longs) {
        Store(key, value);
    }
    // The explicit wxString selects the string overload of Store.
    Store("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", wxString("DeviceSpecific"));
    Store("/MainFrame/Settings/CaptureSettings_UsageMode", wxString("Automatic"));
    Store("/PropGrid/splitterRatio", 0.3);

    TellurixFrame* f = CreateFrame();
    // The stored x, y, w and h become the window rectangle exactly.
    EXPECT_EQ(f->GetRect(), wxRect(50, 60, 900, 650));
    EXPECT_TRUE(f->GetMainSplitter()->IsSplit());
    EXPECT_EQ(f->GetMainSplitter()->GetSashPosition(), 250);
    EXPECT_TRUE(f->GetDisplayLogSplitter()->IsSplit());
    EXPECT_EQ(f->GetDisplayLogSplitter()->GetSashPosition(), 300);
    EXPECT_FALSE(f->GetUpperToolBar()->IsShown());
    EXPECT_TRUE(f->GetLeftToolBar()->IsShown());
    EXPECT_FALSE(f->GetMainStatusBar()->IsShown());
    EXPECT_TRUE(f->IsChecked(miSettings_PropGrid_Show));
    // The left tool bar's grid tool takes its state from the menu item.
    EXPECT_TRUE(f->GetLeftToolBar()->GetToolState(miSettings_PropGrid_Show)); // the tool follows the item
    EXPECT_TRUE(f->IsChecked(miSettings_ShowMonitorImage));
    EXPECT_TRUE(f->IsChecked(miSettings_ShowIncompleteFrames));
    EXPECT_TRUE(f->IsChecked(miCapture_Recording_SilentMode));
    EXPECT_FALSE(f->IsChecked(miAction_AutomaticallyReconnect));
    EXPECT_FALSE(f->IsChecked(miSettings_PropGrid_UseSelectorGrouping));
    EXPECT_FALSE(f->GetLeftToolBar()->GetToolState(miSettings_PropGrid_UseSelectorGrouping));
    // propgrid_displayToolTips = 0 leaves the wxPG_TOOLTIPS style off the device grid.
    EXPECT_FALSE(f->GetDevicePropertyGrid()->HasFlag(wxPG_TOOLTIPS));
    EXPECT_TRUE(f->IsChecked(miSettings_PropGrid_ViewMode_DevelopersView));
    EXPECT_TRUE(f->IsChecked(miAction_DefaultDeviceInterface_DeviceSpecific));
    EXPECT_TRUE(f->IsChecked(miCapture_DefaultImageProcessingMode_ProcessAll));
    EXPECT_TRUE(f->IsChecked(miCapture_CaptureSettings_UsageMode_Automatic));
    EXPECT_EQ(f->GetPropGridNotebook()->GetSelection(), 0);
    EXPECT_EQ(f->GetSelectedPropertyGrid(), f->GetDriverPropertyGrid());
    EXPECT_FALSE(f->IsChecked(miSettings_ShowQuickSetupOnDeviceOpen));
    EXPECT_FALSE(f->IsQuickSetupOnOpen());
    // Integer division of 1000 ms by a frequency of 7 gives 142 ms.
    EXPECT_EQ(f->GetDisplayUpdateTimerInterval(), 142); // 1000 / 7
    EXPECT_DOUBLE_EQ(f->GetPropGridSplitterRatio(), 0.3);
    DestroyFrame();

    auto w = Written();
    // Each long must come back exactly as stored, so nothing was clamped or reset on the way.
    for (const auto& [key, value] : longs) {
        EXPECT_EQ(w->ReadLong(key, -12345), value) << key;
    }
    EXPECT_EQ(w->Read("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", ""), "DeviceSpecific");
    EXPECT_EQ(w->Read("/MainFrame/Settings/CaptureSettings_UsageMode", ""), "Automatic");
    EXPECT_DOUBLE_EQ(w->ReadDouble("/PropGrid/splitterRatio", -1.0), 0.3);
}

// Each key holds a value the window must replace: view mode 5 with standard view, an unknown
// layout name with GenICam, frequency 0 with 5, and page 9 with the first analysis page.
TEST_F(FrameTest, OutOfRangeStoredValuesAreCorrected) {
    Store("/MainFrame/Settings/propGridViewMode", 5L);
    Store("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", wxString("Something"));
    Store("/MainFrame/Settings/displayUpdateFrequency", 0L);
    Store("/MainFrame/selectedPage", 9L);
    TellurixFrame* f = CreateFrame();
    EXPECT_TRUE(f->IsChecked(miSettings_PropGrid_ViewMode_StandardView));
    EXPECT_TRUE(f->IsChecked(miAction_DefaultDeviceInterface_GenICam));
    EXPECT_EQ(f->GetDisplayUpdateFrequency(), 5);
    EXPECT_EQ(f->GetAnalysisNotebook()->GetSelection(), 0);
    DestroyFrame();
    auto w = Written();
    // The corrected values, not the stored ones, are written back at close.
    EXPECT_EQ(w->ReadLong("/MainFrame/Settings/propGridViewMode", -1), 0);
    EXPECT_EQ(w->Read("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", ""), "GenICam");
}

// FramePositionStorage::Load reads x and y under the given prefix and keeps the fallback size,
// here 3 by 4, because no width or height is stored under "/Pos".
TEST_F(FrameTest, PositionsOffTheScreenAreClamped) {
    const int screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    struct Case {
        int x, y, expectedX, expectedY;
    };
    // Each axis is checked on its own: a coordinate equal to the screen size or negative becomes
    // 0, the last pixel is kept, and x = 100000 becomes 0 while y = 20 stays.
    const std::vector<Case> cases = {
        {screenWidth, screenHeight, 0, 0},
        {-1, -200, 0, 0},
        {screenWidth - 1, screenHeight - 1, screenWidth - 1, screenHeight - 1},
        {100000, 20, 0, 20},
    };
    for (const Case& c : cases) {
        Store("/Pos/x", static_cast<long>(c.x));
        Store("/Pos/y", static_cast<long>(c.y));
        const wxRect r = FramePositionStorage::Load(wxRect(1, 2, 3, 4), "Pos");
        EXPECT_EQ(r, wxRect(c.expectedX, c.expectedY, 3, 4)) << c.x << "," << c.y;
    }

    // The window applies the same rule at start: x past the screen width and y = -30 both become
    // 0, and 0 is written back.
    Store("/MainFrame/x", static_cast<long>(screenWidth + 10));
    Store("/MainFrame/y", -30L);
    TellurixFrame* f = CreateFrame();
    EXPECT_EQ(f->GetPosition(), wxPoint(0, 0));
    DestroyFrame();
    auto w = Written();
    EXPECT_EQ(w->ReadLong("/MainFrame/x", -1), 0);
    EXPECT_EQ(w->ReadLong("/MainFrame/y", -1), 0);
}

// Command-line geometry wins over stored values. propgridwidth=300 replaces the stored sash of 200
// and is what gets written at close. The grid is stored as shown so the splitter is split and has
// a sash.
TEST_F(FrameTest, CommandLineGeometryOverridesStored) {
    Store("/MainFrame/x", 10L);
    Store("/MainFrame/w", 1000L);
    Store("/MainFrame/verticalSplitter", 200L);
    Store("/MainFrame/Settings/displayPropGrid", 1L);
    TellurixFrame* f = CreateFrame({L"x=40", L"y=30", L"w=800", L"h=500", L"propgridwidth=300"});
    EXPECT_EQ(f->GetRect(), wxRect(40, 30, 800, 500));
    EXPECT_EQ(f->GetMainSplitter()->GetSashPosition(), 300);
    DestroyFrame();
    EXPECT_EQ(Written()->ReadLong("/MainFrame/verticalSplitter", -1), 300);
}

// The ratio is accepted only strictly between 0 and 1. An invalid command-line value falls back to
// 0.5, not to the stored 0.3. The effective ratio is what gets written.
TEST_F(FrameTest, SplitterRatioRule) {
    struct Case {
        double stored;
        const wchar_t* arg; // null: not on the command line
        double expected;
    };
    const std::vector<Case> cases = {
        {1.0, nullptr, 0.5},
        {0.0, nullptr, 0.5},
        {-2.0, nullptr, 0.5},
        {0.3, nullptr, 0.3},
        {0.3, L"splitterRatio=0.7", 0.7},
        {0.3, L"splitterRatio=1.5", 0.5},
        {0.3, L"splitterRatio=0", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Cases without a command-line argument are labelled "-" in the trace.
        SCOPED_TRACE(c.arg != nullptr ? wxString(c.arg) : wxString("-"));
        Store("/PropGrid/splitterRatio", c.stored);
        Store("/MainFrame/Settings/displayPropGrid", 1L);
        // Without an argument the window is built with an empty argument list.
        TellurixFrame* f = c.arg != nullptr ? CreateFrame({c.arg}) : CreateFrame();
        EXPECT_DOUBLE_EQ(f->GetPropGridSplitterRatio(), c.expected);
        // No stored property grid width: a third of the window width.
        EXPECT_EQ(f->GetMainSplitter()->GetSashPosition(), 1024 / 3);
        wxPropertyGrid* grid = f->GetDevicePropertyGrid();
        // The grid's splitter sits at the ratio of its client width, within 2 pixels for rounding;
        // for example, 300 pixels at ratio 0.3 gives about 90.
        EXPECT_NEAR(grid->GetSplitterPosition(), grid->GetClientSize().GetWidth() * c.expected, 2.0);
        DestroyFrame();
        EXPECT_DOUBLE_EQ(Written()->ReadDouble("/PropGrid/splitterRatio", -1.0), c.expected);
    }
}

TEST_F(FrameTest, PropertyGridVisibilityKeepsItsWidth) {
    Store("/MainFrame/Settings/displayPropGrid", 1L);
    Store("/MainFrame/verticalSplitter", 320L);
    TellurixFrame* f = CreateFrame();
    ASSERT_TRUE(f->GetMainSplitter()->IsSplit());
    // Moving the sash in code stands in for a user drag, so the test sees the width the window
    // keeps rather than the stored 320.
    f->GetMainSplitter()->SetSashPosition(280);
    Settle();

    // Hiding the grid unsplits the main splitter, hides the grid panel and clears the left tool's
    // state.
    Click(miSettings_PropGrid_Show, false);
    EXPECT_FALSE(f->GetMainSplitter()->IsSplit());
    EXPECT_EQ(f->GetMainSplitter()->GetWindow1(), f->GetDisplayLogSplitter()); // the image side fills the window
    EXPECT_FALSE(f->GetPropGridPanel()->IsShown());
    EXPECT_FALSE(f->GetLeftToolBar()->GetToolState(miSettings_PropGrid_Show));

    Click(miSettings_PropGrid_Show, true);
    EXPECT_TRUE(f->GetMainSplitter()->IsSplit());
    // Showing the grid again restores the 280 set before hiding, and that value is written at
    // close.
    EXPECT_EQ(f->GetMainSplitter()->GetSashPosition(), 280);
    DestroyFrame();
    EXPECT_EQ(Written()->ReadLong("/MainFrame/verticalSplitter", -1), 280);
    EXPECT_EQ(Written()->ReadLong("/MainFrame/Settings/displayPropGrid", -1), 1);
}

// With the image display and analysis tabs both off, the grid panel alone fills the main splitter.
TEST_F(FrameTest, OnlyThePropertyGridWhenDisplayAndAnalysisAreOff) {
    Store("/MainFrame/Settings/displayPropGrid", 1L);
    Store("/MainFrame/Settings/displayActive", 0L);
    Store("/MainFrame/Settings/displayLogWindow", 0L);
    TellurixFrame* f = CreateFrame();
    EXPECT_FALSE(f->GetMainSplitter()->IsSplit());
    EXPECT_EQ(f->GetMainSplitter()->GetWindow1(), f->GetPropGridPanel());
    EXPECT_TRUE(f->GetPropGridPanel()->IsShown());

    // The analysis tabs alone share the window with the grid.
    Click(miSettings_Analysis_ShowControls, true);
    EXPECT_TRUE(f->GetMainSplitter()->IsSplit());
    EXPECT_FALSE(f->GetDisplayLogSplitter()->IsSplit());
    EXPECT_EQ(f->GetDisplayLogSplitter()->GetWindow1(), f->GetAnalysisNotebook());
}

TEST_F(FrameTest, AnalysisTabsRememberTheSash) {
    Store("/MainFrame/Settings/displayLogWindow", 1L);
    Store("/MainFrame/horizontalSplitter", 320L);
    TellurixFrame* f = CreateFrame();
    ASSERT_TRUE(f->GetDisplayLogSplitter()->IsSplit());
    EXPECT_EQ(f->GetDisplayLogSplitter()->GetSashPosition(), 320);
    // The sash is moved away from the stored 320 so the test can tell the remembered value from
    // the stored one.
    f->GetDisplayLogSplitter()->SetSashPosition(350);
    Settle();

    Click(miSettings_Analysis_ShowControls, false);
    EXPECT_FALSE(f->GetDisplayLogSplitter()->IsSplit());
    EXPECT_EQ(f->GetDisplayLogSplitter()->GetWindow1(), f->GetDisplayPanel());
    // Unsplitting records the current sash of 350, which a later split restores.
    EXPECT_EQ(f->GetStoredDisplayLogSashPosition(), 350);

    Click(miSettings_Analysis_ShowControls, true);
    EXPECT_TRUE(f->GetDisplayLogSplitter()->IsSplit());
    EXPECT_EQ(f->GetDisplayLogSplitter()->GetSashPosition(), 350);
    EXPECT_TRUE(f->GetLeftToolBar()->GetToolState(miSettings_Analysis_ShowControls));

    // The tabs are hidden again before exit, so the written sash comes from the remembered value,
    // not from a live splitter.
    Click(miSettings_Analysis_ShowControls, false);
    DestroyFrame();
    // Unsplit at exit: the remembered position is written.
    EXPECT_EQ(Written()->ReadLong("/MainFrame/horizontalSplitter", -1), 350);
    EXPECT_EQ(Written()->ReadLong("/MainFrame/Settings/displayLogWindow", -1), 0);
}

// Each bar command must show or hide its bar at once, and the final states must be written at
// close.
TEST_F(FrameTest, ToolBarAndStatusBarCommands) {
    TellurixFrame* f = CreateFrame();
    Click(miSettings_ShowStatusBar, false);
    EXPECT_FALSE(f->GetMainStatusBar()->IsShown());
    Click(miSettings_ShowLeftToolBar, true);
    EXPECT_TRUE(f->GetLeftToolBar()->IsShown());
    // A positive width shows the left tool bar was laid out, not merely flagged as shown.
    EXPECT_GT(f->GetLeftToolBar()->GetSize().GetWidth(), 0);
    Click(miSettings_ShowUpperToolBar, false);
    EXPECT_FALSE(f->GetUpperToolBar()->IsShown());
    Click(miSettings_ShowStatusBar, true);
    EXPECT_TRUE(f->GetMainStatusBar()->IsShown());
    // Showing the status bar again restores its default text.
    EXPECT_EQ(f->GetMainStatusBar()->GetStatusText(0), "no statistics available");
    DestroyFrame();
    auto w = Written();
    EXPECT_EQ(w->ReadLong("/MainFrame/Settings/showStatusBar", -1), 1);
    EXPECT_EQ(w->ReadLong("/MainFrame/Settings/showLeftToolBar", -1), 1);
    EXPECT_EQ(w->ReadLong("/MainFrame/Settings/showToolBar", -1), 0);
}

// qsw=0 keeps the quick setup closed while the item keeps its stored check. The item is disabled,
// and the stored 1 is written back unchanged.
TEST_F(FrameTest, QuickSetupOverride) {
    // qsw=0 keeps the quick setup closed although the item stays on; the item cannot be changed.
    Store("/Wizards/QuickSetup/Show", 1L);
    TellurixFrame* f = CreateFrame({L"qsw=0"});
    EXPECT_TRUE(f->IsChecked(miSettings_ShowQuickSetupOnDeviceOpen));
    EXPECT_FALSE(f->IsQuickSetupOnOpen());
    EXPECT_FALSE(f->GetMenuItem(miSettings_ShowQuickSetupOnDeviceOpen)->IsEnabled());
    DestroyFrame();
    EXPECT_EQ(Written()->ReadLong("/Wizards/QuickSetup/Show", -1), 1);

    // qsw=1 wins over a stored "off".
    Store("/Wizards/QuickSetup/Show", 0L);
    // qsw=1 turns the quick setup on even though the stored 0 leaves the item unchecked.
    f = CreateFrame({L"qsw=1"});
    EXPECT_FALSE(f->IsChecked(miSettings_ShowQuickSetupOnDeviceOpen));
    EXPECT_TRUE(f->IsQuickSetupOnOpen());
    DestroyFrame();

    // Without an override the flag follows the item.
    f = CreateFrame();
    EXPECT_TRUE(f->GetMenuItem(miSettings_ShowQuickSetupOnDeviceOpen)->IsEnabled());
    Click(miSettings_ShowQuickSetupOnDeviceOpen, true);
    EXPECT_TRUE(f->IsQuickSetupOnOpen());
    Click(miSettings_ShowQuickSetupOnDeviceOpen, false);
    EXPECT_FALSE(f->IsQuickSetupOnOpen());
}

// On a first start with qsw=0, the left tool bar and the property grid are shown.
TEST_F(FrameTest, QuickSetupHiddenOnFirstRunShowsTheFullWindow) {
    // A first start with the quick setup forced off shows what the quick setup would leave behind.
    TellurixFrame* f = CreateFrame({L"qsw=0"});
    EXPECT_TRUE(f->IsChecked(miSettings_ShowLeftToolBar));
    EXPECT_TRUE(f->GetLeftToolBar()->IsShown());
    EXPECT_TRUE(f->IsChecked(miSettings_PropGrid_Show));
    EXPECT_TRUE(f->GetMainSplitter()->IsSplit());
    DestroyFrame();
}

TEST_F(FrameTest, StartBannerAndMessages) {
    // dcx=7 exceeds the maximum and gives five displays. foo=1 and =2 are rejected as invalid. The
    // unknown serial is reported after the errors. "=2" is absent from the processed list, while
    // dcx=7 and foo=1 appear in it.
    TellurixFrame* f = CreateFrame({L"dcx=7", L"foo=1", L"=2", L"device=XY123"});
    const wxString log = f->GetLogWindow()->GetValue();
    const wxString expectedStart = "\nPress 'F1' for help.\n\nprocessed command line parameters: dcx=7 foo=1 "
                                   "device=XY123 \n\n";
    const wxString errors = "Too many displays in X-direction: 'dcx=7'. 5 is the current maximum.\n"
                            "Invalid command line parameter: 'foo=1'. Ignored.\n"
                            "Invalid command line parameter: '=2'. Ignored.\n";
    EXPECT_EQ(log, expectedStart + errors + "\n" +
                       "\nCan't directly open device XY123 as it doesn't seem to be present or the serial number is "
                       "incorrect\n");
    EXPECT_EQ(f->GetDisplays().size(), 5u);

    wxTextAttr attr;
    // The log begins with a newline, so position 3 is the 'e' of "Press", which must be bold and
    // underlined.
    ASSERT_TRUE(f->GetLogWindow()->GetStyle(3, attr)); // inside "Press 'F1' for help."
    EXPECT_EQ(attr.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(attr.GetFontUnderlined());
    // Two characters past the banner falls in the first error line, which is red. Five characters
    // before the banner's end falls in the serial inside the parameter list, which is black.
    ASSERT_TRUE(f->GetLogWindow()->GetStyle(static_cast<long>(expectedStart.length()) + 2, attr));
    EXPECT_EQ(attr.GetTextColour(), *wxRED);
    ASSERT_TRUE(f->GetLogWindow()->GetStyle(static_cast<long>(expectedStart.length()) - 5, attr));
    EXPECT_EQ(attr.GetTextColour(), *wxBLACK);

    f->WriteLogMessage("info\n");
    f->WriteErrorMessage("error\n");
    const long end = f->GetLogWindow()->GetLastPosition();
    // With "info\n" followed by "error\n", end - 3 is the 'o' of "error" (red), and end - 8 is the
    // 'o' of "info" (black).
    ASSERT_TRUE(f->GetLogWindow()->GetStyle(end - 3, attr));
    EXPECT_EQ(attr.GetTextColour(), *wxRED);
    ASSERT_TRUE(f->GetLogWindow()->GetStyle(end - 8, attr));
    EXPECT_EQ(attr.GetTextColour(), *wxBLACK);
}

TEST_F(FrameTest, CommandStatesWithoutDevice) {
    TellurixFrame* f = CreateFrame();
    // "No Device" selected: Use Device and its tool are disabled.
    EXPECT_FALSE(f->GetMenuItem(miAction_UseDevice)->IsEnabled());
    EXPECT_FALSE(f->GetUpperToolBar()->GetToolEnabled(miAction_UseDevice));
    for (int id : {miCapture_Acquire, miCapture_Abort, miCapture_Unlock, miCapture_Record, miCapture_Forward,
                   miAction_SaveImage, miWizards_QuickSetup, miWizard_Open}) {
        // Some of these ids have no tool in the upper bar; a missing tool passes, and a present
        // one must be disabled.
        EXPECT_FALSE(f->GetUpperToolBar()->FindById(id) != nullptr && f->GetUpperToolBar()->GetToolEnabled(id)) << id;
        if (wxMenuItem* item = f->GetMenuItem(id)) {
            EXPECT_FALSE(item->IsEnabled()) << id;
        }
    }
    EXPECT_FALSE(f->GetAcquisitionModeComboBox()->IsEnabled());
    EXPECT_FALSE(f->GetRecordDisplaySlider()->IsEnabled());
    // These commands do not depend on a device and must stay enabled.
    for (int id :
         {miAction_Exit, miSettings_PropGrid_Show, miSettings_Analysis_ShowControls, miSettings_ShowStatusBar,
          miSettings_AllowFastSingleFrameAcquisition, miHelp_About, miSettings_PropGrid_ShowMethodExecutionErrors}) {
        EXPECT_TRUE(f->GetMenuItem(id)->IsEnabled()) << id;
    }
    EXPECT_TRUE(f->GetLeftToolBar()->GetToolEnabled(miSettings_PropGrid_Show));
}

TEST_F(FrameTest, ExitClosesAndDeinitStopsTheDisplayUpdate) {
    TellurixFrame* f = CreateFrame();
    wxWeakRef<wxFrame> ref(f);
    // Deinit marks the window as closing and stops the display update timer before the exit
    // command arrives.
    f->Deinit();
    EXPECT_TRUE(f->IsWindowClosing());
    EXPECT_FALSE(f->IsDisplayUpdateTimerRunning());
    wxCommandEvent exit(wxEVT_MENU, miAction_Exit);
    // The Exit command closes the window through its own handler. The loop drives idle processing
    // until the weak reference clears, as in DestroyFrame.
    f->GetEventHandler()->ProcessEvent(exit);
    for (int i = 0; i < 50 && ref; ++i) {
        wxTheApp->ProcessIdle();
        wxYield();
    }
    EXPECT_FALSE(ref);
    // The window is gone, so frame_ is cleared to keep TearDown from destroying it again.
    frame_ = nullptr;
    // The configuration was written on this closing path too.
    EXPECT_TRUE(Written()->Exists("/MainFrame/Settings/displayActive"));
}

TEST_F(FrameTest, EscapeEndsFullScreenMode) {
    TellurixFrame* f = CreateFrame();
    // Full-screen mode is entered directly, not through the menu item, so the test checks that
    // EndFullScreenMode also clears the item's check.
    f->ShowFullScreen(true, wxFULLSCREEN_ALL);
    Settle();
    f->EndFullScreenMode();
    Settle();
    EXPECT_FALSE(f->IsFullScreen());
    EXPECT_FALSE(f->IsChecked(miSettings_FullScreenMode));
}

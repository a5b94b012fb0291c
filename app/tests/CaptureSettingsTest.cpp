// Capture settings through the main window: which display shows the images of each capture setting, creating
// settings, their hierarchy, the assignment dialog, and saving and loading the device's settings.
#include "AppTestSupport.h"

#include "CaptureThread.h"
#include "ImageCanvas.h"
#include "SettingDialogs.h"

#include <wx/treectrl.h>

#include <ostara/acquire/Request.h>

#include <set>

using namespace Ostara::acquire;

namespace {

class CaptureSettingsTest : public AppWindowTest {
protected:
    // The capture settings of the active device: name -> value.
    std::map<std::string, int> Settings() const {
        std::vector<std::pair<std::string, int>> dict;
        ImageRequestControl(Active(), "Base").setting.getTranslationDict(dict);
        return std::map<std::string, int>(dict.begin(), dict.end());
    }
    // Creates a capture setting through the menu command, derived from the setting at that position of the offered
    // choices.
    void CreateSetting(const wxString& name, int parentChoice = 0) {
        record_->text = name;
        record_->choiceAnswers = {parentChoice};
        Command(miCapture_CaptureSettings_CreateCaptureSetting);
    }
    // Whether every display that holds a request shows it on the display the map names for its capture setting.
    bool EveryDisplayMatchesTheMap() const {
        const std::map<int, size_t> map = frame_->GetSettingToDisplayMap();
        for (size_t i = 0; i < frame_->GetDisplays().size(); ++i) {
            const RequestData& data = frame_->GetDisplayRequestData(i);
            if (data.requestNr == -1) {
                continue;
            }
            const auto it = map.find(data.info.settingUsed);
            if (it == map.end() || it->second != i) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

// The images taken with each capture setting reach the display that setting is assigned to, and follow a new
// assignment made in the dialog.
TEST_F(CaptureSettingsTest, ImagesOfEachCaptureSettingLandOnItsDisplay) {
    TellurixFrame* f = CreateFrame({L"device=VK300001", L"dcx=2"});
    ASSERT_TRUE(Active()->isOpen());
    ASSERT_EQ(f->GetImageCanvases().size(), 2u);
    ASSERT_TRUE(f->GetMenuItem(miCapture_CaptureSettings_CreateCaptureSetting)->IsEnabled());
    CreateSetting("Second");
    const std::map<std::string, int> settings = Settings();
    ASSERT_EQ(settings.size(), 2u);
    const int base = settings.at("Base");
    const int second = settings.at("Second");
    EXPECT_EQ(f->GetSettingToDisplayMap(), (std::map<int, size_t>{{base, 0}, {second, 1}}));
    EXPECT_EQ(Thread()->GetSettingTable().size(), 2u);

    // Automatic usage spreads the requests over both settings.
    ASSERT_TRUE(f->GetMenuItem(miCapture_CaptureSettings_UsageMode_Automatic)->IsEnabled());
    Command(miCapture_CaptureSettings_UsageMode_Automatic, true);
    EXPECT_TRUE(f->IsChecked(miCapture_CaptureSettings_UsageMode_Automatic));
    EXPECT_EQ(Thread()->GetCaptureSettingUsageMode(), csumAutomatic);
    Command(miCapture_Acquire);
    ASSERT_TRUE(Thread()->IsLive());
    EXPECT_FALSE(f->GetMenuItem(miCapture_CaptureSettings_UsageMode_Manual)->IsEnabled());

    ImageCanvas* left = f->GetImageCanvases()[0];
    ImageCanvas* right = f->GetImageCanvases()[1];
    bool consistent = true;
    ASSERT_TRUE(WaitFor(
        [&] {
            consistent = consistent && EveryDisplayMatchesTheMap();
            return left->GetConversionCount() > 3 && right->GetConversionCount() > 3;
        },
        20000))
        << "conversions left " << left->GetConversionCount() << ", right " << right->GetConversionCount();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(f->GetDisplayRequestData(0).info.settingUsed, base);
    EXPECT_EQ(f->GetDisplayRequestData(1).info.settingUsed, second);
    EXPECT_TRUE(left->HasValidBitmap());
    EXPECT_TRUE(right->HasValidBitmap());

    // Swapping the assignment in the dialog swaps the displays.
    record_->dialogHandler = [](wxDialog& dialog) {
        auto& dlg = dynamic_cast<AssignSettingsToDisplaysDlg&>(dialog);
        EXPECT_EQ(dlg.GetTitle(), "Settings To Display Setup");
        EXPECT_EQ(dlg.GetRowCount(), 2u);
        EXPECT_EQ(dlg.GetSelections(), (std::vector<wxString>{"Display 0", "Display 1"}));
        dlg.GetComboBox(0)->SetValue("Display 1");
        dlg.GetComboBox(1)->SetValue("Display 0");
        return static_cast<int>(wxID_OK);
    };
    Command(miCapture_CaptureSettings_AssignToDisplays);
    EXPECT_EQ(f->GetSettingToDisplayMap(), (std::map<int, size_t>{{base, 1}, {second, 0}}));
    ASSERT_TRUE(WaitFor([&] {
        return f->GetDisplayRequestData(0).info.settingUsed == second &&
               f->GetDisplayRequestData(1).info.settingUsed == base;
    }));
    consistent = true;
    WaitFor(
        [&] {
            consistent = consistent && EveryDisplayMatchesTheMap();
            return false;
        },
        500);
    EXPECT_TRUE(consistent);

    Command(miCapture_Acquire);
    EXPECT_FALSE(Thread()->IsLive());
}

// With three capture settings and two displays the default assignment rotates 0, 1, 0; a fourth created setting
// goes to display 1. Opening the device again rebuilds the rotation; closing it forgets the map.
TEST_F(CaptureSettingsTest, DefaultAssignmentRotatesOverTheDisplays) {
    TellurixFrame* f = CreateFrame({L"device=VK300001", L"dcx=2"});
    ASSERT_TRUE(Active()->isOpen());
    EXPECT_EQ(f->GetSettingToDisplayMap(), (std::map<int, size_t>{{Settings().at("Base"), 0}}));
    CreateSetting("S1");
    CreateSetting("S2", 1); // derived from S1
    std::map<std::string, int> settings = Settings();
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(f->GetSettingToDisplayMap(),
              (std::map<int, size_t>{{settings.at("Base"), 0}, {settings.at("S1"), 1}, {settings.at("S2"), 0}}));
    CreateSetting("S3");
    settings = Settings();
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_EQ(f->GetSettingToDisplayMap().at(settings.at("S3")), 1u);

    // The hierarchy shows every setting below its parent.
    std::vector<wxString> rootChildren;
    std::vector<wxString> s1Children;
    record_->dialogHandler = [&](wxDialog& dialog) {
        auto& dlg = dynamic_cast<SettingHierarchyDlg&>(dialog);
        wxTreeCtrl* tree = dlg.GetTree();
        EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Base");
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
             item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
            rootChildren.push_back(tree->GetItemText(item));
            if (tree->GetItemText(item) == "S1") {
                wxTreeItemIdValue inner;
                for (wxTreeItemId child = tree->GetFirstChild(item, inner); child.IsOk();
                     child = tree->GetNextChild(item, inner)) {
                    s1Children.push_back(tree->GetItemText(child));
                }
                EXPECT_TRUE(tree->IsExpanded(item));
            }
        }
        return static_cast<int>(wxID_OK);
    };
    Command(miCapture_CaptureSettings_CaptureSettingHierarchy);
    EXPECT_EQ(rootChildren, (std::vector<wxString>{"S1", "S3"}));
    EXPECT_EQ(s1Children, (std::vector<wxString>{"S2"}));

    // The assignment dialog proposes the current map.
    std::vector<wxString> proposed;
    record_->dialogHandler = [&](wxDialog& dialog) {
        proposed = dynamic_cast<AssignSettingsToDisplaysDlg&>(dialog).GetSelections();
        return static_cast<int>(wxID_CANCEL);
    };
    Command(miCapture_CaptureSettings_AssignToDisplays);
    EXPECT_EQ(proposed, (std::vector<wxString>{"Display 0", "Display 1", "Display 0", "Display 1"}));
    EXPECT_TRUE(Log().EndsWith("Operation canceled by the user.\n"));
    EXPECT_EQ(f->GetSettingToDisplayMap().size(), 4u);

    Command(miAction_UseDevice);
    ASSERT_FALSE(Active()->isOpen());
    EXPECT_TRUE(f->GetSettingToDisplayMap().empty());
    EXPECT_FALSE(f->GetMenuItem(miCapture_CaptureSettings_CreateCaptureSetting)->IsEnabled());
    Command(miAction_UseDevice);
    ASSERT_TRUE(Active()->isOpen());
    settings = Settings();
    const std::map<int, size_t> reopened = f->GetSettingToDisplayMap();
    ASSERT_EQ(reopened.size(), settings.size());
    std::vector<std::pair<std::string, int>> ordered;
    ImageRequestControl(Active(), "Base").setting.getTranslationDict(ordered);
    for (size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(reopened.at(ordered[i].second), i % 2) << ordered[i].first;
    }
}

// The dialog's first proposal: the rotation for an empty map, the map's display otherwise, display 0 for a setting
// the map does not know.
TEST(AssignSettingsToDisplaysDlgTest, InitialDisplay) {
    const std::map<int, size_t> none;
    const std::map<int, size_t> some = {{10, 2}, {11, 1}, {12, 7}};
    struct Case {
        size_t row;
        int value;
        const std::map<int, size_t>* map;
        size_t displays;
        size_t expected;
    };
    for (const Case& c :
         {Case{0, 10, &none, 3, 0}, Case{4, 10, &none, 3, 1}, Case{5, 99, &none, 3, 2}, Case{0, 10, &some, 3, 2},
          Case{0, 11, &some, 3, 1}, Case{3, 99, &some, 3, 0}, Case{0, 12, &some, 3, 0}}) {
        EXPECT_EQ(AssignSettingsToDisplaysDlg::InitialDisplay(c.row, c.value, *c.map, c.displays), c.expected)
            << "row " << c.row << " value " << c.value;
    }
}

// Skipped images count on the display of their capture setting only: with three settings on four displays the
// fourth display never counts one.
TEST_F(CaptureSettingsTest, SkippedImagesCountOnTheDisplayOfTheirSetting) {
    TellurixFrame* f = CreateFrame({L"device=VK300001", L"dcx=2", L"dcy=2"});
    ASSERT_TRUE(Active()->isOpen());
    CreateSetting("S1");
    CreateSetting("S2");
    const std::map<std::string, int> settings = Settings();
    ASSERT_EQ(f->GetSettingToDisplayMap(),
              (std::map<int, size_t>{{settings.at("Base"), 0}, {settings.at("S1"), 1}, {settings.at("S2"), 2}}));
    // Few display updates and automatic usage: every setting's images are skipped now and then.
    f->SetDisplayUpdateFrequency(5);
    Command(miCapture_CaptureSettings_UsageMode_Automatic, true);
    Command(miCapture_Acquire);
    ASSERT_TRUE(Thread()->IsLive());
    const std::vector<ImageCanvas*>& canvases = f->GetImageCanvases();
    ASSERT_TRUE(WaitFor(
        [&] {
            return canvases[0]->GetSkippedImagesCounter() > 0 && canvases[1]->GetSkippedImagesCounter() > 0 &&
                   canvases[2]->GetSkippedImagesCounter() > 0;
        },
        20000))
        << canvases[0]->GetSkippedImagesCounter() << " " << canvases[1]->GetSkippedImagesCounter() << " "
        << canvases[2]->GetSkippedImagesCounter();
    EXPECT_EQ(canvases[3]->GetSkippedImagesCounter(), 0u);
    EXPECT_FALSE(canvases[3]->HasValidBitmap());
    Command(miCapture_Acquire);
    EXPECT_FALSE(Thread()->IsLive());
}

// Cancelled questions change nothing; a device in the GenICam layout has only "Base" and no capture setting commands.
TEST_F(CaptureSettingsTest, CancelledCreationAndGenICamDevices) {
    TellurixFrame* f = CreateFrame({L"device=VK300001"});
    ASSERT_TRUE(Active()->isOpen());
    record_->text = "";
    Command(miCapture_CaptureSettings_CreateCaptureSetting);
    EXPECT_TRUE(Log().EndsWith("Operation canceled by the user OR empty setting name.\n"));
    EXPECT_EQ(record_->textCaptions.back(), "Name of the setting");
    record_->text = "Never";
    record_->choiceAnswers = {-1};
    Command(miCapture_CaptureSettings_CreateCaptureSetting);
    EXPECT_TRUE(Log().EndsWith("Operation canceled by the user.\n"));
    EXPECT_EQ(record_->choiceCaptions.back(), "Select the parent setting");
    EXPECT_EQ(record_->choices, (wxArrayString(1, std::vector<wxString>{"Base"}.data())));
    EXPECT_EQ(Settings().size(), 1u);
    EXPECT_EQ(f->GetSettingToDisplayMap().size(), 1u);

    SelectDevice("VX200001");
    Command(miAction_UseDevice);
    ASSERT_TRUE(Active()->isOpen());
    EXPECT_EQ(Settings().size(), 1u);
    for (int id : {miCapture_CaptureSettings_CreateCaptureSetting, miCapture_CaptureSettings_CaptureSettingHierarchy,
                   miCapture_CaptureSettings_AssignToDisplays, miCapture_CaptureSettings_UsageMode_Manual,
                   miCapture_CaptureSettings_UsageMode_Automatic, miAction_SaveToDefault, miAction_LoadFromDefault}) {
        EXPECT_FALSE(f->GetMenuItem(id)->IsEnabled()) << id;
    }
    for (int id : {miAction_ExportActiveDevice, miAction_LoadActiveDeviceFromFile, miAction_SaveActiveDevice}) {
        EXPECT_TRUE(f->GetMenuItem(id)->IsEnabled()) << id;
    }
}

// A setting exported to a file comes back from it (also when dropped onto a grid with another file); a broken file
// is reported in the log and a box; named settings are stored in the scope the user chose.
TEST_F(CaptureSettingsTest, SettingsGoToFilesAndNamedStorageAndComeBack) {
    TellurixFrame* f = CreateFrame({L"device=VK300001"});
    ASSERT_TRUE(Active()->isOpen());
    const wxString dir = wxFileName::CreateTempFileName("tellurix-settings");
    wxRemoveFile(dir);
    ASSERT_TRUE(wxFileName::Mkdir(dir));
    const wxString file = dir + "/camera.xml";
    Property exposure(ComponentLocator(Active()->hDrv(), "Setting/Base").findComponent("Expose_us"));
    ASSERT_TRUE(exposure.isValid());
    exposure.writeS("12345");
    record_->file = file;
    Command(miAction_ExportActiveDevice);
    EXPECT_EQ(record_->fileTitles.back(), "Select a filename");
    EXPECT_TRUE(Log().Contains(wxString::Format("Successfully stored data to %s.\n", file))) << Log();
    EXPECT_TRUE(Log().Contains("Saving a setting for device 'VK300001' took "));
    ASSERT_TRUE(wxFileExists(file));

    exposure.writeS("20000");
    Command(miAction_LoadActiveDeviceFromFile);
    EXPECT_TRUE(Log().EndsWith(wxString::Format("Successfully imported data from %s.\n", file)));
    EXPECT_EQ(exposure.readS(), "12345");

    // A dropped file list loads only the first file.
    const wxString broken = dir + "/broken.xml";
    {
        wxFile out(broken, wxFile::write);
        out.Write("this is not a setting");
    }
    exposure.writeS("20000");
    wxArrayString dropped;
    dropped.Add(file);
    dropped.Add(broken);
    EXPECT_TRUE(f->LoadDroppedSettingFiles(dropped));
    EXPECT_EQ(exposure.readS(), "12345");
    EXPECT_EQ(record_->CountBoxes("Failed to load/save setting"), 0);
    EXPECT_FALSE(f->LoadDroppedSettingFiles(wxArrayString()));

    EXPECT_FALSE(f->LoadActiveDeviceFromFile(broken));
    EXPECT_EQ(record_->CountBoxes("Failed to load/save setting"), 1);
    EXPECT_TRUE(Log().Contains(wxString::Format("Importing data from %s failed(error code: ", broken))) << Log();

    // Named settings per serial number: the scope chosen is the scope used.
    struct Case {
        int choice;
        const char* word;
    };
    for (const Case& c : {Case{0, "user specific"}, Case{1, "global"}}) {
        exposure.writeS("3000");
        record_->choiceAnswers = {c.choice};
        Command(miAction_SaveActiveDevice);
        EXPECT_EQ(record_->choiceCaptions.back(), "Select the settings scope");
        EXPECT_TRUE(Log().Contains(wxString::Format("Successfully stored current settings with %s scope for device %s",
                                                    c.word, f->GetDeviceComboBox()->GetValue())))
            << Log();
        exposure.writeS("4000");
        record_->choiceAnswers = {c.choice};
        Command(miAction_LoadActiveDevice);
        EXPECT_EQ(exposure.readS(), "3000") << c.word;
    }
    EXPECT_EQ(FunctionInterface::isSettingAvailable("VK300001", sfNative, sUser), 0);
    EXPECT_EQ(FunctionInterface::isSettingAvailable("VK300001", sfNative, sGlobal), 0);
    // The setting stored in both scopes is offered twice; each entry deletes only its own scope.
    record_->multipleChoicesCancelled = true;
    ASSERT_TRUE(f->GetMenuItem(miAction_ManageSettings)->IsEnabled());
    Command(miAction_ManageSettings);
    EXPECT_EQ(record_->choiceCaptions.back(), "Select settings");
    const int user = record_->choices.Index("VK300001");
    const int global = record_->choices.Index("VK300001(global storage)");
    ASSERT_NE(user, wxNOT_FOUND);
    ASSERT_NE(global, wxNOT_FOUND);
    record_->multipleChoicesCancelled = false;
    record_->multipleChoices = wxArrayInt();
    record_->multipleChoices.Add(global);
    Command(miAction_ManageSettings);
    EXPECT_EQ(FunctionInterface::isSettingAvailable("VK300001", sfNative, sUser), 0);
    EXPECT_NE(FunctionInterface::isSettingAvailable("VK300001", sfNative, sGlobal), 0);
    // Cancelling the scope question saves nothing.
    const wxString logBefore = Log();
    record_->choiceAnswers = {-1};
    Command(miAction_SaveActiveDevice);
    EXPECT_EQ(Log(), logBefore);

    // Without an open device a file cannot be loaded.
    Command(miAction_UseDevice);
    ASSERT_FALSE(Active()->isOpen());
    EXPECT_FALSE(f->LoadActiveDeviceFromFile(file));
    EXPECT_EQ(record_->CountBoxes("Failed to load setting"), 1);
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
}

// A failed load or save names the likely reasons for the codes that have them.
TEST_F(CaptureSettingsTest, FailureReportsCarryTheHintsOfTheirCode) {
    TellurixFrame* f = CreateFrame();
    struct Case {
        int code;
        int hints;
    };
    for (const Case& c : {Case{-2006, 2}, Case{-2128, 1}, Case{-2127, 0}, Case{-2001, 0}}) {
        f->DisplaySettingLoadSaveErrorMessage("Loading failed.\n", c.code);
        ASSERT_EQ(record_->boxes.back().caption, "Failed to load/save setting");
        const wxString message = record_->boxes.back().message;
        EXPECT_TRUE(message.StartsWith("Loading failed.\n")) << c.code;
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(message.Contains(wxString::Format("\nPossible reason %d:\n", i)), i <= c.hints)
                << c.code << " reason " << i;
        }
        EXPECT_TRUE(Log().EndsWith(message + "\n")) << c.code;
    }
}

// The property grids of the main window with an open virtual camera: value edits reach the device, the context menu
// and its actions run through the window, attached features report their changes into the log, and the tool-tip
// window describes the selected item.
#include "AppTestSupport.h"

#include "DataConversion.h"
#include "PropData.h"
#include "TellurixCallback.h"
#include "spinctld.h"

#include <fstream>
#include <iterator>

#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>

using namespace Ostara::acquire;

namespace {

// Prefix of the storage keys of camera features. Feature matches keys under it that end in "/"
// plus the name, and takes the first match.
const wxString CAMERA = "Setting/Base/Camera/GenICam/";

// Tests run against the main window with the user-interface record `record_`. That record supplies
// answers to file questions and keeps the menus, message boxes and file dialog titles the window
// produced.
class PropGridWindowTest : public AppWindowTest {
protected:
    // The window with VX100001 open and its device grid shown and selected.
    void OpenCamera() {
        // Stored before the window is built, so it starts with the property grid shown.
        Store("/MainFrame/Settings/displayPropGrid", 1L);
        CreateFrame({L"device=VX100001"});
        ASSERT_NE(Active(), nullptr);
        ASSERT_TRUE(Active()->isOpen());
        frame_->SelectPropertyGrid(frame_->GetDevicePropertyGrid());
        frame_->ExpandPropertyTreeToDeviceSettings();
        Settle();
    }

    // The item object of the camera feature with this name, with its grid item made visible.
    PropData* Feature(const wxString& name) {
        for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
            if (entry.first.StartsWith(CAMERA) && entry.first.EndsWith("/" + name)) {
                PropData* data = entry.second;
                if (data->GetGridItem() == nullptr && data->GetParentGrid() != nullptr) {
                    // Items below collapsed lists appear when their list is expanded.
                    data->GetParentGrid()->ExpandAll();
                    // Settle lets the expanded grid create its items before the item is checked
                    // again.
                    Settle();
                }
                EXPECT_NE(data->GetGridItem(), nullptr) << name;
                // Still returns null if no item appeared; the failure has already been recorded
                // above.
                return data->GetGridItem() != nullptr ? data : nullptr;
            }
        }
        ADD_FAILURE() << "no camera feature " << name;
        return nullptr;
    }

    // A grid event for the item, sent as the grid sends it; it travels up to the window.
    void SendGridEvent(wxEventType type, PropData* data) {
        wxPropertyGrid* grid = data->GetParentGrid();
        wxPropertyGridEvent e(type, grid->GetId());
        e.SetPropertyGrid(grid);
        e.SetProperty(data->GetGridItem());
        e.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(e);
    }
    // The user typed the text into the item's editor and confirmed it.
    void Edit(PropData* data, const wxString& text) {
        // The value text goes into the grid first, then the changed event, which is the order the
        // grid follows after an edit.
        data->GetParentGrid()->SetPropertyValueString(data->GetGridItem(), text);
        SendGridEvent(wxEVT_PG_CHANGED, data);
    }
    void RightClick(PropData* data) { SendGridEvent(wxEVT_PG_RIGHT_CLICK, data); }
    // Whether the entry is in the last context menu and enabled; fails the test when it is missing.
    bool MenuEnabled(int id) const {
        // Looks only at the most recent context menu the window showed.
        const UserInterfaceRecord::MenuEntry* entry = record_->FindMenuEntry(id);
        EXPECT_NE(entry, nullptr) << "menu entry " << id;
        return entry != nullptr && entry->enabled;
    }
    static size_t CountOf(const wxString& text, const wxString& part) {
        size_t n = 0;
        // Each search starts after the previous match, so matches never overlap: "aaaa" with "aa"
        // counts 2.
        for (size_t pos = text.find(part); pos != wxString::npos; pos = text.find(part, pos + part.length())) {
            ++n;
        }
        return n;
    }
};

} // namespace

TEST_F(PropGridWindowTest, GridsAndTheirTimerBelongToTheFrameBase) {
    OpenCamera();
    EXPECT_EQ(frame_->GetPropertyGrid(PropGridFrameBase::widDriverPropGrid), frame_->GetDriverPropertyGrid());
    EXPECT_EQ(frame_->GetPropertyGrid(PropGridFrameBase::widDevicePropGrid), frame_->GetDevicePropertyGrid());
    EXPECT_EQ(frame_->GetSelectedPropertyGrid(), frame_->GetDevicePropertyGrid());
    EXPECT_TRUE(frame_->IsPropertyGridTimerRunning());
    EXPECT_EQ(frame_->GetPropertyGridTimer().GetId(), PropGridFrameBase::widPropGridTimer);
    // The grid refresh timer uses its own id and fires every 750 ms.
    EXPECT_EQ(frame_->GetPropertyGridTimer().GetInterval(), 750);

    // Selecting the driver grid through the frame shows its notebook page.
    frame_->SelectPropertyGrid(PropGridFrameBase::widDriverPropGrid);
    EXPECT_EQ(frame_->GetPropGridNotebook()->GetCurrentPage(), frame_->GetDriverPropertyGrid());
}

TEST_F(PropGridWindowTest, EditedValuesReachTheDeviceAndTheirTimeIsLoggedOnRequest) {
    OpenCamera();
    PropData* width = Feature("Width");
    ASSERT_NE(width, nullptr);
    const PropertyI64 deviceWidth(width->GetComponent().hObj());
    const int64_type before = deviceWidth.read();
    // Picks a value that differs from the current one (640, or 320 if already 640), so the write
    // is visible.
    const int64_type wanted = before == 640 ? 320 : 640;

    Edit(width, wxString::Format("%lld", static_cast<long long>(wanted)));
    EXPECT_EQ(deviceWidth.read(), wanted);
    EXPECT_FALSE(Log().Contains("Changing feature 'Width' took")) << "timing is logged only when asked for";

    // Ticking this menu item turns on timing lines for later edits.
    frame_->GetMenuItem(miSettings_PropGrid_ShowFeatureChangeTimeConsumption)->Check(true);
    Edit(width, wxString::Format("%lld", static_cast<long long>(before)));
    EXPECT_EQ(deviceWidth.read(), before);
    EXPECT_TRUE(Log().Contains("Changing feature 'Width' took ")) << Log();
    // The edit leaves the selected device active.
    EXPECT_EQ(Active()->serial.readS(), "VX100001");
}

TEST_F(PropGridWindowTest, ContextMenuRestoresTheDefaultThroughTheWindow) {
    OpenCamera();
    PropData* width = Feature("Width");
    ASSERT_NE(width, nullptr);
    const PropertyI64 deviceWidth(width->GetComponent().hObj());
    // The test needs a feature that starts at its default.
    ASSERT_TRUE(deviceWidth.isDefault());
    const int64_type defaultWidth = deviceWidth.read();
    // Half the default is written so the feature is no longer at its default.
    Edit(width, wxString::Format("%lld", static_cast<long long>(defaultWidth / 2)));
    ASSERT_EQ(deviceWidth.read(), defaultWidth / 2);
    ASSERT_FALSE(deviceWidth.isDefault());

    RightClick(width);
    ASSERT_EQ(record_->menusShown, 1) << "the menu is shown through the window's user interface";
    // The right-click also makes the item the selected one, and the menu commands then act on it.
    EXPECT_EQ(frame_->GetSelectedPropData(), width);
    EXPECT_TRUE(MenuEnabled(PropGridFrameBase::widPopUpRestoreDefault));
    EXPECT_TRUE(MenuEnabled(PropGridFrameBase::widPopUpForceRefresh));
    // The window offers callbacks; nothing is attached yet.
    EXPECT_TRUE(MenuEnabled(PropGridFrameBase::widPopUpAttachCallback));
    EXPECT_FALSE(MenuEnabled(PropGridFrameBase::widPopUpDetachCallback));
    // Width is no binary string.
    EXPECT_FALSE(MenuEnabled(PropGridFrameBase::widPopUpWriteToFile));

    // Command delivers the menu command to the frame, which acts on the selected item.
    Command(PropGridFrameBase::widPopUpRestoreDefault);
    EXPECT_EQ(deviceWidth.read(), defaultWidth);
    EXPECT_TRUE(deviceWidth.isDefault());
    EXPECT_FALSE(Log().Contains("is already set to the default value"));
    // Once more: nothing to restore, only the log line.
    Command(PropGridFrameBase::widPopUpRestoreDefault);
    EXPECT_TRUE(Log().Contains("Element 'Width' is already set to the default value.\n")) << Log();
    // Restoring a value that is already the default is only logged, never shown as an Error box.
    EXPECT_EQ(record_->CountBoxes("Error"), 0);
}

TEST_F(PropGridWindowTest, AttachedFeaturesReportTheirChangesUntilDetached) {
    OpenCamera();
    PropData* width = Feature("Width");
    ASSERT_NE(width, nullptr);
    const PropertyI64 deviceWidth(width->GetComponent().hObj());
    const int64_type original = deviceWidth.read();

    RightClick(width);
    // The previous right-click selected Width, so the attach acts on it.
    Command(PropGridFrameBase::widPopUpAttachCallback);
    EXPECT_TRUE(frame_->FeatureHasChangedCallback(width->GetComponent()));
    RightClick(width);
    EXPECT_FALSE(MenuEnabled(PropGridFrameBase::widPopUpAttachCallback));
    EXPECT_TRUE(MenuEnabled(PropGridFrameBase::widPopUpDetachCallback));

    Edit(width, wxString::Format("%lld", static_cast<long long>(original / 2)));
    // The change report is waited for rather than checked right after the edit.
    ASSERT_TRUE(WaitFor([this] { return Log().Contains("Component Width has changed."); })) << Log();
    // Counted rather than searched for, because earlier reports stay in the log.
    const size_t reports = CountOf(Log(), "Component Width has changed.");

    Command(PropGridFrameBase::widPopUpDetachCallback);
    EXPECT_FALSE(frame_->FeatureHasChangedCallback(width->GetComponent()));
    Edit(width, wxString::Format("%lld", static_cast<long long>(original)));
    ASSERT_EQ(deviceWidth.read(), original);
    // Gives a late report time to arrive before the count is compared.
    Settle(300);
    EXPECT_EQ(CountOf(Log(), "Component Width has changed."), reports) << "a detached feature stays silent";
}

TEST_F(PropGridWindowTest, SelectingAnItemDescribesItInTheToolTipWindow) {
    OpenCamera();
    PropData* width = Feature("Width");
    ASSERT_NE(width, nullptr);
    // The expected text comes from the device's own description of the feature.
    const wxString description = wxString::FromUTF8(width->GetComponent().description().c_str());
    ASSERT_FALSE(description.empty());

    width->GetParentGrid()->SelectProperty(width->GetGridItem());
    SendGridEvent(wxEVT_PG_SELECTED, width);
    Settle();
    const wxString text = frame_->GetToolTipWindow()->GetValue();
    // The tool-tip window starts with the item's label followed by ":\n".
    EXPECT_TRUE(text.StartsWith(width->GetGridItem()->GetLabel() + ":\n")) << text;
    EXPECT_TRUE(text.Contains(description)) << text;

    // Another item replaces the text.
    PropData* height = Feature("Height");
    ASSERT_NE(height, nullptr);
    height->GetParentGrid()->SelectProperty(height->GetGridItem());
    SendGridEvent(wxEVT_PG_SELECTED, height);
    Settle();
    const wxString next = frame_->GetToolTipWindow()->GetValue();
    EXPECT_TRUE(next.StartsWith(height->GetGridItem()->GetLabel() + ":\n")) << next;
    EXPECT_FALSE(next.Contains(width->GetGridItem()->GetLabel() + ":\n")) << next;

    // Closing the device takes its trees away: the description goes with them, nothing reads a deleted item.
    Command(miAction_UseDevice);
    ASSERT_FALSE(Active()->isOpen());
    Settle();
    EXPECT_FALSE(frame_->GetToolTipWindow()->GetValue().Contains(description))
        << frame_->GetToolTipWindow()->GetValue();
}

// Each flag is switched on, then off again. Developer view has no off command of its own, so it is
// cleared by selecting the standard view.
TEST_F(PropGridWindowTest, PropertyGridSettingsReachTheHandlerAndTheGrids) {
    OpenCamera();
    struct Case {
        int id;
        EDisplayFlags flag;
    };
    const std::vector<Case> cases = {
        {miSettings_PropGrid_DisplayPropIndicesAsHex, dfHexIndices},
        {miSettings_PropGrid_UseDisplayName, dfUseDisplayNames},
        {miSettings_PropGrid_UseSelectorGrouping, dfSelectorGrouping},
        {miSettings_PropGrid_ViewMode_DevelopersView, dfDeveloperView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The second argument gives the checked state the command carries.
        Command(c.id, true);
        EXPECT_TRUE(frame_->IsChecked(c.id));
        EXPECT_NE(frame_->GetDisplayFlags() & c.flag, 0);
        Command(c.id == miSettings_PropGrid_ViewMode_DevelopersView ? miSettings_PropGrid_ViewMode_StandardView : c.id,
                false);
        EXPECT_EQ(frame_->GetDisplayFlags() & c.flag, 0);
    }

    Command(miSettings_PropGrid_DisplayToolTips, false);
    // Switching tool tips off clears wxPG_TOOLTIPS on both grids; switching them on sets the
    // help-as-tool-tips extra style.
    EXPECT_FALSE(frame_->GetDevicePropertyGrid()->HasFlag(wxPG_TOOLTIPS));
    EXPECT_FALSE(frame_->GetDriverPropertyGrid()->HasFlag(wxPG_TOOLTIPS));
    Command(miSettings_PropGrid_DisplayToolTips, true);
    EXPECT_TRUE(frame_->GetDevicePropertyGrid()->GetExtraStyle() & wxPG_EX_HELP_AS_TOOLTIPS);

    Command(miSettings_PropGrid_CreateEditorsWithSlider, false);
    // The slider choice is kept by the single shared spin-control editor, not by each grid.
    EXPECT_FALSE(wxPGCustomSpinCtrlEditor::Instance()->GetCreateWithSlider());
    Command(miSettings_PropGrid_CreateEditorsWithSlider, true);
    EXPECT_TRUE(wxPGCustomSpinCtrlEditor::Instance()->GetCreateWithSlider());
}

TEST_F(PropGridWindowTest, BinaryValuesMoveThroughFilesChosenInTheWindow) {
    OpenCamera();
    PropData* buffer = Feature("FileAccessBuffer");
    ASSERT_NE(buffer, nullptr);
    const PropertyS value(buffer->GetComponent().hObj());
    frame_->SelectPropertyInPropertyGrid(buffer);

    // 309 bytes, including a NUL and non-text bytes, so any text handling that cut or changed them
    // would show.
    const std::string bytes = std::string("head\0", 5) + std::string(300, '\x7f') + "tail";
    const wxString source = wxFileName::CreateTempFileName("tellurix-pgw");
    std::ofstream(source.fn_str(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The record answers the window's file question with this path.
    record_->file = source;
    Command(PropGridFrameBase::widPopUpReadFromFile);
    EXPECT_EQ(value.readBinary(), bytes);
    ASSERT_FALSE(record_->fileTitles.empty());
    // The dialog title names value index 0 of the property.
    EXPECT_EQ(record_->fileTitles.back(), "Select a file to load into the property's value 0");

    const wxString target = wxFileName::CreateTempFileName("tellurix-pgw");
    record_->file = target;
    Command(PropGridFrameBase::widPopUpWriteToFile);
    std::ifstream in(target.fn_str(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
    EXPECT_TRUE(Log().Contains("Storing of " + target + " was successful.\n")) << Log();

    // A cancelled file question changes nothing and says so in the log.
    record_->file.clear();
    Command(PropGridFrameBase::widPopUpReadFromFile);
    EXPECT_TRUE(Log().Contains("Operation canceled by user while processing value 0 of property 'FileAccessBuffer'.\n"))
        << Log();
    // The earlier binary value is left as it was.
    EXPECT_EQ(value.readBinary(), bytes);
    wxRemoveFile(source);
    wxRemoveFile(target);
}

TEST_F(PropGridWindowTest, FailedMethodsAreReportedThroughTheWindowsUserInterface) {
    OpenCamera();
    PropData* reset = Feature("DeviceReset@i");
    ASSERT_NE(reset, nullptr);
    frame_->SelectPropertyInPropertyGrid(reset);
    // A parameter the method does not take makes the call fail; the box is answered by the window's user interface
    // object, never a modal dialog.
    Edit(reset, "5");
    Command(PropGridFrameBase::widPopUpExecute);
    ASSERT_EQ(record_->CountBoxes("Method Execution Failed"), 1);
    EXPECT_TRUE(record_->boxes.back().message.Contains("Wrong parameter count")) << record_->boxes.back().message;
    // The log line records the method's signature together with the parameter passed.
    EXPECT_TRUE(Log().Contains("Last call info: int DeviceReset(  )( 5 )")) << Log();
}

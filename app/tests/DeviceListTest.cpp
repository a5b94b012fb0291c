// The device selector, opening and closing devices, and the health checks, against the library's virtual cameras.
#include "AppTestSupport.h"

#include "DevCtrl.h"

#include <wx/menu.h>
#include <wx/propgrid/propgrid.h>

#include <algorithm>

using namespace Ostara::acquire;

namespace {

class DeviceListTest : public AppWindowTest {};

// Sets a simulation control of a closed device for the lifetime of the object. The library closes with the last
// copy of a device manager, so the object keeps a copy: the window's, or its own when there is no window yet (then
// the library stays up while the window is built and destroyed, and the simulated state survives).
class SimulatedDeviceState {
public:
    SimulatedDeviceState(const std::string& serial, const std::string& control, const std::string& value,
                         const DeviceManager& devMgr = DeviceManager())
        : devMgr_(devMgr) {
        Device* pDev = devMgr_.getDeviceBySerial(serial);
        EXPECT_NE(pDev, nullptr) << serial;
        if (pDev != nullptr) {
            prop_ = FindControl(pDev->deviceDriverFeatureList().hObj(), control);
            previous_ = prop_.readS();
            prop_.writeS(value);
        }
    }
    ~SimulatedDeviceState() {
        try {
            if (prop_.isValid()) {
                prop_.writeS(previous_);
            }
        } catch (const OstaraAcquireException&) {
            // The library was closed and opened again in between: every simulated state is back at its default.
        }
    }

private:
    DeviceManager devMgr_;
    Property prop_;
    std::string previous_;
};

std::vector<wxString> TopLevelLabels(wxPropertyGrid* grid) {
    std::vector<wxString> labels;
    for (unsigned int i = 0; i < grid->GetRoot()->GetChildCount(); ++i) {
        labels.push_back(grid->GetRoot()->Item(i)->GetLabel());
    }
    return labels;
}

} // namespace

TEST_F(DeviceListTest, SelectorListsEveryVirtualDeviceAndOpeningShowsItsTrees) {
    Store("/MainFrame/Settings/displayPropGrid", 1L);
    TellurixFrame* f = CreateFrame();
    wxComboBox* combo = f->GetDeviceComboBox();
    ASSERT_EQ(combo->GetCount(), 5u);
    EXPECT_EQ(combo->GetString(0), "VX100001 (tzOsprey-X 2.3M, DeviceID: '1')");
    EXPECT_EQ(f->GetDesiredDeviceIndex("VX2*"), 2);
    EXPECT_EQ(f->GetDesiredDeviceIndex("VK400001"), 4);
    EXPECT_EQ(f->GetDesiredDeviceIndex("nothing"), -1);
    // The firmware table knows the highest version per product.
    EXPECT_EQ(f->GetProductFirmwareTable().at("tzOsprey-X 2.3M"), 0x1061C20);

    SelectDevice("VX100002");
    EXPECT_TRUE(f->GetTitle().Contains("[VX100002 (tzOsprey-X 2.3M"));
    Command(miAction_UseDevice);
    ASSERT_TRUE(Active()->isOpen());
    // The newest firmware of its product: no firmware question.
    EXPECT_EQ(record_->CountBoxes("Firmware Update Available"), 0);
    const wxString log = Log();
    EXPECT_TRUE(log.Contains("Trying to open device 1 (VX100002)...\n"));
    EXPECT_TRUE(log.Contains("Opening device 'VX100002' took "));
    EXPECT_TRUE(log.Contains("Device open\n"));
    EXPECT_TRUE(log.Contains("Feature tree creation"));
    EXPECT_TRUE(log.Contains("Device 1 (VX100002) opened\n"));
    EXPECT_TRUE(f->IsChecked(miAction_UseDevice));
    EXPECT_TRUE(f->GetMenuItem(miCapture_Acquire)->IsEnabled());
    EXPECT_TRUE(f->GetTitle().Contains("(driver version: "));
    // The grids show the open device's trees.
    const std::vector<wxString> labels = TopLevelLabels(f->GetDevicePropertyGrid());
    ASSERT_GT(labels.size(), 5u);
    EXPECT_EQ(labels[0], "Device");
    EXPECT_EQ(labels[2], "Image Settings");
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), "Statistics") != labels.end());
    EXPECT_GT(f->GetDriverPropertyGrid()->GetRoot()->GetChildCount(), 0u);

    Command(miAction_UseDevice);
    EXPECT_FALSE(Active()->isOpen());
    EXPECT_TRUE(Log().Contains("Closing device 'VX100002' took "));
    EXPECT_TRUE(Log().Contains("Device 1 (VX100002) closed\n"));
    EXPECT_FALSE(f->IsChecked(miAction_UseDevice));
    EXPECT_FALSE(f->GetMenuItem(miCapture_Acquire)->IsEnabled());
    EXPECT_EQ(TopLevelLabels(f->GetDevicePropertyGrid()), std::vector<wxString>{"Device"});
}

TEST_F(DeviceListTest, OutdatedFirmwareAnswers) {
    TellurixFrame* f = CreateFrame();
    SelectDevice("VX100001");

    // No: the update tool is not installed here, which the window says; the device stays closed.
    record_->answers["Firmware Update Available"] = wxNO;
    Command(miAction_UseDevice);
    EXPECT_FALSE(Active()->isOpen());
    EXPECT_TRUE(Log().Contains("WARNING: Device 'VX100001' uses an outdated firmware version."));
    EXPECT_TRUE(Log().Contains("no firmware update tool is installed"));
    EXPECT_EQ(record_->CountBoxes("Error"), 1);
    EXPECT_TRUE(record_->startedPrograms.empty());
    EXPECT_TRUE(Log().Contains("Updating device list...\n"));

    // Cancel: opens and never asks again.
    record_->answers["Firmware Update Available"] = wxCANCEL;
    Command(miAction_UseDevice);
    EXPECT_TRUE(Active()->isOpen());
    EXPECT_FALSE(f->IsWarnOnOutdatedFirmware());
    Command(miAction_UseDevice);
    Command(miAction_UseDevice);
    EXPECT_TRUE(Active()->isOpen());
    EXPECT_EQ(record_->CountBoxes("Firmware Update Available"), 2);
    DestroyFrame();
    EXPECT_EQ(Written()->ReadLong("/MainFrame/Settings/warnOnOutdatedFirmware", 1), 0);
}

TEST_F(DeviceListTest, UnknownSerialOnTheCommandLineIsReported) {
    TellurixFrame* f = CreateFrame({L"device=VX999999"});
    EXPECT_TRUE(Log().Contains(
        "\nCan't directly open device VX999999 as it doesn't seem to be present or the serial number is incorrect\n"));
    for (unsigned int i = 0; i < f->GetDeviceComboBox()->GetCount(); ++i) {
        EXPECT_FALSE(f->GetDevicePropertyHandler()->GetDevMgr().getDevice(i)->isOpen());
    }
}

TEST_F(DeviceListTest, CommandLineDeviceIsOpenedAtStart) {
    CreateFrame({L"device=VX100002"});
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(Active()->serial.readS(), "VX100002");
    EXPECT_TRUE(Active()->isOpen());
}

TEST_F(DeviceListTest, UnreachableDeviceIsReportedAtStartAndHiddenByTheConnectedFilter) {
    SimulatedDeviceState unreachable("VX100002", "SimulatedState", "Unreachable");
    record_->answers["Unreachable Device(s) Detected"] = wxCANCEL;
    TellurixFrame* f = CreateFrame();
    ASSERT_TRUE(WaitFor([this] { return record_->CountBoxes("Unreachable Device(s) Detected") == 1; }));
    EXPECT_TRUE(Log().Contains("WARNING: 1 device are currently reported as 'unreachable'."));
    EXPECT_TRUE(Log().Contains("The following devices are currently not reachable:\nVX100002(tzOsprey-X 2.3M)\n"));
    EXPECT_TRUE(record_->boxes.back().message.Contains("Press 'Cancel' to continue anyway"));
    // Cancel switched the warning off: a device list update does not ask again.
    EXPECT_FALSE(f->IsWarnOnUnreachableDevices());
    Command(miAction_UpdateDeviceList);
    Settle();
    EXPECT_EQ(record_->CountBoxes("Unreachable Device(s) Detected"), 1);

    // Connected devices only: the unreachable one leaves the selector, its firmware stays in the table.
    Command(miAction_DisplayConnectedDevicesOnly, true);
    EXPECT_EQ(f->GetDeviceComboBox()->GetCount(), 4u);
    EXPECT_EQ(f->GetDesiredDeviceIndex("VX100002"), -1);
    EXPECT_EQ(f->GetProductFirmwareTable().at("tzOsprey-X 2.3M"), 0x1061C20);
}

TEST_F(DeviceListTest, NoAnswerToAHealthCheckEndsTheProgram) {
    SimulatedDeviceState unreachable("VX100002", "SimulatedState", "Unreachable");
    record_->answers["Unreachable Device(s) Detected"] = wxNO;
    TellurixFrame* f = CreateFrame();
    ASSERT_TRUE(WaitFor([this] { return record_->endProgramCalls == 1; }));
    EXPECT_TRUE(f->IsWarnOnUnreachableDevices());
}

TEST_F(DeviceListTest, FailedOpenIsRetriedOnceWhenReconnectingIsOn) {
    TellurixFrame* f = CreateFrame();
    SelectDevice("VX100002");
    {
        SimulatedDeviceState failing("VX100002", "SimulateFailingOpen", "On",
                                     f->GetDevicePropertyHandler()->GetDevMgr());
        Command(miAction_UseDevice);
    }
    EXPECT_TRUE(Active()->isOpen());
    EXPECT_TRUE(Log().Contains("Opening device 'VX100002' failed"));
    EXPECT_TRUE(Log().Contains("Updating device list took "));
    Command(miAction_UseDevice);

    // Without reconnecting the failure is reported and the window stays usable.
    Command(miAction_AutomaticallyReconnect, false);
    f->GetMenuItem(miAction_AutomaticallyReconnect)->Check(false);
    {
        SimulatedDeviceState failing("VX100002", "SimulateFailingOpen", "On",
                                     f->GetDevicePropertyHandler()->GetDevMgr());
        Command(miAction_UseDevice);
    }
    EXPECT_FALSE(Active()->isOpen());
    EXPECT_TRUE(Log().Contains("Error origin: "));
    EXPECT_FALSE(f->IsChecked(miAction_UseDevice));
    EXPECT_TRUE(f->GetMenuItem(miAction_UseDevice)->IsEnabled());
}

TEST_F(DeviceListTest, DeprecatedInterfaceLayoutIsQuestionedAtOpen) {
    // VK400001 offers both layouts; with the device specific default it is switched at start.
    Store("/MainFrame/Settings/defaultDeviceInterfaceLayoutString", "DeviceSpecific");
    record_->answers["WARNING"] = wxNO;
    TellurixFrame* f = CreateFrame();
    EXPECT_TRUE(Log().Contains("Interface layout for device 4 (VK400001) switched to 'DeviceSpecific'.\n"));
    SelectDevice("VK400001");
    Command(miAction_UseDevice);
    EXPECT_EQ(record_->CountBoxes("WARNING"), 1);
    EXPECT_FALSE(Active()->isOpen());
    EXPECT_TRUE(
        Log().Contains("Opening of device 'VK400001' in 'DeviceSpecific' interface layout canceled by user.\n"));
    // Back to GenICam for the following tests (the library lives for the whole process).
    Command(miAction_DefaultDeviceInterface_GenICam, true);
    EXPECT_EQ(Active()->interfaceLayout.readS(), "GenICam");
    EXPECT_EQ(f->GetDefaultDeviceInterfaceLayout(), "GenICam");
}

TEST_F(DeviceListTest, BufferCheckAfterOpeningWarnsAboutLowValues) {
    struct Case {
        const char* serial;
        std::map<std::string, std::string> values;
        int boxes;
        const char* logged;   // expected in the log, may be empty
        const char* reported; // expected in the box, may be empty
    };
    std::map<std::string, std::string> lowNetwork = GoodSystemValues();
    lowNetwork["net.core.netdev_max_backlog"] = "1000";
    std::map<std::string, std::string> lowUsb = GoodSystemValues();
    lowUsb[USBFS_MEMORY_FILE] = "16";
    std::map<std::string, std::string> unreadable = GoodSystemValues();
    unreadable.erase("net.core.wmem_max");
    const std::vector<Case> cases = {
        {"VX200001", GoodSystemValues(), 0, "", ""},
        {"VX200001", lowNetwork, 1, "", "   Network Queue Length: \t1000    \tLOW! \n"},
        {"VX200001", unreadable, 0, "Error reading network send buffer size (No such file or directory).\n", ""},
        {"VX100002", lowUsb, 1, "", "   Usbcore Usbfs Buffer:     \t16MB\t\tLOW! \n"},
        {"VX100002", GoodSystemValues(), 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        record_ = std::make_shared<UserInterfaceRecord>();
        std::shared_ptr<UserInterfaceRecord> record = record_;
        TellurixFrame::SetUserInterfaceFactory(
            [record](wxWindow* parent) { return std::make_unique<ScriptedUserInterface>(parent, record); });
        SetSystemValues(c.values);
        CreateFrame({L"device=" + wxString(c.serial).ToStdWstring()});
        ASSERT_TRUE(Active()->isOpen());
        Settle();
        const wxString caption = "Low GEV/U3V Buffer Settings Detected";
        EXPECT_EQ(record_->CountBoxes(caption), c.boxes);
        if (c.boxes > 0) {
            EXPECT_TRUE(record_->boxes.back().message.Contains(c.reported)) << record_->boxes.back().message;
        }
        if (c.logged[0] != '\0') {
            EXPECT_TRUE(Log().Contains(c.logged));
        }
        DestroyFrame();
    }
}

// Feature change callbacks: the library reports on its own thread, the log line arrives as a queued event on the
// thread that processes the receiver's events.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>
#include <wx/thread.h>

#include "TellurixCallback.h"

using namespace Ostara::acquire;

namespace {

DeviceManager& Manager() {
    static std::unique_ptr<DeviceManager> pManager = [] {
        char dataDir[] = "/tmp/tellurix-pgcb-XXXXXX";
        if (const char* pDir = mkdtemp(dataDir)) {
            setenv("XDG_DATA_HOME", pDir, 1);
            setenv("TZDM_GLOBAL_DIR", (std::string(pDir) + "/global").c_str(), 1);
        }
        return std::unique_ptr<DeviceManager>(new DeviceManager());
    }();
    return *pManager;
}

// Receives the queued lines; records whether each arrived on the main thread.
class Receiver : public wxEvtHandler {
public:
    Receiver() { Bind(featureChangedCallbackReceived, &Receiver::OnChanged, this); }
    void OnChanged(wxCommandEvent& e) {
        lines.push_back(e.GetString());
        ids.push_back(e.GetId());
        boAllOnMainThread = boAllOnMainThread && wxIsMainThread();
    }
    // Processes what was queued until at least count lines arrived or the time passed (expected silence waits only
    // a short while).
    void WaitFor(std::size_t count, int milliseconds = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            ProcessQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Anything late that should not be there.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProcessQueue();
    }
    // What the window thread's event loop does with queued events.
    void ProcessQueue() {
        wxAppConsole* pApp = wxAppConsole::GetInstance();
        ASSERT_NE(pApp, nullptr);
        pApp->ProcessPendingEvents();
    }
    std::vector<wxString> lines;
    std::vector<int> ids;
    bool boAllOnMainThread = true;
};

class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pDev = Manager().getDevice(dsmSerial, "VX100001", 0, '*');
        ASSERT_NE(m_pDev, nullptr);
        if (!m_pDev->isOpen()) {
            m_pDev->open();
        }
        m_setting.bindSearchBaseList(m_pDev, dmltSetting, "Base");
    }
    HOBJ Feature(const std::string& name) const { return m_setting.findComponent(name); }

    Device* m_pDev = nullptr;
    DeviceComponentLocator m_setting;
};

TEST_F(CallbackTest, AttachedChangesArriveOnceAsQueuedEvents) {
    Receiver receiver;
    TellurixCallback callback;
    const EnumPropertyI<int> threshold(Feature("GammaStartThreshold"));
    ASSERT_TRUE(threshold.isValid());
    EXPECT_TRUE(callback.registerComponent(threshold));
    EXPECT_FALSE(callback.registerComponent(threshold)) << "attached twice";

    // Before the window has set itself, changes are ignored.
    threshold.write(20);
    receiver.WaitFor(1, 300);
    EXPECT_TRUE(receiver.lines.empty());

    callback.SetOwner(&receiver, 94);
    threshold.write(21);
    receiver.WaitFor(1);
    ASSERT_EQ(receiver.lines.size(), 1u);
    EXPECT_EQ(receiver.lines[0], wxT("Component GammaStartThreshold has changed. Its current value is 21.\n"));
    EXPECT_EQ(receiver.ids[0], 94);
    EXPECT_TRUE(receiver.boAllOnMainThread);

    // With details, the counters and the kind follow.
    callback.SetDetailedInfo(true);
    threshold.write(22);
    receiver.WaitFor(2);
    ASSERT_EQ(receiver.lines.size(), 2u);
    EXPECT_TRUE(receiver.lines[1].StartsWith(
        wxT("Component GammaStartThreshold has changed. Its current value is 22. Detailed info: ")))
        << receiver.lines[1];
    EXPECT_TRUE(receiver.lines[1].Contains(wxT(", hObj: 0x"))) << receiver.lines[1];
    EXPECT_TRUE(receiver.lines[1].EndsWith(wxT(".\n")));

    // Detached: silence; the owner removed: silence too.
    callback.SetDetailedInfo(false);
    EXPECT_TRUE(callback.unregisterComponent(threshold));
    threshold.write(23);
    receiver.WaitFor(3, 300);
    EXPECT_EQ(receiver.lines.size(), 2u);
    callback.registerComponent(threshold);
    callback.SetOwner(nullptr, wxID_ANY);
    threshold.write(24);
    receiver.WaitFor(3, 300);
    EXPECT_EQ(receiver.lines.size(), 2u);
    threshold.write(12);
}

TEST_F(CallbackTest, AListReportsWithoutValue) {
    Receiver receiver;
    TellurixCallback callback;
    callback.SetOwner(&receiver, 1);
    const Component threshold(Feature("GammaStartThreshold"));
    const Component lut = threshold.parent();
    ASSERT_TRUE(lut.isList());
    ASSERT_EQ(lut.name(), "LUT-0");
    callback.registerComponent(lut);
    const EnumPropertyF<double> gamma(ComponentLocator(lut.hObj()).findComponent("Gamma"));
    ASSERT_TRUE(gamma.isValid());
    gamma.write(1.5);
    receiver.WaitFor(1);
    ASSERT_GE(receiver.lines.size(), 1u);
    EXPECT_EQ(receiver.lines[0], wxT("Component LUT-0 has changed.\n"));
    gamma.write(1.0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 1;
    }
    return RUN_ALL_TESTS();
}

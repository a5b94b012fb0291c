// The device manager, devices, driver information, user data and the function interface.
#include "SdkTestUtil.h"

#include <algorithm>
#include <stdexcept>

using namespace Ostara::acquire;
using sdktest::deviceManager;

TEST(DeviceManager, HoldsEveryVirtualCameraByIndexAndSerial) {
    DeviceManager& dm = deviceManager();
    const unsigned int count = dm.deviceCount();
    ASSERT_GT(count, 0u);
    // Asking a second time must not change the count.
    EXPECT_EQ(count, dm.deviceCount());
    std::vector<std::string> serials;
    for (unsigned int i = 0; i < count; ++i) {
        Device* pDev = dm.getDevice(i);
        ASSERT_NE(nullptr, pDev);
        EXPECT_EQ(pDev, dm.getDevice(i)) << "the same index must give the same object";
        ASSERT_TRUE(pDev->serial.isValid());
        serials.push_back(pDev->serial.read());
        EXPECT_EQ(pDev, dm.getDeviceBySerial(serials.back()));
    }
    // An index equal to the count is out of range.
    EXPECT_THROW(dm.getDevice(count), std::out_of_range);
    // An unknown serial gives null instead of throwing.
    EXPECT_EQ(nullptr, dm.getDevice(dsmSerial, "NO-SUCH-SERIAL", 0, '*'));
    // A pattern finds the first match in index order.
    for (const char* serial : {"VX100001", "VX100002", "VX200001", "VK300001", "VK400001"}) {
        // Only serials the library actually offers are checked.
        if (std::find(serials.begin(), serials.end(), serial) == serials.end()) {
            continue;
        }
        const std::string prefix = std::string(serial).substr(0, 2);
        // "*" is the wildcard, so VX100001 gives the pattern "VX*". The device found must start
        // with that prefix.
        Device* pFirst = dm.getDevice(dsmSerial, prefix + "*", 0, '*');
        ASSERT_NE(nullptr, pFirst);
        EXPECT_EQ(0u, pFirst->serial.read().find(prefix));
    }
    // The changed counter does not move without a change of the device list.
    const unsigned int counter = dm.changedCount();
    dm.deviceCount();
    EXPECT_EQ(counter, dm.changedCount());
    // Rescanning must keep the same count.
    dm.updateDeviceList();
    EXPECT_EQ(count, dm.deviceCount()) << "devices are never removed";
}

// Device properties are readable while the device is closed; open and close through the library.
TEST(Device, PropertiesWhileClosedOpenAndClose) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    // A closed device has no driver handle and is not in use, yet its properties can still be
    // read.
    EXPECT_FALSE(pDev->isOpen());
    EXPECT_EQ(TZDM_INVALID_HANDLE, pDev->hDrv());
    EXPECT_FALSE(pDev->isInUse());
    EXPECT_EQ("VX100001", pDev->serial.read());
    EXPECT_FALSE(pDev->product.read().empty());
    EXPECT_EQ(dsPresent, pDev->state.read());
    EXPECT_EQ(dilGenICam, pDev->interfaceLayout.read());
    EXPECT_EQ("GenICam", pDev->interfaceLayout.readS());
    for (const Property* p :
         std::initializer_list<const Property*>{&pDev->deviceClass, &pDev->family, &pDev->capabilities, &pDev->deviceID,
                                                &pDev->firmwareVersion, &pDev->manufacturer}) {
        EXPECT_TRUE(p->isValid());
    }
    const ComponentList driverFeatures = pDev->deviceDriverFeatureList();
    EXPECT_TRUE(driverFeatures.isValid());

    pDev->open();
    EXPECT_TRUE(pDev->isOpen());
    EXPECT_NE(TZDM_INVALID_HANDLE, pDev->hDrv());
    EXPECT_TRUE(pDev->isInUse());
    EXPECT_FALSE(pDev->interfaceLayout.isWriteable()) << "the layout is fixed while the device is open";
    // A copy shares the handles.
    Device copy(*pDev);
    EXPECT_EQ(pDev->hDrv(), copy.hDrv());
    copy.close();
    EXPECT_FALSE(pDev->isOpen());
    EXPECT_EQ(TZDM_INVALID_HANDLE, pDev->hDrv());
    pDev->close(); // closing a closed device does nothing
    // Opening is repeatable.
    pDev->open();
    EXPECT_TRUE(pDev->isOpen());
    pDev->close();
}

TEST(Device, UserDataOnlyWhereTheDeviceHasIt) {
    DeviceManager& dm = deviceManager();
    bool sawWith = false;
    for (unsigned int i = 0; i < dm.deviceCount(); ++i) {
        const Device* pDev = dm.getDevice(i);
        // Whether the device has a UserData list decides what the user data object has to report.
        const bool hasList = sdktest::findBelow(pDev->hDev(), "UserData", smListsOnly) != TZDM_INVALID_HANDLE;
        const UserData& ud = pDev->userData();
        EXPECT_EQ(hasList, ud.isInitialised()) << pDev->serial.read();
        EXPECT_EQ(hasList, ud.memoryAvailable_bytes.isValid());
        EXPECT_EQ(hasList, ud.reconnectBehaviour.isValid());
        if (hasList) {
            sawWith = true;
            // The entries locator must be based on the list named Entries.
            EXPECT_EQ("Entries", Component(ud.entriesLocator().searchbase_id()).name());
        }
    }
    if (!sawWith) {
        GTEST_SKIP() << "no virtual camera offers user data";
    }
}

TEST(Device, InfoBindsTheDriverInformation) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    const Info info(pDev); // opens the device
    EXPECT_TRUE(pDev->isOpen());
    EXPECT_TRUE(info.driverVersion.isValid());
    EXPECT_FALSE(info.driverVersion.read().empty());
    EXPECT_TRUE(info.captureBufferAlignment.isValid());
    EXPECT_EQ("Info", Component(info.hObj()).name());
    pDev->close();
}

TEST(FunctionInterface, RequestsFollowTheDriversRequestCount) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    const FunctionInterface fi(pDev); // opens the device
    ASSERT_TRUE(pDev->isOpen());
    const int count = fi.requestCount();
    ASSERT_GT(count, 0);
    EXPECT_EQ(count, fi.requestCountProperty().read());
    for (int i = 0; i < count; ++i) {
        // Request i must carry number i and be bound to the list named "Entry i".
        EXPECT_EQ(i, fi.getRequest(i)->getNumber());
        EXPECT_EQ("Entry " + std::to_string(i), Component(fi.getRequest(i)->hObj()).name());
    }
    EXPECT_THROW(fi.getRequest(count), std::out_of_range);
    // Both bounds are checked: count and -1 each throw.
    EXPECT_THROW(fi.getRequest(-1), std::out_of_range);

    // Fewer requests: surplus objects go; more: new ones for the new entries. The driver builds its request lists
    // anew, so the objects that stay keep their address but are bound to the new lists (reads work and name the
    // driver's current entry).
    const Request* pFirst = fi.getRequest(0);
    // Shrinks to 2 requests, then grows to count + 3. With 8 requests, the count goes 8, then 2,
    // then 11, and the highest number is 10.
    fi.requestCountProperty().write(2);
    EXPECT_EQ(2, fi.requestCount());
    fi.requestCountProperty().write(count + 3);
    EXPECT_EQ(count + 3, fi.requestCount());
    EXPECT_EQ(count + 2, fi.getRequest(count + 2)->getNumber());
    for (int i = 0; i < count + 3; ++i) {
        const Request* pRequest = fi.getRequest(i);
        EXPECT_EQ("Entry " + std::to_string(i), Component(pRequest->hObj()).name());
        EXPECT_NO_THROW(pRequest->requestResult.read()) << "request " << i;
        EXPECT_NO_THROW(pRequest->infoFrameNr.read()) << "request " << i;
    }
    EXPECT_EQ(pFirst, fi.getRequest(0));

    // The request for a negative number refers to the current request layout.
    const Request* pLayout = fi.getCurrentRequestLayout();
    // The layout object must exist exactly when the info list has a CurrentRequestLayout sub-list.
    const bool hasLayout = sdktest::findBelow(DeviceComponentLocator(pDev, dmltInfo).hObj(), "CurrentRequestLayout",
                                              smListsOnly) != TZDM_INVALID_HANDLE;
    EXPECT_EQ(hasLayout, pLayout != nullptr);
    if (pLayout != nullptr) {
        EXPECT_EQ("CurrentRequestLayout", Component(pLayout->hObj()).name());
        // Checks that 0 is greater than the number, meaning the layout's number is negative.
        EXPECT_GT(0, pLayout->getNumber());
        EXPECT_TRUE(pLayout->requestResult.isValid());
    }
    pDev->close();
}

TEST(FunctionInterface, SettingsOfTheGenICamLayout) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    const FunctionInterface fi(pDev);
    fi.updateSettings();
    const std::vector<std::string> names = fi.getAvailableSettings();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("Base", names.front());
    ComponentList created(fi.settingList().hObj());
    // A non-zero result means refusal, and the out-parameter is left holding the invalid handle.
    EXPECT_NE(0, fi.createSetting("Second", "Base", &created)) << "the GenICam layout has no capture settings";
    EXPECT_EQ(TZDM_INVALID_HANDLE, created.hObj());
    // The refused creation must leave the name list unchanged.
    EXPECT_EQ(names, fi.getAvailableSettings());
    pDev->close();
}

TEST(FunctionInterface, CreatedSettingsAppearInTheNameList) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    const FunctionInterface fi(pDev);
    fi.updateSettings();
    const size_t before = fi.getAvailableSettings().size();
    ComponentList created;
    // On VK300001 creation succeeds: it returns 0 and binds the out-parameter to the new list.
    ASSERT_EQ(0, fi.createSetting("Bright", "Base", &created));
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ("Bright", created.name());
    const std::vector<std::string> names = fi.getAvailableSettings();
    ASSERT_EQ(before + 1, names.size());
    // A new setting name is appended at the end of the list.
    EXPECT_EQ("Bright", names.back());
    EXPECT_NE(0, fi.createSetting("Bright", "Base")) << "a name may be used once";
    EXPECT_EQ(before + 1, fi.getAvailableSettings().size());
    pDev->close();
}

TEST(FunctionInterface, SettingStorageRoundTrip) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    const FunctionInterface fi(pDev);
    const std::string name = "sdk-test-setting";
    // Non-zero means the stored setting is not there. Before the save it must be absent, since the
    // library's storage starts empty in the private temporary folder.
    EXPECT_NE(0, FunctionInterface::isSettingAvailable(name, sfNative, sUser));
    ASSERT_EQ(0, fi.saveSetting(name, sfNative, sUser));
    EXPECT_EQ(0, FunctionInterface::isSettingAvailable(name, sfNative, sUser));
    EXPECT_EQ(0, fi.loadSetting(name, sfNative, sUser));
    EXPECT_EQ(0, FunctionInterface::deleteSetting(name, sfNative, sUser));
    EXPECT_NE(0, FunctionInterface::isSettingAvailable(name, sfNative, sUser));
    // After deletion, loading must fail.
    EXPECT_NE(0, fi.loadSetting(name, sfNative, sUser));
    pDev->close();
}

// A device that vanishes keeps its object and index; the library then reports it absent and refuses to open it.
TEST(Device, VanishedDeviceKeepsItsObject) {
    SDK_REQUIRE_DEVICE(pDev, "VX200001");
    DeviceManager& dm = sdktest::deviceManager();
    // SimulatedState is a driver feature of this camera. The test is skipped when the camera lacks
    // it.
    ComponentLocator driverFeatures(pDev->deviceDriverFeatureList().hObj());
    PropertyI simulatedState;
    if (!driverFeatures.bindComponent(simulatedState, "SimulatedState")) {
        GTEST_SKIP() << "the library cannot simulate a vanished device";
    }
    const unsigned int count = dm.deviceCount();
    // Marking the camera absent must keep it in the manager under the same serial and keep the
    // count unchanged.
    simulatedState.write(dsAbsent);
    EXPECT_EQ(count, dm.deviceCount());
    EXPECT_EQ(pDev, dm.getDeviceBySerial("VX200001"));
    EXPECT_EQ(dsAbsent, pDev->state.read());
    EXPECT_FALSE(pDev->isOpen());
    try {
        pDev->open();
        ADD_FAILURE() << "an absent device was opened";
    } catch (const EDeviceManager& e) {
        EXPECT_EQ("Open device failed", e.getErrorString());
        // The origin must begin with the method name followed by the line marker.
        EXPECT_EQ(0u, e.getErrorOrigin().find("open (line: "));
    }
    // Restores presence, so the camera opens again and later tests find it usable.
    simulatedState.write(dsPresent);
    EXPECT_EQ(dsPresent, pDev->state.read());
    pDev->open();
    EXPECT_TRUE(pDev->isOpen());
    pDev->close();
}

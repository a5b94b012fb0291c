// Devices, open/close, capture settings with inheritance, setting storage.
#include "Fixture.h"

#include <fstream>

using Devices = LibraryFixture;

// The list holds five devices in a fixed order. An index counts only the devices whose serial
// matches the pattern.
TEST_F(Devices, DeviceListAndSearch) {
    unsigned n = 0;
    ASSERT_EQ(DMR_GetDeviceCount(&n), 0);
    ASSERT_EQ(n, 5u);
    const char* serials[] = {"VX100001", "VX100002", "VX200001", "VK300001", "VK400001"};
    for (unsigned i = 0; i < n; ++i) {
        HDEV h = -1;
        // With the pattern "*" every serial matches, so index i returns the i-th device of the
        // list and the serials come back in the order of the array above.
        ASSERT_EQ(DMR_GetDevice(&h, 1, "*", i, '*'), 0);
        EXPECT_EQ(text(find(h, "Serial")), serials[i]);
    }
    HDEV h = -1;
    // "VX*" matches VX100001, VX100002 and VX200001 in list order. Index 1 therefore picks
    // VX100002, not the second device of the whole list.
    ASSERT_EQ(DMR_GetDevice(&h, 1, "VX*", 1, '*'), 0);
    EXPECT_EQ(text(find(h, "Serial")), "VX100002");
    // The failed search resets the out handle to -1, even though it held the device found just
    // above.
    EXPECT_EQ(DMR_GetDevice(&h, 1, "NOPE", 0, '*'), DMR_DEV_NOT_FOUND);
    EXPECT_EQ(h, -1);
    // An index past the matching devices is the same not-found case as an unmatched pattern: five
    // devices match "*" and 99 is asked for.
    EXPECT_EQ(DMR_GetDevice(&h, 1, "*", 99, '*'), DMR_DEV_NOT_FOUND);
    // Refreshing the list while no device came or went must leave the manager's change counter as
    // it was.
    const unsigned c = counter(hDmr_);
    ASSERT_EQ(DMR_UpdateDeviceList(0, 0), 0);
    EXPECT_EQ(counter(hDmr_), c);
}

// The layout of VK400001 is writeable only while the device is closed. Opening clears cflWriteable
// and makes writes fail with PH_NO_WRITE_RIGHTS; closing sets it again. Closing also invalidates
// the driver handle and every feature handle taken from it, and DMR_GetDriverHandle then reports
// -1.
TEST_F(Devices, OpenCloseAndLayoutWriteability) {
    HDEV dev = device("VK400001");
    HOBJ layout = find(dev, "InterfaceLayout");
    unsigned flags = 0;
    OBJ_GetFlags(layout, &flags);
    EXPECT_TRUE(flags & cflWriteable);
    // The device-specific layout is chosen before opening because it can no longer change
    // afterwards. The Expose_us feature looked up below belongs to that layout.
    ASSERT_EQ(OBJ_SetS(layout, "DeviceSpecific", 0), 0);
    HDRV drv = -1;
    ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
    HDRV again = -1;
    ASSERT_EQ(DMR_GetDriverHandle(dev, &again), 0);
    EXPECT_EQ(again, drv);
    OBJ_GetFlags(layout, &flags);
    EXPECT_FALSE(flags & cflWriteable);
    EXPECT_EQ(OBJ_SetS(layout, "GenICam", 0), PH_NO_WRITE_RIGHTS);
    EXPECT_EQ(DMR_OpenDevice(dev, &again), DMR_DEV_ALREADY_OPEN);
    HOBJ base = -1;
    // A null name with dmltSetting yields the root of the setting lists, whose name is "Setting".
    // A name that matches no list yields PH_COMPONENT_NOT_FOUND.
    ASSERT_EQ(DMR_FindList(drv, nullptr, dmltSetting, 0, &base), 0);
    EXPECT_EQ(query(base, strName), "Setting");
    HOBJ missing = -1;
    EXPECT_EQ(DMR_FindList(drv, "Nope", dmltSetting, 0, &missing), PH_COMPONENT_NOT_FOUND);
    HOBJ entry3 = -1;
    ASSERT_EQ(DMR_FindList(drv, "Entry 3", dmltRequest, 0, &entry3), 0);
    HOBJ layoutList = -1;
    ASSERT_EQ(DMR_FindList(drv, "CurrentRequestLayout", dmltInfo, 0, &layoutList), 0);
    // The handle is kept past the close to show that feature handles die with their driver.
    HOBJ expose = cam(drv, "Expose_us");
    ASSERT_GE(expose, 0);
    ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
    // Both checks must report an error: neither the feature handle nor the driver handle stays
    // usable after DMR_CloseDevice.
    EXPECT_NE(OBJ_CheckHandle(expose, 2), 0);
    EXPECT_NE(OBJ_CheckHandle(drv, 1), 0);
    ASSERT_EQ(DMR_GetDriverHandle(dev, &again), 0);
    EXPECT_EQ(again, -1);
    OBJ_GetFlags(layout, &flags);
    EXPECT_TRUE(flags & cflWriteable);
    ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0); // repeatable
    EXPECT_EQ(DMR_CloseDevice(drv, dev), 0);
}

// Two switches of VX100002 simulate absence and a failing open. SimulatedState "Unreachable" makes
// opening fail with DMR_DEV_ABSENT. SimulateFailingOpen makes an open fail with
// DMR_DEV_OPEN_FAILED.
TEST_F(Devices, SimulatedAbsenceAndFailingOpen) {
    HDEV dev = device("VX100002");
    HOBJ feat = -1;
    size_t size = 4;
    ASSERT_EQ(DMR_GetDeviceInfoEx(dev, 2, &feat, &size), 0);
    // Starting at 7 proves the query writes 0 rather than leaving the variable alone: the closed
    // device is not in use.
    int inUse = 7;
    ASSERT_EQ(DMR_GetDeviceInfoEx(dev, 1, &inUse, &size), 0);
    EXPECT_EQ(inUse, 0);
    const unsigned m0 = counter(hDmr_);
    // Changing the simulated state bumps the manager's change counter and shows at once in the
    // device's State text.
    ASSERT_EQ(OBJ_SetS(find(feat, "SimulatedState"), "Unreachable", 0), 0);
    EXPECT_NE(counter(hDmr_), m0);
    EXPECT_EQ(text(find(dev, "State")), "Unreachable");
    HDRV drv = -1;
    EXPECT_EQ(DMR_OpenDevice(dev, &drv), DMR_DEV_ABSENT);
    ASSERT_EQ(OBJ_SetS(find(feat, "SimulatedState"), "Present", 0), 0);
    ASSERT_EQ(OBJ_SetS(find(feat, "SimulateFailingOpen"), "On", 0), 0);
    // With the switch still "On", only this first attempt fails; the very next open succeeds.
    EXPECT_EQ(DMR_OpenDevice(dev, &drv), DMR_DEV_OPEN_FAILED);
    ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
    EXPECT_EQ(DMR_CloseDevice(drv, dev), 0);
}

// A derived setting follows its parent while its own value is the default. Writes to the parent
// show through and bump the child's change counter. Writing the child detaches that feature, and
// OBJ_RestoreDefault reattaches it with the parent's current value.
TEST_F(Devices, DerivedSettingsFollowTheirParentUntilWritten) {
    HDRV drv = open("VK300001");
    HOBJ child = -1;
    // An empty parent name derives from "Base", as the BasedOn check below shows.
    ASSERT_EQ(DMR_CreateSetting(drv, "Night", "", &child), 0);
    ASSERT_GE(child, 0);
    HOBJ dup = -1;
    // The name alone decides a duplicate: "Night" exists already, so even a valid parent gives
    // PH_LIST_ENTRY_OCCUPIED.
    EXPECT_EQ(DMR_CreateSetting(drv, "Night", "Base", &dup), PH_LIST_ENTRY_OCCUPIED);
    EXPECT_EQ(DMR_CreateSetting(drv, "Other", "Nope", &dup), PH_COMPONENT_NOT_FOUND);
    EXPECT_EQ(DMR_CreateSetting(drv, "with blank", "Base", &dup), PH_INVALID_INPUT_PARAMETER);
    EXPECT_EQ(text(find(child, "BasedOn")), "Base");
    HOBJ base = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
    HOBJ baseExp = find(base, "Expose_us");
    HOBJ childExp = find(child, "Expose_us");
    int isDef = 0;
    ASSERT_EQ(OBJ_IsDefault(childExp, &isDef), 0);
    EXPECT_EQ(isDef, 1);
    // The counter is sampled before the parent changes, so the check below proves the child was
    // notified.
    const unsigned c0 = counter(childExp);
    ASSERT_EQ(OBJ_SetI(baseExp, 5000, 0), 0);
    int v = 0;
    OBJ_GetI(childExp, &v, 0);
    EXPECT_EQ(v, 5000);
    EXPECT_NE(counter(childExp), c0);
    // Trace: the parent moves to 5000 and then 6000, but the child, written with 7000, keeps 7000
    // until it is restored. After restoring it reads 6000, the parent's value at that moment, not
    // the 5000 it followed earlier.
    ASSERT_EQ(OBJ_SetI(childExp, 7000, 0), 0);
    OBJ_IsDefault(childExp, &isDef);
    EXPECT_EQ(isDef, 0);
    ASSERT_EQ(OBJ_SetI(baseExp, 6000, 0), 0);
    OBJ_GetI(childExp, &v, 0);
    EXPECT_EQ(v, 7000);
    ASSERT_EQ(OBJ_RestoreDefault(childExp), 0);
    OBJ_GetI(childExp, &v, 0);
    EXPECT_EQ(v, 6000);
    // The request control's dictionary lists the new setting last.
    HOBJ rc = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltRequestCtrl, 0, &rc), 0);
    EXPECT_EQ(rc & 0xFFFF, 0);
    HOBJ setting = find(rc, "Setting");
    unsigned n = 0;
    OBJ_GetDictSize(setting, &n);
    ASSERT_EQ(n, 2u);
    std::vector<int> vals(n);
    // Only the values are fetched, with no text buffers. They are setting handles, so the second
    // entry equals the child's handle.
    ASSERT_EQ(OBJ_GetIDictEntries(setting, nullptr, 0, vals.data(), n), 0);
    EXPECT_EQ(vals[1], child);
    // Capture settings are refused in the GenICam layout.
    HDRV g = open("VX100001");
    EXPECT_EQ(DMR_CreateSetting(g, "X", "Base", &dup), PH_UNSUPPORTED_OPERATION);
}

// A native store under the device's name in the user scope saves every setting of the driver,
// derived ones included. Loading it replaces the whole set: settings created afterwards disappear,
// values written afterwards revert, and "Day" comes back with its own exposure.
TEST_F(Devices, SettingRoundTripRestoresEveryValue) {
    HDRV drv = open("VK300001");
    HOBJ child = -1;
    ASSERT_EQ(DMR_CreateSetting(drv, "Day", "Base", &child), 0);
    ASSERT_EQ(OBJ_SetI(find(child, "Expose_us"), 4321, 0), 0);
    HOBJ base = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
    ASSERT_EQ(OBJ_SetF(find(base, "Gain_dB"), 6.5, 0), 0);
    ASSERT_EQ(OBJ_SetS(find(base, "PixelFormat"), "Mono10", 0), 0);
    ASSERT_EQ(DMR_SaveSetting(drv, "VK300001", sfNative, sUser), 0);
    // The store exists only in the scope it was saved to; the global scope has nothing under this
    // name.
    EXPECT_EQ(OBJ_IsSettingAvailable("VK300001", sfNative, sUser), 0);
    EXPECT_NE(OBJ_IsSettingAvailable("VK300001", sfNative, sGlobal), 0);
    ASSERT_EQ(OBJ_SetF(find(base, "Gain_dB"), 1.0, 0), 0);
    ASSERT_EQ(OBJ_SetS(find(base, "PixelFormat"), "Mono8", 0), 0);
    HOBJ extra = -1;
    ASSERT_EQ(DMR_CreateSetting(drv, "Extra", "Base", &extra), 0);
    ASSERT_EQ(DMR_LoadSetting(drv, "VK300001", sfNative, sUser), 0);
    EXPECT_NE(OBJ_CheckHandle(extra, 2), 0); // not in the stored configuration
    // Float values read as text with two decimals, so 6.5 reads "6.50".
    EXPECT_EQ(text(find(base, "Gain_dB")), "6.50");
    EXPECT_EQ(text(find(base, "PixelFormat")), "Mono10");
    HOBJ day = -1;
    ASSERT_EQ(DMR_FindList(drv, "Day", dmltSetting, 0, &day), 0);
    int v = 0;
    OBJ_GetI(find(day, "Expose_us"), &v, 0);
    EXPECT_EQ(v, 4321);
    ASSERT_EQ(OBJ_DeleteSetting("VK300001", sfNative, sUser), 0);
    EXPECT_NE(OBJ_DeleteSetting("VK300001", sfNative, sUser), 0);
    // A name that climbs out of the storage folder is never reported as available.
    EXPECT_NE(OBJ_IsSettingAvailable("../evil", sfNative, sUser), 0);
}

// A setting file is refused as a whole when any part is damaged. The driver's change counter and
// the exposure stay untouched for every case. A missing file has its own code, and the good file
// restores the saved exposure.
TEST_F(Devices, DamagedOrForeignFilesChangeNothing) {
    HDRV drv = open("VX100001");
    const std::string good = dir_ + "/good.xml";
    ASSERT_EQ(DMR_SaveSetting(drv, good.c_str(), sfFile, sGlobal), 0);
    std::ifstream in(good);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());
    HOBJ expo = cam(drv, "ExposureTime");
    ASSERT_EQ(OBJ_SetF(expo, 22222.0, 0), 0);
    // The counter is taken after the exposure write, so any change made by a refused load would
    // show at the end.
    const unsigned c0 = counter(drv);
    auto tryLoad = [&](const std::string& content) {
        const std::string p = dir_ + "/bad.xml";
        // The temporary stream is destroyed, and so flushed and closed, at the end of this
        // statement, before the load reads the file. Every case overwrites the same file.
        std::ofstream(p) << content;
        return DMR_LoadSetting(drv, p.c_str(), sfFile, sGlobal);
    };
    auto replace = [&](std::string s, const std::string& a, const std::string& b) {
        // The pattern must occur in the saved file. If it did not, find would return npos and
        // std::string::replace would throw std::out_of_range.
        s.replace(s.find(a), a.size(), b);
        return s;
    };
    struct Case {
        const char* what;
        std::string content;
        int expected;
    } cases[] = {
        {"truncated", xml.substr(0, xml.size() / 2), PH_INVALID_FILE_CONTENT},
        {"wrong product", replace(xml, "tzOsprey-X 2.3M", "tzOsprey-X 9.9M"), PH_INCOMPATIBLE_COMPONENTS},
        {"newer version", replace(xml, "version=\"1\"", "version=\"7\""), PH_INCOMPATIBLE_COMPONENTS},
        {"value out of range", replace(xml, "<v>10000</v>", "<v>99999999999</v>"), PH_INVALID_FILE_CONTENT},
        {"unknown feature", replace(xml, "path=\"Camera/", "path=\"Nowhere/"), PH_INVALID_FILE_CONTENT},
        {"not xml", "garbage", PH_INVALID_FILE_CONTENT},
        // The values a selected feature holds for another selector value are checked like the current ones.
        {"bank value out of range",
         replace(xml, "Gain\" bank=\"0\">\n      <v>0</v>\n      <B key=\"1\">\n        <v>0</v>",
                 "Gain\" bank=\"0\">\n      <v>0</v>\n      <B key=\"1\">\n        <v>1e9</v>"),
         PH_INVALID_FILE_CONTENT},
        {"bank of no selector value", replace(xml, "<B key=\"1\">", "<B key=\"123456789\">"), PH_INVALID_FILE_CONTENT},
        {"current values of no selector value", replace(xml, "Gain\" bank=\"0\"", "Gain\" bank=\"77\""),
         PH_INVALID_FILE_CONTENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tryLoad(c.content), c.expected) << c.what;
    }
    EXPECT_EQ(counter(drv), c0);
    double v = 0;
    OBJ_GetF(expo, &v, 0);
    EXPECT_EQ(v, 22222.0);
    EXPECT_EQ(DMR_LoadSetting(drv, (dir_ + "/missing.xml").c_str(), sfFile, sGlobal), DMR_SETTING_NOT_FOUND);
    ASSERT_EQ(DMR_LoadSetting(drv, good.c_str(), sfFile, sGlobal), 0);
    OBJ_GetF(expo, &v, 0);
    // 10000 is the exposure stored in the good file, the same value the out-of-range case
    // replaces.
    EXPECT_EQ(v, 10000.0);
    // Import and export are refused while a GenICam device streams.
    ASSERT_EQ(DMR_AcquisitionStart(drv), 0);
    EXPECT_EQ(DMR_SaveSetting(drv, good.c_str(), sfFile, sGlobal), DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW);
    EXPECT_EQ(DMR_LoadSetting(drv, good.c_str(), sfFile, sGlobal), DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW);
    ASSERT_EQ(DMR_AcquisitionStop(drv), 0);
}

// HDRMode accepts the text "User" and reads back as chmUser. HDRKneePointCount decides how many
// knee point lists stay visible: 2 at first, 3 at most.
TEST_F(Devices, DeviceSpecificCameraHasItsHdrGroup) {
    HDRV drv = open("VK300001");
    HOBJ base = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
    const HOBJ hdr = find(base, "Camera/HDRControl");
    ASSERT_GE(hdr, 0);
    EXPECT_EQ(OBJ_SetS(find(hdr, "HDRMode"), "User", 0), 0);
    int mode = -1;
    OBJ_GetI(find(hdr, "HDRMode"), &mode, 0);
    EXPECT_EQ(mode, chmUser);
    // The knee point count shows that many knee points; the others stay hidden.
    auto visibleKneePoints = [&] {
        int n = 0;
        HOBJ k = -1;
        // Hidden knee point lists stay among the children. The loop ends when the sibling handle
        // turns negative, and each child must hold a voltage feature and an exposure feature.
        for (OBJ_GetFirstChild(find(hdr, "HDRKneePoints"), &k); k >= 0; OBJ_GetNextSibling(k, &k)) {
            unsigned flags = 0;
            EXPECT_EQ(OBJ_GetFlags(k, &flags), 0);
            n += (flags & cflInvisible) ? 0 : 1;
            EXPECT_GE(find(k, "HDRControlVoltage_mV"), 0);
            EXPECT_GE(find(k, "HDRExposure_ppm"), 0);
        }
        return n;
    };
    EXPECT_EQ(visibleKneePoints(), 2);
    ASSERT_EQ(OBJ_SetI(find(hdr, "HDRKneePointCount"), 3, 0), 0);
    EXPECT_EQ(visibleKneePoints(), 3);
    EXPECT_EQ(OBJ_SetI(find(hdr, "HDRKneePointCount"), 4, 0), PH_VAL_TOO_LARGE);
}

// Changing SimulatedDictionaryTextLength bumps the dictionary's attribute counter, not only its
// value. Reading the texts needs room for 20000 characters plus the terminator: 8192 bytes fail,
// while 6 * 8192 = 49152 bytes succeed.
TEST_F(Devices, SimulatedDictionaryTextGrowsPastTheFirstBuffer) {
    HDRV drv = open("VK300001");
    const HOBJ dict = find(drv, "SimulatedDictionary");
    const HOBJ length = find(drv, "SimulatedDictionaryTextLength");
    unsigned before = 0;
    ASSERT_EQ(OBJ_GetChangedCounterAttr(dict, &before), 0);
    ASSERT_EQ(OBJ_SetI(length, 20000, 0), 0);
    unsigned after = 0;
    ASSERT_EQ(OBJ_GetChangedCounterAttr(dict, &after), 0);
    EXPECT_NE(after, before);
    // Fixed-size text buffers of 8192 bytes are too small; six times larger ones take the text.
    std::vector<std::vector<char>> store(2, std::vector<char>(8192));
    char* texts[2] = {store[0].data(), store[1].data()};
    int values[2] = {-1, -1};
    // The size applies to each text buffer. The call fails as a whole with
    // PH_INPUT_BUFFER_TOO_SMALL instead of truncating.
    EXPECT_EQ(OBJ_GetIDictEntries(dict, texts, 8192, values, 2), PH_INPUT_BUFFER_TOO_SMALL);
    for (auto& s : store) {
        s.resize(6 * 8192);
    }
    // resize may move the storage, so the pointers are taken again after growing.
    texts[0] = store[0].data();
    texts[1] = store[1].data();
    ASSERT_EQ(OBJ_GetIDictEntries(dict, texts, 6 * 8192, values, 2), 0);
    EXPECT_STREQ(texts[0], "Short");
    // strlen stops at 20000, so the terminator was written inside the larger buffer.
    EXPECT_EQ(std::strlen(texts[1]), 20000u);
    EXPECT_EQ(std::string(texts[1], 4), "Long");
    EXPECT_EQ(values[1], 1);
    // Written by its long text, the entry is found.
    ASSERT_EQ(OBJ_SetS(dict, texts[1], 0), 0);
    int v = 0;
    OBJ_GetI(dict, &v, 0);
    EXPECT_EQ(v, 1);
}

// Feature binding classes on the virtual cameras.
#include "SdkTestUtil.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>

using namespace Ostara::acquire;
using sdktest::findBelow;

namespace {

/// Every member of the GenICam category classes binds on a GenICam camera where the camera has the feature.
template <typename T> void expectConstructs(Device* pDev) {
    // Constructing T binds all its members. A failure while binding is recorded with the type's
    // name, and the next category is still tried.
    try {
        T features(pDev);
        (void)features;
    } catch (const OstaraAcquireException& e) {
        ADD_FAILURE() << typeid(T).name() << ": " << e.what();
    }
}

/// A member is bound to the component of the given name (or invalid when the camera lacks it).
void expectBoundTo(const Component& member, HOBJ base, const std::string& name) {
    // The handle the member should hold is found by a fresh search below the same root. It is
    // TZDM_INVALID_HANDLE when the camera lacks the feature, and then the member must be unbound
    // too.
    const HOBJ h = findBelow(base, name);
    EXPECT_EQ(h, member.hObj()) << name;
    if (h != TZDM_INVALID_HANDLE) {
        // Only the part before '@' is compared, e.g. "DeviceReset@i" gives "DeviceReset". Without
        // an '@', find returns npos and substr keeps the whole name.
        EXPECT_EQ(name.substr(0, name.find('@')), Component(h).name().substr(0, name.find('@')));
    }
}

HOBJ genICamRoot(Device* pDev) {
    // The GenICam root is searched below the "Base" setting list, restricted to lists.
    DeviceComponentLocator locator(pDev, dmltSetting, "Base");
    return findBelow(locator.hObj(), "Camera/GenICam", smListsOnly);
}

} // namespace

TEST(GenICamFeatures, CategoriesBindUnderTheirFirstNames) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    expectConstructs<GenICam::DeviceControl>(pDev);
    expectConstructs<GenICam::TransportLayerControl>(pDev);
    expectConstructs<GenICam::UserSetControl>(pDev);
    expectConstructs<GenICam::FileAccessControl>(pDev);
    expectConstructs<GenICam::SequencerControl>(pDev);
    expectConstructs<GenICam::ColorTransformationControl>(pDev);
    // Every expectBoundTo below searches from this root, so it must exist.
    const HOBJ root = genICamRoot(pDev);
    ASSERT_NE(TZDM_INVALID_HANDLE, root);

    const GenICam::DeviceControl dc(pDev);
    expectBoundTo(dc.DeviceSerialNumber, root, "DeviceSerialNumber");
    // Some members are looked up with an "@i" suffix on their name; expectBoundTo compares only
    // the part before it.
    expectBoundTo(dc.DeviceReset, root, "DeviceReset@i");
    expectBoundTo(dc.DeviceModelName, root, "DeviceModelName");
    EXPECT_EQ("VX100001", dc.DeviceSerialNumber.read());
    // Calling the bound method must return 0.
    EXPECT_EQ(0, dc.DeviceReset.call());
    const GenICam::AcquisitionControl ac(pDev);
    expectBoundTo(ac.ExposureTime, root, "ExposureTime");
    expectBoundTo(ac.AcquisitionMode, root, "AcquisitionMode");
    expectBoundTo(ac.AcquisitionFrameRate, root, "AcquisitionFrameRate");
    expectBoundTo(ac.TriggerSoftware, root, "TriggerSoftware@i");
    const GenICam::AnalogControl an(pDev);
    expectBoundTo(an.Gain, root, "Gain");
    expectBoundTo(an.BlackLevel, root, "BlackLevel");
    const GenICam::ImageFormatControl ifc(pDev);
    expectBoundTo(ifc.TestPattern, root, "TestPattern");
    expectBoundTo(ifc.Width, root, "Width");
    expectBoundTo(ifc.PixelFormat, root, "PixelFormat");
    const GenICam::LUTControl lut(pDev);
    expectBoundTo(lut.LUTSelector, root, "LUTSelector");
    expectBoundTo(lut.LUTEnable, root, "LUTEnable");
    expectBoundTo(lut.LUTValueAll, root, "LUTValueAll");
    // A feature the camera lacks leaves its member invalid.
    EXPECT_FALSE(an.tzVRamp.isValid());
    // The members read and write through the bound handles.
    const int64_type width = ifc.Width.read();
    // Width is set to its minimum and then restored, so later tests on the same camera see the
    // original width.
    ifc.Width.write(ifc.Width.getMinValue());
    EXPECT_EQ(ifc.Width.getMinValue(), ifc.Width.read());
    ifc.Width.write(width);

    // The module and lens groups below their own roots.
    const GenICam::DeviceModule module(pDev);
    // The module's own root list is named "Device", not the GenICam category root.
    EXPECT_EQ("Device", Component(module.hObj()).name());
    EXPECT_TRUE(module.DeviceType.isValid());
    EXPECT_EQ("U3V", module.DeviceType.readS());
    pDev->close();
}

// A camera that only has the older names gets them bound in place of the first ones.
TEST(GenICamFeatures, SecondNamesWhereTheFirstAreMissing) {
    SDK_REQUIRE_DEVICE(pDev, "VK400001");
    std::vector<std::string> layouts;
    // The layout must be offered before it can be selected; otherwise the test is skipped.
    pDev->interfaceLayout.getTranslationDictStrings(layouts);
    if (std::find(layouts.begin(), layouts.end(), "GenICam") == layouts.end()) {
        GTEST_SKIP() << "VK400001 offers no GenICam layout";
    }
    // The layout is switched before any category is constructed, because construction binds
    // against the tree present at that moment.
    pDev->interfaceLayout.writeS("GenICam");
    const HOBJ root = genICamRoot(pDev);
    ASSERT_NE(TZDM_INVALID_HANDLE, root);
    const GenICam::DeviceControl dc(pDev);
    const GenICam::AcquisitionControl ac(pDev);
    const GenICam::AnalogControl an(pDev);
    const GenICam::ImageFormatControl ifc(pDev);
    const GenICam::UserSetControl us(pDev);
    // Each row is a member, its first name and its older second name.
    const std::vector<std::tuple<const Component*, std::string, std::string>> cases = {
        {&dc.DeviceSerialNumber, "DeviceSerialNumber", "DeviceID"},
        {&dc.tzDeviceFirmwareSource, "tzDeviceFirmwareSource", "FirmwareSource"},
        {&ac.AcquisitionFrameRate, "AcquisitionFrameRate", "AcquisitionFrameRateAbs"},
        {&ac.AcquisitionLineRate, "AcquisitionLineRate", "AcquisitionLineRateAbs"},
        {&ac.TriggerDelay, "TriggerDelay", "TriggerDelayAbs"},
        {&ac.ExposureTime, "ExposureTime", "ExposureTimeAbs"},
        {&an.Gain, "Gain", "GainAbs"},
        {&an.BlackLevel, "BlackLevel", "BlackLevelAbs"},
        {&an.WhiteClip, "WhiteClip", "WhiteClipAbs"},
        {&an.BalanceRatio, "BalanceRatio", "BalanceRatioAbs"},
        {&ifc.TestPattern, "TestPattern", "TestImageSelector"},
        {&us.UserSetDefault, "UserSetDefault", "UserSetDefaultSelector"},
    };
    int secondNamesSeen = 0;
    for (const auto& c : cases) {
        const Component& member = *std::get<0>(c);
        const HOBJ first = findBelow(root, std::get<1>(c));
        const HOBJ second = findBelow(root, std::get<2>(c));
        // The member must hold the first name's handle when that exists, and otherwise the
        // second's, which may itself be invalid.
        EXPECT_EQ(first != TZDM_INVALID_HANDLE ? first : second, member.hObj()) << std::get<1>(c);
        // The bool adds 1 only when the first name is missing and the second exists.
        secondNamesSeen += first == TZDM_INVALID_HANDLE && second != TZDM_INVALID_HANDLE;
    }
    // At least 4 of the 12 rows must have bound their older name.
    EXPECT_GE(secondNamesSeen, 4) << "VK400001's GenICam tree should use the older names";
    // Serial number and ID are the same feature.
    if (findBelow(root, "DeviceSerialNumber") == TZDM_INVALID_HANDLE) {
        // Without DeviceSerialNumber, both members bind to the same DeviceID component and report
        // its name.
        EXPECT_EQ(dc.DeviceID.hObj(), dc.DeviceSerialNumber.hObj());
        EXPECT_EQ("DeviceID", dc.DeviceSerialNumber.name());
    }
    EXPECT_EQ("ExposureTimeAbs", ac.ExposureTime.name());
    pDev->close();
}

TEST(GenICamFeatures, DeviceWithoutGenICamTreeRefusesConstruction) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    try {
        GenICam::AcquisitionControl ac(pDev);
        FAIL() << "bound a GenICam category on a device-specific camera";
    } catch (const OstaraAcquireException& e) {
        // The expected message ends with a trailing space, and the comparison is exact.
        EXPECT_EQ("feature list 'Camera/GenICam' is not available for this device ", e.getErrorString());
        EXPECT_EQ(0u, e.getErrorOrigin().find("bindSearchBase (line: "));
    }
    try {
        // The second argument names the capture setting to bind below; an unknown name fails in
        // bindSearchBaseList instead.
        GenICam::LUTControl lut(pDev, "NoSuchSetting");
        FAIL() << "bound below a capture setting that does not exist";
    } catch (const OstaraAcquireException& e) {
        // The message reports list type 0 for the setting that could not be found.
        EXPECT_EQ("Couldn't find list 'NoSuchSetting'(type: 0)", e.getErrorString());
        EXPECT_EQ(0u, e.getErrorOrigin().find("bindSearchBaseList (line: "));
    }
    pDev->close();
}

namespace {
/// The number of lists prefix + n below base, n counting from first until the first gap.
unsigned int countNumbered(HOBJ base, const std::string& prefix, int first) {
    unsigned int n = 0;
    // Counting stops at the first missing number. With prefix "LUT-" and first 0, the names LUT-0,
    // LUT-1, … are tried; if LUT-1 is absent the count is 1, even when LUT-2 exists.
    while (findBelow(base, prefix + std::to_string(first + static_cast<int>(n))) != TZDM_INVALID_HANDLE) {
        ++n;
    }
    return n;
}
} // namespace

TEST(ImageProcessingFeatures, HoldsOneObjectPerNumberedList) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    const ImageProcessing ip(pDev);
    const HOBJ root = ip.hObj();
    EXPECT_EQ("ImageProcessing", Component(root).name());
    // White balance lists are numbered from 1, while the LUT and channel lists are numbered from
    // 0.
    EXPECT_EQ(countNumbered(root, "WhiteBalanceSettings-", 1), ip.getWBUserSettingsCount());
    EXPECT_EQ(countNumbered(findBelow(root, "LUTs"), "LUT-", 0), ip.getLUTParameterCount());
    EXPECT_EQ(countNumbered(findBelow(root, "MirrorChannels"), "Channel-", 0), ip.getMirrorParameterCount());
    EXPECT_EQ(countNumbered(findBelow(root, "GainOffsetKneeChannels"), "Channel-", 0),
              ip.getGainOffsetKneeChannelCount());
    ASSERT_GT(ip.getWBUserSettingsCount(), 0u);
    ASSERT_GT(ip.getLUTParameterCount(), 0u);
    // An index equal to the count is one past the end and must throw std::out_of_range.
    EXPECT_THROW(ip.getLUTParameter(ip.getLUTParameterCount()), std::out_of_range);

    // Each object is bound inside its own list; the group members are bound in their group.
    const WhiteBalanceSettings& wb = ip.getWBUserSetting(0);
    // Index 0 maps to "WhiteBalanceSettings-1" because that numbering starts at 1.
    EXPECT_EQ("WhiteBalanceSettings-1", Component(wb.hObj()).name());
    EXPECT_TRUE(wb.RedGain.isValid());
    EXPECT_EQ("WBAoi", wb.H.parent().name());
    EXPECT_EQ("LUT-0", ip.getLUTParameter(0).Gamma.parent().name());
    // A copied ImageProcessing must return an object bound to the same list.
    EXPECT_EQ(ip.getWBUserSetting(0).hObj(), ImageProcessing(ip).getWBUserSetting(0).hObj()) << "copies share";
    for (const Component* m : std::initializer_list<const Component*>{&ip.ColorProcessing, &ip.WhiteBalance,
                                                                      &ip.LUTEnable, &ip.ColorTwistRow0}) {
        EXPECT_TRUE(m->isValid());
    }
    // The filter groups are optional, so their placement is checked only when the member is bound.
    if (ip.DefectivePixelsFilterMode.isValid()) {
        EXPECT_EQ("DefectivePixelsFilter", ip.DefectivePixelsFilterMode.parent().name());
    }
    if (ip.FlatFieldFilterMode.isValid()) {
        EXPECT_EQ("FlatFieldFilter", ip.FlatFieldFilterMode.parent().name());
        // The two filter modes must be bound to different components, even though they share a
        // member name.
        EXPECT_NE(ip.FlatFieldFilterMode.hObj(), ip.DefectivePixelsFilterMode.hObj());
    }
    if (ip.DarkCurrentFilterMode.isValid()) {
        EXPECT_EQ("DarkCurrentFilter", ip.DarkCurrentFilterMode.parent().name());
    }
    pDev->close();
}

TEST(ImageProcessingFeatures, SaturationWritesTheColourTwistRows) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    const ImageProcessing ip(pDev);
    ASSERT_TRUE(ip.ColorTwistRow0.isValid());
    const PropertyF* rows[] = {&ip.ColorTwistRow0, &ip.ColorTwistRow1, &ip.ColorTwistRow2};
    // Column 3 holds an offset that setSaturation must leave unchanged; 0.25 is written there
    // first so that can be checked at the end.
    ip.ColorTwistRow0.write(0.25, 3); // the offset column is not touched
    const double offset = ip.ColorTwistRow0.read(3);

    // Saturation 1 must give the identity matrix in the first three columns.
    ip.setSaturation(1.0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(r == c ? 1.0 : 0.0, rows[r]->read(c), 1e-12) << "row " << r << " column " << c;
        }
    }
    // Saturation 0 makes every row the same set of luma weights, so each output channel gets the
    // same grey value.
    ip.setSaturation(0.0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(0.299, rows[r]->read(0), 1e-12);
        EXPECT_NEAR(0.587, rows[r]->read(1), 1e-12);
        EXPECT_NEAR(0.114, rows[r]->read(2), 1e-12);
    }
    ip.setSaturation(1.5);
    for (int r = 0; r < 3; ++r) {
        // The weights of each row sum to 1, as 0.299 + 0.587 + 0.114 = 1.0 does, so a grey input
        // with equal R, G and B keeps its value.
        EXPECT_NEAR(1.0, rows[r]->read(0) + rows[r]->read(1) + rows[r]->read(2), 1e-12) << "grey stays grey";
    }
    EXPECT_DOUBLE_EQ(offset, ip.ColorTwistRow0.read(3));
    // A group reset brings the defaults back.
    ip.restoreDefault();
    EXPECT_TRUE(ip.ColorTwistRow0.isDefault());
    pDev->close();
}

TEST(DeviceSpecificFeatures, CameraSettingsAndTheirGroups) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    const CameraSettingsKestrel cs(pDev);
    EXPECT_EQ("Camera", Component(cs.hObj()).name());
    EXPECT_TRUE(cs.BasedOn.isValid());
    // BasedOn's grandparent is the "Setting" list, not the "Camera" list that cs is bound to.
    EXPECT_EQ("Setting", Component(cs.BasedOn.parent().parent()).name()) << "BasedOn lies below the setting itself";
    EXPECT_TRUE(cs.ImageRequestTimeout_ms.isValid());
    EXPECT_TRUE(cs.PixelFormat.isValid());
    // "Aoi" of the camera itself, not the one of the automatic control.
    ASSERT_TRUE(cs.W.isValid());
    // The grandparent of W is cs itself, which separates it from the Aoi under
    // AutoControlParameters.
    EXPECT_EQ(cs.hObj(), cs.W.parent().parent().hObj());
    EXPECT_TRUE(cs.Expose_us.isValid());
    EXPECT_TRUE(cs.AutoExposeControl.isValid());

    const bool hasAutoControl = findBelow(cs.hObj(), "AutoControlParameters") != TZDM_INVALID_HANDLE;
    // The group's availability and the binding of its members must both follow whether the list
    // exists.
    EXPECT_EQ(hasAutoControl, cs.autoControlParameters.isAvailable());
    EXPECT_EQ(hasAutoControl, cs.autoControlParameters.DesiredAverageGreyValue.isValid());
    if (hasAutoControl) {
        EXPECT_EQ("AutoControlParameters", Component(cs.autoControlParameters.hObj()).name());
        EXPECT_EQ("AutoControlParameters", cs.autoControlParameters.W.parent().parent().name());
    }
    const bool hasHDR = findBelow(cs.hObj(), "HDRControl") != TZDM_INVALID_HANDLE;
    EXPECT_EQ(hasHDR, cs.hdrControl.isAvailable());
    EXPECT_EQ(hasHDR, cs.hdrControl.HDREnable.isValid());
    if (hasHDR) {
        const HOBJ kneePoints = findBelow(cs.hObj(), "HDRKneePoints");
        // Without an HDRKneePoints list the expected count is 0; otherwise it is the list's size.
        const unsigned int expected = kneePoints == TZDM_INVALID_HANDLE ? 0 : ComponentList(kneePoints).size();
        EXPECT_EQ(expected, cs.hdrControl.getHDRKneePointCount());
        if (expected > 0) {
            EXPECT_TRUE(cs.hdrControl.getHDRKneePoint(0).HDRExposure_ppm.isValid());
        }
    }
    const ImageDestination dest(pDev);
    EXPECT_TRUE(dest.PixelFormat.isValid());
    EXPECT_EQ("ImageDestination", Component(dest.hObj()).name());
    pDev->close();
}

// The parameter groups on lists that lack them: nothing bound, nothing raised.
TEST(DeviceSpecificFeatures, MissingGroupsLeaveMembersUnbound) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    pDev->open();
    const DeviceComponentLocator info(pDev, dmltInfo);
    // The info list has no such group, so construction binds nothing, raises nothing, and leaves
    // the handle invalid.
    const AutoControlParameters acp(info.hObj());
    EXPECT_FALSE(acp.isAvailable());
    EXPECT_FALSE(acp.AoiMode.isValid());
    EXPECT_EQ(TZDM_INVALID_HANDLE, acp.hObj());
    const HDRControl hdr(info.hObj());
    EXPECT_FALSE(hdr.isAvailable());
    // An absent HDR group reports no knee points.
    EXPECT_EQ(0u, hdr.getHDRKneePointCount());
    EXPECT_FALSE(hdr.HDRMode.isValid());
    pDev->close();
}

// Features as device manager components, over the model description (flags, kinds, dictionaries, limits).
#include "fake_camera.h"

#include "tzDeviceManager.h"
#include "tzdm_genicam/component_view.h"

#include <gtest/gtest.h>

using namespace tzdm::genicam;
using namespace tzdm::genicam::testing;

namespace {

// The fake camera's description file is set once per suite, before any device opens. Each test
// then gets a freshly opened device.
class ModelComponents : public ::testing::Test {
protected:
    static void SetUpTestSuite() { arv_set_fake_camera_genicam_filename(TZDM_GENICAM_TEST_XML); }

    void SetUp() override {
        device = openFakeCamera();
        ASSERT_TRUE(device);
    }

    // Builds the component from the feature's tree entry, its current state and the device's lost
    // flag. The test below passes the lost flag directly to check that case.
    ComponentView view(const char* name) const {
        const FeatureIndex index = featureIndex(*device, name);
        return componentView(device->tree()[index], device->state(index), device->lost());
    }

    std::unique_ptr<GenICamDevice> device;
};

} // namespace

// Each case names the flags that must be set and those that must be clear; flags in neither list
// are not checked.
TEST_F(ModelComponents, KindsNamesAndFlags) {
    const struct {
        const char* feature;
        int kind;
        const char* name;
        unsigned set;
        unsigned clear;
    } cases[] = {
        {"Main", ckList, "Main", 0, cflWriteable | cflReadable},
        {"Gain", ckInt64Property, "Gain", cflReadable | cflWriteable | cflFixedSize, cflInvisible | cflSelector},
        {"GainSelector", ckInt64Property, "GainSelector", cflWriteable | cflSelector, cflInvisible},
        {"Mode", ckInt64Property, "Mode", cflWriteable, 0},
        {"Level", ckInt64Property, "Level", cflInvisible, cflWriteable}, // unavailable while Mode is Off
        {"Ratio", ckFloatProperty, "Ratio", cflWriteable, 0},
        {"Blob", ckStringProperty, "Blob", cflBinaryData | cflWriteable, 0},
        {"Fire", ckMethod, "Fire@i", cflWriteable, cflReadable | cflFixedSize},
        {"Counter", ckInt64Property, "Counter", cflReadable, cflWriteable},
    };
    for (const auto& c : cases) {
        const ComponentView v = view(c.feature);
        EXPECT_EQ(v.kind, c.kind) << c.feature;
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.flags & c.set, c.set) << c.feature << " flags " << std::hex << v.flags;
        EXPECT_EQ(v.flags & c.clear, 0u) << c.feature << " flags " << std::hex << v.flags;
    }
    EXPECT_EQ(view("Gain").description, "Gain of the selected channel.");
    EXPECT_EQ(view("GainSelector").displayName, "Gain Selector");
    EXPECT_EQ(view("Level").visibility, visLevel2);
    EXPECT_EQ(view("Address").representation, repIPv4Address);
    EXPECT_EQ(view("Blob").maxBinarySize, 8u);

    // Nothing is writable once the camera is lost.
    const FeatureIndex gain = featureIndex(*device, "Gain");
    // The state is the live one; only the lost flag differs from view("Gain"), so the missing
    // write flag comes from the lost camera alone.
    EXPECT_EQ(componentView(device->tree()[gain], device->state(gain), true).flags & cflWriteable, 0u);
}

// Checks that the dictionary keeps only available entries with their integer values, and that
// integer and float limits, including step, come from the model.
TEST_F(ModelComponents, DictionariesAndLimits) {
    const ComponentView selector = view("GainSelector");
    EXPECT_EQ(selector.dictionary, (std::vector<std::pair<std::string, std::int64_t>>{{"All", 0}, {"Red", 1}}))
        << "unavailable entries are left out";
    const ComponentView gain = view("Gain");
    EXPECT_TRUE(gain.hasMin && gain.hasMax && gain.hasStep);
    EXPECT_EQ(gain.intMin, 0);
    EXPECT_EQ(gain.intMax, 100);
    EXPECT_EQ(gain.intStep, 5);
    const ComponentView ratio = view("Ratio");
    EXPECT_DOUBLE_EQ(ratio.floatMin, 0.5);
    EXPECT_DOUBLE_EQ(ratio.floatMax, 4.0);
    EXPECT_TRUE(ratio.hasStep);
    EXPECT_DOUBLE_EQ(ratio.floatStep, 0.25);
    const ComponentView expert = view("Expert");
    // A feature without limits reports no minimum, yet its current value is still filled in.
    EXPECT_FALSE(expert.hasMin) << "an integer without limits has none";
    EXPECT_EQ(expert.intValue, 7);
}

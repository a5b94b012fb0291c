// The feature model over a description of our own (tests/data/model_camera.xml), served by Aravis' fake camera:
// selectors and their reverse relation, availability of features and of enumeration entries, invalidators,
// increments, registers, representations, visibility, the uncategorized list and the persistence order.
#include "fake_camera.h"

#include "tzdm_genicam/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace tzdm::genicam;
using namespace tzdm::genicam::testing;

namespace {

class ModelCamera : public ::testing::Test {
protected:
    // Runs before any fixture opens a device, so every fake camera in this suite serves the model
    // description instead of Aravis' built-in one.
    static void SetUpTestSuite() { arv_set_fake_camera_genicam_filename(TZDM_GENICAM_TEST_XML); }

    void SetUp() override {
        device = openFakeCamera();
        ASSERT_TRUE(device);
        // Root has exactly three children only under the model description: Main, Extra and the
        // uncategorized list.
        ASSERT_EQ(device->tree()[FeatureTree::kRoot].children.size(), 3u) << "not the model description";
    }

    // featureIndex fails the test when the name is missing, so at() can be used without null
    // checks.
    FeatureIndex at(const char* name) const { return featureIndex(*device, name); }

    std::vector<std::string> names(const std::vector<FeatureIndex>& indices) const {
        std::vector<std::string> result;
        for (FeatureIndex index : indices) {
            result.push_back(device->tree()[index].name);
        }
        return result;
    }

    bool contains(const std::vector<FeatureIndex>& indices, const char* name) const {
        return std::find(indices.begin(), indices.end(), at(name)) != indices.end();
    }

    // Reads the simulated camera directly, bypassing the device's state. The read result is
    // ignored, so a failed read yields 0.
    std::uint32_t cameraRegister(std::uint32_t address) const {
        std::uint32_t value = 0;
        arv_fake_camera_read_register(simulatedCamera(*device), address, &value);
        return value;
    }

    // Changes a register behind the device's back; the device can only learn of it through its
    // polling.
    void setCameraRegister(std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(arv_fake_camera_write_register(simulatedCamera(*device), address, value));
    }

    std::unique_ptr<GenICamDevice> device;
};

} // namespace

TEST_F(ModelCamera, TreeFollowsTheCategories) {
    const FeatureTree& tree = device->tree();
    // Root: Main, Extra, then the extra list. A feature listed twice appears once, under its first list; the cycle
    // Extra -> Main is not followed again.
    EXPECT_EQ(names(tree[FeatureTree::kRoot].children),
              (std::vector<std::string>{"Main", "Extra", FeatureTree::kUncategorizedName}));
    EXPECT_EQ(names(tree[at("Main")].children),
              (std::vector<std::string>{"GainSelector", "Gain", "Mode", "Level", "Ratio", "Blob", "Address", "Expert",
                                        "Fire", "Locked", "AcquisitionStart", "AcquisitionStop"}));
    EXPECT_EQ(names(tree[at("Extra")].children), (std::vector<std::string>{"Counter"}));
    // Outside Root: the category nobody lists (with its member) and the lone integer; helpers used by other nodes
    // (a maximum, an availability switch, the transport lock) stay out.
    EXPECT_EQ(names(tree[*tree.uncategorized()].children), (std::vector<std::string>{"Loose", "Orphan"}));
    EXPECT_EQ(names(tree[at("Loose")].children), (std::vector<std::string>{"LooseValue"}));
    // Nodes referenced only by other nodes, such as a maximum, an availability switch or the
    // transport lock, must not appear anywhere in the tree.
    for (const char* helper : {"GainMaxHelper", "BlueAvailable", "LevelAvailable", "TLParamsLocked", "GainReg"}) {
        EXPECT_FALSE(tree.find(helper)) << helper;
    }
}

TEST_F(ModelCamera, AttributesCarriedOver) {
    const FeatureTree& tree = device->tree();
    const FeatureInfo& gain = tree[at("Gain")];
    EXPECT_EQ(gain.representation, 2) << "Logarithmic";
    EXPECT_EQ(gain.unit, "dB");
    EXPECT_EQ(gain.description, "Gain of the selected channel.");
    EXPECT_EQ(tree[at("Address")].representation, 6) << "IPv4 address";
    EXPECT_EQ(tree[at("Expert")].visibility, 1);
    EXPECT_EQ(tree[at("Level")].visibility, 2);
    EXPECT_EQ(tree[at("GainSelector")].visibility, 0);
    EXPECT_EQ(tree[at("GainSelector")].displayName, "Gain Selector");
    EXPECT_TRUE(tree[at("Ratio")].hasIncrement);
    EXPECT_EQ(tree[at("Ratio")].unit, "x");
    EXPECT_EQ(tree[at("Blob")].kind, FeatureKind::Register);
    EXPECT_EQ(tree[at("Fire")].kind, FeatureKind::Command);

    // Marked streamable only.
    EXPECT_TRUE(tree[at("Gain")].streamable);
    EXPECT_FALSE(tree[at("Expert")].streamable);
    // These limits come from the description: Gain has maximum 100 and increment 5, and Ratio has
    // increment 0.25. IncrementsAreChecked relies on them.
    EXPECT_EQ(device->state(at("Ratio")).floatInc, 0.25);
    EXPECT_EQ(device->state(at("Gain")).intMax, 100);
    EXPECT_EQ(device->state(at("Gain")).intInc, 5);
    EXPECT_EQ(device->state(at("Address")).intValue, 0xC0A80001);
}

TEST_F(ModelCamera, SelectorsBothWays) {
    const FeatureTree& tree = device->tree();
    EXPECT_TRUE(tree[at("GainSelector")].selector);
    EXPECT_EQ(names(tree[at("GainSelector")].selected), (std::vector<std::string>{"Gain"}));
    EXPECT_EQ(names(tree[at("Gain")].selecting), (std::vector<std::string>{"GainSelector"}));
    EXPECT_FALSE(tree[at("Mode")].selector);
    EXPECT_TRUE(tree[at("Mode")].selecting.empty());

    // Each selector value addresses its own gain.
    ASSERT_EQ(device->writeInt(at("Gain"), 10), Status::Ok);
    ASSERT_EQ(device->writeString(at("GainSelector"), "Red"), Status::Ok);
    // Red's gain has never been written, so the re-read yields 0 while All keeps 10. Writing 20
    // then lands in Red's own register.
    EXPECT_EQ(device->state(at("Gain")).intValue, 0) << "re-read as the selector changed";
    ASSERT_EQ(device->writeInt(at("Gain"), 20), Status::Ok);
    EXPECT_EQ(cameraRegister(0x2014), 20u);
    ASSERT_EQ(device->writeString(at("GainSelector"), "All"), Status::Ok);
    // Switching back to All reads 10 again, showing each selector entry keeps its own value.
    EXPECT_EQ(device->state(at("Gain")).intValue, 10);
}

TEST_F(ModelCamera, IncrementsAreChecked) {
    // With increment 5 and maximum 100, 7 is off the increment grid and 105 is above the maximum.
    // Neither write reaches the camera, so the register stays 0.
    EXPECT_EQ(device->writeInt(at("Gain"), 7), Status::IncrementMismatch);
    EXPECT_EQ(device->writeInt(at("Gain"), 105), Status::TooLarge);
    EXPECT_EQ(cameraRegister(0x2010), 0u);
    // 1.3 is not a multiple of 0.25 and is refused. 1.25 is accepted, and the register then holds
    // 125.
    EXPECT_EQ(device->writeFloat(at("Ratio"), 1.3), Status::IncrementMismatch);
    EXPECT_EQ(cameraRegister(0x2050), 0u);
    EXPECT_EQ(device->writeFloat(at("Ratio"), 1.25), Status::Ok);
    EXPECT_EQ(cameraRegister(0x2050), 125u);
    EXPECT_EQ(componentErrorCode(Status::IncrementMismatch), -2038);
}

TEST_F(ModelCamera, AvailabilityOfFeaturesAndEntries) {
    // "Level" is available only while "Mode" is not "Off".
    EXPECT_FALSE(device->state(at("Level")).available);
    EXPECT_FALSE(device->writable(at("Level")));
    EXPECT_EQ(device->writeInt(at("Level"), 5), Status::NotWritable);
    EXPECT_TRUE(device->tree()[at("Mode")].invalidates.size() >= 1);
    EXPECT_TRUE(contains(device->tree()[at("Mode")].invalidates, "Level"));

    // Snapshot of Level's attribute counter. The Mode write must refresh Level at once and raise
    // the counter by exactly one.
    const std::uint32_t attributes = device->state(at("Level")).attributeChanges;
    ASSERT_EQ(device->writeString(at("Mode"), "Fast"), Status::Ok);
    EXPECT_TRUE(device->state(at("Level")).available) << "refreshed with the write, not with the next poll";
    EXPECT_EQ(device->state(at("Level")).attributeChanges, attributes + 1);
    EXPECT_EQ(device->writeInt(at("Level"), 5), Status::Ok);

    // Entry "Blue" is left out while the camera says it is unavailable.
    const FeatureIndex selector = at("GainSelector");
    // Only entries 0 and 1 are offered. Blue, value 2, is refused whether written by name or by
    // value.
    EXPECT_EQ(device->state(selector).availableEntries, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(device->writeString(selector, "Blue"), Status::InvalidValue);
    EXPECT_EQ(device->writeInt(selector, 2), Status::InvalidValue);

    // The camera makes it available by itself: the poll finds it, as an attribute change.
    const std::uint32_t selectorAttributes = device->state(selector).attributeChanges;
    const std::uint32_t selectorValue = device->state(selector).valueChanges;
    // Register 0x2020 switches Blue on. waitFor gives the 20 ms poll up to 5 s to notice, and the
    // change counts as an attribute change only, leaving the value counter alone.
    setCameraRegister(0x2020, 1);
    ASSERT_TRUE(waitFor([&] { return device->state(selector).availableEntries.size() == 3; }));
    EXPECT_EQ(device->state(selector).attributeChanges, selectorAttributes + 1);
    EXPECT_EQ(device->state(selector).valueChanges, selectorValue) << "the value did not change";
    EXPECT_EQ(device->writeString(selector, "Blue"), Status::Ok);
}

TEST_F(ModelCamera, InvalidatorRefreshesAfterACommand) {
    EXPECT_TRUE(contains(device->tree()[at("Fire")].invalidates, "Counter"));
    // Executing Fire bumps the camera's counter register. Because Fire invalidates Counter, the
    // device re-reads Counter without waiting for a poll.
    ASSERT_EQ(device->execute(at("Fire")), Status::Ok);
    EXPECT_EQ(cameraRegister(0x2060), 1u);
    EXPECT_EQ(device->state(at("Counter")).intValue, 1);
}

TEST_F(ModelCamera, RegistersAreBinary) {
    const FeatureIndex blob = at("Blob");
    EXPECT_EQ(device->state(blob).maxLength, 8);
    // The bytes include NULs and high values, so the round trip through readString must keep all 8
    // bytes, not stop at the first NUL.
    const char bytes[8] = {'\x01', '\0', '\xff', 'A', 'B', '\0', 'C', '\x7f'};
    ASSERT_EQ(device->writeRegister(blob, bytes, sizeof bytes), Status::Ok);
    std::string value;
    ASSERT_EQ(device->readString(blob, value), Status::Ok);
    EXPECT_EQ(value, std::string(bytes, sizeof bytes));
    // Register writes must match maxLength exactly, and a null buffer is refused before any size
    // is used.
    EXPECT_EQ(device->writeRegister(blob, bytes, 4), Status::SizeMismatch);
    EXPECT_EQ(device->writeRegister(blob, nullptr, 8), Status::InvalidArgument);
}

TEST_F(ModelCamera, StreamingLocksWhatTheTransportLockGuards) {
    const FeatureIndex locked = at("Locked");
    // Locked is writable while idle. Starting the stream locks it and makes writes fail with
    // NotWritable; stopping the stream lifts both.
    EXPECT_TRUE(device->writable(locked));
    Status status = Status::CameraError;
    auto stream = device->openStream(&status);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->start(), Status::Ok);
    EXPECT_TRUE(device->state(locked).locked);
    EXPECT_EQ(device->writeInt(locked, 2), Status::NotWritable);
    ASSERT_EQ(stream->stop(), Status::Ok);
    EXPECT_FALSE(device->state(locked).locked);
    EXPECT_EQ(device->writeInt(locked, 2), Status::Ok);
}

TEST_F(ModelCamera, PersistenceOrderRespectsDependencies) {
    const std::vector<std::string> order = names(device->tree().persistenceOrder());
    // Streamable read-write values only, each after what its value or limits depend on.
    EXPECT_EQ(order.size(), 5u);
    // Returns order.size() for a name that is absent, which is why each position is checked
    // against that size.
    auto position = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    for (const char* name : {"GainSelector", "Gain", "Mode", "Level", "Ratio"}) {
        EXPECT_LT(position(name), static_cast<long>(order.size())) << name;
    }
    EXPECT_LT(position("GainSelector"), position("Gain"));
    EXPECT_LT(position("Mode"), position("Level"));
}

// The open fake camera: its tree, typed reads and writes with limits, invalidation, change counters and the poll.
#include "fake_camera.h"

#include "tzdm_genicam/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

using namespace tzdm::genicam;
using namespace tzdm::genicam::testing;

namespace {

class FakeCamera : public ::testing::Test {
protected:
    // Each test opens its own camera here; ASSERT_TRUE ends the test before any step can
    // dereference a null device.
    void SetUp() override {
        device = openFakeCamera();
        ASSERT_TRUE(device);
    }

    // Goes through featureIndex, which records a failure for an unknown name and falls back to
    // Root.
    FeatureIndex at(const char* name) const { return featureIndex(*device, name); }

    std::int64_t readInt(const char* name) const {
        // Starts at -1 so a failed read also shows up as -1 in the caller's check; the feature
        // name is added to the failure message.
        std::int64_t value = -1;
        EXPECT_EQ(device->readInt(at(name), value), Status::Ok) << name;
        return value;
    }

    // Value straight from the simulated camera's memory (bypassing the driver).
    std::uint32_t cameraRegister(std::uint32_t address) const {
        std::uint32_t value = 0;
        // This does not consult the driver's snapshot, which is what lets the tests check that a
        // refused write left the register untouched.
        arv_fake_camera_read_register(simulatedCamera(*device), address, &value);
        return value;
    }

    std::vector<std::string> path(FeatureIndex index) const {
        std::vector<std::string> names;
        // Follows parent links from the feature up to Root, whose parent of -1 ends the loop.
        // Inserting at the front puts Root first, so Width gives Root, ImageFormatControl, Width.
        for (std::int32_t i = static_cast<std::int32_t>(index); i >= 0; i = device->tree()[i].parent) {
            names.insert(names.begin(), device->tree()[i].name);
        }
        return names;
    }

    std::unique_ptr<GenICamDevice> device;
};

} // namespace

TEST_F(FakeCamera, TreeIsRootedAndEveryFeatureIsReachable) {
    const FeatureTree& tree = device->tree();
    // More than 20 features guards against a tree that came out nearly empty and would still pass
    // the walk below.
    ASSERT_GT(tree.size(), 20u);
    EXPECT_EQ(tree[FeatureTree::kRoot].name, "Root");
    EXPECT_EQ(tree[FeatureTree::kRoot].parent, -1);

    // Walk from Root: every feature is met exactly once, and each child names its list as parent.
    std::vector<int> seen(tree.size(), 0);
    // A depth-first walk with an explicit stack. A feature listed under two categories, or caught
    // in a cycle, is counted more than once; one hanging outside Root stays at zero.
    std::vector<FeatureIndex> stack{FeatureTree::kRoot};
    while (!stack.empty()) {
        const FeatureIndex index = stack.back();
        stack.pop_back();
        ++seen[index];
        for (FeatureIndex child : tree[index].children) {
            // Each child's parent link must point back at the category that lists it.
            EXPECT_EQ(tree[child].parent, static_cast<std::int32_t>(index)) << tree[child].name;
            stack.push_back(child);
        }
    }
    std::set<std::string> names;
    // For every feature: it is reached exactly once, its name is unique, and find maps the name
    // back to the same index. It is a Category exactly when it has children, so an empty category
    // and a non-category parent both fail.
    for (FeatureIndex i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(seen[i], 1) << tree[i].name;
        EXPECT_TRUE(names.insert(tree[i].name).second) << "duplicate " << tree[i].name;
        EXPECT_EQ(tree.find(tree[i].name), i);
        const bool list = tree[i].kind == FeatureKind::Category;
        EXPECT_EQ(list, !tree[i].children.empty()) << tree[i].name;
    }

    // Categorized features sit directly under their category, which sits directly under Root.
    EXPECT_EQ(path(at("Width")), (std::vector<std::string>{"Root", "ImageFormatControl", "Width"}));
    EXPECT_EQ(path(at("TriggerSoftware")), (std::vector<std::string>{"Root", "AcquisitionControl", "TriggerSoftware"}));
}

TEST_F(FakeCamera, NodesOutsideRootHaveAListOfTheirOwn) {
    const FeatureTree& tree = device->tree();
    // The uncategorized list is optional in the tree API; on the fake camera it must exist.
    ASSERT_TRUE(tree.uncategorized());
    const FeatureIndex extra = *tree.uncategorized();
    EXPECT_EQ(tree[extra].name, FeatureTree::kUncategorizedName);
    // It is flagged synthetic and hangs directly under Root, so the reachability walk also covers
    // everything placed in it.
    EXPECT_TRUE(tree[extra].synthetic);
    EXPECT_EQ(tree[extra].parent, static_cast<std::int32_t>(FeatureTree::kRoot));

    // The fake camera's AnalogControl is listed by no category of Root; GainRaw and AcquisitionFrameRate are used by
    // programs by name and must be found.
    const std::string uncategorized = FeatureTree::kUncategorizedName;
    // A whole category left out of Root moves under the list together with its children, putting
    // GainRaw three levels below Root. A lone feature such as AcquisitionFrameRate sits one level
    // below the list.
    EXPECT_EQ(path(at("GainRaw")), (std::vector<std::string>{"Root", uncategorized, "AnalogControl", "GainRaw"}));
    EXPECT_EQ(path(at("AcquisitionFrameRate")),
              (std::vector<std::string>{"Root", uncategorized, "AcquisitionFrameRate"}));
    // find returns an optional index, so these only check that the name exists.
    EXPECT_TRUE(tree.find("TestBoolean"));
    EXPECT_TRUE(tree.find("TestStringReg"));
    EXPECT_TRUE(tree.find("StructEntry_0_15"));

    // Implementation nodes stay out: registers behind features, the converter, the selector's integer, the port.
    for (const char* internal : {"WidthRegister", "PixelFormatRegister", "AcquisitionFrameRateConverter",
                                 "AcquisitionFramePeriod", "TriggerSelectorInteger", "Device"}) {
        // Each of these names must be absent from the tree altogether, not merely listed somewhere
        // else.
        EXPECT_FALSE(tree.find(internal)) << internal;
    }
}

TEST_F(FakeCamera, FeatureKindsAndAttributes) {
    const FeatureTree& tree = device->tree();
    // Each row pins the kind and the access mode the tree reports for one feature. The rows
    // include the computed PayloadSize and a category, which carries AccessMode::None.
    const struct {
        const char* name;
        FeatureKind kind;
        AccessMode access;
    } cases[] = {
        {"Width", FeatureKind::Integer, AccessMode::ReadWrite},
        {"SensorWidth", FeatureKind::Integer, AccessMode::ReadOnly},
        {"PayloadSize", FeatureKind::Integer, AccessMode::ReadOnly}, // IntSwissKnife
        {"StructEntry_0_15", FeatureKind::Integer, AccessMode::ReadWrite},
        {"PixelFormat", FeatureKind::Enumeration, AccessMode::ReadWrite},
        {"ExposureTimeAbs", FeatureKind::Float, AccessMode::ReadWrite},
        {"AcquisitionFrameRate", FeatureKind::Float, AccessMode::ReadWrite},
        {"TestBoolean", FeatureKind::Boolean, AccessMode::ReadWrite},
        {"DeviceVendorName", FeatureKind::String, AccessMode::ReadOnly},
        {"TestStringReg", FeatureKind::String, AccessMode::ReadWrite},
        {"AcquisitionStart", FeatureKind::Command, AccessMode::WriteOnly},
        {"TestRegister", FeatureKind::Integer, AccessMode::ReadWrite},
        {"DeviceControl", FeatureKind::Category, AccessMode::None},
    };
    for (const auto& c : cases) {
        const FeatureInfo& info = tree[at(c.name)];
        // featureKindName puts the actual kind into the failure message.
        EXPECT_EQ(info.kind, c.kind) << c.name << " is " << featureKindName(info.kind);
        EXPECT_EQ(info.access, c.access) << c.name;
    }

    const FeatureInfo& pixelFormat = tree[at("PixelFormat")];
    EXPECT_EQ(pixelFormat.displayName, "Pixel format");
    std::vector<std::string> entries;
    // Entries keep the order of the description rather than being sorted by name or value. Index 4
    // is Mono8 with value 0x01080001, the same number readInt returns for PixelFormat in the
    // snapshot test.
    for (const auto& entry : pixelFormat.entries) {
        entries.push_back(entry.name);
    }
    EXPECT_EQ(entries,
              (std::vector<std::string>{"BayerBG8", "BayerGB8", "BayerGR8", "BayerRG8", "Mono8", "RGB8", "Mono16"}))
        << "dictionary in the order of the description";
    EXPECT_EQ(pixelFormat.entries[4].value, 0x01080001);

    const FeatureInfo& boolean = tree[at("TestBoolean")];
    // A boolean gets two entries, Off=0 then On=1, so it can be handled like a two-entry
    // enumeration.
    ASSERT_EQ(boolean.entries.size(), 2u);
    EXPECT_EQ(boolean.entries[0].name, "Off");
    EXPECT_EQ(boolean.entries[0].value, 0);
    EXPECT_EQ(boolean.entries[1].name, "On");
    EXPECT_EQ(boolean.entries[1].value, 1);

    EXPECT_EQ(tree[at("Width")].displayName, "Width") << "the name when the camera gives no display name";
    EXPECT_EQ(tree[at("Width")].description, "Width of image, in pixels.");
    // Visibility is stored as a number: Width is at 0, and TLParamsLocked, which is Invisible, is
    // at 3.
    EXPECT_EQ(tree[at("Width")].visibility, 0);
    EXPECT_EQ(tree[at("TLParamsLocked")].visibility, 3) << "Invisible is the highest level";
    // The tooltip keeps its leading space: the text is stored untrimmed.
    EXPECT_EQ(tree[at("TLParamsLocked")].tooltip, " Indicates whether a live grab is under way");
    // hasIncrement is false for a float with no step, which matches floatInc being empty in the
    // snapshot test.
    EXPECT_FALSE(tree[at("ExposureTimeAbs")].hasIncrement);
}

TEST_F(FakeCamera, SnapshotHoldsValuesAndLimits) {
    // Fake camera defaults: 512 wide on a 2048 sensor. PayloadSize of 512*512 = 262144 under Mono8
    // implies a height of 512, which later payload checks rely on.
    EXPECT_EQ(readInt("Width"), 512);
    EXPECT_EQ(readInt("SensorWidth"), 2048);
    EXPECT_EQ(readInt("PayloadSize"), 512 * 512);
    EXPECT_EQ(readInt("PixelFormat"), 0x01080001);

    std::string text;
    // On an enumeration, readString gives the entry name (Mono8) for the integer value above; on a
    // boolean it gives Off.
    EXPECT_EQ(device->readString(at("PixelFormat"), text), Status::Ok);
    EXPECT_EQ(text, "Mono8");
    EXPECT_EQ(device->readString(at("DeviceVendorName"), text), Status::Ok);
    EXPECT_EQ(text, "Aravis");
    EXPECT_EQ(device->readString(at("TestBoolean"), text), Status::Ok);
    EXPECT_EQ(text, "Off");
    double exposure = 0;
    EXPECT_EQ(device->readFloat(at("ExposureTimeAbs"), exposure), Status::Ok);
    EXPECT_DOUBLE_EQ(exposure, 10000.0);

    // Limits come from the same snapshot as the value: Width ranges from 1 to 2048 in steps of 1.
    const FeatureState width = device->state(at("Width"));
    EXPECT_TRUE(width.valueValid);
    EXPECT_EQ(width.intMin, 1);
    EXPECT_EQ(width.intMax, 2048);
    EXPECT_EQ(width.intInc, 1);
    const FeatureState payload = device->state(at("PayloadSize"));
    EXPECT_FALSE(payload.intMin) << "Aravis reports no limits for a swiss knife";
    const FeatureState exposureState = device->state(at("ExposureTimeAbs"));
    EXPECT_EQ(exposureState.floatMin, 10.0);
    EXPECT_EQ(exposureState.floatMax, 10000000.0);
    EXPECT_FALSE(exposureState.floatInc) << "no step when the camera defines none";
    const FeatureState pixelFormat = device->state(at("PixelFormat"));
    // All seven PixelFormat entries are listed as available, so none is hidden on this camera.
    EXPECT_EQ(pixelFormat.availableEntries.size(), 7u);
    // A maxLength of 32 is the limit that the 40-character write in the limits test runs into.
    EXPECT_EQ(device->state(at("TestStringReg")).maxLength, 32);

    // Wrong kinds are refused, not converted.
    std::int64_t number = 0;
    // A float is not rounded to an integer, an enumeration is not read as a float, an integer is
    // not formatted as text, and a command has no value to read.
    EXPECT_EQ(device->readInt(at("ExposureTimeAbs"), number), Status::WrongType);
    EXPECT_EQ(device->readFloat(at("PixelFormat"), exposure), Status::WrongType);
    EXPECT_EQ(device->readString(at("Width"), text), Status::WrongType);
    EXPECT_EQ(device->readInt(at("AcquisitionStart"), number), Status::WrongType);
    // 99999 lies far past the tree's size, so the index check answers NotFound before any kind
    // check.
    EXPECT_EQ(device->readInt(99999, number), Status::NotFound);
}

TEST_F(FakeCamera, WritesReachTheCameraAndRefreshWhatTheyInvalidate) {
    const FeatureIndex width = at("Width");
    const FeatureIndex payload = at("PayloadSize");
    // Width's invalidates list names PayloadSize; that link is what makes a Width write refresh
    // PayloadSize.
    EXPECT_NE(std::find(device->tree()[width].invalidates.begin(), device->tree()[width].invalidates.end(), payload),
              device->tree()[width].invalidates.end());

    // Counters are indexed by FeatureIndex, and each moves once per observed change of its
    // feature's value.
    const std::vector<std::uint32_t> before = device->valueCounters();
    ASSERT_EQ(device->writeInt(width, 640), Status::Ok);
    // Register 0x100 is the one this test treats as Width's, so the write reached the simulated
    // camera.
    EXPECT_EQ(cameraRegister(0x100), 640u);
    // Right after the write, without waiting for the poll.
    EXPECT_EQ(readInt("Width"), 640);
    // 640*512 = 327680: PayloadSize was re-read because Width invalidates it, even though nothing
    // wrote it.
    EXPECT_EQ(readInt("PayloadSize"), 640 * 512);
    const std::vector<std::uint32_t> after = device->valueCounters();
    // Both the written feature and the invalidated one move their counters by exactly one.
    EXPECT_EQ(after[width], before[width] + 1);
    EXPECT_EQ(after[payload], before[payload] + 1);

    // Writing the same value again changes nothing.
    ASSERT_EQ(device->writeInt(width, 640), Status::Ok);
    // An unchanged value leaves the counter where it was, although the write itself returns Ok.
    EXPECT_EQ(device->valueCounters()[width], after[width]);

    ASSERT_EQ(device->writeString(at("PixelFormat"), "Mono16"), Status::Ok);
    // Mono16 doubles the bytes per pixel, so the payload becomes 640*512*2 = 655360. Register
    // 0x128 then holds 0x01100007, the value written for Mono16.
    EXPECT_EQ(readInt("PayloadSize"), 640 * 512 * 2);
    EXPECT_EQ(cameraRegister(0x128), 0x01100007u);

    // Boolean and the integer that shares its register: each write refreshes the other.
    ASSERT_EQ(device->writeString(at("TestBoolean"), "On"), Status::Ok);
    // Turning TestBoolean On leaves 321 in the shared register, as seen through TestRegister.
    // Writing 123 there makes the boolean read back 0, so a write to either feature refreshes the
    // other.
    EXPECT_EQ(readInt("TestRegister"), 321);
    ASSERT_EQ(device->writeInt(at("TestRegister"), 123), Status::Ok);
    EXPECT_EQ(readInt("TestBoolean"), 0);

    ASSERT_EQ(device->writeFloat(at("ExposureTimeAbs"), 2500.0), Status::Ok);
    // The float 2500.0 lands as the integer 2500 in register 0x120.
    EXPECT_EQ(cameraRegister(0x120), 2500u);
    ASSERT_EQ(device->writeString(at("TestStringReg"), "hello"), Status::Ok);
    std::string text;
    // The string written to the register reads back unchanged from the refreshed snapshot.
    EXPECT_EQ(device->readString(at("TestStringReg"), text), Status::Ok);
    EXPECT_EQ(text, "hello");
    ASSERT_EQ(device->writeString(at("GainRaw"), "7"), Status::Ok) << "decimal text into an integer";
    // The text "7" is parsed to 7 and written to GainRaw's register, 0x110.
    EXPECT_EQ(cameraRegister(0x110), 7u);
}

TEST_F(FakeCamera, WritesBeyondLimitsNeverReachTheCamera) {
    // Each row holds a write that must be refused with the given status, plus the register that
    // must keep its value.
    const struct {
        const char* name;
        std::function<Status(GenICamDevice&, FeatureIndex)> write;
        Status expected;
        std::uint32_t address; // register that must keep its value
    } cases[] = {
        {"Width", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 0); }, Status::TooSmall, 0x100},
        {"Width", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 4096); }, Status::TooLarge, 0x100},
        {"GainRaw", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 11); }, Status::TooLarge, 0x110},
        {"GainRaw", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, -1); }, Status::TooSmall, 0x110},
        {"ExposureTimeAbs", [](GenICamDevice& d, FeatureIndex f) { return d.writeFloat(f, 5.0); }, Status::TooSmall,
         0x120},
        {"ExposureTimeAbs", [](GenICamDevice& d, FeatureIndex f) { return d.writeFloat(f, 2e7); }, Status::TooLarge,
         0x120},
        {"ExposureTimeAbs", [](GenICamDevice& d, FeatureIndex f) { return d.writeFloat(f, 0.0 / 0.0); },
         Status::InvalidValue, 0x120},
        {"PixelFormat", [](GenICamDevice& d, FeatureIndex f) { return d.writeString(f, "Mono12"); },
         Status::InvalidValue, 0x128},
        {"PixelFormat", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 12345); }, Status::InvalidValue,
         0x128},
        {"TestBoolean", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 2); }, Status::InvalidValue, 0x1f0},
        {"TestBoolean", [](GenICamDevice& d, FeatureIndex f) { return d.writeString(f, "Yes"); }, Status::InvalidValue,
         0x1f0},
        {"SensorWidth", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 100); }, Status::NotWritable,
         0x11c},
        {"Width", [](GenICamDevice& d, FeatureIndex f) { return d.writeFloat(f, 100.0); }, Status::WrongType, 0x100},
        {"Width", [](GenICamDevice& d, FeatureIndex f) { return d.writeString(f, "12abc"); }, Status::InvalidValue,
         0x100},
        {"TestStringReg", [](GenICamDevice& d, FeatureIndex f) { return d.writeString(f, std::string(40, 'x')); },
         Status::InvalidValue, 0x200},
        {"AcquisitionStart", [](GenICamDevice& d, FeatureIndex f) { return d.writeInt(f, 1); }, Status::WrongType,
         0x124},
    };
    // Worked limits: Width 0 and 4096 fall outside 1..2048, GainRaw -1 and 11 fall outside its
    // range, and ExposureTimeAbs 5 and 2e7 fall outside 10..1e7. NaN (0.0/0.0) is neither too
    // small nor too large and gives InvalidValue.
    for (const auto& c : cases) {
        const FeatureIndex feature = at(c.name);
        // The register and the feature's counter are sampled before each write and compared after
        // it. A refused write that still touched the camera or moved the counter therefore fails.
        const std::uint32_t before = cameraRegister(c.address);
        const std::uint32_t counter = device->state(feature).valueChanges;
        // The following all give InvalidValue: Mono12 and 12345 are not PixelFormat entries, 2 and
        // Yes are not TestBoolean values, "12abc" has trailing text, and 40 characters exceed
        // TestStringReg's maxLength of 32.
        EXPECT_EQ(c.write(*device, feature), c.expected) << c.name << " expected " << statusName(c.expected);
        EXPECT_EQ(cameraRegister(c.address), before) << c.name;
        EXPECT_EQ(device->state(feature).valueChanges, counter) << c.name;
    }
    // These pin the component error number each Status maps to.
    EXPECT_EQ(componentErrorCode(Status::TooLarge), -2017);
    EXPECT_EQ(componentErrorCode(Status::TooSmall), -2018);
    EXPECT_EQ(componentErrorCode(Status::NotWritable), -2004);
    EXPECT_EQ(componentErrorCode(Status::InvalidValue), -2012);
}

TEST_F(FakeCamera, CommandsExecute) {
    // AcquisitionStart writes 1 into the acquisition register of the simulated camera.
    ASSERT_EQ(device->execute(at("AcquisitionStart")), Status::Ok);
    // The acquisition status read straight from the simulated camera is 1 after start and 0 after
    // stop.
    EXPECT_EQ(arv_fake_camera_get_acquisition_status(simulatedCamera(*device)), 1u);
    ASSERT_EQ(device->execute(at("AcquisitionStop")), Status::Ok);
    EXPECT_EQ(arv_fake_camera_get_acquisition_status(simulatedCamera(*device)), 0u);
    // A software trigger reaches the simulated camera once per execution.
    ArvFakeCamera* camera = simulatedCamera(*device);
    ASSERT_EQ(device->writeString(at("TriggerMode"), "On"), Status::Ok);
    ASSERT_EQ(device->writeString(at("TriggerSource"), "Software"), Status::Ok);
    // Only after both writes does the simulated camera report software-trigger mode.
    EXPECT_TRUE(arv_fake_camera_is_in_software_trigger_mode(camera));
    // check_and_acknowledge clears a pending trigger as it reports it. It is false before
    // execution, true once after one execution, then false again.
    EXPECT_FALSE(arv_fake_camera_check_and_acknowledge_software_trigger(camera));
    ASSERT_EQ(device->execute(at("TriggerSoftware")), Status::Ok);
    EXPECT_TRUE(arv_fake_camera_check_and_acknowledge_software_trigger(camera));
    EXPECT_FALSE(arv_fake_camera_check_and_acknowledge_software_trigger(camera));

    // Executing a non-command gives WrongType; an index outside the tree gives NotFound.
    EXPECT_EQ(device->execute(at("Width")), Status::WrongType);
    EXPECT_EQ(device->execute(99999), Status::NotFound);
}

TEST_F(FakeCamera, ListenerReportsWritesAndCountersRestWithoutChange) {
    // A mutex guards the map between the listener's calls and the checks in the test body.
    std::mutex mutex;
    std::map<FeatureIndex, int> reported;
    device->setChangeListener([&](const std::vector<FeatureChange>& changes) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const FeatureChange& change : changes) {
            ++reported[change.feature];
        }
    });
    // The checks run right after the write with no wait, so the write itself reports its changes.
    // Height, and PayloadSize which Height invalidates, are reported once each; Width, untouched,
    // is not reported.
    ASSERT_EQ(device->writeInt(at("Height"), 100), Status::Ok);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(reported[at("Height")], 1);
        EXPECT_EQ(reported[at("PayloadSize")], 1);
        EXPECT_EQ(reported.count(at("Width")), 0u);
        // Clearing the map means only reports from the poll cycles below can show up.
        reported.clear();
    }

    // Several poll cycles over an unchanged camera: no counter moves, nothing is reported.
    const std::vector<std::uint32_t> counters = device->valueCounters();
    const std::uint64_t cycles = device->pollCycles();
    // pollCycles counts finished poll passes, so waiting for five more means several full reads of
    // an unchanged camera have run.
    ASSERT_TRUE(waitFor([&] { return device->pollCycles() >= cycles + 5; }));
    EXPECT_EQ(device->valueCounters(), counters);
    // The lock is held to the end of the test, so no listener call can alter the map during the
    // final check.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(reported.empty());
}

TEST_F(FakeCamera, PollSeesWhatTheCameraChangesByItself) {
    const FeatureIndex gain = at("GainRaw");
    const std::uint32_t counter = device->state(gain).valueChanges;
    // The counter is atomic because the listener increments it while the test waits on it; only
    // GainRaw changes that carry a value count.
    std::atomic<int> calls{0};
    device->setChangeListener([&](const std::vector<FeatureChange>& changes) {
        for (const FeatureChange& change : changes) {
            if (change.feature == gain && change.value) {
                ++calls;
            }
        }
    });
    // The simulated camera changes its gain register without any write of ours.
    ASSERT_TRUE(arv_fake_camera_write_register(simulatedCamera(*device), 0x110, 6));
    // waitFor polls state() until the snapshot shows 6. By then the counter has moved once, and
    // the listener must see exactly one GainRaw change.
    ASSERT_TRUE(waitFor([&] { return device->state(gain).intValue == 6; }));
    EXPECT_EQ(device->state(gain).valueChanges, counter + 1);
    EXPECT_TRUE(waitFor([&] { return calls.load() == 1; }));
}

TEST_F(FakeCamera, LostCameraAnswersFromTheSnapshot) {
    std::atomic<int> lostCalls{0};
    device->setLostListener([&] { ++lostCalls; });
    // Setting 256 first makes the snapshot differ from the default 512, so the later read shows it
    // serves stored values.
    ASSERT_EQ(device->writeInt(at("Width"), 256), Status::Ok);

    // What Aravis' heartbeat does when the camera stops answering.
    g_signal_emit_by_name(device->nativeHandle(), "control-lost");
    // The listener may run after the emit returns, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return lostCalls.load() == 1; }));
    EXPECT_TRUE(device->lost());

    // All three calls must return within 500 ms, which shows none of them waited on the camera.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->writeInt(at("Width"), 300), Status::DeviceLost);
    EXPECT_EQ(device->execute(at("AcquisitionStart")), Status::DeviceLost);
    EXPECT_EQ(device->refreshAll(), Status::DeviceLost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "no camera access";
    EXPECT_EQ(readInt("Width"), 256) << "reads keep serving the last values";
    // Once the camera is lost, no feature counts as writable.
    EXPECT_FALSE(device->writable(at("Width")));
    // A second control-lost, given 100 ms to reach the listener, must not call it again.
    g_signal_emit_by_name(device->nativeHandle(), "control-lost");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lostCalls.load(), 1) << "reported once";
}

TEST_F(FakeCamera, CloseAndReopen) {
    const DeviceInfo info = device->info();
    Status status = Status::Ok;
    // A second open of a camera already open here returns a null device and sets the status to
    // Busy.
    EXPECT_FALSE(GenICamDevice::open(info, OpenOptions{}, &status)) << "one open per camera";
    EXPECT_EQ(status, Status::Busy);

    ASSERT_EQ(device->writeInt(at("Width"), 320), Status::Ok);
    // reset() destroys the device and closes the camera before the reopen; the 320 written earlier
    // does not survive.
    device.reset();
    device = openFakeCamera();
    ASSERT_TRUE(device);
    EXPECT_GT(device->tree().size(), 20u);
    // Aravis' fake device starts from its defaults on every open.
    EXPECT_EQ(readInt("Width"), 512);
}

TEST_F(FakeCamera, DeviceModuleDescribesTheTransport) {
    // This call passes the open device as well as its info; the GEV case below passes the info
    // alone.
    const std::vector<ModuleFeature> module = deviceModuleFeatures(device->info(), device.get());
    std::map<std::string, ModuleFeature> byName;
    for (const ModuleFeature& feature : module) {
        byName[feature.name] = feature;
    }
    ASSERT_TRUE(byName.count("DeviceType"));
    EXPECT_EQ(byName["DeviceType"].kind, FeatureKind::Enumeration);
    EXPECT_EQ(byName["DeviceType"].stringValue, "Custom");
    EXPECT_EQ(byName["DeviceVendorName"].stringValue, "Aravis");
    EXPECT_EQ(byName["DeviceModelName"].stringValue, "Fake");
    EXPECT_FALSE(byName.count("GevDeviceIPAddress")) << "no IP for a camera that is not on GigE Vision";

    DeviceInfo gige = device->info();
    // A copy of the info marked as GigE Vision, used to check the address features without a
    // network.
    gige.type = DeviceType::GEV;
    gige.ipAddress = "192.168.3.4";
    gige.macAddress = "00:11:22:33:44:55";
    gige.linkSpeed = 125000000;
    byName.clear();
    for (const ModuleFeature& feature : deviceModuleFeatures(gige)) {
        byName[feature.name] = feature;
    }
    EXPECT_EQ(byName["DeviceType"].stringValue, "GEV");
    EXPECT_EQ(byName["GevDeviceIPAddress"].intValue, 0xC0A80304);
    EXPECT_EQ(byName["GevDeviceIPAddress"].representation, 6);
    EXPECT_EQ(byName["GevDeviceMACAddress"].intValue, 0x001122334455);
    EXPECT_EQ(byName["GevDeviceMACAddress"].representation, 7);
    // The link speed passes through unchanged.
    EXPECT_EQ(byName["DeviceLinkSpeed"].intValue, 125000000);
}

TEST_F(FakeCamera, ConcurrentReadersAndWriters) {
    // Readers on several threads while writes and the poll run: no torn values, no deadlock (run under TSan too).
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // Three reader threads loop until stop is set, reading two related features and the counters.
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::int64_t width = 0;
                std::int64_t payload = 0;
                device->readInt(featureIndex(*device, "Width"), width);
                device->readInt(featureIndex(*device, "PayloadSize"), payload);
                // A read that caught a cleared or half-written value would fail these bounds.
                EXPECT_GE(width, 1);
                EXPECT_GT(payload, 0);
                (void)device->valueCounters();
            }
        });
    }
    // Fifty rounds of writes run on the test thread, with Width going from 100 to 149 and GainRaw
    // cycling 0..9, while the readers and the poll run.
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(device->writeInt(at("Width"), 100 + k), Status::Ok);
        EXPECT_EQ(device->writeInt(at("GainRaw"), k % 10), Status::Ok);
    }
    // Readers stop only after all writes and are joined before the final checks.
    stop.store(true);
    for (auto& reader : readers) {
        reader.join();
    }
    // The last write leaves Width at 149 and PayloadSize at 149*512 = 76288.
    EXPECT_EQ(readInt("Width"), 149);
    EXPECT_EQ(readInt("PayloadSize"), 149 * 512);
}

// Discovery, the device registry and the text parsers, against Aravis' in-process fake camera (no network).
#include "tzdm_genicam/discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tzdm::genicam;

namespace {

// Searches only Aravis' fake interface, with USB3 turned off.
DiscoveryConfig fakeOnly() {
    DiscoveryConfig config;
    config.usb3 = false;
    config.fake = true;
    return config;
}

// Builds a USB3 Vision DeviceInfo whose raw and cleaned serials both hold the given text, for
// registry tests that need no search.
DeviceInfo camera(const std::string& vendor, const std::string& model, const std::string& serial,
                  const std::string& id) {
    DeviceInfo info;
    info.protocol = "USB3Vision";
    info.type = DeviceType::U3V;
    info.vendor = vendor;
    info.product = model;
    info.rawSerial = serial;
    info.serial = serial;
    info.transportId = id;
    return info;
}

// Restores one environment variable when the test ends.
class EnvGuard {
public:
    // The value is copied because the pointer from getenv can be invalidated by the test's later
    // setenv calls. name_ keeps only the pointer, so the name must outlive the guard, as the
    // literals used here do.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            saved_ = value;
            had_ = true;
        }
    }
    // Puts back the saved value, or unsets the variable if it was not set when the guard was made.
    ~EnvGuard() {
        if (had_) {
            setenv(name_, saved_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

} // namespace

TEST(Parsers, FirmwareVersions) {
    // Packing: major sits above bit 24, minor takes the next 8 bits and build the low 16, so
    // 1.6.7200 becomes 0x01, 0x06, 0x1C20. Leading text and a fourth part are dropped, missing
    // parts count as 0, and 1.300.70000 clamps minor to 0xFF and build to 0xFFFF. Text with no
    // number gives no value.
    const struct {
        const char* text;
        std::optional<std::int64_t> packed;
    } cases[] = {
        {"1.6.7200", 0x1061C20},      {"1.06.7199-beta", 0x1061C1F}, {"V2.3", 0x2030000}, {"3", 0x3000000},
        {"build 1.2.3.4", 0x1020003}, {"1.300.70000", 0x1FFFFFF}, // minor and build clamped to their fields
        {"", std::nullopt},           {"none", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseFirmwareVersion(c.text), c.packed) << c.text;
    }
}

TEST(Parsers, AddressesAreStrict) {
    EXPECT_EQ(parseIPv4("192.168.0.2"), 0xC0A80002u);
    EXPECT_EQ(parseIPv4("127.0.0.1"), 0x7F000001u);
    // The following are rejected: a wrong part count, a part over 255 or over three digits, empty
    // parts, non-digits and any surrounding space.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.x", "1..2.3", " 1.2.3.4", "1.2.3.4 ",
                            "camera.local", "1234.1.1.1"}) {
        EXPECT_FALSE(parseIPv4(bad)) << bad;
    }
    // Hex digits of either case are accepted, separated by colons or dashes, in exactly six
    // two-digit groups.
    EXPECT_EQ(parseMac("00:11:22:aa:BB:cc"), 0x001122AABBCCull);
    EXPECT_EQ(parseMac("00-11-22-33-44-55"), 0x001122334455ull);
    for (const char* bad : {"", "00:11:22:33:44", "00:11:22:33:44:5g", "001122334455", "00:11:22:33:44:55:66"}) {
        EXPECT_FALSE(parseMac(bad)) << bad;
    }
}

TEST(DiscoveryConfig, ReadsTheEnvironment) {
    // The guards restore all three variables when the test ends, whatever the test set them to.
    EnvGuard gige("TZDM_GIGE_DISCOVERY");
    EnvGuard fake("TZDM_ARAVIS_FAKE");
    EnvGuard addresses("TZDM_GIGE_ADDRESSES");

    // With all three unset, the defaults are USB3 on, GigE and fake off, and no known addresses.
    unsetenv("TZDM_GIGE_DISCOVERY");
    unsetenv("TZDM_ARAVIS_FAKE");
    unsetenv("TZDM_GIGE_ADDRESSES");
    DiscoveryConfig config = DiscoveryConfig::fromEnvironment();
    EXPECT_TRUE(config.usb3);
    EXPECT_FALSE(config.gige) << "GigE discovery broadcasts: never on by default";
    EXPECT_FALSE(config.fake);
    EXPECT_TRUE(config.gigeAddresses.empty());

    setenv("TZDM_GIGE_DISCOVERY", "yes", 1); // only "1" switches it on
    setenv("TZDM_ARAVIS_FAKE", "1", 1);
    // The address list is split at commas, each item is trimmed, and empty items are dropped.
    setenv("TZDM_GIGE_ADDRESSES", " 10.0.0.7 ,,192.168.1.20,", 1);
    config = DiscoveryConfig::fromEnvironment();
    EXPECT_FALSE(config.gige);
    EXPECT_TRUE(config.fake);
    EXPECT_EQ(config.gigeAddresses, (std::vector<std::string>{"10.0.0.7", "192.168.1.20"}));

    setenv("TZDM_GIGE_DISCOVERY", "1", 1);
    EXPECT_TRUE(DiscoveryConfig::fromEnvironment().gige);
}

TEST(Discovery, FindsTheFakeCamera) {
    const std::vector<DeviceInfo> found = discoverDevices(fakeOnly());
    ASSERT_EQ(found.size(), 1u);
    const DeviceInfo& info = found[0];
    EXPECT_EQ(info.protocol, "Fake");
    EXPECT_EQ(info.type, DeviceType::Custom);
    EXPECT_STREQ(deviceTypeName(info.type), "Custom");
    EXPECT_EQ(info.vendor, "Aravis");
    EXPECT_EQ(info.product, "Fake");
    EXPECT_EQ(info.family, "Aravis");
    EXPECT_FALSE(info.transportId.empty());
    EXPECT_FALSE(info.serial.empty());
    EXPECT_EQ(info.serial.find_first_of(" \t"), std::string::npos);
    EXPECT_TRUE(info.ipAddress.empty());

    // Searching again finds the same camera with the same identity.
    const std::vector<DeviceInfo> again = discoverDevices(fakeOnly());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].identityKey(), info.identityKey());

    // With USB3 off and everything else at its defaults, nothing is found.
    DiscoveryConfig nothing;
    nothing.usb3 = false;
    EXPECT_TRUE(discoverDevices(nothing).empty());
}

TEST(Discovery, UnreachableKnownAddressIsSkipped) {
    DiscoveryConfig config;
    config.usb3 = false;
    // Neither text is a valid IPv4 address, so both are skipped without error and nothing is
    // found.
    config.gigeAddresses = {"not-an-address", "300.1.1.1"};
    EXPECT_TRUE(discoverDevices(config).empty());
}

TEST(Transport, ReportsVersionAndLibrary) {
    // rfind with position 0 is a prefix check: the version must start with "0.8.".
    EXPECT_EQ(transportVersion().rfind("0.8.", 0), 0u) << transportVersion();
    const std::string path = transportLibraryPath();
    EXPECT_NE(path.find("libaravis-0.8"), std::string::npos) << path;
}

TEST(DeviceRegistry, AppendsAndKeepsIndices) {
    DeviceRegistry registry;
    const DeviceInfo a = camera("Acme", "Eye", "A1", "Acme-Eye-A1");
    const DeviceInfo b = camera("Acme", "Eye", "B2", "Acme-Eye-B2");

    // update lists the indices of new entries in appended, and the indices of entries whose
    // presence flipped in stateChanged.
    auto result = registry.update({a, b});
    EXPECT_EQ(result.appended, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(result.stateChanged.empty());

    // b vanishes: it keeps its index and turns unreachable.
    result = registry.update({a});
    EXPECT_TRUE(result.appended.empty());
    EXPECT_EQ(result.stateChanged, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(registry.entry(0).present);
    EXPECT_FALSE(registry.entry(1).present);
    EXPECT_EQ(registry.size(), 2u);

    // Nothing changed: nothing reported.
    EXPECT_FALSE(registry.update({a}).any());

    // b comes back, at its old index, on another port.
    DeviceInfo moved = b;
    moved.transportId = "Acme-Eye-B2-port7";
    const DeviceInfo c = camera("Other", "Cam", "C3", "Other-Cam-C3");
    // Matching ignores transportId, so the moved camera returns to index 1 with its new id. C,
    // though listed first, is appended after it at 2.
    result = registry.update({c, moved, a});
    EXPECT_EQ(result.appended, (std::vector<std::size_t>{2}));
    EXPECT_EQ(result.stateChanged, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(registry.entry(1).present);
    EXPECT_EQ(registry.entry(1).info.transportId, "Acme-Eye-B2-port7");
    // findSerial returns an optional index, empty for an unknown serial.
    EXPECT_EQ(registry.findSerial("C3"), 2u);
    EXPECT_FALSE(registry.findSerial("nope"));
}

TEST(DeviceRegistry, SerialsAreUniqueAndBlankFree) {
    // The constructor's list holds serials that are already taken, so a camera reporting one of
    // them gets a suffix.
    DeviceRegistry registry({"VX100001"});
    DeviceInfo blank = camera("Acme", "Eye", "  SN 7\t", "Acme-Eye-7");
    blank.serial.clear();                                            // let the registry derive it
    DeviceInfo twin = camera("Other", "Cam", "SN_7", "Other-Cam-7"); // another vendor, same text
    DeviceInfo reserved = camera("Acme", "Eye", "VX100001", "Acme-Eye-VX");
    DeviceInfo empty = camera("Acme", "Eye", "", "Acme-Eye-noserial");
    empty.serial.clear();

    // Worked results: "  SN 7\t" is trimmed and its inner blank becomes _, giving SN_7. The other
    // vendor's SN_7 then collides and becomes SN_7_2. Reserved VX100001 becomes VX100001_2. A
    // camera with no serial at all falls back to its transportId.
    registry.update({blank, twin, reserved, empty});
    const auto entries = registry.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].info.serial, "SN_7");
    EXPECT_EQ(entries[1].info.serial, "SN_7_2");
    EXPECT_EQ(entries[2].info.serial, "VX100001_2") << "serials of the library's other devices are taken";
    EXPECT_EQ(entries[3].info.serial, "Acme-Eye-noserial");
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.info.serial.find_first_of(" \t"), std::string::npos);
    }
    // The twin found again keeps its suffixed serial.
    registry.update({twin});
    EXPECT_EQ(registry.entry(1).info.serial, "SN_7_2");
}

TEST(DeviceRegistry, RefineAndMarkUnreachable) {
    DeviceRegistry registry;
    registry.update({camera("Acme", "Eye", "A1", "Acme-Eye-A1")});

    DeviceInfo opened = registry.entry(0).info;
    opened.firmwareVersion = 0x1061C20;
    opened.firmwareVersionText = "1.6.7200";
    opened.family = "EyeSeries";
    opened.serial = "changed"; // never taken over
    // refine takes firmware and family from the open camera but keeps the serial the registry
    // assigned, and reports the index in infoChanged.
    auto result = registry.refine(0, opened);
    EXPECT_EQ(result.infoChanged, (std::vector<std::size_t>{0}));
    EXPECT_EQ(registry.entry(0).info.firmwareVersion, 0x1061C20);
    EXPECT_EQ(registry.entry(0).info.family, "EyeSeries");
    EXPECT_EQ(registry.entry(0).info.serial, "A1");
    EXPECT_FALSE(registry.refine(0, opened).any()) << "the same facts again are no change";
    // An index past the end changes nothing.
    EXPECT_FALSE(registry.refine(5, opened).any());

    // A later search without firmware keeps what the open camera told.
    registry.update({camera("Acme", "Eye", "A1", "Acme-Eye-A1")});
    EXPECT_EQ(registry.entry(0).info.firmwareVersion, 0x1061C20);

    // markUnreachable reports a state change only when the entry was present, so a second call
    // reports nothing.
    EXPECT_EQ(registry.markUnreachable(0).stateChanged, (std::vector<std::size_t>{0}));
    EXPECT_FALSE(registry.entry(0).present);
    EXPECT_FALSE(registry.markUnreachable(0).any());
}

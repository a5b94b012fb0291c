// Per-device storage, the device's user data and the camera features of the Kestrel family.
#include "CameraFeatures.h"

#include <pugixml.hpp>

#include <array>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace tzdm {

namespace {

Engine& E() {
    return Engine::get();
}

// The device offers four entries; their names and data bytes together share 4096 bytes, while the
// access rights take none of that memory.
constexpr int kUserDataEntries = 4;
constexpr int64_t kUserDataMemory = 4096;

// Turns a serial number into one safe path component: slashes, backslashes and control characters
// become '_', and an empty name or one that starts with '.' gets a leading '_'. For example,
// "../x" becomes ".._x" and then "_.._x".
std::string safeName(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    }
    if (out.empty() || out[0] == '.') {
        out.insert(out.begin(), '_');
    }
    return out;
}

// The user data of a device: a few named entries in a small memory of the device. Guarded by Engine::treeMutex.
struct UserDataStore {
    std::string path;
    Property* available = nullptr;
    Property* consumed = nullptr;
    std::vector<std::array<Property*, 3>> entries; // name, data, access rights

    // Sums the sizes of the name and data strings of every entry (index 2, the access rights, is
    // skipped). When `replaced` matches an entry's property, the proposed `with` string is counted
    // in its place, so a value can be checked before it is stored. `with` is read only on such a
    // match. Example: one entry holds name "a" and 10 data bytes; proposing 4090 bytes for another
    // entry's data gives 1 + 10 + 4090 = 4101, which is over 4096.
    int64_t used(const Property* replaced, const std::string* with) const {
        int64_t n = 0;
        for (auto& e : entries) {
            for (int k = 0; k < 2; ++k) {
                const Property* p = e[static_cast<size_t>(k)];
                n += static_cast<int64_t>(p == replaced ? with->size() : getS(*p).size());
            }
        }
        return n;
    }

    // Writes each entry as a name, its data as two lowercase hex digits per byte, and its access
    // as an integer. The file goes to a ".tmp" file first and is then renamed over the old one, so
    // a failed write leaves the previous file in place.
    void save() const {
        pugi::xml_document doc;
        auto top = doc.append_child("tzUserData");
        for (auto& e : entries) {
            auto n = top.append_child("Entry");
            n.append_attribute("name") = getS(*e[0]).c_str();
            std::string hex;
            static const char* d = "0123456789abcdef";
            for (unsigned char c : getS(*e[1])) {
                hex += d[c >> 4];
                hex += d[c & 0xF];
            }
            n.append_attribute("data") = hex.c_str();
            n.append_attribute("access") = static_cast<long long>(getI(*e[2]));
        }
        const auto slash = path.find_last_of('/');
        if (!makeStorageDirs(path.substr(0, slash))) {
            return; // the device keeps the values while the library runs
        }
        const std::string tmp = path + ".tmp";
        if (!doc.save_file(tmp.c_str(), "  ") || std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::remove(tmp.c_str());
        }
    }

    // A missing or unreadable file keeps the default values. Valid entries fill the slots in file
    // order; an invalid entry is skipped without using up a slot, and entries beyond the slot
    // count are ignored.
    void load() {
        pugi::xml_document doc;
        if (!doc.load_file(path.c_str())) {
            return;
        }
        size_t i = 0;
        for (auto n = doc.child("tzUserData").child("Entry"); n && i < entries.size(); n = n.next_sibling("Entry")) {
            std::string data;
            const char* h = n.attribute("data").as_string();
            bool ok = true;
            for (; h[0] != '\0' && ok; h += 2) {
                unsigned v = 0;
                ok = h[1] != '\0' && std::sscanf(h, "%2x", &v) == 1;
                data += static_cast<char>(v);
            }
            const std::string name = n.attribute("name").as_string();
            // A missing access attribute counts as read and write.
            const int64_t access = n.attribute("access").as_llong(udarRW);
            if (!ok || name.size() + data.size() > static_cast<size_t>(kUserDataMemory) || access < udarRead ||
                access > udarRW) {
                continue;
            }
            // The values are assigned to the fields directly, so no validator or onChange hook
            // runs and nothing is saved again. MemoryConsumed is set once after the loop.
            auto& e = entries[i++];
            e[0]->v.sv = {name};
            e[1]->v.sv = {data};
            e[2]->v.iv = {access};
        }
        setI(*consumed, used(nullptr, nullptr));
    }
};

} // namespace

std::string deviceStorageDir(const DeviceRecord& dev) {
    return Library::get().userDir() + "/devices/" + safeName(dev.model.serial);
}

// Creates each prefix that ends at a '/' (except a leading root slash), and then the whole path,
// accepting directories that already exist. Example: "/a/b" creates "/a" and then "/a/b". An empty
// path returns false.
bool makeStorageDirs(const std::string& path) {
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        cur += path[i];
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return !path.empty();
}

// Every validator and hook captures the same shared store, so the store lives as long as the
// properties keep those callbacks.
void buildUserData(DeviceRecord& dev) {
    auto st = std::make_shared<UserDataStore>();
    st->path = deviceStorageDir(dev) + "/userdata.xml";
    List* ud = E().addList(dev.deviceList, "UserData", "Data stored on the device by its user", visLevel1);
    addEnum(ud, "ReconnectBehaviour",
            {{"KeepCachedData", udrbKeepCachedData}, {"UpdateFromDeviceData", udrbUpdateFromDeviceData}},
            udrbKeepCachedData, "What happens to the data when the device reconnects", true, visLevel1);
    st->available = addInt(ud, "MemoryAvailable_bytes", kUserDataMemory, 1, 0, "Bytes the device has for user data",
                           false, visLevel1);
    st->consumed = addInt(ud, "MemoryConsumed_bytes", 0, 1, 0, "Bytes the entries use", false, visLevel1);
    List* entries = E().addList(ud, "Entries", "The user data entries", visLevel1);
    entries->contentDescriptor = std::to_string(kUserDataEntries) + " entries";
    for (int i = 0; i < kUserDataEntries; ++i) {
        List* e = E().addList(entries, "Entry-" + std::to_string(i), "One user data entry", visLevel1);
        Property* name = addString(e, "Name", "", "The entry's name", true, visLevel1);
        Property* data = addString(e, "Data", "", "The entry's bytes", true, visLevel1);
        data->flags |= cflBinaryData;
        data->binaryMaxSize = static_cast<unsigned>(kUserDataMemory);
        Property* access = addEnum(e, "Access", {{"Read", udarRead}, {"Write", udarWrite}, {"ReadWrite", udarRW}},
                                   udarRW, "Who may change the entry", true, visLevel1);
        st->entries.push_back({name, data, access});
        for (Property* p : {name, data}) {
            // The device's memory is shared by all entries.
            p->validate = [st](Property& self, const ValueSet& nv) -> int {
                const std::string& v = nv.sv.empty() ? std::string() : nv.sv[0];
                return st->used(&self, &v) > kUserDataMemory ? static_cast<int>(PH_VAL_TOO_LARGE) : 0;
            };
        }
        // An entry without write access keeps its name and bytes.
        access->onChange.push_back([name, data](Property& p) {
            for (Property* q : {name, data}) {
                E().setFlag(q, cflWriteable, (getI(p) & udarWrite) != 0);
            }
        });
    }
    // Loading comes before the save hooks are added, and it does not fire the access hook. That is
    // why the writeable flags are set by hand just below.
    st->load();
    for (auto& e : st->entries) {
        for (Property* q : {e[0], e[1]}) {
            E().setFlag(q, cflWriteable, (getI(*e[2]) & udarWrite) != 0);
        }
        for (Property* p : e) {
            // Any change to a name, data or access recomputes the consumed bytes and rewrites the
            // file; an access change alters no size but is still saved.
            p->onChange.push_back([st](Property&) {
                setI(*st->consumed, st->used(nullptr, nullptr));
                st->save();
            });
        }
    }
}

// Only registers the Kestrel family's camera properties with their defaults, ranges and
// visibility. Nothing here acts on their values.
void addKestrelFeatures(List* cam) {
    addEnum(cam, "OffsetAutoCalibration", {{"Off", coacOff}, {"On", coacOn}}, coacOff,
            "Calibrates the black level offset automatically", true, visLevel2);
    addFloat(cam, "OffsetCorrection_pc", 0.0, -10.0, 10.0, "Fine correction of the black level in percent", true,
             visLevel2, "%.2f");
    addInt(cam, "OffsetAutoBlackLevel", 16, 0, 255, "The black level the offset calibration aims at", true, visLevel2);
    addEnum(cam, "OffsetAutoBlackSpeed", {{"Slow", 0}, {"Medium", 1}, {"Fast", 2}}, 1,
            "How fast the offset calibration follows", true, visLevel2);
    addInt(cam, "LineDelay_clk", 0, 0, 1023, "Extra pixel clocks after every sensor line", true, visLevel2);
    Property* adv = addEnum(cam, "AdvancedOptions", {{"Off", 0}, {"EnableNoiseReduction", 1}}, 0,
                            "Optional processing steps of the sensor", true, visLevel2);
    // The AdvancedOptions enum is flagged so that its values can be combined.
    adv->flags |= cflValueCombinations;
    addInt(cam, "FlashToExposeDelay_us", 0, 0, 100000, "Delay from the flash output to the exposure start", true,
           visLevel2);
    addEnum(cam, "FlashMode", {{"Off", cfmOff}, {"Digout0", cfmDigout0}, {"Digout1", cfmDigout1}}, cfmOff,
            "The output that fires the flash", true, visLevel1);
    addEnum(cam, "FlashType", {{"Standard", 0}, {"Extended", 1}}, 0,
            "Standard: the flash lasts the exposure; extended: it starts earlier", true, visLevel2);
    addEnum(cam, "ShutterMode", {{"Global", csmGlobal}, {"Rolling", csmRolling}}, csmGlobal,
            "How the sensor's rows are exposed", true, visLevel1);
    addEnum(cam, "TriggerSource", {{"DigIn0", 0}, {"DigIn1", 1}, {"Software", 2}}, 0,
            "The input that starts a frame in the triggered modes", true, visLevel1);
    addEnum(cam, "SensorTimingMode", {{"Standard", 0}, {"HighSpeed", 1}}, 0,
            "High speed shortens the readout at the cost of noise", true, visLevel2);
}

// The property's name depends on the model's secondNames. The property is not writeable (the
// `false` argument) and is marked not persistent.
void addFirmwareSource(const DeviceModel& m, List* deviceControl) {
    Property* p = addEnum(deviceControl, m.secondNames ? "FirmwareSource" : "tzDeviceFirmwareSource",
                          {{"tzPrimary", 0}, {"tzFallback", 1}}, 0, "The firmware image the device started from", false,
                          visLevel2, true);
    p->persistent = false;
}

} // namespace tzdm

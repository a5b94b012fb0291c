/*
 * Finds cameras through the Aravis Fake, USB3 Vision and GigE Vision interfaces, and by probing
 * listed IPv4 addresses, turning each into a DeviceInfo with a sanitised serial and dropping
 * duplicates by identity key. A single background thread runs posted release jobs in order;
 * shutdownTransports drains it, then shuts Aravis down only when no transport id is open.
 * DeviceRegistry merges each discovery pass into an append-only list of entries matched by
 * identity key, and reports which indexes were appended, changed their shown info or changed
 * presence. discoverDevices and shutdownTransports hold transportMutex while they touch the
 * open-id set and the known-address cache.
 */
#include "tzdm_genicam/discovery.h"

#include "aravis_support.h"
#include "transport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace tzdm::genicam {

namespace detail {

// A function-local static is built on first use, so it is ready even when reached from another
// static's constructor, whatever the initialisation order of translation units.
std::mutex& transportMutex() {
    static std::mutex mutex;
    return mutex;
}

// Transport ids treated as open: probeAddress answers from the address cache for them, and
// shutdownTransports skips arv_shutdown while any remain.
std::set<std::string>& openTransportIds() {
    static std::set<std::string> ids;
    return ids;
}

void applyInterfacePolicy(bool gigeWanted) {
    // Aravis enables its GigE Vision interface by default; its global device list would then broadcast on every
    // update. Our searches use the interface singletons directly, but keep the global switch in line as well.
    if (gigeWanted) {
        arv_enable_interface("GigEVision");
    } else {
        arv_disable_interface("GigEVision");
    }
}

namespace {

// One worker thread runs posted jobs first in, first out. It starts lazily on the first post; on
// destruction run keeps taking jobs until the queue is empty, so every queued job runs before the
// join. Exceptions from a job are swallowed, so the thread survives and drain still sees the job
// counted.
class Releaser {
public:
    ~Releaser() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // posted_ is incremented under the same lock as the push, which gives drain a consistent
    // target; starting the thread under the lock ensures only one thread is ever created.
    void post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        ++posted_;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    // Waits only for jobs posted before the call: with posted_ at 5 and finished_ at 3 it returns
    // after two more jobs finish, even if others are posted meanwhile.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t target = posted_;
        done_.wait(lock, [&] { return finished_ >= target; });
    }

private:
    // The mutex is held except while a job runs, so post and drain are not blocked by a slow
    // release.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // An empty queue after the wait means stop_ was set; pending jobs are run first even
            // when stopping.
            if (jobs_.empty()) {
                return; // stopping, nothing left
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
            }
            lock.lock();
            // Counted whether the job returned or threw, so drain's finished_ >= target is always
            // reached.
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
    std::uint64_t posted_ = 0;               // guarded by mutex_
    std::uint64_t finished_ = 0;             // guarded by mutex_
    bool stop_ = false;                      // guarded by mutex_
    std::thread thread_;                     // started on the first job
};

// Function-local static: destroyed at program exit, which runs remaining jobs and joins the
// worker.
Releaser& releaser() {
    static Releaser instance;
    return instance;
}

} // namespace

void releaseInBackground(std::function<void()> job) {
    releaser().post(std::move(job));
}

void waitForReleases() {
    releaser().drain();
}

// Maps a protocol name to the Aravis interface singleton; any other name yields nullptr, which
// collectFromInterface treats as nothing to collect.
ArvInterface* interfaceForProtocol(const std::string& protocol) {
    if (protocol == "GigEVision") {
        return arv_gv_interface_get_instance();
    }
    if (protocol == "USB3Vision") {
        return arv_uv_interface_get_instance();
    }
    if (protocol == "Fake") {
        return arv_fake_interface_get_instance();
    }
    return nullptr;
}

} // namespace detail

namespace {

// Only the exact text "1" enables a flag; unset, empty, "true" or "yes" all give false.
bool envFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string(value) == "1";
}

// The unsigned char cast keeps isspace defined for bytes above 127; all-blank input gives an empty
// string.
std::string trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// A serial the device selector can use as a key: no white space or control characters, never empty.
std::string sanitizeSerial(const DeviceInfo& info) {
    // The first of rawSerial, physicalId and transportId that is non-blank after trimming wins,
    // with each inner space or control character replaced by '_': " AB 12\t" becomes "AB_12". When
    // all three are blank the fixed name is returned.
    for (const std::string* candidate : {&info.rawSerial, &info.physicalId, &info.transportId}) {
        std::string text = trim(*candidate);
        if (text.empty()) {
            continue;
        }
        for (char& c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (std::isspace(u) || std::iscntrl(u)) {
                c = '_';
            }
        }
        return text;
    }
    return "GenICam";
}

// The Fake protocol and any unknown name map to Custom.
DeviceType typeOfProtocol(const std::string& protocol) {
    if (protocol == "GigEVision") {
        return DeviceType::GEV;
    }
    if (protocol == "USB3Vision") {
        return DeviceType::U3V;
    }
    return DeviceType::Custom;
}

// Accepts only 1 to 9 decimal digits after trimming, so the value stays below 10^9 and strtoll
// cannot overflow; signs, spaces inside or other text give 0. "0042" gives 42.
std::int64_t numericUserId(const std::string& userId) {
    const std::string text = trim(userId);
    if (text.empty() || text.size() > 9) {
        return 0;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return 0;
        }
    }
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Refreshes the interface's list, then reads each device by index; entries with an empty device id
// are skipped. For GigE the physical id becomes the MAC only if parseMac accepts it. The serial is
// derived last, once every field it may fall back on is set.
void collectFromInterface(ArvInterface* iface, std::vector<DeviceInfo>& out) {
    if (!iface) {
        return;
    }
    arv_interface_update_device_list(iface);
    const unsigned int count = arv_interface_get_n_devices(iface);
    for (unsigned int i = 0; i < count; ++i) {
        DeviceInfo info;
        info.transportId = detail::toString(arv_interface_get_device_id(iface, i));
        if (info.transportId.empty()) {
            continue;
        }
        info.protocol = detail::toString(arv_interface_get_device_protocol(iface, i));
        info.physicalId = detail::toString(arv_interface_get_device_physical_id(iface, i));
        info.product = detail::toString(arv_interface_get_device_model(iface, i));
        info.vendor = detail::toString(arv_interface_get_device_vendor(iface, i));
        info.rawSerial = detail::toString(arv_interface_get_device_serial_nbr(iface, i));
        info.manufacturerInfo = detail::toString(arv_interface_get_device_manufacturer_info(iface, i));
        info.type = typeOfProtocol(info.protocol);
        // Family defaults to the vendor here; probeAddress prefers DeviceFamilyName when the
        // camera has it.
        info.family = info.vendor;
        if (info.type == DeviceType::GEV) {
            info.ipAddress = detail::toString(arv_interface_get_device_address(iface, i));
            if (parseMac(info.physicalId)) {
                info.macAddress = info.physicalId;
            }
        }
        info.serial = sanitizeSerial(info);
        out.push_back(std::move(info));
    }
}

// Known addresses: cameras contacted without a broadcast, remembered while we hold them open.
std::map<std::string, DeviceInfo>& knownAddressCache() { // guarded by transportMutex()
    // Filled by each successful probe, keyed by address; read back only while the address is in
    // openTransportIds, and cleared by shutdownTransports.
    static std::map<std::string, DeviceInfo> cache;
    return cache;
}

// Returns empty when the node is absent or the read fails, so callers can treat empty as
// unavailable and try a fallback feature.
std::string stringFeature(ArvDevice* device, const char* name) {
    if (!arv_device_get_feature(device, name)) {
        return {};
    }
    detail::Error error;
    const char* value = arv_device_get_string_feature_value(device, name, error.out());
    return error ? std::string() : detail::toString(value);
}

// Formats the low 48 bits, most significant byte first, as lowercase hex: 0x0011223344AA gives
// "00:11:22:33:44:aa".
std::string formatMac(std::uint64_t mac) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>((mac >> 40) & 0xFF),
                  static_cast<unsigned>((mac >> 32) & 0xFF), static_cast<unsigned>((mac >> 24) & 0xFF),
                  static_cast<unsigned>((mac >> 16) & 0xFF), static_cast<unsigned>((mac >> 8) & 0xFF),
                  static_cast<unsigned>(mac & 0xFF));
    return text;
}

// Contacts a single IPv4 address without a broadcast. Text that is not a dotted quad returns
// nullopt with no traffic; an open address with a cached entry returns the cache without
// contacting the camera. Otherwise the camera is opened, its identification features read, the
// device released and the result cached; a failed open gives nullopt.
std::optional<DeviceInfo> probeAddress(const std::string& address) {
    if (!parseIPv4(address)) {
        return std::nullopt;
    }
    auto& cache = knownAddressCache();
    if (detail::openTransportIds().count(address)) {
        auto cached = cache.find(address);
        if (cached != cache.end()) {
            return cached->second;
        }
    }
    DeviceInfo info;
    info.transportId = address;
    info.protocol = "GigEVision";
    info.type = DeviceType::GEV;
    info.ipAddress = address;
    std::string failure;
    ArvDevice* device = detail::openGigEAtAddress(address, failure);
    if (!device) {
        return std::nullopt;
    }
    info.vendor = stringFeature(device, "DeviceVendorName");
    info.product = stringFeature(device, "DeviceModelName");
    info.rawSerial = stringFeature(device, "DeviceSerialNumber");
    // DeviceID is used only when DeviceSerialNumber is absent or empty; DeviceVersion below plays
    // the same role for the firmware text.
    if (info.rawSerial.empty()) {
        info.rawSerial = stringFeature(device, "DeviceID");
    }
    info.userId = stringFeature(device, "DeviceUserID");
    info.deviceId = numericUserId(info.userId);
    info.manufacturerInfo = stringFeature(device, "DeviceManufacturerInfo");
    const std::string family = stringFeature(device, "DeviceFamilyName");
    info.family = family.empty() ? info.vendor : family;
    info.firmwareVersionText = stringFeature(device, "DeviceFirmwareVersion");
    if (info.firmwareVersionText.empty()) {
        info.firmwareVersionText = stringFeature(device, "DeviceVersion");
    }
    info.firmwareVersion = parseFirmwareVersion(info.firmwareVersionText);
    // A readable GevMACAddress also becomes the physical id, which sanitizeSerial uses when the
    // serial is blank; on a failed read both stay empty.
    if (arv_device_get_feature(device, "GevMACAddress")) {
        detail::Error error;
        const gint64 mac = arv_device_get_integer_feature_value(device, "GevMACAddress", error.out());
        if (!error) {
            info.macAddress = formatMac(static_cast<std::uint64_t>(mac));
            info.physicalId = info.macAddress;
        }
    }
    // Every path after a successful open reaches this unref; only copied strings outlive the
    // device.
    g_object_unref(device);
    info.serial = sanitizeSerial(info);
    cache[address] = info;
    return info;
}

} // namespace

// TZDM_GIGE_ADDRESSES is split on commas and items are trimmed; the start <= size test also
// handles the last item. "a,,b," gives a and b: the empty middle and trailing items are skipped.
DiscoveryConfig DiscoveryConfig::fromEnvironment() {
    DiscoveryConfig config;
    config.gige = envFlag("TZDM_GIGE_DISCOVERY");
    config.fake = envFlag("TZDM_ARAVIS_FAKE");
    if (const char* list = std::getenv("TZDM_GIGE_ADDRESSES")) {
        std::string text(list);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(',', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string address = trim(text.substr(start, end - start));
            if (!address.empty()) {
                config.gigeAddresses.push_back(address);
            }
            start = end + 1;
        }
    }
    return config;
}

// Custom breaks to the final return, so an out-of-range enum value also yields "Custom".
const char* deviceTypeName(DeviceType type) noexcept {
    switch (type) {
    case DeviceType::GEV:
        return "GEV";
    case DeviceType::U3V:
        return "U3V";
    case DeviceType::Custom:
        break;
    }
    return "Custom";
}

// With a serial the key ignores the transport id, so one camera reached by broadcast and by
// address, or at a new IP, gives one key; a blank serial falls back to transportId.
std::string DeviceInfo::identityKey() const {
    if (trim(rawSerial).empty()) {
        return protocol + "|" + transportId;
    }
    return protocol + "|" + vendor + "|" + product + "|" + rawSerial;
}

// Takes up to three digit runs, treating any other character as a separator, and packs them as
// major (capped at 0x7F) << 24, minor (0xFF) << 16, patch (0xFFFF). Missing parts are 0, and each
// run is capped at 10^9 while parsed so it cannot overflow. "v2.10.3" gives 0x020A0003; text
// without digits gives nullopt.
std::optional<std::int64_t> parseFirmwareVersion(const std::string& text) {
    std::vector<std::int64_t> numbers;
    std::size_t i = 0;
    while (i < text.size() && numbers.size() < 3) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::int64_t value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1000000000);
            ++i;
        }
        numbers.push_back(value);
    }
    if (numbers.empty()) {
        return std::nullopt;
    }
    numbers.resize(3, 0);
    return (std::min<std::int64_t>(numbers[0], 0x7F) << 24) | (std::min<std::int64_t>(numbers[1], 0xFF) << 16) |
           std::min<std::int64_t>(numbers[2], 0xFFFF);
}

std::optional<std::uint32_t> parseIPv4(const std::string& text) {
    std::uint32_t result = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
        unsigned value = 0;
        int digits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            if (++digits > 3 || value > 255) {
                return std::nullopt;
            }
            ++i;
        }
        result = (result << 8) | value;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') {
                return std::nullopt;
            }
            ++i;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return result;
}

// Exactly 17 characters: six two-digit hex groups, case-insensitive, each separator ':' or '-'
// (they may be mixed). The first group ends up in bits 40 to 47.
std::optional<std::uint64_t> parseMac(const std::string& text) {
    if (text.size() != 17) {
        return std::nullopt;
    }
    std::uint64_t result = 0;
    for (int byte = 0; byte < 6; ++byte) {
        const std::size_t at = static_cast<std::size_t>(byte) * 3;
        if (byte > 0 && text[at - 1] != ':' && text[at - 1] != '-') {
            return std::nullopt;
        }
        unsigned value = 0;
        for (std::size_t k = at; k < at + 2; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (!std::isxdigit(c)) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        result = (result << 8) | value;
    }
    return result;
}

// Holds transportMutex for the whole search. Order is Fake, USB3, GigE broadcast, then listed
// addresses; an address is probed only when no GEV entry already has that IP. Deduplication keeps
// the first entry per identity key, so interface results win over probes of the same camera.
std::vector<DeviceInfo> discoverDevices(const DiscoveryConfig& config) {
    std::vector<DeviceInfo> found;
    std::lock_guard<std::mutex> lock(detail::transportMutex());
    detail::applyInterfacePolicy(config.gige);
    if (config.fake) {
        arv_enable_interface("Fake");
        collectFromInterface(arv_fake_interface_get_instance(), found);
    }
    if (config.usb3) {
        collectFromInterface(arv_uv_interface_get_instance(), found);
    }
    if (config.gige) {
        collectFromInterface(arv_gv_interface_get_instance(), found);
    }
    for (const std::string& address : config.gigeAddresses) {
        const bool already = std::any_of(found.begin(), found.end(), [&](const DeviceInfo& info) {
            return info.type == DeviceType::GEV && info.ipAddress == address;
        });
        if (already) {
            continue;
        }
        if (auto info = probeAddress(address)) {
            found.push_back(std::move(*info));
        }
    }
    // One entry per camera, even when two paths reached it.
    std::vector<DeviceInfo> unique;
    std::set<std::string> keys;
    for (DeviceInfo& info : found) {
        if (keys.insert(info.identityKey()).second) {
            unique.push_back(std::move(info));
        }
    }
    return unique;
}

// Drains background releases first; then, under transportMutex, clears the address cache and shuts
// Aravis down only when no transport id is open.
void shutdownTransports() {
    detail::waitForReleases();
    std::lock_guard<std::mutex> lock(detail::transportMutex());
    if (!detail::openTransportIds().empty()) {
        return; // a camera is still open; its objects need Aravis' interfaces
    }
    knownAddressCache().clear();
    arv_shutdown();
}

// ARAVIS_VERSION comes from the headers at compile time; the loaded library's file is reported by
// transportLibraryPath.
std::string transportVersion() {
    return ARAVIS_VERSION;
}

// dladdr finds the shared object holding arv_get_n_interfaces; realpath resolves links, falling
// back to the unresolved name, and a failed dladdr gives an empty string.
std::string transportLibraryPath() {
    Dl_info dlInfo{};
    if (dladdr(reinterpret_cast<void*>(&arv_get_n_interfaces), &dlInfo) && dlInfo.dli_fname) {
        char resolved[4096];
        if (realpath(dlInfo.dli_fname, resolved)) {
            return resolved;
        }
        return dlInfo.dli_fname;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------------------

DeviceRegistry::DeviceRegistry(std::vector<std::string> reservedSerials) : reserved_(std::move(reservedSerials)) {}

// Returns wanted when neither reserved nor held by an entry, else the first free of wanted_2,
// wanted_3 and so on: with "A" and "A_2" taken it gives "A_3". Takes no lock; update calls it
// under mutex_.
std::string DeviceRegistry::uniqueSerial(const std::string& wanted) const {
    auto used = [&](const std::string& serial) {
        if (std::find(reserved_.begin(), reserved_.end(), serial) != reserved_.end()) {
            return true;
        }
        return std::any_of(entries_.begin(), entries_.end(),
                           [&](const Entry& entry) { return entry.info.serial == serial; });
    };
    if (!used(wanted)) {
        return wanted;
    }
    for (int suffix = 2;; ++suffix) {
        std::string candidate = wanted + "_" + std::to_string(suffix);
        if (!used(candidate)) {
            return candidate;
        }
    }
}

namespace {

// Only these fields count as shown info; changes to transport id, physical id, serials,
// manufacturer info or firmware text alone report nothing.
bool shownInfoDiffers(const DeviceInfo& a, const DeviceInfo& b) {
    return a.product != b.product || a.vendor != b.vendor || a.family != b.family || a.deviceId != b.deviceId ||
           a.firmwareVersion != b.firmwareVersion || a.ipAddress != b.ipAddress || a.macAddress != b.macAddress ||
           a.linkSpeed != b.linkSpeed || a.userId != b.userId;
}

} // namespace

// Entries are never removed, so an index stays valid for the registry's life. seen grows with each
// appended entry, so the absence loop also covers new ones, which start present. A second item
// with the same key in one pass merges into the entry just appended.
DeviceRegistry::UpdateResult DeviceRegistry::update(const std::vector<DeviceInfo>& found) {
    std::lock_guard<std::mutex> lock(mutex_);
    UpdateResult result;
    std::vector<bool> seen(entries_.size(), false);
    for (const DeviceInfo& info : found) {
        const std::string key = info.identityKey();
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& entry) { return entry.info.identityKey() == key; });
        if (it == entries_.end()) {
            Entry entry;
            entry.info = info;
            if (entry.info.serial.empty()) {
                entry.info.serial = sanitizeSerial(info);
            }
            entry.info.serial = uniqueSerial(entry.info.serial);
            entry.present = true;
            entries_.push_back(std::move(entry));
            seen.push_back(true);
            result.appended.push_back(entries_.size() - 1);
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(it - entries_.begin());
        seen[index] = true;
        // The transport id is always taken from the new pass; other transport fields only when
        // non-empty, and firmware only when parsed. Fields learned from an open camera, such as
        // userId and linkSpeed, are kept.
        DeviceInfo merged = it->info;
        // Transport details may move (new IP, other USB port); what the open camera told us stays.
        merged.transportId = info.transportId;
        merged.physicalId = info.physicalId.empty() ? merged.physicalId : info.physicalId;
        merged.ipAddress = info.ipAddress.empty() ? merged.ipAddress : info.ipAddress;
        merged.macAddress = info.macAddress.empty() ? merged.macAddress : info.macAddress;
        if (info.firmwareVersion) {
            merged.firmwareVersion = info.firmwareVersion;
            merged.firmwareVersionText = info.firmwareVersionText;
        }
        if (shownInfoDiffers(merged, it->info)) {
            result.infoChanged.push_back(index);
        }
        it->info = std::move(merged);
        if (!it->present) {
            it->present = true;
            result.stateChanged.push_back(index);
        }
    }
    // Entries not found in this pass become absent; each transition is reported once.
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (!seen[index] && entries_[index].present) {
            entries_[index].present = false;
            result.stateChanged.push_back(index);
        }
    }
    return result;
}

// Overlays what an opened camera reported, replacing only non-empty or set fields; userId and
// deviceId move together. Presence never changes here, and an out-of-range index gives an empty
// result.
DeviceRegistry::UpdateResult DeviceRegistry::refine(std::size_t index, const DeviceInfo& opened) {
    std::lock_guard<std::mutex> lock(mutex_);
    UpdateResult result;
    if (index >= entries_.size()) {
        return result;
    }
    DeviceInfo merged = entries_[index].info;
    if (!opened.family.empty()) {
        merged.family = opened.family;
    }
    if (opened.firmwareVersion) {
        merged.firmwareVersion = opened.firmwareVersion;
        merged.firmwareVersionText = opened.firmwareVersionText;
    }
    if (!opened.userId.empty()) {
        merged.userId = opened.userId;
        merged.deviceId = opened.deviceId;
    }
    if (opened.linkSpeed) {
        merged.linkSpeed = opened.linkSpeed;
    }
    if (!opened.manufacturerInfo.empty()) {
        merged.manufacturerInfo = opened.manufacturerInfo;
    }
    if (!opened.macAddress.empty()) {
        merged.macAddress = opened.macAddress;
    }
    if (!opened.ipAddress.empty()) {
        merged.ipAddress = opened.ipAddress;
    }
    if (shownInfoDiffers(merged, entries_[index].info)) {
        result.infoChanged.push_back(index);
    }
    entries_[index].info = std::move(merged);
    return result;
}

// Reports only a present-to-absent transition, so repeated calls return an empty result.
DeviceRegistry::UpdateResult DeviceRegistry::markUnreachable(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    UpdateResult result;
    if (index < entries_.size() && entries_[index].present) {
        entries_[index].present = false;
        result.stateChanged.push_back(index);
    }
    return result;
}

std::size_t DeviceRegistry::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

// Returns a copy taken under the lock; an out-of-range index gives a default Entry.
DeviceRegistry::Entry DeviceRegistry::entry(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < entries_.size() ? entries_[index] : Entry{};
}

std::vector<DeviceRegistry::Entry> DeviceRegistry::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

// First entry with exactly this serial; update keeps assigned serials unique, so at most one
// matches.
std::optional<std::size_t> DeviceRegistry::findSerial(const std::string& serial) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].info.serial == serial) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace tzdm::genicam

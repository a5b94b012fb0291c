// Finding GenICam cameras: which transports are searched, what each camera tells about itself, and the registry that
// keeps every camera ever found at a stable index (devices are appended, never removed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tzdm::genicam {

/// Which transports a device search uses.
///
/// GigE Vision discovery broadcasts from every network interface, so it is off unless asked for. Cameras at known
/// addresses are contacted directly (unicast, no broadcast). The fake interface is Aravis' in-process camera: no
/// network, no hardware; the default for tests and demonstrations.
struct DiscoveryConfig {
    bool usb3 = true;
    bool gige = false;
    bool fake = false;
    std::vector<std::string> gigeAddresses; ///< IPv4 addresses (dotted) contacted without broadcast

    /// From the environment: TZDM_GIGE_DISCOVERY=1 enables GigE discovery, TZDM_GIGE_ADDRESSES=ip[,ip...] names
    /// cameras at known addresses, TZDM_ARAVIS_FAKE=1 adds the fake camera. USB3 Vision is always searched.
    static DiscoveryConfig fromEnvironment();
};

enum class DeviceType {
    Custom, ///< neither GigE Vision nor USB3 Vision (Aravis' fake camera)
    GEV,
    U3V,
};

/// "GEV", "U3V" or "Custom" (the GenTL device module's DeviceType entries).
const char* deviceTypeName(DeviceType type) noexcept;

/// What the transport reports about one camera, plus what was learnt while it was open.
struct DeviceInfo {
    std::string transportId; ///< the id the camera is opened with (Aravis device id, or the IP for known addresses)
    std::string protocol;    ///< "GigEVision", "USB3Vision" or "Fake"
    std::string physicalId;  ///< MAC address for GigE Vision, USB path or GUID for USB3 Vision
    std::string product;     ///< model name
    std::string vendor;      ///< manufacturer name
    std::string rawSerial;   ///< serial number exactly as the camera reports it (may be empty or hold blanks)
    std::string serial;      ///< unique among all devices of the registry, never empty, no white space
    std::string family;      ///< model family (DeviceFamilyName once the camera was open), else the vendor
    std::string manufacturerInfo;
    std::string userId;        ///< user-defined name, when known
    std::int64_t deviceId = 0; ///< numeric device id: the user-defined name when it is a number, else 0
    std::optional<std::int64_t> firmwareVersion; ///< packed major << 24 | minor << 16 | build, when reported
    std::string firmwareVersionText;
    DeviceType type = DeviceType::Custom;
    std::string ipAddress;                 ///< dotted IPv4 (GigE Vision)
    std::string macAddress;                ///< "aa:bb:cc:dd:ee:ff" (GigE Vision)
    std::optional<std::int64_t> linkSpeed; ///< bytes per second, when known

    /// Identity across searches: protocol, vendor, model and serial (the transport id when there is no serial).
    std::string identityKey() const;
};

/// Packs a firmware version text ("1.6.7200", "V2.3", "1.06.7200-beta") as major << 24 | minor << 16 | build
/// (build clamped to 16 bits). nullopt when the text holds no number.
std::optional<std::int64_t> parseFirmwareVersion(const std::string& text);

/// 32-bit IPv4 from dotted text ("192.168.0.2"), nullopt when malformed.
std::optional<std::uint32_t> parseIPv4(const std::string& text);

/// 48-bit MAC from "aa:bb:cc:dd:ee:ff" (':' or '-' separated), nullopt when malformed.
std::optional<std::uint64_t> parseMac(const std::string& text);

/// Searches the transports of `config` and returns the cameras present now. `serial` is filled with the sanitised
/// serial (blanks replaced, never empty) but not yet made unique: the registry does that. Thread-safe (one search at
/// a time). Never broadcasts unless `config.gige` is set.
std::vector<DeviceInfo> discoverDevices(const DiscoveryConfig& config);

/// Releases Aravis' global state (interfaces, their threads). Only when every camera is closed, at library end.
void shutdownTransports();

/// The Aravis library version ("0.8.26").
std::string transportVersion();

/// Path of the Aravis shared library in use, empty when it cannot be determined.
std::string transportLibraryPath();

/// Every camera ever found, at a stable index. Thread-safe.
class DeviceRegistry {
public:
    struct Entry {
        DeviceInfo info;
        bool present = false;
    };

    struct UpdateResult {
        std::vector<std::size_t> appended;     ///< new devices (indices)
        std::vector<std::size_t> stateChanged; ///< present <-> unreachable
        std::vector<std::size_t> infoChanged;  ///< product, serial, firmware, ... changed
        bool any() const { return !appended.empty() || !stateChanged.empty() || !infoChanged.empty(); }
    };

    /// `reservedSerials`: serials used by other devices of the library (e.g. virtual cameras); a camera reporting one
    /// of them gets a suffix.
    explicit DeviceRegistry(std::vector<std::string> reservedSerials = {});

    /// Merges a search result: unknown cameras are appended, known ones become present again, known ones missing
    /// from `found` become unreachable. A found camera keeps its serial and index forever.
    UpdateResult update(const std::vector<DeviceInfo>& found);

    /// Replaces what is known about a device with what the open camera reported (family, firmware, user id, link
    /// speed). The unique serial and the identity are kept.
    UpdateResult refine(std::size_t index, const DeviceInfo& opened);

    /// Marks a device unreachable (e.g. "control-lost" while it was open).
    UpdateResult markUnreachable(std::size_t index);

    std::size_t size() const;
    Entry entry(std::size_t index) const;
    std::vector<Entry> entries() const;
    std::optional<std::size_t> findSerial(const std::string& serial) const;

private:
    std::string uniqueSerial(const std::string& wanted) const; // needs mutex_

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;        // guarded by mutex_
    std::vector<std::string> reserved_; // guarded by mutex_
};

} // namespace tzdm::genicam

// An open GenICam camera: its feature tree, a snapshot of every feature's state, typed writes with limit checks, and
// a background poll that keeps the snapshot current.
//
// Reads never touch the camera: they are served from the snapshot, so a window thread never waits on camera traffic
// (and a dead camera, on which Aravis blocks seconds per access, never freezes a reader). Writes and commands go to the
// camera on the caller's thread and return its result; afterwards every feature the written one invalidates (the
// description's pValue/pInvalidator/pIsAvailable/... links, selected features) is re-read. The background poll re-reads
// the features the camera may change by itself every cycle and the rest round-robin, within a bound of camera reads
// per second. Only real changes are reported and move the per-feature counters.
//
// Thread safety: every member may be called from any thread. Camera accesses are serialised by the device.
// Listeners run on the thread that found the change (a writer or the poll thread), with no lock of the device held.
#pragma once

#include "tzdm_genicam/discovery.h"
#include "tzdm_genicam/feature_model.h"
#include "tzdm_genicam/status.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tzdm::genicam {

namespace detail {
class DeviceCore;
}

class Stream;

struct OpenOptions {
    /// Period of the background poll; zero disables it (changes made by the camera itself then stay unseen).
    std::chrono::milliseconds pollPeriod{500};
    /// Upper bound on feature reads per second by the background poll (each may be several register accesses).
    unsigned maxReadsPerSecond = 400;
    /// How long a write or command waits for another camera access (e.g. a poll read) to finish.
    std::chrono::milliseconds accessTimeout{2000};
};

/// A feature of the transport's device module ("Camera/GenTL/Device"), synthesised from what the transport knows.
struct ModuleFeature {
    std::string name;
    FeatureKind kind = FeatureKind::String; ///< String, Integer or Enumeration
    std::int64_t intValue = 0;
    std::string stringValue;
    int representation = 0;             ///< device manager representation (6 IPv4, 7 MAC)
    std::vector<EnumEntryInfo> entries; ///< Enumeration
    std::string description;
};

/// "DeviceType" (Enumeration GEV/U3V/Custom), "DeviceID", "DeviceVendorName", "DeviceModelName",
/// "DeviceSerialNumber", "DeviceLinkSpeed" (when known), "GevDeviceIPAddress"/"GevDeviceMACAddress"/
/// "GevDeviceSubnetMask"/"GevDeviceGateway" (GigE Vision), "StreamID". With an open camera its current values are used.
std::vector<ModuleFeature> deviceModuleFeatures(const DeviceInfo& info, const class GenICamDevice* open = nullptr);

using ChangeListener = std::function<void(const std::vector<FeatureChange>&)>;
using LostListener = std::function<void()>;

class GenICamDevice {
public:
    /// Opens the camera, builds its tree and reads every feature once. On failure returns nullptr with `status`
    /// (DeviceLost: not reachable; Busy: already open in this process, still being released after it was lost
    /// (a few seconds), or controlled by another application; CameraError: anything else) and a readable
    /// `failure` text.
    static std::unique_ptr<GenICamDevice> open(const DeviceInfo& info, const OpenOptions& options, Status* status,
                                               std::string* failure = nullptr);

    /// Stops the poll and closes the camera. Streams created from it must be destroyed first.
    ~GenICamDevice();

    GenICamDevice(const GenICamDevice&) = delete;
    GenICamDevice& operator=(const GenICamDevice&) = delete;

    /// What the transport reported, refined by the open camera (family, firmware version, user id, link speed).
    const DeviceInfo& info() const;
    const FeatureTree& tree() const;

    // --- Snapshot reads: no camera traffic -------------------------------------------------------------------------

    /// The feature's state as last read. A default state for an unknown index.
    FeatureState state(FeatureIndex feature) const;
    bool writable(FeatureIndex feature) const;
    /// Integer, Enumeration (entry value), Boolean (0/1).
    Status readInt(FeatureIndex feature, std::int64_t& value) const;
    /// Float; Integer values are converted.
    Status readFloat(FeatureIndex feature, double& value) const;
    /// String; Register (raw bytes); Enumeration (entry name); Boolean ("Off"/"On").
    Status readString(FeatureIndex feature, std::string& value) const;
    /// The value counters of every feature, indexed like the tree (one lock for all).
    std::vector<std::uint32_t> valueCounters() const;

    // --- Camera accesses on the caller's thread --------------------------------------------------------------------

    /// Integer (limits and increment checked first), Enumeration (entry value; must be an available entry),
    /// Boolean (0 or 1).
    Status writeInt(FeatureIndex feature, std::int64_t value);
    /// Float (limits checked first; the increment only when the camera defines one).
    Status writeFloat(FeatureIndex feature, double value);
    /// String (length checked); Enumeration (entry name); Boolean ("Off"/"On"); Integer and Float (decimal text).
    Status writeString(FeatureIndex feature, std::string_view value);
    /// Register: exactly the register's length.
    Status writeRegister(FeatureIndex feature, const void* data, std::size_t size);
    /// Executes a command. Everything the command may touch is re-read by the next poll cycle.
    Status execute(FeatureIndex feature);
    /// Re-reads one feature (or all of them) from the camera now.
    Status refresh(FeatureIndex feature);
    Status refreshAll();

    // --- Notifications -----------------------------------------------------------------------------------------------

    /// Called with every set of changes found (by writes and by the poll). May still run once while being replaced.
    void setChangeListener(ChangeListener listener);
    /// Called once, on the poll thread, when the camera is found lost ("control-lost" or repeated transport failures).
    void setLostListener(LostListener listener);
    bool lost() const;
    /// Completed background poll cycles (for tests and diagnostics).
    std::uint64_t pollCycles() const;

    // --- Streaming ---------------------------------------------------------------------------------------------------

    /// Opens the camera's first stream channel. nullptr with `status` when that is impossible.
    std::unique_ptr<Stream> openStream(Status* status);

    /// The underlying ArvDevice* (for diagnostics and tests).
    void* nativeHandle() const;

private:
    GenICamDevice(std::shared_ptr<detail::DeviceCore> core, const OpenOptions& options);
    void pollLoop();

    std::shared_ptr<detail::DeviceCore> core_;
    OpenOptions options_;
    std::thread poller_;
};

} // namespace tzdm::genicam

/*
 * Opens a GenICam camera through Aravis and answers reads from a per-feature snapshot of values
 * and attributes instead of from the camera. A shared DeviceCore holds the Aravis device, the
 * feature tree, the snapshot, the Wakeup and the listeners. GenICamDevice owns a poll thread that
 * refreshes a budgeted, rotating batch of features each period. Writes, refreshes and stream
 * creation take the camera lock, re-read what they need, and hand any detected changes to the
 * change listener after the lock is released. Repeated transport failures or Aravis' control-lost
 * signal mark the camera lost; polling then stops and the lost listener is told once, from the
 * poll thread.
 */
#include "tzdm_genicam/device.h"

#include "device_core.h"
#include "transport.h"
#include "tzdm_genicam/stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tzdm::genicam {

namespace detail {

namespace {

// Decides whether a refresh changed a feature's value by comparing only the fields that its kind
// stores. A change in valueValid always counts, so a value that becomes readable or unreadable is
// reported even when the stored number stays the same.
bool valueDiffers(FeatureKind kind, const FeatureState& a, const FeatureState& b) {
    if (a.valueValid != b.valueValid) {
        return true;
    }
    switch (kind) {
    case FeatureKind::Integer:
    case FeatureKind::Boolean:
        return a.intValue != b.intValue;
    case FeatureKind::Enumeration:
        return a.intValue != b.intValue || a.stringValue != b.stringValue;
    case FeatureKind::Float:
        // Bit-wise, so that a NaN reported twice is no change.
        return std::memcmp(&a.floatValue, &b.floatValue, sizeof(double)) != 0;
    // Register contents are raw bytes kept in stringValue, so a byte-wise string compare detects
    // any change.
    case FeatureKind::String:
    case FeatureKind::Register:
        return a.stringValue != b.stringValue;
    // Category and Command carry no value, so only their attributes can ever report a change.
    case FeatureKind::Category:
    case FeatureKind::Command:
        return false;
    }
    // Reached only for a kind value outside the listed enumerators.
    return false;
}

// Any difference in the access flags, the limits, the maximum length or the list of selectable
// enum entries counts as an attribute change. An empty optional equals another empty one, so a
// limit that stays unknown is no change.
bool attributesDiffer(const FeatureState& a, const FeatureState& b) {
    return a.implemented != b.implemented || a.available != b.available || a.locked != b.locked ||
           a.intMin != b.intMin || a.intMax != b.intMax || a.intInc != b.intInc || a.floatMin != b.floatMin ||
           a.floatMax != b.floatMax || a.floatInc != b.floatInc || a.maxLength != b.maxLength ||
           a.availableEntries != b.availableEntries;
}

// The user data is the heap-allocated shared_ptr that build() passes to g_signal_connect_data, so
// the Wakeup lives at least as long as the handler stays connected, whatever happens to the core.
void onControlLost(ArvDevice*, gpointer data) {
    // Runs on Aravis' heartbeat thread: only flag it and wake the poll thread, which reports it.
    auto* wakeup = static_cast<std::shared_ptr<Wakeup>*>(data);
    (*wakeup)->markLost();
}

// GLib's destroy notification for that user data: when the handler is disconnected, it deletes the
// heap shared_ptr and drops the handler's reference to the Wakeup.
void releaseWakeup(gpointer data, GClosure*) {
    delete static_cast<std::shared_ptr<Wakeup>*>(data);
}

} // namespace

// Takes over the caller's reference to the device, which the destructor drops. The genicam pointer
// can be null for a camera without a description; open() checks for that before build().
DeviceCore::DeviceCore(ArvDevice* device, DeviceInfo info)
    : device_(device), genicam_(arv_device_get_genicam(device)), info_(std::move(info)),
      wakeup_(std::make_shared<Wakeup>()) {
    if (genicam_) {
        // Limits and access are checked here before a write; let Aravis refuse as well, as a second guard.
        arv_gc_set_range_check_policy(genicam_, ARV_RANGE_CHECK_POLICY_ENABLE);
        arv_gc_set_access_check_policy(genicam_, ARV_ACCESS_CHECK_POLICY_ENABLE);
        // Every read must reach the camera: the snapshot is our cache.
        arv_gc_set_register_cache_policy(genicam_, ARV_REGISTER_CACHE_POLICY_DISABLE);
    }
}

// Disconnects the control-lost handler before releasing the device, so the callback cannot fire
// during teardown. In both paths the transport id leaves the open set only after the unref, under
// the transport mutex that open() also holds.
DeviceCore::~DeviceCore() {
    if (controlLostHandler_) {
        g_signal_handler_disconnect(device_, controlLostHandler_);
    }
    if (lost()) {
        // Releasing a lost camera blocks for seconds (leaving control times out): not on the closing thread. Until
        // it is done the camera counts as open here, so that a new connection cannot be disturbed by the old one
        // leaving control (a new open meanwhile answers Busy).
        ArvDevice* device = device_;
        // The core is being destroyed while the background job runs, so the job gets its own
        // copies of the pointer and the id.
        std::string transportId = info_.transportId;
        releaseInBackground([device, transportId] {
            g_object_unref(device);
            std::lock_guard<std::mutex> lock(transportMutex());
            openTransportIds().erase(transportId);
        });
        return;
    }
    g_object_unref(device_);
    std::lock_guard<std::mutex> lock(transportMutex());
    openTransportIds().erase(info_.transportId);
}

// Builds the feature tree from the description, which also fills the per-feature node bindings and
// lock readers. It then sizes the snapshot to one default state per tree index and only then
// connects control-lost. open() calls it once, before the first full refresh.
void DeviceCore::build() {
    tree_ = FeatureTreeBuilder::build(genicam_, bindings_, lockReaders_);
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        snapshot_.assign(tree_.size(), FeatureState{});
    }
    // The handler gets its own heap copy of the Wakeup pointer; releaseWakeup frees it on
    // disconnect.
    controlLostHandler_ = g_signal_connect_data(device_, "control-lost", G_CALLBACK(onControlLost),
                                                new std::shared_ptr<Wakeup>(wakeup_), releaseWakeup, GConnectFlags(0));
}

// Returns a copy taken under the snapshot mutex, so a caller never sees a state that refreshLocked
// is halfway through replacing. An out-of-range index yields a default state rather than failing.
FeatureState DeviceCore::state(FeatureIndex index) const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return index < snapshot_.size() ? snapshot_[index] : FeatureState{};
}

// One counter per feature, in tree order. Each counter only increases, on a detected value change,
// so comparing two results shows which values moved in between.
std::vector<std::uint32_t> DeviceCore::valueCounters() const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    std::vector<std::uint32_t> counters;
    counters.reserve(snapshot_.size());
    for (const FeatureState& state : snapshot_) {
        counters.push_back(state.valueChanges);
    }
    return counters;
}

// Maps an Aravis error to a Status and counts transport failures toward loss. First timeout:
// fetch_add returns 0, 0+1 < 2, so the camera is not marked. A second one returns 1, 1+1 reaches
// 2, and the camera is marked lost. An empty error maps to Ok.
Status DeviceCore::failure(const Error& error) {
    if (!error) {
        return Status::Ok;
    }
    if (error.isTransportFailure()) {
        // One timeout may be a hiccup; two in a row without any success in between is a camera that is gone.
        if (transportFailures_.fetch_add(1) + 1 >= 2) {
            wakeup_->markLost();
        }
        return lost() ? Status::DeviceLost : Status::CameraError;
    }
    // Errors that are not transport failures are classified by GError domain and code. Anything
    // unrecognised is a plain CameraError.
    const GError* e = error.get();
    if (e->domain == arv_gc_error_quark()) {
        switch (e->code) {
        case ARV_GC_ERROR_READ_ONLY:
            return Status::NotWritable;
        case ARV_GC_ERROR_OUT_OF_RANGE:
        case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
            return Status::InvalidValue;
        case ARV_GC_ERROR_INVALID_LENGTH:
            return Status::SizeMismatch;
        default:
            return Status::CameraError;
        }
    }
    if (e->domain == arv_device_error_quark()) {
        switch (e->code) {
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT:
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED:
        case ARV_DEVICE_ERROR_NOT_CONTROLLER:
            return Status::NotWritable;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_INVALID_PARAMETER:
            return Status::InvalidValue;
        case ARV_DEVICE_ERROR_PROTOCOL_ERROR_BUSY:
            return Status::Busy;
        case ARV_DEVICE_ERROR_WRONG_FEATURE:
            return Status::WrongType;
        default:
            return Status::CameraError;
        }
    }
    return Status::CameraError;
}

// Fills the access flags and the kind's limits into state. That state is normally a copy of the
// current snapshot entry, so a failing flag read keeps the previous flag. Each failed read still
// goes through failure() and counts toward loss. With no node or a lost camera, state is left
// untouched.
void DeviceCore::readAttributes(FeatureIndex index, FeatureState& state) {
    ArvGcFeatureNode* feature = node(index);
    if (!feature || lost()) {
        return;
    }
    const FeatureInfo& info = tree_[index];
    Error error;
    const gboolean implemented = arv_gc_feature_node_is_implemented(feature, error.out());
    if (error) {
        failure(error);
    } else {
        state.implemented = implemented;
    }
    const gboolean available = arv_gc_feature_node_is_available(feature, error.out());
    if (error) {
        failure(error);
    } else {
        // An unimplemented feature is never available, so its limits and its value are skipped
        // too.
        state.available = state.implemented && available;
    }
    const gboolean locked = arv_gc_feature_node_is_locked(feature, error.out());
    if (error) {
        failure(error);
    } else {
        state.locked = locked;
    }
    if (!state.available) {
        return; // limits of an unavailable feature are not evaluated (their nodes may be unavailable too)
    }
    switch (info.kind) {
    case FeatureKind::Integer: {
        auto* integer = ARV_GC_INTEGER(feature);
        const gint64 min = arv_gc_integer_get_min(integer, error.out());
        // The extreme 64-bit values are treated as no bound and stored empty, so checkInteger
        // enforces only real limits.
        state.intMin = (!error && min != G_MININT64) ? std::optional<std::int64_t>(min) : std::nullopt;
        const gint64 max = arv_gc_integer_get_max(integer, error.out());
        state.intMax = (!error && max != G_MAXINT64) ? std::optional<std::int64_t>(max) : std::nullopt;
        const gint64 inc = arv_gc_integer_get_inc(integer, error.out());
        // An increment below 1 is stored empty; checkInteger treats an empty increment or 1 as no
        // step at all.
        state.intInc = (!error && inc >= 1) ? std::optional<std::int64_t>(inc) : std::nullopt;
        break;
    }
    case FeatureKind::Float: {
        auto* number = ARV_GC_FLOAT(feature);
        const double min = arv_gc_float_get_min(number, error.out());
        // A float bound at plus or minus G_MAXDOUBLE, or one that is not finite, counts as no
        // bound.
        state.floatMin =
            (!error && min > -G_MAXDOUBLE && std::isfinite(min)) ? std::optional<double>(min) : std::nullopt;
        const double max = arv_gc_float_get_max(number, error.out());
        state.floatMax =
            (!error && max < G_MAXDOUBLE && std::isfinite(max)) ? std::optional<double>(max) : std::nullopt;
        state.floatInc = std::nullopt;
        // The increment is read only when the tree says the feature has one. Values at or below
        // DBL_MIN are dropped, so checkFloat never divides by zero or by a denormal.
        if (info.hasIncrement) {
            const double inc = arv_gc_float_get_inc(number, error.out());
            if (!error && inc > DBL_MIN && std::isfinite(inc)) {
                state.floatInc = inc;
            }
        }
        break;
    }
    case FeatureKind::Enumeration: {
        const NodeBinding& nodes = bindings_[index];
        state.availableEntries.clear();
        // Index k is shared by the bindings and by info.entries. A failed implemented or available
        // read counts as true, so a read error does not hide an entry. The kept indexes are stored
        // as 16-bit values.
        for (std::size_t k = 0; k < nodes.entries.size(); ++k) {
            ArvGcFeatureNode* entry = nodes.entries[k];
            const gboolean entryImplemented = arv_gc_feature_node_is_implemented(entry, error.out());
            const bool implementedOk = error || entryImplemented;
            const gboolean entryAvailable = arv_gc_feature_node_is_available(entry, error.out());
            const bool availableOk = error || entryAvailable;
            if (implementedOk && availableOk) {
                state.availableEntries.push_back(static_cast<std::uint16_t>(k));
            }
        }
        break;
    }
    case FeatureKind::String: {
        const gint64 length = arv_gc_string_get_max_length(ARV_GC_STRING(feature), error.out());
        // A length of 0 means unknown: readValue then skips the register, and string writes skip
        // their length check.
        state.maxLength = error ? 0 : length;
        break;
    }
    case FeatureKind::Register: {
        const guint64 length = arv_gc_register_get_length(ARV_GC_REGISTER(feature), error.out());
        state.maxLength = error ? 0 : static_cast<std::int64_t>(length);
        break;
    }
    case FeatureKind::Boolean:
    case FeatureKind::Category:
    case FeatureKind::Command:
        break;
    }
}

// Reads the current value into state for available, readable features. On success it marks the
// value valid and reports success() to the core. On a read error it keeps the old value but marks
// it invalid. Every early return leaves valueValid as it was.
void DeviceCore::readValue(FeatureIndex index, FeatureState& state) {
    ArvGcFeatureNode* feature = node(index);
    const FeatureInfo& info = tree_[index];
    if (!feature || lost() || !state.available || !isReadable(info)) {
        return;
    }
    Error error;
    switch (info.kind) {
    case FeatureKind::Integer: {
        const gint64 value = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), error.out());
        if (!error) {
            state.intValue = value;
        }
        break;
    }
    case FeatureKind::Enumeration: {
        // Stores both the integer and the matching entry's name from the tree. An integer with no
        // matching entry leaves the name empty.
        const gint64 value = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(feature), error.out());
        if (!error) {
            state.intValue = value;
            state.stringValue.clear();
            for (const EnumEntryInfo& entry : info.entries) {
                if (entry.value == value) {
                    state.stringValue = entry.name;
                    break;
                }
            }
        }
        break;
    }
    case FeatureKind::Boolean: {
        const gboolean value = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(feature), error.out());
        if (!error) {
            // Booleans share intValue, stored as exactly 0 or 1.
            state.intValue = value ? 1 : 0;
        }
        break;
    }
    case FeatureKind::Float: {
        const double value = arv_gc_float_get_value(ARV_GC_FLOAT(feature), error.out());
        if (!error) {
            state.floatValue = value;
        }
        break;
    }
    case FeatureKind::String: {
        const char* value = arv_gc_string_get_value(ARV_GC_STRING(feature), error.out());
        if (!error) {
            state.stringValue = toString(value);
        }
        break;
    }
    case FeatureKind::Register: {
        // Registers are read only when their length is known and at most 16 MiB. Otherwise the
        // function returns before the validity update, so the state stays as it was.
        constexpr std::int64_t kLargestRegister = 16 * 1024 * 1024;
        if (state.maxLength <= 0 || state.maxLength > kLargestRegister) {
            return;
        }
        std::string bytes(static_cast<std::size_t>(state.maxLength), '\0');
        arv_gc_register_get(ARV_GC_REGISTER(feature), bytes.data(), bytes.size(), error.out());
        if (!error) {
            state.stringValue = std::move(bytes);
        }
        break;
    }
    // These kinds have no value; returning here also skips the valueValid update.
    case FeatureKind::Category:
    case FeatureKind::Command:
        return;
    }
    if (error) {
        failure(error);
        state.valueValid = false;
    } else {
        success();
        state.valueValid = true;
    }
}

// Callers shown hold the camera lock. Duplicates are removed first, so a feature that is both
// written and invalidated is read once. Each read starts from a copy of the current state, so a
// failed read keeps the old fields. Only the compare and swap happen under the snapshot mutex,
// never the camera reads.
void DeviceCore::refreshLocked(const std::vector<FeatureIndex>& features, std::vector<FeatureChange>& changes) {
    std::vector<FeatureIndex> unique(features);
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    for (FeatureIndex index : unique) {
        // Once the camera is lost, the remaining indexes are skipped instead of each blocking on a
        // dead link.
        if (index >= tree_.size() || lost()) {
            continue;
        }
        FeatureState fresh = state(index);
        readAttributes(index, fresh);
        readValue(index, fresh);
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        FeatureState& current = snapshot_[index];
        FeatureChange change;
        change.feature = index;
        change.value = valueDiffers(tree_[index].kind, current, fresh);
        change.attributes = attributesDiffer(current, fresh);
        // Counters carry forward from the stored state. A state with valueChanges 4 and a changed
        // value becomes 5; with no change it stays at 4.
        fresh.valueChanges = current.valueChanges + (change.value ? 1u : 0u);
        fresh.attributeChanges = current.attributeChanges + (change.attributes ? 1u : 0u);
        current = std::move(fresh);
        if (change.value || change.attributes) {
            changes.push_back(change);
        }
    }
}

// Called by openStream with the camera lock held. Stream creation fails with DeviceLost when the
// cause is a transport failure or a lost camera, and with Unsupported otherwise.
ArvStream* DeviceCore::createStream(Status& status) {
    if (ARV_IS_GV_DEVICE(device_)) {
        // The result of packet-size negotiation is discarded; stream creation goes ahead with
        // whatever packet size is then set.
        Error error;
        arv_gv_device_auto_packet_size(ARV_GV_DEVICE(device_), error.out());
    }
    Error error;
    ArvStream* stream = arv_device_create_stream(device_, nullptr, nullptr, error.out());
    if (!stream) {
        status = error.isTransportFailure() || lost() ? Status::DeviceLost : Status::Unsupported;
        return nullptr;
    }
    if (ARV_IS_GV_STREAM(stream)) {
        // With the default socket buffer most frames of a fast stream arrive incomplete; size it to the payload.
        g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_AUTO, "packet-resend",
                     ARV_GV_STREAM_PACKET_RESEND_ALWAYS, nullptr);
    }
    status = Status::Ok;
    return stream;
}

// Stores the listener as a shared_ptr to const, so notify can copy the pointer under the mutex and
// call it outside. A replacement made during a call keeps the old listener alive until that call
// returns. An empty function clears the listener.
void DeviceCore::setChangeListener(ChangeListener listener) {
    auto shared = listener ? std::make_shared<const ChangeListener>(std::move(listener)) : nullptr;
    std::lock_guard<std::mutex> lock(listenerMutex_);
    changeListener_ = std::move(shared);
}

void DeviceCore::setLostListener(LostListener listener) {
    auto shared = listener ? std::make_shared<const LostListener>(std::move(listener)) : nullptr;
    std::lock_guard<std::mutex> lock(listenerMutex_);
    lostListener_ = std::move(shared);
}

// Callers shown release the camera lock before calling this, so a listener may read from the
// device or write to it without a deadlock. An empty list never reaches the listener.
void DeviceCore::notify(const std::vector<FeatureChange>& changes) const {
    if (changes.empty()) {
        return;
    }
    std::shared_ptr<const ChangeListener> listener;
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener = changeListener_;
    }
    if (listener) {
        try {
            (*listener)(changes);
        } catch (...) {
            // A listener's failure must not end a write or the poll thread.
        }
    }
}

// Called only from the poll thread, once per loss. Exceptions are swallowed for the same reason as
// in notify.
void DeviceCore::notifyLost() const {
    std::shared_ptr<const LostListener> listener;
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener = lostListener_;
    }
    if (listener) {
        try {
            (*listener)();
        } catch (...) {
        }
    }
}

} // namespace detail

// ---------------------------------------------------------------------------------------------------------------------

namespace {

using detail::DeviceCore;
using detail::Error;

// Reads only the snapshot and never the camera. It returns an empty string for a missing feature
// or an invalid value, so callers treat empty as unknown.
std::string snapshotString(const DeviceCore& core, const char* name) {
    auto index = core.tree().find(name);
    if (!index) {
        return {};
    }
    const FeatureState state = core.state(*index);
    return state.valueValid ? state.stringValue : std::string();
}

// Integer and enumeration values come back as stored; floats are rounded to the nearest integer,
// so 2.5 gives 3. Any other kind, or an invalid value, gives nothing.
std::optional<std::int64_t> snapshotInt(const DeviceCore& core, const char* name) {
    auto index = core.tree().find(name);
    if (!index) {
        return std::nullopt;
    }
    const FeatureInfo& info = core.tree()[*index];
    const FeatureState state = core.state(*index);
    if (!state.valueValid) {
        return std::nullopt;
    }
    if (info.kind == FeatureKind::Integer || info.kind == FeatureKind::Enumeration) {
        return state.intValue;
    }
    if (info.kind == FeatureKind::Float) {
        return static_cast<std::int64_t>(std::llround(state.floatValue));
    }
    return std::nullopt;
}

std::string formatIPv4(std::uint32_t ip) {
    return std::to_string((ip >> 24) & 0xFF) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

// Uses only the low 48 bits, most significant byte first, in lowercase hex: 0x0011223344AA becomes
// "00:11:22:33:44:aa".
std::string formatMac(std::uint64_t mac) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int byte = 5; byte >= 0; --byte) {
        const unsigned value = static_cast<unsigned>((mac >> (8 * byte)) & 0xFF);
        text += digits[value >> 4];
        text += digits[value & 0xF];
        if (byte > 0) {
            text += ':';
        }
    }
    return text;
}

// What only the open camera can tell.
void refineInfo(DeviceCore& core) {
    // Overwrites fields of the core's info from the snapshot, so it needs the full refresh that
    // open() runs first. An empty or invalid value leaves the existing field as it was.
    DeviceInfo& info = core.info();
    const std::string family = snapshotString(core, "DeviceFamilyName");
    if (!family.empty()) {
        info.family = family;
    }
    // DeviceVersion is the fallback. The firmware fields change only when the text parses, so
    // unparsable text keeps the enumeration-time values.
    std::string firmware = snapshotString(core, "DeviceFirmwareVersion");
    if (firmware.empty()) {
        firmware = snapshotString(core, "DeviceVersion");
    }
    if (auto packed = parseFirmwareVersion(firmware)) {
        info.firmwareVersionText = firmware;
        info.firmwareVersion = packed;
    }
    const std::string userId = snapshotString(core, "DeviceUserID");
    if (!userId.empty()) {
        info.userId = userId;
        // Whenever a user id is present, deviceId is reset. It is set only for one to nine plain
        // digits, which fits strtoll without overflow: "123456789" gives 123456789, "cam1" or "-5"
        // gives 0.
        info.deviceId = 0;
        if (userId.size() <= 9 && std::all_of(userId.begin(), userId.end(),
                                              [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            info.deviceId = std::strtoll(userId.c_str(), nullptr, 10);
        }
    }
    if (auto speed = snapshotInt(core, "DeviceLinkSpeed")) {
        info.linkSpeed = *speed;
    } else if (auto mbps = snapshotInt(core, "GevLinkSpeed")) {
        // For example, 1000 Mbps becomes 125,000,000 bytes per second.
        info.linkSpeed = *mbps * 125000; // megabits per second to bytes per second
    }
    if (info.type == DeviceType::GEV) {
        if (auto mac = snapshotInt(core, "GevMACAddress")) {
            // The cast keeps the bit pattern; formatMac then reads only the low 48 bits.
            info.macAddress = formatMac(static_cast<std::uint64_t>(*mac));
        }
        if (auto ip = snapshotInt(core, "GevCurrentIPAddress")) {
            info.ipAddress = formatIPv4(static_cast<std::uint32_t>(*ip));
        }
    }
}

using Validator = std::function<Status(const FeatureInfo&, const FeatureState&)>;
using Applier = std::function<void(ArvGcFeatureNode*, GError**)>;

// Common path for every write and command. It checks for loss and waits at most the timeout for
// the camera lock, then checks for loss again, since it may have been lost during the wait. It
// re-reads live attributes and checks writability, then the validator, then applies. A timed-out
// wait gives Busy, or DeviceLost if the camera was lost meanwhile.
Status performWrite(DeviceCore& core, std::chrono::milliseconds timeout, FeatureIndex index, const Validator& validate,
                    const Applier& apply, bool command) {
    if (core.lost()) {
        return Status::DeviceLost;
    }
    std::unique_lock<detail::CameraLock> camera(core.cameraMutex, std::defer_lock);
    if (!camera.try_lock_for(timeout)) {
        return core.lost() ? Status::DeviceLost : Status::Busy;
    }
    if (core.lost()) {
        return Status::DeviceLost;
    }
    const FeatureInfo& info = core.tree()[index];
    // Limits and availability as the camera states them now, not as last polled.
    FeatureState fresh = core.state(index);
    core.readAttributes(index, fresh);
    Status status = Status::Ok;
    if (core.lost()) {
        status = Status::DeviceLost;
    } else if (!isWritable(info, fresh)) {
        status = Status::NotWritable;
    } else {
        // The validator sees the freshly read limits and entries. It may also stash data for the
        // applier, as the enumeration-by-name write does.
        status = validate(info, fresh);
    }
    if (status == Status::Ok) {
        Error error;
        apply(core.node(index), error.out());
        if (error) {
            status = core.failure(error);
        } else {
            core.success();
        }
    }
    // The written feature is re-read even after a refused or failed write, so the snapshot shows
    // what the camera actually holds. Invalidated features are added only after a successful
    // write.
    std::vector<FeatureIndex> refresh{index};
    if (status == Status::Ok) {
        refresh.insert(refresh.end(), info.invalidates.begin(), info.invalidates.end());
    }
    std::vector<FeatureChange> changes;
    core.refreshLocked(refresh, changes);
    // Unlocking before notify lets a listener call back into the device.
    camera.unlock();
    core.notify(changes);
    if (status == Status::Ok && command) {
        // The tree does not say what a command changes, so a successful command asks the poll
        // thread for a full sweep of every polled feature.
        core.wakeup().signal(&detail::Wakeup::sweep);
    }
    return status;
}

// Checks bounds first, then the step measured from the minimum, or from 0 when there is no
// minimum. With minimum 16 and increment 4, value 30 gives distance 14 and 14 % 4 = 2, so
// IncrementMismatch; value 32 passes.
Status checkInteger(const FeatureState& state, std::int64_t value) {
    if (state.intMin && value < *state.intMin) {
        return Status::TooSmall;
    }
    if (state.intMax && value > *state.intMax) {
        return Status::TooLarge;
    }
    if (state.intInc && *state.intInc > 1) {
        const std::int64_t base = state.intMin.value_or(0);
        // Unsigned arithmetic: the distance from the minimum may exceed the signed range.
        const auto distance = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(base);
        if (distance % static_cast<std::uint64_t>(*state.intInc) != 0) {
            return Status::IncrementMismatch;
        }
    }
    return Status::Ok;
}

// Rejects NaN and infinities before any bound check. The step is checked only when both an
// increment and a minimum are known. With minimum 0 and increment 0.5, value 1.25 gives 2.5 steps
// and is rejected, while 1.5 gives 3 steps and passes. The allowed error is 1e-6 of the step
// count, at least 1e-6.
Status checkFloat(const FeatureInfo& info, const FeatureState& state, double value) {
    if (!std::isfinite(value)) {
        return Status::InvalidValue;
    }
    if (state.floatMin && value < *state.floatMin) {
        return Status::TooSmall;
    }
    if (state.floatMax && value > *state.floatMax) {
        return Status::TooLarge;
    }
    if (info.hasIncrement && state.floatInc && state.floatMin) {
        const double steps = (value - *state.floatMin) / *state.floatInc;
        if (std::fabs(steps - std::round(steps)) > 1e-6 * std::max(1.0, std::fabs(steps))) {
            return Status::IncrementMismatch;
        }
    }
    return Status::Ok;
}

// Searches only the entries listed as available in the given state and returns the tree index of
// the match. Listed indexes beyond the tree's entries are skipped.
std::optional<std::size_t> availableEntryByValue(const FeatureInfo& info, const FeatureState& state,
                                                 std::int64_t value) {
    for (std::uint16_t k : state.availableEntries) {
        if (k < info.entries.size() && info.entries[k].value == value) {
            return k;
        }
    }
    return std::nullopt;
}

// Same search by name, with an exact, case-sensitive match.
std::optional<std::size_t> availableEntryByName(const FeatureInfo& info, const FeatureState& state,
                                                std::string_view name) {
    for (std::uint16_t k : state.availableEntries) {
        if (k < info.entries.size() && info.entries[k].name == name) {
            return k;
        }
    }
    return std::nullopt;
}

} // namespace

// Builds the fixed device-module feature list from info. When open is given, the open device's
// refined info replaces the argument, and the current subnet mask and gateway are added from its
// snapshot. Optional entries are left out when their value is unknown.
std::vector<ModuleFeature> deviceModuleFeatures(const DeviceInfo& deviceInfo, const GenICamDevice* open) {
    const DeviceInfo& info = open ? open->info() : deviceInfo;
    std::vector<ModuleFeature> features;
    auto text = [&](const char* name, const std::string& value, const char* description) {
        ModuleFeature feature;
        feature.name = name;
        feature.kind = FeatureKind::String;
        feature.stringValue = value;
        feature.description = description;
        features.push_back(std::move(feature));
    };
    auto integer = [&](const char* name, std::int64_t value, int representation, const char* description) {
        ModuleFeature feature;
        feature.name = name;
        feature.kind = FeatureKind::Integer;
        feature.intValue = value;
        feature.representation = representation;
        feature.description = description;
        features.push_back(std::move(feature));
    };
    text("DeviceID", info.transportId, "Identifier of the device on its transport.");
    text("DeviceVendorName", info.vendor, "Name of the device's manufacturer.");
    text("DeviceModelName", info.product, "Model name of the device.");
    text("DeviceSerialNumber", info.rawSerial, "Serial number as reported by the device.");
    {
        ModuleFeature type;
        type.name = "DeviceType";
        type.kind = FeatureKind::Enumeration;
        type.entries = {{"GEV", "GEV", {}, "GigE Vision device", 0},
                        {"U3V", "U3V", {}, "USB3 Vision device", 1},
                        {"Custom", "Custom", {}, "Other transport", 2}};
        // The integer follows the entries' order: GEV 0, U3V 1, and every other type 2.
        type.intValue = info.type == DeviceType::GEV ? 0 : info.type == DeviceType::U3V ? 1 : 2;
        type.stringValue = deviceTypeName(info.type);
        type.description = "Transport layer type of the device.";
        features.push_back(std::move(type));
    }
    if (info.linkSpeed) {
        integer("DeviceLinkSpeed", *info.linkSpeed, 0, "Speed of the device's link in bytes per second.");
    }
    if (info.type == DeviceType::GEV) {
        // The address and the MAC go through their text forms; text that does not parse, such as
        // an empty string, leaves the feature out.
        if (auto ip = parseIPv4(info.ipAddress)) {
            integer("GevDeviceIPAddress", *ip, 6, "Current IP address of the device.");
        }
        if (auto mac = parseMac(info.macAddress)) {
            integer("GevDeviceMACAddress", static_cast<std::int64_t>(*mac), 7, "MAC address of the device.");
        }
        if (open) {
            // Reads only the snapshot through readInt and adds a value only when the stored value
            // is valid.
            auto current = [&](const char* name) -> std::optional<std::int64_t> {
                std::int64_t value = 0;
                auto index = open->tree().find(name);
                if (index && open->state(*index).valueValid && open->readInt(*index, value) == Status::Ok) {
                    return value;
                }
                return std::nullopt;
            };
            if (auto mask = current("GevCurrentSubnetMask")) {
                integer("GevDeviceSubnetMask", *mask, 6, "Current subnet mask of the device.");
            }
            if (auto gateway = current("GevCurrentDefaultGateway")) {
                integer("GevDeviceGateway", *gateway, 6, "Current default gateway of the device.");
            }
        }
    }
    // A single stream channel is always reported.
    text("StreamID", "Stream0", "Identifier of the device's stream channel.");
    return features;
}

// ---------------------------------------------------------------------------------------------------------------------

std::unique_ptr<GenICamDevice> GenICamDevice::open(const DeviceInfo& info, const OpenOptions& options, Status* status,
                                                   std::string* failure) {
    // Every failure path reports through this. Both outputs are optional; on success only status
    // is written, as Ok.
    auto fail = [&](Status code, const std::string& text) -> std::unique_ptr<GenICamDevice> {
        if (status) {
            *status = code;
        }
        if (failure) {
            *failure = text;
        }
        return nullptr;
    };
    ArvDevice* device = nullptr;
    {
        // The transport mutex is held across the busy check, the transport open, taking control
        // and the insert. Two concurrent opens of one transport id therefore cannot both get
        // through, and the core's destructor erases the id under the same mutex.
        std::lock_guard<std::mutex> lock(detail::transportMutex());
        if (detail::openTransportIds().count(info.transportId)) {
            return fail(Status::Busy, "the camera is already open");
        }
        std::string why;
        device = detail::openTransportDevice(info, why);
        if (!device) {
            return fail(Status::DeviceLost, why);
        }
        // A GigE camera not yet controlled by this process is taken over here. If another
        // controller refuses, the device is released and Busy is returned with Aravis' message.
        if (ARV_IS_GV_DEVICE(device) && !arv_gv_device_is_controller(ARV_GV_DEVICE(device))) {
            Error error;
            if (!arv_gv_device_take_control(ARV_GV_DEVICE(device), error.out())) {
                g_object_unref(device);
                return fail(Status::Busy, "the camera is controlled by another application: " + error.message());
            }
        }
        detail::openTransportIds().insert(info.transportId);
    }
    // From here the core owns the device (and gives the transport id back when it goes).
    auto core = std::make_shared<DeviceCore>(device, info);
    // Dropping the core on this return releases the device and the transport id, so this failure
    // path needs no cleanup of its own.
    if (!core->genicam()) {
        return fail(Status::CameraError, "the camera has no readable GenICam description");
    }
    // build() must come first: it creates the tree and the snapshot slots that the refresh below
    // fills.
    core->build();
    {
        // The full refresh fills the snapshot before refineInfo reads it. Its changes are ignored
        // because no listener can be set before the device object exists.
        std::lock_guard<detail::CameraLock> camera(core->cameraMutex);
        std::vector<FeatureIndex> all(core->tree().size());
        for (FeatureIndex i = 0; i < all.size(); ++i) {
            all[i] = i;
        }
        std::vector<FeatureChange> ignored;
        core->refreshLocked(all, ignored);
    }
    // Repeated transport failures during that refresh can already have marked the camera lost.
    if (core->lost()) {
        return fail(Status::DeviceLost, "the camera stopped answering while it was opened");
    }
    refineInfo(*core);
    if (status) {
        *status = Status::Ok;
    }
    return std::unique_ptr<GenICamDevice>(new GenICamDevice(std::move(core), options));
}

// The poll thread starts last, after core_ and options_ are set, and reads the snapshot that
// open() has already filled.
GenICamDevice::GenICamDevice(std::shared_ptr<detail::DeviceCore> core, const OpenOptions& options)
    : core_(std::move(core)), options_(options) {
    poller_ = std::thread([this] { pollLoop(); });
}

// Signals stop and joins the poll thread before the members go. core_ is also shared with any
// Stream opened here, so the camera itself is released only when the last of them is gone.
GenICamDevice::~GenICamDevice() {
    core_->wakeup().signal(&detail::Wakeup::stop);
    if (poller_.joinable()) {
        poller_.join();
    }
}

const DeviceInfo& GenICamDevice::info() const {
    return core_->info();
}

const FeatureTree& GenICamDevice::tree() const {
    return core_->tree();
}

FeatureState GenICamDevice::state(FeatureIndex feature) const {
    return core_->state(feature);
}

// Answers from the snapshot without touching the camera; performWrite re-reads the live attributes
// before any write.
bool GenICamDevice::writable(FeatureIndex feature) const {
    if (!tree().contains(feature) || lost()) {
        return false;
    }
    return isWritable(tree()[feature], core_->state(feature));
}

// Answers from the snapshot without checking valueValid, so a value that failed its last read
// still returns its previous number. Booleans read as 0 or 1.
Status GenICamDevice::readInt(FeatureIndex feature, std::int64_t& value) const {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    const FeatureInfo& info = tree()[feature];
    if (info.kind != FeatureKind::Integer && info.kind != FeatureKind::Enumeration &&
        info.kind != FeatureKind::Boolean) {
        return Status::WrongType;
    }
    if (!isReadable(info)) {
        return Status::NotReadable;
    }
    value = core_->state(feature).intValue;
    return Status::Ok;
}

// Integers are converted to double. An unreadable feature gives NotReadable only for kinds this
// reader could have returned; for the others it gives WrongType.
Status GenICamDevice::readFloat(FeatureIndex feature, double& value) const {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    const FeatureInfo& info = tree()[feature];
    if (!isReadable(info)) {
        return info.kind == FeatureKind::Float || info.kind == FeatureKind::Integer ? Status::NotReadable
                                                                                    : Status::WrongType;
    }
    const FeatureState state = core_->state(feature);
    if (info.kind == FeatureKind::Float) {
        value = state.floatValue;
        return Status::Ok;
    }
    if (info.kind == FeatureKind::Integer) {
        value = static_cast<double>(state.intValue);
        return Status::Ok;
    }
    return Status::WrongType;
}

// Booleans come back as "On" or "Off", the same words writeString accepts. Register bytes are
// returned raw and may contain NUL characters.
Status GenICamDevice::readString(FeatureIndex feature, std::string& value) const {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    const FeatureInfo& info = tree()[feature];
    switch (info.kind) {
    case FeatureKind::String:
    case FeatureKind::Register:
    case FeatureKind::Enumeration:
    case FeatureKind::Boolean:
        break;
    default:
        return Status::WrongType;
    }
    if (!isReadable(info)) {
        return Status::NotReadable;
    }
    const FeatureState state = core_->state(feature);
    if (info.kind == FeatureKind::Boolean) {
        value = state.intValue ? "On" : "Off";
    } else {
        value = state.stringValue;
    }
    return Status::Ok;
}

std::vector<std::uint32_t> GenICamDevice::valueCounters() const {
    return core_->valueCounters();
}

// An enumeration value must be one of the entries available right now. A boolean takes only 0 or
// 1, so any other value is InvalidValue rather than being treated as true.
Status GenICamDevice::writeInt(FeatureIndex feature, std::int64_t value) {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    switch (tree()[feature].kind) {
    case FeatureKind::Integer:
        return performWrite(
            *core_, options_.accessTimeout, feature,
            [value](const FeatureInfo&, const FeatureState& state) { return checkInteger(state, value); },
            [value](ArvGcFeatureNode* node, GError** error) {
                arv_gc_integer_set_value(ARV_GC_INTEGER(node), value, error);
            },
            false);
    case FeatureKind::Enumeration:
        return performWrite(
            *core_, options_.accessTimeout, feature,
            [value](const FeatureInfo& info, const FeatureState& state) {
                return availableEntryByValue(info, state, value) ? Status::Ok : Status::InvalidValue;
            },
            [value](ArvGcFeatureNode* node, GError** error) {
                arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(node), value, error);
            },
            false);
    case FeatureKind::Boolean:
        return performWrite(
            *core_, options_.accessTimeout, feature,
            [value](const FeatureInfo&, const FeatureState&) {
                return value == 0 || value == 1 ? Status::Ok : Status::InvalidValue;
            },
            [value](ArvGcFeatureNode* node, GError** error) {
                arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node), value != 0, error);
            },
            false);
    default:
        return Status::WrongType;
    }
}

// Only Float features are accepted here; writeString parses text for Integer ones.
Status GenICamDevice::writeFloat(FeatureIndex feature, double value) {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    if (tree()[feature].kind != FeatureKind::Float) {
        return Status::WrongType;
    }
    return performWrite(
        *core_, options_.accessTimeout, feature,
        [value](const FeatureInfo& info, const FeatureState& state) { return checkFloat(info, state, value); },
        [value](ArvGcFeatureNode* node, GError** error) { arv_gc_float_set_value(ARV_GC_FLOAT(node), value, error); },
        false);
}

// The copied text lives until return, and performWrite runs its functions synchronously, so the
// lambdas below may capture it by reference.
Status GenICamDevice::writeString(FeatureIndex feature, std::string_view value) {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    const FeatureInfo& info = tree()[feature];
    const std::string text(value);
    switch (info.kind) {
    case FeatureKind::String:
        return performWrite(
            *core_, options_.accessTimeout, feature,
            [&text](const FeatureInfo&, const FeatureState& state) {
                // arv_gc_string_set_value takes a C string, which would end at an embedded NUL.
                if (text.find('\0') != std::string::npos) {
                    return Status::InvalidValue;
                }
                // A maximum length of 0 is unknown and disables the length check.
                return state.maxLength > 0 && static_cast<std::int64_t>(text.size()) > state.maxLength
                           ? Status::InvalidValue
                           : Status::Ok;
            },
            [&text](ArvGcFeatureNode* node, GError** error) {
                arv_gc_string_set_value(ARV_GC_STRING(node), text.c_str(), error);
            },
            false);
    case FeatureKind::Enumeration: {
        // The validator turns the name into the entry's value using the freshly read available
        // entries. It then stashes that value in this shared integer, the only state the validator
        // and the applier share.
        auto entryValue = std::make_shared<std::int64_t>(0);
        return performWrite(
            *core_, options_.accessTimeout, feature,
            [&text, entryValue](const FeatureInfo& entryInfo, const FeatureState& state) {
                auto k = availableEntryByName(entryInfo, state, text);
                if (!k) {
                    return Status::InvalidValue;
                }
                *entryValue = entryInfo.entries[*k].value;
                return Status::Ok;
            },
            [entryValue](ArvGcFeatureNode* node, GError** error) {
                arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(node), *entryValue, error);
            },
            false);
    }
    case FeatureKind::Boolean:
        // Accepts exactly these four spellings, case-sensitive, and writes them through writeInt.
        if (text == "On" || text == "1") {
            return writeInt(feature, 1);
        }
        if (text == "Off" || text == "0") {
            return writeInt(feature, 0);
        }
        return Status::InvalidValue;
    case FeatureKind::Integer: {
        // errno is cleared first so that ERANGE from this call is seen. Base 0 accepts hex ("0x1F"
        // gives 31) and octal with a leading zero ("010" gives 8). Empty text or any trailing
        // character, even a space, is rejected.
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || errno != 0 || !end || *end != '\0') {
            return Status::InvalidValue;
        }
        return writeInt(feature, number);
    }
    case FeatureKind::Float: {
        errno = 0;
        char* end = nullptr;
        // strtod also accepts "inf" and "nan"; writeFloat's check then rejects them. Overflow sets
        // ERANGE and is rejected here.
        const double number = std::strtod(text.c_str(), &end);
        if (text.empty() || errno != 0 || !end || *end != '\0') {
            return Status::InvalidValue;
        }
        return writeFloat(feature, number);
    }
    case FeatureKind::Register:
        // The text's bytes become the register contents, so the text length must match the
        // register length exactly.
        return writeRegister(feature, text.data(), text.size());
    default:
        return Status::WrongType;
    }
}

// The size must equal the register length from the fresh attributes, with no padding or
// truncation. A null pointer is allowed only with size 0.
Status GenICamDevice::writeRegister(FeatureIndex feature, const void* data, std::size_t size) {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    if (tree()[feature].kind != FeatureKind::Register) {
        return Status::WrongType;
    }
    if (!data && size > 0) {
        return Status::InvalidArgument;
    }
    return performWrite(
        *core_, options_.accessTimeout, feature,
        [size](const FeatureInfo&, const FeatureState& state) {
            return static_cast<std::int64_t>(size) == state.maxLength ? Status::Ok : Status::SizeMismatch;
        },
        [data, size](ArvGcFeatureNode* node, GError** error) {
            arv_gc_register_set(ARV_GC_REGISTER(node), data, size, error);
        },
        false);
}

// A command has no value to validate, so only writability is checked. Passing true makes a
// successful command trigger a full sweep.
Status GenICamDevice::execute(FeatureIndex feature) {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    if (tree()[feature].kind != FeatureKind::Command) {
        return Status::WrongType;
    }
    return performWrite(
        *core_, options_.accessTimeout, feature, [](const FeatureInfo&, const FeatureState&) { return Status::Ok; },
        [](ArvGcFeatureNode* node, GError** error) { arv_gc_command_execute(ARV_GC_COMMAND(node), error); }, true);
}

// Re-reads one feature immediately, outside the poll schedule. It gives Busy when the lock wait
// times out, and DeviceLost when the read itself marked the camera lost.
Status GenICamDevice::refresh(FeatureIndex feature) {
    if (!tree().contains(feature)) {
        return Status::NotFound;
    }
    if (lost()) {
        return Status::DeviceLost;
    }
    std::unique_lock<detail::CameraLock> camera(core_->cameraMutex, std::defer_lock);
    if (!camera.try_lock_for(options_.accessTimeout)) {
        return Status::Busy;
    }
    std::vector<FeatureChange> changes;
    core_->refreshLocked({feature}, changes);
    camera.unlock();
    core_->notify(changes);
    return lost() ? Status::DeviceLost : Status::Ok;
}

// Re-reads every feature under a single hold of the camera lock, so writes wait for the whole
// pass.
Status GenICamDevice::refreshAll() {
    if (lost()) {
        return Status::DeviceLost;
    }
    std::unique_lock<detail::CameraLock> camera(core_->cameraMutex, std::defer_lock);
    if (!camera.try_lock_for(options_.accessTimeout)) {
        return Status::Busy;
    }
    std::vector<FeatureIndex> all(tree().size());
    for (FeatureIndex i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    std::vector<FeatureChange> changes;
    core_->refreshLocked(all, changes);
    camera.unlock();
    core_->notify(changes);
    return lost() ? Status::DeviceLost : Status::Ok;
}

void GenICamDevice::setChangeListener(ChangeListener listener) {
    core_->setChangeListener(std::move(listener));
}

void GenICamDevice::setLostListener(LostListener listener) {
    core_->setLostListener(std::move(listener));
}

bool GenICamDevice::lost() const {
    return core_->lost();
}

// Counts finished poll batches; wakeups that read nothing, such as after a loss or with polling
// disabled, are not counted.
std::uint64_t GenICamDevice::pollCycles() const {
    return core_->pollCycles.load();
}

// The ArvDevice belongs to the core and stays valid only while the device or a stream from it
// still holds the core.
void* GenICamDevice::nativeHandle() const {
    return core_->device();
}

// Categories, chunk features and synthetic features are never polled. Every period reads
// maxReadsPerSecond times the period in ms, divided by 1000 features, but at least 8. Three
// quarters, at least one, go to features marked pollOften; the rest go to the others. For example,
// 200 reads per second at 100 ms gives 20: 15 frequent features and 5 others.
void GenICamDevice::pollLoop() {
    try {
        const FeatureTree& tree = core_->tree();
        std::vector<FeatureIndex> often;
        std::vector<FeatureIndex> rest;
        for (FeatureIndex i = 0; i < tree.size(); ++i) {
            const FeatureInfo& info = tree[i];
            if (info.kind == FeatureKind::Category || info.chunk || info.synthetic) {
                continue;
            }
            (info.pollOften ? often : rest).push_back(i);
        }
        const auto periodMs = static_cast<unsigned long long>(options_.pollPeriod.count());
        const std::size_t budget =
            std::max<std::size_t>(8, static_cast<std::size_t>(options_.maxReadsPerSecond * periodMs / 1000));
        const std::size_t oftenBudget = std::min(often.size(), std::max<std::size_t>(1, budget * 3 / 4));
        std::size_t oftenCursor = 0;
        std::size_t restCursor = 0;
        bool lostReported = false;
        detail::Wakeup& wakeup = core_->wakeup();
        // A period of 0 turns off timed polling; the thread then waits an hour at a time and wakes
        // only for a sweep, a stop or a loss.
        const auto wait = periodMs > 0 ? options_.pollPeriod : std::chrono::milliseconds(3600 * 1000);

        for (;;) {
            bool sweep = false;
            {
                std::unique_lock<std::mutex> lock(wakeup.mutex);
                wakeup.cv.wait_for(
                    lock, wait, [&] { return wakeup.stop || wakeup.sweep || (wakeup.lost.load() && !lostReported); });
                if (wakeup.stop) {
                    break;
                }
                sweep = wakeup.sweep;
                // The sweep flag is cleared under the mutex, so several commands before one wakeup
                // produce a single sweep.
                wakeup.sweep = false;
            }
            if (wakeup.lost.load()) {
                if (!lostReported) {
                    lostReported = true;
                    core_->notifyLost();
                }
                continue; // a lost camera is not polled (every access would block for seconds)
            }
            if (periodMs == 0 && !sweep) {
                continue;
            }
            std::vector<FeatureIndex> batch;
            if (sweep) {
                batch = often;
                batch.insert(batch.end(), rest.begin(), rest.end());
            } else {
                // oftenBudget never exceeds often.size(), so no feature appears twice in one
                // batch, and an empty list gives a budget of 0 and no modulo by zero. The cursors
                // carry over, so each period resumes where the previous one stopped.
                for (std::size_t k = 0; k < oftenBudget; ++k) {
                    batch.push_back(often[(oftenCursor + k) % often.size()]);
                }
                oftenCursor = often.empty() ? 0 : (oftenCursor + oftenBudget) % often.size();
                // The inner min keeps the subtraction from wrapping below zero.
                const std::size_t restBudget = std::min(rest.size(), budget - std::min(budget, oftenBudget));
                for (std::size_t k = 0; k < restBudget; ++k) {
                    batch.push_back(rest[(restCursor + k) % rest.size()]);
                }
                restCursor = rest.empty() ? 0 : (restCursor + restBudget) % rest.size();
            }
            std::vector<FeatureChange> changes;
            for (FeatureIndex index : batch) {
                {
                    // Stop is checked before every read, so the destructor's join waits for at
                    // most one more feature read.
                    std::lock_guard<std::mutex> lock(wakeup.mutex);
                    if (wakeup.stop) {
                        break;
                    }
                }
                if (wakeup.lost.load()) {
                    break;
                }
                // One feature per lock, so that writes wait at most one feature read.
                std::lock_guard<detail::CameraLock> camera(core_->cameraMutex);
                core_->refreshLocked({index}, changes);
            }
            // The whole batch's changes go out together, after the last camera lock has been
            // released.
            core_->notify(changes);
            core_->pollCycles.fetch_add(1);
        }
    } catch (...) {
        // The poll must never take the process down; the snapshot simply stops moving.
    }
}

// Creates the stream under the camera lock. The Stream gets a shared reference to the core, so the
// camera stays open for as long as the stream exists.
std::unique_ptr<Stream> GenICamDevice::openStream(Status* status) {
    auto fail = [&](Status code) -> std::unique_ptr<Stream> {
        if (status) {
            *status = code;
        }
        return nullptr;
    };
    if (lost()) {
        return fail(Status::DeviceLost);
    }
    std::unique_lock<detail::CameraLock> camera(core_->cameraMutex, std::defer_lock);
    if (!camera.try_lock_for(options_.accessTimeout)) {
        return fail(Status::Busy);
    }
    Status created = Status::Ok;
    ArvStream* arvStream = core_->createStream(created);
    if (!arvStream) {
        return fail(created);
    }
    auto handle = std::make_unique<detail::StreamHandle>();
    handle->stream = arvStream;
    if (status) {
        *status = Status::Ok;
    }
    return std::unique_ptr<Stream>(new Stream(core_, std::move(handle)));
}

} // namespace tzdm::genicam

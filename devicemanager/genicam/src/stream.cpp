/*
 * Drives image acquisition into memory that the caller owns, through one Aravis stream per Stream
 * object. queue wraps the caller's block in an ArvBuffer that carries the cookie, records the
 * cookie in queued_ and hands the buffer to Aravis. pop waits in short slices for a filled buffer,
 * copies its geometry, format and chunk values into a Frame, counts it and forgets the cookie.
 * start and stop take the camera lock, toggle the transport lock and run the acquisition command,
 * then refresh the dependent features and notify listeners. flush replaces the Aravis stream and
 * returns every cookie still outstanding. streamLock_ is held shared by pop, queue and statistics
 * and exclusively by flush and the destructor; mutex_ guards queued_, the counters, retired_ and
 * the chunk parser.
 */
#include "tzdm_genicam/stream.h"

#include "device_core.h"

#include <algorithm>
#include <cstdint>

namespace tzdm::genicam {

namespace detail {

// The parser is released before the stream it reads from.
StreamHandle::~StreamHandle() {
    if (parser) {
        g_object_unref(parser);
    }
    if (stream) {
        // Stops the receiving thread and drops every buffer; the memory behind them stays the caller's.
        g_object_unref(stream);
    }
}

} // namespace detail

namespace {

using detail::DeviceCore;
using detail::Error;

// Missing packets and timeouts still deliver partial data, so they map to Incomplete. Aborted and
// cleared buffers map to Aborted, and any other status maps to Failed.
FrameStatus frameStatusOf(ArvBufferStatus status) {
    switch (status) {
    case ARV_BUFFER_STATUS_SUCCESS:
        return FrameStatus::Complete;
    case ARV_BUFFER_STATUS_MISSING_PACKETS:
    case ARV_BUFFER_STATUS_TIMEOUT:
        return FrameStatus::Incomplete;
    case ARV_BUFFER_STATUS_ABORTED:
    case ARV_BUFFER_STATUS_CLEARED:
        return FrameStatus::Aborted;
    default:
        return FrameStatus::Failed;
    }
}

// pop asks for an image region and pixel format only for these payload types.
bool carriesImage(ArvBuffer* buffer) {
    switch (arv_buffer_get_payload_type(buffer)) {
    case ARV_BUFFER_PAYLOAD_TYPE_IMAGE:
    case ARV_BUFFER_PAYLOAD_TYPE_EXTENDED_CHUNK_DATA:
    case ARV_BUFFER_PAYLOAD_TYPE_MULTIPART:
        return true;
    default:
        return false;
    }
}

// Executes a command or sets an integer feature by name, if the camera has it. Needs the camera lock.
Status setIfPresent(DeviceCore& core, const char* name, std::int64_t value) {
    // An absent node, or one that is not an integer, counts as success. This lets cameras without
    // "TLParamsLocked" start and stop normally.
    ArvGcNode* node = arv_gc_get_node(core.genicam(), name);
    if (!node || !ARV_IS_GC_INTEGER(node)) {
        return Status::Ok;
    }
    Error error;
    arv_gc_integer_set_value(ARV_GC_INTEGER(node), value, error.out());
    // On failure the status comes from core.failure, which receives the GError.
    return error ? core.failure(error) : Status::Ok;
}

// Unlike setIfPresent, a missing command is an error (Unsupported), because acquisition cannot
// start without it.
Status executeCommand(DeviceCore& core, const char* name) {
    ArvGcNode* node = arv_gc_get_node(core.genicam(), name);
    if (!node || !ARV_IS_GC_COMMAND(node)) {
        return Status::Unsupported;
    }
    Error error;
    arv_gc_command_execute(ARV_GC_COMMAND(node), error.out());
    if (error) {
        return core.failure(error);
    }
    // Only a successful execution is reported to the core as success.
    core.success();
    return Status::Ok;
}

// Gathers the features to re-read after acquisition starts or stops. These are the lock readers,
// plus the lock node, the command and "AcquisitionStatus" with the features each of those three
// invalidates. Names the tree lacks are skipped, and the list may contain duplicates.
std::vector<FeatureIndex> afterAcquisitionChange(const DeviceCore& core, const char* command) {
    std::vector<FeatureIndex> refresh = core.lockReaders();
    for (const char* name : {"TLParamsLocked", command, "AcquisitionStatus"}) {
        if (auto index = core.tree().find(name)) {
            refresh.push_back(*index);
            const auto& more = core.tree()[*index].invalidates;
            refresh.insert(refresh.end(), more.begin(), more.end());
        }
    }
    return refresh;
}

// What the transport counts for one Aravis stream.
StreamStatistics transportCounts(ArvStream* stream) {
    // The completed count from Aravis is read but dropped; completed and incomplete frames come
    // from pop's own counters.
    StreamStatistics statistics;
    guint64 completed = 0;
    guint64 failures = 0;
    guint64 underruns = 0;
    arv_stream_get_statistics(stream, &completed, &failures, &underruns);
    statistics.failures = failures;
    statistics.underruns = underruns;
    const guint infos = arv_stream_get_n_infos(stream);
    for (guint id = 0; id < infos; ++id) {
        // Only 64-bit unsigned infos are read, and only the three names below are used. Any other
        // info is ignored, and a missing one leaves its field at its default.
        if (arv_stream_get_info_type(stream, id) != G_TYPE_UINT64) {
            continue;
        }
        const std::string name = detail::toString(arv_stream_get_info_name(stream, id));
        const guint64 value = arv_stream_get_info_uint64(stream, id);
        if (name == "n_resent_packets") {
            statistics.resentPackets = value;
        } else if (name == "n_missing_packets") {
            statistics.missingPackets = value;
        } else if (name == "n_transferred_bytes") {
            statistics.transferredBytes = value;
        }
    }
    return statistics;
}

} // namespace

Stream::Stream(std::shared_ptr<detail::DeviceCore> core, std::unique_ptr<detail::StreamHandle> handle)
    : core_(std::move(core)), handle_(std::move(handle)) {}

// The exclusive lock waits until any pop or queue still holding the shared lock has left.
Stream::~Stream() {
    if (running_.load()) {
        stop();
    }
    std::unique_lock<std::shared_mutex> streamLock(streamLock_);
    if (core_->lost() && handle_) {
        // Closing the stream channel of a lost camera times out: release it in the background, before the device
        // (releases run in the order posted).
        auto* handle = handle_.release();
        detail::releaseInBackground([handle] { delete handle; });
    }
    // After a background release handle_ is already empty and this does nothing; otherwise it
    // closes the stream here.
    handle_.reset();
}

// The checks run in this order: bad arguments, lost camera, missing stream. A stream can be
// missing after a flush that could not reopen it.
Status Stream::queue(void* memory, std::size_t size, std::uint64_t cookie) {
    if (!memory || size == 0) {
        return Status::InvalidArgument;
    }
    if (core_->lost()) {
        return Status::DeviceLost;
    }
    std::shared_lock<std::shared_mutex> streamLock(streamLock_);
    if (!handle_ || !handle_->stream) {
        return Status::CameraError;
    }
    // The buffer only wraps the caller's memory: Aravis never frees it.
    ArvBuffer* buffer =
        arv_buffer_new_full(size, memory, reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(cookie)), nullptr);
    // The cookie is recorded and the buffer pushed under mutex_. pop's bookkeeping also takes
    // mutex_, so it cannot look for a cookie before that cookie is recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(cookie);
    arv_stream_push_buffer(handle_->stream, buffer);
    return Status::Ok;
}

// The stream lock is taken per slice and released between slices, so flush can take the stream
// exclusively while a caller waits.
Status Stream::pop(std::chrono::milliseconds timeout, Frame& frame) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ArvBuffer* buffer = nullptr;
    std::shared_lock<std::shared_mutex> streamLock(streamLock_, std::defer_lock);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        // Short slices, so that a lost camera ends the wait within a fraction of a second and a flush on another
        // thread gets the stream.
        const auto slice =
            std::clamp<std::chrono::microseconds>(left, std::chrono::microseconds(0), std::chrono::microseconds(50000));
        // With a 120 ms timeout, the slices are 50, 50 and then about 20 ms; if no buffer has
        // arrived by then, the deadline check returns Timeout.
        streamLock.lock();
        if (!handle_ || !handle_->stream) {
            return core_->lost() ? Status::DeviceLost : Status::CameraError;
        }
        // Aravis' timed pop takes microseconds. A zero timeout, or an expired one, makes exactly
        // one non-blocking attempt.
        buffer = slice.count() > 0 ? arv_stream_timeout_pop_buffer(handle_->stream, static_cast<guint64>(slice.count()))
                                   : arv_stream_try_pop_buffer(handle_->stream);
        if (buffer) {
            break; // keep the stream locked: the chunk parser and the queue bookkeeping follow
        }
        streamLock.unlock();
        if (core_->lost()) {
            return Status::DeviceLost;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Status::Timeout;
        }
    }

    // Resetting the frame keeps fields from an earlier pop, such as chunks or image geometry, from
    // carrying over to this one.
    frame = Frame{};
    frame.cookie = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(arv_buffer_get_user_data(buffer)));
    std::size_t size = 0;
    frame.memory = const_cast<void*>(arv_buffer_get_data(buffer, &size));
    frame.memorySize = size;
    frame.status = frameStatusOf(arv_buffer_get_status(buffer));
    frame.frameId = arv_buffer_get_frame_id(buffer);
    frame.timestampNs = arv_buffer_get_timestamp(buffer);
    frame.systemTimestampNs = arv_buffer_get_system_timestamp(buffer);
    // Aborted or failed buffers and payloads without an image keep the default image fields.
    // Callers see only the memory, cookie, status, id and timestamps.
    if (frame.status != FrameStatus::Aborted && frame.status != FrameStatus::Failed && carriesImage(buffer)) {
        frame.pfnc = arv_buffer_get_image_pixel_format(buffer);
        frame.format = mapPixelFormat(frame.pfnc);
        gint x = 0;
        gint y = 0;
        gint width = 0;
        gint height = 0;
        arv_buffer_get_image_region(buffer, &x, &y, &width, &height);
        frame.offsetX = x;
        frame.offsetY = y;
        frame.width = width;
        frame.height = height;
        gint paddingX = 0;
        gint paddingY = 0;
        arv_buffer_get_image_padding(buffer, &paddingX, &paddingY);
        frame.paddingX = paddingX;
        std::size_t imageSize = 0;
        frame.imageData = arv_buffer_get_image_data(buffer, &imageSize);
        frame.imageSize = imageSize;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (frame.status == FrameStatus::Complete || frame.status == FrameStatus::Incomplete) {
        if (arv_buffer_has_chunks(buffer)) {
            // The parser is created on the first buffer that has chunks and kept until flush or
            // the destructor. If creation fails, the next chunked buffer tries again.
            if (!handle_->parser) {
                handle_->parser = arv_device_create_chunk_parser(core_->device());
            }
            if (handle_->parser) {
                const FeatureTree& tree = core_->tree();
                // Every feature marked as chunk is read by name. Enumerations are reported as
                // their integer value, other kinds are skipped, and a failed read leaves that
                // feature out of frame.chunks.
                for (FeatureIndex i = 0; i < tree.size(); ++i) {
                    const FeatureInfo& info = tree[i];
                    if (!info.chunk) {
                        continue;
                    }
                    ChunkValue value;
                    value.feature = i;
                    value.kind = info.kind;
                    Error error;
                    switch (info.kind) {
                    case FeatureKind::Integer:
                    case FeatureKind::Enumeration:
                        value.kind = FeatureKind::Integer;
                        value.intValue =
                            arv_chunk_parser_get_integer_value(handle_->parser, buffer, info.name.c_str(), error.out());
                        break;
                    case FeatureKind::Float:
                        value.floatValue =
                            arv_chunk_parser_get_float_value(handle_->parser, buffer, info.name.c_str(), error.out());
                        break;
                    case FeatureKind::Boolean:
                        value.intValue =
                            arv_chunk_parser_get_boolean_value(handle_->parser, buffer, info.name.c_str(), error.out())
                                ? 1
                                : 0;
                        break;
                    case FeatureKind::String:
                        value.stringValue = detail::toString(
                            arv_chunk_parser_get_string_value(handle_->parser, buffer, info.name.c_str(), error.out()));
                        break;
                    default:
                        continue;
                    }
                    if (!error) {
                        frame.chunks.push_back(std::move(value));
                    }
                }
            }
        }
        (frame.status == FrameStatus::Complete ? completed_ : incomplete_)++;
    }
    // A cookie missing from queued_, for example after a flush returned it, is left alone.
    auto it = std::find(queued_.begin(), queued_.end(), frame.cookie);
    if (it != queued_.end()) {
        queued_.erase(it);
    }
    // Drops the wrapper only: the memory is the caller's again.
    g_object_unref(buffer);
    return Status::Ok;
}

// A call while running returns Ok without touching the camera. If the camera lock is still held by
// someone else after 5 s, the result is Busy.
Status Stream::start() {
    if (core_->lost()) {
        return Status::DeviceLost;
    }
    if (running_.load()) {
        return Status::Ok;
    }
    std::unique_lock<detail::CameraLock> camera(core_->cameraMutex, std::defer_lock);
    if (!camera.try_lock_for(std::chrono::seconds(5))) {
        return Status::Busy;
    }
    // Transport parameters are locked before the start command. If the command fails they are
    // unlocked again, and the unlock result is ignored so the start error is what gets reported.
    Status status = setIfPresent(*core_, "TLParamsLocked", 1);
    if (status == Status::Ok) {
        status = executeCommand(*core_, "AcquisitionStart");
        if (status != Status::Ok) {
            setIfPresent(*core_, "TLParamsLocked", 0);
        }
    }
    std::vector<FeatureChange> changes;
    // The features are refreshed whether or not the start succeeded, because the lock node may
    // have changed either way.
    core_->refreshLocked(afterAcquisitionChange(*core_, "AcquisitionStart"), changes);
    camera.unlock();
    // Listeners are notified after the camera lock is released.
    core_->notify(changes);
    if (status == Status::Ok) {
        // running_ becomes true only after a successful start.
        running_.store(true);
        core_->wakeup().signal(&detail::Wakeup::sweep);
    }
    return status;
}

Status Stream::stop() {
    // The flag is cleared before any check. A second or concurrent stop returns Ok, and running_
    // stays false even when this call then fails with DeviceLost or Busy.
    if (!running_.exchange(false)) {
        return Status::Ok;
    }
    if (core_->lost()) {
        return Status::DeviceLost;
    }
    std::unique_lock<detail::CameraLock> camera(core_->cameraMutex, std::defer_lock);
    if (!camera.try_lock_for(std::chrono::seconds(5))) {
        return Status::Busy;
    }
    Status status = executeCommand(*core_, "AcquisitionStop");
    // The unlock runs even if AcquisitionStop failed. A stop error takes precedence over an unlock
    // error in the result.
    const Status unlock = setIfPresent(*core_, "TLParamsLocked", 0);
    if (status == Status::Ok) {
        status = unlock;
    }
    std::vector<FeatureChange> changes;
    core_->refreshLocked(afterAcquisitionChange(*core_, "AcquisitionStop"), changes);
    camera.unlock();
    core_->notify(changes);
    core_->wakeup().signal(&detail::Wakeup::sweep);
    return status;
}

bool Stream::running() const {
    return running_.load();
}

// The exclusive lock waits until no pop or queue is inside the stream.
std::vector<std::uint64_t> Stream::flush() {
    std::unique_lock<std::shared_mutex> streamLock(streamLock_);
    // The stream is replaced: releasing the old one ends its receiving thread and drops every wrapper, so nothing
    // writes into the caller's memory afterwards. (Stopping and restarting Aravis' receiving thread is not enough:
    // the fake camera's thread keeps writing into a block it had taken before.)
    if (handle_) {
        if (handle_->stream) {
            // The old stream's transport counts are folded into retired_ before it is released, so
            // statistics stays cumulative across flushes.
            const StreamStatistics counts = transportCounts(handle_->stream);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                retired_.failures += counts.failures;
                retired_.underruns += counts.underruns;
                retired_.resentPackets += counts.resentPackets;
                retired_.missingPackets += counts.missingPackets;
                retired_.transferredBytes += counts.transferredBytes;
            }
            g_object_unref(handle_->stream);
            handle_->stream = nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (handle_->parser) {
            g_object_unref(handle_->parser);
            handle_->parser = nullptr;
        }
    }
    std::vector<std::uint64_t> cookies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every cookie that has not been popped goes back to the caller, and queued_ is left
        // empty.
        cookies.swap(queued_);
    }
    // A replacement stream is made only if the camera is not lost and its lock can be taken within
    // 5 s. Otherwise stream stays null, and later queue and pop calls fail with CameraError or
    // DeviceLost.
    if (handle_ && !core_->lost()) {
        std::unique_lock<detail::CameraLock> camera(core_->cameraMutex, std::defer_lock);
        if (camera.try_lock_for(std::chrono::seconds(5))) {
            Status status = Status::Ok;
            handle_->stream = core_->createStream(status);
        }
    }
    return cookies;
}

std::size_t Stream::queuedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_.size();
}

// The live stream's counts are added to those of the streams retired by flush. Frame counts come
// from pop.
StreamStatistics Stream::statistics() const {
    StreamStatistics statistics;
    {
        std::shared_lock<std::shared_mutex> streamLock(streamLock_);
        if (handle_ && handle_->stream) {
            statistics = transportCounts(handle_->stream);
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    statistics.failures += retired_.failures;
    statistics.underruns += retired_.underruns;
    statistics.resentPackets += retired_.resentPackets;
    statistics.missingPackets += retired_.missingPackets;
    statistics.transferredBytes += retired_.transferredBytes;
    statistics.completed = completed_;
    statistics.incomplete = incomplete_;
    return statistics;
}

// Returns 0 when the camera has no "PayloadSize" feature, when its state holds no valid value, or
// when that value is not positive.
std::size_t Stream::payloadSize() const {
    auto index = core_->tree().find("PayloadSize");
    if (!index) {
        return 0;
    }
    const FeatureState state = core_->state(*index);
    return state.valueValid && state.intValue > 0 ? static_cast<std::size_t>(state.intValue) : 0;
}

} // namespace tzdm::genicam

// Streaming from a GenICam camera into memory the caller owns (the request engine's request buffers): no copy.
//
// Life of a buffer: queue() hands a block of memory to the stream; the camera fills it; pop() returns it as a Frame;
// the caller processes it and queues it again. While queued, the memory belongs to the stream and must stay valid;
// flush() and the destructor return every queued block to the caller (no later write into it).
//
// Thread safety: queue, pop, flush and statistics may be called from different threads; pop blocks only its caller.
#pragma once

#include "tzdm_genicam/feature_model.h"
#include "tzdm_genicam/pixel_formats.h"
#include "tzdm_genicam/status.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tzdm::genicam {

namespace detail {
class DeviceCore;
struct StreamHandle;
} // namespace detail

enum class FrameStatus {
    Complete,   ///< every byte arrived
    Incomplete, ///< image data present but parts are missing (lost packets, timeout inside the frame)
    Aborted,    ///< the buffer was returned unfilled (flush, stop)
    Failed,     ///< the buffer holds no usable data (size mismatch, wrong packet id, unknown error)
};

/// A chunk value that came with a frame.
struct ChunkValue {
    FeatureIndex feature = 0;
    FeatureKind kind = FeatureKind::Integer; ///< Integer, Float, Boolean or String
    std::int64_t intValue = 0;
    double floatValue = 0.0;
    std::string stringValue;
};

struct Frame {
    std::uint64_t cookie = 0; ///< the caller's value given to queue()
    void* memory = nullptr;   ///< the caller's block
    std::size_t memorySize = 0;
    FrameStatus status = FrameStatus::Failed;
    std::uint64_t frameId = 0;
    std::uint64_t timestampNs = 0;       ///< the camera's timestamp (device ticks converted by the transport)
    std::uint64_t systemTimestampNs = 0; ///< host time of arrival, nanoseconds since 1970-01-01 UTC
    std::uint32_t pfnc = 0;              ///< the camera's pixel format code
    BufferFormat format;                 ///< the device manager's format, parity and bytes per pixel
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    int paddingX = 0;                ///< bytes at the end of each line
    const void* imageData = nullptr; ///< start of the image inside `memory`
    std::size_t imageSize = 0;       ///< bytes of image data
    std::vector<ChunkValue> chunks;  ///< chunk features found in the frame
};

struct StreamStatistics {
    std::uint64_t completed = 0;      ///< frames delivered complete
    std::uint64_t incomplete = 0;     ///< frames delivered incomplete
    std::uint64_t failures = 0;       ///< frames that failed (transport's count)
    std::uint64_t underruns = 0;      ///< frames lost because no buffer was queued
    std::uint64_t resentPackets = 0;  ///< GigE Vision: packets requested again
    std::uint64_t missingPackets = 0; ///< GigE Vision: packets that never arrived
    std::uint64_t transferredBytes = 0;
};

class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// Hands a block to the stream. `size` must hold the current payload (PayloadSize) or frames come back Failed.
    Status queue(void* memory, std::size_t size, std::uint64_t cookie);
    /// Waits up to `timeout` for a filled block. Timeout when none arrived, DeviceLost when the camera is gone.
    Status pop(std::chrono::milliseconds timeout, Frame& frame);
    /// Locks the transport parameters ("TLParamsLocked") and executes "AcquisitionStart".
    Status start();
    /// Executes "AcquisitionStop" and unlocks the transport parameters. Queued blocks stay queued.
    Status stop();
    bool running() const;
    /// Returns every queued block (filled or not) to the caller; their cookies, oldest first. Nothing is written into
    /// them afterwards. A pop waiting on another thread returns Timeout.
    std::vector<std::uint64_t> flush();
    std::size_t queuedCount() const;
    StreamStatistics statistics() const;
    /// The camera's current payload size in bytes (from the snapshot).
    std::size_t payloadSize() const;

private:
    friend class GenICamDevice;
    Stream(std::shared_ptr<detail::DeviceCore> core, std::unique_ptr<detail::StreamHandle> handle);

    // Lock order: streamLock_, then mutex_; streamLock_ before the device's camera lock.
    std::shared_ptr<detail::DeviceCore> core_;
    mutable std::shared_mutex streamLock_;         // shared: using the Aravis stream; exclusive: replacing it (flush)
    std::unique_ptr<detail::StreamHandle> handle_; // guarded by streamLock_
    mutable std::mutex mutex_;                     // guards queued_, the counts and the chunk parser
    std::vector<std::uint64_t> queued_;            // cookies in queue order; guarded by mutex_
    std::uint64_t incomplete_ = 0;                 // guarded by mutex_
    std::uint64_t completed_ = 0;                  // guarded by mutex_
    StreamStatistics retired_;                     // transport counts of streams replaced by flush(); guarded by mutex_
    std::atomic<bool> running_{false};
};

} // namespace tzdm::genicam

// The shared state of an open camera (internal): the Aravis device, its nodes, the snapshot and the locks.
// Held by shared_ptr by the device object and by each of its streams.
#pragma once

#include "feature_tree_builder.h"
#include "tzdm_genicam/device.h"

#include "aravis_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tzdm::genicam::detail {

/// Wakes the poll thread: stop requests, a lost camera, a requested full sweep. Outlives every emission of Aravis'
/// "control-lost" signal (GLib keeps it through the closure), so the signal handler may always touch it.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;  // guarded by mutex
    bool sweep = false; // guarded by mutex
    std::atomic<bool> lost{false};

    void signal(bool Wakeup::*flag) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            this->*flag = true;
        }
        cv.notify_all();
    }
    void markLost() {
        lost.store(true);
        { std::lock_guard<std::mutex> lock(mutex); }
        cv.notify_all();
    }
};

/// A mutex with a timed lock, built on std::mutex and a condition variable. (std::timed_mutex::try_lock_for uses
/// pthread_mutex_clocklock, which ThreadSanitizer does not understand.) Meets TimedLockable.
class CameraLock {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        released_.wait(guard, [this] { return !held_; });
        held_ = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (held_) {
            return false;
        }
        held_ = true;
        return true;
    }
    template <typename Rep, typename Period> bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!released_.wait_for(guard, timeout, [this] { return !held_; })) {
            return false;
        }
        held_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_ = false;
        }
        released_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false; // guarded by mutex_
};

class DeviceCore {
public:
    DeviceCore(ArvDevice* device, DeviceInfo info);
    ~DeviceCore();

    ArvDevice* device() const { return device_; }
    ArvGc* genicam() const { return genicam_; }
    const FeatureTree& tree() const { return tree_; }
    const DeviceInfo& info() const { return info_; }
    DeviceInfo& info() { return info_; }
    Wakeup& wakeup() { return *wakeup_; }
    bool lost() const { return wakeup_->lost.load(); }

    /// Builds the tree and connects the "control-lost" signal. No camera traffic.
    void build();

    // Lock order: cameraMutex, then snapshotMutex. listenerMutex is never held together with another lock.
    CameraLock cameraMutex; // serialises every access to the camera and its GenICam nodes
    std::atomic<std::uint64_t> pollCycles{0};

    FeatureState state(FeatureIndex index) const;
    std::vector<std::uint32_t> valueCounters() const;

    /// Reads features from the camera into the snapshot and appends what changed. Needs cameraMutex.
    void refreshLocked(const std::vector<FeatureIndex>& features, std::vector<FeatureChange>& changes);
    /// Reads availability, lock state and limits of one feature into `state`. Needs cameraMutex.
    void readAttributes(FeatureIndex index, FeatureState& state);
    /// Reads the value of one feature into `state`. Needs cameraMutex.
    void readValue(FeatureIndex index, FeatureState& state);
    /// Converts a failed access into a status; repeated transport failures mark the camera lost.
    Status failure(const Error& error);
    /// Counts a successful access (resets the transport failure count).
    void success() { transportFailures_.store(0); }

    ArvGcFeatureNode* node(FeatureIndex index) const { return bindings_[index].node; }
    const NodeBinding& binding(FeatureIndex index) const { return bindings_[index]; }
    /// Features whose state follows the transport lock ("TLParamsLocked").
    const std::vector<FeatureIndex>& lockReaders() const { return lockReaders_; }

    /// Creates an Aravis stream on the camera's first channel (GigE Vision: packet size negotiated, socket buffer
    /// sized to the payload, resends on). Needs cameraMutex. nullptr with `status` on failure.
    ArvStream* createStream(Status& status);

    void setChangeListener(ChangeListener listener);
    void setLostListener(LostListener listener);
    void notify(const std::vector<FeatureChange>& changes) const;
    void notifyLost() const;

private:
    ArvDevice* device_; // owned reference
    ArvGc* genicam_;    // owned by device_
    DeviceInfo info_;
    FeatureTree tree_;
    std::vector<NodeBinding> bindings_;
    std::vector<FeatureIndex> lockReaders_;
    std::shared_ptr<Wakeup> wakeup_;
    gulong controlLostHandler_ = 0;
    std::atomic<int> transportFailures_{0};

    mutable std::mutex snapshotMutex_;
    std::vector<FeatureState> snapshot_; // guarded by snapshotMutex_

    mutable std::mutex listenerMutex_;
    std::shared_ptr<const ChangeListener> changeListener_; // guarded by listenerMutex_
    std::shared_ptr<const LostListener> lostListener_;     // guarded by listenerMutex_
};

/// The Aravis stream behind a Stream object.
struct StreamHandle {
    ArvStream* stream = nullptr;      // owned reference
    ArvChunkParser* parser = nullptr; // owned; made on the first frame with chunk data (guarded by Stream::mutex_)
    StreamHandle() = default;
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;
    ~StreamHandle();
};

} // namespace tzdm::genicam::detail

// Internal helpers around Aravis and GLib shared by the driver's sources.
#pragma once

#include <arv.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace tzdm::genicam::detail {

/// Serialises Aravis' process-wide state: the interface singletons, their device lists and opening devices.
/// Lock order: transportMutex() before any device's camera lock.
std::mutex& transportMutex();

/// Transport ids of the cameras this process has open (guarded by transportMutex()). Discovery never contacts them
/// a second time (a known-address probe would fight the open connection for control).
std::set<std::string>& openTransportIds();

/// Disables Aravis' own GigE Vision discovery in its global device list unless it is wanted, so that nothing in the
/// process broadcasts by accident. Needs transportMutex().
void applyInterfacePolicy(bool gigeWanted);

/// Runs releases of Aravis objects that may block for seconds (a lost GigE Vision camera: leaving control and
/// closing the stream channel time out) on a thread of its own, in the order posted, so that closing never waits.
void releaseInBackground(std::function<void()> job);

/// Waits until every posted release ran.
void waitForReleases();

/// The interface singleton of a protocol ("GigEVision", "USB3Vision", "Fake"), nullptr for an unknown one.
ArvInterface* interfaceForProtocol(const std::string& protocol);

/// Owns a GError; `out()` hands out the address for one Aravis call.
class Error {
public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { clear(); }

    GError** out() {
        clear();
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    std::string message() const { return error_ ? error_->message : std::string(); }
    void clear() {
        if (error_) {
            g_error_free(error_);
            error_ = nullptr;
        }
    }

    /// True for failures of the transport itself (timeouts, disconnection), as opposed to GenICam evaluation errors.
    bool isTransportFailure() const {
        if (!error_ || error_->domain != arv_device_error_quark()) {
            return false;
        }
        return error_->code == ARV_DEVICE_ERROR_TIMEOUT || error_->code == ARV_DEVICE_ERROR_TRANSFER_ERROR ||
               error_->code == ARV_DEVICE_ERROR_NOT_CONNECTED;
    }

private:
    GError* error_ = nullptr;
};

inline std::string toString(const char* text) {
    return text ? std::string(text) : std::string();
}

} // namespace tzdm::genicam::detail

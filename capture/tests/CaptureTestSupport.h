// Shared pieces of the capture tests and benchmarks: a window stand-in that collects the capture thread's events, and
// access to a virtual camera with its simulation controls.
#ifndef TELLURIX_CAPTURE_TESTS_CAPTURETESTSUPPORT_H
#define TELLURIX_CAPTURE_TESTS_CAPTURETESTSUPPORT_H

#include <wx/event.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ostara/acquire/Acquire.h>

#include "CaptureEvents.h"
#include "CaptureThread.h"

/// Stands in for the main window: collects the capture thread's events when the test pumps its queue, and tracks how
/// many events wait in the queue at most.
class EventSink : public wxEvtHandler {
public:
    struct Record {
        wxEventType type;
        int intValue;
        wxString text;
        void* clientData;
    };

    EventSink();

    void QueueEvent(wxEvent* pEvent) override;
    /// Handles every queued event (on the calling thread, which plays the window thread).
    void Pump();
    /// Pumps until the condition holds or the time is up; returns the condition's last value.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    size_t Count(wxEventType type) const;
    const std::vector<Record>& Records() const { return records_; }
    const std::vector<RequestInfoData>& Infos() const { return infos_; }
    /// Info records with the given result.
    size_t InfoCount(int result) const;
    /// The last record of that type; fails the test when there is none.
    const Record* Last(wxEventType type) const;
    int MaxQueued() const { return maxQueued_.load(); }
    int Queued() const { return queued_.load(); }
    void ResetMaxQueued() { maxQueued_ = queued_.load(); }

private:
    void OnEvent(wxCommandEvent& event);

    std::atomic<int> queued_{0};
    std::atomic<int> maxQueued_{0};
    std::vector<Record> records_;        // window thread only
    std::vector<RequestInfoData> infos_; // window thread only
};

/// One open virtual camera with its function interface.
class VirtualCamera {
public:
    /// Opens the device with that serial number (the device manager must outlive this object). requestCount: the
    /// driver's number of requests (0: the device's default); it is set before any request object exists, because
    /// request objects keep the handles they bound.
    VirtualCamera(Ostara::acquire::DeviceManager& manager, const std::string& serial, int requestCount = 0);
    ~VirtualCamera();

    Ostara::acquire::Device* device() const { return pDev_; }
    Ostara::acquire::FunctionInterface* fi() const { return fi_.get(); }
    /// Writes a feature below the driver as text (simulation controls, request count, AOI, ...).
    void Write(const std::string& path, const std::string& value);
    /// Writes a feature of the capture setting "Base" as text.
    void WriteSetting(const std::string& path, const std::string& value);
    /// A small and fast image: 64 x 64 at the given frame rate.
    void MakeFast(double framesPerSecond);
    /// Requests that are not free in the driver (queued, being filled, finished or locked).
    int BusyRequests() const;
    /// Finished requests: locked for the application or waiting to be fetched by it. (The library's "State" of a
    /// request that was fetched still reads "Ready"; the capture thread fetches finished requests at once, so in a
    /// quiet moment this is the number of locked requests.)
    int LockedRequests() const;
    /// The "State" (`TRequestState`) of every request of the driver, read by name.
    std::vector<int> RequestStates() const;

private:
    Ostara::acquire::Device* pDev_;
    std::unique_ptr<Ostara::acquire::FunctionInterface> fi_;
};

#endif

/*
 * EventSink stands in for the main window: the capture thread calls QueueEvent, which counts
 * waiting events and tracks their peak atomically, and the test thread calls Pump or PumpUntil,
 * which hands the queued events to OnEvent. OnEvent lowers the count and appends to records_ and
 * infos_, which only the pumping thread touches. VirtualCamera opens a device by serial number,
 * can set its request count before building the function interface, and tears these down in
 * reverse order. Its state queries look each request's "State" up by name on every call.
 */
#include "CaptureTestSupport.h"

#include <wx/app.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

using namespace Ostara::acquire;

EventSink::EventSink() {
    // Only these capture event types reach OnEvent; QueueEvent counts every queued event.
    for (const wxEventType& type : {imageReadyEvent, imageSkippedEvent, imageInfoEvent, imageTimeoutEvent,
                                    liveModeAborted, sequenceReadyEvent, captureErrorEvent}) {
        Bind(wxEventTypeTag<wxCommandEvent>(type), &EventSink::OnEvent, this);
    }
}

void EventSink::QueueEvent(wxEvent* pEvent) {
    // Lock-free maximum: on failure compare_exchange_weak reloads seen, so the loop ends once the
    // stored peak is at least now. Example: with 2 stored and now 3, it stores 3.
    const int now = ++queued_;
    int seen = maxQueued_.load();
    while (now > seen && !maxQueued_.compare_exchange_weak(seen, now)) {
    }
    wxEvtHandler::QueueEvent(pEvent);
}

void EventSink::Pump() {
    // The application object keeps the list of handlers with queued events, as it does for the main window.
    wxAppConsole* pApp = wxAppConsole::GetInstance();
    // Loops because handling one event may queue further ones.
    while (pApp != nullptr && pApp->HasPendingEvents()) {
        pApp->ProcessPendingEvents();
    }
}

// The condition is checked at least once, even with a zero timeout, and between rounds the loop
// sleeps 2 ms.
bool EventSink::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void EventSink::OnEvent(wxCommandEvent& event) {
    // Pairs with the increment in QueueEvent, so Queued() counts events not yet handled.
    --queued_;
    records_.push_back({event.GetEventType(), event.GetInt(), event.GetString(), event.GetClientData()});
    if (event.GetEventType() == imageInfoEvent) {
        // Each info record the event carries is appended in its order.
        for (const RequestInfoData& info : ImageInfoEvent::TakeRecords(event)) {
            infos_.push_back(info);
        }
    }
}

size_t EventSink::Count(wxEventType type) const {
    return static_cast<size_t>(
        std::count_if(records_.begin(), records_.end(), [type](const Record& r) { return r.type == type; }));
}

size_t EventSink::InfoCount(int result) const {
    return static_cast<size_t>(std::count_if(infos_.begin(), infos_.end(),
                                             [result](const RequestInfoData& i) { return i.requestResult == result; }));
}

const EventSink::Record* EventSink::Last(wxEventType type) const {
    // Searches from the newest record; returns nullptr when no record has that type.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->type == type) {
            return &*it;
        }
    }
    return nullptr;
}

VirtualCamera::VirtualCamera(DeviceManager& manager, const std::string& serial, int requestCount)
    : pDev_(manager.getDeviceBySerial(serial)) {
    if (pDev_ == nullptr) {
        throw std::runtime_error("no virtual camera " + serial);
    }
    pDev_->open();
    // Written before the function interface exists; 0 or less keeps the device's default.
    if (requestCount > 0) {
        Write("RequestCount", std::to_string(requestCount));
    }
    fi_ = std::make_unique<FunctionInterface>(pDev_);
}

VirtualCamera::~VirtualCamera() {
    // The function interface goes before the device is closed.
    fi_.reset();
    pDev_->close();
}

void VirtualCamera::Write(const std::string& path, const std::string& value) {
    const HOBJ h = ComponentLocator(pDev_->hDrv()).findComponent(path);
    if (h == TZDM_INVALID_HANDLE) {
        throw std::runtime_error("no feature " + path);
    }
    Property(h).writeS(value);
}

void VirtualCamera::WriteSetting(const std::string& path, const std::string& value) {
    const HOBJ h = DeviceComponentLocator(pDev_, dmltSetting, "Base").findComponent(path);
    if (h == TZDM_INVALID_HANDLE) {
        throw std::runtime_error("no setting feature " + path);
    }
    Property(h).writeS(value);
}

void VirtualCamera::MakeFast(double framesPerSecond) {
    Write("SimulatedFrameRate", std::to_string(framesPerSecond));
    // Whether "Camera/Aoi/W" exists in setting "Base" decides which AOI layout gets the 64 x 64
    // size.
    if (DeviceComponentLocator(pDev_, dmltSetting, "Base").findComponent("Camera/Aoi/W") != TZDM_INVALID_HANDLE) {
        WriteSetting("Camera/Aoi/W", "64");
        WriteSetting("Camera/Aoi/H", "64");
    } else { // the GenICam layout
        WriteSetting("Camera/GenICam/ImageFormatControl/Width", "64");
        WriteSetting("Camera/GenICam/ImageFormatControl/Height", "64");
    }
}

/// The driver's request states, looked up by name on every call, so that the check does not depend on request objects
/// (a function interface keeps the handles its requests bound, which go stale when the driver rebuilds its requests).
std::vector<int> VirtualCamera::RequestStates() const {
    const DeviceComponentLocator requests(pDev_, dmltRequest);
    const HOBJ hCount = DeviceComponentLocator(pDev_, dmltSystemSettings).findComponent("RequestCount");
    if (hCount == TZDM_INVALID_HANDLE) {
        throw std::runtime_error("no RequestCount");
    }
    // The count is read anew each call, so states follow a changed "RequestCount"; a missing state
    // throws.
    const int count = PropertyI(hCount).read();
    std::vector<int> states;
    for (int i = 0; i < count; ++i) {
        const HOBJ h = requests.findComponent("Entry " + std::to_string(i) + "/State");
        if (h == TZDM_INVALID_HANDLE) {
            throw std::runtime_error("no state of request " + std::to_string(i));
        }
        states.push_back(PropertyI(h).read());
    }
    return states;
}

int VirtualCamera::BusyRequests() const {
    const std::vector<int> states = RequestStates();
    // Every state other than rsIdle counts as busy.
    return static_cast<int>(std::count_if(states.begin(), states.end(), [](int s) { return s != rsIdle; }));
}

int VirtualCamera::LockedRequests() const {
    const std::vector<int> states = RequestStates();
    // Both rsLocked and rsReady count as locked.
    return static_cast<int>(
        std::count_if(states.begin(), states.end(), [](int s) { return s == rsLocked || s == rsReady; }));
}

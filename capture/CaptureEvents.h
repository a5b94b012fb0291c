// The application's own event types. Every one is a command event carrying the main window's id; the capture thread,
// the image canvases, the monitor display and the feature change callback post them with wxQueueEvent on the main
// window's event handler, so their handlers always run on the window thread.
#ifndef TELLURIX_CAPTURE_CAPTUREEVENTS_H
#define TELLURIX_CAPTURE_CAPTUREEVENTS_H

#include <wx/event.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "DevData.h"

/// The window id every application event carries.
constexpr int MAIN_WINDOW_ID = 94;

// Posted by the capture thread.
/// A request became due for display. Client data: the `Ostara::acquire::Device*` of the thread (devices live as long
/// as the device manager, so the pointer stays valid for the program's lifetime).
wxDECLARE_EVENT(imageReadyEvent, wxCommandEvent);
/// The skipped count of a thread left 0. Integer: capture setting value of the replaced request, -1 when it has none.
wxDECLARE_EVENT(imageSkippedEvent, wxCommandEvent);
/// Finished requests of the active thread; the event is an `ImageInfoEvent` (below).
wxDECLARE_EVENT(imageInfoEvent, wxCommandEvent);
/// A request finished with a timeout. No payload.
wxDECLARE_EVENT(imageTimeoutEvent, wxCommandEvent);
/// A failed request ended live mode. String: the request's result as text.
wxDECLARE_EVENT(liveModeAborted, wxCommandEvent);
/// A recording (integer 0) or a multi-frame sequence (integer 1) is complete.
wxDECLARE_EVENT(sequenceReadyEvent, wxCommandEvent);
/// The worker caught a library error while it handled a finished request, or could not report a failure in a
/// message box. String: the complete log line (ends with a line feed); the window writes it to the error log.
wxDECLARE_EVENT(captureErrorEvent, wxCommandEvent);

// Posted by the image canvases, the monitor display and the feature change callback.
wxDECLARE_EVENT(toggleDisplayArea, wxCommandEvent);
wxDECLARE_EVENT(imageCanvasSelected, wxCommandEvent);
wxDECLARE_EVENT(refreshAOIControls, wxCommandEvent);
wxDECLARE_EVENT(refreshCurrentPixelData, wxCommandEvent);
wxDECLARE_EVENT(monitorImageClosed, wxCommandEvent);
wxDECLARE_EVENT(featureChangedCallbackReceived, wxCommandEvent);

/// Records of finished requests waiting for the window. The capture thread appends while an `imageInfoEvent` is
/// outstanding and posts a new event only once the window has taken the records, so at most one info event per thread
/// sits in the window's queue whatever the frame rate, and no record is lost.
class RequestInfoBatch {
public:
    /// The most records kept while the window does not take them; older ones are dropped first.
    static constexpr size_t MAX_RECORDS_ = 65536;

    /// Appends a record; returns true when the caller must post a new event: the batch was empty before, or no event
    /// referring to it is alive any more (its handler dropped it without taking the records).
    bool Append(const RequestInfoData& info);
    /// Takes every record, oldest first, and leaves the batch empty.
    std::vector<RequestInfoData> Take();
    /// Records dropped because the window did not take them in time (set back to 0 by Take).
    size_t Dropped() const;

private:
    friend class ImageInfoEvent;
    std::atomic<int> liveEvents_{0};       // ImageInfoEvent objects referring to this batch
    mutable std::mutex lock_;              // guards records_ and dropped_
    std::vector<RequestInfoData> records_; // guarded by lock_
    size_t dropped_ = 0;                   // guarded by lock_
};

/// The `imageInfoEvent`: a command event (id 94) whose payload is the batch of request records. The event shares the
/// batch with the capture thread; it owns no raw memory, so a dropped event leaks nothing.
class ImageInfoEvent : public wxCommandEvent {
public:
    ImageInfoEvent(int id, std::shared_ptr<RequestInfoBatch> batch);
    ImageInfoEvent(const ImageInfoEvent& other);
    ImageInfoEvent& operator=(const ImageInfoEvent&) = delete;
    ~ImageInfoEvent() override;
    wxEvent* Clone() const override { return new ImageInfoEvent(*this); }

    /// Takes the records that arrived since the window last took them (empty when another copy took them first).
    std::vector<RequestInfoData> TakeRecords() const;

    /// The records of an `imageInfoEvent` given as a plain command event (as event table handlers receive it); empty
    /// for any other event.
    static std::vector<RequestInfoData> TakeRecords(const wxEvent& event);

private:
    std::shared_ptr<RequestInfoBatch> batch_;
};

#endif

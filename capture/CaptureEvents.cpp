/*
 * Defines the application's event types and implements the record batch that the capture thread
 * shares with the window. Append and Take work on the records under the batch's mutex. Each
 * ImageInfoEvent copy raises the batch's live count and its destructor lowers it. Append reports
 * when a new event is needed: the batch was empty, or the count of live events has dropped to 0.
 * Take swaps the records out, so the next Append asks for an event again.
 */
#include "CaptureEvents.h"

wxDEFINE_EVENT(imageReadyEvent, wxCommandEvent);
wxDEFINE_EVENT(imageSkippedEvent, wxCommandEvent);
wxDEFINE_EVENT(imageInfoEvent, wxCommandEvent);
wxDEFINE_EVENT(imageTimeoutEvent, wxCommandEvent);
wxDEFINE_EVENT(liveModeAborted, wxCommandEvent);
wxDEFINE_EVENT(sequenceReadyEvent, wxCommandEvent);
wxDEFINE_EVENT(captureErrorEvent, wxCommandEvent);
wxDEFINE_EVENT(toggleDisplayArea, wxCommandEvent);
wxDEFINE_EVENT(imageCanvasSelected, wxCommandEvent);
wxDEFINE_EVENT(refreshAOIControls, wxCommandEvent);
wxDEFINE_EVENT(refreshCurrentPixelData, wxCommandEvent);
wxDEFINE_EVENT(monitorImageClosed, wxCommandEvent);
wxDEFINE_EVENT(featureChangedCallbackReceived, wxCommandEvent);

bool RequestInfoBatch::Append(const RequestInfoData& info) {
    std::lock_guard<std::mutex> guard(lock_);
    const bool wasEmpty = records_.empty() || liveEvents_.load() == 0;
    if (records_.size() >= MAX_RECORDS_) {
        // The window has stopped taking records: keep the newest ones.
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(MAX_RECORDS_ / 2));
        // With MAX_RECORDS_ 65536, a full batch loses its 32768 oldest records here, and the push
        // below leaves 32769.
        dropped_ += MAX_RECORDS_ / 2;
    }
    records_.push_back(info);
    return wasEmpty;
}

std::vector<RequestInfoData> RequestInfoBatch::Take() {
    std::vector<RequestInfoData> taken;
    std::lock_guard<std::mutex> guard(lock_);
    // Swapping under the lock empties records_ in one step, so a record appended concurrently
    // lands either in this result or in the next batch.
    taken.swap(records_);
    dropped_ = 0;
    return taken;
}

size_t RequestInfoBatch::Dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

ImageInfoEvent::ImageInfoEvent(int id, std::shared_ptr<RequestInfoBatch> batch)
    : wxCommandEvent(imageInfoEvent, id), batch_(std::move(batch)) {
    if (batch_) {
        ++batch_->liveEvents_;
    }
}

// Clone copies the event through this constructor, so every queued or cloned copy is counted as
// alive.
ImageInfoEvent::ImageInfoEvent(const ImageInfoEvent& other) : wxCommandEvent(other), batch_(other.batch_) {
    if (batch_) {
        ++batch_->liveEvents_;
    }
}

ImageInfoEvent::~ImageInfoEvent() {
    if (batch_) {
        --batch_->liveEvents_;
    }
}

std::vector<RequestInfoData> ImageInfoEvent::TakeRecords() const {
    return batch_ ? batch_->Take() : std::vector<RequestInfoData>();
}

std::vector<RequestInfoData> ImageInfoEvent::TakeRecords(const wxEvent& event) {
    const ImageInfoEvent* pInfoEvent = dynamic_cast<const ImageInfoEvent*>(&event);
    return pInfoEvent ? pInfoEvent->TakeRecords() : std::vector<RequestInfoData>();
}

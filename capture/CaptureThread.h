// The acquisition worker of one open device: keeps the driver's request queue filled while live mode is on, sorts
// every finished request into shown, recorded, skipped or handed straight back, owns the in-memory recording and tells
// the main window about each decision through queued events (CaptureEvents.h).
#ifndef TELLURIX_CAPTURE_CAPTURETHREAD_H
#define TELLURIX_CAPTURE_CAPTURETHREAD_H

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ostara/acquire/Device.h>
#include <ostara/acquire/Request.h>

#include "CaptureEvents.h"
#include "DevData.h"

/// How the capture setting of each queued request is chosen (the window's "Usage Mode" menu).
enum TCaptureSettingUsageMode {
    csumManual = 0,   ///< the request control's "Setting" stays as the user set it
    csumAutomatic = 1 ///< the thread spreads the requests over every capture setting
};

/// The modal questions and error boxes of the capture thread. The window implements it with message boxes; the thread
/// calls it only on the window thread and never while it holds one of its locks.
class CaptureThreadUserInterface {
public:
    virtual ~CaptureThreadUserInterface() = default;
    /// A Yes/No question with the caption "Warning", an information icon and No preselected; true for Yes.
    virtual bool AskYesNo(const wxString& message, const wxString& caption) = 0;
    /// A box with an OK button, the caption "Error" and an exclamation icon.
    virtual void ShowError(const wxString& message, const wxString& caption) = 0;
};

class CaptureThread : public wxThread {
public:
    /// Priority of the worker on the 0 to 100 scale of the thread library.
    static constexpr unsigned int WORKER_PRIORITY_ = 80;

    /// pFI: the device's function interface, pDev: the device (both owned by the device property handler, which
    /// deletes this thread before either). pEventTarget: the main window's event handler (must outlive the thread),
    /// windowId: the id the events carry (the main window's, 94). displayCount: number of displays (0 is taken as 1).
    CaptureThread(Ostara::acquire::FunctionInterface* pFI, Ostara::acquire::Device* pDev, wxEvtHandler* pEventTarget,
                  int windowId, unsigned int displayCount);
    /// Hands back the held request or every display-queue entry (not the recorded sequence). Stop the worker first.
    ~CaptureThread() override;

    /// Creates the system thread as a joinable thread with priority 80 and runs it.
    wxThreadError Start();
    /// Asks the worker to stop and waits until it has (at most about 200 ms). Safe to call more than once.
    void Stop();

    /// Makes this thread the one whose images are displayed. Threads that are not active hand every finished request
    /// straight back and post nothing.
    void SetActive();
    bool IsActive() const;
    int GetInstanceNr() const { return m_instanceNr; }
    Ostara::acquire::Device* GetDevice() const { return m_pDev; }
    /// Message boxes for the live and record questions; null (the default) answers every question with yes and
    /// reports failures as `captureErrorEvent`. Not owned; must outlive the thread.
    void SetUserInterface(CaptureThreadUserInterface* pUI);

    // Mode control (window thread)
    /// Switches live mode; returns the live flag afterwards.
    bool SetLiveMode(bool on, bool ask);
    void SetRecordMode(bool on);
    /// Queues one request and starts the acquisition; 0 or a library error code.
    int RequestSingle(bool ask);
    /// Clears the driver's request queue; the library's result.
    int RequestReset();
    void SetCaptureMode(bool on);
    void SetCaptureQueueDepth(int depth);
    void SetCaptureSettingUsageMode(TCaptureSettingUsageMode mode);
    void SetContinuousRecording(bool on);
    void SetImageProcessingMode(TImageProcessingMode mode);
    void SetRecordSequenceSize(unsigned long size);
    void SetMultiFrameSequenceSize(unsigned long size);
    /// Path (below a request's list, e.g. "Info/FrameNr") of the value the info plot shows; empty for none.
    void SetCurrentPlotInfoPath(const std::string& path);
    /// Reloads the capture setting table after settings were created, removed or loaded.
    void UpdateSettingTable();

    // Fetching and handing back (window thread)
    /// Makes the next due request the current one and fills the snapshot. Returns the request's "Result", 2 when the
    /// request number has no request object, 0 when there is no request at all (the snapshot is then reset).
    int GetImageData(RequestData& data);
    /// With withInfo set and a current request, appends one line per visible property of that request.
    void GetImageInfo(bool withInfo, std::vector<wxString>& lines);
    /// Hands back one fetch of a request (every `GetImageData` that returned the number counts as one). The request
    /// goes back to the driver once no fetch, display slot or recording holds it; a request in the recorded sequence
    /// stays locked with it unless erase is set. A call for a number the window holds no fetch of is ignored, so a
    /// stale number never releases a request the thread got again in the meantime.
    void UnlockRequest(int nr, bool erase);
    /// Hands back the requests waiting to be fetched.
    void UnlockPendingRequests();
    /// Empties the recorded sequence.
    void FreeSequence(int keep);
    /// Selects a recorded request for display; each returns the new sequence position.
    unsigned long DisplaySequenceRequest(unsigned long pos);
    unsigned long DisplaySequenceRequestPrev();
    unsigned long DisplaySequenceRequestNext();
    /// The number of skipped images since the last call.
    unsigned int GetSkippedImageCount();
    /// Smoothed share (percent) of received requests that were announced to the window, since the last call.
    double GetPercentageOfImagesSentToDisplay();

    // Simple queries
    bool IsLive() const;
    bool IsRecording() const;
    bool GetCaptureMode() const { return m_captureMode.load(); }
    int GetCaptureQueueDepth() const;
    TCaptureSettingUsageMode GetCaptureSettingUsageMode() const;
    bool GetContinuousRecording() const;
    TImageProcessingMode GetImageProcessingMode() const;
    unsigned long GetRecordSequenceSize() const;
    unsigned long GetMultiFrameSequenceSize() const;
    unsigned long GetRecordedSequenceSize() const;
    unsigned long GetSequencePosition() const;
    unsigned int GetDisplayCount() const { return m_displayCount; }
    /// Requests the driver handed to this thread that it has not handed back yet.
    size_t GetLockedRequestCount() const;
    /// One capture setting of the table: name, value and the requests queued with it that have not finished.
    struct CaptureSettingUsage {
        std::string name;
        int value;
        unsigned int outstanding;
    };
    /// The capture setting table as loaded by `UpdateSettingTable`, with the current outstanding counts.
    std::vector<CaptureSettingUsage> GetSettingTable() const;

protected:
    ExitCode Entry() override;

private:
    struct SettingEntry {
        std::string name;
        int value = 0;
        unsigned int outstanding = 0;    // requests queued with this setting and not finished
        int64_t lastFrameNr = INT64_MAX; // frame number seen last for this setting
    };
    /// What this thread knows about one request of the driver.
    struct RequestState {
        bool locked = false;           // the driver handed it to this thread and it has not gone back yet
        bool queuedByFill = false;     // queued by the queue filling since the last reset (pending, multi-frame)
        bool queuedSinceReset = false; // queued by this thread since the last reset (recording)
        unsigned int waiting = 0;      // held or in the display queue
        unsigned int shown = 0;        // fetched by the window and not handed back yet
        unsigned int recorded = 0;     // entries in the recorded sequence
    };

    // Everything below expects m_dataLock to be held.
    bool InternalSetLiveMode(bool on, bool restartRecording, wxString* pFailure);
    void InternalSetRecordMode(bool on, bool freeAll);
    int InternalRequestReset();
    int RequestImages(int* pQueued);
    void ProcessRequest(int nr);
    void InternalUnlockRequest(int nr, bool erase);
    void InternalUnlockPendingRequests();
    void InternalFreeSequence(int keep);
    int FreeLastRequestFromSequence(int keep);
    unsigned long InternalDisplaySequenceRequest(unsigned long pos);
    void InternalUpdateSettingTable();
    void MakeDue(int nr);
    void DropOldestDue();
    void ReleaseIfUnused(int nr);
    void HandBack(int nr);
    void SendImageReadyEvent();
    void SendImageSkippedEvent(int setting);
    void SendInfo(const RequestInfoData& info);
    void ReportError(const wxString& text, const wxString& kind = wxString());
    void PostEvent(wxEvent* pEvent);
    void PostCommandEvent(const wxEventType& type, int intValue, const wxString& text = wxString());
    int GetSettingUsedForRequest(int nr);
    void GetRequestInfoData(RequestInfoData* pInfo, Ostara::acquire::Request* pRequest, int setting);
    void CollectBufferInfo(Ostara::acquire::Component first, HOBJ hResultsFirst, std::vector<wxString>& lines,
                           const wxString& prefix);
    void CollectBufferInfo_ImageProcessingResults(Ostara::acquire::Component first, std::vector<wxString>& lines);
    Ostara::acquire::Request* LookupRequest(int nr);
    unsigned int DriverRequestCount();
    int RequestControlNr() const;
    bool CheckSequenceRestart(bool ask);
    void ShowFailure(const wxString& text);

    static std::atomic<int> m_instanceCnt;
    static std::atomic<int> m_activeInstance;

    // Fixed at construction.
    Ostara::acquire::FunctionInterface* const m_pFI; // owned by the device property handler; outlives this thread
    Ostara::acquire::Device* const m_pDev;           // owned by the device manager; lives for the program's lifetime
    wxEvtHandler* const m_pEventTarget;              // the main window's handler; outlives this thread
    const int m_windowId;
    const unsigned int m_displayCount;
    const int m_instanceNr;
    const HDRV m_hDrv;
    Ostara::acquire::ImageRequestControl m_requestControl; // "Base"
    Ostara::acquire::SystemSettings m_systemSettings;
    std::atomic<CaptureThreadUserInterface*> m_pUI{nullptr}; // not owned
    std::atomic<bool> m_stopRequested{false};
    bool m_started = false;                 // window thread only
    bool m_joined = false;                  // window thread only
    std::atomic<bool> m_captureMode{false}; // result 4 counts as displayable; written without a lock

    // Lock order: m_dataLock first, then m_queueLock. The worker never holds either while it waits for the driver.
    mutable std::mutex m_dataLock;
    mutable std::mutex m_queueLock;

    // Guarded by m_dataLock.
    bool m_live = false;
    bool m_recordMode = false;
    bool m_continuousRecording = false;
    TCaptureSettingUsageMode m_usageMode = csumManual;
    TImageProcessingMode m_imageProcessingMode = ipmDefault;
    std::string m_plotInfoPath;
    int m_heldRequest = -1;
    std::deque<int> m_displayQueue;
    int m_currentRequest = -1;
    std::deque<int> m_recordedSequence;
    unsigned long m_sequencePosition = 0;
    unsigned long m_imagesRemaining = 0;
    unsigned long m_recordSequenceSize = 0;
    unsigned long m_multiFrameSequenceSize = 0;
    unsigned int m_skippedCount = 0;
    uint64_t m_receivedCount = 0;
    uint64_t m_sentToDisplayCount = 0;
    double m_displayPercentage = 100.0;
    wxString m_lastErrorText;
    wxString m_lastReportedError;
    std::vector<SettingEntry> m_settingTable; // queue filling and reset also hold m_queueLock while they change it
    int m_nextSettingIndex = 0;
    int m_rotatingSettingIndex = 0;
    std::unordered_map<int, RequestState> m_requests;
    std::shared_ptr<RequestInfoBatch> m_infoBatch;

    // Guarded by m_queueLock.
    int m_captureQueueDepth = 0;
    int m_pendingCount = 0;
    unsigned long m_multiFrameQueued = 0;
    unsigned long m_multiFrameReceived = 0;
};

#endif

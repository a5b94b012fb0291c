/*
 * Runs one worker thread per device. The worker keeps the driver's request queue filled, waits for
 * finished requests and decides for each one whether it is shown, recorded, skipped or handed
 * back. The worker and the window-thread calls share state under m_dataLock. The queue counters
 * and the setting table are also guarded by m_queueLock, which is always taken inside m_dataLock
 * when both are held. Each request number has a RequestState whose waiting, shown and recorded
 * counts and queued flags decide when ReleaseIfUnused unlocks it. Results reach the window only as
 * queued events.
 */
#include "CaptureThread.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <exception>
#include <stdexcept>

#include <ostara/acquire/Exceptions.h>

#include "RequestAccess.h"

using namespace Ostara::acquire;
using namespace capture_detail;

namespace {

/// Processor time the worker may use without an empty poll before it yields for 10 ms (60 ms).
const clock_t PROCESSOR_TIME_BUDGET = static_cast<clock_t>(CLOCKS_PER_SEC / 1000 * 60);
/// How long the worker waits for a finished request when none was ready (ms); also bounds the reaction to Stop().
const int WAIT_TIMEOUT_MS = 200;

// Library texts are UTF-8, and the conversion uses the string's explicit length.
wxString FromUTF8(const std::string& text) {
    return wxString::FromUTF8(text.c_str(), text.size());
}

wxString ErrorName(int code) {
    return FromUTF8(OstaraAcquireException::getErrorCodeAsString(code));
}

} // namespace

// fetch_add hands each thread a distinct number starting at 0, and m_activeInstance starts at 0,
// so the first thread created is the active one until SetActive picks another.
std::atomic<int> CaptureThread::m_instanceCnt{0};
std::atomic<int> CaptureThread::m_activeInstance{0};

// A display count of 0 is treated as 1, so there is always at least one display slot.
CaptureThread::CaptureThread(FunctionInterface* pFI, Device* pDev, wxEvtHandler* pEventTarget, int windowId,
                             unsigned int displayCount)
    : wxThread(wxTHREAD_JOINABLE), m_pFI(pFI), m_pDev(pDev), m_pEventTarget(pEventTarget), m_windowId(windowId),
      m_displayCount(displayCount == 0 ? 1 : displayCount), m_instanceNr(m_instanceCnt.fetch_add(1)),
      m_hDrv(pDev->hDrv()), m_requestControl(pDev, "Base"), m_systemSettings(pDev),
      m_infoBatch(std::make_shared<RequestInfoBatch>()) {
    // The Internal methods expect m_dataLock to be held, even here before the worker runs.
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalUpdateSettingTable();
}

CaptureThread::~CaptureThread() {
    // Stop joins the worker first, so the worker cannot touch the request records while the
    // destructor hands them back below.
    Stop();
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalUnlockPendingRequests();
    // Nobody can reach the recorded sequence any more: hand back what no display still shows.
    while (!m_recordedSequence.empty()) {
        FreeLastRequestFromSequence(-1);
    }
}

wxThreadError CaptureThread::Start() {
    const wxThreadError created = Create();
    if (created != wxTHREAD_NO_ERROR) {
        return created;
    }
    // Priority is set between Create and Run. m_started is set only after a successful Run, so
    // Stop never waits for a thread that never ran.
    SetPriority(WORKER_PRIORITY_);
    const wxThreadError ran = Run();
    if (ran == wxTHREAD_NO_ERROR) {
        m_started = true;
    }
    return ran;
}

void CaptureThread::Stop() {
    // The worker checks this flag at the top of every loop pass, so the join below waits at most
    // about one WAIT_TIMEOUT_MS wait plus one request. m_joined keeps a second call, such as the
    // destructor's, from waiting again.
    m_stopRequested = true;
    if (m_started && !m_joined) {
        Wait();
        m_joined = true;
    }
}

void CaptureThread::SetActive() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_activeInstance = m_instanceNr;
}

bool CaptureThread::IsActive() const {
    // Lock-free check; the worker uses it in ProcessRequest to hand back requests of inactive
    // threads at once.
    return m_activeInstance.load() == m_instanceNr;
}

void CaptureThread::SetUserInterface(CaptureThreadUserInterface* pUI) {
    m_pUI = pUI;
}

// ---------------------------------------------------------------------------------------------------------------------
// The worker
// ---------------------------------------------------------------------------------------------------------------------

wxThread::ExitCode CaptureThread::Entry() {
    // The deadline tracks how much processor time the worker spends with requests always ready,
    // that is, without blocking.
    clock_t deadline = clock() + PROCESSOR_TIME_BUDGET;
    for (;;) {
        if (m_stopRequested || TestDestroy()) {
            return 0;
        }
        try {
            {
                std::lock_guard<std::mutex> guard(m_dataLock);
                // In live mode, each pass first tops up the driver queue.
                // DMR_NO_FREE_REQUEST_AVAILABLE only means every request is busy and is not
                // reported.
                if (m_live) {
                    const int result = RequestImages(nullptr);
                    if (result != 0 && result != DMR_NO_FREE_REQUEST_AVAILABLE) {
                        ReportError(wxString::Format("Queueing a request for device %s failed: %s(%d).\n",
                                                     DeviceSerial(m_pDev), ErrorName(result), result));
                    }
                }
            }
            int nr = -1;
            // A zero-timeout poll comes first. Only when nothing is ready does the worker block,
            // for at most WAIT_TIMEOUT_MS. A timeout restarts the loop, which re-checks the stop
            // flag and refills the queue.
            const bool readyAtOnce = DMR_ImageRequestWaitFor(m_hDrv, 0, 0, &nr) == 0;
            if (!readyAtOnce) {
                if (DMR_ImageRequestWaitFor(m_hDrv, WAIT_TIMEOUT_MS, 0, &nr) != 0) {
                    continue;
                }
                // The blocking wait gave up the processor, so the budget starts over.
                deadline = clock() + PROCESSOR_TIME_BUDGET;
            } else if (clock() > deadline) {
                deadline = clock() + PROCESSOR_TIME_BUDGET;
                wxThread::Sleep(10);
            }
            // m_dataLock is not held during the waits above, so window-thread calls can run in the
            // meantime.
            std::lock_guard<std::mutex> guard(m_dataLock);
            ProcessRequest(nr);
        } catch (const OstaraAcquireException& e) {
            std::lock_guard<std::mutex> guard(m_dataLock);
            ReportError(wxString::Format("Capture thread of device %s: %s(%s) in %s.\n", DeviceSerial(m_pDev),
                                         FromUTF8(e.getErrorString()), FromUTF8(e.getErrorCodeAsString()),
                                         FromUTF8(e.getErrorOrigin())));
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> guard(m_dataLock);
            ReportError(wxString::Format("Capture thread of device %s: %s.\n", DeviceSerial(m_pDev), e.what()));
        } catch (...) {
            std::lock_guard<std::mutex> guard(m_dataLock);
            ReportError(wxString::Format("Capture thread of device %s: unknown error.\n", DeviceSerial(m_pDev)));
        }
    }
}

// Handles one finished request under m_dataLock. It updates the queue counters and the setting
// accounting, appends an info record, then shows, records or hands back the request, and finally
// checks whether a multi-frame run or a recording has ended.
void CaptureThread::ProcessRequest(int nr) {
    RequestState& state = m_requests[nr];
    if (state.locked) {
        // The driver hands out a request only once until it comes back; a repeat means our records are stale.
        ReportError(wxString::Format("Request %d was delivered again while it was still locked.\n", nr),
                    "delivered again");
    }
    state.locked = true;
    // The request is back from the driver, so its queued flags are cleared. Their previous values
    // decide below whether it counts toward the queue fill and the recording.
    const bool countsForQueue = state.queuedByFill;
    const bool countsForSequence = state.queuedSinceReset;
    state.queuedByFill = false;
    state.queuedSinceReset = false;

    Request* pRequest = LookupRequest(nr);
    // Without a Request object, or on an inactive thread, nothing is shown: the request goes back
    // unless something else still holds it.
    if (pRequest == nullptr || !IsActive()) {
        ReleaseIfUnused(nr);
        return;
    }
    {
        std::lock_guard<std::mutex> queueGuard(m_queueLock);
        if (countsForQueue) {
            // The check keeps the count from going below 0 when a reset has already set it to 0.
            if (m_pendingCount > 0) {
                --m_pendingCount;
            }
            ++m_multiFrameReceived;
        }
    }

    int result = 0;
    int setting = -1;
    bool skipped = false;
    bool readable = true;
    bool infoSent = false;
    try {
        result = ReadResult(*pRequest);
        setting = ReadSettingUsed(*pRequest);
        // Capture setting accounting.
        if (setting == -1) {
            if (!m_settingTable.empty() && m_settingTable.front().outstanding > 0) {
                --m_settingTable.front().outstanding;
            }
        } else {
            // Only entries still expecting requests match, so among duplicate values the first one
            // with outstanding requests is charged.
            auto entry = std::find_if(m_settingTable.begin(), m_settingTable.end(), [setting](const SettingEntry& e) {
                return e.value == setting && e.outstanding != 0;
            });
            if (entry != m_settingTable.end()) {
                // A failed request always settles one outstanding request. A successful one does
                // so only with a new frame number for that setting, or with a nonzero offset Y.
                // After a reset lastFrameNr is INT64_MAX, so frame 17 counts and stores 17; a
                // second request with frame 17 and offset Y 0 leaves outstanding unchanged.
                if (result != 0) {
                    --entry->outstanding;
                } else {
                    const int64_t frameNr = ReadFrameNr(*pRequest);
                    if (frameNr != entry->lastFrameNr) {
                        --entry->outstanding;
                        entry->lastFrameNr = frameNr;
                    } else if (ReadOffsetY(*pRequest) != 0) {
                        --entry->outstanding;
                    }
                }
            }
        }
        RequestInfoData info;
        GetRequestInfoData(&info, pRequest, setting);
        SendInfo(info);
        infoSent = true;
        // The skipped flag is read last; if reading it throws, infoSent stops the handler below
        // from sending a second record.
        skipped = pRequest->hasProcessingBeenSkipped();
    } catch (const OstaraAcquireException& e) {
        readable = false;
        ReportError(wxString::Format("Request %d of device %s could not be read: %s(%s) in %s. It was handed back.\n",
                                     nr, DeviceSerial(m_pDev), FromUTF8(e.getErrorString()),
                                     FromUTF8(e.getErrorCodeAsString()), FromUTF8(e.getErrorOrigin())),
                    FromUTF8(e.getErrorString() + e.getErrorOrigin()));
        if (!infoSent) {
            // The window still learns that the request finished (a single capture waits for it); the library's code
            // as result keeps the record out of the plots.
            RequestInfoData info;
            info.requestResult = e.errorCode();
            info.settingUsed = setting;
            SendInfo(info);
        }
    }

    // m_receivedCount feeds the display percentage; unreadable, aborted and negative results are
    // not counted.
    if (readable && result != rrAborted && result >= 0) {
        ++m_receivedCount;
    }
    bool endedByFailure = false;
    // An incomplete frame is shown only in capture mode. A request whose processing was skipped is
    // never shown.
    const bool displayable = readable && (result == rrOK || (result == rrFrameIncomplete && m_captureMode)) && !skipped;
    if (displayable) {
        if (m_recordMode) {
            // The recorded count keeps the request locked while it is part of the sequence.
            m_recordedSequence.push_back(nr);
            ++state.recorded;
        }
        // Only an empty slot posts imageReadyEvent. A full slot has its due request replaced and
        // counted as a skip. With a display count of 3 and three requests due, the oldest is
        // dropped and the new one is queued without an event.
        if (m_displayCount <= 1) {
            if (m_heldRequest == -1) {
                SendImageReadyEvent();
            } else {
                DropOldestDue();
            }
            m_heldRequest = nr;
            ++m_requests[nr].waiting;
        } else {
            if (m_displayQueue.size() < m_displayCount) {
                SendImageReadyEvent();
            } else {
                while (m_displayQueue.size() >= m_displayCount) {
                    DropOldestDue();
                }
            }
            m_displayQueue.push_back(nr);
            ++m_requests[nr].waiting;
        }
    } else {
        if (readable && result == rrTimeout) {
            PostCommandEvent(imageTimeoutEvent, 0);
        }
        // The text is kept for liveModeAborted; if it cannot be read, the numeric result is used
        // instead.
        if (readable && result < 0) {
            try {
                m_lastErrorText = FromUTF8(ReadResultText(*pRequest));
            } catch (const OstaraAcquireException&) {
                m_lastErrorText = wxString::Format("%d", result);
            }
        }
        // The request is handed back before the skip event is posted.
        ReleaseIfUnused(nr);
        if (skipped) {
            SendImageSkippedEvent(setting);
        }
        // A failed request ends live mode. If a recording is still running, m_imagesRemaining
        // becomes 1 and endedByFailure is set, so the bookkeeping below counts it down to 0 and
        // posts sequenceReadyEvent 0, provided record mode is on.
        if (m_live && readable && result < 0) {
            InternalSetLiveMode(false, false, nullptr);
            PostCommandEvent(liveModeAborted, 0, m_lastErrorText);
            if (m_imagesRemaining != 0) {
                m_imagesRemaining = 1;
                endedByFailure = true;
            }
        }
    }

    // Multi-frame end.
    bool multiFrameComplete = false;
    {
        // A multi-frame run of 10 ends when the tenth request that counted for the queue has
        // arrived; live mode stops and sequenceReadyEvent 1 is posted.
        std::lock_guard<std::mutex> queueGuard(m_queueLock);
        multiFrameComplete =
            m_live && m_multiFrameSequenceSize != 0 && m_multiFrameReceived == m_multiFrameSequenceSize;
    }
    if (multiFrameComplete) {
        InternalSetLiveMode(false, false, nullptr);
        PostCommandEvent(sequenceReadyEvent, 1);
    }

    // Recording bookkeeping.
    const unsigned int requestCount = DriverRequestCount();
    if (m_continuousRecording) {
        long keep = 0;
        {
            std::lock_guard<std::mutex> queueGuard(m_queueLock);
            // With 10 driver requests and queue depth 4, keep is 6. With depth 0 or less, keep is
            // 5. Each call frees at most one oldest recorded request.
            keep = m_captureQueueDepth > 0 ? static_cast<long>(requestCount) - m_captureQueueDepth
                                           : static_cast<long>(requestCount / 2);
        }
        if (keep >= 0 && static_cast<long>(m_recordedSequence.size()) > keep) {
            FreeLastRequestFromSequence(-1);
        }
    } else if ((countsForSequence || endedByFailure) && m_imagesRemaining != 0 && m_recordMode) {
        --m_imagesRemaining;
        // The recording also ends when it holds as many requests as the driver has. With 8
        // requests and a sequence size of 20, it stops after 8.
        if (m_imagesRemaining == 0 || m_recordedSequence.size() >= requestCount) {
            m_imagesRemaining = 0;
            InternalSetLiveMode(false, false, nullptr);
            PostCommandEvent(sequenceReadyEvent, 0);
        }
    }
}

/// The request due for display is replaced: hand it back (unless something else still holds it) and count a skip.
void CaptureThread::DropOldestDue() {
    int old = -1;
    if (m_displayCount <= 1) {
        old = m_heldRequest;
        m_heldRequest = -1;
    } else if (!m_displayQueue.empty()) {
        old = m_displayQueue.front();
        m_displayQueue.pop_front();
    }
    if (old == -1) {
        return;
    }
    // The setting is read before ReleaseIfUnused can hand the request back, and the skip event
    // carries it.
    const int setting = GetSettingUsedForRequest(old);
    auto it = m_requests.find(old);
    if (it != m_requests.end() && it->second.waiting > 0) {
        --it->second.waiting;
    }
    ReleaseIfUnused(old);
    SendImageSkippedEvent(setting);
}

// Queues one request per pass while m_dataLock is held by the caller, and stops at the first stop
// condition or driver error. It returns that nonzero driver result, for example
// DMR_NO_FREE_REQUEST_AVAILABLE, or 0, and stores the count queued in *pQueued.
int CaptureThread::RequestImages(int* pQueued) {
    int queued = 0;
    int result = 0;
    const unsigned int requestCount = DriverRequestCount();
    for (;;) {
        int chosen = -1;
        int previousNextIndex = 0;
        {
            std::lock_guard<std::mutex> queueGuard(m_queueLock);
            // A fixed recording of 5 with 5 images remaining stops queuing once 5 are pending.
            if (m_recordMode && m_recordSequenceSize != 0 && m_pendingCount >= 0 &&
                static_cast<unsigned long>(m_pendingCount) == m_imagesRemaining) {
                break;
            }
            if (m_multiFrameSequenceSize != 0 && m_multiFrameQueued == m_multiFrameSequenceSize) {
                break;
            }
            if (m_usageMode == csumAutomatic) {
                if (m_settingTable.empty()) {
                    break;
                }
                const int settingCount = static_cast<int>(m_settingTable.size());
                // With 8 driver requests and 2 settings the limit is 4 each. With outstanding
                // counts {4, 2}, entry 1 is chosen. The scan starts after the last chosen entry,
                // so ties go to the next one in turn.
                const unsigned int limit = requestCount / static_cast<unsigned int>(settingCount);
                for (int i = 0; i < settingCount; ++i) {
                    const int index = (m_nextSettingIndex + i) % settingCount;
                    if (m_settingTable[index].outstanding < limit &&
                        (chosen == -1 || m_settingTable[index].outstanding < m_settingTable[chosen].outstanding)) {
                        chosen = index;
                    }
                }
                // Every setting is at its limit, so nothing more is queued.
                if (chosen == -1) {
                    break;
                }
                // The setting is written to the request control, and the request is then queued
                // with that control's number.
                WriteSetting(m_requestControl, m_settingTable[chosen].value);
                previousNextIndex = m_nextSettingIndex;
                m_nextSettingIndex = (chosen + 1) % settingCount;
            }
        }
        int used = -1;
        // The driver call runs outside m_queueLock but still inside the caller's m_dataLock.
        const int queueResult = DMR_ImageRequestSingle(m_hDrv, RequestControlNr(), &used);
        std::lock_guard<std::mutex> queueGuard(m_queueLock);
        if (queueResult != 0) {
            // On failure the index goes back and outstanding is not raised, so the table counts
            // only requests that were really queued.
            if (chosen != -1) {
                m_nextSettingIndex = previousNextIndex;
            }
            result = queueResult;
            break;
        }
        if (chosen != -1) {
            ++m_settingTable[chosen].outstanding;
        }
        ++queued;
        ++m_pendingCount;
        ++m_multiFrameQueued;
        // The queued flags keep the number's state alive in ReleaseIfUnused until the request
        // comes back.
        if (used >= 0) {
            RequestState& state = m_requests[used];
            state.queuedByFill = true;
            state.queuedSinceReset = true;
        }
        // A depth of 1 or more caps the pending requests, for example at 4 with depth 4; 0 or less
        // fills until the driver has no free request.
        if (m_captureQueueDepth >= 1 && m_pendingCount >= m_captureQueueDepth) {
            break;
        }
    }
    if (pQueued != nullptr) {
        *pQueued = queued;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------------------------------------------------

bool CaptureThread::SetLiveMode(bool on, bool ask) {
    bool restartRecording = true;
    // The question is asked before m_dataLock is taken, because CheckSequenceRestart locks it
    // itself and std::mutex is not recursive.
    if (on && ask) {
        bool recorded = false;
        {
            std::lock_guard<std::mutex> guard(m_dataLock);
            recorded = m_recordMode && !m_recordedSequence.empty();
        }
        if (recorded) {
            restartRecording = CheckSequenceRestart(true);
        }
    }
    wxString failure;
    bool live = false;
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        live = InternalSetLiveMode(on, restartRecording, &failure);
    }
    // The failure is shown after the lock is released, so the worker is not blocked while the
    // message is up.
    if (!failure.empty()) {
        ShowFailure(failure);
    }
    return live;
}

bool CaptureThread::InternalSetLiveMode(bool on, bool restartRecording, wxString* pFailure) {
    // Every switch starts the display statistics over.
    m_receivedCount = 0;
    m_sentToDisplayCount = 0;
    m_displayPercentage = 100.0;
    if (!on) {
        m_live = false;
        // Stopping resets the request queue too. The requests still queued come back aborted and
        // no longer count.
        DMR_AcquisitionStop(m_hDrv);
        InternalRequestReset();
        return m_live;
    }
    // Requests due for display are released first. Outside record mode the recorded sequence is
    // freed; in record mode an empty or restarted recording begins fresh and frees every request.
    InternalUnlockPendingRequests();
    if (!m_recordMode) {
        InternalFreeSequence(-1);
    } else if (m_recordedSequence.empty() || restartRecording) {
        InternalSetRecordMode(true, true);
    }
    WriteImageProcessingMode(m_systemSettings, m_recordMode ? ipmDefault : m_imageProcessingMode);
    m_skippedCount = 0;
    // Clearing the last error lets the first error of the new run reach the log.
    m_lastReportedError.clear();
    int queued = 0;
    const int result = RequestImages(&queued);
    // A queuing failure leaves m_live as it was and reports through pFailure.
    if (result != 0 && result != DMR_NO_FREE_REQUEST_AVAILABLE) {
        if (pFailure != nullptr) {
            *pFailure = wxString::Format("%s(%d): Live not started as queuing requests did fail(Reason: %s)! More "
                                         "information can be found in the *.log-file or the debug output.\n",
                                         "InternalSetLiveMode", 641, ErrorName(result));
        }
        return m_live;
    }
    // No free request and nothing queued: live mode is not started and no failure is reported.
    if (result == DMR_NO_FREE_REQUEST_AVAILABLE && queued <= 0) {
        return m_live;
    }
    // m_live is set before AcquisitionStart. A failing start is only reported, and live mode stays
    // on.
    m_live = true;
    const int started = m_pFI->acquisitionStart();
    if (started != 0 && started != DMR_ACQUISITION_START_NOT_NEEDED && pFailure != nullptr) {
        *pFailure = wxString::Format("%s(%d): Live not started as calling 'AcquisitionStart' did fail(Reason: %s)! "
                                     "More information can be found in the *.log-file or the debug output.\n",
                                     "InternalSetLiveMode", 634, ErrorName(started));
    }
    return m_live;
}

void CaptureThread::SetRecordMode(bool on) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalSetRecordMode(on, false);
}

void CaptureThread::InternalSetRecordMode(bool on, bool freeAll) {
    if (on) {
        m_sequencePosition = 0;
        InternalRequestReset();
        InternalUnlockPendingRequests();
        InternalFreeSequence(freeAll ? -1 : m_currentRequest);
        // A sequence size of 0 records as many images as the driver has requests.
        m_imagesRemaining = m_recordSequenceSize != 0 ? m_recordSequenceSize : DriverRequestCount();
    }
    m_recordMode = on;
}

bool CaptureThread::CheckSequenceRestart(bool ask) {
    if (!ask) {
        return true;
    }
    // Without a user interface, or when not asked, the recording restarts without a question.
    // Callers must not hold m_dataLock, because it is locked below.
    CaptureThreadUserInterface* pUI = m_pUI;
    if (pUI == nullptr) {
        return true;
    }
    unsigned long recorded = 0;
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        recorded = static_cast<unsigned long>(m_recordedSequence.size());
    }
    return pUI->AskYesNo(wxString::Format("Restarts the image recording. All current recorded images (%lu) will be "
                                          "lost. Check 'Settings -> Silent recording' to get rid of this and other "
                                          "questions.",
                                          recorded),
                         "Warning");
}

void CaptureThread::ShowFailure(const wxString& text) {
    // Without a user interface the text goes to the window as a captureErrorEvent instead.
    CaptureThreadUserInterface* pUI = m_pUI;
    if (pUI != nullptr) {
        pUI->ShowError(text, "Error");
    } else {
        PostCommandEvent(captureErrorEvent, 0, text);
    }
}

int CaptureThread::RequestSingle(bool ask) {
    for (int attempt = 0;; ++attempt) {
        int result = 0;
        bool recording = false;
        {
            std::lock_guard<std::mutex> guard(m_dataLock);
            recording = m_recordMode;
            if (!recording) {
                // Outside record mode the old sequence is freed, except for the request currently
                // fetched.
                InternalFreeSequence(m_currentRequest);
            }
            // The single-request rotation has its own index. With 3 settings and index 2, setting
            // 2 is written and the next index is 0.
            if (m_usageMode == csumAutomatic && !m_settingTable.empty()) {
                const int index = m_rotatingSettingIndex % static_cast<int>(m_settingTable.size());
                WriteSetting(m_requestControl, m_settingTable[index].value);
                m_rotatingSettingIndex = (index + 1) % static_cast<int>(m_settingTable.size());
            }
            int used = -1;
            result = DMR_ImageRequestSingle(m_hDrv, RequestControlNr(), &used);
            // Only queuedSinceReset is set, so a single request never changes the pending or
            // multi-frame counters in ProcessRequest.
            if (result == 0 && used >= 0) {
                m_requests[used].queuedSinceReset = true;
            }
        }
        if (recording && result < 0) {
            // One restart at most: if the fresh recording cannot queue either, the error goes to the caller.
            if (attempt == 0 && CheckSequenceRestart(ask)) {
                SetRecordMode(true);
                continue;
            }
            return result;
        }
        if (result != 0) {
            return result;
        }
        const int started = m_pFI->acquisitionStart();
        // DMR_ACQUISITION_START_NOT_NEEDED counts as success.
        return started == DMR_ACQUISITION_START_NOT_NEEDED ? 0 : started;
    }
}

int CaptureThread::RequestReset() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return InternalRequestReset();
}

int CaptureThread::InternalRequestReset() {
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    const int result = DMR_ImageRequestReset(m_hDrv, 0, 0);
    m_pendingCount = 0;
    for (SettingEntry& entry : m_settingTable) {
        // INT64_MAX as the last frame number makes the first frame of each setting after a reset
        // count as new.
        entry.lastFrameNr = INT64_MAX;
        entry.outstanding = 0;
    }
    // Requests queued before the reset come back aborted; they no longer count for the queue or a sequence.
    for (auto& entry : m_requests) {
        entry.second.queuedByFill = false;
        entry.second.queuedSinceReset = false;
    }
    return result;
}

void CaptureThread::SetCaptureMode(bool on) {
    m_captureMode = on;
}

void CaptureThread::SetCaptureQueueDepth(int depth) {
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    m_captureQueueDepth = depth;
}

void CaptureThread::SetCaptureSettingUsageMode(TCaptureSettingUsageMode mode) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_usageMode = mode;
}

void CaptureThread::SetContinuousRecording(bool on) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_continuousRecording = on;
}

void CaptureThread::SetImageProcessingMode(TImageProcessingMode mode) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_imageProcessingMode = mode;
}

void CaptureThread::SetRecordSequenceSize(unsigned long size) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_recordSequenceSize = size;
}

void CaptureThread::SetMultiFrameSequenceSize(unsigned long size) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_multiFrameSequenceSize = size;
    // m_queueLock is taken inside m_dataLock here, in the same order used everywhere else.
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    m_multiFrameQueued = 0;
    m_multiFrameReceived = 0;
}

void CaptureThread::SetCurrentPlotInfoPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_plotInfoPath = path;
}

void CaptureThread::UpdateSettingTable() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalUpdateSettingTable();
}

void CaptureThread::InternalUpdateSettingTable() {
    const std::vector<std::pair<std::string, int>> settings = ReadSettingDictionary(m_requestControl);
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    // Resizing keeps the outstanding counts of entries whose index survives; new entries start at
    // their defaults.
    m_settingTable.resize(settings.size());
    for (size_t i = 0; i < settings.size(); ++i) {
        m_settingTable[i].name = settings[i].first;
        m_settingTable[i].value = settings[i].second;
        m_settingTable[i].lastFrameNr = INT64_MAX;
    }
    if (!m_settingTable.empty()) {
        // The indices wrap into the new size. With next index 4 and a table shrunk to 3 entries,
        // it becomes 1.
        m_nextSettingIndex %= static_cast<int>(m_settingTable.size());
        m_rotatingSettingIndex %= static_cast<int>(m_settingTable.size());
    } else {
        m_nextSettingIndex = 0;
        m_rotatingSettingIndex = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Handing requests back
// ---------------------------------------------------------------------------------------------------------------------

/// Hands a request back once nothing holds it any more: not waiting for the window, not shown, not recorded.
void CaptureThread::ReleaseIfUnused(int nr) {
    auto it = m_requests.find(nr);
    if (it == m_requests.end()) {
        return;
    }
    RequestState& state = it->second;
    // Any display wait, fetch or recording keeps the request locked.
    if (state.waiting != 0 || state.shown != 0 || state.recorded != 0) {
        return;
    }
    if (state.locked) {
        state.locked = false;
        const int result = m_pFI->imageRequestUnlock(nr);
        if (result != 0) {
            ReportError(wxString::Format("Request %d of device %s could not be handed back: %s(%d).\n", nr,
                                         DeviceSerial(m_pDev), ErrorName(result), result),
                        "hand back");
        }
    }
    // A number still queued with the driver keeps its state, so its queued flags are read when it
    // returns.
    if (!state.queuedByFill && !state.queuedSinceReset) {
        m_requests.erase(it);
    }
}

void CaptureThread::UnlockRequest(int nr, bool erase) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalUnlockRequest(nr, erase);
}

void CaptureThread::InternalUnlockRequest(int nr, bool erase) {
    // The current request is cleared even when the number is no longer tracked.
    if (nr == m_currentRequest) {
        m_currentRequest = -1;
    }
    auto it = m_requests.find(nr);
    if (it == m_requests.end() || !it->second.locked) {
        return; // not ours (any more): handing it back again could release somebody else's request
    }
    RequestState& state = it->second;
    if (state.shown == 0) {
        // Every fetch is handed back once; a further call for this number is stale (the request may have come back
        // from the driver since and be waiting or recorded), so it must not release or erase anything.
        return;
    }
    --state.shown;
    if (erase && state.recorded > 0) {
        m_recordedSequence.erase(std::remove(m_recordedSequence.begin(), m_recordedSequence.end(), nr),
                                 m_recordedSequence.end());
        state.recorded = 0;
        // The position stays inside the shortened sequence. With 3 entries at position 2, erasing
        // one leaves 2 entries and position 1.
        if (m_sequencePosition >= m_recordedSequence.size()) {
            m_sequencePosition = m_recordedSequence.empty() ? 0 : m_recordedSequence.size() - 1;
        }
    }
    ReleaseIfUnused(nr);
}

void CaptureThread::UnlockPendingRequests() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalUnlockPendingRequests();
}

void CaptureThread::InternalUnlockPendingRequests() {
    // The due numbers are copied before the slot and queue are cleared, so ReleaseIfUnused sees
    // waiting counts that are already lowered.
    std::vector<int> due(m_displayQueue.begin(), m_displayQueue.end());
    if (m_heldRequest != -1) {
        due.push_back(m_heldRequest);
    }
    m_heldRequest = -1;
    m_displayQueue.clear();
    for (int nr : due) {
        auto it = m_requests.find(nr);
        if (it != m_requests.end() && it->second.waiting > 0) {
            --it->second.waiting;
        }
        ReleaseIfUnused(nr);
    }
}

void CaptureThread::FreeSequence(int keep) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    InternalFreeSequence(keep);
}

void CaptureThread::InternalFreeSequence(int keep) {
    while (!m_recordedSequence.empty()) {
        FreeLastRequestFromSequence(keep);
    }
    m_sequencePosition = 0;
}

// Frees the front, oldest, recorded entry. It returns that number only if this call unlocked it,
// and -1 otherwise, for example when a display still holds it.
int CaptureThread::FreeLastRequestFromSequence(int keep) {
    if (m_recordedSequence.empty()) {
        return -1;
    }
    const int nr = m_recordedSequence.front();
    m_recordedSequence.pop_front();
    auto it = m_requests.find(nr);
    if (it == m_requests.end()) {
        return -1;
    }
    if (it->second.recorded > 0) {
        --it->second.recorded;
    }
    if (nr == keep) {
        // The kept request stays locked outside the sequence; it goes back when its last holder lets it go.
        return -1;
    }
    const bool wasLocked = it->second.locked;
    ReleaseIfUnused(nr);
    auto after = m_requests.find(nr);
    const bool released = wasLocked && (after == m_requests.end() || !after->second.locked);
    return released ? nr : -1;
}

// ---------------------------------------------------------------------------------------------------------------------
// Playback and statistics
// ---------------------------------------------------------------------------------------------------------------------

unsigned long CaptureThread::DisplaySequenceRequest(unsigned long pos) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return InternalDisplaySequenceRequest(pos);
}

unsigned long CaptureThread::InternalDisplaySequenceRequest(unsigned long pos) {
    if (m_recordedSequence.empty()) {
        return 0;
    }
    // The position is clamped to the last entry. With 5 entries, position 9 shows entry 4.
    pos = std::min<unsigned long>(pos, m_recordedSequence.size() - 1);
    m_sequencePosition = pos;
    const int nr = m_recordedSequence[pos];
    // The request already fetched is not made due again.
    if (nr != m_currentRequest) {
        MakeDue(nr);
    }
    return m_sequencePosition;
}

/// Makes a recorded request due for display without an event (the window fetches it itself).
void CaptureThread::MakeDue(int nr) {
    // A replaced request is handed back without counting a skip, unlike DropOldestDue.
    if (m_displayCount <= 1) {
        if (m_heldRequest == nr) {
            return;
        }
        if (m_heldRequest != -1) {
            const int old = m_heldRequest;
            m_heldRequest = -1;
            auto it = m_requests.find(old);
            if (it != m_requests.end() && it->second.waiting > 0) {
                --it->second.waiting;
            }
            ReleaseIfUnused(old);
        }
        m_heldRequest = nr;
    } else {
        while (m_displayQueue.size() >= m_displayCount) {
            const int old = m_displayQueue.front();
            m_displayQueue.pop_front();
            auto it = m_requests.find(old);
            if (it != m_requests.end() && it->second.waiting > 0) {
                --it->second.waiting;
            }
            ReleaseIfUnused(old);
        }
        m_displayQueue.push_back(nr);
    }
    // operator[] creates the state if the number had none.
    ++m_requests[nr].waiting;
}

unsigned long CaptureThread::DisplaySequenceRequestPrev() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    // At position 0 the previous request is the first one again; Next at the end is clamped by the
    // clamp in InternalDisplaySequenceRequest.
    return InternalDisplaySequenceRequest(m_sequencePosition == 0 ? 0 : m_sequencePosition - 1);
}

unsigned long CaptureThread::DisplaySequenceRequestNext() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return InternalDisplaySequenceRequest(m_sequencePosition + 1);
}

unsigned int CaptureThread::GetSkippedImageCount() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    const unsigned int skipped = m_skippedCount;
    // Setting the count back to 0 lets the next skip post imageSkippedEvent again.
    m_skippedCount = 0;
    return skipped;
}

double CaptureThread::GetPercentageOfImagesSentToDisplay() {
    std::lock_guard<std::mutex> guard(m_dataLock);
    const double momentary =
        m_receivedCount == 0 ? 100.0
                             : static_cast<double>(m_sentToDisplayCount) / static_cast<double>(m_receivedCount) * 100.0;
    // The value is smoothed over calls. With 10 received and 5 sent, the momentary value is 50,
    // and a previous 100 becomes 0.9 × 100 + 0.1 × 50 = 95. Both counters restart afterwards.
    m_displayPercentage = 0.9 * m_displayPercentage + 0.1 * momentary;
    m_receivedCount = 0;
    m_sentToDisplayCount = 0;
    return m_displayPercentage;
}

bool CaptureThread::IsLive() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_live;
}

bool CaptureThread::IsRecording() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_recordMode;
}

int CaptureThread::GetCaptureQueueDepth() const {
    std::lock_guard<std::mutex> queueGuard(m_queueLock);
    return m_captureQueueDepth;
}

TCaptureSettingUsageMode CaptureThread::GetCaptureSettingUsageMode() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_usageMode;
}

bool CaptureThread::GetContinuousRecording() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_continuousRecording;
}

TImageProcessingMode CaptureThread::GetImageProcessingMode() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_imageProcessingMode;
}

unsigned long CaptureThread::GetRecordSequenceSize() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_recordSequenceSize;
}

unsigned long CaptureThread::GetMultiFrameSequenceSize() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_multiFrameSequenceSize;
}

unsigned long CaptureThread::GetRecordedSequenceSize() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return static_cast<unsigned long>(m_recordedSequence.size());
}

unsigned long CaptureThread::GetSequencePosition() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_sequencePosition;
}

size_t CaptureThread::GetLockedRequestCount() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    // Counts requests that are currently locked.
    return static_cast<size_t>(
        std::count_if(m_requests.begin(), m_requests.end(),
                      [](const std::pair<const int, RequestState>& e) { return e.second.locked; }));
}

std::vector<CaptureThread::CaptureSettingUsage> CaptureThread::GetSettingTable() const {
    std::lock_guard<std::mutex> guard(m_dataLock);
    // Returns a copy, so the caller reads it without the lock.
    std::vector<CaptureSettingUsage> table;
    for (const SettingEntry& entry : m_settingTable) {
        table.push_back({entry.name, entry.value, entry.outstanding});
    }
    return table;
}

// ---------------------------------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------------------------------

void CaptureThread::PostEvent(wxEvent* pEvent) {
    // wxQueueEvent takes ownership of the event. Without a target, the event is deleted here
    // instead.
    if (m_pEventTarget == nullptr) {
        delete pEvent;
        return;
    }
    wxQueueEvent(m_pEventTarget, pEvent);
}

void CaptureThread::PostCommandEvent(const wxEventType& type, int intValue, const wxString& text) {
    wxCommandEvent* pEvent = new wxCommandEvent(type, m_windowId);
    pEvent->SetInt(intValue);
    if (!text.empty()) {
        pEvent->SetString(text.Clone()); // the window thread gets a string of its own
    }
    PostEvent(pEvent);
}

void CaptureThread::SendImageReadyEvent() {
    // This counter and m_receivedCount give the display percentage.
    ++m_sentToDisplayCount;
    wxCommandEvent* pEvent = new wxCommandEvent(imageReadyEvent, m_windowId);
    pEvent->SetClientData(m_pDev);
    PostEvent(pEvent);
}

void CaptureThread::SendImageSkippedEvent(int setting) {
    // Only the first skip since the count was last reset posts an event; later skips only raise
    // the count.
    if (m_skippedCount++ == 0) {
        PostCommandEvent(imageSkippedEvent, setting);
    }
}

void CaptureThread::SendInfo(const RequestInfoData& info) {
    // Append returns true only when no live event will deliver the record, so at most one info
    // event waits in the queue.
    if (m_infoBatch->Append(info)) {
        PostEvent(new ImageInfoEvent(m_windowId, m_infoBatch));
    }
}

/// Library errors caught by the worker go to the window's log. A run of errors of the same kind (the text without the
/// request number, unless given) is reported once, so a failing device cannot flood the window's event queue.
void CaptureThread::ReportError(const wxString& text, const wxString& kind) {
    // "Request 3 ... delivered again" and "Request 5 ... delivered again" share the kind
    // "delivered again", so only the first of a run is posted.
    const wxString key = kind.empty() ? text : kind;
    if (key == m_lastReportedError) {
        return;
    }
    m_lastReportedError = key;
    PostCommandEvent(captureErrorEvent, 0, text);
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------------------------------

Request* CaptureThread::LookupRequest(int nr) {
    // Negative numbers, and numbers outside the interface's range, give nullptr.
    if (nr < 0) {
        return nullptr;
    }
    try {
        return m_pFI->getRequest(nr);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

unsigned int CaptureThread::DriverRequestCount() {
    return m_pFI->requestCount();
}

int CaptureThread::RequestControlNr() const {
    return m_requestControl.getNumber();
}

int CaptureThread::GetSettingUsedForRequest(int nr) {
    Request* pRequest = LookupRequest(nr);
    if (pRequest == nullptr) {
        return -1;
    }
    try {
        // Returns -1 when the request is unknown or the setting cannot be read.
        return ReadSettingUsed(*pRequest);
    } catch (const OstaraAcquireException&) {
        return -1;
    }
}

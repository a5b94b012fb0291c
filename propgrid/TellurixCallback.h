#pragma once
// Feature change notifications: the components the user attached report every change into the window's log. The
// library calls on its own thread; the text is handed to the window thread as a queued event.

#include <atomic>
#include <mutex>

#include <wx/event.h>

#include "SdkIncludes.h"

class wxEvtHandler;

// Command event whose string is the log line of one change; its id is the receiving window's id. It is one of the
// program's own event types, declared with the others by the acquisition layer when that is built.
#if __has_include("CaptureEvents.h")
#include "CaptureEvents.h"
#define TELLURIX_CALLBACK_EVENT_DECLARED_ELSEWHERE 1
#else
wxDECLARE_EVENT(featureChangedCallbackReceived, wxCommandEvent);
#endif

class TellurixCallback : public Ostara::acquire::ComponentCallback {
public:
    TellurixCallback();
    ~TellurixCallback() override;
    TellurixCallback(const TellurixCallback&) = delete;
    TellurixCallback& operator=(const TellurixCallback&) = delete;

    // The window that receives the events (its handler and id); null (the start) ignores every change. The window sets
    // itself as the last step of its construction and null before it is destroyed; once this returns, no call of
    // execute() uses the previous window any more.
    void SetOwner(wxEvtHandler* pOwner, int windowId);
    // Whether the log line carries the component's details (the window's "Detailed Info On Callback" setting; set on
    // the window thread, read on the library's).
    void SetDetailedInfo(bool boOn) { m_boDetailedInfo = boOn; }
    bool GetDetailedInfo() const { return m_boDetailedInfo; }

    // Builds the log line of a change (the library's thread).
    static wxString BuildMessage(Ostara::acquire::Component& component, bool boDetailedInfo);
    void execute(Ostara::acquire::Component& component, void* pUserData) override;

private:
    // Guards m_pOwner and m_ownerId; held while execute() queues its event. Taken after the base class's own lock
    // (execute runs under it), never before.
    std::mutex m_ownerLock;
    wxEvtHandler* m_pOwner = nullptr; // guarded by m_ownerLock; not owned, valid while set
    int m_ownerId = wxID_ANY;         // guarded by m_ownerLock
    std::atomic<bool> m_boDetailedInfo{false};
};

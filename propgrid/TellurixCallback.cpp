#include "TellurixCallback.h"

#include "PropData.h"

using namespace Ostara::acquire;

#ifndef TELLURIX_CALLBACK_EVENT_DECLARED_ELSEWHERE
wxDEFINE_EVENT(featureChangedCallbackReceived, wxCommandEvent);
#endif

TellurixCallback::TellurixCallback() : ComponentCallback(nullptr) {}

TellurixCallback::~TellurixCallback() {
    // No change may reach this object while its members go.
    stopCallbacks();
}

void TellurixCallback::SetOwner(wxEvtHandler* pOwner, int windowId) {
    std::lock_guard<std::mutex> lock(m_ownerLock);
    m_pOwner = pOwner;
    m_ownerId = windowId;
}

wxString TellurixCallback::BuildMessage(Component& component, bool boDetailedInfo) {
    wxString info;
    if (boDetailedInfo) {
        info = wxT(" Detailed info: ");
        PropData::AppendComponentInfo(component, info, component.changedCounter(), component.changedCounterAttr());
        info += wxT(".");
    }
    wxString value;
    if (component.isProp()) {
        value = wxString::Format(wxT(" Its current value is %s."),
                                 wxString::FromUTF8(Property(component.hObj()).readS(0, "").c_str()));
    }
    return wxString::Format(wxT("Component %s has changed.%s%s\n"), wxString::FromUTF8(component.name().c_str()), value,
                            info);
}

void TellurixCallback::execute(Component& component, void*) {
    try {
        {
            std::lock_guard<std::mutex> lock(m_ownerLock);
            if (!m_pOwner) {
                return;
            }
        }
        const wxString message = BuildMessage(component, m_boDetailedInfo);
        std::lock_guard<std::mutex> lock(m_ownerLock);
        if (!m_pOwner) {
            return;
        }
        wxCommandEvent* pEvent = new wxCommandEvent(featureChangedCallbackReceived, m_ownerId);
        // A copy of its own: the text must not share a buffer with anything of this thread.
        pEvent->SetString(wxString(message.wc_str(), message.length()));
        wxQueueEvent(m_pOwner, pEvent);
    } catch (...) {
        // The library's thread: nothing may escape. A component that vanished meanwhile is not reported.
    }
}

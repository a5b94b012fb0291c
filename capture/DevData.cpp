// Request snapshots, the per-request info record and the request information lines.
#include "DevData.h"

#include <ostara/acquire/Exceptions.h>

#include "CaptureThread.h"
#include "RequestAccess.h"

using namespace Ostara::acquire;
using namespace capture_detail;

namespace {

// Passes the byte length along with the text, so the conversion does not depend on finding a
// terminator.
wxString FromUTF8(const std::string& text) {
    return wxString::FromUTF8(text.c_str(), text.size());
}

} // namespace

// This is the snapshot that GetImageData assigns when no request has ever been current.
RequestData::RequestData() : image(1), pixelFormat(UNKNOWN_PIXEL_FORMAT_STRING_) {}

// With at most one display the next request comes from m_heldRequest, and with more it comes from
// the front of the display queue. If nothing new is due, the previous current request is returned
// again and counted again. For example, if request 5 is current and two calls find nothing new,
// shown goes from 1 to 2, so the window must call UnlockRequest(5) twice.
int CaptureThread::GetImageData(RequestData& data) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    int fetched = -1;
    if (m_displayCount <= 1) {
        if (m_heldRequest != -1) {
            fetched = m_heldRequest;
            m_heldRequest = -1;
        }
    } else if (!m_displayQueue.empty()) {
        fetched = m_displayQueue.front();
        m_displayQueue.pop_front();
    }
    if (fetched != -1) {
        RequestState& state = m_requests[fetched];
        // The guard keeps the counter from wrapping below zero when the number was not counted as
        // waiting.
        if (state.waiting > 0) {
            --state.waiting;
        }
        m_currentRequest = fetched;
    }
    // This case is reached only when no request has been current since the thread was built,
    // because the current request is never cleared here.
    if (m_currentRequest == -1) {
        data = RequestData();
        return 0;
    }
    // Every request number the window receives is one it hands back through UnlockRequest.
    ++m_requests[m_currentRequest].shown;
    data.requestNr = m_currentRequest;
    Request* pRequest = LookupRequest(m_currentRequest);
    // By this point shown has already been counted and requestNr set, so even on a return of 2 the
    // window must hand the number back.
    if (pRequest == nullptr) {
        return 2;
    }
    try {
        data.image = pRequest->getImageBufferDesc();
        const int setting = ReadSettingUsed(*pRequest);
        GetRequestInfoData(&data.info, pRequest, setting);
        data.bayerParity = ReadBayerParity(*pRequest);
        const wxString format = FromUTF8(ReadPixelFormatText(*pRequest));
        // Only a readable Bayer parity adds the pattern text, giving a format such as
        // "<format>(BayerPattern=<pattern>)".
        if (data.bayerParity != -1) {
            data.pixelFormat =
                wxString::Format("%s(BayerPattern=%s)", format, FromUTF8(ReadBayerParityText(*pRequest)));
        } else {
            data.pixelFormat = format;
        }
        return ReadResult(*pRequest);
    } catch (const OstaraAcquireException& e) {
        // The snapshot keeps the request number, so the window still hands the request back.
        return e.errorCode();
    }
}

// The plot value is read only when m_plotInfoPath resolves below the request. plotValueType is set
// for any type, but only float, 64-bit and 32-bit integer properties fill plotValue. For any other
// type the previous plotValue stays unchanged.
void CaptureThread::GetRequestInfoData(RequestInfoData* pInfo, Request* pRequest, int setting) {
    if (!m_plotInfoPath.empty()) {
        const HOBJ hValue = FindBelowRequest(*pRequest, m_plotInfoPath);
        if (hValue != -1) {
            const int type = Component(hValue).type();
            pInfo->plotValueType = type;
            switch (type) {
            case ckFloatProperty:
                pInfo->plotValue.doubleValue = EnumPropertyF<double>(hValue).read();
                break;
            case ckInt64Property:
                pInfo->plotValue.int64Value = EnumPropertyI64<int64_t>(hValue).read();
                break;
            case ckIntProperty:
                pInfo->plotValue.intValue = EnumPropertyI<int>(hValue).read();
                break;
            default:
                break;
            }
        }
    }
    pInfo->exposeTime_us = ReadExposeTime(*pRequest);
    pInfo->frameNr = ReadFrameNr(*pRequest);
    pInfo->gain_dB = ReadGain(*pRequest);
    pInfo->timeStamp_us = ReadTimeStamp(*pRequest);
    pInfo->settingUsed = setting;
    pInfo->requestResult = ReadResult(*pRequest);
    pInfo->sequencerSetActive = ReadSequencerSet(*pRequest);
}

// Lines are appended to the caller's vector, which is never cleared here. Without withInfo or a
// resolvable current request, the vector stays unchanged.
void CaptureThread::GetImageInfo(bool withInfo, std::vector<wxString>& lines) {
    std::lock_guard<std::mutex> guard(m_dataLock);
    if (!withInfo || m_currentRequest == -1) {
        return;
    }
    Request* pRequest = LookupRequest(m_currentRequest);
    if (pRequest == nullptr) {
        return;
    }
    const ComponentList requestList(RequestListHandle(*pRequest));
    CollectBufferInfo(requestList.firstChild(), ImageProcessingResultsFirst(*pRequest), lines, wxString());
}

// Walks one level of siblings and skips invisible entries. A non-empty list recurses with "name/"
// added to the prefix, and empty lists produce nothing. The list whose first child is the image
// processing results is summarized instead of walked. A property with no value gives "name: ", one
// value gives "name: value", and n values give n lines "name[i]: value".
void CaptureThread::CollectBufferInfo(Component first, HOBJ hResultsFirst, std::vector<wxString>& lines,
                                      const wxString& prefix) {
    for (Component component = first; component.isValid(); ++component) {
        if ((component.flags() & cflInvisible) != 0) {
            continue;
        }
        const int type = component.type();
        const wxString name = FromUTF8(component.name());
        if ((type & ckList) != 0) {
            const Component child = component.firstChild();
            if (!child.isValid()) {
                continue;
            }
            if (hResultsFirst != -1 && child.hObj() == hResultsFirst) {
                CollectBufferInfo_ImageProcessingResults(child, lines);
            } else {
                CollectBufferInfo(child, hResultsFirst, lines, wxString::Format("%s%s/", prefix, name));
            }
        } else if ((type & ckProperty) != 0) {
            const Property property(component.hObj());
            const unsigned int count = property.valCount();
            if (count < 2) {
                wxString value;
                if (count == 1) {
                    value = FromUTF8(property.readS(0, ""));
                }
                lines.push_back(wxString::Format("%s%s: %s", prefix, name, value));
            } else {
                for (unsigned int i = 0; i < count; ++i) {
                    lines.push_back(wxString::Format("%s%s[%u]: %s", prefix, name, i,
                                                     FromUTF8(property.readS(static_cast<int>(i), ""))));
                }
            }
        }
    }
}

// Only entries marked applied or failed are joined, in list order. For example, A applied and B
// failed give "Image Processing Applied: A -> B(FAILED)". No line is added when no entry
// qualifies.
void CaptureThread::CollectBufferInfo_ImageProcessingResults(Component first, std::vector<wxString>& lines) {
    wxString applied;
    for (Component entry = first; entry.isValid(); ++entry) {
        if ((entry.flags() & cflInvisible) != 0) {
            continue;
        }
        const int value = EnumPropertyI<int>(entry.hObj()).read();
        if (value != iprApplied && value != iprFailure) {
            continue;
        }
        if (!applied.empty()) {
            applied += " -> ";
        }
        applied += FromUTF8(entry.name());
        if (value == iprFailure) {
            applied += "(FAILED)";
        }
    }
    if (!applied.empty()) {
        lines.push_back(wxString::Format("Image Processing Applied: %s", applied));
    }
}

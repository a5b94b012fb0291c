// Snapshots of finished requests for the displays and analysis plots, and the small per-request record of the info
// plot.
#ifndef TELLURIX_CAPTURE_DEVDATA_H
#define TELLURIX_CAPTURE_DEVDATA_H

#include <wx/string.h>

#include <cstdint>

#include <ostara/acquire/Request.h>

/// Values of one finished request as the info plot and the status texts need them.
struct RequestInfoData {
    /// Component type code of `plotValue`: 0x10001 32-bit integer, 0x10002 double, 0x10005 64-bit integer.
    int plotValueType = 0x10001;
    /// The value of the info plot's request property, stored according to `plotValueType`.
    union PlotValue {
        int32_t intValue;
        double doubleValue;
        int64_t int64Value;
    } plotValue = {0};
    int64_t frameNr = 0;      ///< "FrameNr"
    int exposeTime_us = 0;    ///< "ExposeTime_us"
    double gain_dB = 0.0;     ///< "Gain_dB"
    int64_t timeStamp_us = 0; ///< "TimeStamp_us"
    int settingUsed = -1;     ///< capture setting value the request was taken with, -1 when the request does not tell
    int requestResult = 0;    ///< "Result" (`TRequestResult`)
    int64_t sequencerSetActive = 0; ///< "ChunkSequencerSetActive", 0 when missing or invisible

    RequestInfoData() { plotValue.int64Value = 0; }
};

/// The snapshot of one request that the window fetched for display. A value type: copies share the image buffer (its
/// reference count rises) and copy every other field. The pixel memory stays valid only while the request stays locked
/// (as the capture thread's current request or in its recorded sequence).
class RequestData {
public:
    /// The pixel format text of a record that holds no request.
    static constexpr const char* UNKNOWN_PIXEL_FORMAT_STRING_ = "unknown";

    /// An empty record: a one-channel "Mono8" descriptor without pixels, no Bayer pattern, request number -1.
    RequestData();

    Ostara::acquire::ImageBufferDesc image; ///< shared handle to the request's image buffer
    int bayerParity = -1;                   ///< `TBayerMosaicParity`, -1 for no Bayer pattern
    wxString pixelFormat;                   ///< "PixelFormat" as text, with "(BayerPattern=...)" for Bayer data
    RequestInfoData info;
    int requestNr = -1; ///< the driver's number of the request, -1 for none
};

#endif

// The request values the capture thread reads, each with the fallback it uses when the driver does not offer the
// property. Library errors of the reads themselves propagate as OstaraAcquireException.
#ifndef TELLURIX_CAPTURE_REQUESTACCESS_H
#define TELLURIX_CAPTURE_REQUESTACCESS_H

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <ostara/acquire/Component.h>
#include <ostara/acquire/Device.h>
#include <ostara/acquire/Request.h>

namespace capture_detail {

using Ostara::acquire::Request;

inline int ReadResult(const Request& request) {
    return request.requestResult.read();
}

inline std::string ReadResultText(const Request& request) {
    return request.requestResult.readS();
}

/// The capture setting the request was taken with; -1 when the request does not tell.
inline int ReadSettingUsed(const Request& request) {
    return request.infoSettingUsed.isValid() ? request.infoSettingUsed.read() : -1;
}

inline int64_t ReadFrameNr(const Request& request) {
    return request.infoFrameNr.isValid() ? request.infoFrameNr.read() : 0;
}

inline int ReadOffsetY(const Request& request) {
    return request.imageOffsetY.isValid() ? request.imageOffsetY.read() : 0;
}

inline int ReadExposeTime(const Request& request) {
    return request.infoExposeTime_us.isValid() ? request.infoExposeTime_us.read() : 0;
}

inline double ReadGain(const Request& request) {
    return request.infoGain_dB.isValid() ? request.infoGain_dB.read() : 0.0;
}

inline int64_t ReadTimeStamp(const Request& request) {
    return request.infoTimeStamp_us.isValid() ? request.infoTimeStamp_us.read() : 0;
}

/// "ChunkSequencerSetActive" when the request has it and it is visible, else 0.
inline int64_t ReadSequencerSet(const Request& request) {
    const Ostara::acquire::PropertyI64& set = request.chunkSequencerSetActive;
    return set.isValid() && set.isVisible() ? set.read() : 0;
}

inline int ReadBayerParity(const Request& request) {
    return request.imageBayerMosaicParity.isValid() ? static_cast<int>(request.imageBayerMosaicParity.read()) : -1;
}

inline std::string ReadBayerParityText(const Request& request) {
    return request.imageBayerMosaicParity.readS();
}

inline std::string ReadPixelFormatText(const Request& request) {
    return request.imagePixelFormat.readS();
}

/// The request's own component list.
inline HOBJ RequestListHandle(const Request& request) {
    return request.hObj();
}

/// The component a path (e.g. "Info/FrameNr") names below the request's list, -1 when there is none.
inline HOBJ FindBelowRequest(const Request& request, const std::string& path) {
    return Ostara::acquire::ComponentLocator(request.hObj()).findComponent(path);
}

/// The first entry of the request's "ImageProcessingResults" list, -1 when the request has none.
inline HOBJ ImageProcessingResultsFirst(const Request& request) {
    const HOBJ hList =
        Ostara::acquire::ComponentLocator(request.hObj()).findComponent("ImageProcessingResults", smListsOnly, 0);
    if (hList == TZDM_INVALID_HANDLE) {
        return TZDM_INVALID_HANDLE;
    }
    return Ostara::acquire::ComponentList(hList).firstChild().hObj();
}

inline void WriteSetting(const Ostara::acquire::ImageRequestControl& control, int value) {
    control.setting.write(value);
}

inline void WriteImageProcessingMode(const Ostara::acquire::SystemSettings& settings, TImageProcessingMode mode) {
    if (settings.imageProcessingMode.isValid()) {
        settings.imageProcessingMode.write(mode);
    }
}

/// The capture settings (name, value) of the request control's "Setting" dictionary, in the library's order.
inline std::vector<std::pair<std::string, int>> ReadSettingDictionary(const Ostara::acquire::ImageRequestControl& c) {
    std::vector<std::pair<std::string, int>> settings;
    if (c.setting.isValid()) {
        c.setting.getTranslationDict(settings);
    }
    return settings;
}

inline int RequestControlHandle(const Ostara::acquire::ImageRequestControl& control) {
    return control.hObj();
}

inline wxString DeviceSerial(const Ostara::acquire::Device* pDev) {
    if (pDev == nullptr || !pDev->serial.isValid()) {
        return wxString();
    }
    const std::string serial = pDev->serial.read();
    return wxString::FromUTF8(serial.c_str(), serial.size());
}

} // namespace capture_detail

#endif

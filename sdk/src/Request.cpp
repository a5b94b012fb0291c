/*
 * Wraps the driver's request objects and several device lists as typed members bound by name. An
 * ImageBufferDesc keeps its driver buffer in a shared Data record, whose destructor releases the
 * buffer with the call that matches how it was allocated. A Request holds a shared
 * ReferenceCountedData whose locator is bound at construction to a numbered request entry or to
 * the current request layout. bindPublicProperties then moves that locator's search base into the
 * Info, ChunkData and Image sub-lists in turn and returns it to the request root.
 * ImageRequestControl, SystemSettings and Statistics each bind their members once, in their
 * constructor, from one device list.
 */
#include "ostara/acquire/Request.h"

namespace Ostara {
namespace acquire {

using detail::check;

// ---------------------------------------------------------------------------------------------------------------------
// ImageBufferDesc
// ---------------------------------------------------------------------------------------------------------------------

ImageBufferDesc::ImageBufferDesc(int channelCount) : pData_(std::make_shared<Data>()) {
    // Allocates a request buffer descriptor with channelCount channels. standAlone is not set
    // here, unlike in the pixel-format constructor, and Data's destructor reads that flag to
    // choose the release call. A failing status goes to check with the function name and line.
    check(DMR_AllocImageRequestBufferDesc(&pData_->pBuffer, channelCount), "ImageBufferDesc", __LINE__,
          TZDM_INVALID_HANDLE);
}

ImageBufferDesc::ImageBufferDesc(TImageBufferPixelFormat pixelFormat, int width, int height)
    : pData_(std::make_shared<Data>()) {
    // Set before the allocation. It marks the buffer as coming from DMR_AllocImageBuffer, so the
    // destructor releases it with DMR_ReleaseImageBuffer and not with the descriptor release call.
    pData_->standAlone = true;
    check(DMR_AllocImageBuffer(&pData_->pBuffer, pixelFormat, width, height), "ImageBufferDesc", __LINE__,
          TZDM_INVALID_HANDLE);
}

// Runs when the last holder of this Data goes away. A null buffer means nothing was allocated, so
// nothing is released.
ImageBufferDesc::Data::~Data() {
    if (pBuffer == nullptr) {
        return;
    }
    // The release call has to match the allocation call. standAlone is set only by the constructor
    // that takes a pixel format, width and height.
    if (standAlone) {
        DMR_ReleaseImageBuffer(&pBuffer);
    } else {
        DMR_ReleaseImageRequestBufferDesc(&pBuffer);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Request
// ---------------------------------------------------------------------------------------------------------------------

Request::ReferenceCountedData::ReferenceCountedData(Device* p, int nr) : requestNr(nr), bufferDesc(1), pDev(p) {
    // A non-negative nr binds the request list entry named "Entry <nr>", so nr 3 binds "Entry 3".
    // Any negative nr binds CurrentRequestLayout in the info list instead. bufferDesc is built
    // with one channel in either case.
    if (nr >= 0) {
        locator.bindSearchBaseList(p, dmltRequest, "Entry " + std::to_string(nr));
    } else {
        locator.bindSearchBaseList(p, dmltInfo, "CurrentRequestLayout");
    }
}

// All public members are bound once, here. They refer to the lists the locator found while the
// request was constructed.
Request::Request(Device* pDev, int nr) : pData_(std::make_shared<ReferenceCountedData>(pDev, nr)) {
    bindPublicProperties();
}

// Binds Result and State at the request root, then binds each group of members inside its own
// sub-list. Members of a sub-list the driver lacks stay unbound. Each step moves the locator's
// search base, and the last line puts it back on the request root.
void Request::bindPublicProperties() {
    DeviceComponentLocator& locator = pData_->locator;
    // The root handle is read before any rebinding, so every later sub-list search can start from
    // the request root.
    const HOBJ hRequest = locator.hObj();
    // A sub-list the driver does not offer leaves its members unbound.
    auto enterSubList = [&](const char* name) {
        // The base must return to the root before each search, because an earlier successful call
        // left it inside another sub-list.
        locator.bindSearchBase(hRequest);
        // An invalid handle means the driver offers no list of that name, and the caller skips
        // that whole group of members.
        if (locator.findComponent(name, smListsOnly, 0) == TZDM_INVALID_HANDLE) {
            return false;
        }
        locator.bindSearchBase(hRequest, name);
        return true;
    };
    // These two lie directly under the root and are bound before any sub-list is entered.
    locator.bindComponent(requestResult, "Result");
    locator.bindComponent(requestState, "State");

    if (enterSubList("Info")) {
        locator.bindComponent(infoFrameID, "FrameID");
        locator.bindComponent(infoFrameNr, "FrameNr");
        locator.bindComponent(infoExposeStart_us, "ExposeStart_us");
        locator.bindComponent(infoExposeTime_us, "ExposeTime_us");
        locator.bindComponent(infoTransferDelay_us, "TransferDelay_us");
        locator.bindComponent(infoGain_dB, "Gain_dB");
        locator.bindComponent(infoTimeStamp_us, "TimeStamp_us");
        locator.bindComponent(infoSettingUsed, "SettingUsed");
        locator.bindComponent(infoImageAverage, "ImageAverage");
        locator.bindComponent(infoVideoChannel, "VideoChannel");
        locator.bindComponent(infoCameraOutputUsed, "CameraOutputUsed");
        locator.bindComponent(infoLineCounter, "LineCounter");
        locator.bindComponent(infoMissingData_pc, "MissingData_pc");
        locator.bindComponent(infoIOStatesAtExposureStart, "IOStatesAtExposureStart");
        locator.bindComponent(infoIOStatesAtExposureEnd, "IOStatesAtExposureEnd");
    }
    if (enterSubList("ChunkData")) {
        locator.bindComponent(chunkOffsetX, "ChunkOffsetX");
        locator.bindComponent(chunkOffsetY, "ChunkOffsetY");
        locator.bindComponent(chunkWidth, "ChunkWidth");
        locator.bindComponent(chunkHeight, "ChunkHeight");
        locator.bindComponent(chunkPixelFormat, "ChunkPixelFormat");
        locator.bindComponent(chunkDynamicRangeMin, "ChunkDynamicRangeMin");
        locator.bindComponent(chunkDynamicRangeMax, "ChunkDynamicRangeMax");
        locator.bindComponent(chunkExposureTime, "ChunkExposureTime");
        locator.bindComponent(chunkTimestamp, "ChunkTimestamp");
        locator.bindComponent(chunkLineStatusAll, "ChunkLineStatusAll");
        locator.bindComponent(chunkSequencerSetActive, "ChunkSequencerSetActive");
    }
    // Returns to the root first, because a found ChunkData sub-list left the base inside it.
    locator.bindSearchBase(hRequest);
    // The handle is stored even when it is invalid. hasProcessingBeenSkipped checks for that
    // invalid handle before using it.
    pData_->hImageProcessingResults = locator.findComponent("ImageProcessingResults", smListsOnly, 0);
    if (enterSubList("Image")) {
        locator.bindComponent(imageMemoryMode, "MemoryMode");
        locator.bindComponent(imagePixelFormat, "PixelFormat");
        locator.bindComponent(imageData, "Data");
        locator.bindComponent(imageSize, "Size");
        locator.bindComponent(imageFooter, "Footer");
        locator.bindComponent(imageFooterSize, "FooterSize");
        locator.bindComponent(imagePixelPitch, "PixelPitch");
        locator.bindComponent(imageChannelCount, "ChannelCount");
        locator.bindComponent(imageChannelOffset, "ChannelOffset");
        locator.bindComponent(imageChannelBitDepth, "ChannelBitDepth");
        locator.bindComponent(imageLinePitch, "LinePitch");
        locator.bindComponent(imageChannelDesc, "ChannelDesc");
        locator.bindComponent(imageBytesPerPixel, "BytesPerPixel");
        locator.bindComponent(imageOffsetX, "OffsetX");
        locator.bindComponent(imageOffsetY, "OffsetY");
        locator.bindComponent(imageWidth, "Width");
        locator.bindComponent(imageWidthTotal, "WidthTotal");
        locator.bindComponent(imageHeight, "Height");
        locator.bindComponent(imageHeightTotal, "HeightTotal");
        locator.bindComponent(imageBayerMosaicParity, "BayerMosaicParity");
    }
    // Leaves the locator on the request root, whichever sub-lists were entered.
    locator.bindSearchBase(hRequest);
}

// Asks the driver to fill the shared descriptor with the buffer of request requestNr. Each call
// fills the same bufferDesc held in the shared data, then returns it.
ImageBufferDesc Request::getImageBufferDesc() const {
    const int result =
        DMR_GetImageRequestBuffer(pData_->pDev->hDrv(), pData_->requestNr, pData_->bufferDesc.getBuffer());
    check(result, "getImageBufferDesc", __LINE__, TZDM_INVALID_HANDLE);
    return pData_->bufferDesc;
}

bool Request::hasProcessingBeenSkipped() const {
    // No ImageProcessingResults list was found at binding, so no entry can report a skip.
    if (pData_->hImageProcessingResults == TZDM_INVALID_HANDLE) {
        return false;
    }
    const ComponentList results(pData_->hImageProcessingResults);
    // Walks only the direct children of the results list. The first entry whose enum reads
    // iprSkipped ends the walk with true; if none does, the result is false.
    for (Component entry = results.firstChild(); entry.isValid(); ++entry) {
        if (EnumPropertyI<TImageProcessingResult>(entry.hObj()).read() == iprSkipped) {
            return true;
        }
    }
    return false;
}

// Walks component and its later siblings, descending into every sub-list before moving on. Each
// 64-bit integer named ChunkCounterValue or ChunkCounter is appended to counters, and each float
// named ChunkTimerValue or ChunkTimer is appended to timers. Other kinds are skipped before their
// name is read. Both vectors are only appended to, never cleared.
void Request::ReferenceCountedData::collectChunkFeatures(Component component, std::vector<PropertyI64>& counters,
                                                         std::vector<PropertyF>& timers) const {
    for (; component.isValid(); ++component) {
        const TComponentKind kind = component.type();
        if (kind == ckList) {
            collectChunkFeatures(component.firstChild(), counters, timers);
            continue;
        }
        if (kind != ckInt64Property && kind != ckFloatProperty) {
            continue;
        }
        const std::string name = component.name();
        if (kind == ckInt64Property && (name == "ChunkCounterValue" || name == "ChunkCounter")) {
            counters.push_back(PropertyI64(component.hObj()));
        } else if (kind == ckFloatProperty && (name == "ChunkTimerValue" || name == "ChunkTimer")) {
            timers.push_back(PropertyF(component.hObj()));
        }
    }
}

// Same walk as collectChunkFeatures, but each non-list component is judged by the features it
// selects, not by itself. A component that selects nothing is skipped. A counter selected by two
// selectors is appended twice.
void Request::ReferenceCountedData::collectSelectedChunkFeatures(Component component,
                                                                 std::vector<PropertyI64>& counters,
                                                                 std::vector<PropertyF>& timers) const {
    for (; component.isValid(); ++component) {
        if (component.type() == ckList) {
            collectSelectedChunkFeatures(component.firstChild(), counters, timers);
            continue;
        }
        std::vector<Component> selected;
        if (component.selectedFeatures(selected) == 0) {
            continue;
        }
        for (const Component& feature : selected) {
            // One feature at a time: its siblings are not selected.
            const TComponentKind kind = feature.type();
            const std::string name = feature.name();
            if (kind == ckInt64Property && (name == "ChunkCounterValue" || name == "ChunkCounter")) {
                counters.push_back(PropertyI64(feature.hObj()));
            } else if (kind == ckFloatProperty && (name == "ChunkTimerValue" || name == "ChunkTimer")) {
                timers.push_back(PropertyF(feature.hObj()));
            }
        }
    }
}

// Walks the whole request tree from its first child and keeps only the counters. The timers are
// collected into a local vector and dropped.
std::vector<PropertyI64> Request::getChunkCounters() const {
    std::vector<PropertyI64> counters;
    std::vector<PropertyF> timers;
    pData_->collectChunkFeatures(Component(hObj()).firstChild(), counters, timers);
    return counters;
}

// Same full walk as getChunkCounters, but keeping the timers.
std::vector<PropertyF> Request::getChunkTimers() const {
    std::vector<PropertyI64> counters;
    std::vector<PropertyF> timers;
    pData_->collectChunkFeatures(Component(hObj()).firstChild(), counters, timers);
    return timers;
}

// ---------------------------------------------------------------------------------------------------------------------
// ImageRequestControl, SystemSettings, Statistics
// ---------------------------------------------------------------------------------------------------------------------

ImageRequestControl::ImageRequestControl(Device* pDev, const std::string& name) : ComponentCollection(pDev) {
    // name chooses which request control list of the device is bound. The locator is local, so
    // only hRoot_ and the bound members outlive the constructor.
    DeviceComponentLocator locator(pDev, dmltRequestCtrl, name);
    hRoot_ = locator.hObj();
    locator.bindComponent(mode, "Mode");
    locator.bindComponent(imageCount, "ImageCount");
    locator.bindComponent(setting, "Setting");
    locator.bindComponent(resultQueue, "ResultQueue");
    locator.bindComponent(requestToUse, "RequestToUse");
}

// Binds the system settings list, which is found without a name.
SystemSettings::SystemSettings(Device* pDev) : ComponentCollection(pDev) {
    DeviceComponentLocator locator(pDev, dmltSystemSettings);
    hRoot_ = locator.hObj();
    locator.bindComponent(requestCount, "RequestCount");
    locator.bindComponent(workerPriority, "WorkerPriority");
    locator.bindComponent(acquisitionMode, "AcquisitionMode");
    locator.bindComponent(acquisitionIdleTimeMax_ms, "AcquisitionIdleTimeMax_ms");
    locator.bindComponent(imageProcessingMode, "ImageProcessingMode");
    locator.bindComponent(imageProcessingOptimization, "ImageProcessingOptimization");
}

Statistics::Statistics(Device* pDev) : ComponentCollection(pDev) {
    DeviceComponentLocator locator(pDev, dmltStatistics);
    hRoot_ = locator.hObj();
    // The looked-up name carries an "@i" suffix, the same form the tests use for DeviceReset@i.
    locator.bindComponent(resetStatistics, "ResetStatistics@i");
    locator.bindComponent(captureTime_s, "CaptureTime_s");
    locator.bindComponent(bandwidthConsumed, "BandwidthConsumed");
    locator.bindComponent(errorCount, "ErrorCount");
    locator.bindComponent(abortedRequestsCount, "AbortedRequestsCount");
    locator.bindComponent(timedOutRequestsCount, "TimedOutRequestsCount");
    locator.bindComponent(framesPerSecond, "FramesPerSecond");
    locator.bindComponent(frameCount, "FrameCount");
    locator.bindComponent(imageProcTime_s, "ImageProcTime_s");
    locator.bindComponent(formatConvertTime_s, "FormatConvertTime_s");
    locator.bindComponent(queueTime_s, "QueueTime_s");
    locator.bindComponent(lostImagesCount, "LostImagesCount");
    locator.bindComponent(framesIncompleteCount, "FramesIncompleteCount");
    locator.bindComponent(missingDataAverage_pc, "MissingDataAverage_pc");
    locator.bindComponent(retransmitCount, "RetransmitCount");
}

} // namespace acquire
} // namespace Ostara

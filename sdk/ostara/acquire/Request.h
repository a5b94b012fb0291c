// Requests, image buffers, the request control, system settings and statistics of an open device.
#ifndef OSTARA_ACQUIRE_REQUEST_H
#define OSTARA_ACQUIRE_REQUEST_H

#include "ostara/acquire/Component.h"
#include "ostara/acquire/Device.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostara {
namespace acquire {

/// A shared handle to one library image buffer: a request's buffer descriptor or a stand-alone image. Copies share
/// the buffer; the last holder releases it.
class ImageBufferDesc {
public:
    /// A descriptor with channelCount channel records, to be filled from a request.
    explicit ImageBufferDesc(int channelCount = 1);
    /// A stand-alone image owned by the program (zeroed pixels).
    ImageBufferDesc(TImageBufferPixelFormat pixelFormat, int width, int height);
    ImageBufferDesc(const ImageBufferDesc&) = default;
    ImageBufferDesc& operator=(const ImageBufferDesc&) = default;
    virtual ~ImageBufferDesc() = default;

    ImageBuffer* getBuffer() const { return pData_->pBuffer; }
    ImageBuffer* operator->() const { return pData_->pBuffer; }
    /// Whether the buffer holds pixel data.
    bool hasData() const { return pData_->pBuffer != nullptr && pData_->pBuffer->data != nullptr; }
    /// Whether this is a stand-alone image (as opposed to a request's descriptor).
    bool isStandAlone() const { return pData_->standAlone; }
    /// The number of holders of the buffer.
    long useCount() const { return pData_.use_count(); }

private:
    struct Data {
        bool standAlone = false;
        ImageBuffer* pBuffer = nullptr;
        ~Data(); // releases the buffer
    };
    std::shared_ptr<Data> pData_;
};

/// One capture buffer of a driver. Created and deleted by the FunctionInterface; copies share their data.
class Request {
public:
    /// nr >= 0: the request list's "Entry nr"; nr < 0: the driver's "CurrentRequestLayout".
    Request(Device* pDev, int nr);
    virtual ~Request() = default;

    int getNumber() const { return pData_->requestNr; }
    /// Describes the request's image (valid while the request is locked) and returns a shared descriptor.
    ImageBufferDesc getImageBufferDesc() const;
    /// Whether one of the request's image processing steps was skipped.
    bool hasProcessingBeenSkipped() const;
    /// The 64-bit "ChunkCounterValue"/"ChunkCounter" properties below the request (collected on every call).
    std::vector<PropertyI64> getChunkCounters() const;
    /// The double "ChunkTimerValue"/"ChunkTimer" properties below the request (collected on every call).
    std::vector<PropertyF> getChunkTimers() const;
    /// The request's list.
    HOBJ hObj() const { return pData_->locator.searchbase_id(); }
    bool isOK() const { return requestResult.isValid() && requestResult.read() == rrOK; }

    // In the request's own list.
    EnumPropertyI<TRequestResult> requestResult;
    EnumPropertyI<TRequestState> requestState;
    // "Info".
    PropertyI64 infoFrameID;
    PropertyI64 infoFrameNr;
    PropertyI infoExposeStart_us;
    PropertyI infoExposeTime_us;
    PropertyI infoTransferDelay_us;
    PropertyF infoGain_dB;
    PropertyI64 infoTimeStamp_us;
    PropertyI infoSettingUsed;
    PropertyF infoImageAverage;
    PropertyI infoVideoChannel;
    EnumPropertyI<TCameraOutput> infoCameraOutputUsed;
    PropertyI infoLineCounter;
    PropertyF infoMissingData_pc;
    PropertyI infoIOStatesAtExposureStart;
    PropertyI infoIOStatesAtExposureEnd;
    // "ChunkData" (bound only when the request has it).
    PropertyI64 chunkOffsetX;
    PropertyI64 chunkOffsetY;
    PropertyI64 chunkWidth;
    PropertyI64 chunkHeight;
    PropertyI64 chunkPixelFormat;
    PropertyI64 chunkDynamicRangeMin;
    PropertyI64 chunkDynamicRangeMax;
    PropertyF chunkExposureTime;
    PropertyI64 chunkTimestamp;
    PropertyI64 chunkLineStatusAll;
    PropertyI64 chunkSequencerSetActive;
    // "Image".
    EnumPropertyI<TRequestImageMemoryMode> imageMemoryMode;
    EnumPropertyI<TImageBufferPixelFormat> imagePixelFormat;
    PropertyPtr imageData;
    PropertyI imageSize;
    PropertyPtr imageFooter;
    PropertyI imageFooterSize;
    PropertyI imagePixelPitch;
    PropertyI imageChannelCount;
    PropertyI imageChannelOffset;
    PropertyI imageChannelBitDepth;
    PropertyI imageLinePitch;
    PropertyS imageChannelDesc;
    PropertyI imageBytesPerPixel;
    PropertyI imageOffsetX;
    PropertyI imageOffsetY;
    PropertyI imageWidth;
    PropertyI imageWidthTotal;
    PropertyI imageHeight;
    PropertyI imageHeightTotal;
    EnumPropertyI<TBayerMosaicParity> imageBayerMosaicParity;

    /// The request's private data, shared by copies.
    struct ReferenceCountedData {
        ReferenceCountedData(Device* pDev, int nr);
        /// Walks the tree below component: chunk counters and timers by name and kind, sub-lists recursively.
        void collectChunkFeatures(Component component, std::vector<PropertyI64>& counters,
                                  std::vector<PropertyF>& timers) const;
        /// The same for the features the chunk selectors below component currently select.
        void collectSelectedChunkFeatures(Component component, std::vector<PropertyI64>& counters,
                                          std::vector<PropertyF>& timers) const;

        const int requestNr;
        ImageBufferDesc bufferDesc;
        Device* const pDev; // the device outlives its requests
        DeviceComponentLocator locator;
        HOBJ hImageProcessingResults = TZDM_INVALID_HANDLE;
    };

private:
    void bindPublicProperties();
    std::shared_ptr<ReferenceCountedData> pData_;
};

/// A request control: which capture setting the next queued request uses.
class ImageRequestControl : public ComponentCollection {
public:
    ImageRequestControl(Device* pDev, const std::string& name = "Base");
    /// The number DMR_ImageRequestSingle expects for this request control (low 16 bits of its handle).
    int getNumber() const { return hRoot_ & 0xFFFF; }

    EnumPropertyI<TImageRequestControlMode> mode;
    PropertyI imageCount;
    PropertyI setting;
    PropertyI resultQueue;
    PropertyI requestToUse;
};

/// Driver-wide settings of queueing and processing.
class SystemSettings : public ComponentCollection {
public:
    explicit SystemSettings(Device* pDev);

    PropertyI requestCount;
    EnumPropertyI<TThreadPriority> workerPriority;
    EnumPropertyI<TAcquisitionMode> acquisitionMode;
    PropertyI acquisitionIdleTimeMax_ms;
    EnumPropertyI<TImageProcessingMode> imageProcessingMode;
    EnumPropertyI<TImageProcessingOptimization> imageProcessingOptimization;
};

/// The driver's statistics.
class Statistics : public ComponentCollection {
public:
    explicit Statistics(Device* pDev);

    Method resetStatistics;
    PropertyF captureTime_s;
    PropertyF bandwidthConsumed;
    PropertyI errorCount;
    PropertyI abortedRequestsCount;
    PropertyI timedOutRequestsCount;
    PropertyF framesPerSecond;
    PropertyI frameCount;
    PropertyF imageProcTime_s;
    PropertyF formatConvertTime_s;
    PropertyF queueTime_s;
    PropertyI lostImagesCount;
    PropertyI framesIncompleteCount;
    PropertyF missingDataAverage_pc;
    PropertyI retransmitCount;
};

} // namespace acquire
} // namespace Ostara

#endif

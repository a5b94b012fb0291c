// Requests, image buffers, the request control, system settings and statistics.
#include "SdkTestUtil.h"

#include <cstring>
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

using namespace Ostara::acquire;
using sdktest::findInTree;

TEST(ImageBufferDesc, CopyOutlivesTheFirstHolder) {
    sdktest::deviceManager();
    auto pFirst = std::make_unique<ImageBufferDesc>(ibpfMono8, 64, 48);
    ImageBuffer* pBuffer = pFirst->getBuffer();
    ASSERT_NE(nullptr, pBuffer);
    EXPECT_TRUE(pFirst->isStandAlone());
    EXPECT_TRUE(pFirst->hasData());
    EXPECT_EQ(64, pBuffer->width);
    EXPECT_EQ(48, pBuffer->height);
    EXPECT_EQ(ibpfMono8, pBuffer->pixelFormat);
    ASSERT_GE(pBuffer->size, 64 * 48);

    ImageBufferDesc copy(*pFirst);
    EXPECT_EQ(2, copy.useCount());
    pFirst.reset();
    // Still the same, live buffer: touching every byte is safe (AddressSanitizer watches this).
    EXPECT_EQ(1, copy.useCount());
    ASSERT_EQ(pBuffer, copy.getBuffer());
    unsigned char* const pPixels = static_cast<unsigned char*>(copy->data);
    std::memset(pPixels, 0x5a, static_cast<size_t>(copy->size));
    EXPECT_EQ(0x5a, pPixels[copy->size - 1]);

    // Assignment drops the old buffer and shares the new one.
    ImageBufferDesc other(1);
    EXPECT_FALSE(other.isStandAlone());
    EXPECT_FALSE(other.hasData());
    other = copy;
    EXPECT_EQ(2, copy.useCount());
    EXPECT_EQ(pBuffer, other.getBuffer());
}

namespace {

/// Queues requests until the driver has none free; returns how many were queued.
int fillQueue(const FunctionInterface& fi, int requestCtrlNr) {
    int queued = 0;
    int result = 0;
    while ((result = fi.imageRequestSingle(requestCtrlNr)) == 0) {
        ++queued;
    }
    EXPECT_EQ(DMR_NO_FREE_REQUEST_AVAILABLE, result);
    return queued;
}

/// Open -> acquire frames -> close on one camera, checking every request and image on the way.
void acquireAndReturnEveryRequest(Device* pDev, int frames) {
    const FunctionInterface fi(pDev);
    const ImageRequestControl control(pDev, "Base");
    const Statistics statistics(pDev);
    const SystemSettings system(pDev);
    ASSERT_TRUE(control.setting.isValid());
    ASSERT_EQ(control.hObj() & 0xFFFF, control.getNumber());
    ASSERT_EQ(fi.requestCount(), system.requestCount.read());
    const int frameCountBefore = statistics.frameCount.read();

    int queued = fillQueue(fi, control.getNumber());
    ASSERT_EQ(fi.requestCount(), queued) << "every request must be queueable";
    const int startResult = fi.acquisitionStart();
    ASSERT_TRUE(startResult == 0 || startResult == DMR_ACQUISITION_START_NOT_NEEDED) << startResult;

    std::set<int64_type> frameNumbers;
    for (int received = 0; received < frames; ++received) {
        int nr = -1;
        ASSERT_EQ(0, fi.imageRequestWaitFor(10000, 0, nr)) << "no frame within 10 s after " << received;
        --queued;
        const Request* pRequest = fi.getRequest(nr);
        ASSERT_EQ(nr, pRequest->getNumber());
        ASSERT_EQ(rrOK, pRequest->requestResult.read()) << pRequest->requestResult.readS();
        EXPECT_TRUE(pRequest->isOK());
        EXPECT_NE(rsIdle, pRequest->requestState.read());
        const ImageBufferDesc desc = pRequest->getImageBufferDesc();
        ASSERT_TRUE(desc.hasData());
        EXPECT_EQ(pRequest->imageWidth.read(), desc->width);
        EXPECT_EQ(pRequest->imageHeight.read(), desc->height);
        EXPECT_EQ(pRequest->imagePixelFormat.read(), desc->pixelFormat);
        EXPECT_EQ(pRequest->imageSize.read(), desc->size);
        void* const pData = desc->data; // the packed structure's pointer is not 8-byte aligned
        EXPECT_EQ(pRequest->imageData.read(), pData);
        EXPECT_EQ(pRequest->imageChannelCount.read(), desc->channelCount);
        EXPECT_FALSE(pRequest->hasProcessingBeenSkipped());
        frameNumbers.insert(pRequest->infoFrameNr.read());
        ASSERT_EQ(0, fi.imageRequestUnlock(nr));
        if (received + queued + 1 < frames) {
            ASSERT_EQ(0, fi.imageRequestSingle(control.getNumber()));
            ++queued;
        }
    }
    EXPECT_EQ(static_cast<size_t>(frames), frameNumbers.size()) << "every frame carries its own number";
    // The frame rate is measured over the last frames: read it while the acquisition still runs.
    const double framesPerSecond = statistics.framesPerSecond.read();

    // Stop, abort what is still queued and take every request back.
    fi.acquisitionStop();
    EXPECT_EQ(0, fi.imageRequestReset(0, 0));
    while (queued > 0) {
        int nr = -1;
        ASSERT_EQ(0, fi.imageRequestWaitFor(5000, 0, nr)) << queued << " requests never came back";
        ASSERT_EQ(0, fi.imageRequestUnlock(nr));
        --queued;
    }
    for (int i = 0; i < fi.requestCount(); ++i) {
        EXPECT_EQ(rsIdle, fi.getRequest(i)->requestState.read()) << "request " << i;
    }
    EXPECT_GE(statistics.frameCount.read() - frameCountBefore, frames);
    EXPECT_GT(framesPerSecond, 0.0);
    EXPECT_EQ(0, statistics.resetStatistics.call());
    EXPECT_EQ(0, statistics.frameCount.read());
}

} // namespace

TEST(Acquisition, HundredFramesFromOpenToCloseReturnEveryRequest) {
    SDK_REQUIRE_DEVICE(pDev, "VX100001");
    {
        // Faster frames keep the test short where the camera allows it.
        const GenICam::AcquisitionControl ac(pDev);
        if (ac.AcquisitionFrameRate.isValid() && ac.AcquisitionFrameRate.isWriteable()) {
            ac.AcquisitionFrameRate.write(std::min(200.0, ac.AcquisitionFrameRate.getMaxValue()));
        }
        acquireAndReturnEveryRequest(pDev, 100);
    }
    pDev->close();
    EXPECT_FALSE(pDev->isOpen());
}

TEST(Acquisition, DeviceSpecificCameraDeliversToo) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    acquireAndReturnEveryRequest(pDev, 20);
    pDev->close();
}

// Request members of optional groups are bound exactly when the driver offers the group.
TEST(Request, OptionalGroupsBindOnlyWhenPresent) {
    sdktest::deviceManager();
    int checked = 0;
    for (const char* serial : {"VX100001", "VX200001", "VK300001", "VK400001"}) {
        Device* pDev = sdktest::closedDevice(serial);
        if (pDev == nullptr) {
            continue;
        }
        const FunctionInterface fi(pDev);
        const Request* pRequest = fi.getRequest(0);
        const HOBJ hRequest = pRequest->hObj();
        const bool hasChunks = sdktest::findBelow(hRequest, "ChunkData", smListsOnly) != TZDM_INVALID_HANDLE;
        const bool hasResults =
            sdktest::findBelow(hRequest, "ImageProcessingResults", smListsOnly) != TZDM_INVALID_HANDLE;
        EXPECT_EQ(hasChunks, pRequest->chunkOffsetX.isValid()) << serial;
        EXPECT_EQ(hasChunks, pRequest->chunkSequencerSetActive.isValid()) << serial;
        EXPECT_FALSE(pRequest->hasProcessingBeenSkipped()) << serial;
        EXPECT_TRUE(pRequest->infoFrameNr.isValid());
        EXPECT_TRUE(pRequest->imageBayerMosaicParity.isValid());
        (void)hasResults;

        // The chunk counters and timers found by the tree walk are the components of those names and kinds.
        int counters = 0;
        int timers = 0;
        findInTree(hRequest, [&](const Component& c) {
            const std::string name = c.name();
            counters += c.type() == ckInt64Property && (name == "ChunkCounter" || name == "ChunkCounterValue");
            timers += c.type() == ckFloatProperty && (name == "ChunkTimer" || name == "ChunkTimerValue");
            return false;
        });
        EXPECT_EQ(static_cast<size_t>(counters), pRequest->getChunkCounters().size()) << serial;
        EXPECT_EQ(static_cast<size_t>(timers), pRequest->getChunkTimers().size()) << serial;
        pDev->close();
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "no virtual camera offered";
    }
}

// With "process latest only" a request that waited while a newer one arrived reports its processing as skipped.
TEST(Request, SkippedProcessingIsReported) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    if (!pDev->userControlledImageProcessingEnable.isValid()) {
        GTEST_SKIP() << "VK300001 offers no user controlled image processing";
    }
    pDev->userControlledImageProcessingEnable.write(bTrue);
    {
        const FunctionInterface fi(pDev);
        const SystemSettings system(pDev);
        const ImageRequestControl control(pDev);
        if (!system.imageProcessingMode.isValid()) {
            GTEST_SKIP() << "the driver offers no image processing mode";
        }
        system.imageProcessingMode.write(ipmProcessLatestOnly);
        // The library's simulation control makes every second frame find a newer one waiting, so its processing is
        // skipped whatever the speed of this machine.
        const Component skipEvery = sdktest::findInTree(
            0, [](const Component& c) { return c.isValid() && c.name() == "SimulatedProcessingSkipEvery"; });
        ASSERT_TRUE(skipEvery.isValid());
        PropertyI(skipEvery.hObj()).write(2);
        // Only an image that needs processing can have it skipped: ask for RGB from the camera's mosaic.
        DeviceComponentLocator base(pDev, dmltSetting, "Base");
        const PropertyI destination(base.findComponent("ImageDestination/PixelFormat"));
        destination.writeS("RGBx888Packed");
        const int queued = fillQueue(fi, control.getNumber());
        fi.acquisitionStart();
        // Let every request finish before fetching any of them.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        int skipped = 0;
        for (int i = 0; i < queued; ++i) {
            int nr = -1;
            ASSERT_EQ(0, fi.imageRequestWaitFor(5000, 0, nr));
            const Request* pRequest = fi.getRequest(nr);
            // What the library reports, read entry by entry through the plain interface.
            bool expected = false;
            const HOBJ hResults = sdktest::findBelow(pRequest->hObj(), "ImageProcessingResults", smListsOnly);
            HOBJ h = TZDM_INVALID_HANDLE;
            for (OBJ_GetFirstChild(hResults, &h); h != TZDM_INVALID_HANDLE; OBJ_GetNextSibling(h, &h)) {
                int value = 0;
                expected = expected || (OBJ_GetI(h, &value, 0) == 0 && value == iprSkipped);
            }
            EXPECT_EQ(expected, pRequest->hasProcessingBeenSkipped()) << "request " << nr;
            skipped += expected;
            fi.imageRequestUnlock(nr);
        }
        fi.acquisitionStop();
        EXPECT_GT(skipped, 0) << "the library reported no skipped processing step";
        EXPECT_LT(skipped, queued) << "the latest request is processed";
        PropertyI(skipEvery.hObj()).write(0);
        system.imageProcessingMode.write(ipmDefault);
        destination.restoreDefault();
    }
    pDev->close();
    pDev->userControlledImageProcessingEnable.write(bFalse);
}

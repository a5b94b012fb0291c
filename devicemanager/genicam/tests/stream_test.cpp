// Streaming the fake camera into memory of our own: no copy, complete frames with the camera's pattern, triggers,
// flushing and a camera lost while streaming.
#include "fake_camera.h"

#include "tzdm_genicam/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace tzdm::genicam;
using namespace tzdm::genicam::testing;

namespace {

class FakeStream : public ::testing::Test {
protected:
    void SetUp() override {
        device = openFakeCamera();
        ASSERT_TRUE(device);
        // 200 frames per second keeps the test short.
        ASSERT_EQ(device->writeFloat(featureIndex(*device, "AcquisitionFrameRate"), 200.0), Status::Ok);
        Status status = Status::CameraError;
        stream = device->openStream(&status);
        ASSERT_EQ(status, Status::Ok);
        ASSERT_TRUE(stream);
    }

    void TearDown() override {
        stream.reset(); // before the device, and before the memory goes
        device.reset();
    }

    // Queues `count` blocks of the current payload; cookie = block number.
    void queueBlocks(std::size_t count) {
        const std::size_t size = stream->payloadSize();
        ASSERT_GT(size, 0u);
        blocks.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            blocks[k].assign(size, 0xEE);
            ASSERT_EQ(stream->queue(blocks[k].data(), size, k), Status::Ok);
        }
    }

    std::unique_ptr<GenICamDevice> device;
    std::unique_ptr<Stream> stream;
    std::vector<std::vector<std::uint8_t>> blocks;
};

} // namespace

TEST_F(FakeStream, HundredCompleteFramesWithTheCameraPattern) {
    queueBlocks(4);
    ASSERT_EQ(stream->start(), Status::Ok);
    EXPECT_TRUE(stream->running());

    std::uint64_t previousId = 0;
    for (int n = 0; n < 100; ++n) {
        Frame frame;
        ASSERT_EQ(stream->pop(std::chrono::seconds(2), frame), Status::Ok) << "frame " << n;
        ASSERT_LT(frame.cookie, blocks.size());
        // No copy: the frame lies in the block we queued.
        EXPECT_EQ(frame.memory, blocks[frame.cookie].data());
        EXPECT_EQ(frame.imageData, blocks[frame.cookie].data());
        EXPECT_EQ(frame.status, FrameStatus::Complete);
        EXPECT_EQ(frame.width, 512);
        EXPECT_EQ(frame.height, 512);
        EXPECT_EQ(frame.imageSize, 512u * 512u);
        EXPECT_EQ(frame.pfnc, 0x01080001u);
        EXPECT_EQ(frame.format.pixelFormat, 1);
        EXPECT_EQ(frame.format.bayerParity, -1);
        EXPECT_GT(frame.systemTimestampNs, 1500000000ull * 1000000000ull) << "nanoseconds since 1970";
        if (n > 0) {
            EXPECT_GT(frame.frameId, previousId);
        }
        previousId = frame.frameId;

        // The fake camera's diagonal ramp at gain 0 and 10 ms exposure: (x + y + frame id) mod 255.
        const auto* pixels = static_cast<const std::uint8_t*>(frame.imageData);
        bool matches = true;
        for (int y = 0; y < frame.height && matches; y += 7) {
            for (int x = 0; x < frame.width; x += 5) {
                const auto expected = static_cast<std::uint8_t>((x + y + frame.frameId) % 255);
                if (pixels[y * frame.width + x] != expected) {
                    ADD_FAILURE() << "frame " << frame.frameId << " pixel (" << x << ", " << y << ") is "
                                  << int(pixels[y * frame.width + x]) << ", expected " << int(expected);
                    matches = false;
                    break;
                }
            }
        }
        ASSERT_TRUE(matches);
        ASSERT_EQ(stream->queue(frame.memory, frame.memorySize, frame.cookie), Status::Ok);
    }
    EXPECT_EQ(stream->stop(), Status::Ok);
    const StreamStatistics statistics = stream->statistics();
    EXPECT_EQ(statistics.completed, 100u);
    EXPECT_EQ(statistics.incomplete, 0u);
    EXPECT_EQ(statistics.failures, 0u);
}

TEST_F(FakeStream, BayerFramesCarryTheirParity) {
    ASSERT_EQ(device->writeString(featureIndex(*device, "PixelFormat"), "BayerGB8"), Status::Ok);
    queueBlocks(2);
    ASSERT_EQ(stream->start(), Status::Ok);
    Frame frame;
    ASSERT_EQ(stream->pop(std::chrono::seconds(2), frame), Status::Ok);
    EXPECT_EQ(frame.pfnc, 0x0108000Au);
    EXPECT_EQ(frame.format.pixelFormat, 1) << "Bayer data arrives as mono";
    EXPECT_EQ(frame.format.bayerParity, 3) << "Green-blue";
}

TEST_F(FakeStream, FlushHandsEveryBlockBack) {
    queueBlocks(3);
    EXPECT_EQ(stream->queuedCount(), 3u);
    const std::vector<std::uint64_t> cookies = stream->flush();
    EXPECT_EQ(cookies, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(stream->queuedCount(), 0u);

    // The blocks are ours again (Aravis' fake camera streams even before a start, so they may hold a frame): nothing
    // is written into them any more, even while the camera runs.
    for (auto& block : blocks) {
        std::fill(block.begin(), block.end(), 0xEE);
    }
    ASSERT_EQ(stream->start(), Status::Ok);
    Frame frame;
    EXPECT_EQ(stream->pop(std::chrono::milliseconds(200), frame), Status::Timeout);
    for (const auto& block : blocks) {
        EXPECT_EQ(block[0], 0xEE);
        EXPECT_EQ(block[block.size() - 1], 0xEE);
    }
    EXPECT_GT(stream->statistics().underruns, 0u) << "frames without a queued block are counted as lost";

    // The stream still works after a flush.
    std::vector<std::uint8_t> fresh(stream->payloadSize());
    ASSERT_EQ(stream->queue(fresh.data(), fresh.size(), 42), Status::Ok);
    ASSERT_EQ(stream->pop(std::chrono::seconds(2), frame), Status::Ok);
    EXPECT_EQ(frame.cookie, 42u);
}

TEST_F(FakeStream, AcquisitionLocksTransportParameters) {
    const FeatureIndex locked = featureIndex(*device, "TLParamsLocked");
    queueBlocks(2);
    ASSERT_EQ(stream->start(), Status::Ok);
    EXPECT_EQ(device->state(locked).intValue, 1);
    EXPECT_EQ(stream->stop(), Status::Ok);
    EXPECT_EQ(device->state(locked).intValue, 0);
    EXPECT_FALSE(stream->running());
}

TEST_F(FakeStream, RejectsBadBlocks) {
    int dummy = 0;
    EXPECT_EQ(stream->queue(nullptr, 100, 1), Status::InvalidArgument);
    EXPECT_EQ(stream->queue(&dummy, 0, 1), Status::InvalidArgument);
    EXPECT_EQ(stream->queuedCount(), 0u);
    Frame frame;
    EXPECT_EQ(stream->pop(std::chrono::milliseconds(0), frame), Status::Timeout);
}

TEST_F(FakeStream, LostCameraEndsTheWait) {
    queueBlocks(2);
    ASSERT_EQ(stream->start(), Status::Ok);
    Frame frame;
    ASSERT_EQ(stream->pop(std::chrono::seconds(2), frame), Status::Ok);
    ASSERT_EQ(stream->stop(), Status::Ok);

    g_signal_emit_by_name(device->nativeHandle(), "control-lost");
    // Frames that arrived before the loss are still handed out; then the wait ends at once.
    const auto start = std::chrono::steady_clock::now();
    Status status = Status::Ok;
    int delivered = 0;
    while ((status = stream->pop(std::chrono::seconds(10), frame)) == Status::Ok && delivered < 3) {
        ++delivered;
    }
    EXPECT_EQ(status, Status::DeviceLost);
    EXPECT_LE(delivered, 2) << "only blocks that were queued";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(stream->queue(blocks[0].data(), blocks[0].size(), 0), Status::DeviceLost);
    EXPECT_EQ(stream->start(), Status::DeviceLost);
}

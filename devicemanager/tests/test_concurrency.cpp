// Several threads read, write and walk the tree while callbacks fire and a capture loop runs.
#include "Fixture.h"

#include <atomic>
#include <functional>
#include <thread>

class Concurrency : public LibraryFixture {
protected:
    const char* devices() const override { return "VD1"; }
};

namespace {
std::atomic<int> gCalls{0};
void cbCount(HOBJ h, void*) {
    unsigned c = 0;
    OBJ_GetChangedCounter(h, &c);
    ++gCalls;
}
} // namespace

TEST_F(Concurrency, ReadersWritersWalkersCallbacksAndCaptureRunTogether) {
    HDRV drv = open("VX100001");
    ASSERT_EQ(OBJ_SetI(cam(drv, "Width"), 64, 0), 0);
    ASSERT_EQ(OBJ_SetI(cam(drv, "Height"), 48, 0), 0);
    ASSERT_EQ(OBJ_SetF(find(drv, "SimulatedFrameRate"), 1000.0, 0), 0);
    HOBJ gain = cam(drv, "Gain");
    CallbackHandle cb = nullptr;
    ASSERT_EQ(OBJ_CreateCallback(0, &cbCount, nullptr, &cb), 0);
    ASSERT_EQ(OBJ_AttachCallback(gain, cb), 0);
    ASSERT_EQ(OBJ_AttachCallback(drv, cb), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread capture([&] {
        DMR_AcquisitionStart(drv);
        while (!stop) {
            while (DMR_ImageRequestSingle(drv, 0, nullptr) == 0) {
            }
            int nr = -1;
            if (DMR_ImageRequestWaitFor(drv, 20, 0, &nr) == 0) {
                ImageBuffer* b = nullptr;
                DMR_AllocImageRequestBufferDesc(&b, 1);
                DMR_GetImageRequestBuffer(drv, nr, b);
                DMR_ReleaseImageRequestBufferDesc(&b);
                DMR_ImageRequestUnlock(drv, nr);
                ++frames;
            }
        }
        DMR_AcquisitionStop(drv);
        DMR_ImageRequestReset(drv, 0, 0);
        int nr = -1;
        while (DMR_ImageRequestWaitFor(drv, 50, 0, &nr) == 0) {
            DMR_ImageRequestUnlock(drv, nr);
        }
    });
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            OBJ_SetF(gain, (i % 20) * 1.0, 0);
        }
    });
    std::function<void(HOBJ)> walk = [&](HOBJ list) {
        HOBJ c = -1;
        OBJ_GetFirstChild(list, &c);
        while (c >= 0) {
            int kind = 0;
            OBJ_GetType(c, &kind);
            if (kind == ckList) {
                walk(c);
            } else if (kind & ckProperty) {
                char buf[256];
                size_t size = sizeof buf;
                OBJ_GetSFormattedEx(c, buf, &size, nullptr, 0);
            }
            OBJ_GetNextSibling(c, &c);
        }
    };
    std::thread walker([&] {
        while (!stop) {
            walk(drv);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    stop = true;
    capture.join();
    writer.join();
    walker.join();
    ASSERT_EQ(OBJ_DeleteCallback(cb), 0);
    EXPECT_GT(frames.load(), 0);
    EXPECT_GT(gCalls.load(), 0);
}

// Several threads read, write and walk the tree while callbacks fire and a capture loop runs.
#include "Fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// Codes a wait may end with when its device is closed under it: "not open" once the wait had begun, "invalid driver
// handle" when the close came first. Never a timeout, never a request.
bool endedByClose(int rc) {
    return rc == DMR_DEV_NOT_OPEN || rc == DMR_INVALID_DRIVER_HANDLE;
}

// Threads waiting on a device with a long timeout; each records its code and how long it waited.
struct Waiters {
    std::vector<std::thread> threads;
    std::vector<int> codes;
    std::vector<int> requests;
    std::vector<std::chrono::steady_clock::duration> waited;
    std::atomic<int> started{0};

    Waiters(HDRV drv, int count) : codes(count, 1), requests(count, 0), waited(count) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, drv, i] {
                ++started;
                const auto t0 = std::chrono::steady_clock::now();
                codes[i] = DMR_ImageRequestWaitFor(drv, 20000, 0, &requests[i]);
                waited[i] = std::chrono::steady_clock::now() - t0;
            });
        }
        while (started < count) {
            std::this_thread::yield();
        }
    }
    void join() {
        for (auto& t : threads) {
            t.join();
        }
    }
};

} // namespace

// Closing a device ends every wait on it at once with a code, however the close and the waits interleave; the
// device opens again afterwards.
TEST_F(Concurrency, ClosingADeviceEndsTheWaitsOnIt) {
    HDEV dev = device("VX100001");
    int endedWhileWaiting = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HDRV drv = -1;
        ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
        // Nothing is started: no request finishes, every wait lasts until the close.
        Waiters waiters(drv, 1 + round % 3);
        std::this_thread::sleep_for(std::chrono::milliseconds((round % 4) * (round % 4) * 3));
        ASSERT_EQ(DMR_CloseDevice(drv, dev), 0);
        waiters.join();
        for (size_t i = 0; i < waiters.codes.size(); ++i) {
            EXPECT_TRUE(endedByClose(waiters.codes[i])) << DMR_ErrorCodeToString(waiters.codes[i]);
            EXPECT_EQ(waiters.requests[i], -1);
            EXPECT_LT(waiters.waited[i], std::chrono::seconds(5));
            endedWhileWaiting += waiters.codes[i] == DMR_DEV_NOT_OPEN ? 1 : 0;
        }
    }
    // Most rounds give the waits 3 to 27 ms to begin before the close.
    EXPECT_GT(endedWhileWaiting, 0);
}

// DMR_Close with a wait in progress: the wait ends, the library closes cleanly and starts again.
TEST_F(Concurrency, ClosingTheLibraryEndsTheWaits) {
    HDRV drv = open("VX100001");
    Waiters waiters(drv, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(DMR_Close(), 0);
    waiters.join();
    for (size_t i = 0; i < waiters.codes.size(); ++i) {
        EXPECT_EQ(waiters.codes[i], DMR_DEV_NOT_OPEN) << DMR_ErrorCodeToString(waiters.codes[i]);
        EXPECT_LT(waiters.waited[i], std::chrono::seconds(5));
    }
    ASSERT_EQ(DMR_Init(&hDmr_), 0); // for the fixture's close
}

// Two threads closing the same device at once: one closes it, the other is told the driver is gone; neither touches
// what the other freed.
TEST_F(Concurrency, ConcurrentClosesOfOneDeviceCloseItOnce) {
    HDEV dev = device("VX100001");
    for (int round = 0; round < 20; ++round) {
        HDRV drv = -1;
        ASSERT_EQ(DMR_OpenDevice(dev, &drv), 0);
        Waiters waiters(drv, 1);
        int codes[2] = {1, 1};
        std::thread other([&] { codes[1] = DMR_CloseDevice(drv, dev); });
        codes[0] = DMR_CloseDevice(drv, dev);
        other.join();
        waiters.join();
        EXPECT_EQ((codes[0] == 0) + (codes[1] == 0), 1) << codes[0] << " " << codes[1];
        EXPECT_TRUE(codes[0] == DMR_INVALID_DRIVER_HANDLE || codes[1] == DMR_INVALID_DRIVER_HANDLE);
        EXPECT_TRUE(endedByClose(waiters.codes[0]));
        HDRV now = 0;
        ASSERT_EQ(DMR_GetDriverHandle(dev, &now), 0);
        EXPECT_EQ(now, -1);
    }
}

// The component engine at the C interface: navigation, values, texts, counters, lookup, callbacks.
#include "Fixture.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <set>
#include <algorithm>

using Components = LibraryFixture;

// The root handle 0 is itself a list, and the device manager handle sits directly under it. The
// driver device lists are found by a tree-wide search for "Drivers" followed by a path lookup.
TEST_F(Components, RootManagerAndDriversAreListsInOneTree) {
    int kind = 0;
    ASSERT_EQ(OBJ_GetType(0, &kind), 0);
    EXPECT_EQ(kind, ckList);
    HOBJ parent = -1;
    ASSERT_EQ(OBJ_GetParent(hDmr_, &parent), 0);
    EXPECT_EQ(parent, 0);
    HOBJ drivers = find(0, "Drivers", smListsOnly);
    ASSERT_GE(drivers, 0);
    HOBJ devs = -1;
    // With depth 0, a slash path is resolved one direct child at a time below drivers. It is not
    // searched for anywhere deeper.
    ASSERT_EQ(OBJ_GetHandleEx(drivers, "tzGenTLConsumer/Devices", &devs, smListsOnly, 0), 0);
    unsigned n = 0;
    ASSERT_EQ(OBJ_GetElementCount(devs, &n), 0);
    EXPECT_EQ(n, 4u); // VD1, VD1b, VD2, VD4 (default layout GenICam)
    // Seeded with 7 so the check for -1 proves the call wrote the output for the root.
    HOBJ root0parent = 7;
    EXPECT_EQ(OBJ_GetParent(0, &root0parent), 0);
    EXPECT_EQ(root0parent, -1);
}

TEST_F(Components, InvalidInputGivesCodesNotCrashes) {
    int v = 0;
    // A negative handle and one far beyond any created component both return
    // PH_COMPONENT_ID_INVALID, and nothing is read.
    EXPECT_EQ(OBJ_GetI(-1, &v, 0), PH_COMPONENT_ID_INVALID);
    EXPECT_EQ(OBJ_GetI(0x7FFFFFFF, &v, 0), PH_COMPONENT_ID_INVALID);
    EXPECT_NE(OBJ_CheckHandle(-1, 2), 0);
    EXPECT_EQ(OBJ_CheckHandle(0, 1), 0);
    // Handle 0 is valid but is a list, so reading it as a value returns PH_NOT_A_PROPERTY.
    EXPECT_EQ(OBJ_GetI(0, &v, 0), PH_NOT_A_PROPERTY);
    EXPECT_EQ(OBJ_GetType(0, nullptr), PH_INVALID_INPUT_PARAMETER);
    // Seeded with 5. An unknown name is not an error: the call returns 0 and writes -1, so callers
    // must test the handle as well as the return code.
    HOBJ h = 5;
    EXPECT_EQ(OBJ_GetHandleEx(0, nullptr, &h, 0, 1), PH_INVALID_INPUT_PARAMETER);
    EXPECT_EQ(OBJ_GetHandleEx(0, "NoSuchThing", &h, 0, SEARCH_DEPTH_UNLIMITED), 0);
    EXPECT_EQ(h, -1);
    HOBJ serial = find(device("VX100001"), "Serial");
    // Serial is a text property, so list access, integer reads and method calls on it each fail
    // with their own kind-specific code.
    EXPECT_EQ(OBJ_GetFirstChild(serial, &h), PH_NOT_A_LIST);
    EXPECT_EQ(OBJ_GetI(serial, &v, 0), PH_INVALID_VALUE_TYPE);
    EXPECT_EQ(OBJ_SetS(serial, nullptr, 0), PH_INVALID_INPUT_PARAMETER);
    EXPECT_EQ(OBJ_Execute(serial, nullptr, nullptr, &v), PH_NOT_A_METHOD);
    // Hostile format strings are refused.
    std::vector<char> buf(256);
    size_t size = buf.size();
    EXPECT_EQ(OBJ_GetSFormattedEx(serial, buf.data(), &size, "%s%s%n", 0), PH_INVALID_INPUT_PARAMETER);
    // %n would write through an argument, and * would read a width the call never supplies. Both
    // return PH_INVALID_INPUT_PARAMETER before any formatting happens.
    EXPECT_EQ(OBJ_GetSFormattedEx(serial, buf.data(), &size, "%*d", 0), PH_INVALID_INPUT_PARAMETER);
}

TEST_F(Components, TextBufferFormsReportSizes) {
    HOBJ product = find(device("VX200001"), "Product");
    // Size by reference: null buffer asks for the size.
    size_t size = 0;
    // With a null buffer, the call returns PH_INPUT_BUFFER_TOO_SMALL and stores the needed size
    // including the terminator. Here that is 15 characters plus 1, giving 16.
    EXPECT_EQ(OBJ_GetSFormattedEx(product, nullptr, &size, nullptr, 0), PH_INPUT_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, std::strlen("tzOsprey-X 2.3C") + 1);
    EXPECT_EQ(text(product), "tzOsprey-X 2.3C");
    // Fixed size.
    char small[4];
    // The fixed-size form has no size out-parameter. A 4-byte buffer is too small, and only the
    // error code reports that.
    EXPECT_EQ(OBJ_GetFlagsS(product, " | ", small, sizeof small), PH_INPUT_BUFFER_TOO_SMALL);
    char vis[64];
    ASSERT_EQ(OBJ_GetVisibilityS(product, vis, sizeof vis), 0);
    char vis0[64];
    // Product is expected at visibility level 0, so its visibility text equals the name for level
    // 0.
    ASSERT_EQ(OBJ_VisibilityToString(0, vis0, sizeof vis0), 0);
    EXPECT_STREQ(vis, vis0);
    std::set<std::string> names;
    // A set drops duplicates, so a final size of 4 proves that levels 0 to 3 each map to a
    // distinct name.
    for (int l = 0; l <= 3; ++l) {
        char b[64];
        ASSERT_EQ(OBJ_VisibilityToString(l, b, sizeof b), 0);
        names.insert(b);
    }
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(query(product, strName), "Product");
}

TEST_F(Components, EnumerationsWriteByTextAndRejectUnknownTexts) {
    HDRV drv = open("VX100001");
    HOBJ mode = find(drv, "AcquisitionMode");
    ASSERT_GE(mode, 0);
    int kind = 0;
    // An enumeration is an int64 property whose dictionary maps texts to values. Text reads and
    // writes go through that dictionary.
    OBJ_GetType(mode, &kind);
    EXPECT_EQ(kind, ckInt64Property);
    EXPECT_EQ(text(mode), "Continuous");
    EXPECT_EQ(OBJ_SetS(mode, "MultiFrame", 0), 0);
    EXPECT_EQ(text(mode), "MultiFrame");
    // Texts outside the dictionary, including a variant that differs only in case, return
    // PH_INVALID_VALUE. The stored value stays unchanged.
    EXPECT_EQ(OBJ_SetS(mode, "Burst", 0), PH_INVALID_VALUE);
    EXPECT_EQ(OBJ_SetS(mode, "multiframe", 0), PH_INVALID_VALUE);
    EXPECT_EQ(text(mode), "MultiFrame");
    unsigned n = 0;
    ASSERT_EQ(OBJ_GetDictSize(mode, &n), 0);
    ASSERT_EQ(n, 3u);
    // Each entry gets its own 8192-byte buffer. The array of pointers is passed together with that
    // common per-entry size.
    std::vector<std::vector<char>> bufs(n, std::vector<char>(8192));
    std::vector<char*> ptrs;
    for (auto& b : bufs) {
        ptrs.push_back(b.data());
    }
    std::vector<int64_t> vals(n);
    ASSERT_EQ(OBJ_GetI64DictEntries(mode, ptrs.data(), 8192, vals.data(), n), 0);
    EXPECT_STREQ(ptrs[0], "Continuous");
    EXPECT_STREQ(ptrs[2], "SingleFrame");
    // A 5-byte slot cannot hold "Continuous", so the call fails. The value array may be null when
    // only texts are wanted.
    EXPECT_EQ(OBJ_GetI64DictEntries(mode, ptrs.data(), 5, nullptr, n), PH_INPUT_BUFFER_TOO_SMALL);
    // Requesting more entries than the dictionary holds returns PH_SIZE_MISMATCH instead of a
    // partial fill. The text array may be null here.
    EXPECT_EQ(OBJ_GetI64DictEntries(mode, nullptr, 0, vals.data(), n + 1), PH_SIZE_MISMATCH);
}

TEST_F(Components, LimitsAndRangeChecks) {
    HDRV drv = open("VX100001");
    HOBJ expo = cam(drv, "ExposureTime");
    double mn = 0, mx = 0;
    // The index argument selects limitMin or limitMax in place of value slot 0.
    ASSERT_EQ(OBJ_GetF(expo, &mn, limitMin), 0);
    ASSERT_EQ(OBJ_GetF(expo, &mx, limitMax), 0);
    EXPECT_LE(mn, 1000.0);
    EXPECT_GE(mx, 200000.0);
    // Out-of-range writes are refused with a code that names the side that was violated.
    EXPECT_EQ(OBJ_SetF(expo, mx * 2, 0), PH_VAL_TOO_LARGE);
    EXPECT_EQ(OBJ_SetF(expo, mn / 2, 0), PH_VAL_TOO_SMALL);
    EXPECT_EQ(OBJ_SetF(expo, 25000.0, 0), 0);
    EXPECT_DOUBLE_EQ(std::stod(text(expo, limitMax)), mx); // limits print like values
    EXPECT_DOUBLE_EQ(std::stod(text(expo, limitMin)), mn);
    int defined = 0;
    // No step is defined, so limitStep returns PH_VAL_ID_OUT_OF_BOUNDS. So do index 1 past the
    // single value and the negative index -4.
    ASSERT_EQ(OBJ_IsConstantDefined(expo, limitStep, &defined), 0);
    EXPECT_EQ(defined, 0);
    double step = 0;
    EXPECT_EQ(OBJ_GetF(expo, &step, limitStep), PH_VAL_ID_OUT_OF_BOUNDS);
    EXPECT_EQ(OBJ_GetF(expo, &step, 1), PH_VAL_ID_OUT_OF_BOUNDS);
    EXPECT_EQ(OBJ_GetF(expo, &step, -4), PH_VAL_ID_OUT_OF_BOUNDS);
    // Cross-width integer access with range checks.
    HOBJ width = cam(drv, "Width");
    int w = 0;
    ASSERT_EQ(OBJ_GetI(width, &w, 0), 0);
    EXPECT_EQ(w, 1936);
    // The 32-bit read works while the value fits. Writing 2^40 = 1099511627776 through the 64-bit
    // setter still goes through Width's range check.
    EXPECT_EQ(OBJ_SetI64(width, int64_t{1} << 40, 0), PH_VAL_TOO_LARGE);
    // A custom format is applied to the value.
    EXPECT_EQ(text(width, 0, "%5d px"), " 1936 px");
}

TEST_F(Components, SelectorsSwitchTheSelectedValuesAndLimits) {
    HDRV drv = open("VX100001");
    HOBJ sel = cam(drv, "GainSelector");
    HOBJ gain = cam(drv, "Gain");
    unsigned n = 0;
    // Two-call pattern: a null array makes the first call report only the count n, and the second
    // call fills n handles.
    ASSERT_EQ(OBJ_GetSelectedFeatures(sel, nullptr, &n), 0);
    ASSERT_GE(n, 1u);
    std::vector<HOBJ> sel2(n);
    ASSERT_EQ(OBJ_GetSelectedFeatures(sel, sel2.data(), &n), 0);
    EXPECT_NE(std::find(sel2.begin(), sel2.end(), gain), sel2.end());
    unsigned m = 0;
    // Gain is driven by exactly one selector.
    ASSERT_EQ(OBJ_GetSelectingFeatures(gain, nullptr, &m), 0);
    EXPECT_EQ(m, 1u);
    ASSERT_EQ(OBJ_SetF(gain, 12.0, 0), 0);
    // Captures Gain's attribute counter right after 12.0 was written, before the selector changes.
    const unsigned attr = [&] {
        unsigned a = 0;
        OBJ_GetChangedCounterAttr(gain, &a);
        return a;
    }();
    // Switching the selector changes both the value and the limits Gain shows. Under DigitalAll it
    // reads 0.0 with minimum -6.0, and its attribute counter moves.
    ASSERT_EQ(OBJ_SetS(sel, "DigitalAll", 0), 0);
    double v = -1, mn = 0;
    ASSERT_EQ(OBJ_GetF(gain, &v, 0), 0);
    EXPECT_EQ(v, 0.0);
    ASSERT_EQ(OBJ_GetF(gain, &mn, limitMin), 0);
    EXPECT_EQ(mn, -6.0);
    unsigned attr2 = 0;
    OBJ_GetChangedCounterAttr(gain, &attr2);
    EXPECT_NE(attr, attr2);
    // Switching to AnalogAll brings back the 12.0 written before the switch, so each selector
    // entry keeps its own value.
    ASSERT_EQ(OBJ_SetS(sel, "AnalogAll", 0), 0);
    ASSERT_EQ(OBJ_GetF(gain, &v, 0), 0);
    EXPECT_EQ(v, 12.0);
}

TEST_F(Components, CountersPropagateToTheRootAndStayStillWithoutChange) {
    HDRV drv = open("VX100001");
    HOBJ expo = cam(drv, "ExposureTime");
    HOBJ parent = -1;
    OBJ_GetParent(expo, &parent);
    // Baselines of the changed counter for the property, its parent list, the driver and the root.
    const unsigned c0 = counter(expo), p0 = counter(parent), d0 = counter(drv), r0 = counter(0);
    double v = 0;
    // Neither numeric reads nor text reads may bump any counter.
    for (int i = 0; i < 5; ++i) {
        OBJ_GetF(expo, &v, 0);
        (void)text(expo);
    }
    EXPECT_EQ(counter(expo), c0);
    EXPECT_EQ(counter(0), r0);
    // A real write bumps the counter of the property and of every list above it, up to the root.
    ASSERT_EQ(OBJ_SetF(expo, 20000.0, 0), 0);
    EXPECT_NE(counter(expo), c0);
    EXPECT_NE(counter(parent), p0);
    EXPECT_NE(counter(drv), d0);
    EXPECT_NE(counter(0), r0);
    const unsigned c1 = counter(expo);
    ASSERT_EQ(OBJ_SetF(expo, 20000.0, 0), 0); // same value: no change
    EXPECT_EQ(counter(expo), c1);
    // With nothing written, the device manager counter stays the same over 50 ms.
    const unsigned m0 = counter(hDmr_);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counter(hDmr_), m0);
}

TEST_F(Components, LookupIsBreadthFirstAndPathsFollowDirectChildren) {
    HDRV drv = open("VK300001");
    HOBJ base = -1;
    ASSERT_EQ(DMR_FindList(drv, "Base", dmltSetting, 0, &base), 0);
    // find is breadth first, so the shallower Aoi directly under Camera is met before any deeper
    // one.
    HOBJ cam = find(base, "Camera", smListsOnly);
    HOBJ aoi = find(cam, "Aoi", smListsOnly);
    HOBJ aoiByPath = -1;
    ASSERT_EQ(OBJ_GetHandleEx(cam, "Aoi", &aoiByPath, smListsOnly, 0), 0);
    EXPECT_EQ(aoi, aoiByPath); // "Camera/Aoi", not "Camera/AutoControlParameters/Aoi"
    HOBJ h = -1;
    ASSERT_EQ(OBJ_GetHandleEx(base, "Camera/Aoi/W", &h, 0, 0), 0);
    EXPECT_GE(h, 0);
    // The same path with smListsOnly gives -1 because W is not a list.
    ASSERT_EQ(OBJ_GetHandleEx(base, "Camera/Aoi/W", &h, smListsOnly, 0), 0);
    EXPECT_EQ(h, -1);
    // An empty path segment matches nothing; it does not act as a wildcard.
    ASSERT_EQ(OBJ_GetHandleEx(base, "Camera//W", &h, 0, 0), 0);
    EXPECT_EQ(h, -1);
    // Driver-wide search finds the camera's acquisition mode only in the GenICam layout.
    HDRV gdrv = open("VX100001");
    HOBJ am = find(gdrv, "AcquisitionMode");
    std::string path;
    // Walks parents up to the driver, prepending each name to the path. The loop also stops on a
    // -1 parent.
    for (HOBJ p = am; p != gdrv && p >= 0;) {
        path = query(p, strName) + (path.empty() ? "" : "/" + path);
        OBJ_GetParent(p, &p);
    }
    EXPECT_EQ(path, "Setting/Base/Camera/GenICam/AcquisitionControl/AcquisitionMode");
}

TEST_F(Components, MultiValuePropertiesResizeAndRefuseFixedSizes) {
    HDRV drv = open("VK300001");
    HOBJ row = cam(drv, "ColorTwistRow0");
    unsigned flags = 0;
    OBJ_GetFlags(row, &flags);
    // The fixed-size flag blocks count changes with PH_NO_MODIFY_SIZE_RIGHTS. Writes inside the
    // current size still succeed.
    EXPECT_TRUE(flags & cflFixedSize);
    EXPECT_EQ(OBJ_SetValCount(row, 5), PH_NO_MODIFY_SIZE_RIGHTS);
    EXPECT_EQ(OBJ_RemoveVal(row, 3), PH_NO_MODIFY_SIZE_RIGHTS);
    const double vals[3] = {1.5, -2.0, 0.25};
    const unsigned c0 = counter(row);
    ASSERT_EQ(OBJ_SetFArray(row, vals, 3, 0), 0);
    // One array write bumps the counter exactly once, not once per element.
    EXPECT_EQ(counter(row), c0 + 1);
    double out = 0;
    OBJ_GetF(row, &out, 1);
    EXPECT_EQ(out, -2.0);
    EXPECT_EQ(OBJ_SetFArray(row, vals, 3, 2), PH_NO_MODIFY_SIZE_RIGHTS); // would need 5 values
    HOBJ res = cam(drv, "ColorTwistResultingMatrixRow0");
    OBJ_GetF(res, &out, 0);
    EXPECT_EQ(out, 1.0); // twist disabled
    HOBJ en = cam(drv, "ColorTwistEnable");
    ASSERT_EQ(OBJ_SetS(en, "On", 0), 0);
    OBJ_GetF(res, &out, 0);
    // With the twist enabled, the resulting row follows the written row, so its first entry
    // becomes 1.5.
    EXPECT_EQ(out, 1.5);
    HOBJ iv = cam(drv, "InputValues");
    unsigned n = 0;
    OBJ_GetValCount(iv, &n);
    // InputValues is resizable, so growing it by two values succeeds.
    ASSERT_EQ(OBJ_SetValCount(iv, n + 2), 0);
    const int ints[2] = {5, 5000};
    EXPECT_EQ(OBJ_SetIArray(iv, ints, 2, 0), PH_VAL_TOO_LARGE); // atomic: nothing written
    int first = -1;
    OBJ_GetI(iv, &first, 0);
    // Slot 0 still reads 0 even though 5 was in range, which shows that the failed array write
    // left every slot untouched.
    EXPECT_EQ(first, 0);
    ASSERT_EQ(OBJ_RemoveVal(iv, 0), 0);
    std::vector<char> buf(256);
    size_t size = buf.size();
    // With bounds 0 and 2147483647, every remaining value prints, joined by ", ". After removing
    // index 0, three entries of 255 remain.
    ASSERT_EQ(OBJ_GetSArrayFormattedEx(iv, buf.data(), &size, nullptr, ", ", 0, 2147483647, 0), 0);
    EXPECT_STREQ(buf.data(), "255, 255, 255");
}

namespace {
// State shared between the test thread and the callback. otherThread starts true and is cleared if
// any call runs on the thread stored in caller. Atomics are used because delivery happens on
// another thread.
struct CallbackLog {
    std::atomic<int> calls{0};
    std::atomic<bool> otherThread{true};
    std::thread::id caller;
};
// Change callback. user is the CallbackLog given when the callback was created.
void onChange(HOBJ h, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    if (std::this_thread::get_id() == log->caller) {
        log->otherThread = false;
    }
    unsigned c = 0;
    OBJ_GetChangedCounter(h, &c); // calling back into the library must not deadlock
    ++log->calls;
}
} // namespace

TEST_F(Components, CallbacksArriveOnAnotherThreadAndStopAfterDelete) {
    HDRV drv = open("VX100001");
    HOBJ expo = cam(drv, "ExposureTime");
    CallbackLog log;
    log.caller = std::this_thread::get_id();
    CallbackHandle cb = nullptr;
    ASSERT_EQ(OBJ_CreateCallback(0, &onChange, &log, &cb), 0);
    ASSERT_EQ(OBJ_AttachCallback(expo, cb), 0);
    ASSERT_EQ(OBJ_SetF(expo, 30000.0, 0), 0);
    // Delivery is asynchronous, so the test polls for up to 200 × 5 ms = 1 s.
    for (int i = 0; i < 200 && log.calls == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(log.calls.load(), 1);
    EXPECT_TRUE(log.otherThread);
    // Detaching from a component the callback was never attached to returns
    // PH_INVALID_INPUT_PARAMETER.
    EXPECT_EQ(OBJ_DetachCallback(cam(drv, "Gain"), cb), PH_INVALID_INPUT_PARAMETER);
    ASSERT_EQ(OBJ_DeleteCallback(cb), 0);
    // After deletion, a new write followed by a 50 ms wait must leave the call count unchanged.
    const int after = log.calls;
    ASSERT_EQ(OBJ_SetF(expo, 31000.0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.calls.load(), after);
}

TEST_F(Components, MethodsCheckTheirParameters) {
    HDRV drv = open("VX100001");
    HOBJ reset = find(drv, "ResetStatistics");
    ASSERT_GE(reset, 0);
    int result = -1;
    // The parameter string is split on the delimiter. "1 2" split on " " gives two parameters,
    // which does not match ResetStatistics, so the call returns PH_WRONG_PARAM_COUNT.
    EXPECT_EQ(OBJ_Execute(reset, "1 2", " ", &result), PH_WRONG_PARAM_COUNT);
    ASSERT_EQ(OBJ_Execute(reset, nullptr, nullptr, &result), 0);
    // The method's own result comes back in result, separate from the call's status code.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(query(reset, strParameterList), "i");
}

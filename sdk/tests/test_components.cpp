// Components, properties, methods, locators and callbacks on the virtual cameras' feature trees.
#include "SdkTestUtil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

using namespace Ostara::acquire;
using sdktest::findBelow;
using sdktest::findInTree;

namespace {

/// VX100001 opened, with the locator on its "Base" capture setting.
class OpenCamera : public ::testing::Test {
protected:
    // Each test starts from a closed VX100001 and opens it here. A skip leaves pDev_ null, which
    // is why TearDown checks for null.
    void SetUp() override {
        pDev_ = sdktest::closedDevice("VX100001");
        if (pDev_ == nullptr) {
            GTEST_SKIP() << "virtual camera VX100001 is not offered by the device manager library";
        }
        pDev_->open();
        // Binds the locator on the capture setting named Base. feature() searches below that
        // setting.
        setting_.bindSearchBaseList(pDev_, dmltSetting, "Base");
    }
    void TearDown() override {
        if (pDev_ != nullptr) {
            pDev_->close();
        }
    }
    // Gives the invalid handle -1 when no component of that name lies below Base.
    HOBJ feature(const std::string& name) const { return setting_.findComponent(name); }

    Device* pDev_ = nullptr;
    DeviceComponentLocator setting_;
};

// Runs fn and expects it to throw type E carrying code. A normal return records a failure. An
// exception of another type is not caught here, so it escapes to gtest and fails the test.
template <typename E, typename FN> void expectCode(int code, FN&& fn) {
    try {
        fn();
        ADD_FAILURE() << "nothing raised, expected code " << code;
    } catch (const E& e) {
        EXPECT_EQ(code, e.errorCode()) << e.what();
    }
}

} // namespace

TEST_F(OpenCamera, WalkingAListVisitsEveryChildOnce) {
    const ComponentList list(setting_.hObj());
    const unsigned int size = list.size();
    ASSERT_GT(size, 0u);
    unsigned int visited = 0;
    // Each child must report the list as its parent, and the walk must count exactly size()
    // children.
    for (Component c = list.firstChild(); c.isValid(); ++c) {
        ++visited;
        EXPECT_EQ(list.hObj(), c.parent().hObj());
    }
    EXPECT_EQ(size, visited);
    // operator++ after the last child leaves the handle -1 and an invalid component, without raising.
    Component last = list.firstChild();
    // Moves to the last child with size - 1 steps from the first, so 3 children take 2 steps.
    for (unsigned int i = 1; i < size; ++i) {
        ++last;
    }
    // Post-increment returns the last child, still valid, while moving last past the end.
    Component past = last++;
    EXPECT_TRUE(past.isValid());
    EXPECT_EQ(TZDM_INVALID_HANDLE, last.hObj());
    EXPECT_FALSE(last.isValid());
}

TEST_F(OpenCamera, FirstChildOfAnEmptyListIsInvalidWithoutRaising) {
    // Searches the whole tree from handle 0 for a list with no children. The test is skipped when
    // there is none.
    const Component empty =
        findInTree(0, [](const Component& c) { return c.isList() && ComponentList(c.hObj()).size() == 0; });
    if (!empty.isValid()) {
        GTEST_SKIP() << "the library offers no empty list";
    }
    const Component child = ComponentList(empty.hObj()).firstChild();
    EXPECT_EQ(TZDM_INVALID_HANDLE, child.hObj());
    EXPECT_FALSE(child.isValid());
    EXPECT_FALSE(Component().isValid());
}

// Each wrapper refuses a component of the wrong kind with the code of its kind test.
TEST_F(OpenCamera, ConstructionChecksTheKind) {
    // One handle of each kind: the setting list itself, an int64, a float, a string and a method.
    const HOBJ hList = setting_.hObj();
    const HOBJ hInt64 = feature("Width");
    const HOBJ hFloat = feature("ExposureTime");
    const HOBJ hString = feature("DeviceModelName");
    const HOBJ hMethod = feature("DeviceReset@i");
    ASSERT_NE(-1, hInt64);
    ASSERT_NE(-1, hFloat);
    ASSERT_NE(-1, hString);
    ASSERT_NE(-1, hMethod);
    // Errors for the wrong category: -2000 for a list, -2001 for a property, -2002 for a method. A
    // property of the wrong value type gives -2016, and the invalid handle gives -2021.
    expectCode<ENotAList>(-2000, [&] { ComponentList l(hInt64); });
    expectCode<ENotAProperty>(-2001, [&] { Property p(hList); });
    expectCode<ENotAProperty>(-2001, [&] { PropertyI p(hMethod); });
    expectCode<ENotAMethod>(-2002, [&] { Method m(hFloat); });
    expectCode<EInvalidValueType>(-2016, [&] { PropertyF p(hInt64); });
    expectCode<EInvalidValueType>(-2016, [&] { PropertyI p(hFloat); });
    expectCode<EInvalidValueType>(-2016, [&] { PropertyS p(hFloat); });
    expectCode<EInvalidValueType>(-2016, [&] { PropertyPtr p(hString); });
    expectCode<EComponentIDInvalid>(-2021, [&] { Component c(TZDM_INVALID_HANDLE); });
    // Both integer templates accept both integer kinds.
    EXPECT_NO_THROW(PropertyI{hInt64});
    EXPECT_NO_THROW(PropertyI64{hInt64});
    EXPECT_NO_THROW(PropertyF{hFloat});
    EXPECT_NO_THROW(PropertyS{hString});
    EXPECT_NO_THROW(Method{hMethod});
}

// Vector reads cover start..end, or start..last for end -1; a negative start is refused with -2029.
TEST_F(OpenCamera, VectorReadsCoverTheRequestedRange) {
    // Finds an integer property of either width with at least 5 values, so both the range starting
    // at 2 and the range 1..3 fit.
    const Component multi = findInTree(0, [](const Component& c) {
        const int kind = c.isValid() ? c.type() : 0;
        return (kind == ckIntProperty || kind == ckInt64Property) && Property(c.hObj()).valCount() >= 5;
    });
    if (!multi.isValid()) {
        GTEST_SKIP() << "the library offers no integer property with 5 or more values";
    }
    const PropertyI64 p(multi.hObj());
    const int count = static_cast<int>(p.valCount());
    std::vector<int64_type> values;
    // With 7 values, end -1 reads indices 2 to 6, which is 5 entries, and each must equal the
    // single read at its index.
    p.read(values, 2, -1);
    ASSERT_EQ(static_cast<size_t>(count - 2), values.size());
    for (int i = 2; i < count; ++i) {
        EXPECT_EQ(p.read(i), values[static_cast<size_t>(i - 2)]);
    }
    // The range is inclusive: indices 1, 2 and 3 give 3 values.
    p.read(values, 1, 3);
    EXPECT_EQ(3u, values.size());
    expectCode<EInvalidInputParameter>(-2029, [&] { p.read(values, -1, -1); });
    std::vector<std::string> texts;
    // A default-constructed string property refuses a negative start with the same code.
    expectCode<EInvalidInputParameter>(-2029, [&] { PropertyS().read(texts, -1, -1); });
}

TEST_F(OpenCamera, TypedValuesRoundTripAndCountersMoveOnlyOnChange) {
    const PropertyF exposure(feature("ExposureTime"));
    // The change counter must stay put across a read and move after a write.
    const unsigned int counter = exposure.changedCounter();
    const double before = exposure.read();
    EXPECT_EQ(counter, exposure.changedCounter()) << "a read moved the counter";
    // Picks a value different from the current one so the write is a real change: 20000 becomes
    // 30000, and any other value becomes 20000.
    const double wanted = before == 20000.0 ? 30000.0 : 20000.0;
    exposure.write(wanted);
    EXPECT_DOUBLE_EQ(wanted, exposure.read());
    EXPECT_NE(counter, exposure.changedCounter());
    EXPECT_TRUE(exposure.hasMinValue());
    EXPECT_TRUE(exposure.hasMaxValue());
    EXPECT_LE(exposure.getMinValue(), wanted);
    EXPECT_GE(exposure.getMaxValue(), wanted);
    exposure.restoreDefault();
    EXPECT_TRUE(exposure.isDefault());

    const PropertyI64 width(feature("Width"));
    const int64_type maxWidth = width.getMaxValue();
    // Writes half the maximum as text, so a maximum of 4096 writes "2048". Both the numeric and
    // the text reads must return it.
    width.writeS(std::to_string(maxWidth / 2));
    EXPECT_EQ(maxWidth / 2, width.read());
    EXPECT_EQ(std::to_string(maxWidth / 2), width.readS());
    // Leaves the width at its maximum.
    width.write(maxWidth);
}

TEST_F(OpenCamera, DictionaryKeepsTheLibrarysOrderInAllThreeForms) {
    const PropertyI64 mode(feature("AcquisitionMode"));
    ASSERT_TRUE(mode.hasDict());
    std::vector<std::pair<std::string, int64_type>> dict;
    std::vector<std::string> texts;
    std::vector<int64_type> values;
    // The three forms must agree entry by entry, in the same order.
    mode.getTranslationDict(dict);
    mode.getTranslationDictStrings(texts);
    mode.getTranslationDictValues(values);
    ASSERT_EQ(mode.dictSize(), dict.size());
    ASSERT_EQ(dict.size(), texts.size());
    ASSERT_EQ(dict.size(), values.size());
    for (size_t i = 0; i < dict.size(); ++i) {
        EXPECT_EQ(dict[i].first, texts[i]);
        EXPECT_EQ(dict[i].second, values[i]);
    }
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "Continuous"));
    // Writing a text of the dictionary selects its value; an unknown text is refused with -2012.
    mode.writeS("SingleFrame");
    EXPECT_EQ("SingleFrame", mode.readS());
    // The refused write must leave the earlier value in place.
    expectCode<EInvalidValue>(-2012, [&] { mode.writeS("NoSuchMode"); });
    EXPECT_EQ("SingleFrame", mode.readS());
    // A property without dictionary gives empty sequences.
    PropertyF(feature("ExposureTime")).getTranslationDictStrings(texts);
    EXPECT_TRUE(texts.empty());
}

// Dictionary texts longer than the first 8192-byte buffers are still read whole (the text buffers grow). The library's
// simulation control makes one text of "SimulatedDictionary" as long as asked.
TEST(Dictionary, TextsLongerThanTheFirstBufferAreReadWhole) {
    SDK_REQUIRE_DEVICE(pDev, "VK300001");
    pDev->open();
    const auto named = [](const char* name) {
        return [name](const Component& c) { return c.isValid() && c.name() == name; };
    };
    const Component length = findInTree(0, named("SimulatedDictionaryTextLength"));
    const Component dictionary = findInTree(0, named("SimulatedDictionary"));
    ASSERT_TRUE(length.isValid());
    ASSERT_TRUE(dictionary.isValid());
    ASSERT_EQ(ckIntProperty, dictionary.type());
    // Makes the second dictionary text 20000 bytes long: "Long" followed by 19996 tildes, well
    // past the first buffer.
    PropertyI(length.hObj()).write(20000);

    const PropertyI p(dictionary.hObj());
    std::vector<std::pair<std::string, int>> dict;
    p.getTranslationDict(dict);
    ASSERT_EQ(2u, dict.size());
    EXPECT_EQ("Long" + std::string(20000 - 4, '~'), dict[1].first) << "the text arrives whole";
    // The long text is the value's text once selected, and writing by that text selects it.
    p.writeS(dict[1].first);
    EXPECT_EQ(dict[1].second, p.read());
    EXPECT_EQ(dict[1].first, p.readS());
    // Writing the first entry's value by number must switch the text back to that entry.
    p.write(dict[0].second);
    EXPECT_EQ(dict[0].first, p.readS());
    pDev->close();
}

TEST_F(OpenCamera, TextsOfTheFixedSizeForms) {
    std::set<std::string> names;
    // Each of the four levels, visLevel0 to visLevel3, must give a non-empty name, and the set
    // must end with four distinct names.
    for (int level = visLevel0; level <= visLevel3; ++level) {
        const std::string name = Component::visibilityAsString(static_cast<TComponentVisibility>(level));
        EXPECT_FALSE(name.empty());
        names.insert(name);
    }
    EXPECT_EQ(4u, names.size()) << "visibility names must be distinct";
    const Component width(feature("Width"));
    // The static name for the component's visibility must equal the library's own text for it.
    EXPECT_EQ(Component::visibilityAsString(width.visibility()), width.queryAsString(OBJ_GetVisibilityS));
    EXPECT_FALSE(width.queryAsString(OBJ_GetTypeS).empty());
    EXPECT_FALSE(width.queryAsString(OBJ_GetRepresentationS).empty());
    ASSERT_TRUE(width.isWriteable());
    const std::string flags = width.flagsAsString(" | ");
    EXPECT_FALSE(flags.empty());
    // Only when two or more flag bits are set must the separator appear in the text.
    if (__builtin_popcount(width.flags()) > 1) {
        EXPECT_NE(std::string::npos, flags.find(" | "));
    }
}

TEST_F(OpenCamera, SelectorsListTheirSelectedFeatures) {
    const Component selector(feature("GainSelector"));
    const HOBJ hGain = feature("Gain");
    std::vector<Component> selected;
    // GainSelector must select at least one feature, including Gain. The count query must agree
    // with the vector's size.
    ASSERT_GT(selector.queryFeatures(selected, OBJ_GetSelectedFeatures), 0u);
    EXPECT_EQ(selected.size(), selector.queryFeatureCount(OBJ_GetSelectedFeatures));
    EXPECT_TRUE(std::any_of(selected.begin(), selected.end(), [&](const Component& c) { return c.hObj() == hGain; }));
    std::vector<Component> selecting;
    // Checks the reverse relation: Gain must list GainSelector among the features that select it.
    Component(hGain).selectingFeatures(selecting);
    EXPECT_TRUE(std::any_of(selecting.begin(), selecting.end(),
                            [&](const Component& c) { return c.hObj() == selector.hObj(); }));
    // A feature that selects nothing yields an empty vector (which it clears first).
    selected.assign(3, Component());
    EXPECT_EQ(0u, Component(feature("ExposureTime")).selectedFeatures(selected));
    EXPECT_TRUE(selected.empty());
}

TEST_F(OpenCamera, StringAndBinaryValues) {
    const PropertyS userId(feature("DeviceUserID"));
    userId.write("bench camera 7");
    EXPECT_EQ("bench camera 7", userId.read());
    std::vector<std::string> texts;
    // A full-range read of a single-valued string gives exactly one entry.
    userId.read(texts, 0, -1);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("bench camera 7", texts[0]);

    // Looks anywhere in the tree for a writeable string property flagged cflBinaryData.
    const Component binary = findInTree(0, [](const Component& c) {
        return c.isValid() && c.type() == ckStringProperty && (c.flags() & cflBinaryData) && c.isWriteable();
    });
    if (!binary.isValid()) {
        GTEST_SKIP() << "the library offers no writeable binary property";
    }
    const PropertyS p(binary.hObj());
    // The explicit length 16 keeps the embedded zero bytes, which a C-string constructor would
    // stop at. The data is shortened when the property's buffer holds less.
    std::string bytes("\x00\x01\xfe\xff zero\x00inside", 16);
    if (p.binaryDataBufferMaxSize() < bytes.size()) {
        bytes.resize(p.binaryDataBufferMaxSize());
    }
    p.writeBinary(bytes);
    EXPECT_EQ(bytes.size(), p.binaryDataBufferSize());
    EXPECT_EQ(bytes, p.readBinary());
    // Writing an empty string must leave the read empty as well.
    p.writeBinary(std::string());
    EXPECT_EQ(std::string(), p.readBinary());
}

TEST_F(OpenCamera, MethodsReturnTheirResult) {
    const Method reset(feature("DeviceReset@i"));
    // The parameter list read back is "i", the same as the name's suffix after "@".
    EXPECT_EQ("i", reset.paramList());
    EXPECT_EQ(0, reset.call());
}

TEST_F(OpenCamera, LocatorsFindBindAndRefuseMissingLists) {
    // A plain ComponentLocator based on the Base list, with no device binding.
    ComponentLocator locator(setting_.hObj());
    EXPECT_EQ(TZDM_INVALID_HANDLE, locator.findComponent("NoSuchFeature"));
    PropertyI64 member;
    // Binding a missing name returns false and leaves the member invalid.
    EXPECT_FALSE(locator.bindComponent(member, "NoSuchFeature"));
    EXPECT_FALSE(member.isValid());
    EXPECT_TRUE(locator.bindComponent(member, "Width"));
    EXPECT_EQ("Width", member.name());
    // A path binds the search base to its last element, here GenICam.
    locator.bindSearchBase(setting_.hObj(), "Camera/GenICam");
    EXPECT_EQ("GenICam", Component(locator.searchbase_id()).name());
    try {
        locator.bindSearchBase(setting_.hObj(), "Camera/NoSuchList");
        FAIL() << "a missing list was accepted";
    } catch (const OstaraAcquireException& e) {
        // The message ends with a space, and the origin must begin with the method name.
        EXPECT_EQ("feature list 'Camera/NoSuchList' is not available for this device ", e.getErrorString());
        EXPECT_EQ(0u, e.getErrorOrigin().find("bindSearchBase"));
    }
    DeviceComponentLocator missing;
    try {
        // A missing named setting throws with a message that names the list and its list type.
        missing.bindSearchBaseList(pDev_, dmltSetting, "NoSuchSetting");
        FAIL() << "a missing setting was accepted";
    } catch (const OstaraAcquireException& e) {
        EXPECT_EQ("Couldn't find list 'NoSuchSetting'(type: 0)", e.getErrorString());
    }
}

namespace {
/// Counts the calls per component and wakes a waiting test.
class CountingCallback : public ComponentCallback {
public:
    // The user data is the address of tag, so execute counts only calls that carry that pointer.
    CountingCallback() : ComponentCallback(&tag) {}
    // Stops callbacks in the destructor body, while mutex_, cv_ and calls_ still exist, because a
    // call may still arrive after the test has stopped waiting.
    ~CountingCallback() override { stopCallbacks(); }
    void execute(Component& c, void* pUserData) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pUserData == &tag) {
            // operator[] creates a zero entry for a handle seen for the first time.
            ++calls_[c.hObj()];
        }
        // Wakes waiters on every call, counted or not. Each waiter rechecks its own handle.
        cv_.notify_all();
    }
    bool waitForCall(HOBJ h) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits up to 5 seconds for at least one counted call on h and returns false on timeout.
        // The lookup inserts a zero entry for h.
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_[h] > 0; });
    }
    int calls(HOBJ h) {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_[h];
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    int tag = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<HOBJ, int> calls_; // guarded by mutex_
};
} // namespace

TEST_F(OpenCamera, CallbackAttachesOnceAndReportsChanges) {
    CountingCallback callback;
    const PropertyF exposure(feature("ExposureTime"));
    // Only the first registration attaches. A second registration of the same component must
    // return false.
    EXPECT_TRUE(callback.registerComponent(exposure));
    EXPECT_FALSE(callback.registerComponent(exposure)) << "a second registration attached again";
    EXPECT_TRUE(callback.isComponentRegistered(exposure));

    // A change of 100 in the value must be reported within the wait.
    exposure.write(exposure.read() + 100.0);
    ASSERT_TRUE(callback.waitForCall(exposure.hObj())) << "no callback within 5 s";

    // A copy shares the record: it sees the registration, and its destruction deletes nothing.
    {
        ComponentCallback copy(callback);
        EXPECT_TRUE(copy.isComponentRegistered(exposure));
    }
    // Unregistering succeeds once. The second attempt finds nothing to remove.
    EXPECT_TRUE(callback.unregisterComponent(exposure));
    EXPECT_FALSE(callback.unregisterComponent(exposure));
    EXPECT_FALSE(callback.isComponentRegistered(exposure));
    // Clears the counts, so only calls after the detachment are counted.
    callback.reset();
    exposure.write(exposure.read() + 100.0);
    // A fixed 200 ms pause, since the absence of a call cannot be waited for with the condition
    // variable.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0, callback.calls(exposure.hObj())) << "a detached component still reported";
}

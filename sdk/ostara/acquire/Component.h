// Components and properties: small value objects around one handle of the device manager library.
#ifndef OSTARA_ACQUIRE_COMPONENT_H
#define OSTARA_ACQUIRE_COMPONENT_H

#include <tzDeviceManager.h>

#include "ostara/acquire/Exceptions.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ostara {
namespace acquire {

typedef int64_t int64_type;

class Device;
class ComponentLocatorBase;

namespace detail {
/// The value at index as text through the size-by-reference form; format empty = the library's own format.
std::string readValueText(HOBJ hObj, int index, const std::string& format, const char* functionName);
/// First size of the text buffers of the fixed-size and size-by-reference forms.
constexpr size_t INITIAL_STRING_BUFFER_SIZE = 8192;
/// Factor by which a fixed-size text buffer grows after the library reported it too small.
constexpr size_t STRING_BUFFER_GROWTH = 6;

/// Raises the exception of a nonzero code; the caller's name and line make the origin.
inline void check(int result, const char* functionName, int line, HOBJ hObj, const std::string& errorString = "") {
    if (result != 0) {
        ExceptionFactory::raiseException(functionName, line, result, hObj, errorString);
    }
}

/// Reads a text through a fixed-size buffer function, growing the buffer six-fold after every -2031.
template <typename FN> std::string readFixedSizeText(FN&& fn, const char* functionName, int line, HOBJ hObj) {
    std::vector<char> buffer(INITIAL_STRING_BUFFER_SIZE);
    for (;;) {
        const int result = fn(buffer.data(), buffer.size());
        if (result == PH_INPUT_BUFFER_TOO_SMALL) {
            buffer.assign(buffer.size() * STRING_BUFFER_GROWTH, '\0');
            continue;
        }
        check(result, functionName, line, hObj);
        buffer.back() = '\0';
        return std::string(buffer.data());
    }
}
} // namespace detail

/// Holds the handle of one library component. Constructing from a handle checks that the component exists.
class ComponentAccess {
public:
    explicit ComponentAccess(HOBJ hObj);
    virtual ~ComponentAccess() = default;
    ComponentAccess(const ComponentAccess&) = default;
    ComponentAccess& operator=(const ComponentAccess&) = default;

    std::string name() const { return compGetStringParam(strName); }
    std::string description() const { return compGetStringParam(strDescription); }
    std::string displayName() const { return compGetStringParam(strDisplayName); }
    unsigned int changedCounter() const;
    unsigned int changedCounterAttr() const;
    HOBJ hObj() const { return hObj_; }

protected:
    /// An unchecked object with the handle -1.
    ComponentAccess() = default;
    struct Unchecked {};
    /// Stores the handle without asking the library.
    ComponentAccess(HOBJ hObj, Unchecked) : hObj_(hObj) {}
    /// A string query (TOBJ_StringQuery); the library allocates the text through our allocator.
    std::string compGetStringParam(int query, int mode = 0, int index = 0) const;
    /// The allocator handed to the library: a new array holding a copy of the text.
    static char* stringAllocator(const char* pText, size_t size);
    void setHObj(HOBJ hObj) { hObj_ = hObj; }
    friend class ComponentLocatorBase;

    HOBJ hObj_ = TZDM_INVALID_HANDLE;
};

/// Any component: list, property or method.
class Component : public ComponentAccess {
public:
    /// A component without handle (-1); not checked.
    Component() = default;
    /// A checked component.
    explicit Component(HOBJ hObj) : ComponentAccess(hObj) {}

    TComponentKind type() const;
    unsigned int flags() const;
    TComponentVisibility visibility() const;
    TValueRepresentation representation() const;
    /// Whether the handle names a live component. Never raises.
    bool isValid() const { return OBJ_CheckHandle(hObj_, 2) == 0; }
    bool isVisible() const { return (flags() & cflInvisible) == 0; }
    bool isWriteable() const { return (flags() & cflWriteable) != 0; }
    bool isList() const { return (type() & ckList) != 0; }
    bool isProp() const { return (type() & ckProperty) != 0; }
    bool isMeth() const { return (type() & ckMethod) != 0; }
    /// True while the value was never changed from its default.
    bool isDefault() const;
    const Component& restoreDefault() const;
    /// The first child of a list, or a component with handle -1 when the list is empty.
    Component firstChild() const;
    /// The parent list, or a component with handle -1 for the root.
    Component parent() const;
    /// Moves to the next sibling; the handle becomes -1 after the last one.
    Component& operator++();
    Component operator++(int) {
        Component previous(*this);
        ++(*this);
        return previous;
    }
    /// The names of the set flags joined by the separator.
    std::string flagsAsString(const std::string& separator = " | ") const;
    /// The library's name of a visibility level.
    static std::string visibilityAsString(TComponentVisibility visibility);
    typedef int (*QueryStringFunction)(HOBJ, char*, size_t);
    /// One of OBJ_GetTypeS, OBJ_GetVisibilityS, OBJ_GetRepresentationS as text.
    std::string queryAsString(QueryStringFunction function) const;
    typedef int (*QueryFeaturesFunction)(HOBJ, HOBJ*, unsigned int*);
    /// The number of components OBJ_GetSelectedFeatures or OBJ_GetSelectingFeatures reports.
    unsigned int queryFeatureCount(QueryFeaturesFunction function) const;
    /// Fills the vector with the components OBJ_GetSelectedFeatures or OBJ_GetSelectingFeatures reports.
    unsigned int queryFeatures(std::vector<Component>& features, QueryFeaturesFunction function) const;
    unsigned int selectedFeatureCount() const { return queryFeatureCount(OBJ_GetSelectedFeatures); }
    unsigned int selectingFeatureCount() const { return queryFeatureCount(OBJ_GetSelectingFeatures); }
    unsigned int selectedFeatures(std::vector<Component>& features) const {
        return queryFeatures(features, OBJ_GetSelectedFeatures);
    }
    unsigned int selectingFeatures(std::vector<Component>& features) const {
        return queryFeatures(features, OBJ_GetSelectingFeatures);
    }

protected:
    Component(HOBJ hObj, Unchecked u) : ComponentAccess(hObj, u) {}
    /// Raises code with this handle unless the component's kind has all bits of kindMask set.
    void checkKind(int kindMask, int code, const char* functionName, int line) const;
};

/// A list of components.
class ComponentList : public Component {
public:
    ComponentList() = default;
    explicit ComponentList(HOBJ hObj);
    unsigned int size() const;
    std::string contentDescriptor() const { return compGetStringParam(strContentDescriptor); }
};

/// A component holding one or more typed values.
class Property : public Component {
public:
    Property() = default;
    explicit Property(HOBJ hObj);

    unsigned int valCount() const;
    unsigned int maxValCount() const;
    const Property& resizeValArray(unsigned int newSize) const;
    const Property& removeValue(int index) const;
    unsigned int dictSize() const;
    bool hasDict() const { return dictSize() != 0; }
    bool hasMinValue() const { return isConstDefinedInternal(limitMin); }
    bool hasMaxValue() const { return isConstDefinedInternal(limitMax); }
    bool hasStepWidth() const { return isConstDefinedInternal(limitStep); }
    /// The value at index as text; an empty format means the library's own format.
    std::string readS(int index = 0, const std::string& format = "") const;
    /// Several values in one text.
    std::string readSArray(const std::string& format = "", const std::string& delimiter = "", int startIndex = 0,
                           int endIndex = SEARCH_DEPTH_UNLIMITED, int mode = 0) const;
    const Property& writeS(const std::string& value, int index = 0) const;
    /// Writes the texts at start, start + 1, ...; stops at the first failure.
    const Property& writeS(const std::vector<std::string>& values, int startIndex = 0) const;
    std::string stringFormatString() const { return compGetStringParam(strFormatString); }
    /// The number of values a vector read from start to end (-1: the last value) covers.
    int valuesToRead(int startIndex, int endIndex) const;

protected:
    Property(HOBJ hObj, Unchecked u) : Component(hObj, u) {}
    bool isConstDefinedInternal(int limit) const;
};

namespace detail {
/// The library calls behind the three typed property templates.
struct IntAccess {
    typedef int raw_type;
    static int get(HOBJ h, raw_type* p, int index) { return OBJ_GetI(h, p, index); }
    static int set(HOBJ h, raw_type v, int index) { return OBJ_SetI(h, v, index); }
    static int setArray(HOBJ h, const raw_type* p, int count, int start) { return OBJ_SetIArray(h, p, count, start); }
    static int dict(HOBJ h, char** t, size_t s, raw_type* v, size_t c) { return OBJ_GetIDictEntries(h, t, s, v, c); }
    static bool kindOK(int kind) { return kind == ckIntProperty || kind == ckInt64Property; }
};
struct Int64Access {
    typedef int64_t raw_type;
    static int get(HOBJ h, raw_type* p, int index) { return OBJ_GetI64(h, p, index); }
    static int set(HOBJ h, raw_type v, int index) { return OBJ_SetI64(h, v, index); }
    static int setArray(HOBJ h, const raw_type* p, int count, int start) { return OBJ_SetI64Array(h, p, count, start); }
    static int dict(HOBJ h, char** t, size_t s, raw_type* v, size_t c) { return OBJ_GetI64DictEntries(h, t, s, v, c); }
    static bool kindOK(int kind) { return kind == ckIntProperty || kind == ckInt64Property; }
};
struct FloatAccess {
    typedef double raw_type;
    static int get(HOBJ h, raw_type* p, int index) { return OBJ_GetF(h, p, index); }
    static int set(HOBJ h, raw_type v, int index) { return OBJ_SetF(h, v, index); }
    static int setArray(HOBJ h, const raw_type* p, int count, int start) { return OBJ_SetFArray(h, p, count, start); }
    static int dict(HOBJ h, char** t, size_t s, raw_type* v, size_t c) { return OBJ_GetFDictEntries(h, t, s, v, c); }
    static bool kindOK(int kind) { return kind == ckFloatProperty; }
};

/// The text of a written value used as error text: decimal for integers, six significant digits for doubles.
template <typename T> std::string valueAsErrorText(T value) {
    std::ostringstream oss;
    if constexpr (std::is_floating_point<T>::value) {
        oss << value;
    } else {
        oss << static_cast<long long>(value);
    }
    return oss.str();
}

/// Reads count dictionary texts into buffers of 8192 bytes, every buffer six times larger after each -2031.
template <typename FN> void readDictTexts(FN&& fn, size_t count, std::vector<std::string>& texts, HOBJ hObj) {
    size_t bufferSize = INITIAL_STRING_BUFFER_SIZE;
    for (;;) {
        std::vector<std::vector<char>> buffers(count, std::vector<char>(bufferSize, '\0'));
        std::vector<char*> pointers(count);
        for (size_t i = 0; i < count; ++i) {
            pointers[i] = buffers[i].data();
        }
        const int result = fn(pointers.data(), bufferSize);
        if (result == PH_INPUT_BUFFER_TOO_SMALL) {
            bufferSize *= STRING_BUFFER_GROWTH;
            continue;
        }
        check(result, "getTranslationDict", __LINE__, hObj);
        texts.resize(count);
        for (size_t i = 0; i < count; ++i) {
            buffers[i].back() = '\0';
            texts[i] = buffers[i].data();
        }
        return;
    }
}

/// The body shared by EnumPropertyI, EnumPropertyI64 and EnumPropertyF.
template <typename ZYPE, typename ACCESS> class TypedProperty : public Property {
public:
    typedef ZYPE value_type;
    typedef typename ACCESS::raw_type raw_type;
    typedef std::pair<std::string, ZYPE> dict_entry;

    TypedProperty() = default;
    explicit TypedProperty(HOBJ hObj) : Property(hObj) {
        if (!ACCESS::kindOK(type())) {
            ExceptionFactory::raiseException("TypedProperty", __LINE__, PH_INVALID_VALUE_TYPE, hObj_, "");
        }
    }

    ZYPE read(int index = 0) const {
        raw_type value{};
        check(ACCESS::get(hObj_, &value, index), "read", __LINE__, hObj_);
        return static_cast<ZYPE>(value);
    }
    /// Reads the values from start to end (-1: the last value), one call per value.
    const TypedProperty& read(std::vector<ZYPE>& values, int startIndex = 0, int endIndex = -1) const {
        const int count = valuesToRead(startIndex, endIndex);
        values.resize(count > 0 ? static_cast<size_t>(count) : 0);
        for (int i = 0; i < count; ++i) {
            values[static_cast<size_t>(i)] = read(startIndex + i);
        }
        return *this;
    }
    const TypedProperty& write(ZYPE value, int index = 0) const {
        check(ACCESS::set(hObj_, static_cast<raw_type>(value), index), "write", __LINE__, hObj_,
              valueAsErrorText(value));
        return *this;
    }
    /// One call per value, in order, from startIndex on.
    const TypedProperty& write(const std::vector<ZYPE>& values, int startIndex = 0) const {
        for (size_t i = 0; i < values.size(); ++i) {
            write(values[i], startIndex + static_cast<int>(i));
        }
        return *this;
    }
    /// atomic: all values in one library call (all or nothing).
    const TypedProperty& write(const std::vector<ZYPE>& values, bool atomic, int startIndex) const {
        if (!atomic) {
            return write(values, startIndex);
        }
        std::vector<raw_type> raw(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            raw[i] = static_cast<raw_type>(values[i]);
        }
        check(ACCESS::setArray(hObj_, raw.data(), static_cast<int>(raw.size()), startIndex), "write", __LINE__, hObj_);
        return *this;
    }
    ZYPE getMinValue() const { return read(limitMin); }
    ZYPE getMaxValue() const { return read(limitMax); }
    ZYPE getStepWidth() const { return read(limitStep); }

    /// The translation dictionary in the library's order.
    const TypedProperty& getTranslationDict(std::vector<dict_entry>& sequence) const {
        const size_t count = dictSize();
        std::vector<std::string> texts;
        std::vector<raw_type> values(count);
        if (count > 0) {
            readDictTexts([&](char** pp, size_t size) { return ACCESS::dict(hObj_, pp, size, values.data(), count); },
                          count, texts, hObj_);
        }
        sequence.resize(count);
        for (size_t i = 0; i < count; ++i) {
            sequence[i] = dict_entry(texts[i], static_cast<ZYPE>(values[i]));
        }
        return *this;
    }
    const TypedProperty& getTranslationDictStrings(std::vector<std::string>& sequence) const {
        const size_t count = dictSize();
        sequence.clear();
        if (count > 0) {
            readDictTexts([&](char** pp, size_t size) { return ACCESS::dict(hObj_, pp, size, nullptr, count); }, count,
                          sequence, hObj_);
        }
        return *this;
    }
    const TypedProperty& getTranslationDictValues(std::vector<ZYPE>& sequence) const {
        const size_t count = dictSize();
        std::vector<raw_type> values(count);
        if (count > 0) {
            check(ACCESS::dict(hObj_, nullptr, 0, values.data(), count), "getTranslationDictValues", __LINE__, hObj_);
        }
        sequence.resize(count);
        for (size_t i = 0; i < count; ++i) {
            sequence[i] = static_cast<ZYPE>(values[i]);
        }
        return *this;
    }

protected:
    TypedProperty(HOBJ hObj, Unchecked u) : Property(hObj, u) {}
};
} // namespace detail

/// A 32-bit integer property (also accepts 64-bit integer components); ZYPE types the values.
template <typename ZYPE> class EnumPropertyI : public detail::TypedProperty<ZYPE, detail::IntAccess> {
public:
    EnumPropertyI() = default;
    explicit EnumPropertyI(HOBJ hObj) : detail::TypedProperty<ZYPE, detail::IntAccess>(hObj) {}
};

/// A 64-bit integer property (also accepts 32-bit integer components); ZYPE types the values.
template <typename ZYPE> class EnumPropertyI64 : public detail::TypedProperty<ZYPE, detail::Int64Access> {
public:
    EnumPropertyI64() = default;
    explicit EnumPropertyI64(HOBJ hObj) : detail::TypedProperty<ZYPE, detail::Int64Access>(hObj) {}
};

/// A floating point property.
template <typename ZYPE> class EnumPropertyF : public detail::TypedProperty<ZYPE, detail::FloatAccess> {
public:
    EnumPropertyF() = default;
    explicit EnumPropertyF(HOBJ hObj) : detail::TypedProperty<ZYPE, detail::FloatAccess>(hObj) {}
};

typedef EnumPropertyI<int> PropertyI;
typedef EnumPropertyI64<int64_type> PropertyI64;
typedef EnumPropertyF<double> PropertyF;
typedef EnumPropertyI<TBoolean> PropertyIBoolean;

/// A string property (also binary data).
class PropertyS : public Property {
public:
    PropertyS() = default;
    explicit PropertyS(HOBJ hObj);
    std::string read(int index = 0) const { return compGetStringParam(strValue, 0, index); }
    const PropertyS& read(std::vector<std::string>& values, int startIndex = 0, int endIndex = -1) const;
    const PropertyS& write(const std::string& value, int index = 0) const {
        writeS(value, index);
        return *this;
    }
    unsigned int binaryDataBufferSize(int index = 0) const;
    unsigned int binaryDataBufferMaxSize() const;
    /// The bytes of a binary value (empty for size 0).
    std::string readBinary(int index = 0) const;
    const PropertyS& writeBinary(const std::string& value, int index = 0) const;
};

/// A pointer property.
class PropertyPtr : public Property {
public:
    PropertyPtr() = default;
    explicit PropertyPtr(HOBJ hObj);
    void* read(int index = 0) const;
    const PropertyPtr& read(std::vector<void*>& values, int startIndex = 0, int endIndex = -1) const;
};

/// A component that can be executed.
class Method : public Component {
public:
    Method() = default;
    explicit Method(HOBJ hObj);
    /// Executes without parameters; returns the method's own result.
    int call() const;
    /// params: one text whose fields are separated by any of the delimiter characters.
    int call(const std::string& params, const std::string& delimiters = " ") const;
    /// One type letter for the return value followed by one letter per parameter.
    std::string paramList() const { return compGetStringParam(strParameterList); }
};

/// Finds components by name below a search base.
class ComponentLocatorBase : public ComponentAccess {
public:
    HOBJ searchbase_id() const { return searchBase_; }
    /// An empty path makes base the search base; otherwise the list the path names below base.
    void bindSearchBase(HOBJ base, const std::string& path = "");
    /// The handle of the component of that name below the search base, or -1 when there is none.
    HOBJ findComponent(const std::string& name, int searchMode = smAnyComponent,
                       int maxDepth = SEARCH_DEPTH_UNLIMITED) const;
    /// Stores the found handle in the wrapper without further checks; returns whether it is valid.
    bool bindComponent(Component& component, const std::string& name, int searchMode = smAnyComponent,
                       int maxDepth = SEARCH_DEPTH_UNLIMITED) const;

protected:
    ComponentLocatorBase() = default;
    explicit ComponentLocatorBase(HOBJ hList) : ComponentAccess(hList), searchBase_(hList) {}
    HOBJ searchBase_ = TZDM_INVALID_HANDLE;
};

/// A locator on a given list.
class ComponentLocator : public ComponentLocatorBase {
public:
    ComponentLocator() = default;
    explicit ComponentLocator(HOBJ hList) : ComponentLocatorBase(hList) {}
    ComponentLocator(HOBJ hList, const std::string& path) : ComponentLocatorBase(hList) { bindSearchBase(hList, path); }
};

/// A locator on one of a device's lists (TDeviceListType).
class DeviceComponentLocator : public ComponentLocatorBase {
public:
    DeviceComponentLocator() = default;
    DeviceComponentLocator(Device* pDev, TDeviceListType type, const std::string& name = "") {
        bindSearchBaseList(pDev, type, name);
    }
    /// Opens the device when needed and binds to the list of that type (and name, when not empty).
    void bindSearchBaseList(Device* pDev, TDeviceListType type, const std::string& name = "");
};

/// Receives the library's change notifications for the components registered with it. Copies share one record; the
/// library callback is deleted with the last copy. execute() runs on the library's callback thread.
class ComponentCallback {
public:
    explicit ComponentCallback(void* pUserData = nullptr);
    ComponentCallback(const ComponentCallback& other);
    ComponentCallback& operator=(const ComponentCallback& other);
    virtual ~ComponentCallback();

    /// Called for every change of a registered component; does nothing here.
    virtual void execute(Component& component, void* pUserData);

    /// Attaches the component; false when it is attached already.
    bool registerComponent(const Component& component);
    /// Detaches the component; false when it is not attached.
    bool unregisterComponent(const Component& component);
    bool isComponentRegistered(const Component& component) const;

protected:
    /// Stops the delivery to this object. A derived class whose execute() uses its own members calls this first in
    /// its destructor, so that no call runs while those members are being destroyed.
    void stopCallbacks();

private:
    struct Record;
    static void myCallback(HOBJ hChanged, void* pRecord);
    void release();
    Record* pRecord_;
};

/// The base of the feature binding classes: the root list of a group of features.
class ComponentCollection {
public:
    /// Opens the device when it is not open; the root stays -1 until a derived class binds it.
    explicit ComponentCollection(Device* pDev);
    virtual ~ComponentCollection() = default;
    ComponentCollection(const ComponentCollection&) = default;
    ComponentCollection& operator=(const ComponentCollection&) = default;
    /// Resets every feature below the root to its default.
    const ComponentCollection& restoreDefault() const;
    HOBJ hObj() const { return hRoot_; }

protected:
    /// A collection on a list handle (no device involved).
    explicit ComponentCollection(HOBJ hRoot) : hRoot_(hRoot) {}
    HOBJ hRoot_ = TZDM_INVALID_HANDLE;
};

} // namespace acquire
} // namespace Ostara

#endif

/*
 * Wraps the library's object handles (HOBJ) in typed C++ objects: Component reads a handle's
 * metadata and walks its tree, ComponentList, the Property classes and Method add kind checks and
 * value access, and every library call goes through check, which raises an exception on a non-zero
 * code. Text values are read into buffers that grow until the library's reported size fits. The
 * locators turn a list path or a driver list type into a search base, then bind components by name
 * below it. ComponentCallback copies share one reference-counted record, which routes the
 * library's change notifications to the constructing object's execute() under a lock.
 */
#include "ostara/acquire/Component.h"

#include "ostara/acquire/Device.h"

#include <atomic>
#include <cstring>

namespace Ostara {
namespace acquire {

using detail::check;

namespace detail {
// Calls the library with the current buffer size. If it answers PH_INPUT_BUFFER_TOO_SMALL with a
// larger required size, the buffer grows to exactly that size and the call repeats. For example, a
// text needing 300 bytes in a smaller buffer resizes it to 300 and retries.
std::string readValueText(HOBJ hObj, int index, const std::string& format, const char* functionName) {
    // One buffer per thread, kept between calls: value texts are read in the hot paths of the grids and plots.
    thread_local std::vector<char> buffer(INITIAL_STRING_BUFFER_SIZE);
    // An empty format is passed as a null pointer, never as an empty C string.
    const char* pFormat = format.empty() ? nullptr : format.c_str();
    for (;;) {
        size_t size = buffer.size();
        const int result = OBJ_GetSFormattedEx(hObj, buffer.data(), &size, pFormat, index);
        // The size test keeps the loop from spinning if the library reports too small without
        // asking for more bytes; that case falls through to the error raise below.
        if (result == PH_INPUT_BUFFER_TOO_SMALL && size > buffer.size()) {
            buffer.resize(size);
            continue;
        }
        if (result != 0) {
            // Raising may read another text on this thread (a limit for the message): leave the buffer first.
            ExceptionFactory::raiseException(functionName, __LINE__, result, hObj, "");
        }
        // Forcing a terminator into the last byte bounds the string constructor to the buffer,
        // even if the library wrote no terminator.
        buffer.back() = '\0';
        return std::string(buffer.data());
    }
}
} // namespace detail

// ---------------------------------------------------------------------------------------------------------------------
// ComponentAccess
// ---------------------------------------------------------------------------------------------------------------------

ComponentAccess::ComponentAccess(HOBJ hObj) : hObj_(hObj) {
    // The constructor validates the handle at once, so an unusable handle raises here rather than
    // at a later call.
    check(OBJ_CheckHandle(hObj, 1), "ComponentAccess", __LINE__, hObj);
}

// Allocation callback for OBJ_GetSWithInplaceConstruction. It copies size bytes and overwrites the
// last with a terminator, so "abcd" with size 5 stays "abcd". A size of 0 still yields a one-byte
// empty string, so the result is always new[]-allocated, as the unique_ptr<char[]> in
// compGetStringParam requires.
char* ComponentAccess::stringAllocator(const char* pText, size_t size) {
    char* pCopy = new char[size > 0 ? size : 1];
    if (size > 0) {
        std::memcpy(pCopy, pText, size);
        pCopy[size - 1] = '\0';
    } else {
        pCopy[0] = '\0';
    }
    return pCopy;
}

std::string ComponentAccess::compGetStringParam(int query, int mode, int index) const {
    char* pText = nullptr;
    const int result = OBJ_GetSWithInplaceConstruction(hObj_, query, &pText, stringAllocator, mode, index);
    // Ownership is taken before check, so the copy is freed even when check throws.
    std::unique_ptr<char[]> owner(pText);
    check(result, "compGetStringParam", __LINE__, hObj_);
    // If the library constructed no text, an empty string is returned.
    return pText ? std::string(pText) : std::string();
}

unsigned int ComponentAccess::changedCounter() const {
    unsigned int counter = 0;
    check(OBJ_GetChangedCounter(hObj_, &counter), "changedCounter", __LINE__, hObj_);
    return counter;
}

unsigned int ComponentAccess::changedCounterAttr() const {
    unsigned int counter = 0;
    check(OBJ_GetChangedCounterAttr(hObj_, &counter), "changedCounterAttr", __LINE__, hObj_);
    return counter;
}

// ---------------------------------------------------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------------------------------------------------

TComponentKind Component::type() const {
    int kind = 0;
    check(OBJ_GetType(hObj_, &kind), "type", __LINE__, hObj_);
    return static_cast<TComponentKind>(kind);
}

unsigned int Component::flags() const {
    unsigned int flags = 0;
    check(OBJ_GetFlags(hObj_, &flags), "flags", __LINE__, hObj_);
    return flags;
}

TComponentVisibility Component::visibility() const {
    int level = 0;
    check(OBJ_GetVisibility(hObj_, &level), "visibility", __LINE__, hObj_);
    return static_cast<TComponentVisibility>(level);
}

TValueRepresentation Component::representation() const {
    int representation = 0;
    check(OBJ_GetRepresentation(hObj_, &representation), "representation", __LINE__, hObj_);
    return static_cast<TValueRepresentation>(representation);
}

bool Component::isDefault() const {
    int isDefault = 0;
    check(OBJ_IsDefault(hObj_, &isDefault), "isDefault", __LINE__, hObj_);
    return isDefault != 0;
}

const Component& Component::restoreDefault() const {
    check(OBJ_RestoreDefault(hObj_), "restoreDefault", __LINE__, hObj_);
    return *this;
}

// The handle starts as TZDM_INVALID_HANDLE and is wrapped with the Unchecked tag, so it stays
// invalid if the library wrote none.
Component Component::firstChild() const {
    HOBJ hChild = TZDM_INVALID_HANDLE;
    check(OBJ_GetFirstChild(hObj_, &hChild), "firstChild", __LINE__, hObj_);
    return Component(hChild, Unchecked());
}

Component Component::parent() const {
    HOBJ hParent = TZDM_INVALID_HANDLE;
    check(OBJ_GetParent(hObj_, &hParent), "parent", __LINE__, hObj_);
    return Component(hParent, Unchecked());
}

// Moves this object itself to the next sibling and does not create a new one. A loop can therefore
// start at firstChild() and advance with ++ until the handle becomes invalid.
Component& Component::operator++() {
    HOBJ hSibling = TZDM_INVALID_HANDLE;
    check(OBJ_GetNextSibling(hObj_, &hSibling), "operator++", __LINE__, hObj_);
    hObj_ = hSibling;
    return *this;
}

std::string Component::flagsAsString(const std::string& separator) const {
    // The lambda captures separator and hObj_ by reference; it is only valid during this call.
    return detail::readFixedSizeText(
        [&](char* pBuf, size_t size) { return OBJ_GetFlagsS(hObj_, separator.c_str(), pBuf, size); }, "flagsAsString",
        __LINE__, hObj_);
}

std::string Component::visibilityAsString(TComponentVisibility visibility) {
    return detail::readFixedSizeText(
        [&](char* pBuf, size_t size) { return OBJ_VisibilityToString(visibility, pBuf, size); }, "visibilityAsString",
        __LINE__, TZDM_INVALID_HANDLE);
}

std::string Component::queryAsString(QueryStringFunction function) const {
    return detail::readFixedSizeText([&](char* pBuf, size_t size) { return function(hObj_, pBuf, size); },
                                     "queryAsString", __LINE__, hObj_);
}

unsigned int Component::queryFeatureCount(QueryFeaturesFunction function) const {
    unsigned int count = 0;
    // Passing a null array asks the library for the count alone.
    check(function(hObj_, nullptr, &count), "queryFeatureCount", __LINE__, hObj_);
    return count;
}

// Works in two passes, first the count, then the handles. The second call may report a different
// count, so only min(count, allocated) handles are wrapped. For example, 4 allocated and 6
// reported stores 4; 4 allocated and 3 reported stores 3. The returned value is the number
// actually stored.
unsigned int Component::queryFeatures(std::vector<Component>& features, QueryFeaturesFunction function) const {
    features.clear();
    unsigned int count = queryFeatureCount(function);
    // With no features, the second library call is skipped and the vector stays cleared.
    if (count == 0) {
        return 0;
    }
    std::vector<HOBJ> handles(count, TZDM_INVALID_HANDLE);
    check(function(hObj_, handles.data(), &count), "queryFeatures", __LINE__, hObj_);
    const size_t stored = std::min<size_t>(count, handles.size());
    features.reserve(stored);
    for (size_t i = 0; i < stored; ++i) {
        features.push_back(Component(handles[i]));
    }
    return static_cast<unsigned int>(features.size());
}

void Component::checkKind(int kindMask, int code, const char* functionName, int line) const {
    // Every bit of kindMask must be present in the component's type; a type carrying only some of
    // those bits fails.
    if ((type() & kindMask) != kindMask) {
        ExceptionFactory::raiseException(functionName, line, code, hObj_, "");
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// ComponentList
// ---------------------------------------------------------------------------------------------------------------------

ComponentList::ComponentList(HOBJ hObj) : Component(hObj) {
    // Rejects any handle whose type lacks the list kind bits, raising PH_NOT_A_LIST.
    checkKind(ckList, PH_NOT_A_LIST, "ComponentList", __LINE__);
}

unsigned int ComponentList::size() const {
    unsigned int count = 0;
    check(OBJ_GetElementCount(hObj_, &count), "size", __LINE__, hObj_);
    return count;
}

// ---------------------------------------------------------------------------------------------------------------------
// Property
// ---------------------------------------------------------------------------------------------------------------------

Property::Property(HOBJ hObj) : Component(hObj) {
    checkKind(ckProperty, PH_NOT_A_PROPERTY, "Property", __LINE__);
}

unsigned int Property::valCount() const {
    unsigned int count = 0;
    check(OBJ_GetValCount(hObj_, &count), "valCount", __LINE__, hObj_);
    return count;
}

unsigned int Property::maxValCount() const {
    unsigned int count = 0;
    check(OBJ_GetMaxValCount(hObj_, &count), "maxValCount", __LINE__, hObj_);
    return count;
}

const Property& Property::resizeValArray(unsigned int newSize) const {
    check(OBJ_SetValCount(hObj_, newSize), "resizeValArray", __LINE__, hObj_);
    return *this;
}

const Property& Property::removeValue(int index) const {
    check(OBJ_RemoveVal(hObj_, index), "removeValue", __LINE__, hObj_);
    return *this;
}

unsigned int Property::dictSize() const {
    unsigned int size = 0;
    check(OBJ_GetDictSize(hObj_, &size), "dictSize", __LINE__, hObj_);
    return size;
}

bool Property::isConstDefinedInternal(int limit) const {
    int defined = 0;
    check(OBJ_IsConstantDefined(hObj_, limit, &defined), "isConstDefinedInternal", __LINE__, hObj_);
    return defined != 0;
}

std::string Property::readS(int index, const std::string& format) const {
    return detail::readValueText(hObj_, index, format, "readS");
}

// Uses the same grow-and-retry loop as readValueText, but with a fresh buffer per call. Errors are
// raised directly through check.
std::string Property::readSArray(const std::string& format, const std::string& delimiter, int startIndex, int endIndex,
                                 int mode) const {
    std::vector<char> buffer(detail::INITIAL_STRING_BUFFER_SIZE);
    const char* pFormat = format.empty() ? nullptr : format.c_str();
    const char* pDelimiter = delimiter.empty() ? nullptr : delimiter.c_str();
    for (;;) {
        size_t size = buffer.size();
        const int result =
            OBJ_GetSArrayFormattedEx(hObj_, buffer.data(), &size, pFormat, pDelimiter, startIndex, endIndex, mode);
        if (result == PH_INPUT_BUFFER_TOO_SMALL && size > buffer.size()) {
            // assign also zero-fills the new buffer before the retry.
            buffer.assign(size, '\0');
            continue;
        }
        check(result, "readSArray", __LINE__, hObj_);
        buffer.back() = '\0';
        return std::string(buffer.data());
    }
}

const Property& Property::writeS(const std::string& value, int index) const {
    check(OBJ_SetS(hObj_, value.c_str(), index), "writeS", __LINE__, hObj_, value);
    return *this;
}

// Writes values[i] to startIndex + i one by one. The first failure throws with the values before
// it already written.
const Property& Property::writeS(const std::vector<std::string>& values, int startIndex) const {
    for (size_t i = 0; i < values.size(); ++i) {
        check(OBJ_SetS(hObj_, values[i].c_str(), startIndex + static_cast<int>(i)), "writeS", __LINE__, hObj_,
              values[i]);
    }
    return *this;
}

// An endIndex of -1 means through the last value, so valCount 10 and start 3 give 7, while start 3
// and end 5 give 3. A start past the end yields zero or a negative count, which the read overloads
// clamp to an empty result.
int Property::valuesToRead(int startIndex, int endIndex) const {
    if (startIndex < 0) {
        ExceptionFactory::raiseException("valuesToRead", __LINE__, PH_INVALID_INPUT_PARAMETER, hObj_, "");
    }
    if (endIndex == -1) {
        return static_cast<int>(valCount()) - startIndex;
    }
    return endIndex - startIndex + 1;
}

// ---------------------------------------------------------------------------------------------------------------------
// PropertyS, PropertyPtr
// ---------------------------------------------------------------------------------------------------------------------

PropertyS::PropertyS(HOBJ hObj) : Property(hObj) {
    // Unlike checkKind, this demands an exact type match, not just the presence of mask bits.
    if (type() != ckStringProperty) {
        ExceptionFactory::raiseException("PropertyS", __LINE__, PH_INVALID_VALUE_TYPE, hObj_, "");
    }
}

const PropertyS& PropertyS::read(std::vector<std::string>& values, int startIndex, int endIndex) const {
    const int count = valuesToRead(startIndex, endIndex);
    values.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // Each element goes through the single-index read, so any failure throws midway with the
        // vector already resized.
        values[static_cast<size_t>(i)] = read(startIndex + i);
    }
    return *this;
}

unsigned int PropertyS::binaryDataBufferSize(int index) const {
    unsigned int size = 0;
    check(OBJ_GetBinaryBufferSize(hObj_, &size, index), "binaryDataBufferSize", __LINE__, hObj_);
    return size;
}

unsigned int PropertyS::binaryDataBufferMaxSize() const {
    unsigned int size = 0;
    check(OBJ_GetBinaryBufferMaxSize(hObj_, &size), "binaryDataBufferMaxSize", __LINE__, hObj_);
    return size;
}

// The size is queried first. A zero size returns an empty string without a second library call.
// The result may contain embedded zero bytes.
std::string PropertyS::readBinary(int index) const {
    const unsigned int size = binaryDataBufferSize(index);
    if (size == 0) {
        return std::string();
    }
    std::string bytes(size, '\0');
    check(OBJ_GetBinary(hObj_, &bytes[0], size, index), "readBinary", __LINE__, hObj_);
    return bytes;
}

const PropertyS& PropertyS::writeBinary(const std::string& value, int index) const {
    // The length comes from value.size(), so embedded zero bytes are written too.
    check(OBJ_SetBinary(hObj_, value.data(), static_cast<unsigned int>(value.size()), index), "writeBinary", __LINE__,
          hObj_);
    return *this;
}

PropertyPtr::PropertyPtr(HOBJ hObj) : Property(hObj) {
    // Requires an exact pointer-property type and raises PH_INVALID_VALUE_TYPE otherwise.
    if (type() != ckPointerProperty) {
        ExceptionFactory::raiseException("PropertyPtr", __LINE__, PH_INVALID_VALUE_TYPE, hObj_, "");
    }
}

void* PropertyPtr::read(int index) const {
    void* p = nullptr;
    check(OBJ_GetP(hObj_, &p, index), "read", __LINE__, hObj_);
    return p;
}

const PropertyPtr& PropertyPtr::read(std::vector<void*>& values, int startIndex, int endIndex) const {
    const int count = valuesToRead(startIndex, endIndex);
    values.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = read(startIndex + i);
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------------------------------
// Method
// ---------------------------------------------------------------------------------------------------------------------

Method::Method(HOBJ hObj) : Component(hObj) {
    checkKind(ckMethod, PH_NOT_A_METHOD, "Method", __LINE__);
}

// Two codes are involved: OBJ_Execute's return is checked and may throw, while the method's own
// result is returned to the caller unchecked.
int Method::call() const {
    int result = 0;
    check(OBJ_Execute(hObj_, nullptr, nullptr, &result), "call", __LINE__, hObj_);
    return result;
}

// The parameter and delimiter strings are passed even when empty, as empty C strings.
int Method::call(const std::string& params, const std::string& delimiters) const {
    int result = 0;
    check(OBJ_Execute(hObj_, params.c_str(), delimiters.c_str(), &result), "call", __LINE__, hObj_);
    return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Locators
// ---------------------------------------------------------------------------------------------------------------------

void ComponentLocatorBase::bindSearchBase(HOBJ base, const std::string& path) {
    // An empty path makes base itself the search base. Otherwise the path is looked up among lists
    // only, with a depth argument of 0.
    if (path.empty()) {
        searchBase_ = base;
        return;
    }
    HOBJ hList = TZDM_INVALID_HANDLE;
    const int result = OBJ_GetHandleEx(base, path.c_str(), &hList, smListsOnly, 0);
    // A call that succeeds but yields no handle is still raised, as PH_COMPONENT_NOT_FOUND.
    if (result != 0 || hList == TZDM_INVALID_HANDLE) {
        ExceptionFactory::raiseException("bindSearchBase", __LINE__, result != 0 ? result : PH_COMPONENT_NOT_FOUND,
                                         base, "feature list '" + path + "' is not available for this device ");
    }
    searchBase_ = hList;
}

// A lookup failure throws here, so callers of bindComponent only see false when the library
// succeeds but returns an invalid handle.
HOBJ ComponentLocatorBase::findComponent(const std::string& name, int searchMode, int maxDepth) const {
    HOBJ h = TZDM_INVALID_HANDLE;
    check(OBJ_GetHandleEx(searchBase_, name.c_str(), &h, searchMode, maxDepth), "findComponent", __LINE__, searchBase_,
          name);
    return h;
}

bool ComponentLocatorBase::bindComponent(Component& component, const std::string& name, int searchMode,
                                         int maxDepth) const {
    component.setHObj(findComponent(name, searchMode, maxDepth));
    return component.isValid();
}

// Opens the device first if needed. An empty list name is passed as null. The found list then
// becomes both this locator's own handle and its search base.
void DeviceComponentLocator::bindSearchBaseList(Device* pDev, TDeviceListType type, const std::string& name) {
    if (!pDev->isOpen()) {
        pDev->open();
    }
    const HDRV hDrv = pDev->hDrv();
    HOBJ hList = TZDM_INVALID_HANDLE;
    const int result = DMR_FindList(hDrv, name.empty() ? nullptr : name.c_str(), type, 0, &hList);
    if (result != 0) {
        ExceptionFactory::raiseException("bindSearchBaseList", __LINE__, result, TZDM_INVALID_HANDLE,
                                         "Couldn't find list '" + name + "'(type: " + std::to_string(type) + ")");
    }
    setHObj(hList);
    bindSearchBase(hList);
}

// ---------------------------------------------------------------------------------------------------------------------
// ComponentCallback
// ---------------------------------------------------------------------------------------------------------------------

struct ComponentCallback::Record {
    // Each record is shared by one ComponentCallback and all its copies, and is passed to the
    // library as the callback's user data.
    CallbackHandle hCallback = nullptr;
    void* pUserData = nullptr;
    // Lock order: ownerLock, then registeredLock. ownerLock is held while execute() runs.
    std::mutex ownerLock;
    // Only the constructing object is stored here; copies never become owners, so notifications
    // reach only the original's execute().
    ComponentCallback* pOwner = nullptr; // guarded by ownerLock; the object whose execute() receives the calls
    mutable std::mutex registeredLock;
    std::set<HOBJ> registered; // guarded by registeredLock
    // The count starts at 1 for the constructing object.
    std::atomic<int> refCount{1};
};

// The record is handed to OBJ_CreateCallback as the user data that myCallback later receives.
ComponentCallback::ComponentCallback(void* pUserData) : pRecord_(new Record) {
    pRecord_->pUserData = pUserData;
    pRecord_->pOwner = this;
    const int result = OBJ_CreateCallback(ctOnChanged, myCallback, pRecord_, &pRecord_->hCallback);
    if (result != 0) {
        // The record is deleted before raising, because the destructor does not run for a
        // constructor that throws.
        delete pRecord_;
        ExceptionFactory::raiseException("ComponentCallback", __LINE__, result, TZDM_INVALID_HANDLE, "");
    }
}

ComponentCallback::ComponentCallback(const ComponentCallback& other) : pRecord_(other.pRecord_) {
    ++pRecord_->refCount;
}

// The pointer test turns assignment between holders of one record into a no-op. Releasing the old
// record also stops its notifications if this object was that record's owner.
ComponentCallback& ComponentCallback::operator=(const ComponentCallback& other) {
    if (pRecord_ != other.pRecord_) {
        ++other.pRecord_->refCount;
        release();
        pRecord_ = other.pRecord_;
    }
    return *this;
}

ComponentCallback::~ComponentCallback() {
    release();
}

// stopCallbacks runs first and takes ownerLock, so it waits for an execute() already in progress
// and prevents later ones on this object. The last holder then deletes the library callback and
// the record.
void ComponentCallback::release() {
    stopCallbacks();
    if (--pRecord_->refCount == 0) {
        // After this call returns the library never calls myCallback with this record again.
        OBJ_DeleteCallback(pRecord_->hCallback);
        delete pRecord_;
    }
    pRecord_ = nullptr;
}

// A copy releasing leaves the owner untouched, so the original keeps receiving notifications.
void ComponentCallback::stopCallbacks() {
    std::lock_guard<std::mutex> lock(pRecord_->ownerLock);
    if (pRecord_->pOwner == this) {
        pRecord_->pOwner = nullptr;
    }
}

void ComponentCallback::execute(Component&, void*) {}

// Holds ownerLock across execute() so that stopCallbacks cannot clear the owner mid-call.
void ComponentCallback::myCallback(HOBJ hChanged, void* pData) {
    Record* pRecord = static_cast<Record*>(pData);
    try {
        std::lock_guard<std::mutex> lock(pRecord->ownerLock);
        if (pRecord->pOwner != nullptr) {
            // Wrapping the changed handle validates it, which is how a vanished component throws
            // into the catch below.
            Component component(hChanged);
            pRecord->pOwner->execute(component, pRecord->pUserData);
        }
    } catch (...) {
        // Runs on the library's thread: nothing may escape. A component that vanished meanwhile is not reported.
    }
}

// A handle already in the set returns false and is not attached twice. The insert follows the
// attach, so a failed attach leaves the set unchanged.
bool ComponentCallback::registerComponent(const Component& component) {
    std::lock_guard<std::mutex> lock(pRecord_->registeredLock);
    if (pRecord_->registered.count(component.hObj()) != 0) {
        return false;
    }
    check(OBJ_AttachCallback(component.hObj(), pRecord_->hCallback), "registerComponent", __LINE__,
          TZDM_INVALID_HANDLE);
    pRecord_->registered.insert(component.hObj());
    return true;
}

// Detaches only handles this record attached; others return false. A failed detach throws before
// the erase.
bool ComponentCallback::unregisterComponent(const Component& component) {
    std::lock_guard<std::mutex> lock(pRecord_->registeredLock);
    if (pRecord_->registered.count(component.hObj()) == 0) {
        return false;
    }
    check(OBJ_DetachCallback(component.hObj(), pRecord_->hCallback), "unregisterComponent", __LINE__,
          TZDM_INVALID_HANDLE);
    pRecord_->registered.erase(component.hObj());
    return true;
}

bool ComponentCallback::isComponentRegistered(const Component& component) const {
    // Callers of register, unregister and this method are serialized on registeredLock.
    std::lock_guard<std::mutex> lock(pRecord_->registeredLock);
    return pRecord_->registered.count(component.hObj()) != 0;
}

// ---------------------------------------------------------------------------------------------------------------------
// ComponentCollection
// ---------------------------------------------------------------------------------------------------------------------

ComponentCollection::ComponentCollection(Device* pDev) : hRoot_(TZDM_INVALID_HANDLE) {
    // hRoot_ stays TZDM_INVALID_HANDLE here; this constructor only opens the device when its
    // driver handle is invalid.
    if (pDev->hDrv() == TZDM_INVALID_HANDLE) {
        pDev->open();
    }
}

const ComponentCollection& ComponentCollection::restoreDefault() const {
    // Restores the defaults through the collection's root handle.
    check(OBJ_RestoreDefault(hRoot_), "restoreDefault", __LINE__, hRoot_);
    return *this;
}

} // namespace acquire
} // namespace Ostara
